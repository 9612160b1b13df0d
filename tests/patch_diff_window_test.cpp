// Bank mode's V as a user meets it: the window of differences between the edit patch and the
// reference patch under the cursors (labels, both values marked, the count), scrolling a long
// list, Esc giving back the screen as it was, the refusal of a slot without a whole dump, and
// the key's line in the help window.
#include "bank/patch_diff_window.h"

#include <gtest/gtest.h>

#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"
#include "ui/notice.h"

namespace talvo {
namespace {

using rig::Rig;
using rig::Trim;

void SetParam(BankImage& bank, int slot, int n, int value) {
  const auto dump = std::span(bank).subspan(PatchOffset(slot), kPatchDumpSize);
  PatchValueTable values{};
  DecodePatchValues(dump, values);
  values[n].Value = static_cast<std::int16_t>(value);
  EncodePatchValues(values, dump);
}

// Bank mode over `edit` (the reference bank starts as its copy), the edit cursor on 0 and
// the reference cursor on 1.
std::unique_ptr<Rig> ComparingSlotsZeroAndOne(const BankImage& edit) {
  auto rig = std::make_unique<Rig>();
  rig->WriteFile("TAINIT.TAV", rig::Bytes(edit));
  rig->Start();
  rig->Press("b");
  rig->Press(rig::F2);
  rig->Press(rig::Down);
  rig->Press(rig::F1);
  return rig;
}

// Screen places of the window's text: it is framed at kDiffWindowLeft/Top, so its column c
// and line l stand at these cells.
int ScreenColumn(int c) { return kDiffWindowLeft + c; }
int ScreenRow(int line) { return kDiffWindowTop + line; }

struct ListRow {
  std::string label, edit, reference;
  bool operator==(const ListRow&) const = default;
};
std::ostream& operator<<(std::ostream& os, const ListRow& r) {
  return os << "{" << r.label << " | " << r.edit << " | " << r.reference << "}";
}

// The list rows shown, read from the screen.
std::vector<ListRow> ShownRows(const Rig& rig) {
  std::vector<ListRow> rows;
  for (int i = 0; i < kDiffListLines; ++i) {
    const int row = ScreenRow(kDiffFirstListLine + i);
    ListRow r{
        Trim(rig.Text(ScreenColumn(kDiffLabelColumn), row, kDiffEditColumn - kDiffLabelColumn)),
        Trim(rig.Text(ScreenColumn(kDiffEditColumn), row, kDiffReferenceColumn - kDiffEditColumn)),
        Trim(rig.Text(ScreenColumn(kDiffReferenceColumn), row, 18))};
    if (!r.label.empty()) rows.push_back(r);
  }
  return rows;
}

TEST(PatchDiffWindow, ShowsTheDifferingParametersWithTheirValuesMarked) {
  BankImage edit = rig::NumberedBank();
  SetParam(edit, 0, 21, 100), SetParam(edit, 1, 21, 40);    // VCF/VCA Frequency
  SetParam(edit, 0, 82, 1), SetParam(edit, 1, 82, 3);       // LFO 1 Waveform
  SetParam(edit, 0, 113, 10), SetParam(edit, 1, 113, -20);  // Matrix 4 Amount
  auto rig = ComparingSlotsZeroAndOne(edit);
  const std::string screen = rig->Screen();
  std::vector<std::string> attrs;
  for (int row = 1; row <= kScreenRows; ++row) attrs.push_back(rig->AttrRuns(row));

  rig->Press("v");
  EXPECT_EQ(Trim(rig->Text(ScreenColumn(kDiffLabelColumn), ScreenRow(1), 60)),
            "Edit 00 PATCH00   against  Reference 01 PATCH01")
      << rig->Screen();
  EXPECT_EQ(ShownRows(*rig), (std::vector<ListRow>{{"Name", "PATCH00", "PATCH01"},
                                                   {"VCF/VCA Frequency", "100", "40"},
                                                   {"LFO 1 Waveform", "Up Saw", "Square"},
                                                   {"Matrix 4 Amount", "10", "-20"}}))
      << rig->Screen();
  EXPECT_EQ(Trim(rig->Text(ScreenColumn(kDiffLabelColumn), ScreenRow(kDiffFooterLine), 60)),
            "3 of 126 differ   <Esc> Close");
  // Labels in the window's colour, both values marked.
  const int row = ScreenRow(kDiffFirstListLine + 1);
  EXPECT_EQ(rig->Attr(ScreenColumn(kDiffLabelColumn), row), kDiffWindowAttr);
  EXPECT_EQ(rig->Attr(ScreenColumn(kDiffEditColumn), row), kDiffValueAttr);
  EXPECT_EQ(rig->Attr(ScreenColumn(kDiffReferenceColumn) + 1, row), kDiffValueAttr);
  EXPECT_EQ(rig->Attr(ScreenColumn(kDiffEditColumn) + 3, row), kDiffWindowAttr);

  // Other keys leave it open; Esc gives the screen back as it was.
  rig->Press("x");
  rig->Press(rig::Enter);
  EXPECT_EQ(ShownRows(*rig).size(), 4u);
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Screen(), screen);
  for (int r = 1; r <= kScreenRows; ++r) EXPECT_EQ(rig->AttrRuns(r), attrs[r - 1]) << "row " << r;
  // Still in bank mode: V again opens it again.
  rig->Press("v");
  EXPECT_EQ(ShownRows(*rig).size(), 4u);
}

TEST(PatchDiffWindow, OnAMonochromeDisplayTheValuesAreInverse) {
  rig::Options options;
  options.biosVideoMode = kMonochromeVideoMode;
  Rig rig(options);
  BankImage edit = rig::NumberedBank();
  SetParam(edit, 0, 21, 100);
  rig.WriteFile("TAINIT.TAV", rig::Bytes(edit));
  rig.Start();
  rig.Press("b");
  rig.Press(rig::F2);
  rig.Press(rig::Down);
  rig.Press("v");
  const int row = ScreenRow(kDiffFirstListLine + 1);
  ASSERT_EQ(Trim(rig.Text(ScreenColumn(kDiffLabelColumn), row, 20)), "VCF/VCA Frequency")
      << rig.Screen();
  EXPECT_EQ(rig.Attr(ScreenColumn(kDiffLabelColumn), row), kNormalAttr);
  EXPECT_EQ(rig.Attr(ScreenColumn(kDiffEditColumn), row), kInverseAttr);
  EXPECT_EQ(rig.Attr(ScreenColumn(kDiffReferenceColumn), row), kInverseAttr);
}

TEST(PatchDiffWindow, EqualPatchesAreSaidToBeEqual) {
  auto rig = std::make_unique<Rig>();
  rig->WriteFile("TAINIT.TAV", rig::Bytes(rig::NamedBank([](int) { return std::string("SAME"); })));
  rig->Start();
  rig->Press("b");
  rig->Press("v");
  EXPECT_EQ(ShownRows(*rig), std::vector<ListRow>{});
  EXPECT_EQ(Trim(rig->Text(ScreenColumn(kDiffLabelColumn), ScreenRow(kDiffFooterLine), 60)),
            "The two patches are equal: 0 of 126 differ   <Esc> Close");
}

TEST(PatchDiffWindow, ALongListScrollsWithTheCursorKeys) {
  BankImage edit = rig::NumberedBank();
  // Seven number parameters of each envelope: Delay .. Amp Mod by Vel.
  for (int env = 0; env < 3; ++env)
    for (int k = 0; k < 7; ++k) SetParam(edit, 1, 50 + 10 * env + k, 5 + k);
  auto rig = ComparingSlotsZeroAndOne(edit);
  rig->Press("v");
  EXPECT_NE(Trim(rig->Text(ScreenColumn(kDiffLabelColumn), ScreenRow(kDiffFooterLine), 60))
                .find("21 of 126 differ"),
            std::string::npos);
  struct Step {
    std::string key, first, last;
  } steps[] = {
      {"", "Name", "ENV 2 Amplitude"},
      {rig::PgDn, "ENV 2 Delay", "ENV 3 Amp Mod by Vel"},
      {rig::Down, "ENV 2 Delay", "ENV 3 Amp Mod by Vel"},  // no further than the end
      {rig::Up, "ENV 1 Amp Mod by Vel", "ENV 3 Amplitude"},
      {rig::PgUp, "Name", "ENV 2 Amplitude"},
      {rig::Up, "Name", "ENV 2 Amplitude"},
      {rig::Down, "ENV 1 Delay", "ENV 2 Amp Mod by Vel"},
  };
  for (const Step& s : steps) {
    if (!s.key.empty()) rig->Press(s.key);
    const std::vector<ListRow> rows = ShownRows(*rig);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kDiffListLines)) << rig->Screen();
    EXPECT_EQ(rows.front().label, s.first);
    EXPECT_EQ(rows.back().label, s.last);
  }
}

TEST(PatchDiffWindow, ASlotWithoutAWholeDumpIsRefusedWithTheErrorSound) {
  for (const int damaged : {0, 1}) {
    BankImage edit = rig::NumberedBank();
    edit[PatchOffset(damaged) + kPatchChecksumOffset] ^= 1;
    auto rig = ComparingSlotsZeroAndOne(edit);
    const std::string screen = rig->Screen();
    rig->ClearTones();
    rig->Press("v");
    EXPECT_EQ(Trim(rig->Row(24)), damaged == 0 ? "  Edit 00 holds no whole patch dump"
                                               : "  Reference 01 holds no whole patch dump");
    ASSERT_FALSE(rig->Tones().empty());
    EXPECT_EQ(rig->Tones().front(), (rig::Tone{3000, 2}));
    rig->Pass(kNoticeMicros);
    EXPECT_EQ(rig->Screen(), screen);
  }
}

TEST(PatchDiffWindow, TheHelpWindowListsTheKey) {
  auto rig = std::make_unique<Rig>();
  rig->WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  rig->Start();
  rig->Press("b");
  rig->Press(rig::F10);
  // The help box's text starts at column 8, row 2; its line 9 is row 10, from column 12.
  EXPECT_EQ(Trim(rig->Text(12, 10, 60)), "V - View differences from the reference patch");
}

}  // namespace
}  // namespace talvo
