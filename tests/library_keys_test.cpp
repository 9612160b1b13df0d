// Undo and redo of the library from the main screen, and moving and swapping patches there:
// every kind of change taken back step by step and done again, byte for byte, the changed
// marker following the last save, and a move that renumbers what it shifts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi_test_support.h"
#include "model/library.h"
#include "platform/keys.h"
#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"
#include "ui/prompts.h"

namespace talvo {
namespace {

using rig::Rig;

const std::string kCtrlZ = "\x1A", kCtrlY = "\x19";

// What a step may change, as the program holds it.
struct Library {
  BankImage bank{};
  PatchNameTable patchNames{};
  SplitNameTable splitNames{};
  bool modified = false;
  bool operator==(const Library&) const = default;
};

Library Held(Rig& rig) {
  const LibraryState& lib = rig.State().library;
  return {lib.EditBank, lib.PatchNames, lib.SplitNames, lib.LibraryModified};
}

// The notice over the key bar's top row.
std::string Notice(const Rig& rig) { return rig::Trim(rig.Text(3, 24, 78)); }

std::string Repeat(const std::string& keys, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += keys;
  return out;
}

// The main screen (its patch list, patch 00's entry on row 3) or bank mode (its edit title),
// waiting for the next command, no box open.
bool WaitingForACommand(const Rig& rig) {
  const bool main = rig.Text(3, 3, 4) == "00. " || rig.Text(4, 3, 4) == "00. ";
  return main || rig.Row(1).find("«Edit»") != std::string::npos;
}

// The first differing byte of two images, for a failure report.
std::string FirstDifference(const BankImage& a, const BankImage& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return "byte " + std::to_string(i);
  return "none";
}

struct Change {
  const char* what;     // the step's line after "Undone: "
  std::string keys;     // from the main screen back to it
};

// TAINIT.TAV holds a library with patches, splits and a Matrix-6 master; REF.TAV (sorted
// first in the browser) a reference of other names; one.syx a single patch to import.
std::unique_ptr<Rig> Started() {
  auto rig = std::make_unique<Rig>();
  rig->WriteFile("TAINIT.TAV", rig::Bytes(miditest::LibraryBank()));
  rig->WriteFile("REF.TAV", rig::Bytes(rig::NumberedBank()));
  rig->WriteFile("one.syx", miditest::LibraryPatch(7, "IMPORT"));
  rig->Start();
  return rig;
}

TEST(LibraryUndo, EveryKindOfChangeIsUndoneAndRedoneByteForByte) {
  auto rig = Started();
  const std::vector<Change> changes = {
      {"naming of patch 00", "n" + std::string("RENAMED") + rig::Enter},
      {"edit of patch 00", "e" + rig::F2 + rig::Esc + rig::Esc},
      {"move of patch 00 to 03", "v" + Repeat(rig::Down, 3) + "v"},
      {"swap of patches 03 and 23", "w" + rig::Right + "w"},
      {"receive into patch 23", "r" + rig::F2 + "p" + rig::Enter},
      {"import of one.syx", rig::F3 + "i" + rig::Enter + "o" + "y" + rig::Esc},
      {"edit of split 00", "d" + std::string("e") + rig::F2 + rig::Esc + rig::Esc},
      {"naming of split 01", "d" + rig::Down + "n" + "AB" + rig::Enter + rig::Esc},
      {"master edit", rig::F9 + "e" + rig::F2 + rig::Esc + rig::Esc},
      {"copy of reference 00 to 00",
       "bfl" + rig::Enter + "rc"},
      {"copy of reference 00-04 to 10-14",
       rig::F2 + "m" + Repeat(rig::Down, 4) + "m" + rig::F1 + Repeat(rig::Down, 10) + "k"},
      {"swap of patches 10 and 11", "w" + rig::Down + "w" + rig::Esc},
  };
  // The library is saved after this many changes: undo back to it clears the marker.
  constexpr std::size_t kSavedAfter = 4;
  std::vector<Library> states{Held(*rig)};
  ASSERT_FALSE(states[0].modified);
  for (std::size_t i = 0; i < changes.size(); ++i) {
    rig->Press(changes[i].keys);
    if (i + 1 == kSavedAfter) rig->Press(rig::F3 + "q");
    ASSERT_TRUE(WaitingForACommand(*rig)) << changes[i].what << "\n" << rig->Screen();
    states.push_back(Held(*rig));
    EXPECT_NE(states[i + 1].bank, states[i].bank) << changes[i].what << " changed nothing";
    EXPECT_EQ(states[i + 1].modified, i + 1 != kSavedAfter) << changes[i].what;
  }
  ASSERT_EQ(rig->ReadFile(rig->Dir() / "TAINIT.TAV"), rig::Bytes(states[kSavedAfter].bank));

  for (std::size_t i = changes.size(); i > 0; --i) {
    rig->Press(kCtrlZ);
    const Library now = Held(*rig);
    Library expected = states[i - 1];
    // Before the save the library was changed from its file; at the save it was not.
    expected.modified = i - 1 != kSavedAfter;
    EXPECT_TRUE(now == expected) << "undo of " << changes[i - 1].what << ": "
                                 << FirstDifference(now.bank, expected.bank);
    EXPECT_EQ(Notice(*rig), std::string("Undone: ") + changes[i - 1].what) << rig->Screen();
    EXPECT_EQ(rig->Row(1).find(" *") != std::string::npos, expected.modified) << rig->Row(1);
  }
  rig->Press(kCtrlZ);
  EXPECT_EQ(Notice(*rig), "Nothing to undo");
  Library first = states[0];
  first.modified = true;  // the file holds the library as it was saved
  EXPECT_TRUE(Held(*rig) == first);

  for (std::size_t i = 1; i <= changes.size(); ++i) {
    rig->Press(kCtrlY);
    Library expected = states[i];
    expected.modified = i != kSavedAfter;
    EXPECT_TRUE(Held(*rig) == expected) << "redo of " << changes[i - 1].what;
    EXPECT_EQ(Notice(*rig), std::string("Redone: ") + changes[i - 1].what) << rig->Screen();
  }
  rig->Press(kCtrlY);
  EXPECT_EQ(Notice(*rig), "Nothing to redo");
}

std::span<const std::uint8_t> SlotOf(const BankImage& bank, int n) {
  return std::span(bank).subspan(PatchOffset(n), kPatchDumpSize);
}
std::vector<std::uint8_t> Data(const BankImage& bank, int n) {  // name and parameters
  const auto slot = SlotOf(bank, n);
  return {slot.begin() + kDumpDataOffset, slot.begin() + kPatchChecksumOffset};
}

// Every slot holds a patch dump numbered as its slot with the checksum its data calls for.
void ExpectNumberedAndSummed(const BankImage& bank) {
  for (int n = 0; n < kPatchCount; ++n) {
    const auto slot = SlotOf(bank, n);
    ASSERT_TRUE(IsPatchDump(slot)) << n;
    EXPECT_EQ(slot[kDumpNumberOffset], n) << n;
    EXPECT_TRUE(PatchChecksumOk(slot)) << n;
  }
}

// Slot n of the library before, and where each of its patches should be after the move.
struct Moved {
  int from, to;
  std::string keys;  // after V, to the target
};

TEST(LibraryMove, ThePatchesBetweenShiftAndEveryDumpFollowsItsSlot) {
  const Moved cases[] = {
      {10, 20, Repeat(rig::Down, 10)},       // down the list: 11..20 shift up by one
      {20, 10, Repeat(rig::Up, 10)},         // up the list: 10..19 shift down by one
      {0, 99, rig::End},                     // the whole list
      {45, 46, rig::Down},                   // neighbours
  };
  for (const Moved& c : cases) {
    auto rig = Started();
    rig->State().Settings.ProgramChanges = true;  // a bar moved otherwise says so on the wire
    const BankImage before = rig->State().library.EditBank;
    rig->Press(rig::Home + Repeat(rig::Down, c.from));
    const_cast<WireRecorder&>(rig->Wire()).Clear();
    rig->Press("v" + c.keys);
    // The marked patch stands out while the bar is elsewhere, and the line below says how
    // to go on.
    const int column = 2 + 16 * (c.from / 20), row = 3 + c.from % 20;
    EXPECT_EQ(rig->Text(column, row, 1), "►") << c.from << "\n" << rig->Screen();
    EXPECT_EQ(rig->Text(column + 13, row, 1), "◄") << c.from;
    EXPECT_NE(rig->Row(23).find("Move patch " + TwoDigits(c.from)), std::string::npos);
    rig->Press("v");
    const BankImage& after = rig->State().library.EditBank;
    for (int n = 0; n < kPatchCount; ++n) {
      int was = n;  // the slot whose patch n holds now
      if (n == c.to) {
        was = c.from;
      } else if (c.from < c.to && n >= c.from && n < c.to) {
        was = n + 1;
      } else if (c.from > c.to && n > c.to && n <= c.from) {
        was = n - 1;
      }
      EXPECT_EQ(Data(after, n), Data(before, was)) << c.from << " to " << c.to << ": slot " << n;
      if (was == n) {
        EXPECT_TRUE(std::ranges::equal(SlotOf(after, n), SlotOf(before, n))) << n;
      }
    }
    ExpectNumberedAndSummed(after);
    EXPECT_EQ(rig::NameOf(rig->State().library.PatchNames[c.to]),
              "LIBPAT" + TwoDigits(c.from));
    EXPECT_EQ(rig->State().library.CurrentPatch, c.to);
    EXPECT_TRUE(rig->State().library.LibraryModified);
    EXPECT_EQ(rig->Row(1).substr(0, 10), "  TAINIT *");
    EXPECT_TRUE(rig->Wire().Bytes().empty()) << HexBytes(rig->Wire().Bytes());
    EXPECT_EQ(rig->Row(23).find("Move"), std::string::npos);
    EXPECT_EQ(rig->Text(column, row, 1) == "►", false);
    // One undo puts every slot back.
    rig->Press(kCtrlZ);
    EXPECT_EQ(rig->State().library.EditBank, before);
    EXPECT_EQ(Notice(*rig), "Undone: move of patch " + TwoDigits(c.from) + " to " +
                                TwoDigits(c.to));
  }
}

TEST(LibraryMove, SwapExchangesTwoSlotsAndEscLeavesAllAsItWas) {
  auto rig = Started();
  const BankImage before = rig->State().library.EditBank;
  rig->Press(Repeat(rig::Down, 5));
  // Esc: nothing changes, and the bar goes back to the marked patch.
  rig->Press("w" + rig::Right + rig::Right);
  EXPECT_NE(rig->Row(23).find("Swap patch 05"), std::string::npos) << rig->Screen();
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->State().library.EditBank, before);
  EXPECT_FALSE(rig->State().library.LibraryModified);
  EXPECT_EQ(rig->State().library.CurrentPatch, 5);
  EXPECT_EQ(rig->Text(2, 8, 14), "»05. LIBPAT05«");
  EXPECT_EQ(rig->Row(23), "█" + std::string(78, ' ') + "█");
  // The program is still on the main screen: Esc did not ask to quit.
  EXPECT_TRUE(WaitingForACommand(*rig));
  // W, two columns on, Enter: 05 and 45 change places.
  rig->Press("w" + rig::Right + rig::Right + rig::Enter);
  const BankImage& after = rig->State().library.EditBank;
  for (int n = 0; n < kPatchCount; ++n) {
    const int was = n == 5 ? 45 : n == 45 ? 5 : n;
    EXPECT_EQ(Data(after, n), Data(before, was)) << n;
  }
  ExpectNumberedAndSummed(after);
  EXPECT_EQ(rig->Text(34, 8, 14), "»45. LIBPAT05«");
  EXPECT_EQ(rig->Text(3, 8, 12), "05. LIBPAT45");
  rig->Press(kCtrlZ);
  EXPECT_EQ(rig->State().library.EditBank, before);
  EXPECT_FALSE(rig->State().library.LibraryModified);
  EXPECT_EQ(rig->Text(34, 8, 14), "»45. LIBPAT45«");
}

// At least 100 steps are kept; the oldest beyond go.
TEST(LibraryUndo, AHundredStepsDeep) {
  auto rig = Started();
  std::vector<BankImage> states{rig->State().library.EditBank};
  for (int i = 0; i < 101; ++i) {
    rig->Press("v" + rig::Down + "v");  // the selected patch one slot on, each time
    states.push_back(rig->State().library.EditBank);
  }
  for (int i = 101; i > 1; --i) {
    rig->Press(kCtrlZ);
    ASSERT_EQ(rig->State().library.EditBank, states[i - 1]) << i;
  }
  rig->Press(kCtrlZ);
  EXPECT_EQ(Notice(*rig), "Nothing to undo");
  EXPECT_EQ(rig->State().library.EditBank, states[1]);
}

// A Matrix-6 received whole names the library anew; the undo gives back the bytes and the
// name, and a command that changed nothing (a name prompt left with Esc) leaves no step, so
// the redo is still there.
TEST(LibraryUndo, AWholeReceiveIsTakenBackWithTheLibrarysName) {
  auto rig = std::make_unique<Rig>(miditest::SimOptions(sim::Model::Matrix6));
  rig->WriteFile("TAINIT.TAV", rig::Bytes(miditest::LibraryBank()));
  rig->Start();
  const Library before = Held(*rig);
  rig->Press("r" + rig::F1 + "a");
  ASSERT_EQ(rig->State().library.LibraryName, "NOTSAVED.TAV") << rig->Screen();
  const Library received = Held(*rig);
  ASSERT_NE(received.bank, before.bank);
  rig->Press(kCtrlZ);
  EXPECT_TRUE(Held(*rig) == before) << rig->Screen();
  EXPECT_EQ(rig->State().library.LibraryName, "TAINIT.TAV");
  EXPECT_EQ(Notice(*rig), "Undone: receive of the whole library");
  EXPECT_EQ(rig->Row(1).substr(0, 10), "  TAINIT  ");
  rig->Press("n" + rig::Esc);
  rig->Press(kCtrlY);
  EXPECT_TRUE(Held(*rig) == received);
  EXPECT_EQ(rig->State().library.LibraryName, "NOTSAVED.TAV");
  EXPECT_EQ(rig->Row(1).substr(0, 12), "  NOTSAVED *");
}

// An edit session is one step, a name given inside it included, in patch and split edit alike.
TEST(LibraryUndo, AnEditSessionWithANameInsideIsOneStep) {
  const struct {
    const char* what;
    std::string keys;
  } sessions[] = {
      {"edit of patch 00", "e" + rig::F2 + "n" + "INSIDE" + rig::Enter + rig::F2 + rig::Esc +
                               rig::Esc},
      {"edit of split 00", "de" + rig::F2 + "n" + "IN" + rig::Enter + rig::F2 + rig::Esc +
                               rig::Esc},
  };
  for (const auto& session : sessions) {
    auto rig = Started();
    const Library before = Held(*rig);
    rig->Press(session.keys);
    ASSERT_TRUE(WaitingForACommand(*rig)) << session.what << "\n" << rig->Screen();
    ASSERT_NE(Held(*rig).bank, before.bank) << session.what;
    rig->Press(kCtrlZ);
    // (The split names are decoded when split mode opens: compared are the bytes and what
    // the list shows.)
    EXPECT_EQ(Held(*rig).bank, before.bank) << session.what;
    EXPECT_EQ(Held(*rig).patchNames, before.patchNames) << session.what;
    EXPECT_FALSE(Held(*rig).modified) << session.what;
    EXPECT_EQ(Notice(*rig), std::string("Undone: ") + session.what);
  }
}

// A file imported into no library at all starts one: nothing goes back to no library.
TEST(LibraryUndo, AnImportIntoNoLibraryIsWhereTheStepsBegin) {
  rig::Options options;
  options.args = {"bank.syx"};
  Rig rig(options);
  const BankImage library = miditest::LibraryBank();
  std::vector<std::uint8_t> syx;
  for (int n = 0; n < kPatchCount; ++n) {
    const auto slot = SlotOf(library, n);
    syx.insert(syx.end(), slot.begin(), slot.end());
  }
  rig.WriteFile("bank.syx", syx);
  rig.Start();
  rig.Press("p");
  rig.Press("y");
  ASSERT_TRUE(rig.State().library.Loaded()) << rig.Screen();
  const Library imported = Held(rig);
  rig.Press(kCtrlZ);
  EXPECT_EQ(Notice(rig), "Nothing to undo") << rig.Screen();
  EXPECT_TRUE(Held(rig) == imported);
  EXPECT_TRUE(rig.State().library.Loaded());
  // Later changes are steps as usual.
  rig.Press("v" + rig::Down + "v" + kCtrlZ);
  EXPECT_EQ(Notice(rig), "Undone: move of patch 00 to 01");
  EXPECT_TRUE(Held(rig) == imported);
}

// A key the terminal sends for Ctrl-Z or Ctrl-Y reaches the program as that key.
TEST(LibraryUndo, CtrlZAndCtrlYArriveAsKeys) {
  for (std::uint8_t byte : {std::uint8_t{0x1A}, std::uint8_t{0x19}}) {
    KeyDecoder decoder;
    decoder.Feed(byte, 0);
    ASSERT_EQ(decoder.CodeCount(), 1u) << int{byte};
    EXPECT_EQ(decoder.PopCode(), byte);
  }
}

}  // namespace
}  // namespace talvo
