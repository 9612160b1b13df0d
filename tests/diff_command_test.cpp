// talvo diff, run as main runs it on files in a temporary folder: two patches parameter by
// parameter (exactly the differing ones, with the pages' labels and value texts), two
// libraries slot by slot, a text library as either side, and the errors, with diff(1)'s exit
// status.
#include <gtest/gtest.h>

#include "command_run.h"
#include "model/library.h"
#include "model/library_text.h"
#include "rig/banks.h"

namespace talvo {
namespace {

// Entry n of patch slot's dump set to value, its checksum renewed.
void SetParam(BankImage& bank, int slot, int n, int value) {
  // The span views the bank's own bytes, so encoding into it changes the bank in place. All values
  // are decoded first so that the other entries go back as they were read.
  const auto dump = std::span(bank).subspan(PatchOffset(slot), kPatchDumpSize);
  PatchValueTable values{};
  DecodePatchValues(dump, values);
  values[n].Value = static_cast<std::int16_t>(value);
  EncodePatchValues(values, dump);
}

// The fields of an output line: its texts between runs of two or more blanks.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    // Two blanks end a field, so a label with single blanks such as "LFO 1 Waveform" stays whole.
    const std::size_t gap = line.find("  ", at);
    fields.push_back(line.substr(at, gap == std::string::npos ? std::string::npos : gap - at));
    if (gap == std::string::npos) break;
    // The whole run is skipped, whatever the column padding. If only blanks remain, at becomes
    // npos, which is past any line size, and the loop ends without adding an empty field.
    at = line.find_first_not_of(' ', gap);
  }
  return fields;
}

// GoogleTest builds a new fixture for each test, so every test has its own folder and the file
// names A.TAV and B.TAV can be reused.
class Diff : public ::testing::Test {
 protected:
  std::string Save(const std::string& name, const BankImage& bank) {
    const std::string path = dir_ / name;
    cli::WriteBytes(path, rig::Bytes(bank));
    return path;
  }
  cli::TempFolder dir_;
};

TEST_F(Diff, TwoPatchesDifferingInTwoParametersListExactlyThoseTwoWithTheirLabels) {
  BankImage a = rig::NumberedBank();
  SetParam(a, 3, 21, 40);  // VCF/VCA Frequency
  SetParam(a, 3, 82, 3);   // LFO 1 Waveform: Square
  // Copied only after both values are set, so the two entries changed next are the whole
  // difference; the patch names stay equal and give no row.
  BankImage b = a;
  SetParam(b, 3, 21, 100);
  SetParam(b, 3, 82, 4);  // Random
  const std::string pa = Save("A.TAV", a), pb = Save("B.TAV", b);
  const cli::Outcome o = cli::Run({"diff", pa + ":3", pb + ":3"});
  EXPECT_EQ(o.status, 1) << o.err;
  const std::vector<std::string> lines = cli::Lines(o.out);
  // A fatal check, because the lines are indexed below.
  ASSERT_EQ(lines.size(), 3u) << o.out;
  EXPECT_EQ(Fields(lines[0]), (std::vector<std::string>{"VCF/VCA Frequency", "40", "100"}));
  EXPECT_EQ(Fields(lines[1]), (std::vector<std::string>{"LFO 1 Waveform", "Square", "Random"}));
  EXPECT_EQ(lines[2], "2 of 126 differ");
  // The values stand in columns.
  EXPECT_EQ(lines[0].find("40"), lines[1].find("Square")) << o.out;
  // The other way round, the values change sides.
  const cli::Outcome back = cli::Run({"diff", pb + ":3", pa + ":3"});
  ASSERT_EQ(cli::Lines(back.out).size(), 3u) << back.out;
  EXPECT_EQ(Fields(cli::Lines(back.out)[1]),
            (std::vector<std::string>{"LFO 1 Waveform", "Random", "Square"}));
}

TEST_F(Diff, EqualPatchesExitZeroAndANameAloneIsADifference) {
  BankImage a = rig::NumberedBank();
  SetParam(a, 8, 113, -20);  // Matrix 4 Amount, in slot 8 only
  const std::string pa = Save("A.TAV", a);
  // A differing name gets a row of its own and makes the status 1, but it is not counted among the
  // 126. Slots 3 and 4 thus give one row and "0 of 126 differ", while 7 and 8 give two rows and a
  // count of 1.
  struct Case {
    int slotA, slotB, status;
    std::vector<std::vector<std::string>> rows;
    std::string count;
  } cases[] = {
      {3, 3, 0, {}, "0 of 126 differ"},
      {3, 4, 1, {{"Name", "\"PATCH03 \"", "\"PATCH04 \""}}, "0 of 126 differ"},
      {8, 8, 0, {}, "0 of 126 differ"},
      {7,
       8,
       1,
       {{"Name", "\"PATCH07 \"", "\"PATCH08 \""}, {"Matrix 4 Amount", "0", "-20"}},
       "1 of 126 differ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("slots " + std::to_string(c.slotA) + " and " + std::to_string(c.slotB));
    const cli::Outcome o =
        cli::Run({"diff", pa + ":" + std::to_string(c.slotA), pa + ":" + std::to_string(c.slotB)});
    EXPECT_EQ(o.status, c.status) << o.err;
    const std::vector<std::string> lines = cli::Lines(o.out);
    // The count line is printed even when nothing differs, hence one more line than there are
    // rows.
    ASSERT_EQ(lines.size(), c.rows.size() + 1) << o.out;
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(Fields(lines[i]), c.rows[i]);
    EXPECT_EQ(lines.back(), c.count);
  }
}

TEST_F(Diff, TwoLibrariesSaySlotBySlotWhatDiffers) {
  const BankImage a = rig::NumberedBank();
  BankImage b = rig::NamedBank([](int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, n == 42 ? "OTHER%02d" : "PATCH%02d", n);
    return std::string(buf);
  });
  // Three entries of one patch make a single line, "3 of 126 differ". Entry numbers are table
  // indexes and not positions among the 126 compared, as 129 shows.
  SetParam(b, 7, 0, 1);
  SetParam(b, 7, 24, 50);
  SetParam(b, 7, 129, 9);
  // An all-zero slot is no dump at all, so it is reported as missing from B instead of being
  // compared value by value.
  std::fill_n(b.begin() + static_cast<long>(PatchOffset(60)), kPatchDumpSize, 0);
  // One flipped bit is enough for a split to be listed. Splits stay out of the final count:
  // patches 07, 42 and 60 make the 3 of 100.
  b[SplitOffset(3) + kDumpNameOffset] ^= 1;
  const std::string pa = Save("A.TAV", a), pb = Save("B.TAV", b);
  const cli::Outcome o = cli::Run({"diff", pa, pb});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(
      cli::Lines(o.out),
      (std::vector<std::string>{
          "Patch 07: 3 of 126 differ", "Patch 42: name \"PATCH42 \" / \"OTHER42 \"",
          "Patch 60: a whole patch only in A", "Split 03 differs", "3 of 100 patches differ"}));
  const cli::Outcome same = cli::Run({"diff", pa, Save("C.TAV", a)});
  EXPECT_EQ(same.status, 0) << same.out;
  EXPECT_EQ(cli::Lines(same.out), (std::vector<std::string>{"0 of 100 patches differ"}));
}

TEST_F(Diff, ALibraryAsTextIsComparedAsTheLibraryItHolds) {
  BankImage a = rig::NumberedBank();
  const std::string pa = Save("A.TAV", a);
  ASSERT_EQ(cli::Run({"convert", pa, dir_ / "A.txt"}).status, 0);
  EXPECT_EQ(cli::Run({"diff", pa, dir_ / "A.txt"}).status, 0);
  // Changed after A.TAV and A.txt were written, so those keep the old value and only B.TAV, saved
  // below, has the new one.
  SetParam(a, 12, 33, 13);  // Track Input: Velocity
  const cli::Outcome o = cli::Run({"diff", dir_ / "A.txt:12", Save("B.TAV", a) + ":12"});
  EXPECT_EQ(o.status, 1) << o.err;
  ASSERT_EQ(cli::Lines(o.out).size(), 2u) << o.out;
  EXPECT_EQ(Fields(cli::Lines(o.out)[0]),
            (std::vector<std::string>{"Track Input", "Keyboard", "Velocity"}));
}

TEST_F(Diff, TroubleExitsTwoSayingWhy) {
  const std::string pa = Save("A.TAV", rig::NumberedBank());
  // A .syx that holds patch 2 alone: its other slots hold no dump.
  const std::vector<std::uint8_t> library = rig::Bytes(rig::NumberedBank());
  // The bytes from patch 2's offset up to patch 3's are exactly one dump, without the rest of the
  // library.
  cli::WriteBytes(dir_ / "ONE.syx",
                  std::vector<std::uint8_t>(library.begin() + static_cast<long>(PatchOffset(2)),
                                            library.begin() + static_cast<long>(PatchOffset(3))));
  // The unknown label stands on the third line, which is the number the message must give after
  // the file name.
  cli::WriteText(dir_ / "BAD.txt", "[Patch 00]\nName = \"X\"\nCutoff = 3\n");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"diff", pa + ":3", dir_ / "NONE.TAV:3"}, "NONE.TAV"},
      {{"diff", pa + ":100", pa + ":1"}, "a slot is 0..99"},
      {{"diff", pa + ":3", pa}, "give a slot to both sides"},
      {{"diff", dir_ / "ONE.syx:5", pa + ":5"}, "slot 05 holds no whole patch dump"},
      {{"diff", dir_ / "ONE.syx:2", pa + ":2"}, ""},  // the slot it holds: the same patch
      {{"diff", dir_ / "BAD.txt:0", pa + ":0"}, "BAD.txt:3: unknown label 'Cutoff'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const cli::Outcome o = cli::Run(c.args);
    // An empty text marks the case that must succeed.
    if (c.says.empty()) {
      EXPECT_EQ(o.status, 0) << o.err << o.out;
      continue;
    }
    // Status 2 keeps trouble apart from status 1, which means that the sides were compared and
    // differ.
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  }
}

}  // namespace
}  // namespace talvo
