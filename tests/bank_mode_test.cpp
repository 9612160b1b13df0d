// Bank mode as a user meets it: the two windows and their titles, moving and scrolling in one
// window or both, copying a reference patch (and refusing a source that is no dump), loading
// either bank, the memory for the reference bank, the help window, and the way back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "bank/bank_mode.h"
#include "model/sysex.h"
#include "platform/cp437.h"
#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"
#include "ui/mode_kit.h"
#include "ui/notice.h"

namespace talvo {
namespace {

using rig::IsFunctionKey;
using rig::Trim;

using rig::Rig;
using Bytes = std::vector<std::uint8_t>;

std::string Blanks(int n) { return std::string(n, ' '); }
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Patch n of the reference library is named "REF" and its two digits.
BankImage ReferenceLibrary() {
  // The names differ from the edit bank's PATCH00 to PATCH99, so a name on the screen or in the
  // name table tells which bank it came from.
  return rig::NamedBank([](int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "REF%02d", n);
    return std::string(buf);
  });
}

// A view into the caller's bank, not a copy: the tests write through it to damage a slot or to
// build the expected bank, and the bank has to outlive it.
std::span<std::uint8_t> Slot(BankImage& bank, int n) {
  return std::span(bank).subspan(PatchOffset(n), kPatchDumpSize);
}

// A rig showing bank mode over TAINIT.TAV (edit) and, in the start directory, REF.TAV.
std::unique_ptr<Rig> InBankMode(const BankImage& edit = rig::NumberedBank()) {
  // Both files have to exist before Start. REF.TAV is merely on disk at this point: until a test
  // loads it, the reference window shows a copy of the edit bank, so both windows list the same
  // names.
  auto rig = std::make_unique<Rig>();
  rig->WriteFile("TAINIT.TAV", rig::Bytes(edit));
  rig->WriteFile("REF.TAV", rig::Bytes(ReferenceLibrary()));
  rig->Start();
  rig->Press("b");
  return rig;
}

// Loads the first file of the browser (REF.TAV sorts before TAINIT.TAV) into the edit bank
// (target 'e') or the reference bank ('r') through the file menu.
void LoadFirstFile(Rig& rig, char target) {
  // The keys go in the order in which the program asks: file menu, load, the first file, then the
  // bank. Loading over an edit bank with unsaved changes brings up one more question, which this
  // helper leaves unanswered.
  rig.Press("f");
  rig.Press("l");
  rig.Press(rig::Enter);
  rig.Press(std::string(1, target));
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The highlighted entries of a window (rows first..first+9) as "NN. NAME" texts.
std::vector<std::string> Highlighted(const Rig& rig, int firstRow) {
  // Looks at the fifty places where an entry can stand, five columns 16 apart in ten rows, and
  // takes the eleven characters behind an opening marker. Returning a list rather than one entry
  // lets a test notice a missing highlight as well as a second one left behind.
  std::vector<std::string> found;
  for (int row = firstRow; row < firstRow + 10; ++row)
    for (int column = 2; column <= 66; column += 16)
      if (rig.Text(column, row, 1) == "»") found.push_back(rig.Text(column + 1, row, 11));
  return found;
}

TEST(BankMode, FirstEntryShowsTheLibraryInBothWindows) {
  auto rig = InBankMode();
  // The widths add up to the colour runs checked next: 8 characters and 24 blanks fill columns 1
  // to 32, the label takes 33 to 38, 16 blanks reach 54, and the last 26 characters end at column
  // 80.
  EXPECT_EQ(rig->Row(1), "» TAINIT" + Blanks(24) + "«Edit»" + Blanks(16) +
                             "TALVO v4.0   Channel: 01  ");
  // Attributes are in hex. The marker's E9 is the label's 69 with the blink bit (80h) set, which
  // is how the selected window is told from the other.
  EXPECT_EQ(rig->AttrRuns(1), "1:E9 2-32:60 33-38:69 39-54:60 55-64:63 65-80:60");
  EXPECT_EQ(rig->Row(2),
            "█»00. PATCH00 «   10. PATCH10     20. PATCH20     30. PATCH30     40. PATCH40  █");
  EXPECT_EQ(rig->AttrRuns(2), "1:06 2-15:1F 16-79:07 80:06");
  EXPECT_EQ(rig->Row(11),
            "█ 09. PATCH09     19. PATCH19     29. PATCH29     39. PATCH39     49. PATCH49  █");
  EXPECT_EQ(rig->Row(12), Blanks(80));
  EXPECT_EQ(rig->AttrRuns(12), "1-80:60");
  EXPECT_EQ(rig->Row(13), "  TAINIT" + Blanks(22) + "«Reference»" + Blanks(39));
  EXPECT_EQ(rig->AttrRuns(13), "1-2:67 3-30:60 31-41:6C 42-80:60");
  EXPECT_EQ(rig->Row(14),
            "█»00. PATCH00 «   10. PATCH10     20. PATCH20     30. PATCH30     40. PATCH40  █");
  EXPECT_EQ(rig->AttrRuns(14), "1:06 2-15:4F 16-79:07 80:06");
  EXPECT_EQ(rig->Row(24),
            "  F1∙Select Edit  F3∙Files        F5∙             F7∙Listen       F9∙Dual Off   ");
  EXPECT_EQ(rig->Row(25),
            "  F2∙Select Ref.  F4∙Send Patch   F6∙Copy Patch   F8∙Options      F10∙Help      ");
  EXPECT_EQ(rig->AttrRuns(24), "1-80:60");

  // F2 moves the blinking marker to the reference title; the windows stay as they are.
  rig->Press(rig::F2);
  // Nine characters are enough: columns 1 and 2 now form one run of 67, so the blinking cell has
  // gone from the edit title.
  EXPECT_EQ(rig->AttrRuns(1).substr(0, 9), "1-2:67 3-");
  EXPECT_EQ(rig->Text(1, 13, 2), "» ");
  EXPECT_EQ(rig->Attr(1, 13), 0xEC);
  EXPECT_EQ(rig->AttrRuns(14), "1:06 2-15:4F 16-79:07 80:06");
  // F5 does nothing here.
  const std::string screen = rig->Screen();
  rig->Press(rig::F5);
  EXPECT_EQ(rig->Screen(), screen);
}

TEST(BankMode, MonochromeForms) {
  rig::Options options;
  // Mode 7 is the BIOS's monochrome text mode. The coloured bars and cursor entries then fall back
  // to inverse 70 and the plain entries and side bars to normal 07, which is why the right side
  // bar merges into the run 16-80. The selected marker keeps its blink bit, giving F0.
  options.biosVideoMode = 7;
  Rig rig(options);
  rig.WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  rig.Start();
  rig.Press("b");
  EXPECT_EQ(rig.AttrRuns(1), "1:F0 2-80:70");
  EXPECT_EQ(rig.AttrRuns(2), "1:07 2-15:70 16-80:07");
  EXPECT_EQ(rig.AttrRuns(13), "1-80:70");
  EXPECT_EQ(rig.AttrRuns(14), "1:07 2-15:70 16-80:07");
}

TEST(BankMode, PlainEntriesLeaveNoMarkersBehind) {
  auto rig = InBankMode();
  rig->Press(rig::Down);
  EXPECT_EQ(rig->Row(2),
            "█ 00. PATCH00     10. PATCH10     20. PATCH20     30. PATCH30     40. PATCH40  █");
  EXPECT_EQ(rig->AttrRuns(2), "1:06 2-79:07 80:06");
  EXPECT_EQ(rig->Text(2, 3, 14), "»01. PATCH01 «");
  // From 01, Right goes to 11; PgDn then moves the window to start at 10 and puts the cursor on
  // its first entry. Row 2 must therefore hold the one pair of markers, and the other rows none
  // from the two earlier cursor places.
  rig->Press(rig::Right + rig::PgDn);  // a move along the row, then a scroll
  for (int row = 2; row <= 11; ++row) {
    EXPECT_EQ(Count(rig->Row(row), "»") + Count(rig->Row(row), "«"), row == 2 ? 2 : 0)
        << rig->Screen();
  }
}

TEST(BankMode, CursorAndScrollKeysInOneWindowOrBoth) {
  struct Case {
    const char* name;
    std::string keys;
    int editStart, editCursor, refStart, refCursor;
  };
  // Six pages of ten bring the window to 60, where its fifty entries run from 60 to 99 and on
  // through 00 to 09. Cursor moves in that window have to cross the end of the bank.
  const std::string pgDn6 = Repeat(rig::PgDn, 6);
  // Expected numbers are taken modulo 100. In the window at 60, Up from its head goes to the
  // fiftieth entry, 60 + 49 = 109, so 9; Left from 65 goes four columns on, 65 + 40 = 105, so 5.
  // Five presses of + and a PgUp give 5 - 10 = -5, so 95.
  const Case cases[] = {
      {"Up from the head of the window", pgDn6 + rig::Up, 60, 9, 0, 0},
      {"Left wraps to the fifth column", pgDn6 + Repeat(rig::Down, 5) + rig::Left, 60, 5, 0, 0},
      {"Right wraps to the first column", pgDn6 + Repeat(rig::Down, 5) + rig::Left + rig::Right,
       60, 65, 0, 0},
      {"Down from the foot of the window", pgDn6 + rig::Up + rig::Down, 60, 60, 0, 0},
      {"Down from the foot of a column", Repeat(rig::Down, 10), 0, 10, 0, 0},
      {"PgUp below ten", Repeat("+", 5) + rig::PgUp, 95, 95, 0, 0},
      {"minus from 0", "-", 99, 99, 0, 0},
      {"equals as plus", "==", 2, 2, 0, 0},
      {"End", rig::Down + rig::End, 50, 50, 0, 0},
      {"Home", rig::End + rig::Down + rig::Home, 0, 0, 0, 0},
      {"R selects the reference window", "r" + rig::Down + rig::PgDn, 0, 0, 10, 10},
      {"E selects the edit window again", "r" + rig::Down + "e" + rig::Down, 0, 1, 0, 1},
      {"F1 and F2", rig::F2 + rig::End + rig::F1 + rig::Up, 0, 49, 50, 50},
      {"dual mode moves both cursors", "d" + rig::Down + rig::Right, 0, 11, 0, 11},
      {"dual mode scrolls both from their own starts",
       "r+++" + rig::F9 + rig::PgDn + rig::Down, 10, 11, 13, 14},
      {"dual mode off again", "dd" + rig::Down, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh rig for each case, since window starts, cursors, selection and dual mode would
    // otherwise carry over into the next one.
    auto rig = InBankMode();
    rig->Press(c.keys);
    const BankState& b = rig->State().bank;
    EXPECT_EQ(b.EditWindowStart, c.editStart) << c.name;
    EXPECT_EQ(b.EditCursor, c.editCursor) << c.name;
    EXPECT_EQ(b.ReferenceWindowStart, c.refStart) << c.name;
    EXPECT_EQ(b.ReferenceCursor, c.refCursor) << c.name;
    // The screen: each window starts at its start and highlights its cursor, once.
    char editStart[4], refStart[4];
    std::snprintf(editStart, sizeof editStart, "%02d", c.editStart);
    std::snprintf(refStart, sizeof refStart, "%02d", c.refStart);
    EXPECT_EQ(rig->Text(3, 2, 2), editStart) << c.name;
    EXPECT_EQ(rig->Text(3, 14, 2), refStart) << c.name;
    auto entry = [](int n) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02d. PATCH%02d", n, n);
      return std::string(buf);
    };
    // Comparing with a list of exactly one entry also fails when an old highlight was not erased
    // or when none is drawn.
    EXPECT_EQ(Highlighted(*rig, 2), std::vector<std::string>{entry(c.editCursor)})
        << c.name << "\n" << rig->Screen();
    EXPECT_EQ(Highlighted(*rig, 14), std::vector<std::string>{entry(c.refCursor)})
        << c.name << "\n" << rig->Screen();
    // The entry's place in the window, counted down the columns. With start 60 and cursor 9 it is
    // (9 - 60 + 100) % 100 = 49, which gives column 2 + 16 * 4 = 66 and row 2 + 9 = 11.
    const int editPosition = (c.editCursor - c.editStart + 100) % 100;
    EXPECT_EQ(rig->Text(2 + 16 * (editPosition / 10), 2 + editPosition % 10, 1), "»") << c.name;
    const int refPosition = (c.refCursor - c.refStart + 100) % 100;
    EXPECT_EQ(rig->Text(2 + 16 * (refPosition / 10), 14 + refPosition % 10, 1), "»") << c.name;
  }
}

TEST(BankMode, EditCursorMovesSendProgramChangesReferenceMovesDoNot) {
  auto rig = InBankMode();
  rig->Press(rig::Down + rig::Right);
  auto messages = rig->Wire().SentMessages();
  ASSERT_GE(messages.size(), 2u);
  // C0 is a program change on the first MIDI channel and the second byte is the patch: Down went
  // to 01, Right to 11. Counting from the end leaves out anything sent before these two keys.
  EXPECT_EQ(messages[messages.size() - 2], (Bytes{0xC0, 1}));
  EXPECT_EQ(messages.back(), (Bytes{0xC0, 11}));
  const std::size_t before = rig->Wire().Sent().size();
  rig->Press("r" + rig::Down + rig::PgDn);
  EXPECT_EQ(rig->Wire().Sent().size(), before);
}


// Moves the reference cursor to 12 and the edit cursor to 40 (the fifth column's head).
void PickReference12AndEdit40(Rig& rig) {
  // Twelve Downs run past the foot of the first column into the second; four Rights go 10, 20, 30,
  // 40. The edit window is left selected. A failed ASSERT here returns from this helper alone, not
  // from the test that called it.
  rig.Press("r" + Repeat(rig::Down, 12) + "e" + Repeat(rig::Right, 4));
  ASSERT_EQ(rig.State().bank.ReferenceCursor, 12);
  ASSERT_EQ(rig.State().bank.EditCursor, 40);
}

TEST(BankMode, CopyGivesTheEditSlotTheReferencePatchUnderItsOwnNumber) {
  struct Case {
    const char* name;
    void (*damage)(std::span<std::uint8_t> slot40);
  };
  // The damage is done to the destination, slot 40. A copy replaces that slot whole, so the
  // outcome has to be the same whatever it held before.
  const Case cases[] = {
      {"a proper dump", [](std::span<std::uint8_t>) {}},
      {"a zero-filled slot", [](std::span<std::uint8_t> s) { std::fill(s.begin(), s.end(), 0); }},
      {"a dump filed under another number", [](std::span<std::uint8_t> s) { s[4] = 41; }},
      {"a dump without its F7", [](std::span<std::uint8_t> s) { s[274] = 0; }},
  };
  const BankImage reference = ReferenceLibrary();
  for (const Case& c : cases) {
    BankImage edit = rig::NumberedBank();
    c.damage(Slot(edit, 40));
    auto rig = InBankMode(edit);
    LoadFirstFile(*rig, 'r');
    ASSERT_EQ(rig->State().disk.ReferenceName, "REF.TAV") << c.name;
    PickReference12AndEdit40(*rig);
    rig->Press("c");

    const LibraryState& lib = rig->State().library;
    // The expected bank starts from the damaged edit bank, takes slot 12 of the reference whole,
    // and then changes one byte: the number, which came over as 12 and has to name the slot it now
    // sits in.
    BankImage expected = edit;
    BankImage ref = reference;
    std::copy(Slot(ref, 12).begin(), Slot(ref, 12).end(), Slot(expected, 40).begin());
    Slot(expected, 40)[kDumpNumberOffset] = 40;
    EXPECT_TRUE(lib.EditBank == expected) << c.name;  // no other byte changed
    const auto slot = std::span(lib.EditBank).subspan(PatchOffset(40), kPatchDumpSize);
    // The checksum came over from slot 12 unaltered and the dump still has to pass, although its
    // number byte went from 12 to 40.
    EXPECT_TRUE(CheckDump(slot).Ok()) << c.name << ": " << DefectText(CheckDump(slot).defect);
    EXPECT_EQ(slot[kDumpNumberOffset], 40) << c.name;
    // Names are padded with blanks to eight characters. Patches 00 and 41 show that the name table
    // changed for the copied slot and not for the first entry or the next one.
    EXPECT_EQ(rig::NameOf(lib.PatchNames[40]), "REF12   ") << c.name;
    EXPECT_EQ(rig::NameOf(lib.PatchNames[0]), "PATCH00 ") << c.name;
    EXPECT_EQ(rig::NameOf(lib.PatchNames[41]), "PATCH41 ") << c.name;
    EXPECT_TRUE(lib.LibraryModified) << c.name;
    EXPECT_EQ(rig->Text(1, 1, 14), "» TAINIT.TAV *") << c.name;
    EXPECT_EQ(rig->Text(66, 2, 14), "»40. REF12   «") << c.name;
    // The last message is a program change to 40, not a dump of the patch that was copied.
    EXPECT_EQ(rig->Wire().SentMessages().back(), (Bytes{0xC0, 40})) << c.name;

    // Back on the main screen: whole again, with the copy and the " *".
    rig->Press(rig::Esc);
    EXPECT_EQ(rig->Row(1).substr(0, 10), "  TAINIT *") << c.name;
    EXPECT_EQ(rig->Text(35, 3, 11), "40. REF12  ") << c.name;
    for (int row = 2; row <= 23; ++row) {
      EXPECT_EQ(rig->Text(1, row, 1) + rig->Text(80, row, 1), "██") << c.name << " row " << row;
    }
    EXPECT_EQ(rig->State().shell.LastKey, 0) << c.name;
    // The load above went to the reference bank, yet after leaving bank mode the load target has
    // to stand at the edit bank.
    EXPECT_EQ(rig->State().disk.LoadTarget, LoadTargetValue::EditBank) << c.name;
  }
}

TEST(BankMode, CopyFromASlotThatHoldsNoDumpChangesNothingAndSoundsTheErrorTone) {
  struct Case {
    const char* name;
    void (*damage)(std::span<std::uint8_t> slot12);
  };
  // Apart from the zero-filled slot, each row changes a single byte of a good dump. 10h is the
  // smallest value that no longer fits a nibble, and flipping the lowest checksum bit is sure to
  // give a different sum.
  const Case cases[] = {
      {"zero-filled", [](std::span<std::uint8_t> s) { std::fill(s.begin(), s.end(), 0); }},
      {"a nibble above 0Fh", [](std::span<std::uint8_t> s) { s[30] = 0x10; }},
      {"no header", [](std::span<std::uint8_t> s) { s[0] = 0; }},
      {"another maker's header", [](std::span<std::uint8_t> s) { s[1] = 0x41; }},
      {"no F7", [](std::span<std::uint8_t> s) { s[274] = 0; }},
      {"the number byte of another slot", [](std::span<std::uint8_t> s) { s[4] = 13; }},
      {"a number byte above 99", [](std::span<std::uint8_t> s) { s[4] = 100; }},
      {"a wrong checksum", [](std::span<std::uint8_t> s) { s[273] ^= 1; }},
  };
  for (const Case& c : cases) {
    BankImage edit = rig::NumberedBank();
    c.damage(Slot(edit, 12));  // the reference bank starts as a copy of the edit bank
    auto rig = InBankMode(edit);
    PickReference12AndEdit40(*rig);
    // The names and the screen are recorded after the cursor moves, so that what is compared later
    // is the effect of the C key alone. Clearing the tones makes the first one in the list belong
    // to the refusal too.
    const PatchNameTable names = rig->State().library.PatchNames;
    const std::string screen = rig->Screen();
    rig->ClearTones();
    rig->Press("c");
    const LibraryState& lib = rig->State().library;
    EXPECT_TRUE(lib.EditBank == edit) << c.name;
    EXPECT_TRUE(lib.PatchNames == names) << c.name;
    EXPECT_FALSE(lib.LibraryModified) << c.name;
    // The refusal is said over the key bar until it goes by itself; then nothing has changed.
    EXPECT_EQ(Trim(rig->Row(24)), "  Reference 12 holds no whole patch dump") << c.name;
    rig->Pass(kNoticeMicros);
    EXPECT_EQ(rig->Screen(), screen) << c.name;
    ASSERT_FALSE(rig->Tones().empty()) << c.name;
    // The first two tones fix the start and the step of ErrorSweep: 3000 Hz, then 100 Hz higher, 2
    // ms each.
    EXPECT_EQ(rig->Tones().front(), (rig::Tone{3000, 2})) << c.name;
    EXPECT_EQ(rig->Tones()[1], (rig::Tone{3100, 2})) << c.name;
  }
}

TEST(BankMode, WithoutALibraryNothingIsCopiedOrSent) {
  auto rig = InBankMode();
  // As a load that left no library would: the edit bank then holds nothing to keep.
  rig->State().library.LibraryName = " ";
  const BankImage before = rig->State().library.EditBank;
  const std::size_t sent = rig->Wire().Sent().size();
  // Both keys of both commands: C and F6 copy, S and F4 send. The cursor stays where it is, so not
  // even a program change may add to the bytes counted before.
  rig->Press("c" + rig::F6 + "s" + rig::F4);
  EXPECT_TRUE(rig->State().library.EditBank == before);
  EXPECT_FALSE(rig->State().library.LibraryModified);
  EXPECT_EQ(rig->Wire().Sent().size(), sent);
}

TEST(BankMode, SendKeysSendTheEditPatchAtTheCursor) {
  for (const std::string& key : {std::string("s"), rig::F4}) {
    auto rig = InBankMode();
    // The two cursors are set apart, reference on 02 and edit on 03, so that sending from the
    // wrong window would show as a different dump.
    rig->Press("r" + rig::Down + rig::Down + "e" + Repeat(rig::Down, 3));
    rig->Press(key);
    BankImage bank = rig::NumberedBank();
    const auto slot = Slot(bank, 3);
    // The expected message is the slot's bytes in full, taken from a newly built bank that the
    // program has not touched.
    EXPECT_EQ(rig->Wire().SentMessages().back(), Bytes(slot.begin(), slot.end()));
  }
}

TEST(BankMode, LoadingEitherBankThroughTheFileMenu) {
  auto rig = InBankMode();
  // Loading the reference bank has to change the lower title and list and leave the upper ones
  // alone, which the next four checks compare.
  LoadFirstFile(*rig, 'r');
  EXPECT_EQ(rig->Text(1, 13, 6), "  REF ");
  EXPECT_EQ(rig->Text(2, 14, 14), "»00. REF00   «");
  EXPECT_EQ(rig->Text(2, 2, 14), "»00. PATCH00 «");
  EXPECT_EQ(rig->Text(1, 1, 8), "» TAINIT");

  // An unsaved copy, then the edit bank from disk: the question first, then the new names.
  rig->Press("c");
  ASSERT_TRUE(rig->State().library.LibraryModified);
  // The same keys as LoadFirstFile, written out because the unsaved copy brings up a question that
  // has to be checked before it is answered.
  rig->Press("f");
  rig->Press("l");
  rig->Press(rig::Enter);
  rig->Press("e");
  EXPECT_NE(rig->Screen().find("Edit Buffer (TAINIT.TAV) has not been saved!"), std::string::npos)
      << rig->Screen();
  // N gives up the unsaved copy and lets the load go on: the edit bank then has the new file's
  // name and patch names and counts as unmodified.
  rig->Press("n");
  const LibraryState& lib = rig->State().library;
  EXPECT_EQ(lib.LibraryName, "REF.TAV");
  EXPECT_FALSE(lib.LibraryModified);
  EXPECT_EQ(rig::NameOf(lib.PatchNames[7]), "REF07   ");
  EXPECT_EQ(rig->Text(1, 1, 6), "» REF ");
  EXPECT_EQ(rig->Text(2, 2, 14), "»00. REF00   «");
  EXPECT_EQ(rig->Text(3, 24, 14), "F1∙Select Edit");
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Row(1).substr(0, 6), "  REF ");
}

TEST(BankMode, AFailedLoadKeepsBothBanksAndRedrawsTheScreen) {
  for (char target : {'e', 'r'}) {
    auto rig = InBankMode();
    // Sorting before REF.TAV makes this the file that LoadFirstFile picks, with no change to its
    // keys.
    rig->WriteFile("BAD.TAV", Bytes(1000, 0xF0));  // lists first; far too short
    const std::string screen = rig->Screen();
    // Both banks are copied by value here; a reference would follow the program's own bank and
    // compare it with itself.
    const BankImage edit = rig->State().library.EditBank;
    const BankImage reference = *rig->State().disk.ReferenceBank;
    LoadFirstFile(*rig, target);
    EXPECT_NE(rig->Screen().find("Invalid file format!"), std::string::npos) << rig->Screen();
    rig->Press(" ");
    EXPECT_EQ(rig->Screen(), screen) << target;
    EXPECT_EQ(rig->State().library.LibraryName, "TAINIT.TAV") << target;
    EXPECT_EQ(rig->State().disk.ReferenceName, "TAINIT.TAV") << target;
    EXPECT_TRUE(rig->State().library.EditBank == edit) << target;
    EXPECT_TRUE(*rig->State().disk.ReferenceBank == reference) << target;
    // Both windows still take their keys.
    rig->Press("c" + rig::Down + "r" + rig::Down);
    EXPECT_TRUE(rig->State().library.LibraryModified) << target;
    EXPECT_EQ(rig->State().bank.ReferenceCursor, 1) << target;
  }
}

TEST(BankMode, TheReferenceBankIsKeptFromOneVisitToTheNext) {
  auto rig = InBankMode();
  LoadFirstFile(*rig, 'r');
  // Leaves the reference window selected, scrolled to 10 with its cursor on 11, and dual mode on,
  // so that each of these has something to be reset from on the next visit.
  rig->Press("r" + rig::PgDn + rig::Down + "d");
  rig->Press(rig::Esc);
  ASSERT_EQ(rig->Row(1).substr(0, 8), "  TAINIT");
  // The memory is held now: a machine that has run short does not cost the next visit.
  rig->GetDos().LimitMemory(1000);
  rig->Press(rig::F5);
  const BankState& b = rig->State().bank;
  // Selection, window start, cursor and dual mode begin afresh, while the loaded bank and its name
  // stay.
  EXPECT_EQ(b.SelectedWindow, BankWindow::Edit);
  EXPECT_EQ(b.ReferenceWindowStart, 0);
  EXPECT_EQ(b.ReferenceCursor, 0);
  EXPECT_FALSE(b.DualMode);
  EXPECT_EQ(rig->Text(1, 13, 6), "  REF ");
  EXPECT_EQ(rig->Text(2, 14, 14), "»00. REF00   «");
  EXPECT_EQ(rig->Text(1, 1, 1), "»");
  EXPECT_EQ(rig->Text(67, 24, 11), "F9∙Dual Off");
}

TEST(BankMode, WithoutMemoryForTheReferenceBankItIsNotEntered) {
  Rig rig;
  rig.WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  rig.Start();
  // Kept so that closing the error box can be shown to bring back the main screen as it was.
  const std::string mainScreen = rig.Screen();
  rig.GetDos().LimitMemory(20000);
  rig.Press("b");
  const std::string box = rig.Screen();
  EXPECT_NE(box.find("DOS error: Not enough memory."), std::string::npos) << box;
  EXPECT_NE(box.find("Additional 30K required."), std::string::npos) << box;
  EXPECT_NE(box.find("20000 20000"), std::string::npos) << box;
  rig.Press(" ");
  EXPECT_EQ(rig.Screen(), mainScreen);
  // The failed attempt must leave neither a bank nor a name; a single blank is the name's empty
  // form.
  EXPECT_FALSE(rig.State().disk.ReferenceBank);
  EXPECT_EQ(rig.State().disk.ReferenceName, " ");
  rig.Press(rig::Down);  // the main screen's keys still work
  EXPECT_EQ(rig.State().library.CurrentPatch, 1);

  // A limit of 0 lifts the restriction, and the key that was refused now enters bank mode: the
  // earlier failure left nothing in the way.
  rig.GetDos().LimitMemory(0);
  rig.Press("b");
  EXPECT_EQ(rig.Text(33, 1, 6), "«Edit»");
}



TEST(BankMode, KeyTableAgreesWithTheHelpWindowAndTheKeyBar) {
  // Three keys open the same window and are checked for its main lines; the full comparison with
  // the key table is made once, for F10.
  for (const std::string& key : {rig::F10, std::string("h"), std::string("?")}) {
    auto rig = InBankMode();
    const std::string screen = rig->Screen();
    rig->Press(key);
    // The window's text starts at column 8, row 2; its lines are written from column 5.
    EXPECT_EQ(Trim(rig->Text(12, 2, 60)), "Bank Edit Cursor/Keypad Commands") << key;
    // Line n of the window is on screen row 1 + n, and its column 5 is screen column 8 + 5 - 1 =
    // 12. In the same way the second column, at 48, starts at 55. Blank lines between the groups
    // are dropped, and the prompt on row 24 lies below the lines gathered here.
    std::vector<std::string> shown;
    for (int line = 3; line <= 19; ++line)
      if (std::string text = Trim(rig->Text(12, 1 + line, 60)); !text.empty())
        shown.push_back(text);
    // Lines 20 to 22 hold two columns, the second from column 48 of the window.
    for (int line = 20; line <= 22; ++line)
      for (const std::string& text :
           {Trim(rig->Text(12, 1 + line, 43)), Trim(rig->Text(55, 1 + line, 18))})
        if (!text.empty()) shown.push_back(text);
    // The first line of each group, where the help puts it.
    EXPECT_EQ(Trim(rig->Text(12, 4, 60)), "→ ↑ ← ↓     Select Patch") << key;
    EXPECT_EQ(Trim(rig->Text(12, 11, 60)), "C - Copy patch from reference bank to edit bank")
        << key;
    EXPECT_EQ(Trim(rig->Text(12, 24, 40)), "Any key to continue ►") << key;
    rig->Press(rig::Enter);
    EXPECT_EQ(rig->Screen(), screen) << key;
    if (key != rig::F10) continue;

    std::vector<std::string> listed;
    // Several keys may share one help line, so a text is listed the first time it turns up. The
    // function keys are left out because they are compared with the key bar further down.
    std::set<std::string> seen;
    for (const KeyBinding<Talvo>& row : BankKeyBindings())
      if (row.help && !IsFunctionKey(row.key) && seen.insert(row.help).second)
        listed.push_back(Cp437ToUtf8(row.help));
    // Both lists are sorted, so the texts have to agree but their order in the table and in the
    // window need not.
    std::sort(shown.begin(), shown.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(shown, listed);
    // Each function key's row names its label on the bar.
    std::map<std::string, std::string> bar;
    for (int row = 24; row <= 25; ++row) {
      const std::string text = rig->Row(row);
      for (std::size_t at = text.find('F'); at != std::string::npos; at = text.find('F', at + 1)) {
        const std::size_t dot = text.find("∙", at);
        // An F inside a label, as in Files, has no dot close behind it and is passed over. The
        // greatest distance for a real key is 3, in F10.
        if (dot == std::string::npos || dot - at > 3) continue;
        // A label ends at the first two blanks in a row, so the single blank in "Select Edit"
        // stays in it. The dot takes three bytes in UTF-8, hence the 3. For F5 the blanks follow
        // the dot at once and the label comes out empty.
        const std::size_t end = text.find("  ", dot);
        bar[text.substr(at, dot - at)] = Trim(text.substr(dot + 3, end - dot - 3));
      }
    }
    // F5 does nothing here: its row keeps its slot blank.
    for (const KeyBinding<Talvo>& row : BankKeyBindings()) {
      if (!IsFunctionKey(row.key)) continue;
      // The function keys' scan codes follow one another, so the distance from F1 plus one is the
      // key's number.
      const std::string name = "F" + std::to_string(row.key.code - scan::F1 + 1);
      ASSERT_TRUE(bar.count(name)) << name;
      EXPECT_EQ(bar[name], Trim(BarLabelOf(row, rig->State()))) << name;
      // Matched labels are taken out, so the empty map checked after the loop shows that the bar
      // names no key without a row in the table. A second row for the same key would fail the
      // count above.
      bar.erase(name);
    }
    EXPECT_EQ(bar, (std::map<std::string, std::string>{}));
    EXPECT_EQ(rig->Text(67, 24, 11), "F9∙Dual Off");
  }
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// A library named by a long path: each title's name is cut before its label, keeping the end
// that names the file, and the mark of unsaved changes stays beside it, never past the label.
TEST(BankMode, LongLibraryNamesAreCutBeforeTheLabels) {
  // The path is far longer than either title's room. The edit name has 29 columns between the
  // marker and the blank before the label at 33; the reference label starts two columns earlier,
  // at 31, so its name keeps two characters fewer.
  const std::string dir = "a-library-folder-with-a-long-name";
  const std::string file = dir + "/MY-BIGGEST-LIBRARY.TAV";
  rig::Options options;
  options.args = {file};
  Rig rig(options);
  std::filesystem::create_directories(rig.Dir() / dir);
  rig.WriteFile(rig.Dir() / file, rig::Bytes(rig::NumberedBank()));
  rig.Start();
  rig.Press("b");
  const std::string product = "TALVO v4.0   Channel: 01  ";
  EXPECT_EQ(rig.Row(1), "» ...ng-name/MY-BIGGEST-LIBRARY «Edit»" + Blanks(16) + product);
  // The same runs as with a short name: the cut keeps the label and everything to its right in
  // place.
  EXPECT_EQ(rig.AttrRuns(1), "1:E9 2-32:60 33-38:69 39-54:60 55-64:63 65-80:60");
  EXPECT_EQ(rig.Row(13), "  ...-name/MY-BIGGEST-LIBRARY «Reference»" + Blanks(39));
  EXPECT_EQ(rig.AttrRuns(13), "1-2:67 3-30:60 31-41:6C 42-80:60");
  rig.Press("c");  // the reference slot holds a whole dump: the library is changed
  ASSERT_TRUE(rig.State().library.LibraryModified);
  // Once changed, the title shows the extension and the mark. Name and " *" share the same 29
  // columns, 27 + 2, so more of the directory is cut away and the label still starts at 33.
  EXPECT_EQ(rig.Row(1), "» ...e/MY-BIGGEST-LIBRARY.TAV * «Edit»" + Blanks(16) + product)
      << rig.Screen();
  EXPECT_EQ(rig.AttrRuns(1), "1:E9 2-32:60 33-38:69 39-54:60 55-64:63 65-80:60");
}

}  // namespace
}  // namespace talvo
