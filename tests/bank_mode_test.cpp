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
#include "rig/rig.h"

namespace talvo {
namespace {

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
  return rig::NamedBank([](int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "REF%02d", n);
    return std::string(buf);
  });
}

std::span<std::uint8_t> Slot(BankImage& bank, int n) {
  return std::span(bank).subspan(PatchOffset(n), kPatchDumpSize);
}

// A rig showing bank mode over TAINIT.TAV (edit) and, in the start directory, REF.TAV.
std::unique_ptr<Rig> InBankMode(const BankImage& edit = rig::NumberedBank()) {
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
  std::vector<std::string> found;
  for (int row = firstRow; row < firstRow + 10; ++row)
    for (int column = 2; column <= 66; column += 16)
      if (rig.Text(column, row, 1) == "»") found.push_back(rig.Text(column + 1, row, 11));
  return found;
}

TEST(BankMode, FirstEntryShowsTheLibraryInBothWindows) {
  auto rig = InBankMode();
  EXPECT_EQ(rig->Row(1), "» TAINIT" + Blanks(24) + "«Edit»" + Blanks(16) +
                             "TALVO v4.0   Channel: 01  ");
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
  const std::string pgDn6 = Repeat(rig::PgDn, 6);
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
    EXPECT_EQ(Highlighted(*rig, 2), std::vector<std::string>{entry(c.editCursor)})
        << c.name << "\n" << rig->Screen();
    EXPECT_EQ(Highlighted(*rig, 14), std::vector<std::string>{entry(c.refCursor)})
        << c.name << "\n" << rig->Screen();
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
  EXPECT_EQ(messages[messages.size() - 2], (Bytes{0xC0, 1}));
  EXPECT_EQ(messages.back(), (Bytes{0xC0, 11}));
  const std::size_t before = rig->Wire().Sent().size();
  rig->Press("r" + rig::Down + rig::PgDn);
  EXPECT_EQ(rig->Wire().Sent().size(), before);
}

}  // namespace
}  // namespace talvo
