// Libraries as text through talvo convert, run as main runs it: the real factory bank and a
// whole unit's answer go to text and back byte for byte (and the text again the same), slots
// that hold no whole dump ride along as raw bytes, an edit made in the text arrives in the
// dump, and a text's faults are reported with their line numbers. Also the labels: one for
// every parameter, each leading back to it.
#include <gtest/gtest.h>

#include <set>

#include "command_run.h"
#include "model/library.h"
#include "model/patch_text.h"
#include "model/sysex.h"
#include "rig/banks.h"
#include "rig/fixtures.h"

namespace talvo {
namespace {

// Builds bank images or takes recorded dumps, runs them through cli::Run as files in the fixture's
// folder, and judges the files and messages that come out. Save puts a built bank on disk;
// ExpectRoundTrip does the conversions and leaves a.txt behind, which the tests then take apart
// with CountLines and BlockOf, so those reads have to come after it. The edit and fault tests make
// their own a.txt, rewrite chosen lines and convert the result. The label test needs no files and
// calls the lookup functions directly.
void SetParam(BankImage& bank, int slot, int n, int value) {
  // The span is a view into bank, so the encode at the end writes straight into the caller's image
  // and leaves the other slots alone.
  const auto dump = std::span(bank).subspan(PatchOffset(slot), kPatchDumpSize);
  PatchValueTable values{};
  DecodePatchValues(dump, values);
  values[n].Value = static_cast<std::int16_t>(value);
  EncodePatchValues(values, dump);
}

int CountLines(const std::string& text, const std::string& start) {
  int n = 0;
  // rfind with position 0 can match only at the start of the line, so this is a prefix test: "Name
  // = " does not count a "Name code = plain" line.
  for (const std::string& line : cli::Lines(text)) n += line.rfind(start, 0) == 0 ? 1 : 0;
  return n;
}

// The lines of block `header` ("[Patch 04]") up to the next block.
std::vector<std::string> BlockOf(const std::string& text, const std::string& header) {
  std::vector<std::string> block;
  bool in = false;
  for (const std::string& line : cli::Lines(text)) {
    // Each line that starts with '[' decides afresh whether the block is the wanted one, so the
    // next header ends it. The whole line must equal the header.
    if (!line.empty() && line[0] == '[') in = line == header;
    // The header is kept as block[0] and blank lines are dropped, so block[1] is the first line of
    // content. A header that never occurs gives an empty vector.
    if (in && !line.empty()) block.push_back(line);
  }
  return block;
}

// GoogleTest builds a new fixture object for every test, so each test works with its own dir_. A
// failed ASSERT in ExpectRoundTrip leaves only that helper; the calling test carries on.
class LibraryText : public ::testing::Test {
 protected:
  // IN -> LIB.TAV (a copy when IN is one) -> a.txt -> LIB2.TAV -> b.txt: both libraries and
  // both texts the same.
  void ExpectRoundTrip(const std::string& in) {
    // A .TAV is copied byte for byte rather than converted, so damaged slots reach the text
    // conversion exactly as the test made them.
    if (in.ends_with(".TAV"))
      cli::WriteBytes(dir_ / "LIB.TAV", cli::ReadBytes(in));
    else
      ASSERT_EQ(cli::Run({"convert", in, dir_ / "LIB.TAV"}).status, 0);
    const cli::Outcome toText = cli::Run({"convert", dir_ / "LIB.TAV", dir_ / "a.txt"});
    ASSERT_EQ(toText.status, 0) << toText.err;
    const cli::Outcome back = cli::Run({"convert", dir_ / "a.txt", dir_ / "LIB2.TAV"});
    ASSERT_EQ(back.status, 0) << back.err;
    ASSERT_EQ(cli::Run({"convert", dir_ / "LIB2.TAV", dir_ / "b.txt"}).status, 0);
    const std::vector<std::uint8_t> lib = cli::ReadBytes(dir_ / "LIB.TAV");
    // Checked before the comparison, because two empty or equally short files would also compare
    // equal.
    ASSERT_EQ(lib.size(), kBankImageSize);
    EXPECT_TRUE(lib == cli::ReadBytes(dir_ / "LIB2.TAV")) << "the library came back changed";
    EXPECT_EQ(cli::ReadText(dir_ / "a.txt"), cli::ReadText(dir_ / "b.txt"));
  }
  std::string Save(const std::string& name, const BankImage& bank) {
    cli::WriteBytes(dir_ / name, rig::Bytes(bank));
    return dir_ / name;
  }
  cli::TempFolder dir_;
};

TEST_F(LibraryText, TheFactoryBankGoesToTextAndBackByteForByte) {
  REQUIRE_FIXTURE(bank, "m1000-bank0.syx");
  // The .syx name sends ExpectRoundTrip down its converting branch, so the import is exercised as
  // well.
  cli::WriteBytes(dir_ / "bank0.syx", bank);
  ExpectRoundTrip(dir_ / "bank0.syx");
  const std::string text = cli::ReadText(dir_ / "a.txt");
  // Every patch as its name and parameters, none as raw bytes: a unit's names keep their code.
  EXPECT_EQ(CountLines(text, "Name = \"BNK0: "), 100);
  EXPECT_EQ(CountLines(text, "Name code = plain"), 100);
  // The count runs over the whole text, so a raw line in a block outside the patches would fail it
  // too.
  EXPECT_EQ(CountLines(text, "Raw ="), 0);
  EXPECT_EQ(CountLines(text, "DCO 1 Frequency = "), 100);
  EXPECT_EQ(CountLines(text, "Matrix 9 Destination = "), 100);
}

TEST_F(LibraryText, AUnitsWholeAnswerWithItsMasterGoesToTextAndBack) {
  REQUIRE_FIXTURE(all, "m1000-request-all.syx");
  cli::WriteBytes(dir_ / "all.syx", all);
  ExpectRoundTrip(dir_ / "all.syx");
  const std::vector<std::string> master = BlockOf(cli::ReadText(dir_ / "a.txt"), "[Master]");
  ASSERT_GE(master.size(), 2u);
  EXPECT_EQ(master[1].rfind("Raw = F0 10 06 03 03", 0), 0u) << master[1];
  // The text also converts straight to the unit's messages again.
  ASSERT_EQ(cli::Run({"convert", dir_ / "a.txt", dir_ / "again.syx", "--patches"}).status, 0);
  // This conversion never passes through text, so equal files show that the detour through a.txt
  // changes none of the messages.
  ASSERT_EQ(cli::Run({"convert", dir_ / "all.syx", dir_ / "direct.syx", "--patches"}).status, 0);
  EXPECT_TRUE(cli::ReadBytes(dir_ / "again.syx") == cli::ReadBytes(dir_ / "direct.syx"));
}

TEST_F(LibraryText, SlotsWithoutAWholeDumpOfTheirOwnRideAlongAsTheirBytes) {
  BankImage bank = rig::NamedBank([](int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, n == 20 || n == 21 ? "BANK %02d" : "PATCH%02d", n);
    return std::string(buf);
  });
  // Returns a view, so the changes below land in bank itself.
  const auto slot = [&](int n) { return std::span(bank).subspan(PatchOffset(n), kPatchDumpSize); };
  // Only the stored sum is altered; the data it covers stays as built.
  slot(4)[kPatchChecksumOffset] ^= 0x01;                         // bad checksum
  SetParam(bank, 9, 12, 40);                                     // Detune past 31
  std::fill(slot(11).begin(), slot(11).end(), std::uint8_t{0});  // zeros
  slot(13)[kDumpNumberOffset] = 14;                              // another number
  // The sum is renewed after the change, so the number alone is what makes this slot raw. It shows
  // up as 0E, which is 14.
  slot(13)[kPatchChecksumOffset] = PatchChecksum(slot(13));
  // "BANK" with its high nibbles 4 as a Matrix-1000 sends them; in slot 21 only its B.
  for (int k = 0; k < 4; ++k) slot(20)[kDumpNameOffset + 2 * k + 1] = 4;
  slot(20)[kPatchChecksumOffset] = PatchChecksum(slot(20));
  // B becomes 02 04 while A stays 01 00, as the expected raw line shows. A name that mixes the two
  // codes is kept as bytes.
  slot(21)[kDumpNameOffset + 1] = 4;
  slot(21)[kPatchChecksumOffset] = PatchChecksum(slot(21));
  bank[kSpareOffset + 7] = 0x33;
  ExpectRoundTrip(Save("ODD.TAV", bank));
  const std::string text = cli::ReadText(dir_ / "a.txt");
  struct Case {
    std::string header, secondLine;
  } cases[] = {
      {"[Patch 03]", "Name = \"PATCH03 \""},
      {"[Patch 04]", "Raw = F0 10 06 01 04"},
      {"[Patch 09]", "Raw = F0 10 06 01 09"},
      {"[Patch 11]", "Empty"},
      {"[Patch 13]", "Raw = F0 10 06 01 0E"},
      {"[Patch 20]", "Name = \"BANK 20 \""},
      {"[Patch 21]", "Raw = F0 10 06 01 15 02 04 01 00"},
      {"[Spare]", "Raw = "},
      {"[Split 00]", "Raw = F0 10 06 02 00"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> block = BlockOf(text, c.header);
    // Guards the block[1] below, and fails when the header is absent from the text.
    ASSERT_GE(block.size(), 2u) << c.header;
    EXPECT_EQ(block[1].rfind(c.secondLine, 0), 0u) << c.header << ": " << block[1];
  }
  EXPECT_EQ(BlockOf(text, "[Patch 20]")[2], "Name code = plain");
  // One header line plus 32 bytes to a line, rounded up: 32 bytes would need one line, 33 would
  // need two.
  EXPECT_EQ(BlockOf(text, "[Patch 09]").size(), 1u + (kPatchDumpSize + 31) / 32);
}

TEST_F(LibraryText, AnEditMadeInTheTextArrivesInTheDump) {
  const BankImage bank = rig::NumberedBank();
  const std::string original = Save("A.TAV", bank);
  ASSERT_EQ(cli::Run({"convert", original, dir_ / "a.txt"}).status, 0);
  std::string edited;
  bool inFive = false;
  for (const std::string& line : cli::Lines(cli::ReadText(dir_ / "a.txt"))) {
    // The same labels occur in the other patches, so the edits must be tied to this block.
    if (!line.empty() && line[0] == '[') inFive = line == "[Patch 05]";
    if (inFive && line.rfind("VCF/VCA Frequency = ", 0) == 0)
      edited += "vcf/vca   frequency =  99\r\n";  // case, blanks and line end as a user's
    else if (inFive && line.rfind("LFO 1 Waveform = ", 0) == 0)
      edited += "LFO 1 Waveform = square\n";
    else if (inFive && line.rfind("Name = ", 0) == 0)
      edited += "Name = \"brass\"\n";
    else
      edited += line + "\n";
  }
  cli::WriteText(dir_ / "b.txt", edited);
  const cli::Outcome o = cli::Run({"convert", dir_ / "b.txt", dir_ / "B.TAV"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::uint8_t> b = cli::ReadBytes(dir_ / "B.TAV");
  ASSERT_EQ(b.size(), kBankImageSize);
  EXPECT_TRUE(CheckDump(std::span(b).subspan(PatchOffset(5), kPatchDumpSize)).Ok());
  const cli::Outcome d = cli::Run({"diff", original + ":5", dir_ / "B.TAV:5"});
  EXPECT_EQ(cli::Lines(d.out).size(), 4u) << d.out;
  EXPECT_NE(d.out.find("\"BRASS   \""), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("99"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("Square"), std::string::npos) << d.out;
  // Three lines were edited but two are counted, since the name is reported apart from the
  // parameters.
  EXPECT_NE(d.out.find("2 of 126 differ"), std::string::npos) << d.out;
  // Every other slot is untouched.
  EXPECT_EQ(
      cli::Run({"diff", original, dir_ / "B.TAV"}).out,
      "Patch 05: 2 of 126 differ; name \"PATCH05 \" / \"BRASS   \"\n1 of 100 patches differ\n");
}

TEST_F(LibraryText, AFaultyTextIsRefusedWithItsLineNumber) {
  ASSERT_EQ(cli::Run({"convert", Save("A.TAV", rig::NumberedBank()), dir_ / "a.txt"}).status, 0);
  const std::vector<std::string> lines = cli::Lines(cli::ReadText(dir_ / "a.txt"));
  // The line number (1-based) of `line` within block `header`.
  const auto lineOf = [&](const std::string& header, const std::string& start) {
    bool in = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].empty() && lines[i][0] == '[') in = lines[i] == header;
      // The header line itself is tested too, as `in` is set just before; that is how a case can
      // replace a header. No match gives 0, which the ASSERT_GT below rejects.
      if (in && lines[i].rfind(start, 0) == 0) return static_cast<int>(i) + 1;
    }
    return 0;
  };
  struct Case {
    std::string header, line, replacement;
    // Any other value, such as the -1 below, means the block's header line: a missing parameter
    // has no line of its own to report.
    int reportedAt;  // 0: the replaced line
    std::string says;
  } cases[] = {
      {"[Patch 02]", "Resonance = ", "Resonanse = 0", 0, "unknown label 'Resonanse'"},
      {"[Patch 02]", "DCO 1 Frequency = ", "DCO 1 Frequency = 64", 0,
       "DCO 1 Frequency: 64 is outside 0..63"},
      {"[Patch 02]", "DCO 1 Wave Select = ", "DCO 1 Wave Select = Noise", 0,
       "DCO 1 Wave Select: 'Noise' is none of Off, Pulse, Wave, Both"},
      {"[Patch 02]", "DCO 1 Freq Mod by LFO1 = ", "DCO 1 Freq Mod by LFO1 = 00 00", 0,
       "DCO 1 Freq Mod by LFO1: '00 00' is not a number"},
      {"[Patch 02]", "Matrix 3 Amount = ", "Matrix 3 Amount = -64", 0,
       "Matrix 3 Amount: -64 is outside -63..63"},
      {"[Patch 02]", "Name = ", "Name = \"TOOLONGNAME\"", 0, "a name has at most 8 characters"},
      {"[Split 00]", "Raw = ", "Raw = G0 10", 0, "'G0' is not a byte in hexadecimal"},
      {"[Split 00]", "Raw = ", "Balance = 3", 0,
       "'Balance': names and parameters belong to a [Patch NN]"},
      {"[Patch 03]", "[Patch 03]", "[Patch 02]", 0, "[Patch 02] again (first on line"},
      {"[Patch 04]", "[Patch 04]", "[Patch 100]", 0, "'[Patch 100]' names no place"},
      {"[Patch 01]", "Sync = ", "", -1, "[Patch 01] lacks Sync"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header + " " + c.line + " -> " + c.replacement);
    const int at = lineOf(c.header, c.line);
    ASSERT_GT(at, 0);
    std::string text;
    // A line is replaced and never taken out, even by an empty replacement, so the numbers found
    // in a.txt hold for bad.txt as well.
    for (std::size_t i = 0; i < lines.size(); ++i)
      text += (static_cast<int>(i) + 1 == at ? c.replacement : lines[i]) + "\n";
    cli::WriteText(dir_ / "bad.txt", text);
    // Clears what an earlier case might have left, so the check for OUT.TAV at the end speaks for
    // this run alone. Removing an absent file is no error.
    std::filesystem::remove(dir_ / "OUT.TAV");
    const cli::Outcome o = cli::Run({"convert", dir_ / "bad.txt", dir_ / "OUT.TAV"});
    EXPECT_EQ(o.status, 1);
    const int reported = c.reportedAt == 0 ? at : lineOf(c.header, c.header);
    EXPECT_NE(o.err.find("bad.txt:" + std::to_string(reported) + ": " + c.says), std::string::npos)
        << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "OUT.TAV")) << "a faulty text was written out";
  }
}

TEST_F(LibraryText, EveryParameterHasOneLabelThatLeadsBackToIt) {
  std::set<std::string> seen;
  for (int n : PatchParameters()) {
    const std::string& label = ParamTextLabel(n);
    EXPECT_FALSE(label.empty()) << n;
    // insert returns false in `second` when the label is already in the set, which exposes a
    // duplicate.
    EXPECT_TRUE(seen.insert(label).second) << "two parameters are called " << label;
    EXPECT_EQ(ParamByLabel(label), n) << label;
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kPatchParamBytes));
  // Lookups as a user might type them: case and runs of blanks do not matter, and "Balance" works
  // without its prefix. "Frequency" alone fits DCO 1, DCO 2 and VCF/VCA, so it must give no entry
  // rather than the first one found.
  struct Case {
    std::string typed;
    std::optional<int> entry;
  } cases[] = {
      {"env 1   attack", 51},   {"VCF/VCA Frequency", 21},     {"DCO 2 Frequency", 10},
      {"Balance", 20},          {"VCF/VCA Balance", 20},       {"Frequency", std::nullopt},
      {"Attack", std::nullopt}, {"Matrix 9 Destination", 129}, {"Matrix 10 Source", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParamByLabel(c.typed), c.entry) << c.typed;
}

}  // namespace
}  // namespace talvo
