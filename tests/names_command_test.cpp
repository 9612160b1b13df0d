// talvo names, run as main runs it: a library's names written as a list and read back into
// another library, byte for byte apart from the names; faults of a list named by their lines,
// the library then left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/sysex_cli.h"
#include "cli_test_support.h"
#include "index/index_database.h"
#include "midi_test_support.h"
#include "model/content_key.h"
#include "model/name_list.h"
#include "model/sysex.h"
#include "model/sysex_file.h"
#include "sim/matrix_sim.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using clitest::Cli;
using clitest::Outcome;
using miditest::Bytes;

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the caller.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteFile(const fs::path& path, std::string_view text) {
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the next command runs. Binary mode keeps a list's line ends as the test wrote them.
  std::ofstream(path, std::ios::binary) << text;
}
void WriteFile(const fs::path& path, const BankImage& image) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
}

// The result is a view into the image, not a copy: the image must outlive it, so callers keep the
// bytes in a named variable first.
std::span<const std::uint8_t> Slot(const Bytes& image, int n) {
  return std::span(image).subspan(PatchOffset(n), kPatchDumpSize);
}

// Patch n of a library whose every patch is another sound, named name(n).
BankImage Library(const std::function<std::string(int)>& name) {
  // Starting from a whole library leaves valid contents in the area behind the patches, which the
  // loop does not touch.
  BankImage bank = miditest::LibraryBank();
  for (int n = 0; n < kPatchCount; ++n) {
    Bytes data = miditest::NameData(name(n));
    // Byte 0 is the slot number and keeps the sounds apart. The other bytes repeat every ten
    // slots: for k = 1, slots 3 and 13 both give 16, since 15 + 1 and 65 + 1 are equal modulo 50.
    for (int k = 0; k < kPatchParamBytes; ++k)
      data.push_back(static_cast<std::uint8_t>(k == 0 ? n : (n * 5 + k) % 50));
    const Bytes p = miditest::MakeDump(kOpPatch, static_cast<std::uint8_t>(n), data);
    std::copy(p.begin(), p.end(), bank.begin() + static_cast<long>(PatchOffset(n)));
  }
  return bank;
}

class NamesCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep tests that run at the same time out of each
    // other's directories. An earlier process may have had the same number, so leftovers are
    // removed before the directory is made.
    dir_ = fs::temp_directory_path() /
           ("talvo-names-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
    // Gives the commands a home inside the test's directory, so the index they write starts empty
    // for each test and can be opened from there afterwards.
    home_ = std::make_unique<clitest::ScopedHome>((dir_ / "home").string());
  }
  void TearDown() override {
    // The home is given up before the directory it points into is deleted.
    home_.reset();
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
  std::unique_ptr<clitest::ScopedHome> home_;
};

// Pads to two digits, for slots 0 to 99: "LEAD" and 7 give "LEAD07", and an empty prefix gives the
// bare "07" that begins a list line.
std::string Numbered(const char* prefix, int n) {
  return prefix + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

TEST_F(NamesCommand, AListWrittenFromOneLibraryNamesAnotherByteForByte) {
  const BankImage named =
      Library([](int n) { return n % 3 == 0 ? Numbered("PAD ", n) : Numbered("LEAD", n); });
  // These names differ from the first library's in every slot, so a slot that the list failed to
  // rename would show.
  const BankImage other = Library([](int n) { return Numbered("BNK0: ", n); });
  WriteFile(Path("NAMED.TAV"), named);
  WriteFile(Path("OTHER.TAV"), other);
  const Outcome to = Cli({"names", Path("NAMED.TAV"), "--to", Path("list.txt")});
  ASSERT_EQ(to.status, 0) << to.err;
  // Each slot on its line, as the library names it.
  const Bytes namedImage = rig::Bytes(named);
  std::ifstream list(Path("list.txt"));
  std::string line;
  for (int n = 0; n < kPatchCount; ++n) {
    ASSERT_TRUE(std::getline(list, line)) << n;
    // Slot 3 should read "03 PAD 03" and slot 4 "04 LEAD04": the number, one blank, then the name
    // without its trailing blanks.
    EXPECT_EQ(line, Numbered("", n) + " " + TrimmedName(PatchNameOf(Slot(namedImage, n))));
  }
  EXPECT_FALSE(std::getline(list, line));

  const Outcome from = Cli({"names", Path("OTHER.TAV"), "--from", Path("list.txt")});
  ASSERT_EQ(from.status, 0) << from.err;
  // The sounds of OTHER under the names of NAMED: every dump whole, the rest of the file as it was.
  const Bytes result = ReadFile(Path("OTHER.TAV"));
  const Bytes namedBytes = rig::Bytes(named), otherBytes = rig::Bytes(other);
  ASSERT_EQ(result.size(), kBankImageSize);
  for (int n = 0; n < kPatchCount; ++n) {
    // The checksum covers the name, so a rename that left the old one in place would fail here
    // even with the right letters.
    EXPECT_TRUE(CheckDump(Slot(result, n)).Ok()) << n;
    EXPECT_EQ(PatchNameOf(Slot(result, n)), PatchNameOf(Slot(namedBytes, n))) << n;
    EXPECT_TRUE(SamePatchParameters(Slot(result, n), Slot(otherBytes, n))) << n;
  }
  // Compares everything from the spare area to the end of the file, which renaming must not touch.
  EXPECT_TRUE(std::equal(result.begin() + static_cast<long>(kSpareOffset), result.end(),
                         other.begin() + static_cast<long>(kSpareOffset)));
  // And its list is the list it was named from.
  ASSERT_EQ(Cli({"names", Path("OTHER.TAV"), "--to", Path("again.txt")}).status, 0);
  EXPECT_EQ(ReadFile(Path("again.txt")), ReadFile(Path("list.txt")));
}

TEST_F(NamesCommand, AListNamesOnlyItsSlotsAsThePromptWould) {
  const BankImage before = Library([](int n) { return Numbered("SND", n) + "   "; });
  WriteFile(Path("LIB.TAV"), before);
  // One line for each liberty a list may take: a remark, an empty line, a single-digit slot, a
  // carriage return, a second blank, a slot with no name, and punctuation.
  WriteFile(Path("list.txt"), "# my pads\n\n5 warm pad\r\n07  LEAD\n12\n99 A_B-C?9\n");
  const Outcome o = Cli({"names", Path("LIB.TAV"), "--from", Path("list.txt")});
  ASSERT_EQ(o.status, 0) << o.err;
  const Bytes after = ReadFile(Path("LIB.TAV")), beforeBytes = rig::Bytes(before);
  // The first blank after the number separates and later ones belong to the name, so "07  LEAD"
  // gives " LEAD   " with its leading blank. Letters are upper-cased, short names filled to eight
  // characters, and a bare "12" blanks the name.
  const std::map<int, std::string> expected = {
      {5, "WARM PAD"}, {7, " LEAD   "}, {12, "        "}, {99, "A_B-C?9 "}};
  for (int n = 0; n < kPatchCount; ++n) {
    const auto it = expected.find(n);
    const auto was = Slot(beforeBytes, n);
    // A slot that the list does not mention must keep its whole dump, not just its name.
    if (it == expected.end()) {
      EXPECT_TRUE(std::equal(was.begin(), was.end(), Slot(after, n).begin())) << n;
      continue;
    }
    EXPECT_EQ(rig::NameOf(PatchNameOf(Slot(after, n))), it->second) << n;
    EXPECT_TRUE(CheckDump(Slot(after, n)).Ok()) << n;
  }
}

TEST_F(NamesCommand, EveryFaultOfAListIsNamedByItsLineAndTheLibraryIsLeft) {
  struct Case {
    const char* list;
    std::vector<std::string> errors;  // in order, each on a line of its own
  };
  // The last case has two faults with good lines around them: reading goes on after the first
  // fault, so one run reports both.
  const Case cases[] = {
      {"01 GOOD\nxx BAD\n", {"list.txt: line 2: \"xx BAD\" does not begin with a slot number"}},
      {"100 BIG\n", {"line 1: slot 100 is not 00 to 99"}},
      {"03 TOOLONGNAME\n", {"line 1: the name \"TOOLONGNAME\" is longer than 8 characters"}},
      {"03 {curly}\n", {"line 1: the name \"{curly}\" holds a character a patch name cannot"}},
      {"04\tTAB\n", {"line 1: \"04\tTAB\": a blank must follow the slot number"}},
      {"04 ONE\n\n04 TWO\n", {"line 3: slot 04 is named twice (first on line 1)"}},
      {"1 A\nzz\n3 C\n200 D\n", {"line 2: \"zz\"", "line 4: slot 200 is not 00 to 99"}},
  };
  const BankImage library = Library([](int n) { return Numbered("SND", n) + "   "; });
  for (const Case& c : cases) {
    // Written afresh for each case, so a library changed by one list could not disturb the next.
    WriteFile(Path("LIB.TAV"), library);
    WriteFile(Path("list.txt"), c.list);
    const Outcome o = Cli({"names", Path("LIB.TAV"), "--from", Path("list.txt")});
    EXPECT_EQ(o.status, 1) << c.list;
    std::size_t at = 0;
    for (const std::string& error : c.errors) {
      // The search goes on from where the last error was found, which checks the order as well.
      // Once one is missing, the position is npos and the later searches fail too.
      at = o.err.find(error, at);
      EXPECT_NE(at, std::string::npos) << c.list << "\n" << o.err;
    }
    EXPECT_NE(o.err.find("left as it was"), std::string::npos) << o.err;
    // Lists such as "01 GOOD" followed by a bad line hold valid names as well; none of them may
    // reach the file, so a list is applied whole or not at all.
    EXPECT_EQ(ReadFile(Path("LIB.TAV")), rig::Bytes(library)) << c.list;
  }
}

TEST_F(NamesCommand, ASlotWithoutAPatchOrAnExistingListIsRefused) {
  BankImage library = Library([](int n) { return Numbered("SND", n) + "   "; });
  // A slot filled with zeros has no dump in it, which the command treats as holding no patch.
  std::fill_n(library.begin() + static_cast<long>(PatchOffset(40)), kPatchDumpSize, 0);
  WriteFile(Path("LIB.TAV"), library);
  WriteFile(Path("list.txt"), "40 EMPTY\n");
  Outcome o = Cli({"names", Path("LIB.TAV"), "--from", Path("list.txt")});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("line 1: slot 40 of the library holds no patch"), std::string::npos)
      << o.err;
  EXPECT_EQ(ReadFile(Path("LIB.TAV")), rig::Bytes(library));
  // A list already there is replaced only with --force; the empty slot is not listed.
  o = Cli({"names", Path("LIB.TAV"), "--to", Path("list.txt")});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("already exists"), std::string::npos) << o.err;
  o = Cli({"names", Path("LIB.TAV"), "--to", Path("list.txt"), "--force"});
  EXPECT_EQ(o.status, 0) << o.err;
  const Bytes text = ReadFile(Path("list.txt"));
  const std::string written(text.begin(), text.end());
  EXPECT_EQ(written.find("40 "), std::string::npos) << written;
  // Slot 41 follows 39 directly: the slot without a patch leaves neither a line nor a gap.
  EXPECT_NE(written.find("39 SND39\n41 SND41\n"), std::string::npos) << written;
  // One of --from and --to, and a library to name.
  EXPECT_EQ(Cli({"names", Path("LIB.TAV")}).status, 2);
  o = Cli({"names", Path("list.txt"), "--to", "-"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("a library (.TAV)"), std::string::npos) << o.err;
}

TEST_F(NamesCommand, BothWaysTeachTheIndexOfTheProgramHome) {
  const BankImage listed = Library([](int n) { return Numbered("LISTED", n); });
  BankImage named = Library([](int n) { return Numbered("BNK0: ", n); });
  // A second sound set: the same slots hold other parameters.
  for (int n = 0; n < kPatchCount; ++n) named[PatchOffset(n) + kPatchParamOffset + 2] ^= 1;
  for (int n = 0; n < kPatchCount; ++n)  // under its own name, its checksum made anew
    RenamePatchDump(std::span(named).subspan(PatchOffset(n), kPatchDumpSize),
                    PatchNameOf(std::span(named).subspan(PatchOffset(n), kPatchDumpSize)));
  WriteFile(Path("LISTED.TAV"), listed);
  WriteFile(Path("NAMED.TAV"), named);
  WriteFile(Path("list.txt"), "10 STRINGS\n11 BNK0: 11\n12\n");
  Outcome o = Cli({"names", Path("LISTED.TAV"), "--to", Path("all.txt")});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("100 slot(s) listed, 100 name(s) remembered"), std::string::npos) << o.err;
  o = Cli({"names", Path("NAMED.TAV"), "--from", Path("list.txt")});
  ASSERT_EQ(o.status, 0) << o.err;
  // Stand-ins and blanks are written but never remembered.
  EXPECT_NE(o.err.find("3 slot(s) named, 1 name(s) remembered"), std::string::npos) << o.err;

  const auto index = PatchIndex::OpenExisting(PatchIndex::PathIn((dir_ / "home").string()));
  ASSERT_TRUE(index);
  // The second library is read back from disk because the command has changed it; the first was
  // only listed, so its image in memory still serves.
  const Bytes listedBytes = rig::Bytes(listed), namedBytes = ReadFile(Path("NAMED.TAV"));
  for (int n = 0; n < kPatchCount; ++n) {
    const auto known = index->KnownName(*ContentKey(Slot(listedBytes, n)));
    ASSERT_TRUE(known) << n;
    EXPECT_EQ(rig::NameOf(*known), Numbered("LISTED", n)) << n;
    const auto other = index->KnownName(*ContentKey(Slot(namedBytes, n)));
    EXPECT_EQ(other.has_value(), n == 10) << n;
    if (other) {
      EXPECT_EQ(rig::NameOf(*other), "STRINGS ");
    }
  }
  // The library as written is in the index too.
  EXPECT_TRUE(index->FileAt(fs::absolute(Path("NAMED.TAV")).string()).has_value());
}

// A Matrix-1000 keeps no names: what was named and sent comes back as "BNK0: nn". receive
// says how many the index knows, and names --known gives them back, byte for byte.
TEST_F(NamesCommand, PatchesANamelessUnitSendsBackGetTheirNamesBack) {
  // A hundred sounds, no two alike, that the unit takes as they are.
  BankImage named = miditest::LibraryBank();
  for (int n = 0; n < kPatchCount; ++n) {
    Bytes data = miditest::NameData(Numbered("SOUNDS", n));
    // Seven times n repeats modulo 32 every 32 slots, so slots 1 and 33 agree in the other bytes;
    // byte 1 holds n / 32, here 0 and 1, and tells them apart.
    for (int k = 0; k < kPatchParamBytes; ++k)
      data.push_back(static_cast<std::uint8_t>(k == 1 ? n / 32 : (n * 7 + k) % 32));
    const Bytes p = miditest::MakeDump(kOpPatch, static_cast<std::uint8_t>(n), data);
    std::copy(p.begin(), p.end(), named.begin() + static_cast<long>(PatchOffset(n)));
  }
  sim::MatrixSimulator unit(sim::Model::Matrix1000, sim::Firmware::V120);
  SharedSimulator shared{unit, {}};
  for (int n = 0; n < kPatchCount; ++n) {
    Bytes dump(named.begin() + static_cast<long>(PatchOffset(n)),
               named.begin() + static_cast<long>(PatchOffset(n) + kPatchDumpSize));
    PatchName placeholder;
    const std::string text = Numbered("BNK0: ", n);
    std::copy(text.begin(), text.end(), placeholder.begin());
    RenamePatchDump(dump, placeholder);
    unit.SetPatchInBank(0, n, dump);
  }
  // Runs the receive command on the simulated unit by building its entry directly, since the
  // simulator has to be passed in. Entry and parser are made anew for each call, so no option
  // value carries over from the call before.
  const auto receive = [&](const std::string& out) {
    CommandEntry e = ReceiveCommand(&shared);
    CLI::App app;
    CLI::App* sub = app.add_subcommand(e.name, e.help);
    e.options(*sub);
    std::vector<std::string> args{"receive", "--midi", "sim", "--request", "all", "-o", out};
    // CLI11 takes a vector of arguments from its back, so the list is reversed to have the
    // command's name read first.
    std::reverse(args.begin(), args.end());
    ::testing::internal::CaptureStderr();
    app.parse(args);
    const int status = e.run(*sub);
    return std::pair(status, ::testing::internal::GetCapturedStderr());
  };

  // Before any name is known, nothing is said.
  auto [status, err] = receive(Path("FIRST.TAV"));
  ASSERT_EQ(status, 0) << err;
  // The home is new and no library has been listed yet, so the index has no names to offer.
  EXPECT_EQ(err.find("known by other names"), std::string::npos) << err;

  WriteFile(Path("NAMED.TAV"), named);
  // Listing is what teaches the index the hundred names; the list file itself is not used again.
  ASSERT_EQ(Cli({"names", Path("NAMED.TAV"), "--to", Path("list.txt")}).status, 0);
  std::tie(status, err) = receive(Path("BACK.TAV"));
  ASSERT_EQ(status, 0) << err;
  EXPECT_NE(err.find("100 patch(es) known by other names: talvo names " + Path("BACK.TAV") +
                     " --known gives them back"),
            std::string::npos)
      << err;
  const Bytes nameless = ReadFile(Path("BACK.TAV"));
  EXPECT_EQ(rig::NameOf(PatchNameOf(Slot(nameless, 7))), "BNK0: 07");

  const Outcome o = Cli({"names", Path("BACK.TAV"), "--known"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("100 patch(es) recognised, their names given back"), std::string::npos)
      << o.err;
  // The comparison is with the library as first built, so number, name, parameters and checksum
  // must all come back. It works because a sound is recognised by a key that does not depend on
  // its name.
  const Bytes back = ReadFile(Path("BACK.TAV")), want = rig::Bytes(named);
  for (int n = 0; n < kPatchCount; ++n) {
    EXPECT_EQ(Bytes(Slot(back, n).begin(), Slot(back, n).end()),
              Bytes(Slot(want, n).begin(), Slot(want, n).end()))
        << "patch " << n;
  }
  // Asked again, there is nothing left to give back, and the file stays as it is.
  const Outcome again = Cli({"names", Path("BACK.TAV"), "--known"});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.err.find("no patch is known by another name"), std::string::npos) << again.err;
  EXPECT_EQ(ReadFile(Path("BACK.TAV")), back);
}

}  // namespace
}  // namespace talvo
