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

}  // namespace
}  // namespace talvo
