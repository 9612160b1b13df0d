// Split mode and split edit mode through the whole program: the list, the parameter box and
// the selection with its program changes; naming and editing down to the bytes of the saved
// file; the write-back into the slot a split came from; values out of their range; sending
// (wire bytes) and receiving (the simulated Matrix-6); the key tables against the help screens
// and key bars.
#include "split/split_mode.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

#include "midi_test_support.h"
#include "platform/cp437.h"
#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"
#include "split/split_edit.h"

namespace talvo {
namespace {

using rig::IsFunctionKey;
using rig::Trim;
using rig::KeyName;

using miditest::Bytes;
using miditest::Link;
using miditest::Slice;
using rig::Rig;
using sim::Model;

using Params = std::array<int, 10>;

// A split dump: F0 10 06 02, number, the name, two blanks, the ten parameters (negative ones
// as their byte), checksum, F7.
Bytes SplitDumpOf(int number, const std::string& name, const Params& params) {
  // The name, two blanks and ten parameters make 18 data bytes. Each travels as two nibbles, low
  // one first, so with five header bytes, the checksum and F7 a dump is 43 bytes long.
  Bytes data = miditest::NameData(name);
  data.push_back(' ' & 0x3F);
  data.push_back(' ' & 0x3F);
  // Two's complement in one byte: -12 becomes 244, F4h, and stands in the dump as the nibbles 4
  // and 0Fh.
  for (int v : params) data.push_back(static_cast<std::uint8_t>(v < 0 ? v + 256 : v));
  return miditest::MakeDump(0x02, static_cast<std::uint8_t>(number), data);
}

// Pads to two digits, 5 giving "LSPL05". With an empty prefix it yields the bare number, which the
// tests use for list entries and patch numbers too.
std::string SplitNameOf(int n, const std::string& prefix = "LSPL") {
  return prefix + (n < 10 ? "0" : "") + std::to_string(n);
}

// Split n's parameters: low patch 90 + n % 10, high patch n.
Params ParamsOf(int n) { return {40, -12, 0, 70, 12, 1, -5, 2, 90 + n % 10, n}; }

// Overwrites as many bytes as the dump has, so a dump longer than 43 bytes would run into the next
// slot. The slot and the number inside the dump are independent, and some tests make them differ
// on purpose.
void PutSplit(BankImage& bank, int slot, const Bytes& dump) {
  std::copy(dump.begin(), dump.end(), bank.begin() + static_cast<long>(SplitOffset(slot)));
}

// Patches LIBPAT00..99, splits LSPL00..49 with the parameters above, a Matrix-6 master.
BankImage TestBank(const std::string& prefix = "LSPL") {
  // Split n names high patch n and low patch 90 + n % 10, so the box shows a different high patch
  // for each split and a stale line is noticed.
  BankImage bank = miditest::LibraryBank();
  for (int n = 0; n < kSplitCount; ++n)
    PutSplit(bank, n, SplitDumpOf(n, SplitNameOf(n, prefix), ParamsOf(n)));
  return bank;
}

rig::Options Matrix6() { return miditest::SimOptions(Model::Matrix6); }

// The program started on TAINIT.TAV holding bank, other files beside it, in split mode.
std::unique_ptr<Rig> InSplitMode(const BankImage& bank, rig::Options options = Matrix6(),
                                 const std::vector<std::pair<std::string, Bytes>>& files = {}) {
  // The files have to be on disk before Start, because start-up loads TAINIT.TAV. The D key then
  // goes from the main screen into split mode, with split 0 selected.
  auto rig = std::make_unique<Rig>(std::move(options));
  rig->WriteFile("TAINIT.TAV", rig::Bytes(bank));
  for (const auto& [name, bytes] : files) rig->WriteFile(name, bytes);
  rig->Start();
  rig->Press("D");
  return rig;
}

// Blanks in the expected text prove that a shorter value has wiped a longer one. A text over n
// bytes would be cut, and n counts bytes, so this suits plain ASCII only.
std::string Pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// The value column of the box, line i.
std::string BoxValue(const Rig& rig, int i) { return rig.Text(33, 13 + i, 12); }

// Whole messages in the order sent, since the last wire.Clear(). The interface commands between
// them show only in wire.Bytes().
std::vector<Bytes> Sent(Rig& rig) { return Link(rig).wire.SentMessages(); }

// The two mode selects differ in their last data byte alone: 02 for splits, 01 for patches.
const Bytes kSplitModeSelect{0xF0, 0x10, 0x02, 0x0D, 0x02, 0xF7};
const Bytes kPatchModeSelect{0xF0, 0x10, 0x02, 0x0D, 0x01, 0xF7};
// Status C0h is a program change on MIDI channel 1, the channel a fresh settings record has.
Bytes ProgramChange(int n) { return {0xC0, static_cast<std::uint8_t>(n)}; }

TEST(SplitMode, ShowsTheSplitsAndTheBoxAndLeavesTheMainScreenWhole) {
  auto rig = InSplitMode(TestBank());
  // Split mode is left once so the main screen can be kept for comparison, then entered again with
  // a lower-case d, which also shows that the case of the key does not matter.
  rig->Press(rig::Esc);
  const std::string mainScreen = rig->Screen();
  Link(*rig).wire.Clear();
  rig->Press("d");
  EXPECT_EQ(Sent(*rig), (std::vector<Bytes>{kSplitModeSelect, ProgramChange(0)}));
  // The list has five columns of ten, 16 cells apart, with entry n at column 3 + 16 * (n / 10) and
  // row 2 + n % 10. Split 29 is thus at 35, 11 and split 49 at 67, 11. The selection mark takes
  // the cell before the entry.
  EXPECT_EQ(rig->Text(2, 2, 13), "»00. LSPL00 «") << rig->Screen();
  EXPECT_EQ(rig->Attr(2, 2), 0x5F);
  EXPECT_EQ(rig->Text(3, 3, 10), "01. LSPL01");
  EXPECT_EQ(rig->Attr(3, 3), 0x07);
  EXPECT_EQ(rig->Text(35, 11, 10), "29. LSPL29");
  EXPECT_EQ(rig->Text(67, 11, 10), "49. LSPL49");
  EXPECT_EQ(
      rig->Text(15, 12, 31), "╔" + [] {
        // The line character is several bytes in UTF-8, so the run of 29 is joined from strings
        // rather than made by a repeated char.
        std::string s;
        for (int i = 0; i < 29; ++i) s += "═";
        return s;
      }() + "╗");
  EXPECT_EQ(rig->Attr(15, 12), 0x03);
  EXPECT_EQ(rig->Text(15, 23, 1), "╚");
  // ParamsOf(0) as the box words it: 0 and 1 of the MIDI switches become Off and On, zone 2
  // becomes 6/0, and a patch number brings its name, with a blank before a single digit.
  const char* values[] = {"40", "-12", "Off", "70",           "12",
                          "On", "-5",  "6/0", "90  LIBPAT90", " 0  LIBPAT00"};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(rig->Text(19, 13 + i, 14), std::to_string(i) + " " + kSplitParams[i].Label);
    EXPECT_EQ(rig->Attr(19, 13 + i), 0x07);
    EXPECT_EQ(BoxValue(*rig, i), Pad(values[i], 12)) << i;
    EXPECT_EQ(rig->Attr(33, 13 + i), 0x0E);
    // The value field ends at column 44, so an intact border here shows that no value ran over it.
    EXPECT_EQ(rig->Text(45, 13 + i, 1), "║") << i;
  }
  EXPECT_EQ(rig->AttrRuns(24), "1-80:60");
  EXPECT_EQ(rig->Text(67, 25, 13), "F10∙Help     ");

  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Screen(), mainScreen);
  EXPECT_EQ(rig->State().shell.LastKey, 0);
  const std::vector<Bytes> sent = Sent(*rig);  // the main screen's program change follows
  // Guards the index below: with fewer than two messages, size() - 2 would wrap round to a huge
  // number.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], kPatchModeSelect);
  EXPECT_FALSE(rig->Finished());
}

TEST(SplitMode, SelectionKeysMoveRoundTheColumnsAndSendTheProgramChange) {
  struct Case {
    int from;
    std::string key;
    int to;
  };
  // Left and Right keep the row and wrap over the five columns: 45 + 10 goes round to 5, and 3 -
  // 10 to 43. PgUp and PgDn go to the ends of the current column, 20 and 29 for split 23. Up and
  // Down run through all 50 and wrap.
  const Case cases[] = {{45, rig::Right, 5}, {3, rig::Left, 43}, {23, rig::PgDn, 29},
                        {23, rig::PgUp, 20}, {0, rig::Up, 49},   {49, rig::Down, 0},
                        {17, rig::Home, 0},  {17, rig::End, 49}, {12, rig::Down, 13}};
  auto rig = InSplitMode(TestBank());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    // Every case walks down from split 0, and the wire is cleared after the walk, so only the
    // message of the key under test is compared.
    rig->Press(rig::Home);
    for (int n = 0; n < c.from; ++n) rig->Press(rig::Down);
    Link(*rig).wire.Clear();
    rig->Press(c.key);
    EXPECT_EQ(rig->State().split.SelectedSplit, c.to);
    EXPECT_EQ(rig->Text(2 + 16 * (c.to / 10), 2 + c.to % 10, 13),
              "»" + SplitNameOf(c.to, "") + ". " + SplitNameOf(c.to) + " «");
    // The entry just left must be drawn again without its marks, blanks standing where they were.
    EXPECT_EQ(rig->Text(2 + 16 * (c.from / 10), 2 + c.from % 10, 13),
              " " + SplitNameOf(c.from, "") + ". " + SplitNameOf(c.from) + "  ");
    EXPECT_EQ(BoxValue(*rig, 9), Pad((c.to < 10 ? " " : "") + std::to_string(c.to) + "  LIBPAT" +
                                         SplitNameOf(c.to, ""),
                                     12));
    EXPECT_EQ(Sent(*rig), std::vector<Bytes>{ProgramChange(c.to)});
  }

  rig->Press(rig::Home);
  // With the setting off, moving the selection still works but puts nothing on the wire.
  rig->State().Settings.ProgramChanges = false;
  Link(*rig).wire.Clear();
  rig->Press(rig::Down + rig::Down);
  EXPECT_EQ(rig->State().split.SelectedSplit, 2);
  EXPECT_TRUE(Sent(*rig).empty());
  rig->Press("s");  // Send Split sends its program changes whatever the setting says
  EXPECT_EQ(Sent(*rig),
            (std::vector<Bytes>{kSplitModeSelect, ProgramChange(2),
                                Slice(rig->State().library.EditBank, SplitOffset(2), 43),
                                ProgramChange(2)}));
}

TEST(SplitMode, NamingAndClampedEditsReachTheSavedFileByteForByte) {
  const BankImage original = TestBank();
  auto rig = InSplitMode(original);
  rig->Press(rig::PgDn + rig::PgUp);  // back at 0
  for (int n = 0; n < 5; ++n) rig->Press(rig::Down);
  rig->Press("n");
  EXPECT_EQ(rig->Text(41, 19, 13), " Split Name: ") << rig->Screen();
  rig->Press("ab" + rig::Enter);
  // The typed name comes back in capitals and filled with blanks to six characters.
  EXPECT_EQ(rig->Text(2, 7, 13), "»05. AB     «");
  EXPECT_EQ(rig->Text(1, 1, 12), "  TAINIT *  ");
  BankImage expected = original;
  PutSplit(expected, 5, SplitDumpOf(5, "AB    ", ParamsOf(5)));
  // The whole image is compared, so a stray byte in another split, a patch or the master would
  // fail as well, not just a wrong name or checksum in slot 5.
  EXPECT_EQ(rig->State().library.EditBank, expected);

  // Edit mode: 0 on Left Limit (40), F7 on Left Trans, F8 on Balance, F3 on Voice Zone (2),
  // F6 on Low Patch (95), then round the top to High Patch (5) for -.
  rig->Press("e");
  // While editing, the space left of the box carries the exit hint, and the line under the cursor
  // changes colour.
  EXPECT_EQ(rig->Text(3, 13, 13), "<Esc> to exit");
  EXPECT_EQ(rig->Text(3, 14, 11), "  Edit Mode");
  EXPECT_EQ(rig->Attr(19, 13), 0x17);
  EXPECT_EQ(rig->Attr(33, 13), 0x1E);
  rig->Press("0" + rig::Down + rig::F7);
  for (int n = 0; n < 5; ++n) rig->Press(rig::Down);
  // F8 raises Balance from -5 to its top, 31. Right moves on to Voice Zone, where F3 takes 2 down
  // to 0, and the two F6 on Low Patch go from 95 to the limit of 99.
  rig->Press(rig::F8 + rig::Right + rig::F3 + rig::Down + rig::F6 + rig::F6);
  EXPECT_EQ(BoxValue(*rig, 8), "99  LIBPAT99");
  rig->Press(rig::Right + rig::Right + rig::Up + "-");  // 8, 9, 0, back to 9
  EXPECT_EQ(rig->State().split.SplitCursor, 9);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rig->Text(45, 13 + i, 1), "║") << i;
  const Params edited{0, -36, 0, 70, 12, 1, 31, 0, 99, 4};
  PutSplit(expected, 5, SplitDumpOf(5, "AB    ", edited));
  EXPECT_EQ(miditest::Slice(rig->State().library.EditBank, SplitOffset(5), 43),
            SplitDumpOf(5, "AB    ", edited));

  rig->Press(rig::Esc);
  EXPECT_FALSE(rig->State().split.SplitEditActive);
  EXPECT_EQ(BoxValue(*rig, 1), Pad("-36", 12));
  // Zone 0 reads 2/4, while the untouched splits with zone 2 read 6/0.
  EXPECT_EQ(BoxValue(*rig, 7), Pad("2/4", 12));
  // Leaving edit mode has to blank the exit hint and bring back the display's own key bar.
  EXPECT_EQ(rig->Text(3, 13, 12), std::string(12, ' '));
  EXPECT_EQ(rig->Text(3, 24, 13), "F1∙Send Bank ");
  rig->Press("f");
  rig->Press("q");
  // The file on disk must equal the expected image, which was built by hand from the original and
  // the edited dump. The star then goes from the title.
  EXPECT_EQ(rig->ReadFile("TAINIT.TAV"), rig::Bytes(expected));
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Text(1, 1, 12), "  TAINIT    ");
  EXPECT_EQ(rig->Text(1, 2, 1), "█");
}

TEST(SplitMode, EscInTheNamePromptOfEditModeChangesNothingAndEndsEditMode) {
  const BankImage original = TestBank();
  auto rig = InSplitMode(original);
  // Kept before edit mode opens, so the comparison at the end catches leftovers of the prompt, the
  // patch window and the edit key bar alike.
  const std::string display = rig->Screen();
  rig->Press(rig::F4);
  ASSERT_TRUE(rig->State().split.SplitEditActive);
  // One Esc closes both the prompt and edit mode, and the two letters already typed are dropped.
  rig->Press("N" + std::string("XY") + rig::Esc);
  EXPECT_FALSE(rig->State().split.SplitEditActive);
  EXPECT_EQ(rig->Screen(), display);
  EXPECT_EQ(rig->State().library.EditBank, original);
  EXPECT_FALSE(rig->State().library.LibraryModified);
}

TEST(SplitMode, NamingFromEditModeKeepsEditingTheSameSplit) {
  auto rig = InSplitMode(TestBank());
  // The edit made before the prompt must survive it: Left Trans goes from -12 to -11 here and to
  // -10 with the F2 after naming. A split reloaded or a cursor reset by the prompt would give
  // other bytes.
  rig->Press(rig::Down + "E" + rig::Down + rig::F2);  // Left Trans -12 + 1
  rig->Press("N" + std::string("cd") + rig::Enter);
  EXPECT_TRUE(rig->State().split.SplitEditActive);
  rig->Press(rig::F2);  // the cursor and the held split are those of before the prompt
  Params params = ParamsOf(1);
  params[1] = -10;
  EXPECT_EQ(Slice(rig->State().library.EditBank, SplitOffset(1), 43),
            SplitDumpOf(1, "CD    ", params));
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Text(2, 3, 13), "»01. CD     «");
  EXPECT_EQ(BoxValue(*rig, 1), Pad("-10", 12));
  EXPECT_EQ(rig->Text(1, 1, 10), "  TAINIT *");
}

TEST(SplitMode, MonochromeUsesTheInverseAndNormalAttributes) {
  rig::Options options = Matrix6();
  // BIOS mode 7 is the monochrome text mode, where 70h is inverse and 07h normal. Marked entries,
  // key bars and the edit cursor use the first, and list, frame and values the second.
  options.biosVideoMode = 7;
  auto rig = InSplitMode(TestBank(), options);
  EXPECT_EQ(rig->Attr(2, 2), 0x70) << rig->Screen();
  EXPECT_EQ(rig->Attr(3, 3), 0x07);
  EXPECT_EQ(rig->Attr(15, 12), 0x07);
  EXPECT_EQ(rig->Attr(33, 13), 0x07);
  EXPECT_EQ(rig->AttrRuns(25), "1-80:70");
  rig->Press("E");
  EXPECT_EQ(rig->Attr(19, 13), 0x70);
  EXPECT_EQ(rig->Attr(33, 13), 0x70);
  // Only the cursor's line is inverse; the next one stays normal.
  EXPECT_EQ(rig->Attr(19, 14), 0x07);
  EXPECT_EQ(rig->Attr(48, 12), 0x07);
  EXPECT_EQ(rig->Attr(50, 13), 0x70);
  EXPECT_EQ(rig->AttrRuns(24), "1-80:70");
}

TEST(SplitMode, AnEditGoesBackIntoTheSlotItCameFromAsAWholeDump) {
  struct Case {
    const char* what;
    int slot;
    Bytes held;        // what the slot holds before the edit
    std::string name;  // what the list then shows for it
  };
  // Slots whose header, number or trailer is wrong can still be edited. A zero byte shows as @
  // because the name codes keep six bits, and 40h masked with 3Fh is 0.
  const Case cases[] = {
      {"zero-filled slot", 9, Bytes(43, 0), "@@@@@@"},
      {"dump filed under another number", 5, SplitDumpOf(7, "LSPL05", ParamsOf(5)), "LSPL05"},
      {"number byte that names no slot", 3, SplitDumpOf(200, "LSPL03", ParamsOf(3)), "LSPL03"},
      {"header of another kind", 4,
       [] {
         // Starts from a good dump, then gives it another type byte and takes away its F7, so
         // header and trailer both have to be rebuilt on the write-back.
         Bytes d = SplitDumpOf(4, "LSPL04", ParamsOf(4));
         d[3] = 0x01;
         d[42] = 0x00;
         return d;
       }(),
       "LSPL04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BankImage bank = TestBank();
    PutSplit(bank, c.slot, c.held);
    auto rig = InSplitMode(bank);
    for (int n = 0; n < c.slot; ++n) rig->Press(rig::Down);
    rig->Press("E" + rig::F2 + rig::Esc);  // Left Limit + 1
    // The data as held, with the new Left Limit, under the slot's own number and header.
    Bytes dump = c.held;
    // Parameter i has its low nibble at 21 + 2 * i and its high one right after it. Left Limit 40
    // is held as 8 and 2, and one more gives 9 and 2; the zero-filled slot goes from 0 to 1.
    const int left = dump[21] + 16 * dump[22] + 1;
    dump[21] = static_cast<std::uint8_t>(left % 16);
    dump[22] = static_cast<std::uint8_t>(left / 16);
    // The 36 nibbles between the header and the checksum. All but the two changed above must be
    // carried over as they were held.
    const Bytes data(dump.begin() + 5, dump.begin() + 41);
    Bytes expectedDump{0xF0, 0x10, 0x06, 0x02, static_cast<std::uint8_t>(c.slot)};
    expectedDump.insert(expectedDump.end(), data.begin(), data.end());
    unsigned sum = 0;
    // The checksum adds the 18 rebuilt bytes, not the 36 nibbles, and keeps the low seven bits of
    // the sum: a sum of 300 gives 44.
    for (int j = 0; j < 18; ++j) sum += data[2 * j] + 16 * data[2 * j + 1];
    expectedDump.push_back(static_cast<std::uint8_t>(sum % 256 & 0x7F));
    expectedDump.push_back(0xF7);
    BankImage expected = bank;
    PutSplit(expected, c.slot, expectedDump);
    EXPECT_EQ(rig->State().library.EditBank, expected);
    // Checks the test's own arithmetic: the dump it expects has to pass the program's check too.
    EXPECT_TRUE(CheckDump(Slice(expected, SplitOffset(c.slot), 43)).Ok());
    // The list files the name under the slot's number now.
    EXPECT_EQ(rig->Text(2 + 16 * (c.slot / 10), 2 + c.slot % 10, 13),
              "»0" + std::to_string(c.slot) + ". " + c.name + " «");
    rig->Press(rig::Esc);
    EXPECT_EQ(rig->Text(1, 1, 10), "  TAINIT *");
  }
}

TEST(SplitMode, AValueKeyThatChangesNothingLeavesTheLibraryUnmodified) {
  // Left MIDI holds 0 and Right MIDI 1: every key below finds its value at the end it aims at.
  const BankImage original = TestBank();
  auto rig = InSplitMode(original);
  // Two steps down reach Left MIDI, which is 0 already, so none of the lowering keys can move it.
  rig->Press("E" + rig::Down + rig::Down + rig::F7 + rig::F1 + rig::F3 + rig::F5 + "-0");
  // Three more reach Right MIDI, at its top value of 1, for the raising keys.
  rig->Press(rig::Down + rig::Down + rig::Down + rig::F8 + rig::F2 + rig::F4 + rig::F6 + "+=");
  // A write-back of equal data would pass this comparison, so the modified flag below is checked
  // separately.
  EXPECT_EQ(rig->State().library.EditBank, original);
  EXPECT_FALSE(rig->State().library.LibraryModified);
  EXPECT_EQ(BoxValue(*rig, 5), Pad("On", 12));
  rig->Press(rig::F1);  // a real change is stored as ever
  EXPECT_TRUE(rig->State().library.LibraryModified);
  // Offset 31 is the low nibble of parameter 5, Right MIDI: 21 + 2 * 5.
  EXPECT_EQ(rig->State().library.EditBank[SplitOffset(0) + 31], 0);
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Text(1, 1, 10), "  TAINIT *");
}

TEST(SplitMode, ValuesOutOfTheirRangeShowAsNumbersAndTheFirstKeyClampsThem) {
  BankImage bank = TestBank();
  // Values are read as signed bytes, so 200 comes back as 200 - 256 = -56, while 120 and -100 fit
  // as they are.
  PutSplit(bank, 2, SplitDumpOf(2, "ODDSPL", {200, 100, 7, 0, -100, 0, 0, 9, 120, -3}));
  auto rig = InSplitMode(bank);
  rig->Press(rig::Down + rig::Down);
  // A switch counts anything but 0 as On, so 7 does. Zone 9 has no text and patches 120 and -3
  // have no name, so their plain numbers appear.
  const char* shown[] = {"-56", "100", "On", "0", "-100", "Off", "0", "9", "120", "-3"};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(BoxValue(*rig, i), Pad(shown[i], 12)) << i;
    EXPECT_EQ(rig->Text(45, 13 + i, 1), "║") << i;
  }
  rig->Press("E");
  for (int n = 0; n < 7; ++n) rig->Press(rig::Down);
  // Clamping is done after the step: 9 - 1 = 8 goes to the highest zone, 3, shown as 0/6.
  rig->Press(rig::F1);  // 9 - 1 is still out of range: clamped to 3
  EXPECT_EQ(BoxValue(*rig, 7), "0/6         ");
  rig->Press(rig::Down + rig::F2);  // 120 + 1 clamped to 99
  EXPECT_EQ(BoxValue(*rig, 8), "99  LIBPAT99");
  // Storing one changed value must not pull the others into range; Right down to this last line
  // each keeps what the slot held.
  EXPECT_EQ(rig->State().split.SplitValues[9].Value, -3);  // untouched until changed
  EXPECT_EQ(BoxValue(*rig, 9), Pad("-3", 12));
}

TEST(SplitMode, SendSplitPutsTheDumpBetweenItsProgramChanges) {
  auto rig = InSplitMode(TestBank());
  for (int n = 0; n < 4; ++n) rig->Press(rig::Down);
  Link(*rig).wire.Clear();
  rig->ClearTones();
  rig->Press(rig::F6);
  const Bytes dump = SplitDumpOf(4, "LSPL04", ParamsOf(4));
  // Command DFh goes before each exclusive message and D0h before each program change, so the raw
  // bytes are compared here rather than the messages alone.
  Bytes wire{0xDF};
  wire.insert(wire.end(), kSplitModeSelect.begin(), kSplitModeSelect.end());
  wire.insert(wire.end(), {0xD0, 0xC0, 0x04, 0xDF});
  wire.insert(wire.end(), dump.begin(), dump.end());
  wire.insert(wire.end(), {0xD0, 0xC0, 0x04});
  EXPECT_EQ(Link(*rig).wire.Bytes(), wire) << HexBytes(Link(*rig).wire.Bytes());
  // The simulated synthesizer has taken the dump into its own slot 4, so its form and checksum
  // were acceptable on that side as well.
  EXPECT_EQ(Link(*rig).synth.Split(4), dump);
  EXPECT_EQ(rig->Tones(), (std::vector<rig::Tone>{{4000, 5}}));
}

TEST(SplitMode, SendSplitKeepsAMalformedSlotOffTheWire) {
  const Bytes good = SplitDumpOf(6, "LSPL06", ParamsOf(6));
  // Each bad dump differs from the good one in a single byte, so a refusal can be put down to that
  // byte.
  auto with = [&](std::size_t at, std::uint8_t v) {
    Bytes d = good;
    d[at] = v;
    return d;
  };
  struct Case {
    const char* what;
    Bytes held;
  };
  const Case cases[] = {{"zero-filled", Bytes(43, 0)},
                        {"wrong checksum", with(41, static_cast<std::uint8_t>(good[41] ^ 1))},
                        {"nibble above 0Fh", with(25, 0x1F)},
                        {"no F7 at the end", with(42, 0x00)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BankImage bank = TestBank();
    PutSplit(bank, 6, c.held);
    auto rig = InSplitMode(bank);
    for (int n = 0; n < 6; ++n) rig->Press(rig::Down);
    // Taken before sending, to show afterwards that the synthesizer's own split is unchanged.
    const Bytes before = Link(*rig).synth.Split(6);
    Link(*rig).wire.Clear();
    rig->Press("S");
    // The mode select and both program changes still go out; the dump between them is what is held
    // back.
    EXPECT_EQ(Sent(*rig),
              (std::vector<Bytes>{kSplitModeSelect, ProgramChange(6), ProgramChange(6)}));
    EXPECT_EQ(rig->Text(22, 11, 18), "Split 06 not sent:") << rig->Screen();
    EXPECT_EQ(Link(*rig).synth.Split(6), before);
    rig->Press(" ");
    EXPECT_EQ(rig->Text(2, 8, 4), "»06.");
    // The refusal does not repair or clear the slot: the library keeps the malformed bytes.
    EXPECT_EQ(rig->State().library.EditBank, bank);
  }
}

TEST(SplitMode, ReceiveFetchesASplitFromTheMatrix6IntoTheSelectedSlot) {
  auto rig = InSplitMode(TestBank());
  // Right goes from split 0 to 10, and two steps down to 12, a slot in the second column.
  rig->Press(rig::Right + rig::Down + rig::Down);  // split 12
  const Bytes fromSynth = Link(*rig).synth.Split(12);
  BankImage expected = TestBank();
  PutSplit(expected, 12, fromSynth);
  // R opens the receive menu, F1 picks the Matrix-6 and S a split. Source and destination both
  // start at the selected split, so Enter is enough to accept them.
  rig->Press("R" + rig::F1 + "S");
  EXPECT_EQ(rig->Text(10, 19, 14), "Source      12") << rig->Screen();
  EXPECT_EQ(rig->Text(10, 20, 14), "Destination 12");
  rig->Press(rig::Enter);
  // The dump is stored exactly as the synthesizer holds it, and nothing else in the library moves.
  EXPECT_EQ(rig->State().library.EditBank, expected);
  EXPECT_EQ(rig->Text(18, 4, 13), "»12. SPLT12 «") << rig->Screen();
  EXPECT_EQ(BoxValue(*rig, 0), Pad("60", 12));  // the simulated split's values
  EXPECT_EQ(BoxValue(*rig, 2), Pad("On", 12));
  EXPECT_EQ(rig->Text(1, 1, 10), "  TAINIT *");
  EXPECT_EQ(rig->Text(3, 24, 13), "F1∙Send Bank ");

  // A Matrix-1000 has no splits: its menu offers none, and S does nothing.
  auto m1000 = InSplitMode(TestBank(), miditest::SimOptions(Model::Matrix1000));
  m1000->Press("R" + rig::F2 + "S");
  EXPECT_NE(m1000->Row(8).find(" Matrix-1000 : (P)atch, (M)aster, (A)ll"), std::string::npos);
  m1000->Press(rig::Esc);
  EXPECT_EQ(m1000->State().library.EditBank, TestBank());
  EXPECT_EQ(m1000->Text(2, 2, 13), "»00. LSPL00 «");
}

TEST(SplitMode, WithoutALibraryNothingIsEditedNamedOrSent) {
  Rig rig(Matrix6());
  // SplitMode is run alone, without start-up loading a file, and a blank library name stands for
  // no library. The mode therefore opens over an all-zero image.
  rig.Run([](Talvo& t) {
    t.library.LibraryName = " ";
    SplitMode(t);
  });
  const std::string screen = rig.Screen();
  Link(rig).wire.Clear();
  // The screen is compared after each key, so even a prompt or a message that opened would fail
  // the test.
  for (const std::string& keys :
       {std::string("E"), std::string("N"), std::string("S"), rig::F4, rig::F5, rig::F6}) {
    rig.Press(keys);
    EXPECT_EQ(rig.Screen(), screen) << keys;
  }
  EXPECT_TRUE(Sent(rig).empty());
  EXPECT_FALSE(rig.State().library.LibraryModified);
  EXPECT_EQ(rig.State().library.EditBank, BankImage{});
  rig.Press(rig::Esc);
  // Nothing follows SplitMode in this procedure, so its return ends the program.
  EXPECT_TRUE(rig.Finished());
}

TEST(SplitMode, ALoadInsideTheModeShowsTheNewSplitsAndAFailedOneKeepsTheOld) {
  const Bytes other = rig::Bytes(TestBank("OTHR"));
  auto rig =
      InSplitMode(TestBank(), Matrix6(),
                  {{"ALPHA.TAV", other}, {"AAA.TAV", Bytes(other.begin(), other.begin() + 100)}});
  rig->Press(rig::Down);
  // The file of 100 bytes is chosen first; its failure must leave the splits, the selection and
  // the library in memory alone.
  rig->Press(rig::F3 + "L" + rig::Enter);  // AAA.TAV sorts first: too short
  EXPECT_NE(rig->Screen().find("Invalid file format!"), std::string::npos) << rig->Screen();
  rig->Press(" " + rig::Esc);
  EXPECT_EQ(rig->Text(2, 3, 13), "»01. LSPL01 «") << rig->Screen();
  rig->Press("E" + rig::F2 + rig::Esc);  // still editable
  // Left Limit is 40 in every split of both banks, so 41 can only come from this edit, and the 40
  // checked after the second load shows that it was discarded.
  EXPECT_EQ(BoxValue(*rig, 0), Pad("41", 12));

  rig->Press("f" + std::string("L") + rig::Right + rig::Enter + "N");  // ALPHA.TAV; don't save
  EXPECT_EQ(rig->State().library.LibraryName, "ALPHA.TAV") << rig->Screen();
  // The selection stays on split 1 across the load, but shows the new bank's name.
  EXPECT_EQ(rig->Text(2, 3, 13), "»01. OTHR01 «") << rig->Screen();
  EXPECT_EQ(rig->Text(3, 2, 10), "00. OTHR00");
  EXPECT_EQ(BoxValue(*rig, 0), Pad("40", 12));
  EXPECT_EQ(rig->Text(1, 1, 10), "  ALPHA   ");
}

TEST(SplitEdit, PatchWindowScrollsByTens) {
  struct Case {
    std::string keys;
    int first;
  };
  // The window holds 20 patches and scrolls by ten modulo 100: PgUp from 0 gives 90, and PgDn from
  // 90 gives 0. End goes to 80, the last start at which no number wraps.
  const Case cases[] = {{"", 0},
                        {rig::PgUp, 90},
                        {rig::PgDn + rig::PgDn, 20},
                        {rig::End, 80},
                        {rig::End + rig::PgDn, 90},
                        {rig::End + rig::PgDn + rig::PgDn, 0},
                        {rig::PgDn + rig::Home, 0}};
  for (const Case& c : cases) {
    // A new program for each case, so the window always starts at patch 0.
    auto rig = InSplitMode(TestBank());
    rig->Press("E" + c.keys);
    auto entry = [](int n) {
      // Starting at 90, the second column counts 100 to 109, which must read as patches 00 to 09.
      return SplitNameOf(n % 100, "") + ". LIBPAT" + SplitNameOf(n % 100, "");
    };
    EXPECT_EQ(rig->Text(50, 13, 12), entry(c.first)) << c.first;
    EXPECT_EQ(rig->Text(50, 22, 12), entry(c.first + 9));
    EXPECT_EQ(rig->Text(66, 13, 12), entry(c.first + 10));
    EXPECT_EQ(rig->Text(66, 22, 12), entry(c.first + 19));
    EXPECT_EQ(rig->Text(48, 12, 1), "╔");
    // The frame runs from 48, 12 to 79, 23; the two inner corners checked below show that the fill
    // reaches right up to it.
    EXPECT_EQ(rig->Text(79, 23, 1), "╝");
    EXPECT_EQ(rig->Attr(48, 12), 0x02);
    EXPECT_EQ(rig->Attr(49, 13), 0x2F);
    EXPECT_EQ(rig->Attr(78, 22), 0x2F);
  }
}

// --- Key tables against the help screens and key bars -------------------------------------




// Each key bound once; a row neither the help nor the bar names is a second key of a named
// command.
template <class Context>
void ExpectUnlistedRowsHaveListedTwins(std::span<const KeyBinding<Context>> table) {
  for (const KeyBinding<Context>& row : table) {
    int sameKey = 0;
    bool listedTwin = false;
    for (const KeyBinding<Context>& other : table) {
      if (other.key == row.key) ++sameKey;
      // Rows without an action do not count as twins, otherwise two keys that do nothing would
      // vouch for each other.
      if ((other.help || other.bar) && other.action == row.action && other.action)
        listedTwin = true;
    }
    // The row meets itself in the inner loop, so exactly 1 means the key is unique.
    EXPECT_EQ(sameKey, 1) << KeyName(row.key) << " is bound twice";
    if (!row.help && !row.bar) {
      EXPECT_TRUE(listedTwin) << KeyName(row.key) << " is not named by the help";
    }
  }
}

// The help lines of the table's rows other than function keys (and other than `except`).
template <class Context>
std::set<std::string> ListedHelp(std::span<const KeyBinding<Context>> table,
                                 Keystroke except = {}) {
  // A set, because several keys share one help line: the four arrows, for example, give a single
  // entry.
  std::set<std::string> listed;
  for (const KeyBinding<Context>& row : table) {
    if (IsFunctionKey(row.key) || !row.help || row.key == except) continue;
    // Help texts are stored in CP437 while the rig reads the screen as UTF-8, so they are
    // converted before comparing.
    const std::string help = Trim(Cp437ToUtf8(row.help));
    listed.insert(help);
    // The line must also name the key it is attached to, which catches a row that carries another
    // command's help.
    EXPECT_NE(help.find(KeyName(row.key)), std::string::npos)
        << KeyName(row.key) << " is listed under \"" << help << "\"";
  }
  return listed;
}

TEST(SplitKeys, DisplayTableAgreesWithItsHelpScreenAndKeyBar) {
  ExpectUnlistedRowsHaveListedTwins(SplitKeyBindings());
  auto rig = InSplitMode(TestBank());
  // The bar covers two screen rows; joined, they let an item be looked for without knowing which
  // row it is on.
  const std::string bar = rig->Row(24) + rig->Row(25);
  for (const KeyBinding<Talvo>& row : SplitKeyBindings())
    if (IsFunctionKey(row.key)) {
      EXPECT_NE(bar.find(KeyName(row.key) + "∙" + row.bar), std::string::npos) << KeyName(row.key);
    }
  for (int f = 1; f <= 10; ++f) {  // every item of the bar has its row; the empty F9 does nothing
    const std::string name = "F" + std::to_string(f);
    const bool onBar = bar.find(name + "∙") != std::string::npos;
    EXPECT_TRUE(onBar) << name;
    const KeyBinding<Talvo>* row =
        FindBinding(SplitKeyBindings(), ExtendedKey(static_cast<std::uint8_t>(scan::F1 + f - 1)));
    ASSERT_TRUE(row) << name;
    // F9 is bound so that its place on the bar has a row, but with a null action.
    EXPECT_EQ(row->action != nullptr, f != 9) << name;
  }

  rig->Press("?");
  EXPECT_EQ(rig->Text(15, 3, 36), "Split Display Cursor/Keypad Commands") << rig->Screen();
  std::set<std::string> shown;
  // Window lines that hold commands, at screen row 2 + line. The title, the blank lines and the
  // closing prompt are left out.
  for (int line : {3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18})
    shown.insert(Trim(rig->Text(15, 2 + line, 55)));
  // Equal sets work both ways: a command missing from the screen fails, and so does a help line
  // with no key behind it.
  EXPECT_EQ(ListedHelp(SplitKeyBindings()), shown);
  rig->Press(" ");
  EXPECT_EQ(rig->Text(2, 2, 13), "»00. LSPL00 «");
}

TEST(SplitKeys, EditTableAgreesWithItsHelpScreenAndKeyBar) {
  ExpectUnlistedRowsHaveListedTwins(SplitEditKeyBindings());
  auto rig = InSplitMode(TestBank());
  rig->Press("E");
  const std::string bar = rig->Row(24) + rig->Row(25);
  for (const KeyBinding<SplitEditContext>& row : SplitEditKeyBindings())
    if (IsFunctionKey(row.key)) {
      // No dot is added here, unlike in the display's table: the bar text of these rows follows
      // the key name directly.
      EXPECT_NE(bar.find(KeyName(row.key) + row.bar), std::string::npos) << KeyName(row.key);
    }
  for (const char* item : {"N∙Name", "S∙Send", "L∙Listen"})
    EXPECT_NE(bar.find(item), std::string::npos) << item;
  // The key letter is drawn brighter than the item's text on the same background.
  EXPECT_EQ(rig->Attr(31, 24), 0x6F);
  EXPECT_EQ(rig->Attr(33, 24), 0x60);
  const Keystroke esc = PlainKey(key::Esc);
  // Esc is explained beside the box and not in the help window, so it is checked here and left out
  // of the list compared below.
  EXPECT_EQ(rig->Text(3, 13, 13), FindBinding(SplitEditKeyBindings(), esc)->help);

  rig->Press("h");
  EXPECT_EQ(rig->Text(13, 6, 33), "Split Edit Cursor/Keypad Commands") << rig->Screen();
  std::set<std::string> shown;
  for (int line = 4; line <= 11; ++line) shown.insert(Trim(rig->Text(13, 4 + line, 58)));
  EXPECT_EQ(ListedHelp(SplitEditKeyBindings(), esc), shown);
  rig->Press(" ");
  // The key that closes the help must not end edit mode as well.
  EXPECT_TRUE(rig->State().split.SplitEditActive);
}


// Each help window line by line: every command on its own line, in the order and place it
// has always had, and the prompt below them.
TEST(SplitKeys, HelpWindowsListTheirCommandsLineByLine) {
  struct Case {
    const char* name;
    std::string keys;  // from the split display
    int left, top, right, lines;
    std::vector<const char*> text;  // from the window's first line, at its column 5
  };
  // The keys start from the split display, so the edit help needs E first and then h. Blank
  // strings stand for empty lines inside the window and are compared like the others.
  const Case cases[] = {
      {"display", "?", 10, 2, 70, 20,
       {"Split Display Cursor/Keypad Commands", "", "→ ↑ ← ↓     Select Patch",
        "PgDn PgUp   Select Patch", "Home End    Select Patch",
        "+ -         Increment/Decrement MIDI channel", "<Esc>       Return to Main Screen", "", "",
        "E - Edit Split", "F - Files Menu", "I - Information", "L - Listen (Audition)",
        "N - Name Split", "O - Configurations Options", "R - Receive data from Matrix-6(R)",
        "S - Send Selected Split", "T - Tune", "", "Any key to continue ►"}},
      {"edit", "Eh", 8, 4, 72, 14,
       {"", "Split Edit Cursor/Keypad Commands", "", "→ ↑ ← ↓       Select Split Parameter",
        "+ -           Increment/Decrement Selected Parameter Value",
        "PgDn PgUp     Scroll Patch window by +/- 10",
        "Home          Start Patch Window at Patch Number 00",
        "End           Start Patch Window at Patch Number 80", "S             Send Split",
        "L             Listen (Audition)", "N             Name Split", "",
        "Any key to continue ►", ""}},
  };
  for (const Case& c : cases) {
    auto rig = InSplitMode(TestBank());
    rig->Press(c.keys);
    // The loop below indexes the texts by line number, so a table of the wrong length has to stop
    // the test first.
    ASSERT_EQ(static_cast<int>(c.text.size()), c.lines) << c.name;
    for (int line = 1; line <= c.lines; ++line) {
      const std::string text = c.text[line - 1];
      // Reads the whole inside of the frame, from left + 1 to right - 1. The four blanks put in
      // front of the expected text therefore check its column as well, and anything stray to its
      // right shows up.
      EXPECT_EQ(Trim(rig->Text(c.left + 1, c.top + line, c.right - c.left - 1)),
                text.empty() ? "" : "    " + text)
          << c.name << ", line " << line << "\n"
          << rig->Screen();
    }
  }
}

}  // namespace
}  // namespace talvo
