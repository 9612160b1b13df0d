/*
 * Holds the parameter tables to hand-written expectations, then exercises the two functions that
 * turn a value into something readable. ParamDescriptor supplies a number's form, range, page,
 * heading and place in the dump, while InitParamTables sets the ranges in a PatchValueTable and
 * leaves the values to the caller. ParamValueText picks its wording by form, and DrawParamValue
 * puts that wording at the Console's cursor, so a wrong table entry can surface both as a wrong
 * fact and as wrong output. Tables and consoles are local to the tests that fill them, so the
 * order of the tests does not matter.
 */
#include "model/params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace talvo {
namespace {

// These numbers close a group of ten without carrying a value. They still have a page and a
// heading, which LabelsPagesAndHeadings checks.
constexpr int kUnassigned[] = {39, 49, 89, 99};

// Both ends are included, so 10 to 12 gives three characters. The row comes first here, while
// CharAt takes the column first.
std::string Cells(const Console& con, int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(con.CharAt(c, row));
  return s;
}

// Requiring the position j to equal DumpByte makes the two tables inverses of each other, and the
// set catches a number that appears twice.
TEST(DumpOrderTable, HoldsEveryAssignedParameterOnceAtItsDumpByte) {
  std::set<int> seen;
  for (int j = 0; j < kDumpOrderSize; ++j) {
    const int n = kDumpOrder[j];
    EXPECT_TRUE(seen.insert(n).second) << "parameter " << n << " twice";
    EXPECT_EQ(ParamDescriptor(n).DumpByte, j) << "parameter " << n;
  }
  // The 99 numbers from 0 to 98 less the three unassigned ones among them give 96 dump bytes, 0 to
  // 95. That is why the bus entries below start at byte 96.
  for (int n = 0; n < 99; ++n) {
    const bool unassigned = std::count(std::begin(kUnassigned), std::end(kUnassigned), n) > 0;
    EXPECT_EQ(seen.count(n), unassigned ? 0u : 1u) << n;
  }
  for (int n = kFirstBusEntry; n <= kLastBusEntry; ++n) {
    const int b = ParamDescriptor(n).DumpByte;
    EXPECT_EQ(b, 96 + (n - kFirstBusEntry));
    EXPECT_EQ(DumpEntry(b), n);
  }
  // Byte 0 belongs to number 48, so number 0 sits at byte 1: the dump order is not the numeric
  // order.
  EXPECT_EQ(DumpEntry(0), 48);
  EXPECT_EQ(DumpEntry(1), 0);
}

TEST(ParamTable, UnassignedNumbersShowNothingAndHoldNothing) {
  PatchValueTable values{};
  InitParamTables(values);
  // 130 lies just past the last bus entry but can still be indexed in the value table, so it must
  // behave like an unassigned number.
  for (int n : {39, 49, 89, 99, 130}) {
    SCOPED_TRACE(n);
    const ParamInfo& info = ParamDescriptor(n);
    EXPECT_EQ(info.Form, ValueForm::Nothing);
    EXPECT_EQ(info.DumpByte, -1);
    EXPECT_EQ(info.Label, "");
    EXPECT_EQ(values[n].Min, 0);
    EXPECT_EQ(values[n].Max, 0);
    EXPECT_EQ(ParamValueText(n, 5), "");
    Console con;
    con.GotoXY(10, 5);
    // A nonzero value makes sure that the blank cells come from the form and not from a zero.
    values[n].Value = 5;
    DrawParamValue(con, values, n);
    EXPECT_EQ(con.WhereX(), 10);
    EXPECT_EQ(Cells(con, 5, 10, 12), "   ");
  }
  for (int n : kUnassigned) EXPECT_EQ(ParamLabels[n], "");
}

TEST(ParamTable, RangesAreSetAndValuesLeftAlone) {
  PatchValueTable values{};
  // Junk in all the fields shows what InitParamTables touches: the 99s must give way to the real
  // ranges, while 11 and 22 must survive.
  for (ParamEntry& e : values) e = {99, 11, 99, 22};
  InitParamTables(values);
  struct Case {
    int n, min, max;
  };
  const Case cases[] = {
      {0, 0, 63},     {1, -63, 63}, {2, 0, 3},    {6, 0, 3},      {12, -31, 31},
      {16, 0, 4},     {18, 0, 2},   {21, 0, 127}, {33, 1, 20},    {88, 1, 20},
      {98, 1, 20},    {48, 0, 3},   {57, 0, 7},   {82, 0, 6},     {100, 0, 20},
      {101, -63, 63}, {102, 0, 32}, {127, 0, 20}, {128, -63, 63}, {129, 0, 32},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(values[t.n].Min, t.min) << t.n;
    EXPECT_EQ(values[t.n].Max, t.max) << t.n;
  }
  for (const ParamEntry& e : values) {
    EXPECT_EQ(e.Value, 11);
    EXPECT_EQ(e.Saved, 22);
  }
}

// A value serves as an index into its list, so the maximum must stay below the list's size. Forms
// without a list are skipped.
TEST(ParamTable, ListRangesStayWithinTheirLists) {
  for (int n = 0; n < kParamEntries; ++n) {
    const ParamInfo& info = ParamDescriptor(n);
    const auto texts = ValueTexts(info.Form);
    if (texts.empty()) continue;
    EXPECT_GE(info.Min, 0) << n;
    EXPECT_LT(info.Max, static_cast<int>(texts.size())) << n;
  }
}

TEST(ParamTable, EachListIsUsedByExactlyTheParametersThatNameIt) {
  std::map<ValueForm, std::vector<int>> users = {
      {ValueForm::OffOn, {9, 19, 47, 87, 97}},
      {ValueForm::Lever, {7, 17, 25}},
      {ValueForm::WaveSelect, {6, 16}},
      {ValueForm::Dco1Kbd, {8}},
      {ValueForm::KbdPorta, {18, 26}},
      {ValueForm::KbdMode, {48}},
      {ValueForm::PortaMode, {46}},
      {ValueForm::RampTrigger, {41, 43}},
      {ValueForm::EnvTrigger, {57, 67, 77}},
      {ValueForm::EnvMode, {58, 68, 78}},
      {ValueForm::EnvLfoTrigger, {59, 69, 79}},
      {ValueForm::LfoWave, {82, 92}},
      {ValueForm::LfoTrigger, {86, 96}},
      {ValueForm::ModSource, {33, 88, 98}},
      {ValueForm::ModDest, {}},
  };
  // A bus has three entries: source, amount and destination. The amount, 101 + 3 * b, is a plain
  // number and so belongs to no list; bus 9 adds 127 and 129.
  for (int b = 0; b < kBusCount; ++b) {
    users[ValueForm::ModSource].push_back(100 + 3 * b);
    users[ValueForm::ModDest].push_back(102 + 3 * b);
  }
  std::map<ValueForm, std::vector<int>> actual;
  for (int n = 0; n < kParamEntries; ++n) {
    const ValueForm f = ParamDescriptor(n).Form;
    if (f != ValueForm::Number && f != ValueForm::Nothing) actual[f].push_back(n);
  }
  for (auto& [form, list] : users) std::sort(list.begin(), list.end());
  EXPECT_EQ(actual, users);
}

// The sizes 21 and 33 match the ranges 0..20 and 0..32. A new text therefore needs a wider range
// as well, or it can't be reached.
TEST(ParamTable, ListsHoldTheirTextsExactly) {
  EXPECT_EQ(OffOnTexts[1], "On ");  // the trailing blank is part of the text
  EXPECT_EQ(ModSourceTexts.size(), 21u);
  EXPECT_EQ(ModDestTexts.size(), 33u);
  EXPECT_EQ(ModSourceTexts[0], " ");
  EXPECT_EQ(ModDestTexts[0], " ");
  for (auto t : ModSourceTexts) EXPECT_LE(t.size(), 9u) << t;
  for (auto t : ModDestTexts) EXPECT_LE(t.size(), 16u) << t;
  for (auto t : ParamLabels) EXPECT_LE(t.size(), 17u) << t;
}

TEST(ParamTable, LabelsPagesAndHeadings) {
  EXPECT_EQ(ParamLabels[0], "Frequency");
  EXPECT_EQ(ParamLabels[10], "Frequency");
  EXPECT_EQ(ParamLabels[21], "Frequency");
  EXPECT_EQ(ParamLabels[22], "Freq Mod by ENV1");
  EXPECT_EQ(ParamLabels[29], "VCA2 Mod by ENV2");
  EXPECT_EQ(ParamLabels[31], "FM Mod by ENV3");
  EXPECT_EQ(ParamLabels[45], "Port Mod By Vel");
  EXPECT_EQ(ParamLabels[98], "Sample Input");
  struct Section {
    int first, page;
    std::string_view heading;
  };
  const Section sections[] = {
      {0, 1, "DCO 1"},       {10, 1, "DCO 2"}, {20, 1, "VCF/VCA"}, {30, 2, "FM/TRACK"},
      {40, 2, "RAMP/PORTA"}, {50, 3, "ENV 1"}, {60, 3, "ENV 2"},   {70, 3, "ENV 3"},
      {80, 4, "LFO 1"},      {90, 4, "LFO 2"},
  };
  // The inner loop takes in the unassigned numbers too, since the edit cursor can stop on their
  // blank rows and needs their page.
  for (const Section& s : sections)
    for (int n = s.first; n < s.first + 10; ++n) {
      EXPECT_EQ(ParamDescriptor(n).Page, s.page) << n;
      EXPECT_EQ(ParamDescriptor(n).Group, s.heading) << n;
    }
  for (int n = kFirstBusEntry; n <= kLastBusEntry; ++n) {
    EXPECT_EQ(ParamDescriptor(n).Page, 5);
    EXPECT_EQ(ParamDescriptor(n).Group, "Matrix Modulation");
    EXPECT_EQ(ParamDescriptor(n).Label, "");
  }
  EXPECT_EQ(BusOfEntry(100), 0);
  EXPECT_EQ(BusOfEntry(129), 9);
}

TEST(ParamValueText, ShowsListTextsNumbersAndSigns) {
  struct Case {
    int n, value;
    std::string text;
  };
  const Case cases[] = {
      {9, 0, "Off"},
      {9, 1, "On "},
      {6, 3, "Both"},
      {16, 4, "Noise"},
      {8, 0, "Porta"},
      {8, 1, "Kybd"},
      {18, 0, "Off"},
      {18, 1, "Porta"},
      {18, 2, "Kybd"},
      {26, 2, "Kybd"},
      {59, 1, "Gated"},
      {69, 2, "LFO1"},
      {79, 0, "Normal"},
      {57, 7, "XMRESE"},
      {58, 1, "DADR"},
      {48, 3, "ReasRob"},
      {46, 1, "Constnt"},
      {41, 3, "GATEX"},
      {82, 6, "Sampled"},
      {96, 3, "XTRIG"},
      {33, 11, "Trckg Gen"},
      {7, 2, "Vib"},
      {100, 0, " "},
      {102, 0, " "},
      {127, 20, "Lever 3"},
      {129, 32, "Porta Time"},
      {105, 9, "VCF Frequency"},
      // plain numbers, the bus amounts among them
      {101, -5, "-5"},
      {101, 0, "0"},
      {128, 63, "63"},
      {54, 63, "63"},
      {21, 127, "127"},
      {1, -63, "-63"},
  };
  for (const Case& t : cases)
    EXPECT_EQ(ParamValueText(t.n, t.value), t.text) << t.n << "=" << t.value;
}

// A dump can hold values beyond the range, so the text lookup must check its index and fall back
// to digits. The bound is the list and not the parameter's range: number 6 stops at 3 but shares
// its list with 16, so 4 still finds a text.
TEST(ParamValueText, ListValuesOutsideTheirListShowTheNumber) {
  struct Case {
    int n, value;
    std::string text;
  };
  const Case cases[] = {
      {8, 2, "2"},     {8, -1, "-1"},   {9, 2, "2"},         {16, 5, "5"},       {82, 7, "7"},
      {100, 21, "21"}, {102, 33, "33"}, {129, -128, "-128"}, {33, 4079, "4079"},
  };
  for (const Case& t : cases)
    EXPECT_EQ(ParamValueText(t.n, t.value), t.text) << t.n << "=" << t.value;
  // A value from a dump that exceeds the range but not the list shows the list text.
  EXPECT_EQ(ParamValueText(6, 4), "Noise");
}

// Two draws in a row show that the cursor moves by the text's length: "On " takes it from 10 to
// 13, and "-5" on to 15.
TEST(DrawParamValue, WritesAtTheCursorInTheCurrentAttributeUnpadded) {
  PatchValueTable values{};
  InitParamTables(values);
  values[9].Value = 1;
  values[101].Value = -5;
  Console con;
  con.TextAttr = 0x0E;
  con.GotoXY(10, 5);
  DrawParamValue(con, values, 9);
  EXPECT_EQ(Cells(con, 5, 10, 13), "On  ");
  EXPECT_EQ(con.AttrAt(10, 5), 0x0E);
  EXPECT_EQ(con.AttrAt(12, 5), 0x0E);  // the trailing blank is written too
  EXPECT_EQ(con.AttrAt(13, 5), 0x07);  // nothing beyond it
  EXPECT_EQ(con.WhereX(), 13);
  DrawParamValue(con, values, 101);
  EXPECT_EQ(Cells(con, 5, 10, 15), "On -5 ");
  DrawParamValue(con, values, 131);  // no such entry: nothing
  DrawParamValue(con, values, -1);
  EXPECT_EQ(con.WhereX(), 15);
}

}  // namespace
}  // namespace talvo
