// Master mode through the whole program: the four views and their key bars, the help, the
// edit modes with the master area checked byte for byte after each change, Send Master on the
// wire, master files and receive while the mode runs, and the refusals: the other model's
// layout, an area with no master dump, and extended keys whose scan codes are letters.
#include "master/master_mode.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "master/master_edit.h"
#include "midi_test_support.h"
#include "model/master_params.h"
#include "model/new_library.h"
#include "platform/cp437.h"
#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"
#include "ui/mode_kit.h"

namespace talvo {
namespace {

using rig::Trim;

using miditest::Bytes;
using rig::Rig;

constexpr int kMatrix6Data = kMatrix6MasterDataCount;
constexpr int kMatrix1000Data = kMatrix1000MasterDataCount;

Bytes Matrix6Master() {
  const MasterDump m = MakeMatrix6Master();
  return Bytes(m.begin(), m.end());
}

// A Matrix-1000 master with settings of its own: vibrato speed 20, channel 3 (stored 2), bend
// range 2, bank 9 locked, a few group flags set, and something in the bytes no entry shows.
Bytes Matrix1000Master() {
  Bytes data(kMatrix1000Data, 0);
  data[1] = 20;
  data[11] = 2;
  data[12] = 1;
  data[164] = 2;
  data[165] = 9;
  data[36] = 0x05;   // patches 0 and 2
  data[160] = 0x80;  // patch 999
  data[161] = 0x11, data[162] = 0x22, data[163] = 0x33;
  return miditest::MakeDump(kOpMaster, kMatrix1000MasterFormat, data);
}

// The start-up library with `master` at the start of its master area; the rest of the area
// keeps a pattern that no Matrix-1000 edit may touch.
BankImage LibraryWith(const Bytes& master) {
  BankImage bank = rig::NumberedBank();
  for (std::size_t i = 0; i < kMasterAreaSize; ++i)
    bank[kMasterOffset + i] = static_cast<std::uint8_t>(0x40 + i % 13);
  std::copy(master.begin(), master.end(), bank.begin() + kMasterOffset);
  return bank;
}

// The program on `bank`, in master mode.
std::unique_ptr<Rig> InMasterMode(const BankImage& bank, rig::Options options = {}) {
  auto rig = std::make_unique<Rig>(std::move(options));
  rig->WriteFile("TAINIT.TAV", rig::Bytes(bank));
  rig->Start();
  rig->Press(rig::F9);
  return rig;
}

Bytes Area(Rig& rig) {
  const BankImage& bank = rig.State().library.EditBank;
  return Bytes(bank.begin() + kMasterOffset, bank.end());
}
int DataByte(const Bytes& area, int k) {
  const int v = area[kMasterDataOffset + 2 * k] + 16 * area[kMasterDataOffset + 2 * k + 1];
  return v > 127 ? v - 256 : v;
}
// A dump ends in the sum of its data bytes (bit 7 cleared) and F7 where its layout says.
void ExpectWholeDump(const Bytes& area, int dataCount) {
  unsigned sum = 0;
  for (int k = 0; k < dataCount; ++k)
    sum += area[kMasterDataOffset + 2 * k] + 16u * area[kMasterDataOffset + 2 * k + 1];
  EXPECT_EQ(area[kMasterDataOffset + 2 * dataCount], sum % 256 & 0x7F) << "checksum";
  EXPECT_EQ(area[kMasterDataOffset + 2 * dataCount + 1], kSysExEnd);
}

// The screen from column, row on, as wide as expected (UTF-8 text of screen cells).
std::string Shown(const Rig& rig, int column, int row, const std::string& expected) {
  int cells = 0;
  for (unsigned char c : expected) cells += (c & 0xC0) != 0x80;
  return rig.Text(column, row, cells);
}
#define EXPECT_SHOWN(rig, column, row, text) \
  EXPECT_EQ(Shown(rig, column, row, text), text) << (rig).Screen()


// The messages sent since the first `from` (start-up sends the patch-mode select).
std::vector<Bytes> SentSince(const Rig& rig, std::size_t from) {
  const auto all = rig.Wire().SentMessages();
  return std::vector<Bytes>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())),
                            all.end());
}
std::size_t SentCount(const Rig& rig) { return rig.Wire().SentMessages().size(); }

// A screen row made of texts at their columns, blanks between (trailing blanks dropped).
std::string RowOf(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string row;
  int cells = 0;
  for (const auto& [column, text] : pieces) {
    row += std::string(static_cast<std::size_t>(column - 1 - cells), ' ') + text;
    cells = column - 1;
    for (unsigned char c : text) cells += (c & 0xC0) != 0x80;
  }
  return row;
}

bool HasTone(const Rig& rig, unsigned hz, std::int64_t ms) {
  for (const rig::Tone& t : rig.Tones())
    if (t.hz == hz && t.ms == ms) return true;
  return false;
}

// --- Entering and the views -------------------------------------------------------------------

TEST(MasterMode, OpensOnTheViewOfTheHeldFormatWithItsKeyBar) {
  struct Case {
    const char* what;
    Bytes master;
    int titleColumn, titleRow;
    const char* title;
    const char* map;
    const char* mapEdit;
  };
  const Case cases[] = {
      {"Matrix-6", Matrix6Master(), 3, 4, "Master  (Matrix-6(R) Format)", "F5∙Patch Map",
       "F6∙Edit Map"},
      {"Matrix-1000", Matrix1000Master(), 6, 5, "Master/Global  (Matrix-1000 Format)",
       "F5∙Group Mode", "F6∙Edit Group"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rig = InMasterMode(LibraryWith(c.master));
    EXPECT_SHOWN(*rig, c.titleColumn, c.titleRow, c.title);
    EXPECT_EQ(Trim(rig->Row(24)), RowOf({{3, "F1∙Send MIDI"},
                                         {19, "F3∙Files"},
                                         {33, c.map},
                                         {49, "F7∙Master/Global"},
                                         {67, "F9∙Options"}}));
    EXPECT_EQ(Trim(rig->Row(25)), RowOf({{3, "F2∙Receive"},
                                         {19, "F4∙"},
                                         {33, c.mapEdit},
                                         {49, "F8∙Edit Master"},
                                         {67, "F10∙Help"}}));
    EXPECT_EQ(rig->AttrRuns(24), "1-80:60");
    // Every file command now works on master files, named after the library.
    EXPECT_EQ(rig->State().disk.FileKind, FileKindValue::Master);
    EXPECT_EQ(rig->State().disk.MasterFileName, "TAINIT.TVM");
  }
}

TEST(MasterMode, Matrix6ViewShowsEachLineByItsDisplayForm) {
  auto rig = InMasterMode(LibraryWith(Matrix6Master()));
  EXPECT_SHOWN(*rig, 3, 6, "00 MIDI Basic Channel");
  EXPECT_SHOWN(*rig, 31, 6, "1 ");  // stored 0: channel 1
  EXPECT_SHOWN(*rig, 3, 7, "01 MIDI Omni Mode");
  EXPECT_SHOWN(*rig, 3, 21, "18 Midi Mono Mode");
  EXPECT_SHOWN(*rig, 40, 6, "30 Vibrato Speed");
  EXPECT_SHOWN(*rig, 40, 7, "31 Vibrato Waveform");
  EXPECT_SHOWN(*rig, 68, 7, "Triangle");
  EXPECT_SHOWN(*rig, 40, 21, "57 SQUICK Enable");
  EXPECT_EQ(rig->Attr(3, 6), 0x07);
  EXPECT_EQ(rig->Attr(31, 6), 0x0E);
}

TEST(MasterMode, GlobalViewShowsTheMatrix1000Lines) {
  auto rig = InMasterMode(LibraryWith(Matrix1000Master()));
  EXPECT_SHOWN(*rig, 3, 7, "   Vibrato Speed");
  EXPECT_SHOWN(*rig, 32, 7, "20");
  EXPECT_SHOWN(*rig, 3, 15, "   MIDI Basic Channel");
  EXPECT_SHOWN(*rig, 32, 15, "3 ");
  EXPECT_SHOWN(*rig, 3, 16, "   MIDI Omni Mode");
  EXPECT_SHOWN(*rig, 32, 16, "On ");
  EXPECT_SHOWN(*rig, 40, 12, "   Bend Range");
  EXPECT_SHOWN(*rig, 69, 12, "2 ");
  EXPECT_SHOWN(*rig, 40, 13, "   Bank Lock Enable");
  EXPECT_SHOWN(*rig, 69, 13, "9 ");  // the bank a real unit keeps there, not a switch
  EXPECT_SHOWN(*rig, 40, 19, "   Memory Protect Enable");
}

TEST(MasterMode, ViewKeysAndTheKeyBarThatComesWithEachView) {
  auto rig = InMasterMode(LibraryWith(Matrix6Master()));
  // G outside the global view does nothing.
  const std::string before = rig->Screen();
  rig->Press("g");
  EXPECT_EQ(rig->Screen(), before);

  rig->Press("p");  // the patch map, straight through: row n maps n to n
  EXPECT_SHOWN(*rig, 3, 2, " #  In  Out");
  EXPECT_SHOWN(*rig, 67, 2, " #  In  Out");
  EXPECT_SHOWN(*rig, 3, 3, "00  00  00");
  EXPECT_SHOWN(*rig, 19, 10, "27  27  27");
  EXPECT_SHOWN(*rig, 67, 22, "99  99  99");
  EXPECT_EQ(rig->Attr(7, 3), 0x0E);

  rig->Press("m");  // from the patch map: the global view, with the Matrix-1000 family's bar
  EXPECT_SHOWN(*rig, 6, 5, "Master/Global  (Matrix-1000 Format)");
  EXPECT_SHOWN(*rig, 33, 24, "F5∙Group Mode");
  EXPECT_SHOWN(*rig, 33, 25, "F6∙Edit Group");

  const std::string global = rig->Screen();
  rig->Press(rig::F4);  // no page in the global view
  EXPECT_EQ(rig->Screen(), global);

  rig->Press("g");
  EXPECT_SHOWN(*rig, 5, 2, " # Group");
  EXPECT_SHOWN(*rig, 68, 2, " # Group");
  EXPECT_SHOWN(*rig, 5, 3, "000 Off");
  EXPECT_SHOWN(*rig, 5, 22, "019 Off");
  EXPECT_SHOWN(*rig, 68, 22, "159 Off");
  EXPECT_SHOWN(*rig, 19, 25, "F4∙Page");

  rig->Press(rig::F7);  // the Matrix-1000 family's master view
  EXPECT_SHOWN(*rig, 6, 5, "Master/Global  (Matrix-1000 Format)");
  rig->Press(rig::F5);
  EXPECT_SHOWN(*rig, 5, 2, " # Group");
  rig->Press("p");  // a page on in the group view
  EXPECT_SHOWN(*rig, 5, 3, "160 Off");
  rig->Press("m");
  rig->Press(rig::F5);  // the page is kept while the mode runs
  EXPECT_SHOWN(*rig, 5, 3, "160 Off");
  rig->Press("m");
  rig->Press("p");  // the Matrix-6 family again
  EXPECT_SHOWN(*rig, 33, 24, "F5∙Patch Map");
  rig->Press(rig::F7);
  EXPECT_SHOWN(*rig, 3, 4, "Master  (Matrix-6(R) Format)");
  EXPECT_SHOWN(*rig, 33, 24, "F5∙Patch Map");
  EXPECT_SHOWN(*rig, 19, 25, "F4∙    ");
  rig->Press(rig::F5);
  EXPECT_SHOWN(*rig, 3, 2, " #  In  Out");
}

TEST(MasterMode, GroupPagesRunFrom000To999AndRoundAgain) {
  auto rig = InMasterMode(LibraryWith(Matrix1000Master()));
  rig->Press("g");
  EXPECT_SHOWN(*rig, 5, 3, "000 On ");  // bit 0 of data byte 36
  EXPECT_SHOWN(*rig, 5, 4, "001 Off");
  EXPECT_SHOWN(*rig, 5, 5, "002 On ");
  for (const char* first : {"160", "320", "480", "640", "800"}) {
    rig->Press(rig::F4);
    EXPECT_SHOWN(*rig, 5, 3, first);
  }
  rig->Press("p");  // the page of byte 156: the 40 patches 960 to 999
  EXPECT_SHOWN(*rig, 5, 3, "960 Off");
  EXPECT_SHOWN(*rig, 14, 22, "999 On ");
  EXPECT_SHOWN(*rig, 23, 2, "        ");
  EXPECT_SHOWN(*rig, 23, 3, "       ");
  rig->Press("p");
  EXPECT_SHOWN(*rig, 5, 3, "000 On ");
}

TEST(MasterMode, EscReturnsToTheMainScreenAndTheNextEntryStartsAfresh) {
  auto rig = InMasterMode(LibraryWith(Matrix1000Master()));
  rig->Press("g" + rig::F4);
  rig->Press(rig::Esc);
  ASSERT_FALSE(rig->Finished());  // the Esc was master mode's own
  EXPECT_EQ(rig->State().shell.LastKey, 0);
  EXPECT_EQ(rig->State().disk.FileKind, FileKindValue::Library);
  EXPECT_SHOWN(*rig, 67, 24, "F9∙Master");
  EXPECT_EQ(rig->Attr(1, 2), 0x06);  // the side bars are whole again
  EXPECT_EQ(rig->Attr(80, 12), 0x06);
  rig->Press("m");
  EXPECT_SHOWN(*rig, 6, 5, "Master/Global  (Matrix-1000 Format)");
  rig->Press("g");
  EXPECT_SHOWN(*rig, 5, 3, "000 On ");
}

TEST(MasterMode, TheMasterFileIsNamedAfterTheLibraryWithTvm) {
  EXPECT_EQ(DefaultMasterFileName("BANK1.TAV"), "BANK1.TVM");
  EXPECT_EQ(DefaultMasterFileName("MYBANK.TAV"), "MYBANK.TVM");
  EXPECT_EQ(DefaultMasterFileName("A.B"), "A.TVM");
  EXPECT_EQ(DefaultMasterFileName("MYBANK"), "MYBANK.TVM");          // no dot
  EXPECT_EQ(DefaultMasterFileName("ABCDEFGHIJKL"), "ABCDEFGH.TVM");  // no dot, too long
  // A Matrix-1000 master too: the browser lists only .TVM files.
  rig::Options options;
  options.args = {"MYBANK.TAV"};
  Rig rig(options);
  rig.WriteFile("MYBANK.TAV", rig::Bytes(LibraryWith(Matrix1000Master())));
  rig.Start();
  rig.Press("M");
  EXPECT_EQ(rig.State().disk.MasterFileName, "MYBANK.TVM");
}

TEST(MasterMode, ChannelKeysChangeTheMidiChannel) {
  auto rig = InMasterMode(LibraryWith(Matrix6Master()));
  const int channel = rig->State().Settings.MidiChannel;
  rig->Press("+");
  EXPECT_EQ(rig->State().Settings.MidiChannel, channel % 16 + 1);
  rig->Press("--");
  EXPECT_EQ(rig->State().Settings.MidiChannel, channel == 1 ? 16 : channel - 1);
}

// Scan codes of extended keys that are also letters of master mode: Right is 4Dh ("M"), Down
// 50h ("P"), Del 53h ("S"), PgDn 51h ("Q"), F5 3Fh ("?").
TEST(MasterMode, ExtendedKeysAreNotTheLettersOfTheirScanCodes) {
  auto rig = InMasterMode(LibraryWith(Matrix6Master()));
  rig->Press("p");  // the patch map: M would show the global view, H the help
  const std::string screen = rig->Screen();
  const std::size_t sent = SentCount(*rig);
  rig->Press(rig::Right + rig::Down + rig::Ext(0x53) + rig::Ext(0x47) + rig::Ext(0x48) + rig::PgDn);
  EXPECT_EQ(rig->Screen(), screen);
  EXPECT_EQ(SentCount(*rig), sent);
  // In an edit mode too: Del is not S.
  rig->Press(rig::F8 + rig::Ext(0x53));
  EXPECT_EQ(SentCount(*rig), sent);
  EXPECT_FALSE(rig->State().library.LibraryModified);
}

TEST(MasterMode, TheOtherCommandsOfTheMode) {
  auto rig = InMasterMode(LibraryWith(Matrix1000Master()));
  const std::string view = rig->Screen();
  rig->Press("x");  // the Matrix-1000 commands
  EXPECT_NE(rig->Screen().find("Matrix-1000 Commands"), std::string::npos) << rig->Screen();
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Screen(), view);
  rig->Press("i");  // the information box
  EXPECT_NE(rig->Screen().find("The TALVO project"), std::string::npos) << rig->Screen();
  rig->Press(" ");
  EXPECT_EQ(rig->Screen(), view);
  const std::size_t sent = SentCount(*rig);
  rig->Press("t");  // the tune request
  const auto messages = SentSince(*rig, sent);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], (Bytes{0xF6, 0xF7}));
  rig->Press("e" + rig::Down + "x");  // X in the global edit mode too
  EXPECT_NE(rig->Screen().find("Matrix-1000 Commands"), std::string::npos);
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Attr(3, 8), 0x17);  // back on its line
}

TEST(MasterMode, MonochromeShowsValuesInTheNormalAttributeAndTheCursorInverse) {
  rig::Options mono;
  mono.biosVideoMode = 7;
  auto rig = InMasterMode(LibraryWith(Matrix6Master()), mono);
  EXPECT_SHOWN(*rig, 3, 4, "Master  (Matrix-6(R) Format)");
  EXPECT_EQ(rig->Attr(31, 6), 0x07);
  rig->Press("e");
  EXPECT_EQ(rig->Attr(3, 6), 0x70);
  EXPECT_EQ(rig->Attr(31, 6), 0x70);
  rig->Press(rig::Esc + "p" + "e");
  EXPECT_EQ(rig->Attr(7, 3), 0x70);
}

// --- Help ---------------------------------------------------------------------------------------

std::set<std::string> HelpLines(Rig& rig) {
  std::set<std::string> shown;
  for (int line = 4; line <= 17; ++line) shown.insert(Trim(rig.Text(20, 2 + line, 45)));
  shown.erase("");
  return shown;
}

TEST(MasterHelp, ShowsTheKeyCommands) {
  auto rig = InMasterMode(LibraryWith(Matrix6Master()));
  rig->Press("h");
  EXPECT_SHOWN(*rig, 20, 4, "Master Mode Key Commands");
  EXPECT_SHOWN(*rig, 20, 6, "+/-    Change MIDI channel");
  EXPECT_SHOWN(*rig, 20, 7, "<Esc>  Return to Main Screen");
  EXPECT_SHOWN(*rig, 20, 9, "E - Edit current display");
  EXPECT_SHOWN(*rig, 20, 19, "X - Matrix-1000 Commands");
  EXPECT_EQ(rig->Attr(20, 4), 0x1E);
  rig->Press(" ");  // any key closes it
  EXPECT_SHOWN(*rig, 3, 4, "Master  (Matrix-6(R) Format)");
  for (const std::string& key : {std::string("?"), rig::F10}) {
    rig->Press(key);
    EXPECT_SHOWN(*rig, 20, 4, "Master Mode Key Commands");
    rig->Press(" ");
  }
}

// The help window line by line: every command on its own line, in the order and place it has
// always had, P's two meanings one under the other, and the prompt below them.
TEST(MasterHelp, ListsTheCommandsLineByLine) {
  constexpr const char* kLines[] = {"",
                                    "Master Mode Key Commands",
                                    "",
                                    "+/-    Change MIDI channel",
                                    "<Esc>  Return to Main Screen",
                                    "",
                                    "E - Edit current display",
                                    "F - Files Menu",
                                    "G - Display Group Mode (Matrix-1000)",
                                    "H - Help Display",
                                    "M - Display Master/Global",
                                    "O - Options Menu",
                                    "P - Display Patch Map (Matrix-6(R))",
                                    "P - Page Advance (Matrix-1000 Group Display)",
                                    "R - Receive MIDI data",
                                    "S - Send Master Data over MIDI",
                                    "X - Matrix-1000 Commands",
                                    "",
                                    "Any key to continue ►",
                                    ""};
  auto rig = InMasterMode(LibraryWith(Matrix1000Master()));
  rig->Press(rig::F10);
  EXPECT_SHOWN(*rig, 15, 2, "╔");
  EXPECT_SHOWN(*rig, 65, 23, "╝");
  for (int line = 1; line <= 20; ++line) {
    const std::string text = kLines[line - 1];
    EXPECT_EQ(Trim(rig->Text(16, 2 + line, 49)), text.empty() ? "" : "    " + text)
        << "line " << line << "\n"
        << rig->Screen();
  }
}

TEST(MasterHelp, KeyTableAgreesWithTheHelpScreenAndTheKeyBar) {
  auto rig = InMasterMode(LibraryWith(Matrix6Master()));
  rig->Press("h");
  std::set<std::string> shown = HelpLines(*rig);
  rig->Press(" ");
  // P has two lines: the patch map, and the page of the group view.
  EXPECT_EQ(shown.erase("P - Page Advance (Matrix-1000 Group Display)"), 1u);
  std::set<std::string> listed;
  std::vector<const KeyBinding<MasterSession>*> functionKeys;
  for (const KeyBinding<MasterSession>& row : MasterKeyBindings()) {
    int sameKey = 0;
    for (const KeyBinding<MasterSession>& other : MasterKeyBindings())
      sameKey += other.key == row.key;
    EXPECT_EQ(sameKey, 1) << "a key bound twice: " << int(row.key.code);
    if (row.key.extended) {
      if (IsOnKeyBar(row)) functionKeys.push_back(&row);
      continue;
    }
    if (row.help) listed.insert(row.help);
  }
  EXPECT_EQ(listed, shown);
  // Each function key's label is on the bar of the Matrix-6 family, and of the group view,
  // as the view on screen gives it.
  const std::string matrix6Bar = rig->Row(24) + rig->Row(25);
  rig->Press("pmg");
  const std::string groupBar = rig->Row(24) + rig->Row(25);
  EXPECT_EQ(functionKeys.size(), 10u);
  for (MasterView view : {MasterView::Master6, MasterView::Group}) {
    const MasterSession s{rig->State(), view};
    const std::string& bar = view == MasterView::Group ? groupBar : matrix6Bar;
    for (const KeyBinding<MasterSession>* row : functionKeys) {
      const std::string item = KeyBarName(row->key) + "∙" + BarLabelOf(*row, s);
      EXPECT_NE(bar.find(item), std::string::npos) << item;
    }
  }
  EXPECT_NE(groupBar.find("F4∙Page"), std::string::npos);
  EXPECT_NE(groupBar.find("F5∙Group Mode"), std::string::npos);
  EXPECT_NE(matrix6Bar.find("F6∙Edit Map"), std::string::npos);
}

// The texts an edit mode's table gives its keys are on its key bar or exit line.
template <class State>
void ExpectBarNamesTheKeys(const Rig& rig, std::span<const KeyBinding<State>> table) {
  const std::string screen = rig.Row(3) + rig.Row(23) + rig.Row(24) + rig.Row(25);
  for (const KeyBinding<State>& row : table) {
    int sameKey = 0;
    for (const KeyBinding<State>& other : table) sameKey += other.key == row.key;
    EXPECT_EQ(sameKey, 1) << "a key bound twice: " << int(row.key.code);
    for (const char* text : {row.help, row.bar, row.barName})
      if (text && *text) {
        EXPECT_NE(screen.find(Cp437ToUtf8(text)), std::string::npos) << text;
      }
  }
}

TEST(MasterHelp, EditKeyTablesAgreeWithTheirKeyBars) {
  {
    auto rig = InMasterMode(LibraryWith(Matrix6Master()));
    rig->Press("e");
    EXPECT_SHOWN(*rig, 27, 3, "<Esc> to exit Edit Mode");
    EXPECT_EQ(rig->Attr(27, 3), 0x4F);
    // The value keys' texts follow their names with no separator, as on the other edit bars.
    EXPECT_EQ(Trim(rig->Row(24)), RowOf({{3, "S∙Send Master"},
                                         {40, "F1 -1"},
                                         {49, "F3 -5"},
                                         {58, "F5 -10"},
                                         {67, "F7 Min"}}));
    EXPECT_EQ(Trim(rig->Row(25)),
              RowOf({{40, "F2 +1"}, {49, "F4 +5"}, {58, "F6 +10"}, {67, "F8 Max"}}));
    EXPECT_EQ(rig->Attr(3, 24), 0x6F);
    EXPECT_EQ(rig->Attr(4, 24), 0x60);
    EXPECT_EQ(rig->AttrRuns(25), "1-39:60 40-41:6F 42-48:60 49-50:6F 51-57:60 58-59:6F "
                                 "60-66:60 67-68:6F 69-80:60");
    ExpectBarNamesTheKeys(*rig, Master6EditKeyBindings());
    rig->Press(rig::Esc + "p" + "e");
    EXPECT_SHOWN(*rig, 27, 23, "<Esc> to exit Edit Mode");
    ExpectBarNamesTheKeys(*rig, PatchMapEditKeyBindings());
    rig->Press(rig::Esc);
    EXPECT_SHOWN(*rig, 27, 23, "                       ");
    EXPECT_SHOWN(*rig, 33, 24, "F5∙Patch Map");  // the master key bar again
  }
  {
    auto rig = InMasterMode(LibraryWith(Matrix1000Master()));
    rig->Press("e");
    EXPECT_SHOWN(*rig, 3, 25, "X∙Matrix-1000 Commands");
    EXPECT_SHOWN(*rig, 40, 25, "F2 +1    F4 +5    F6 +10   F8 Max");
    ExpectBarNamesTheKeys(*rig, GlobalEditKeyBindings());
    rig->Press(rig::Esc + "g" + "e");
    EXPECT_EQ(Trim(rig->Row(24)), RowOf({{3, "P∙Page Advance"},
                                         {19, "X∙Matrix-1000 Commands"},
                                         {47, "↑"},
                                         {50, "PgUp"},
                                         {56, "Home"}}));
    EXPECT_EQ(
        Trim(rig->Row(25)),
        RowOf({{3, "S∙Send Master"}, {19, "F1 + - ∙ Change Value"}, {47, "↓"}, {50, "PgDn"}}));
    EXPECT_EQ(rig->Attr(1, 24), 0x6F);
    EXPECT_EQ(rig->Attr(4, 24), 0x60);
    ExpectBarNamesTheKeys(*rig, GroupEditKeyBindings());
  }
}

// --- Edit modes ---------------------------------------------------------------------------------

TEST(MasterEdit, Matrix6EditChangesTheDumpInTheMasterArea) {
  const Bytes master = Matrix6Master();
  auto rig = InMasterMode(LibraryWith(master));
  rig->Press(rig::F8);  // Edit Master: the cursor on entry 0
  EXPECT_EQ(rig->Attr(3, 6), 0x17);
  EXPECT_EQ(rig->Attr(31, 6), 0x1E);
  EXPECT_EQ(rig->Attr(39, 6), 0x1E);
  // The line up to 8 past its value column in the cursor colour, the label's cells in grey.
  EXPECT_EQ(rig->AttrRuns(6), "1:06 2:07 3-23:17 24-39:1E 40-67:07 68-76:0E 77-79:07 80:06");
  rig->Press(rig::F8);  // the highest channel
  EXPECT_SHOWN(*rig, 31, 6, "16");
  Bytes area = Area(*rig);
  EXPECT_EQ(DataByte(area, 11), 15);
  ExpectWholeDump(area, kMatrix6Data);
  EXPECT_TRUE(rig->State().library.LibraryModified);
  EXPECT_NE(rig->Row(1).find(" *"), std::string::npos) << rig->Row(1);
  // Only the changed byte and the checksum differ from what was there.
  for (std::size_t i = 0; i < master.size(); ++i)
    if (i != kMasterDataOffset + 22 && i != kMasterDataOffset + 23 && i != 477) {
      EXPECT_EQ(area[i], master[i]) << i;
    }

  // A switch: F8 Off, F7 On, 0 leaves it.
  rig->Press(rig::Down);
  EXPECT_EQ(rig->Attr(3, 6), 0x07);
  EXPECT_EQ(rig->Attr(3, 7), 0x17);
  rig->Press(rig::F8);
  EXPECT_SHOWN(*rig, 31, 7, "Off");
  EXPECT_EQ(DataByte(Area(*rig), 12), 0);
  rig->Press(rig::F7);
  EXPECT_SHOWN(*rig, 31, 7, "On ");
  EXPECT_EQ(DataByte(Area(*rig), 12), 1);
  area = Area(*rig);
  rig->Press("0");
  EXPECT_EQ(Area(*rig), area);

  // Right from entry 14 to 53, F8 on Display Brightness gives 31; Up from 0 is 57.
  rig->Press(rig::Down + rig::Down + rig::Down + rig::Down + rig::Down + rig::Down + rig::Down +
             rig::Down + rig::Down + rig::Down + rig::Down + rig::Right + rig::F8);
  EXPECT_SHOWN(*rig, 40, 18, "53 Display Brightness");
  EXPECT_SHOWN(*rig, 68, 18, "31");
  EXPECT_EQ(DataByte(Area(*rig), 23), 31);
  rig->Press(rig::Down + rig::F7);  // Master Tune to its minimum
  EXPECT_EQ(DataByte(Area(*rig), 8), -63);
  EXPECT_SHOWN(*rig, 68, 19, "-63");
  ExpectWholeDump(Area(*rig), kMatrix6Data);
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Attr(40, 19), 0x07);  // the cursor line plain again
  EXPECT_SHOWN(*rig, 33, 24, "F5∙Patch Map");
}

TEST(MasterEdit, Matrix6EditCursorMovesThroughBothColumns) {
  auto rig = InMasterMode(LibraryWith(Matrix6Master()));
  rig->Press("e" + rig::Up);  // from entry 0 to 57
  EXPECT_EQ(rig->Attr(40, 21), 0x17);
  rig->Press(rig::Down);  // from 57 to 0
  EXPECT_EQ(rig->Attr(3, 6), 0x17);
  for (int i = 0; i < 15; ++i) rig->Press(rig::Down);  // entry 18, the left column's last
  EXPECT_EQ(rig->Attr(3, 21), 0x17);
  rig->Press(rig::Down);  // to 30
  EXPECT_EQ(rig->Attr(40, 6), 0x17);
  rig->Press(rig::Left);  // back to 0 across the row
  EXPECT_EQ(rig->Attr(3, 6), 0x17);
  EXPECT_FALSE(rig->State().library.LibraryModified);  // moving changes nothing
}

TEST(MasterEdit, GlobalEditChangesTheMatrix1000DumpAndKeepsTheAreaTail) {
  const BankImage bank = LibraryWith(Matrix1000Master());
  auto rig = InMasterMode(bank);
  rig->Press(rig::F8);  // the cursor on data byte 1
  EXPECT_EQ(rig->Attr(3, 7), 0x17);
  // Down to data byte 6, Right to its partner 164 (Bend Range), two up.
  rig->Press(rig::Down + rig::Down + rig::Down + rig::Down + rig::Down + rig::Right);
  rig->Press(rig::F2 + "+");
  EXPECT_SHOWN(*rig, 69, 12, "4 ");
  const Bytes area = Area(*rig);
  EXPECT_EQ(DataByte(area, 164), 4);
  ExpectWholeDump(area, kMatrix1000Data);
  EXPECT_TRUE(std::equal(area.begin() + kMatrix1000MasterSize, area.end(),
                         bank.begin() + kMasterOffset + kMatrix1000MasterSize));
  EXPECT_EQ(DataByte(area, 161), 0x11);  // carried unchanged
  EXPECT_TRUE(rig->State().library.LibraryModified);
  // Up from 19 is 18, which has no partner: Left and Right leave it there.
  rig->Press(rig::Up + rig::Up + rig::Up + rig::Up + rig::Up);
  EXPECT_EQ(rig->Attr(40, 7), 0x17);
  rig->Press(rig::Up + rig::Right);
  EXPECT_EQ(rig->Attr(3, 20), 0x17);
}

TEST(MasterEdit, PatchMapEditChangesInAndOutValues) {
  auto rig = InMasterMode(LibraryWith(Matrix6Master()));
  rig->Press(rig::F6);
  EXPECT_SHOWN(*rig, 2, 3, " 00 ");
  EXPECT_EQ(rig->Attr(2, 3), 0x17);
  EXPECT_SHOWN(*rig, 6, 3, "»00«");
  EXPECT_EQ(rig->Attr(6, 3), 0x14);
  EXPECT_EQ(rig->Attr(7, 3), 0x1E);
  rig->Press(rig::F2);
  EXPECT_SHOWN(*rig, 6, 3, "»01«");
  EXPECT_EQ(DataByte(Area(*rig), 36), 1);  // In of row 0
  rig->Press(rig::Right + rig::F8);
  EXPECT_SHOWN(*rig, 3, 3, "00  01 »99«");
  EXPECT_EQ(DataByte(Area(*rig), 136), 99);  // Out of row 0
  ExpectWholeDump(Area(*rig), kMatrix6Data);
  // Right from Out of row 0 to In of row 20; Left from In of row 3 to Out of row 83.
  rig->Press(rig::Right + rig::F1);
  EXPECT_EQ(DataByte(Area(*rig), 36 + 20), 19);
  rig->Press(rig::Left + rig::Down + rig::Down + rig::Down + rig::Left + rig::Left + "0");
  EXPECT_EQ(DataByte(Area(*rig), 136 + 83), 0);
  EXPECT_SHOWN(*rig, 74, 6, "»00«");
  rig->Press(rig::F5);  // values stay within 0 to 99
  EXPECT_EQ(DataByte(Area(*rig), 136 + 83), 0);
  // Up on row 40 (the In of the third block's first row) is row 59.
  rig->Press(rig::Right + rig::Right + rig::Right + rig::Right + rig::Right);
  EXPECT_SHOWN(*rig, 38, 6, "»43«");  // In of row 43
  rig->Press(rig::Up + rig::Up + rig::Up + rig::Up);
  EXPECT_SHOWN(*rig, 38, 22, "»59«");
  rig->Press(rig::Esc);
  EXPECT_SHOWN(*rig, 67, 6, "83  83  00 ");
  EXPECT_EQ(rig->Attr(75, 6), 0x0E);
}

TEST(MasterEdit, GroupEditTogglesTheFlagOfThePatchUnderTheCursor) {
  auto rig = InMasterMode(LibraryWith(Matrix1000Master()));
  rig->Press("g" + rig::F4 + rig::F6);  // the page of byte 56, its first cell patch 160
  EXPECT_SHOWN(*rig, 5, 3, "160 Off");
  EXPECT_EQ(rig->Attr(5, 3), 0x1E);
  EXPECT_EQ(rig->Attr(11, 3), 0x1E);
  rig->Press(rig::F1);
  EXPECT_SHOWN(*rig, 5, 3, "160 On ");
  Bytes area = Area(*rig);
  EXPECT_EQ(DataByte(area, 56), 0x01);
  ExpectWholeDump(area, kMatrix1000Data);
  EXPECT_TRUE(rig->State().library.LibraryModified);
  rig->Press(rig::PgDn + "-");  // 8 patches on: 168, bit 0 of byte 57
  EXPECT_EQ(DataByte(Area(*rig), 57), 0x01);
  rig->Press(rig::Down + "+");  // 169
  EXPECT_EQ(DataByte(Area(*rig), 57), 0x03);
  area = Area(*rig);
  rig->Press(rig::F2 + rig::F8 + "0");  // no meaning for a flag
  EXPECT_EQ(Area(*rig), area);
  rig->Press(rig::Home + rig::Up);  // the first cell: the edge tone, no move
  EXPECT_TRUE(HasTone(*rig, 500, 2));
  EXPECT_EQ(rig->Attr(5, 3), 0x1E);
  rig->Press("p");  // the next page, cursor on its first cell
  EXPECT_SHOWN(*rig, 5, 3, "320 Off");
  EXPECT_EQ(rig->Attr(5, 3), 0x1E);
  EXPECT_SHOWN(*rig, 27, 23, "<Esc> to exit Edit Mode");
}

// The cursor of the last page (960 to 999) never reaches patch 1000, so no key toggles a bit
// of the bytes after the flags.
TEST(MasterEdit, GroupCursorStaysWithinPatch999) {
  auto rig = InMasterMode(LibraryWith(Matrix1000Master()));
  rig->Press("g");
  for (int i = 0; i < 6; ++i) rig->Press("p");
  rig->Press("e");
  EXPECT_SHOWN(*rig, 5, 3, "960 Off");
  for (int i = 0; i < 39; ++i) rig->Press(rig::Down);
  EXPECT_EQ(rig->Attr(14, 22), 0x1E);  // patch 999
  rig->Press(rig::F1);
  EXPECT_EQ(DataByte(Area(*rig), 160), 0x00);
  rig->Press(rig::Down);  // would be 1000: the first cell instead
  EXPECT_EQ(rig->Attr(5, 3), 0x1E);
  for (int i = 0; i < 4; ++i) rig->Press(rig::PgDn);  // 968, 976, 984, 992
  EXPECT_EQ(rig->Attr(14, 15), 0x1E);
  rig->Press(rig::PgDn);  // 1000 would be next: the first cell
  EXPECT_EQ(rig->Attr(5, 3), 0x1E);
  rig->Press(rig::F1);
  const Bytes area = Area(*rig);
  EXPECT_EQ(DataByte(area, 156), 0x01);
  EXPECT_EQ(DataByte(area, 161), 0x11);
  EXPECT_EQ(DataByte(area, 162), 0x22);
  EXPECT_EQ(DataByte(area, 163), 0x33);
  ExpectWholeDump(area, kMatrix1000Data);
}

// --- Refusals -----------------------------------------------------------------------------------

// Packing one layout over the other's dump would break the message held (F7 inside a 479-byte
// dump, or a 351-byte one without it): the other model's views show, and their edit modes are
// not entered; a notice over the key bar says the view is read-only, until the next key.
TEST(MasterEdit, TheOtherModelsViewsAreReadOnly) {
  struct Case {
    const char* what;
    Bytes master;
    std::string keys;  // to the other model's edit mode
    int column, row;   // a text of the view asked for
    const char* view;
    const char* notice;
  };
  const char* kMatrix1000View = "This Matrix-1000 view of the held Matrix-6 dump is read-only";
  const char* kMatrix6View = "This Matrix-6 view of the held Matrix-1000 dump is read-only";
  const Case cases[] = {
      {"global edit over a Matrix-6 dump", Matrix6Master(), "pm" + rig::F8, 6, 5,
       "Master/Global  (Matrix-1000 Format)", kMatrix1000View},
      {"group edit over a Matrix-6 dump", Matrix6Master(), "pmg" + rig::F6, 5, 2, " # Group",
       kMatrix1000View},
      {"E in the global view over a Matrix-6 dump", Matrix6Master(), "pme", 6, 5,
       "Master/Global  (Matrix-1000 Format)", kMatrix1000View},
      {"Matrix-6 edit over a Matrix-1000 dump", Matrix1000Master(), "p" + rig::F7 + rig::F8, 3,
       4, "Master  (Matrix-6(R) Format)", kMatrix6View},
      {"patch map edit over a Matrix-1000 dump", Matrix1000Master(), "p" + rig::F6, 3, 2,
       " #  In  Out", kMatrix6View},
      {"F8 from the patch map over a Matrix-1000 dump", Matrix1000Master(), "p" + rig::F8, 3, 4,
       "Master  (Matrix-6(R) Format)", kMatrix6View},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rig = InMasterMode(LibraryWith(c.master));
    const Bytes area = Area(*rig);
    rig->Press(c.keys);
    EXPECT_SHOWN(*rig, c.column, c.row, c.view);
    EXPECT_EQ(Trim(rig->Row(24)), std::string("  ") + c.notice) << rig->Screen();
    EXPECT_EQ(rig->AttrRuns(24), "1-80:5F");
    for (int row : {3, 23})
      EXPECT_EQ(rig->Row(row).find("<Esc> to exit Edit Mode"), std::string::npos) << row;
    EXPECT_EQ(Area(*rig), area);
    EXPECT_FALSE(rig->State().library.LibraryModified);
    rig->Press("z");  // a key of no command: the master key bar is back, the view stays
    EXPECT_SHOWN(*rig, 3, 24, "F1∙Send MIDI");
    EXPECT_SHOWN(*rig, 49, 24, "F7∙Master/Global");
    EXPECT_EQ(rig->AttrRuns(24), "1-80:60");
    EXPECT_SHOWN(*rig, c.column, c.row, c.view);
    rig->Press("+");  // a master mode key, not an edit key: the channel goes up
    EXPECT_EQ(Area(*rig), area);
  }
}

// With a Matrix-1000 master held, M and G lead back to its views from the Matrix-6 views,
// whose own family keys (F5, F7, P) go round the Matrix-6 family only.
TEST(MasterMode, TheHeldMatrix1000sViewsAreReachedFromTheMatrix6Views) {
  struct Case {
    const char* what;
    std::string keys;
    int column, row;
    const char* text;
    const char* mapLabel;  // F5 on the bar: the family shown
  };
  const Case cases[] = {
      {"M from the Matrix-6 master view", "mp" + rig::F7 + "m", 6, 5,
       "Master/Global  (Matrix-1000 Format)", "F5∙Group Mode"},
      {"G from the Matrix-6 master view", "mp" + rig::F7 + "g", 5, 2, " # Group",
       "F5∙Group Mode"},
      {"G from the patch map", "p" + rig::F5 + "g", 5, 2, " # Group", "F5∙Group Mode"},
      {"M after the Matrix-6 family's keys",
       "p" + rig::F7 + rig::F5 + rig::F7 + "p" + rig::F7 + "m", 6, 5,
       "Master/Global  (Matrix-1000 Format)", "F5∙Group Mode"},
      {"F7 still shows the Matrix-6 family's master view", "p" + rig::F7, 3, 4,
       "Master  (Matrix-6(R) Format)", "F5∙Patch Map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rig = InMasterMode(LibraryWith(Matrix1000Master()));
    rig->Press(c.keys);
    EXPECT_SHOWN(*rig, c.column, c.row, c.text);
    EXPECT_SHOWN(*rig, 33, 24, c.mapLabel);
  }
  // The group view reached so shows the held flags and pages on.
  auto rig = InMasterMode(LibraryWith(Matrix1000Master()));
  rig->Press("p" + rig::F7 + "g");
  EXPECT_SHOWN(*rig, 5, 3, "000 On ");
  EXPECT_SHOWN(*rig, 19, 25, "F4∙Page");
  rig->Press(rig::F4);
  EXPECT_SHOWN(*rig, 5, 3, "160 Off");
}

// An area with no master dump decodes to zeros in every layout; no view shows them.
TEST(MasterMode, AnEmptyMasterAreaIsShownAsEmptyInEveryView) {
  BankImage bank = rig::NumberedBank();
  std::fill(bank.begin() + kMasterOffset, bank.end(), 0);
  auto rig = InMasterMode(bank);
  const std::string message = "No master data: receive one or load a .TVM";
  for (const std::string& key : {std::string(), rig::F5, std::string("m"), std::string("g"),
                                 rig::F5, rig::F7, std::string("p")}) {
    SCOPED_TRACE(key);
    rig->Press(key);
    for (int row = 2; row <= 23; ++row)
      EXPECT_EQ(Trim(rig->Text(2, row, 78)), row == 4 ? " " + message : "") << rig->Screen();
    EXPECT_EQ(rig->Attr(3, 4), 0x07);
    EXPECT_SHOWN(*rig, 3, 24, "F1∙Send MIDI");  // the mode's keys are all there
  }
}

TEST(MasterEdit, AnAreaWithoutAMasterDumpIsNeitherEditedNorSent) {
  BankImage bank = rig::NumberedBank();
  std::fill(bank.begin() + kMasterOffset, bank.end(), 0);
  auto rig = InMasterMode(bank);
  for (const std::string& key : {std::string("e"), rig::F8, rig::F6, "g" + rig::F6}) {
    rig->Press(key);
    EXPECT_SHOWN(*rig, 22, 11, "No master data to edit!");
    EXPECT_SHOWN(*rig, 22, 12, "Receive a master or load a");
    rig->Press(" ");
    EXPECT_SHOWN(*rig, 27, 3, "                       ");
  }
  const std::size_t sent = SentCount(*rig);
  rig->Press("s");
  EXPECT_SHOWN(*rig, 22, 11, "No master data to send!");
  rig->Press(" ");
  EXPECT_EQ(SentCount(*rig), sent);
  EXPECT_FALSE(HasTone(*rig, 200, 200));
  EXPECT_EQ(Area(*rig), Bytes(kMasterAreaSize, 0));
  EXPECT_FALSE(rig->State().library.LibraryModified);
}

// --- Send, files, receive -----------------------------------------------------------------------

TEST(SendMaster, SendsTheHeldDumpInItsOwnLength) {
  struct Case {
    const char* what;
    Bytes master;
    std::size_t size;
  };
  const Case cases[] = {
      {"Matrix-1000", Matrix1000Master(), kMatrix1000MasterSize},
      {"Matrix-6", Matrix6Master(), kMasterAreaSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rig = InMasterMode(LibraryWith(c.master));
    const std::size_t sent = SentCount(*rig);
    rig->Press("s");
    const auto messages = SentSince(*rig, sent);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], c.master);
    EXPECT_EQ(messages[0].size(), c.size);
    EXPECT_TRUE(HasTone(*rig, 200, 200));
  }
}

TEST(SendMaster, AnEditedDumpGoesWithItsEditsAndItsNewChecksum) {
  auto rig =
      InMasterMode(LibraryWith(Matrix1000Master()), miditest::SimOptions(sim::Model::Matrix1000));
  const std::size_t sent = SentCount(*rig);
  rig->Press("e" + rig::F2 + "s");  // vibrato speed 21, sent from the edit mode
  const auto messages = SentSince(*rig, sent);
  ASSERT_EQ(messages.size(), 1u);
  const Bytes area = Area(*rig);
  EXPECT_EQ(messages[0], Bytes(area.begin(), area.begin() + kMatrix1000MasterSize));
  EXPECT_EQ(DataByte(messages[0], 1), 21);
  EXPECT_EQ(miditest::Link(*rig).synth.Master(), messages[0]);  // the instrument took it
}

TEST(SendMaster, NoCompletionToneWhenTheInterfaceDoesNotTakeIt) {
  auto rig = InMasterMode(LibraryWith(Matrix6Master()), miditest::NoInterface());
  rig->ClearTones();
  rig->Press("s");
  EXPECT_SHOWN(*rig, 12, 13, "MIDI Communications Error, please try again!");
  EXPECT_FALSE(HasTone(*rig, 200, 200));
  rig->Press(" ");
}

TEST(MasterFiles, LoadAndSaveMasterFilesFromMasterMode) {
  auto rig = InMasterMode(LibraryWith(Matrix6Master()));
  Bytes file = Matrix1000Master();  // a master file holds the whole 479-byte area
  file.resize(kMasterAreaSize, 0);
  rig->WriteFile("M1000.TVM", file);
  // Loading the Matrix-1000 file (the only one listed) shows it in its own view.
  rig->Press(rig::F3 + "L" + rig::Enter);
  EXPECT_EQ(rig->State().disk.MasterFileName, "M1000.TVM") << rig->Screen();
  EXPECT_SHOWN(*rig, 6, 5, "Master/Global  (Matrix-1000 Format)");
  EXPECT_SHOWN(*rig, 33, 24, "F5∙Group Mode");
  Bytes area = Area(*rig);
  EXPECT_EQ(Bytes(area.begin(), area.begin() + kMatrix1000MasterSize), Matrix1000Master());
  // An edit, then Quick Save under the file's name.
  rig->Press("e" + rig::F2 + rig::Esc);
  rig->Press("f" + std::string("q"));
  const Bytes saved = rig->ReadFile("M1000.TVM");
  EXPECT_EQ(saved, Area(*rig));
  EXPECT_EQ(DataByte(saved, 1), 21);
  ExpectWholeDump(saved, kMatrix1000Data);
}

TEST(MasterReceive, AReceivedMasterIsShownInTheViewOfItsFormat) {
  auto rig =
      InMasterMode(LibraryWith(Matrix6Master()), miditest::SimOptions(sim::Model::Matrix1000));
  rig->Press("r");
  rig->Press(rig::F2 + "m");
  const Bytes area = Area(*rig);
  const Bytes synth = miditest::Link(*rig).synth.Master();
  EXPECT_EQ(Bytes(area.begin(), area.begin() + kMatrix1000MasterSize), synth) << rig->Screen();
  EXPECT_SHOWN(*rig, 6, 5, "Master/Global  (Matrix-1000 Format)");
  EXPECT_SHOWN(*rig, 33, 24, "F5∙Group Mode");
  EXPECT_SHOWN(*rig, 1, 1, "  TAINIT *");
}

TEST(MasterMode, TheRealUnitsMasterIsShownAsItHoldsIt) {
  const std::filesystem::path path = std::filesystem::path(TALVO_FIXTURES) / "m1000-master.syx";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "fixture " << path << " is absent";
  std::ifstream in(path, std::ios::binary);
  const Bytes m1000((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(m1000.size(), kMatrix1000MasterSize);
  auto rig = InMasterMode(LibraryWith(m1000));
  EXPECT_SHOWN(*rig, 40, 13, "   Bank Lock Enable");
  EXPECT_SHOWN(*rig, 69, 13, "9 ");
  rig->Press("e" + rig::Esc);
  EXPECT_EQ(Area(*rig).size(), kMasterAreaSize);
  EXPECT_TRUE(std::equal(m1000.begin(), m1000.end(), Area(*rig).begin()));  // shown, not changed
}

}  // namespace
}  // namespace talvo
