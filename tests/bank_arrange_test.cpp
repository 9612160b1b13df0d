// Bank mode's arranging: swapping two edit slots, marking a range of reference patches and
// copying it over the edit bank from the edit cursor (slots without a whole dump skipped and
// counted), and undo and redo of it all in bank mode, one step a range.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/library.h"
#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"
#include "ui/prompts.h"

namespace talvo {
namespace {

using rig::Rig;

const std::string kCtrlZ = "\x1A", kCtrlY = "\x19";

std::string Repeat(const std::string& keys, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += keys;
  return out;
}

std::string Notice(const Rig& rig) { return rig::Trim(rig.Text(3, 24, 78)); }

std::span<const std::uint8_t> SlotOf(const BankImage& bank, int n) {
  return std::span(bank).subspan(PatchOffset(n), kPatchDumpSize);
}
std::vector<std::uint8_t> Data(const BankImage& bank, int n) {
  const auto slot = SlotOf(bank, n);
  return {slot.begin() + kDumpDataOffset, slot.begin() + kPatchChecksumOffset};
}

// Reference patch n is named "REF" and its two digits; slot 3 holds no dump (zeros).
BankImage Reference() {
  BankImage bank = rig::NamedBank([](int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "REF%02d", n);
    return std::string(buf);
  });
  std::fill_n(bank.begin() + static_cast<long>(PatchOffset(3)), kPatchDumpSize, 0);
  return bank;
}

// Bank mode over TAINIT.TAV (PATCH00 ...) with REF.TAV loaded as the reference bank.
std::unique_ptr<Rig> InBankMode() {
  auto rig = std::make_unique<Rig>();
  rig->WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  rig->WriteFile("REF.TAV", rig::Bytes(Reference()));
  rig->Start();
  rig->Press("b" + std::string("fl") + rig::Enter + "r");
  return rig;
}

// The screen cell of an entry of the edit window (rows 2..11) or the reference's (14..23),
// both starting at patch 00.
int ColumnOf(int n) { return 2 + 16 * (n / 10); }
int EditRow(int n) { return 2 + n % 10; }
int ReferenceRow(int n) { return 14 + n % 10; }

TEST(BankArrange, SwapTwoEditSlotsThenUndoAndRedoInBankMode) {
  auto rig = InBankMode();
  const BankImage before = rig->State().library.EditBank;
  rig->Press(Repeat(rig::Down, 2) + "w" + Repeat(rig::Down, 3));
  // The marked patch keeps its colour while the cursor is elsewhere.
  EXPECT_EQ(rig->Text(ColumnOf(2), EditRow(2), 14), " 02. PATCH02  ") << rig->Screen();
  EXPECT_EQ(rig->Attr(ColumnOf(2) + 1, EditRow(2)), 0x5F);
  EXPECT_EQ(rig->Attr(ColumnOf(3) + 1, EditRow(3)), 0x07);
  rig->Press("w");
  const BankImage& after = rig->State().library.EditBank;
  for (int n = 0; n < kPatchCount; ++n) {
    const int was = n == 2 ? 5 : n == 5 ? 2 : n;
    EXPECT_EQ(Data(after, n), Data(before, was)) << n;
    EXPECT_EQ(after[PatchOffset(n) + kDumpNumberOffset], n) << n;
    EXPECT_TRUE(PatchChecksumOk(SlotOf(after, n))) << n;
  }
  EXPECT_EQ(rig->Text(ColumnOf(2), EditRow(2), 14), " 02. PATCH05  ");
  EXPECT_EQ(rig->Attr(ColumnOf(2) + 1, EditRow(2)), 0x07);
  EXPECT_EQ(rig->Text(ColumnOf(5), EditRow(5), 14), "»05. PATCH02 «");
  EXPECT_NE(rig->Row(1).find("TAINIT.TAV *"), std::string::npos) << rig->Row(1);

  rig->Press(kCtrlZ);
  EXPECT_EQ(rig->State().library.EditBank, before);
  EXPECT_EQ(Notice(*rig), "Undone: swap of patches 02 and 05");
  EXPECT_EQ(rig->Text(ColumnOf(2), EditRow(2), 14), " 02. PATCH02  ");
  EXPECT_EQ(rig->Row(1).find(" *"), std::string::npos) << rig->Row(1);
  rig->Press(kCtrlY);
  EXPECT_EQ(rig->State().library.EditBank, after);
  EXPECT_EQ(Notice(*rig), "Redone: swap of patches 02 and 05");
}

TEST(BankArrange, ARangeOfReferencePatchesIsCopiedFromTheEditCursorAsOneStep) {
  auto rig = InBankMode();
  const BankImage before = rig->State().library.EditBank;
  const BankImage reference = Reference();
  // M on reference 02, the cursor to 06, M: the range shows in the reference window.
  rig->Press(rig::F2 + Repeat(rig::Down, 2) + "m");
  EXPECT_EQ(Notice(*rig).substr(0, 26), "Range from reference 02: m");
  rig->Press(Repeat(rig::Down, 4) + "m");
  EXPECT_EQ(Notice(*rig).substr(0, 23), "Reference 02-06 marked:");
  for (int n = 1; n <= 7; ++n) {
    const bool marked = n >= 2 && n <= 5;  // 06 has the cursor's own colour
    EXPECT_EQ(rig->Attr(ColumnOf(n) + 1, ReferenceRow(n)), marked ? 0x5F : n == 6 ? 0x4F : 0x07)
        << n << "\n" << rig->Screen();
  }
  // The edit cursor to 40, K: 40..44 take reference 02..06 but 41, whose source holds none.
  rig->Press(rig::F1 + Repeat(rig::Right, 4) + "k");
  EXPECT_EQ(Notice(*rig), "Copied 4 patches, skipped 1 without a whole dump") << rig->Screen();
  const BankImage after = rig->State().library.EditBank;
  for (int n = 0; n < kPatchCount; ++n) {
    const auto slot = SlotOf(after, n);
    if (n >= 40 && n <= 44 && n != 41) {
      EXPECT_EQ(Data(after, n), Data(reference, n - 38)) << n;
    } else {
      EXPECT_TRUE(std::ranges::equal(slot, SlotOf(before, n))) << n;
    }
    EXPECT_EQ(slot[kDumpNumberOffset], n) << n;
    EXPECT_TRUE(PatchChecksumOk(slot)) << n;
  }
  EXPECT_EQ(rig::NameOf(rig->State().library.PatchNames[42]), "REF04   ");
  EXPECT_EQ(rig->Text(ColumnOf(42), EditRow(42), 14), " 42. REF04    ");
  // The marks go with the copy.
  EXPECT_EQ(rig->Attr(ColumnOf(2) + 1, ReferenceRow(2)), 0x07);

  // One undo takes back the whole range; redo puts it back.
  rig->Press(kCtrlZ);
  EXPECT_EQ(rig->State().library.EditBank, before);
  EXPECT_EQ(Notice(*rig), "Undone: copy of reference 02-06 to 40-44");
  EXPECT_EQ(rig->Text(ColumnOf(42), EditRow(42), 14), " 42. PATCH42  ");
  EXPECT_FALSE(rig->State().library.LibraryModified);
  rig->Press(kCtrlY);
  EXPECT_EQ(rig->State().library.EditBank, after);
  EXPECT_TRUE(rig->State().library.LibraryModified);
}

TEST(BankArrange, RangeCopyStopsAtTheLastSlotAndKWithoutARangeSaysSo) {
  auto rig = InBankMode();
  const BankImage before = rig->State().library.EditBank;
  rig->Press("k");
  EXPECT_EQ(Notice(*rig).substr(0, 15), "No range marked");
  EXPECT_EQ(rig->State().library.EditBank, before);
  // Reference 10..14 (M at 14 first, then 10: either order) from edit 98: 98 and 99 only.
  rig->Press(rig::F2 + rig::Right + Repeat(rig::Down, 4) + "m" + Repeat(rig::Up, 4) + "m");
  rig->Press(rig::F1 + rig::End + rig::Left + Repeat(rig::Down, 8));
  ASSERT_EQ(rig->State().bank.EditCursor, 98);
  rig->Press("k");
  EXPECT_EQ(Notice(*rig), "Copied 2 patches, 3 past patch 99 left out");
  const BankImage& after = rig->State().library.EditBank;
  for (int n = 0; n < kPatchCount; ++n) {
    if (n >= 98) {
      EXPECT_EQ(Data(after, n), Data(Reference(), n - 88)) << n;
    } else {
      EXPECT_TRUE(std::ranges::equal(SlotOf(after, n), SlotOf(before, n))) << n;
    }
  }
  rig->Press(kCtrlZ);
  EXPECT_EQ(Notice(*rig), "Undone: copy of reference 10-14 to 98-99");
  EXPECT_EQ(rig->State().library.EditBank, before);
}

}  // namespace
}  // namespace talvo
