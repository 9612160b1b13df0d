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
#include "platform/graphics.h"
#include "patch/patch_edit.h"
#include "patch/patch_mode.h"
#include "platform/cp437.h"
#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"
#include "ui/mode_kit.h"
#include "shell/startup.h"

namespace talvo {
namespace {

using rig::IsFunctionKey;
using rig::Trim;

using rig::Rig;
using Bytes = std::vector<std::uint8_t>;

// Opened presses Down this many times, and many expected strings spell the number out, such as
// "[03] PATCH03" and the marked row of the main screen. Changing it means changing those texts
// too.
constexpr int kPatch = 3;  // the patch the tests open

// A library of patches PATCH00..PATCH99 in which patch `patch` holds the given values.
BankImage BankWith(const std::map<int, int>& values, int patch = kPatch) {
  LibraryState lib;
  lib.EditBank = rig::NumberedBank();
  // PackPatch takes no patch number, so it has to follow the UnpackPatch that chose the slot.
  // Values the map does not name keep what the numbered bank holds. Nothing here clamps, which
  // lets a test store 100 in a parameter that ends at 63.
  UnpackPatch(lib, patch);
  for (const auto& [n, v] : values) lib.PatchValues[n].Value = static_cast<std::int16_t>(v);
  PackPatch(lib);
  return lib.EditBank;
}

// The program started on `bank`, with patch kPatch selected and then `keys` pressed.
std::unique_ptr<Rig> Opened(const BankImage& bank, const std::string& keys,
                            rig::Options options = {}) {
  auto rig = std::make_unique<Rig>(std::move(options));
  // The file must exist before Start, because the library is loaded during startup. With empty
  // keys the program stays on the main screen with the patch selected.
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
// Returns a copy, so a test can keep the slot as it was and compare it after further keys.
Bytes Slot(Rig& rig, int n = kPatch) { return Slot(rig.State().library.EditBank, n); }

// The single-patch dumps on the wire.
std::vector<Bytes> PatchDumpsSent(const Rig& rig) {
  std::vector<Bytes> dumps;
  // The length is tested first, which keeps m[3] within the message. Program changes, notes and
  // mode messages drop out here, so a test can count patch dumps alone.
  for (const Bytes& m : rig.Wire().SentMessages())
    if (m.size() == kPatchDumpSize && m[3] == kOpPatch) dumps.push_back(m);
  return dumps;
}

const std::string kPatchBar24 =
    "  F1∙Send Patch   F3∙Files        F5∙Name Patch   F7∙Listen       F9∙Page 1     ";

// A row of the patch area: side bars at columns 1 and 80, texts at their columns, blanks
// elsewhere.
std::string Line(std::initializer_list<std::pair<int, std::string>> texts) {
  // A cell is a string and not a char, because the bar and the bullet take several bytes in UTF-8
  // but fill one screen column.
  std::vector<std::string> cells(80, " ");
  cells[0] = cells[79] = "█";
  for (const auto& [column, text] : texts) {
    int at = column - 1;
    for (std::size_t i = 0; i < text.size(); ++at) {  // one UTF-8 character a cell
      // Continuation bytes have the form 10xxxxxx, so masking with C0h gives 80h. The bullet "∙"
      // is the three bytes E2 88 99: length grows to 3, and the text after it lands one column
      // further on, not three.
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
  // The replacement has the same six characters for a one-digit page, which keeps the row 80
  // columns wide.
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

// Mostly values at the ends of their ranges, plus some that show as list texts, so that the widest
// numbers and the last list entries get drawn. For example 102 at 32 reads "Porta Time" and 129 at
// 16 reads "Env 1 Release".
const std::map<int, int> kShownValues = {
    {1, -5},   {12, -31}, {16, 4},   {21, 100}, {33, 20},  {48, 3},   {82, 6},
    {100, 13}, {101, -63}, {102, 32}, {127, 20}, {128, 63}, {129, 16},
};

// Row checks text and AttrRuns checks colour as runs of columns with a hex attribute. In row 4 the
// title run 33-45 is 13 cells wide: five for "[03] " and eight for the name, which is padded with
// a blank.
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

// The first P enters patch mode and the second turns to page 2. A parameter stands on row 9 plus
// its last digit, so 33 is on row 12 and 38 on row 17, while row 18 stays empty where the number
// ending in 9 is unassigned.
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

// One P and four F9 reach page 5, and a fifth F9 wraps to page 1. Bus b stands on row 11 + b. A
// source or destination of 0 has a blank as its text, so an unused bus shows just its number and
// the amount 0.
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

// Mode 7 is the monochrome text mode, where emphasis has to come from inverse video, attribute
// 70h. On row 9 the whole 25-column field under the cursor is inverse, while the values on row 10
// look like their labels.
TEST(PatchPages, MonochromeForms) {
  rig::Options mono;
  mono.biosVideoMode = 7;
  auto rig = Opened(BankWith(kShownValues), "E", mono);
  EXPECT_EQ(rig->AttrRuns(4), "1-4:07 5-27:70 28-61:07 62-77:70 78-80:07");
  EXPECT_EQ(rig->AttrRuns(9), "1-2:07 3-27:70 28-80:07");  // the field under the cursor
  EXPECT_EQ(rig->AttrRuns(10), "1-80:07");
  EXPECT_EQ(rig->AttrRuns(24), "1-80:70");
}

// --- The key tables against what the screens list ------------------------------------------



// The lines of a help window whose text starts at screen column 20.
std::set<std::string> HelpLines(Rig& rig, int firstRow, int lastRow) {
  // A set ignores order and repeats, so the comparison with the key table is about which lines
  // exist. Empty rows all trim to "" and are removed together.
  std::set<std::string> lines;
  for (int row = firstRow; row <= lastRow; ++row) lines.insert(Trim(rig.Text(20, row, 45)));
  lines.erase("");
  return lines;
}

// Each function-key item of a key bar: its key name and the text after it up to two blanks.
std::map<std::string, std::string> BarItems(Rig& rig) {
  std::map<std::string, std::string> items;
  for (int row = 24; row <= 25; ++row) {
    const std::string text = rig.Row(row);
    // An F without digits after it is part of a word, as in "Files", and is skipped.
    for (std::size_t at = text.find('F'); at != std::string::npos; at = text.find('F', at + 1)) {
      std::size_t name = at + 1;
      while (name < text.size() && std::isdigit(static_cast<unsigned char>(text[name]))) ++name;
      if (name == at + 1) continue;
      std::size_t label = name;
      // The bullet is three bytes long in UTF-8. The edit bar uses a blank in that place, as in
      // "F1 -1", so both separators have to be stepped over.
      if (text.compare(label, 3, "∙") == 0)
        label += 3;
      else if (text[label] == ' ')
        ++label;
      // Two blanks end a label, so a single blank inside "Send Patch" does not cut it. If none
      // follow, find gives npos and substr takes the rest of the row.
      const std::size_t end = text.find("  ", label);
      items[text.substr(at, name - at)] = text.substr(label, end - label);
    }
  }
  return items;
}

// The scan codes of F1 to F10 follow one another: F3 is 3Dh and F1 is 3Bh, which gives 3Dh - 3Bh +
// 1 = 3.
std::string FunctionKeyName(Keystroke k) { return "F" + std::to_string(k.code - scan::F1 + 1); }

// Rows without a help text must be second keys of a listed command, but for the keys the
// help window leaves out on purpose.
void ExpectUnlistedRowsAreTwins(std::span<const KeyBinding<Talvo>> table,
                                const std::set<char>& hidden) {
  // For each row the whole table is searched again. A row counts itself in sameKey, so 1 means
  // that the key is unique. Rows with no action can't vouch for each other, because a twin needs a
  // non-null action equal to the row's own.
  for (const KeyBinding<Talvo>& row : table) {
    int sameKey = 0;
    bool listedTwin = false;
    for (const KeyBinding<Talvo>& other : table) {
      if (other.key == row.key) ++sameKey;
      if ((other.help || IsOnKeyBar(other)) && other.action && other.action == row.action)
        listedTwin = true;
    }
    EXPECT_EQ(sameKey, 1) << "key " << int(row.key.code) << " is bound twice";
    if (!row.help && !IsOnKeyBar(row) && !hidden.count(static_cast<char>(row.key.code))) {
      EXPECT_TRUE(listedTwin) << "key " << char(row.key.code) << " is listed nowhere";
    }
  }
}

// Compares in both directions: a command added to the table without a line in the window fails,
// and so does a line in the window that no table row supplies. The bar is read before H, since the
// help window is opened over the page.
TEST(PatchKeys, PatchModeTableAgreesWithTheHelpWindowAndTheKeyBar) {
  auto rig = Opened(rig::NumberedBank(), "P");
  const std::map<std::string, std::string> bar = BarItems(*rig);
  rig->Press("H");
  std::set<std::string> shown = HelpLines(*rig, 3, 21);
  EXPECT_EQ(Trim(rig->Text(20, 3, 45)), "Patch Mode Key Commands");
  shown.erase("Patch Mode Key Commands");
  shown.erase("Any key to continue ►");
  rig->Press(" ");
  EXPECT_EQ(rig->Row(24), kPatchBar24);  // the window closed, still in patch mode

  std::set<std::string> listed;
  std::map<std::string, std::string> listedBar;
  for (const KeyBinding<Talvo>& row : PatchModeKeyBindings()) {
    // A function key on the bar is checked against the bar, even if it also has a help text. Other
    // rows with a help text must appear in the window. BarLabelOf takes the program state because
    // the F9 label carries the current page.
    if (IsFunctionKey(row.key) && IsOnKeyBar(row))
      listedBar[FunctionKeyName(row.key)] = Trim(BarLabelOf(row, rig->State()));
    else if (row.help)
      listed.insert(Trim(Cp437ToUtf8(row.help)));
  }
  EXPECT_EQ(listed, shown);
  EXPECT_EQ(bar.at("F9"), "Page 1");  // the page number follows the legend
  EXPECT_EQ(listedBar, bar);
  ExpectUnlistedRowsAreTwins(PatchModeKeyBindings(), {'T'});
}

TEST(PatchKeys, EditModeTableAgreesWithTheHelpWindowAndTheKeyBar) {
  auto rig = Opened(rig::NumberedBank(), "E");
  const std::map<std::string, std::string> bar = BarItems(*rig);
  rig->Press("?");
  std::set<std::string> shown = HelpLines(*rig, 3, 20);
  EXPECT_EQ(Trim(rig->Text(20, 3, 45)), "Patch Edit Mode Key Commands");
  // Besides the heading and the footer, two of these are second lines of wrapped help texts. They
  // have no table row of their own, so they must go before the sets are compared.
  for (const char* notKey : {"Patch Edit Mode Key Commands", "change Parameter Values.",
                             "screen.", "Any key to continue ►"})
    shown.erase(notKey);
  rig->Press(" ");
  EXPECT_EQ(rig->Row(24), kEditBar24);

  std::set<std::string> listed;
  std::map<std::string, std::string> listedBar;
  for (const KeyBinding<Talvo>& row : EditModeKeyBindings()) {
    if (IsFunctionKey(row.key) && IsOnKeyBar(row))
      listedBar[FunctionKeyName(row.key)] = Trim(BarLabelOf(row, rig->State()));
    else if (row.help)
      listed.insert(Trim(Cp437ToUtf8(row.help)));
  }
  EXPECT_EQ(listed, shown);
  EXPECT_EQ(bar.at("F9"), "Page 1");
  EXPECT_EQ(listedBar, bar);
  ExpectUnlistedRowsAreTwins(EditModeKeyBindings(), {'T'});
}

// G shows the envelopes (the tracking generator from page 2) over the page, from patch mode
// and from edit mode; Esc brings the page back cell for cell and the mode goes on.
TEST(PatchKeys, GraphShowsThePictureAndEscBringsThePageBack) {
  struct Case {
    std::string keys;  // into the mode and to the page
    const char* text;  // what the picture must show
  };
  const Case cases[] = {
      {"P", "Envelope 1"}, {"PP", "Tracking Generator"}, {"E", "Envelope 1"},
      {"E" + rig::F9, "Tracking Generator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto rig = Opened(rig::NumberedBank(), c.keys);
    const std::string screen = rig->Screen();
    const Bytes slot = Slot(*rig);
    rig->Press("g");
    Graphics& g = rig->GetGraphics();
    // An assertion and not an expectation, because without an active picture the Esc below would
    // leave the mode and the later checks would mislead.
    ASSERT_TRUE(g.Active());
    bool shown = false;
    for (const GraphicsText& t : g.Texts()) shown = shown || t.text == c.text;
    EXPECT_TRUE(shown);
    rig->Press(rig::Esc);
    EXPECT_FALSE(g.Active());
    EXPECT_EQ(rig->Screen(), screen);
    EXPECT_EQ(Slot(*rig), slot);
    // LastKey back at 0 shows that the Esc was used up by the picture and not left behind in the
    // shared state.
    EXPECT_EQ(rig->State().shell.LastKey, 0);
  }
}

// An extended key is told apart from a letter by more than its code. Down has code 50h, which is
// also the letter P, so a table lookup that compared codes alone would turn the page here.
TEST(PatchKeys, ExtendedKeysAreNotTheLettersOfTheirScanCodes) {
  auto rig = Opened(rig::NumberedBank(), "P");
  rig->Press(rig::Down);  // scan code 50h, the code of P
  EXPECT_EQ(rig->Row(24), kPatchBar24);
  rig->Press(rig::End);  // 4Fh, O
  rig->Press(rig::Ext(0x45));  // 45h, E: no key at all
  EXPECT_EQ(rig->Row(24), kPatchBar24);
  EXPECT_EQ(rig->Row(1).substr(0, 8), "  TAINIT");
  rig->Press(rig::Ext(0x16));  // 16h, U: nothing to undo either way, nothing sent
  rig->Press("E");
  rig->Press(rig::F3);  // 3Dh, the code of "=": -5, not +1
  // The value starts at 12, so F3 gives 12 - 5 = 7. Taken for "=", the same code would give 13.
  EXPECT_EQ(rig->State().library.PatchValues[0].Value, 7);
  rig->Press("P");  // a plain P changes the page in edit mode
  EXPECT_EQ(rig->State().patch.CurrentPage, 2);
}

// --- Entering and leaving -------------------------------------------------------------------

TEST(PatchMode, EntryFromTheMainScreenSelectsPatchModeAndTheProgramEvenWithoutProgramChanges) {
  for (const std::string& key : {std::string("P"), std::string("p"), rig::F6, std::string("E")}) {
    auto rig = Opened(rig::NumberedBank(), "");
    // The program change below must go out in spite of this setting, since the synthesizer has to
    // be on the patch that is about to be edited.
    rig->State().Settings.ProgramChanges = false;
    // Wire() gives a const reference, so the cast is needed to empty the recorder. Clearing drops
    // what startup and the cursor moves sent, which makes sent[0] the first message the key itself
    // caused.
    const_cast<WireRecorder&>(rig->Wire()).Clear();
    rig->Press(key);
    const std::vector<Bytes> sent = rig->Wire().SentMessages();
    ASSERT_GE(sent.size(), 2u) << key;
    EXPECT_EQ(sent[0], (Bytes{0xF0, 0x10, 0x02, 0x0D, 0x01, 0xF7})) << key;
    EXPECT_EQ(sent[1], (Bytes{0xC0, kPatch})) << key;
    EXPECT_EQ(rig->Row(4).find("[03] PATCH03") != std::string::npos, true) << key;
    // The capital E alone goes straight into edit mode; the other keys stop in patch mode, where
    // the hint area on row 4 is blank.
    const bool quick = key == "E";
    EXPECT_EQ(rig->Row(24), quick ? kEditBar24 : kPatchBar24) << key;
    EXPECT_EQ(rig->Text(5, 4, 23), quick ? "<Esc> to exit Edit Mode" : std::string(23, ' '));
  }
}

TEST(PatchMode, QuickEditStaysInPatchModeAndEscReturnsToTheMainScreenWhole) {
  auto rig = Opened(rig::NumberedBank(), "PP");  // page 2 in patch mode
  rig->Press(rig::Esc);
  ASSERT_FALSE(rig->Finished());
  // The Esc that left patch mode must not remain in LastKey. The main screen has an Esc of its
  // own, which asks whether to quit, as the last lines of this test show.
  EXPECT_EQ(rig->State().shell.LastKey, 0);
  EXPECT_EQ(rig->Row(3),
            "█ 00. PATCH00     20. PATCH20     40. PATCH40     60. PATCH60     80. PATCH80  █");
  EXPECT_EQ(rig->Row(6),
            "█»03. PATCH03 «   23. PATCH23     43. PATCH43     63. PATCH63     83. PATCH83  █");
  EXPECT_NE(rig->Row(24).find("F1∙Send MIDI    F3∙Files"), std::string::npos);

  // The page was 2 when patch mode was left, so page 1 here proves that entry resets it.
  rig->Press("E");  // quick edit: page 1 again, edit mode at once
  EXPECT_EQ(rig->State().patch.CurrentPage, 1);
  EXPECT_EQ(rig->Row(24), kEditBar24);
  rig->Press(rig::Esc);  // back to patch mode
  EXPECT_EQ(rig->Row(24), kPatchBar24);
  EXPECT_EQ(rig->Text(5, 4, 24), std::string(24, ' '));
  // The field left as the cursor leaves it: cleared yellow on black, label light grey.
  EXPECT_EQ(rig->AttrRuns(9),
            "1:06 2-14:07 15-24:0E 25-48:07 49-50:0E 51-74:07 75-76:0E 77-79:07 80:06");
  EXPECT_EQ(rig->Row(1).substr(0, 10), "  TAINIT  ");  // nothing changed
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Row(6),
            "█»03. PATCH03 «   23. PATCH23     43. PATCH43     63. PATCH63     83. PATCH83  █");
  rig->Press(rig::Esc);  // only now the main screen's own Esc: the quit question
  EXPECT_NE(rig->Screen().find("Are you sure you want to quit?"), std::string::npos);
}

TEST(PatchMode, WithoutALibraryTheKeysAreRefusedAndAPassWithoutOneLeaves) {
  {
    Rig rig;  // no TAINIT.TAV
    rig.Start();
    rig.Press(" ");  // the not-found box
    const std::string screen = rig.Screen();
    for (const std::string& key : {std::string("P"), std::string("E"), rig::F6}) {
      rig.Press(key);
      EXPECT_EQ(rig.Screen(), screen) << key;
    }
  }
  Rig rig;
  bool returned = false;
  // Run hands the program state to this function in place of the normal start, so the tables have
  // to be initialised by hand before PatchMode uses them.
  rig.Run([&returned](Talvo& t) {
    InitTables(t);
    t.library.EditBank = rig::NumberedBank();
    t.library.LibraryName = " ";  // a command inside patch mode lost the library
    PatchMode(t, true);
    returned = true;
  });
  // No key is pressed, so the run can finish only if PatchMode returns by itself when it finds no
  // library.
  ASSERT_TRUE(rig.Finished()) << rig.Screen();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(rig.State().shell.RedrawRequested);
  EXPECT_EQ(rig.State().shell.LastKey, 0);
  // The bank still holds patches, and leaving must not write anything back into it.
  EXPECT_EQ(rig.State().library.EditBank, rig::NumberedBank());
}

TEST(PatchMode, AFullReceiveShowsTheNewTitleAndPatchAtOnce) {
  auto rig = Opened(rig::NumberedBank(), "PP");
  rig->Press("R" + rig::F2 + "A");  // receive everything from a Matrix-1000
  // Checked first, because the screen can't show the new name unless the receive has really
  // replaced the library's patches.
  ASSERT_EQ(rig::NameOf(rig->State().library.PatchNames[kPatch]), "SIM0: 03");
  EXPECT_EQ(rig->Row(1).substr(0, 10), "  TAINIT *");
  EXPECT_NE(rig->Row(4).find("[03] SIM0: 03"), std::string::npos);
  // The page survives the receive: the redraw brings back page 2 and not the page 1 of a fresh
  // entry.
  EXPECT_EQ(rig->State().patch.CurrentPage, 2);
  EXPECT_EQ(rig->Row(7), Line({{10, "FM/TRACK"}, {40, "RAMP/PORTA"}}));
}

// The channel wraps in both directions: minus takes 1 to 16, then three plus keys lead through 1
// and 2 to 3. "=" works as plus without the shift key. The second half repeats the AutoUpdate
// toggle from within edit mode.
TEST(PatchMode, ChannelKeysAndAutoUpdateToggle) {
  auto rig = Opened(rig::NumberedBank(), "P");
  rig->Press("-");
  EXPECT_EQ(rig->Row(1).find("Channel: 16") != std::string::npos, true);
  rig->Press("==+");
  EXPECT_EQ(rig->Row(1).find("Channel: 03") != std::string::npos, true);
  rig->Press("a");
  EXPECT_TRUE(rig->State().Settings.AutoUpdate);
  EXPECT_EQ(rig->Text(62, 4, 16), "∙AutoUpdate On ∙");
  rig->Press("E");
  rig->Press("A");
  EXPECT_FALSE(rig->State().Settings.AutoUpdate);
  EXPECT_EQ(rig->Text(62, 4, 16), "∙AutoUpdate Off∙");
}

// The options screen can switch AutoUpdate; the indicator on row 4 must not go on showing
// the old state, or the user edits believing nothing is sent.
TEST(PatchMode, AutoUpdateSwitchedInTheOptionsShowsOnTheIndicator) {
  for (const std::string& key : {rig::F8, std::string("o")}) {
    auto rig = Opened(rig::NumberedBank(), "P");
    // The options screen is opened, F1 flips the setting and Esc returns, all in one burst. Doing
    // the same again below covers the way back to Off.
    rig->Press(key + rig::F1 + rig::Esc);
    ASSERT_TRUE(rig->State().Settings.AutoUpdate) << key;
    EXPECT_EQ(rig->Text(62, 4, 16), "∙AutoUpdate On ∙") << key;
    EXPECT_EQ(rig->AttrRuns(4), "1:06 2-32:07 33-45:0D 46-61:07 62-77:1F 78-79:07 80:06");
    EXPECT_EQ(rig->Row(24), kPatchBar24) << key;
    EXPECT_EQ(rig->State().shell.LastKey, 0) << key;
    rig->Press(key + rig::F1 + rig::Esc);
    EXPECT_EQ(rig->Text(62, 4, 16), "∙AutoUpdate Off∙") << key;
  }
}

// Each case opens a command from a fresh patch mode, looks for its box, closes it and compares the
// whole screen with the one before. Commands that have no box leave shown and close empty, so
// Press gets an empty string for them.
TEST(PatchMode, EveryCommandKeyRunsItsCommandAndReturnsToPatchMode) {
  struct Case {
    const char* name;
    std::string open;   // pressed in patch mode
    std::string shown;  // what the screen then shows ("" for a command without a box)
    std::string close;  // what ends the command
    Bytes firstSent;    // the first message it put on the wire, if any
  };
  const Bytes none;
  const Bytes tune{0xF6};
  const Bytes note{0x90, 60, 90};
  const Case cases[] = {
      {"F1 sends the patch", rig::F1, "", "", Bytes{0xF0, 0x10, 0x06, 0x01, kPatch}},
      {"S sends the patch", "s", "", "", Bytes{0xF0, 0x10, 0x06, 0x01, kPatch}},
      {"F2 receives", rig::F2, "Receive from:", rig::Esc, none},
      {"R receives", "r", "Receive from:", rig::Esc, none},
      {"F3 opens the files", rig::F3, "File Commands", rig::Esc, none},
      {"F files", "f", "File Commands", rig::Esc, none},
      {"F4 edits", rig::F4, "<Esc> to exit Edit Mode", rig::Esc, Bytes{0xF0, 0x10, 0x02, 0x0D}},
      {"F5 names", rig::F5, " New Name: ", rig::Esc, none},
      {"N names", "n", " New Name: ", rig::Esc, none},
      {"F10 helps", rig::F10, "Patch Mode Key Commands", " ", none},
      {"H helps", "h", "Patch Mode Key Commands", " ", none},
      {"? helps", "?", "Patch Mode Key Commands", " ", none},
      {"I informs", "i", "TALVO v4.0 : Oberheim", " ", none},
      {"X opens the Matrix-1000 commands", "x", "Matrix-1000 Commands", rig::Esc, none},
      {"T tunes", "t", "", "", tune},
  };
  for (const Case& c : cases) {
    auto rig = Opened(rig::NumberedBank(), "P");
    const std::string before = rig->Screen();
    const_cast<WireRecorder&>(rig->Wire()).Clear();
    rig->Press(c.open);
    if (!c.shown.empty()) {
      EXPECT_NE(rig->Screen().find(c.shown), std::string::npos) << c.name << "\n"
                                                                 << rig->Screen();
    }
    rig->Press(c.close);
    const std::vector<Bytes> sent = rig->Wire().SentMessages();
    // An empty firstSent means that the wire must stay silent, which also catches a command that
    // sends something merely by being opened and cancelled.
    if (c.firstSent.empty()) {
      EXPECT_TRUE(sent.empty()) << c.name;
    } else {
      ASSERT_FALSE(sent.empty()) << c.name;
      // The expected bytes are a prefix. For a patch dump the first five are enough to tell the
      // message and the patch number, while the rest depends on the values. The message must be at
      // least that long for the iterators to be valid.
      EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + static_cast<long>(c.firstSent.size())),
                c.firstSent) << c.name;
    }
    EXPECT_EQ(rig->Screen(), before) << c.name;  // patch mode whole again, the Esc its own
    EXPECT_EQ(rig->State().shell.RedrawRequested, false) << c.name;
  }
  // Listening is kept apart from the table because the note need not be the first message. 90h is
  // a note-on for channel 1, with note 60 and velocity 90, and finding it anywhere among the
  // messages is enough.
  for (const std::string& key : {rig::F7, std::string("l")}) {
    auto rig = Opened(rig::NumberedBank(), "P");
    const std::string before = rig->Screen();
    rig->Press(key + rig::Esc);  // a run of notes until a key
    const std::vector<Bytes> sent = rig->Wire().SentMessages();
    EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{0x90, 60, 90}), sent.end());
    EXPECT_EQ(rig->Screen(), before);
  }
}

// --- The edit cursor ------------------------------------------------------------------------

// The cells with a blue background in the page area: where the cursor's field is drawn.
std::vector<std::pair<int, int>> BlueCells(Rig& rig) {
  // The high four bits of an attribute are the background, and 1 is blue. The scan starts at row 5
  // because the AutoUpdate box on row 4 is blue as well. Cells come out row by row and left to
  // right, the order in which the cursor test builds its list.
  std::vector<std::pair<int, int>> cells;
  for (int row = 5; row <= 23; ++row)
    for (int column = 2; column <= 79; ++column)
      if ((rig.Attr(column, row) & 0xF0) == 0x10) cells.push_back({column, row});
  return cells;
}

// On page 1 the tested sideways moves off an edge fit steps of 10 taken modulo 29: 20 + 10 = 30
// becomes 1, and 1 - 10 = -9 becomes 20. The first and last fields are exceptions and lead to each
// other. On page 5 the same holds for up and down with steps of 3 from entry 100: position 1 - 3 =
// -2 becomes 27, entry 127, and 27 + 3 = 30 becomes 1, entry 101.
TEST(PatchEdit, CursorMovesByTheRulesOfEachPage) {
  const std::string U = rig::Up, D = rig::Down, L = rig::Left, R = rig::Right;
  auto times = [](const std::string& k, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += k;
    return s;
  };
  struct Case {
    const char* name;
    int page;
    std::string keys;  // pressed in edit mode from the page's first field
    int param, column, row, width;
  };
  const Case cases[] = {
      {"up on the first goes to the last", 1, U, 29, 55, 18, 25},
      {"down on the last goes to the first", 1, U + D, 0, 3, 9, 25},
      {"down along a column", 1, D, 1, 3, 10, 25},
      {"down off a column's foot to the next column's head", 1, times(D, 10), 10, 29, 9, 25},
      {"up off a column's head to the previous column's foot", 1, R + U, 9, 3, 18, 25},
      {"right on the last column to the first, one row lower", 1, R + R + R, 1, 3, 10, 25},
      {"right on the last parameter to the first", 1, U + R, 0, 3, 9, 25},
      {"left on the first goes to the last", 1, L, 29, 55, 18, 25},
      {"left on the first column to the last, one row higher", 1, D + L, 20, 55, 9, 25},
      {"page 2: down from 38 onto the blank row of 39", 2, times(D, 9), 39, 10, 18, 29},
      {"page 2: and on to the head of the next column", 2, times(D, 10), 40, 40, 9, 29},
      {"page 3: right along a row", 3, R + R, 70, 55, 9, 25},
      {"page 4: up from the first to 99's blank row", 4, U, 99, 40, 18, 29},
      {"page 5: left on bus 0's source to bus 9's destination", 5, L, 129, 58, 20, 22},
      {"page 5: right on bus 9's destination to bus 0's source", 5, L + R, 100, 12, 11, 22},
      {"page 5: right along a bus", 5, R, 101, 35, 11, 22},
      {"page 5: right off a bus's end to the next bus", 5, R + R + R, 103, 12, 12, 22},
      {"page 5: left off a bus's start to the previous bus's end", 5, D + L, 102, 58, 11, 22},
      {"page 5: down to the same field of the next bus", 5, D, 103, 12, 12, 22},
      {"page 5: up on bus 0 to the previous field of bus 9", 5, R + U, 127, 12, 20, 22},
      {"page 5: down on bus 9 to the next field of bus 0", 5, R + U + D, 101, 35, 11, 22},
  };
  for (const Case& c : cases) {
    // E starts on page 1, so a page is reached with one P fewer than its number, and the cursor
    // then stands on that page's first field.
    auto rig = Opened(rig::NumberedBank(), "E" + times("P", c.page - 1) + c.keys);
    EXPECT_EQ(rig->State().patch.CurrentParam, c.param) << c.name;
    std::vector<std::pair<int, int>> expected;
    for (int column = c.column; column < c.column + c.width; ++column)
      expected.push_back({column, c.row});
    // Comparing the full list of cells catches a highlight left behind at the old place as well as
    // a wrong width at the new one.
    EXPECT_EQ(BlueCells(*rig), expected) << c.name << "\n" << rig->Screen();
  }
}

TEST(PatchEdit, HighlightShowsLabelAndValueAndGoesWhenTheCursorLeaves) {
  auto rig = Opened(BankWith(kShownValues), "E" + rig::Down);
  // On blue: the number and label light grey, the value yellow, the rest of the field blank.
  EXPECT_EQ(rig->Row(10), Line({{3, "01 Freq Mod by LFO1"}, {23, "-5"},
                                {29, "11 Freq Mod by LFO1"}, {49, "0"},
                                {55, "21 Frequency"}, {75, "100"}}));
  EXPECT_EQ(rig->AttrRuns(10), "1:06 2:07 3-21:17 22-24:1E 25-27:17 28-48:07 49:0E "
                               "50-74:07 75-77:0E 78-79:07 80:06");
  // The field left behind is drawn on black again.
  EXPECT_EQ(rig->AttrRuns(9),
            "1:06 2-14:07 15-24:0E 25-48:07 49-50:0E 51-74:07 75-76:0E 77-79:07 80:06");
  // Four P go from page 1 to page 5, where Right moves from the bus's source to its amount. The
  // field is 22 columns wide, 35 to 56, with the three characters of "-63" in yellow at its start.
  rig->Press("PPPP" + rig::Right);  // page 5, bus 0's amount
  EXPECT_EQ(rig->Text(35, 11, 3), "-63");
  EXPECT_EQ(rig->AttrRuns(11), "1:06 2-11:07 12-19:0E 20-34:07 35-37:1E 38-56:17 57:07 "
                               "58-67:0E 68-79:07 80:06");
}

// --- Values ---------------------------------------------------------------------------------

// The parameter byte of entry n in a patch dump, as a signed value.
int DumpValue(const Bytes& slot, int n) {
  // A parameter takes two bytes, low nibble first, so its place is twice its dump byte. Parameter
  // 0 has dump byte 1 and is therefore found at offset 23. A value of -5 is FBh and is stored as
  // 0Bh, 0Fh.
  const int b = ParamDescriptor(n).DumpByte;
  return ReadSignedDataByte(slot, kPatchParamOffset + 2 * b);
}

// Covers stepping, clamping at both ends, and the keys for minimum, maximum, zero and middle. F10
// needs care: half values do not all round the same way. 0..127 gives 63 and 0..3 gives 1, yet
// 1..20 gives 11, and the signed range -31..31 gives 0. The key 0 is ignored where 0 lies outside
// the range, as with 1..20.
TEST(PatchEdit, ValueKeysClampAndKeepTheSign) {
  const std::string D = rig::Down, R = rig::Right;
  auto down = [&D](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += D;
    return s;
  };
  struct Case {
    const char* name;
    int param;
    int start;
    std::string reach;  // from edit mode's entry on page 1
    std::string key;
    int expected;
    std::string shown;
  };
  const Case cases[] = {
      {"F2 at the maximum stays", 0, 63, "", rig::F2, 63, "63"},
      {"F6 on 60 of 0..63", 0, 60, "", rig::F6, 63, "63"},
      {"F5 on 3 of 0..63", 0, 3, "", rig::F5, 0, "0"},
      {"F3 on -61 of -63..63", 1, -61, D, rig::F3, -63, "-63"},
      {"F4 up through zero", 1, -2, D, rig::F4, 3, "3"},
      {"minus below zero", 1, 0, D, "-", -1, "-1"},
      {"plus", 1, -1, D, "+", 0, "0"},
      {"equals is plus", 1, 5, D, "=", 6, "6"},
      {"F1", 1, 5, D, rig::F1, 4, "4"},
      {"0 on -63..63", 1, 20, D, "0", 0, "0"},
      {"F7 on -31..31", 12, 5, R + down(2), rig::F7, -31, "-31"},
      {"F8 on -31..31", 12, 5, R + down(2), rig::F8, 31, "31"},
      {"F10 on Detune", 12, 9, R + down(2), rig::F10, 0, "0"},
      {"F10 on 0..127", 21, 9, R + R + D, rig::F10, 63, "63"},
      {"F8 on a list value", 16, 0, R + down(6), rig::F8, 4, "Noise"},
      {"0 on Track Input does nothing", 33, 9, "P" + down(3), "0", 9, "Keyboard"},
      {"F10 on Track Input", 33, 1, "P" + down(3), rig::F10, 11, "Trckg Gen"},
      {"F10 on Keyboard Mode", 48, 0, "P" + R + down(8), rig::F10, 1, "Rotate"},
      {"F10 on a bus source", 100, 0, "PPPP", rig::F10, 10, "Porta"},
      {"F10 on a bus destination", 102, 0, "PPPP" + R + R, rig::F10, 16, "Env 1 Release"},
      {"F7 on a bus amount", 101, 9, "PPPP" + R, rig::F7, -63, "-63"},
      {"a value out of range from the dump comes back on the first key", 0, 100, "", rig::F1,
       63, "63"},
  };
  for (const Case& c : cases) {
    auto rig = Opened(BankWith({{c.param, c.start}}), "E" + c.reach);
    // Guards the reach strings: if the cursor rules change, the case stops here and does not
    // report a wrong value for some other parameter.
    ASSERT_EQ(rig->State().patch.CurrentParam, c.param) << c.name;
    rig->Press(c.key);
    EXPECT_EQ(rig->State().library.PatchValues[c.param].Value, c.expected) << c.name;
    EXPECT_EQ(DumpValue(Slot(*rig), c.param), c.expected) << c.name;
    const PatchEditorState& s = rig->State().patch;
    const int at = s.CursorColumn + s.Layout.ValueOffset;
    // One more cell than the text is read, so a digit left over from a longer old value is
    // noticed. Going from 100 to 63 must clear the third cell.
    EXPECT_EQ(rig->Text(at, s.CursorRow, static_cast<int>(c.shown.size()) + 1), c.shown + " ")
        << c.name;
    EXPECT_EQ(rig->Attr(at, s.CursorRow), 0x1E) << c.name;
  }
}

TEST(PatchEdit, AChangeIsWrittenBackWithAFreshChecksumAndMarksTheLibrary) {
  const BankImage before = rig::NumberedBank();
  // The value goes from 12 to 13, so just the low nibble at offset 23 changes and the high nibble
  // at 24 stays 0. Together with the checksum that makes two changed bytes in the slot.
  auto rig = Opened(before, "E" + rig::F2);
  const Bytes slot = Slot(*rig), original = Slot(before, kPatch);
  // Parameter 0 is the second parameter byte: offsets 23 and 24; then the checksum.
  for (std::size_t i = 0; i < kPatchDumpSize; ++i) {
    if (i == 23 || i == kPatchChecksumOffset) {
      EXPECT_NE(slot[i], original[i]) << i;
    } else {
      EXPECT_EQ(slot[i], original[i]) << i;
    }
  }
  EXPECT_EQ(slot[23], 13);  // 12 + 1
  EXPECT_TRUE(CheckDump(slot).Ok());
  EXPECT_TRUE(rig->State().library.LibraryModified);
  EXPECT_EQ(rig->Row(1).substr(0, 10), "  TAINIT *");  // shown at once
  // Packing must stay inside its own slot, so the other patches are compared byte for byte.
  for (int n = 0; n < kPatchCount; ++n) {
    if (n != kPatch) {
      EXPECT_EQ(Slot(*rig, n), Slot(before, n)) << n;
    }
  }
  // What S and AutoUpdate send is what the library holds.
  const PatchDump& buffer = rig->State().library.PatchBuffer;
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), slot);
}

TEST(PatchEdit, VisitingFieldsWithoutAChangeLeavesTheSlotAlone) {
  // A slot with a stale checksum: packing it would rewrite the byte.
  BankImage bank = rig::NumberedBank();
  bank[PatchOffset(kPatch) + kPatchChecksumOffset] ^= 0x01;
  // Tries the ways out of a field that involve no value key: the arrows, the page key and Esc. If
  // one of them packed the patch regardless, the damaged checksum would be repaired and the banks
  // would differ.
  auto rig = Opened(bank, "E" + rig::Down + rig::Right + rig::Up + "P" + rig::Left + rig::Esc);
  EXPECT_EQ(rig->State().library.EditBank, bank);
  EXPECT_FALSE(rig->State().library.LibraryModified);
  EXPECT_EQ(rig->Row(1).substr(0, 10), "  TAINIT  ");
  // The second Esc leaves patch mode itself, which must not write either.
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->State().library.EditBank, bank);
}

TEST(PatchEdit, ASlotWithoutAProperHeaderIsWrittenWholeAndTheNamesFollow) {
  BankImage bank = rig::NumberedBank();
  std::fill_n(bank.begin() + static_cast<long>(PatchOffset(kPatch)), kPatchDumpSize, 0);
  auto rig = Opened(bank, "");
  // The zero-filled slot names patch 0 (its number byte) and leaves its own name unknown.
  ASSERT_EQ(rig::NameOf(rig->State().library.PatchNames[0]), "@@@@@@@@");
  rig->Press("E" + rig::F2);
  // One value key is enough to write the slot whole: header, patch number, checksum and end byte
  // all have to be there, and not just the changed nibbles.
  const Bytes slot = Slot(*rig);
  EXPECT_EQ(Bytes(slot.begin(), slot.begin() + 5), (Bytes{0xF0, 0x10, 0x06, 0x01, kPatch}));
  EXPECT_EQ(slot.back(), 0xF7);
  EXPECT_TRUE(CheckDump(slot).Ok());
  // The names are read again from the bank after the write. The slot now carries number 3, so it
  // no longer claims patch 0, whose real name returns. Its own name bytes are still zero and read
  // as eight "@".
  EXPECT_EQ(rig::NameOf(rig->State().library.PatchNames[0]), "PATCH00 ");
  EXPECT_EQ(rig::NameOf(rig->State().library.PatchNames[kPatch]), "@@@@@@@@");
  EXPECT_TRUE(rig->State().library.LibraryModified);
  // The title on row 4 shows the name the slot now carries, not the unknown name of before.
  EXPECT_EQ(rig->Row(4), Line({{5, "<Esc> to exit Edit Mode"}, {33, "[03] @@@@@@@@"},
                               {62, "∙AutoUpdate Off∙"}}));
  EXPECT_EQ(rig->AttrRuns(4), "1:06 2-4:07 5-27:4F 28-32:07 33-45:0D 46-61:07 62-77:1F "
                              "78-79:07 80:06");
}

// A slot that holds no dump (zero-filled) is not put on the wire as 275 raw bytes: S first
// writes it as a complete dump of the values shown, and that is what is sent.
TEST(PatchEdit, SendingASlotWithoutADumpSendsACompleteDump) {
  // S and F1 in patch mode and S in edit mode must all repair the slot before sending.
  for (const std::string& keys : {std::string("PS"), "P" + rig::F1, std::string("ES")}) {
    SCOPED_TRACE(keys);
    BankImage bank = rig::NumberedBank();
    std::fill_n(bank.begin() + static_cast<long>(PatchOffset(kPatch)), kPatchDumpSize, 0);
    auto rig = Opened(bank, "");
    const_cast<WireRecorder&>(rig->Wire()).Clear();
    rig->Press(keys);
    const std::vector<Bytes> sent = PatchDumpsSent(*rig);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 5),
              (Bytes{0xF0, 0x10, 0x06, 0x01, kPatch}));
    EXPECT_TRUE(CheckDump(sent[0]).Ok());
    // The sent bytes equal the slot, so the repaired dump is stored in the library and not just
    // built for the wire. That is also why sending alone marks the library as modified here.
    EXPECT_EQ(sent[0], Slot(*rig));
    for (const Bytes& m : rig->Wire().SentMessages()) EXPECT_GE(m.at(0), 0x80);  // no raw data
    EXPECT_TRUE(rig->State().library.LibraryModified);
    EXPECT_EQ(rig->Row(1).substr(0, 10), "  TAINIT *");
    EXPECT_EQ(rig->Text(33, 4, 13), "[03] @@@@@@@@");
  }
}

TEST(PatchEdit, StoredNibblesAboveFifteenAreKeptToEightBitsSoTheDumpStaysSysEx) {
  BankImage bank = rig::NumberedBank();
  const std::size_t at = PatchOffset(kPatch) + 23;  // parameter 0
  bank[at] = 0x7F;
  bank[at + 1] = 0x7F;
  auto rig = Opened(bank, "P");
  EXPECT_EQ(rig->Text(23, 9, 5), "1903 ");  // 7Fh + 16 x 7Fh - 256, shown as it came
  // Down comes first on purpose. A value key on parameter 0 itself would clamp 1903 to 63, and the
  // packing of an oversized value would go untested.
  rig->Press("E" + rig::Down + rig::F2);  // a change elsewhere packs the whole patch
  const Bytes slot = Slot(*rig);
  EXPECT_TRUE(CheckDump(slot).Ok()) << DefectText(CheckDump(slot).defect);
  EXPECT_EQ(slot[23], 0x0F);
  EXPECT_EQ(slot[24], 0x06);  // 1903 mod 256 = 6Fh
}

// --- AutoUpdate -----------------------------------------------------------------------------

TEST(PatchEdit, AutoUpdateSendsTheStoredPatchExactlyWhenTheCursorLeavesAChange) {
  struct Case {
    const char* name;
    bool autoUpdate;
    std::string keys;  // in edit mode, on parameter 0
    int sends;
    bool modified;
  };
  const Case cases[] = {
      {"change, then an arrow", true, rig::F2 + rig::Down, 1, true},
      {"several changes of one value, then an arrow", true, rig::F2 + rig::F4 + rig::Right, 1,
       true},
      {"change, then the page key", true, rig::F2 + "P", 1, true},
      {"change, then F9", true, rig::F2 + rig::F9, 1, true},
      {"change, then Esc", true, rig::F2 + rig::Esc, 0, true},
      {"change and back, then an arrow", true, rig::F2 + rig::F1 + rig::Down, 0, true},
      {"arrows only", true, rig::Down + rig::Up + rig::Left, 0, false},
      {"a value key that changes nothing, then an arrow", true, rig::F7 + rig::F3 + rig::Down,
       1, true},
      {"two changed fields, two sends", true, rig::F2 + rig::Down + rig::F2 + rig::Down, 2, true},
      {"AutoUpdate off", false, rig::F2 + rig::Down + rig::F2 + "P", 0, true},
      {"S sends at any time", false, "S", 1, false},
  };
  for (const Case& c : cases) {
    // A is pressed inside edit mode to switch AutoUpdate on, and the recorder is cleared after
    // that so that only the keys of the case are counted.
    auto rig = Opened(rig::NumberedBank(), c.autoUpdate ? "EA" : "E");
    const_cast<WireRecorder&>(rig->Wire()).Clear();
    rig->Press(c.keys);
    const std::vector<Bytes> sent = PatchDumpsSent(*rig);
    EXPECT_EQ(sent.size(), static_cast<std::size_t>(c.sends)) << c.name;
    if (!sent.empty()) {
      // After two sends the last dump has to hold both changes, since the comparison is with the
      // final slot.
      EXPECT_EQ(sent.back(), Slot(*rig)) << c.name;  // the 275 bytes the library holds
    }
    EXPECT_EQ(rig->State().library.LibraryModified, c.modified) << c.name;
  }
}

TEST(PatchEdit, TheSentPatchHoldsTheChangeTheCursorLeft) {
  auto rig = Opened(rig::NumberedBank(), "EA");
  const_cast<WireRecorder&>(rig->Wire()).Clear();
  rig->Press(rig::F4 + rig::Down);
  const std::vector<Bytes> sent = PatchDumpsSent(*rig);
  ASSERT_EQ(sent.size(), 1u);
  // 12 + 5 = 17: the dump is made after the change is stored, not from the patch as it was on
  // arrival.
  EXPECT_EQ(DumpValue(sent[0], 0), 17);
  EXPECT_TRUE(CheckDump(sent[0]).Ok());
}

// --- Undo -----------------------------------------------------------------------------------

TEST(PatchEdit, UndoSwapsTheEditsBackAndForth) {
  const BankImage before = rig::NumberedBank();
  auto rig = Opened(before, "E" + rig::F2 + rig::Down + rig::F3 + rig::Esc);
  const Bytes edited = Slot(*rig);
  ASSERT_EQ(DumpValue(edited, 0), 13);
  ASSERT_EQ(DumpValue(edited, 1), -5);
  rig->Press("U");
  EXPECT_EQ(Slot(*rig), Slot(before, kPatch));
  EXPECT_EQ(rig->Text(23, 9, 3), "12 ");
  EXPECT_EQ(rig->Text(23, 10, 3), "0  ");
  rig->Press(rig::F6);
  EXPECT_EQ(Slot(*rig), edited);
  EXPECT_EQ(rig->Text(23, 9, 3), "13 ");
  EXPECT_EQ(rig->Text(23, 10, 3), "-5 ");
  EXPECT_TRUE(rig->State().library.LibraryModified);
}

TEST(PatchEdit, UndoAfterAQuickSaveMarksTheLibraryAgain) {
  auto rig = Opened(rig::NumberedBank(), "E" + rig::F2 + rig::Esc);
  rig->Press(rig::F3 + "Q");  // Quick Save from patch mode
  // The save must have cleared the mark first, otherwise the check after U would pass without undo
  // setting it.
  ASSERT_FALSE(rig->State().library.LibraryModified);
  ASSERT_EQ(rig->Row(1).substr(0, 10), "  TAINIT  ");
  rig->Press("U");  // the edit is taken back: the file no longer holds the library
  EXPECT_EQ(DumpValue(Slot(*rig), 0), 12);
  EXPECT_TRUE(rig->State().library.LibraryModified);
  EXPECT_EQ(rig->Row(1).substr(0, 10), "  TAINIT *");
}

// With AutoUpdate on, undo sends the patch without comparing values, so the synthesizer is brought
// back in line even if nothing was edited. Neither the bank nor the modified mark may change
// through this.
TEST(PatchEdit, UndoSendsWithAutoUpdateEvenWhenNothingChanged) {
  const BankImage before = rig::NumberedBank();
  auto rig = Opened(before, "PA");
  const_cast<WireRecorder&>(rig->Wire()).Clear();
  rig->Press("U");
  EXPECT_EQ(PatchDumpsSent(*rig).size(), 1u);
  EXPECT_EQ(rig->State().library.EditBank, before);
  EXPECT_FALSE(rig->State().library.LibraryModified);
  rig->Press("A");
  rig->Press("U");
  // The recorder was not cleared in between, so the count staying at 1 means that the second U
  // sent nothing.
  EXPECT_EQ(PatchDumpsSent(*rig).size(), 1u);  // AutoUpdate off: nothing more
}

// --- Naming ---------------------------------------------------------------------------------

TEST(PatchEdit, NamingFromThePageRedrawsTheTitleAndKeepsTheFieldsInPlace) {
  auto rig = Opened(rig::NumberedBank(), "P");
  rig->Press("N");
  EXPECT_NE(rig->Screen().find(" New Name: "), std::string::npos);
  // Typed in lower case, the name is stored in capitals and padded with blanks to eight
  // characters.
  rig->Press("lead" + rig::Enter);
  EXPECT_EQ(rig->Row(4), Line({{33, "[03] LEAD    "}, {62, "∙AutoUpdate Off∙"}}));
  EXPECT_EQ(rig->Row(1).substr(0, 10), "  TAINIT *");
  EXPECT_EQ(rig::NameOf(rig->State().library.PatchNames[kPatch]), "LEAD    ");
  // In edit mode: a name, then a value change, drawn where the field is, not in the box or
  // the title's window the naming left behind.
  rig->Press("E" + rig::Down + "N" + "bass" + rig::Enter + rig::F2);
  EXPECT_EQ(rig->Row(4), Line({{5, "<Esc> to exit Edit Mode"}, {33, "[03] BASS    "},
                               {62, "∙AutoUpdate Off∙"}}));
  // NamePatch clears its own cells of the title (38 to 48) in the title's colour.
  EXPECT_EQ(rig->AttrRuns(4), "1:06 2-4:07 5-27:4F 28-32:07 33-48:0D 49-61:07 62-77:1F "
                              "78-79:07 80:06");
  EXPECT_EQ(rig->Text(3, 10, 23), "01 Freq Mod by LFO1 1  ");
  EXPECT_EQ(rig->Attr(23, 10), 0x1E);
  EXPECT_EQ(rig->Row(20), kBlankLine);
  EXPECT_EQ(rig->Row(21), kBlankLine);
  EXPECT_EQ(DumpValue(Slot(*rig), 1), 1);
  EXPECT_EQ(rig::NameOf(rig->State().library.PatchNames[kPatch]), "BASS    ");
}

// One Esc ends both the prompt and edit mode but goes no further than patch mode. The typed
// letters are dropped, while the value changed before the prompt stays in the slot.
TEST(PatchEdit, EscAtTheNamePromptLeavesEditModeWithTheNameUnchanged) {
  auto rig = Opened(rig::NumberedBank(), "E" + rig::F2 + "N" + "xyz" + rig::Esc);
  EXPECT_EQ(rig->Row(24), kPatchBar24);  // back in patch mode
  EXPECT_EQ(rig->Text(5, 4, 24), std::string(24, ' '));
  EXPECT_EQ(rig::NameOf(rig->State().library.PatchNames[kPatch]), "PATCH03 ");
  EXPECT_EQ(DumpValue(Slot(*rig), 0), 13);  // the edit made before stays
  EXPECT_EQ(rig->State().shell.LastKey, 0);
  // P tells the two possible places apart: in patch mode it turns to page 2, whereas on the main
  // screen it would enter patch mode on page 1.
  rig->Press("P");  // patch mode goes on
  EXPECT_EQ(rig->State().patch.CurrentPage, 2);
}

}  // namespace
}  // namespace talvo
