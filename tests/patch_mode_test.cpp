// Patch mode and patch edit mode as a user meets them: the five pages cell by cell, the key
// bars and help windows against the key tables, the edit cursor's movement, the value keys,
// the write-back into the library, AutoUpdate, Undo, naming, and the faults mended.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "model/library.h"
#include "model/params.h"
#include "model/sysex.h"
#include "patch/patch_edit.h"
#include "patch/patch_mode.h"
#include "platform/cp437.h"
#include "rig/banks.h"
#include "rig/rig.h"
#include "shell/startup.h"

namespace talvo {
namespace {

using rig::Rig;
using Bytes = std::vector<std::uint8_t>;

constexpr int kPatch = 3;  // the patch the tests open

// A library of patches PATCH00..PATCH99 in which patch `patch` holds the given values.
BankImage BankWith(const std::map<int, int>& values, int patch = kPatch) {
  LibraryState lib;
  lib.EditBank = rig::NumberedBank();
  UnpackPatch(lib, patch);
  for (const auto& [n, v] : values) lib.PatchValues[n].Value = static_cast<std::int16_t>(v);
  PackPatch(lib);
  return lib.EditBank;
}

// The program started on `bank`, with patch kPatch selected and then `keys` pressed.
std::unique_ptr<Rig> Opened(const BankImage& bank, const std::string& keys,
                            rig::Options options = {}) {
  auto rig = std::make_unique<Rig>(std::move(options));
  rig->WriteFile("TAINIT.TAV", rig::Bytes(bank));
  rig->Start();
  for (int i = 0; i < kPatch; ++i) rig->Press(rig::Down);
  rig->Press(keys);
  return rig;
}

Bytes Slot(const BankImage& bank, int n) {
  return Bytes(bank.begin() + static_cast<long>(PatchOffset(n)),
               bank.begin() + static_cast<long>(PatchOffset(n) + kPatchDumpSize));
}
Bytes Slot(Rig& rig, int n = kPatch) { return Slot(rig.State().library.EditBank, n); }

// The single-patch dumps on the wire.
std::vector<Bytes> PatchDumpsSent(const Rig& rig) {
  std::vector<Bytes> dumps;
  for (const Bytes& m : rig.Wire().SentMessages())
    if (m.size() == kPatchDumpSize && m[3] == kOpPatch) dumps.push_back(m);
  return dumps;
}

const std::string kPatchBar24 =
    "  F1∙Send Patch   F3∙Files        F5∙Name Patch   F7∙Listen       F9∙Page 1     ";

// A row of the patch area: side bars at columns 1 and 80, texts at their columns, blanks
// elsewhere.
std::string Line(std::initializer_list<std::pair<int, std::string>> texts) {
  std::vector<std::string> cells(80, " ");
  cells[0] = cells[79] = "█";
  for (const auto& [column, text] : texts) {
    int at = column - 1;
    for (std::size_t i = 0; i < text.size(); ++at) {  // one UTF-8 character a cell
      std::size_t length = 1;
      while (i + length < text.size() && (text[i + length] & 0xC0) == 0x80) ++length;
      cells[at] = text.substr(i, length);
      i += length;
    }
  }
  std::string row;
  for (const std::string& cell : cells) row += cell;
  return row;
}

// The patch-mode key bar's first row showing page p.
std::string PatchBar24(int p) {
  std::string bar = kPatchBar24;
  bar.replace(bar.rfind("Page 1"), 6, "Page " + std::to_string(p));
  return bar;
}
const std::string kBlankLine = Line({});

const std::string kPatchBar25 =
    "  F2∙Receive      F4∙Edit Patch   F6∙Undo Edit    F8∙Options      F10∙Help      ";
const std::string kEditBar24 =
    "  A∙AutoUpdate   L∙Listen     F1 -1    F3 -5    F5 -10   F7 Min   F9 Page 1     ";
const std::string kEditBar25 =
    "  G∙Graph N∙Name S∙Send       F2 +1    F4 +5    F6 +10   F8 Max   F10 Average   ";

const std::map<int, int> kShownValues = {
    {1, -5},   {12, -31}, {16, 4},   {21, 100}, {33, 20},  {48, 3},   {82, 6},
    {100, 13}, {101, -63}, {102, 32}, {127, 20}, {128, 63}, {129, 16},
};

TEST(PatchPages, PageOneCellByCell) {
  auto rig = Opened(BankWith(kShownValues), "P");
  EXPECT_EQ(rig->Row(1), "  TAINIT" + std::string(46, ' ') + "TALVO v4.0   Channel: 01  ");
  EXPECT_EQ(rig->Row(2), kBlankLine);
  EXPECT_EQ(rig->Row(3), kBlankLine);
  EXPECT_EQ(rig->Row(4), Line({{33, "[03] PATCH03"}, {62, "∙AutoUpdate Off∙"}}));
  EXPECT_EQ(rig->AttrRuns(4), "1:06 2-32:07 33-45:0D 46-61:07 62-77:1F 78-79:07 80:06");
  EXPECT_EQ(rig->Row(7), Line({{3, "DCO 1"}, {29, "DCO 2"}, {55, "VCF/VCA"}}));
  EXPECT_EQ(rig->AttrRuns(7), "1:06 2-79:07 80:06");
  const std::string rows[10] = {
      Line({{3, "00 Frequency"}, {23, "12"}, {29, "10 Frequency"}, {49, "12"},
            {55, "20 Balance"}, {75, "31"}}),
      Line({{3, "01 Freq Mod by LFO1"}, {23, "-5"}, {29, "11 Freq Mod by LFO1"}, {49, "0"},
            {55, "21 Frequency"}, {75, "100"}}),
      Line({{3, "02 Sync"}, {23, "0"}, {29, "12 Detune"}, {49, "-31"},
            {55, "22 Freq Mod by ENV1"}, {75, "0"}}),
      Line({{3, "03 Pulse Width"}, {23, "31"}, {29, "13 Pulse Width"}, {49, "31"},
            {55, "23 Freq Mod by Pres"}, {75, "0"}}),
      Line({{3, "04 PW Mod by LFO2"}, {23, "0"}, {29, "14 PW Mod by LFO2"}, {49, "0"},
            {55, "24 Resonance"}, {75, "0"}}),
      Line({{3, "05 Wave Shape"}, {23, "0"}, {29, "15 Wave Shape"}, {49, "0"},
            {55, "25 Levers"}, {75, "Off"}}),
      Line({{3, "06 Wave Select"}, {23, "Wave"}, {29, "16 Wave Select"}, {49, "Noise"},
            {55, "26 Keyboard/Porta"}, {75, "Off"}}),
      Line({{3, "07 Levers"}, {23, "Both"}, {29, "17 Levers"}, {49, "Both"},
            {55, "27 VCA1 Volume"}, {75, "63"}}),
      Line({{3, "08 Keyboard/Porta"}, {23, "Porta"}, {29, "18 Keyboard/Porta"}, {49, "Porta"},
            {55, "28 VCA1 Mod by Vel"}, {75, "0"}}),
      Line({{3, "09 Key Click"}, {23, "Off"}, {29, "19 Key Click"}, {49, "Off"},
            {55, "29 VCA2 Mod by ENV2"}, {75, "63"}}),
  };
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rig->Row(9 + i), rows[i]) << "row " << 9 + i;
  // Numbers and labels light grey, values yellow, on black.
  EXPECT_EQ(rig->AttrRuns(10),
            "1:06 2-22:07 23-24:0E 25-48:07 49:0E 50-74:07 75-77:0E 78-79:07 80:06");
  for (int row : {5, 6, 8, 19, 20, 21, 22, 23}) EXPECT_EQ(rig->Row(row), kBlankLine) << row;
  EXPECT_EQ(rig->Row(24), kPatchBar24);
  EXPECT_EQ(rig->Row(25), kPatchBar25);
  EXPECT_EQ(rig->AttrRuns(24), "1-80:60");
  EXPECT_EQ(rig->AttrRuns(25), "1-80:60");
}

TEST(PatchPages, PagesTwoToFourAndTheBlankRows) {
  auto rig = Opened(BankWith(kShownValues), "PP");
  EXPECT_EQ(rig->Row(7), Line({{10, "FM/TRACK"}, {40, "RAMP/PORTA"}}));
  EXPECT_EQ(rig->Row(12), Line({{10, "33 Track Input"}, {30, "Lever 3"},
                                {40, "43 Ramp 2 Trigger"}, {60, "STRIG"}}));
  EXPECT_EQ(rig->Row(17), Line({{10, "38 Track Point 5"}, {30, "63"},
                                {40, "48 Keyboard Mode"}, {60, "ReasRob"}}));
  EXPECT_EQ(rig->Row(18), kBlankLine);  // 39 and 49
  EXPECT_EQ(rig->Row(24), PatchBar24(2));
  rig->Press(rig::F9);
  EXPECT_EQ(rig->Row(7), Line({{3, "ENV 1"}, {29, "ENV 2"}, {55, "ENV 3"}}));
  EXPECT_EQ(rig->Row(18), Line({{3, "59 LFO 1 Trigger"}, {21, "Normal"},
                                {29, "69 LFO 1 Trigger"}, {47, "Normal"},
                                {55, "79 LFO 1 Trigger"}, {73, "Normal"}}));
  EXPECT_EQ(rig->AttrRuns(18),
            "1:06 2-20:07 21-26:0E 27-46:07 47-52:0E 53-72:07 73-78:0E 79:07 80:06");
  rig->Press("p");
  EXPECT_EQ(rig->Row(7), Line({{10, "LFO 1"}, {40, "LFO 2"}}));
  EXPECT_EQ(rig->Row(11), Line({{10, "82 Waveform"}, {30, "Sampled"},
                                {40, "92 Waveform"}, {60, "Triangle"}}));
  EXPECT_EQ(rig->Row(18), kBlankLine);  // 89 and 99
  EXPECT_EQ(rig->Row(24), PatchBar24(4));
}

TEST(PatchPages, MatrixPageAndTheWrapToPageOne) {
  auto rig = Opened(BankWith(kShownValues), "P" + rig::F9 + rig::F9 + rig::F9 + rig::F9);
  EXPECT_EQ(rig->Row(7), Line({{10, "Matrix Modulation"}}));
  EXPECT_EQ(rig->Row(8), kBlankLine);
  EXPECT_EQ(rig->Row(9), Line({{12, "Source"}, {32, "Amount"}, {58, "Destination"}}));
  EXPECT_EQ(rig->Row(10), kBlankLine);
  EXPECT_EQ(rig->Row(11), Line({{10, "0"}, {12, "Velocity"}, {35, "-63"}, {58, "Porta Time"}}));
  for (int b = 1; b <= 8; ++b)
    EXPECT_EQ(rig->Row(11 + b), Line({{10, std::to_string(b)}, {35, "0"}})) << "bus " << b;
  EXPECT_EQ(rig->Row(20), Line({{10, "9"}, {12, "Lever 3"}, {35, "63"}, {58, "Env 1 Release"}}));
  EXPECT_EQ(rig->AttrRuns(20), "1:06 2-11:07 12-18:0E 19-34:07 35-36:0E 37-57:07 58-70:0E "
                               "71-79:07 80:06");
  EXPECT_EQ(rig->Row(21), kBlankLine);
  EXPECT_EQ(rig->Row(24), PatchBar24(5));
  rig->Press(rig::F9);
  EXPECT_EQ(rig->Row(7), Line({{3, "DCO 1"}, {29, "DCO 2"}, {55, "VCF/VCA"}}));
  EXPECT_EQ(rig->Row(24), kPatchBar24);
}

TEST(PatchPages, MonochromeForms) {
  rig::Options mono;
  mono.biosVideoMode = 7;
  auto rig = Opened(BankWith(kShownValues), "E", mono);
  EXPECT_EQ(rig->AttrRuns(4), "1-4:07 5-27:70 28-61:07 62-77:70 78-80:07");
  EXPECT_EQ(rig->AttrRuns(9), "1-2:07 3-27:70 28-80:07");  // the field under the cursor
  EXPECT_EQ(rig->AttrRuns(10), "1-80:07");
  EXPECT_EQ(rig->AttrRuns(24), "1-80:70");
}

}  // namespace
}  // namespace talvo
