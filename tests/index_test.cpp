// The patch index through the command line, run as main runs it (talvo index, search, info,
// backup against one simulated unit), and the editor's catalogue: what a scan reads, what a
// rescan leaves alone, files gone and damaged, a damaged database set aside and made anew,
// search by name and parameter, JSON, duplicates, ROM copies and remembered names.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>
#include <utime.h>

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "app/command.h"
#include "app/sysex_cli.h"
#include "index/index_catalogue.h"
#include "model/content_key.h"
#include "model/library.h"
#include "model/params.h"
#include "model/sysex_file.h"
#include "rig/banks.h"
#include "sim/matrix_sim.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// Drives the commands in this process and checks their exit status and printed text. The fixture
// gives a test its own folder with a home for the database and a lib for bank files, and points
// TALVO_HOME at that home. Library builds banks whose parameter values follow from the slot
// number, so a test can work out the expected hits by arithmetic instead of asking the index. A
// typical test writes banks, calls Index, then calls Run with a search and compares the lines.
// Runs share nothing but what lies on disk, so a change to a file shows in search after the next
// Index.
struct Outcome {
  int status = -1;
  std::string out, err;
};

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened comes back as empty Bytes, not as an error.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  // The unnamed stream closes at the end of this statement, so the file is complete before a
  // command reads it. An existing file is replaced whole.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A newline at the end of the text adds no empty last line, so the size is the number of printed
// lines, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Sets entry of the patch dump in slot n of bank to value, with a fresh checksum.
void SetParam(BankImage& bank, int n, int entry, int value) {
  std::span<std::uint8_t> dump(bank.data() + PatchOffset(n), kPatchDumpSize);
  // Each parameter byte takes two places in the dump, hence the doubled offset. The span is a
  // view, so the write lands in bank itself.
  WriteDataByte(dump, kPatchParamOffset + 2 * ParamDescriptor(entry).DumpByte, value);
  // Must come after the write, since the sum is taken over the changed dump.
  dump[kPatchChecksumOffset] = PatchChecksum(dump);
}

// These are entries for ParamDescriptor, not positions in the dump; SetParam turns them into
// positions.
constexpr int kEnv1Attack = 51, kEnv2Attack = 61, kVcfFrequency = 21, kDco1Frequency = 0;

// Patch n is called "<prefix>n" (two digits); its Env 1 Attack is n % 64, its Env 2 Attack
// n / 64, its VCF Frequency (n * salt) % 128 and its DCO 1 Frequency salt, so every patch of
// every such bank (salts 0..63) differs from the others.
BankImage Library(const std::string& prefix, int salt) {
  BankImage bank = rig::NamedBank([&](int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%02d", prefix.c_str(), n);
    return std::string(buf);
  });
  for (int n = 0; n < kPatchCount; ++n) {
    // The two attacks together give the slot back: slot 71 gets 7 here and 1 in the next line.
    // Conditions on Env 1 Attack therefore hit slots in pairs, such as 7 and 71.
    SetParam(bank, n, kEnv1Attack, n % 64);
    SetParam(bank, n, kEnv2Attack, n / 64);
    // With salt 5, slot 30 gets 150 % 128 = 22. The search tests repeat this formula, so a change
    // here must be made there too.
    SetParam(bank, n, kVcfFrequency, (n * salt) % 128);
    SetParam(bank, n, kDco1Frequency, salt);
  }
  return bank;
}

std::string Slot(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Process id and test name are both in the folder's name, so tests running side by side do not
// share a database.
class IndexCli : public ::testing::Test {
 protected:
  // The unit `backup --midi sim` reaches, while a test sets it.
  SharedSimulator* simulator_ = nullptr;
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("talvo-index-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same id would bring its old database along.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "lib");
    // Copied before setenv, because the pointer from getenv may not outlive a change of the
    // variable.
    if (const char* old = std::getenv("TALVO_HOME")) oldHome_ = old;
    ::setenv("TALVO_HOME", (dir_ / "home").c_str(), 1);
  }
  void TearDown() override {
    // A variable that was not set before is removed again, not left empty, so that later tests in
    // the process find the environment as it was.
    if (oldHome_) ::setenv("TALVO_HOME", oldHome_->c_str(), 1);
    else ::unsetenv("TALVO_HOME");
    fs::remove_all(dir_);
  }

  // Picks the entry named by args[0], parses the arguments with a fresh CLI::App and runs it with
  // both output streams captured. The table is built anew for each call.
  Outcome Run(std::vector<std::string> args) {
    // The status stays -1 when no entry has the name, so a misspelt command cannot pass for a
    // result of 0, 1 or 2.
    Outcome o;
    std::vector<CommandEntry> table = CommandTable();
    // Put in front, because the loop stops at the first entry with a matching name; at the end it
    // would lose to the table's own backup.
    if (simulator_ != nullptr) table.insert(table.begin(), BackupCommand(simulator_));
    for (CommandEntry& e : table) {
      if (args.empty() || args[0] != e.name) continue;
      CLI::App app;
      CLI::App* sub = app.add_subcommand(e.name, e.help);
      e.options(*sub);
      // CLI11 takes a vector of arguments in reverse order, last one first. The command's name
      // stays in, as it selects the subcommand.
      std::vector<std::string> reversed(args.rbegin(), args.rend());
      ::testing::internal::CaptureStdout();
      ::testing::internal::CaptureStderr();
      try {
        app.parse(reversed);
        o.status = e.run(*sub);
      } catch (const CLI::ParseError& error) {
        // exit prints the message and returns the code, and it does so while the streams are still
        // captured, so tests can read usage errors in err.
        o.status = app.exit(error);
      }
      // Text still in the C buffer has to reach the capture before the capture ends.
      std::fflush(stdout);
      o.out = ::testing::internal::GetCapturedStdout();
      o.err = ::testing::internal::GetCapturedStderr();
      break;  // the first entry of the name runs: a test's own stands before the table's
    }
    return o;
  }
  Outcome Index() { return Run({"index", Lib().string()}); }
  // Without a name the path ends in a separator. The paths search prints must still equal
  // Lib("A.TAV"), with no doubled separator.
  fs::path Lib(const std::string& name = "") const { return dir_ / "lib" / name; }
  fs::path Database() const { return dir_ / "home" / "index.sqlite"; }
  // The "path  patch NN  NAME" heads of search's lines, in order.
  static std::vector<std::string> Heads(const std::string& out) {
    std::vector<std::string> heads;
    // The blank before "patch" plus 10 is the second of the two blanks after the slot number.
    // Starting there skips that pair, so the next double blank found is the one after the name.
    // Starting one place earlier would cut the name off.
    for (const std::string& line : Lines(out)) heads.push_back(line.substr(0, line.find("  ", line.find(" patch ") + 10)));
    return heads;
  }
  std::string Head(const std::string& file, int slot, const std::string& name) const {
    return Lib(file).string() + "  patch " + Slot(slot) + "  " + name;
  }

  fs::path dir_;
  // Empty means the variable was not set, which TearDown treats differently from a set but empty
  // one.
  std::optional<std::string> oldHome_;
};

TEST_F(IndexCli, ScanReadsEveryFileAndARescanOnlyTheChangedOnes) {
  WriteAll(Lib("A.TAV"), rig::Bytes(Library("ALPHA", 3)));
  WriteAll(Lib("B.TAV"), rig::Bytes(Library("BRAVO", 5)));
  const BankImage c = Library("CHARL", 7);
  // A SysEx file in a subfolder, so the scan has to go down into folders and read a second format.
  WriteAll(Lib("sub/C.syx"), JoinMessages(ExportMessages(c, ExportContent::Patches)));

  Outcome first = Index();
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("3 file(s) found, 3 read, 0 gone"), std::string::npos) << first.out;
  // The names are in capitals, so this also shows that search ignores case.
  Outcome charlie = Run({"search", "charl"});
  ASSERT_EQ(charlie.status, 0) << charlie.err;
  ASSERT_EQ(Lines(charlie.out).size(), 100u) << charlie.out;
  EXPECT_EQ(Heads(charlie.out)[42], Head("sub/C.syx", 42, "CHARL42"));

  // A: same size and time, other names: not read again, so the index keeps the old ones.
  const auto aTime = fs::last_write_time(Lib("A.TAV"));
  // A bank image has a fixed size, so once the time is put back nothing but the contents tells the
  // files apart, and a rescan does not look at those.
  WriteAll(Lib("A.TAV"), rig::Bytes(Library("AXXXX", 3)));
  fs::last_write_time(Lib("A.TAV"), aTime);
  // B: rewritten with new names: read again.
  WriteAll(Lib("B.TAV"), rig::Bytes(Library("BNEW", 5)));
  // The time is moved on by hand, since a rewrite within the same clock tick could leave it equal
  // and the file would count as unchanged.
  fs::last_write_time(Lib("B.TAV"), aTime + std::chrono::seconds(5));

  Outcome second = Index();
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("3 file(s) found, 1 read, 0 gone"), std::string::npos) << second.out;
  EXPECT_EQ(Run({"search", "alpha"}).status, 0);
  // Status 1 means that the search ran and found nothing.
  EXPECT_EQ(Run({"search", "axxxx"}).status, 1);
  EXPECT_EQ(Run({"search", "bravo"}).status, 1);
  Outcome bnew = Run({"search", "BnEw"});
  EXPECT_EQ(Lines(bnew.out).size(), 100u) << bnew.out;

  Outcome third = Index();
  EXPECT_NE(third.out.find("3 file(s) found, 0 read, 0 gone"), std::string::npos) << third.out;
}

TEST_F(IndexCli, AFileThatWentAwayLeavesTheIndex) {
  WriteAll(Lib("A.TAV"), rig::Bytes(Library("ALPHA", 3)));
  WriteAll(Lib("deep/B.TAV"), rig::Bytes(Library("BRAVO", 5)));
  ASSERT_EQ(Index().status, 0);
  ASSERT_EQ(Run({"search", "bravo"}).status, 0);
  // The folder goes with its file, so the rescan has to notice a file missing from a place it can
  // no longer visit.
  fs::remove_all(Lib("deep"));
  Outcome again = Index();
  EXPECT_NE(again.out.find("1 file(s) found, 0 read, 1 gone"), std::string::npos) << again.out;
  EXPECT_EQ(Run({"search", "bravo"}).status, 1);
  EXPECT_EQ(Lines(Run({"search", "alpha"}).out).size(), 100u);
}

TEST_F(IndexCli, ADamagedFileIsIndexedForTheDumpsItHoldsWholeAndReported) {
  Bytes cut = rig::Bytes(Library("CUT", 3));
  // The file ends 100 bytes into the dump of slot 50.
  cut.resize(PatchOffset(50) + 100);  // patches 0..49 whole, 50 cut in the middle
  WriteAll(Lib("CUT.TAV"), cut);
  WriteAll(Lib("OK.TAV"), rig::Bytes(Library("FINE", 5)));
  for (int pass = 0; pass < 2; ++pass) {  // said again when it is not read again
    Outcome o = Index();
    // One damaged file makes the status 1 even though the other file was indexed. On the second
    // pass the file is unchanged, so the message has to come from what the index kept.
    EXPECT_EQ(o.status, 1) << "pass " << pass;
    EXPECT_NE(o.err.find(Lib("CUT.TAV").string() + ": "), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("OK.TAV"), std::string::npos) << o.err;
  }
  Outcome found = Run({"search", "cut"});
  std::vector<std::string> expected;
  // The whole list is compared, so a hit for slot 50 or beyond would fail as surely as a missing
  // one.
  for (int n = 0; n < 50; ++n) expected.push_back(Head("CUT.TAV", n, "CUT" + Slot(n)));
  EXPECT_EQ(Heads(found.out), expected) << found.out;
}

TEST_F(IndexCli, ADamagedOrForeignDatabaseIsSetAsideAndMadeAnew) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
  };
  const std::vector<Case> cases{
      {"truncated", [](const fs::path& db) { fs::resize_file(db, fs::file_size(db) / 2); }},
      {"junk", [](const fs::path& db) {
         // The junk keeps the database's length, so size alone does not give the damage away.
         Bytes junk(fs::file_size(db));
         for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 37 + 11);
         WriteAll(db, junk);
       }},
      // Its first page whole, so that it opens: the damage is met while it is read.
      {"damaged after its first page", [](const fs::path& db) {
         Bytes bytes = ReadAll(db);
         // 4096 is SQLite's default page size, so the header and schema root on page one stay
         // readable.
         for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 61 + 7);
         WriteAll(db, bytes);
       }},
      {"foreign", [](const fs::path& db) {
         // A valid SQLite file with a table called files but other columns: neither opening it nor
         // finding that table proves it is the index.
         fs::remove(db);
         sqlite3* other = nullptr;
         ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
         sqlite3_exec(other, "CREATE TABLE files(name TEXT); INSERT INTO files VALUES('x');",
                      nullptr, nullptr, nullptr);
         sqlite3_close(other);
       }},
  };
  for (int n = 0; n < 6; ++n)
    WriteAll(Lib("L" + std::to_string(n) + ".TAV"), rig::Bytes(Library("LIB" + std::to_string(n), n + 2)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with an empty home; a copy set aside by the case before would upset the
    // count of one below.
    for (const auto& e : fs::directory_iterator(dir_ / "home")) fs::remove(e.path());
    ASSERT_EQ(Index().status, 0);
    // The cases spoil the main file alone. Pages still waiting in the write-ahead log could be
    // read in place of the damaged ones, so the log must be empty or gone.
    ASSERT_FALSE(fs::exists(Database().string() + "-wal") && fs::file_size(Database().string() + "-wal") > 0);
    c.spoil(Database());
    // Taken before the next run, which moves the file away, to show that the copy set aside is the
    // same byte for byte.
    const Bytes spoilt = ReadAll(Database());

    Outcome o = Index();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("index.sqlite was "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("set aside as index.sqlite.damaged-"), std::string::npos) << o.err;
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir_ / "home"))
      if (e.path().filename().string().starts_with("index.sqlite.damaged-")) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(aside.front()), spoilt);
    // The new database knows no sizes or times, so all six files are read although none has
    // changed.
    EXPECT_NE(o.out.find("6 file(s) found, 6 read"), std::string::npos) << o.out;
    EXPECT_EQ(Lines(Run({"search", "lib3"}).out).size(), 100u);
  }
}

TEST_F(IndexCli, SearchFindsNamesAndParameterConditions) {
  WriteAll(Lib("A.TAV"), rig::Bytes(Library("BASS", 3)));
  WriteAll(Lib("B.TAV"), rig::Bytes(Library("LEAD", 5)));
  ASSERT_EQ(Index().status, 0);
  struct Case {
    std::string text;
    std::vector<std::string> where;
    std::function<bool(const std::string& file, int n)> holds;  // from how Library builds them
  };
  // The conditions also try spellings: other case, no blanks, "cutoff" for the VCF frequency. For
  // "cutoff = 9" the formula gives slot 3 in A.TAV (3 * 3 = 9) and slot 53 in B.TAV (53 * 5 = 265,
  // and 265 % 128 = 9).
  const std::vector<Case> cases{
      {"ass", {}, [](const std::string& f, int) { return f == "A.TAV"; }},
      {"", {"\"Env 1 Attack\" < 10"}, [](const std::string&, int n) { return n % 64 < 10; }},
      {"lead", {"\"VCF Frequency\" >= 40", "env1attack != 3"},
       [](const std::string& f, int n) { return f == "B.TAV" && (n * 5) % 128 >= 40 && n % 64 != 3; }},
      {"", {"cutoff = 9"},
       [](const std::string& f, int n) { return (n * (f == "A.TAV" ? 3 : 5)) % 128 == 9; }},
      {"", {"VCF/VCA Frequency > 120", "\"ENV 1 Attack\" <= 50"},
       [](const std::string& f, int n) { return (n * (f == "A.TAV" ? 3 : 5)) % 128 > 120 && n % 64 <= 50; }},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"search"};
    if (!c.text.empty()) args.push_back(c.text);
    // Every condition gets its own --where, and a patch must meet all of them as well as the text.
    for (const std::string& w : c.where) args.insert(args.end(), {"--where", w});
    SCOPED_TRACE(::testing::PrintToString(args));
    std::vector<std::string> expected;
    for (const std::string file : {"A.TAV", "B.TAV"})
      for (int n = 0; n < kPatchCount; ++n)
        if (c.holds(file, n)) expected.push_back(Head(file, n, (file == "A.TAV" ? "BASS" : "LEAD") + Slot(n)));
    Outcome o = Run(args);
    // Guards against a case that would pass by expecting nothing and finding nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Heads(o.out), expected) << o.out;
    // Each line says what it matched: the condition's parameter and its value.
    for (const std::string& line : Lines(o.out))
      EXPECT_TRUE(line.find("Frequency = ") != std::string::npos ||
                  line.find("Attack = ") != std::string::npos || c.where.empty())
          << line;
  }
  Outcome said = Run({"search", "bass", "--where", "\"Env 1 Attack\" = 7"});
  EXPECT_EQ(Heads(said.out), (std::vector<std::string>{Head("A.TAV", 7, "BASS07"), Head("A.TAV", 71, "BASS71")}));
  for (const std::string& line : Lines(said.out))
    EXPECT_TRUE(line.ends_with("  name contains \"bass\"; ENV 1 Attack = 7")) << line;

  struct Bad {
    std::string where, says;
  };
  // A condition that cannot be understood ends with status 2, apart from the 1 of an empty result,
  // and the message names the trouble: unknown, ambiguous, without comparison, or with an
  // impossible value.
  for (const Bad& b : std::vector<Bad>{{"\"Env 9 Attack\" < 3", "no parameter is called \"Env 9 Attack\""},
                                       {"Frequency > 3", "could be DCO 1 Frequency, DCO 2 Frequency or VCF/VCA Frequency"},
                                       {"Resonance 3", "no comparison"},
                                       {"\"LFO 1 Waveform\" = Wobble", "\"Wobble\" is no value of LFO 1 Waveform"}}) {
    Outcome o = Run({"search", "--where", b.where});
    EXPECT_EQ(o.status, 2) << b.where;
    EXPECT_NE(o.err.find(b.says), std::string::npos) << o.err;
  }
}

TEST_F(IndexCli, JsonListsTheSameResultsAsText) {
  WriteAll(Lib("A.TAV"), rig::Bytes(Library("BASS", 3)));
  ASSERT_EQ(Index().status, 0);
  const Outcome text = Run({"search", "bass", "--where", "Env 1 Attack < 4"});
  const Outcome json = Run({"search", "bass", "--where", "Env 1 Attack < 4", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::vector<std::string> lines = Lines(json.out);
  // Text has one line per hit; JSON adds a line for each bracket.
  ASSERT_EQ(lines.size(), Lines(text.out).size() + 2) << json.out;
  EXPECT_EQ(lines.front(), "[");
  EXPECT_EQ(lines.back(), "]");
  const std::vector<int> slots{0, 1, 2, 3, 64, 65, 66, 67};  // Env 1 Attack is n % 64
  ASSERT_EQ(lines.size(), slots.size() + 2);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const int n = slots[i];
    const std::string expected =
        "  {\"file\": \"" + Lib("A.TAV").string() + "\", \"slot\": " + std::to_string(n) +
        ", \"kind\": \"patch\", \"name\": \"BASS" + Slot(n) + "\", \"model\": \"Matrix-6\", \"rom\": null, "
        "\"matches\": [\"name contains \\\"bass\\\"\", \"ENV 1 Attack = " + std::to_string(n % 64) + "\"]}" +
        (i + 1 < slots.size() ? "," : "");
    EXPECT_EQ(lines[i + 1], expected);
  }
  // No hits still print a complete JSON array, so a reader of the output need not treat this case
  // apart.
  EXPECT_EQ(Run({"search", "nothing-like-it", "--json"}).out, "[]\n");
}

TEST_F(IndexCli, DuplicatesListEqualSoundsOfSeveralFilesTogether) {
  BankImage a = Library("AAA", 3), b = Library("BBB", 5);
  // Slot 7 of A is slot 20 of B under another name; slot 9 of A is twice in A only.
  std::copy_n(a.begin() + PatchOffset(7) + kPatchParamOffset, kPatchParamBytes * 2,
              b.begin() + PatchOffset(20) + kPatchParamOffset);
  // The copied parameters make the old checksum wrong. The copy begins after the name, so slot 20
  // keeps BBB20.
  b[PatchOffset(20) + kPatchChecksumOffset] = PatchChecksum(std::span(b).subspan(PatchOffset(20), kPatchDumpSize));
  std::copy_n(a.begin() + PatchOffset(9) + kPatchParamOffset, kPatchParamBytes * 2,
              a.begin() + PatchOffset(10) + kPatchParamOffset);
  a[PatchOffset(10) + kPatchChecksumOffset] = PatchChecksum(std::span(a).subspan(PatchOffset(10), kPatchDumpSize));
  // B has no splits: those of a new library are the same in both.
  std::fill(b.begin() + kSplitsOffset, b.begin() + kMasterOffset, 0);
  WriteAll(Lib("A.TAV"), rig::Bytes(a));
  WriteAll(Lib("B.TAV"), rig::Bytes(b));
  ASSERT_EQ(Index().status, 0);
  Outcome o = Run({"search", "--duplicates"});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> lines = Lines(o.out);
  // One group of two and no more: slots 9 and 10 of A.TAV are equal too, but a group needs copies
  // in more than one file.
  ASSERT_EQ(lines.size(), 3u) << o.out;
  EXPECT_EQ(lines[0], "2 copies:");
  EXPECT_EQ(lines[1], "  " + Head("A.TAV", 7, "AAA07"));
  EXPECT_EQ(lines[2], "  " + Head("B.TAV", 20, "BBB20"));
  EXPECT_EQ(Run({"search", "--duplicates", "zzz"}).status, 1);
}

// A Matrix-1000 whose every patch of every bank differs from the others.
Bytes DistinctPatch(int bank, int number) {
  BankImage image = Library("X", 3);
  // A view into image, so it shows what the SetParam calls below write.
  std::span<std::uint8_t> dump(image.data() + PatchOffset(number), kPatchDumpSize);
  SetParam(image, number, kEnv1Attack, bank);
  // Env 2 Attack keeps number / 64 from Library, so with this entry it gives the number, while Env
  // 1 Attack gives the bank. No two pairs of bank and number can therefore be equal.
  SetParam(image, number, 10, number % 64);  // DCO 2 Frequency
  SetParam(image, number, 0, (bank * 7 + number) % 64);  // DCO 1 Frequency
  return Bytes(dump.begin(), dump.end());
}

TEST_F(IndexCli, PatchesOfTheUnitsRomAreKnownByTheirBankAndSlot) {
  sim::MatrixSimulator synth(sim::Model::Matrix1000, sim::Firmware::V120);
  synth.SetNameless(true);
  for (int b = 0; b < 10; ++b)
    for (int n = 0; n < 100; ++n) synth.SetPatchInBank(b, n, DistinctPatch(b, n));
  SharedSimulator shared{synth, {}};
  simulator_ = &shared;
  Outcome backup = Run({"backup", "--midi", "sim", "-o", Lib("unit").string()});
  // Taken away before the assertion, so later runs use the plain command table.
  simulator_ = nullptr;
  ASSERT_EQ(backup.status, 0) << backup.err;

  // A library of the user's with ROM 4/45 and ROM 9/03 renamed, and a sound of bank 1 (RAM).
  BankImage mine = Library("MINE", 3);
  auto put = [&mine](int slot, const Bytes& dump, const std::string& name) {
    std::copy(dump.begin(), dump.end(), mine.begin() + PatchOffset(slot));
    // The copied dump still carries the number it had in the unit's bank, here replaced by its new
    // slot.
    mine[PatchOffset(slot) + kDumpNumberOffset] = static_cast<std::uint8_t>(slot);
    LibraryState lib;
    lib.EditBank = mine;
    // The slot is unpacked first, then the name is stored and the changed bank taken back out of
    // the library state.
    UnpackPatch(lib, slot);
    StoreNameInBuffer(lib, name);
    mine = lib.EditBank;
  };
  put(12, DistinctPatch(4, 45), "FAT ONE");
  put(13, DistinctPatch(9, 3), "THIN ONE");
  put(14, DistinctPatch(1, 45), "RAM ONE");
  WriteAll(Lib("MINE.TAV"), rig::Bytes(mine));
  // The same bank file outside a backup folder, or in one without its master, is no ROM.
  fs::create_directories(Lib("loose"));
  fs::copy_file(Lib("unit/BANK4.TAV"), Lib("loose/BANK4.TAV"));
  fs::create_directories(Lib("partial"));
  for (const char* f : {"BANK0.TAV", "BANK1.TAV", "BANK4.TAV"})
    fs::copy_file(Lib("unit") / f, Lib("partial") / f);
  ASSERT_EQ(Index().status, 0);

  struct Case {
    std::string text, rom;
  };
  // The slot after the stroke has two digits, so bank 9, slot 3 reads ROM 9/03. Bank 1 was backed
  // up as well, yet its sound gets no ROM mark.
  for (const Case& c : std::vector<Case>{{"fat one", "ROM 4/45"}, {"thin one", "ROM 9/03"}, {"ram one", ""}}) {
    Outcome o = Run({"search", c.text});
    ASSERT_EQ(Lines(o.out).size(), 1u) << o.out;
    if (c.rom.empty()) EXPECT_EQ(o.out.find("ROM "), std::string::npos) << o.out;
    else EXPECT_TRUE(o.out.ends_with("; " + c.rom + "\n")) << o.out;
  }
  // The loose and partial copies of BANK4.TAV make no ROM: with the backup's master gone,
  // no ROM is known at all.
  const Bytes master = ReadAll(Lib("unit/MASTER.TVM"));
  // Nothing but the master goes; the bank files keep size and time. Their ROM standing must
  // therefore hang on the folder and not on whether they are read again.
  fs::remove(Lib("unit/MASTER.TVM"));
  ASSERT_EQ(Index().status, 0);
  EXPECT_EQ(Run({"search", "fat one"}).out.find("ROM "), std::string::npos);
  // Back again: the bank files, unchanged themselves, are judged again by their folder.
  WriteAll(Lib("unit/MASTER.TVM"), master);
  ASSERT_EQ(Index().status, 0);
  EXPECT_TRUE(Run({"search", "fat one"}).out.ends_with("; ROM 4/45\n"));

  // info draws on the same index: it lists the two renamed ROM sounds and leaves out slot 14 from
  // bank 1.
  Outcome info = Run({"info", Lib("MINE.TAV").string()});
  EXPECT_NE(info.out.find(Lib("MINE.TAV").string() + ": ROM sounds: slot 12 = ROM 4/45, slot 13 = ROM 9/03\n"),
            std::string::npos)
      << info.out;
}

TEST_F(IndexCli, NamesAreRememberedBySoundAndTheLatestWins) {
  const BankImage bank = Library("N", 3);
  const auto key = [&](int n) {
    return *ContentKey(std::span(bank).subspan(PatchOffset(n), kPatchDumpSize));
  };
  // Names are compared at full width, so the rest is filled with blanks. The text must not be
  // longer than a PatchName.
  const auto name = [](const std::string& text) {
    PatchName p;
    p.fill(' ');
    std::copy(text.begin(), text.end(), p.begin());
    return p;
  };
  const std::string db = Database().string();
  {
    // The block closes this catalogue before the next one opens, so the names checked afterwards
    // come from disk.
    IndexCatalogue catalogue(db, {});
    EXPECT_EQ(catalogue.KnownName(key(1)), std::nullopt);
    catalogue.RememberName(key(1), name("FIRST"));
    catalogue.RememberName(key(2), name("OTHER"));
    catalogue.RememberName(key(1), name("SECOND"));
    EXPECT_EQ(catalogue.KnownName(key(1)), name("SECOND"));
  }
  IndexCatalogue again(db, {});
  EXPECT_EQ(again.KnownName(key(1)), name("SECOND"));
  EXPECT_EQ(again.KnownName(key(2)), name("OTHER"));
  EXPECT_EQ(again.KnownName(key(3)), std::nullopt);
}

// An index of the first layout (no scan blobs) is brought up to date in place: the names the
// user gave stay, and searches with conditions find what they found.
TEST_F(IndexCli, AnIndexOfTheFirstLayoutIsBroughtUpToDateKeepingItsNames) {
  const BankImage bank = Library("BASS", 3);
  WriteAll(Lib("A.TAV"), rig::Bytes(bank));
  WriteAll(Lib("B.TAV"), rig::Bytes(Library("LEAD", 5)));
  ASSERT_EQ(Index().status, 0);
  const std::uint64_t key = *ContentKey(std::span(bank).subspan(PatchOffset(4), kPatchDumpSize));
  PatchName given;
  given.fill(' ');
  std::copy_n("KEPT", 4, given.begin());
  // The temporary catalogue is gone at the end of the statement, so it does not hold the database
  // open while the commands run.
  IndexCatalogue(Database().string(), {}).RememberName(key, given);
  const std::vector<std::string> query{"search", "a", "--where", "\"Env 1 Attack\" < 10"};
  const Outcome before = Run(query);
  // Slots 0 to 9 and 64 to 73 make 20 in each file, and both BASS and LEAD contain an "a".
  ASSERT_EQ(Lines(before.out).size(), 40u) << before.out;  // n % 64 < 10, in both files

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Database().c_str(), &db), SQLITE_OK);
  // Takes the database back to the first layout: the column goes and the version number says 1.
  ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE files DROP COLUMN scan; PRAGMA user_version=1",
                         nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  // No Index in between: search alone has to bring the layout up to date when it opens the
  // database.
  const Outcome after = Run(query);
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, before.out);
  EXPECT_EQ(after.err.find("set aside"), std::string::npos) << after.err;
  EXPECT_EQ(IndexCatalogue(Database().string(), {}).KnownName(key), given);
  for (const auto& e : fs::directory_iterator(dir_ / "home"))
    EXPECT_FALSE(e.path().filename().string().starts_with("index.sqlite.damaged-")) << e.path();
}

TEST_F(IndexCli, TheCatalogueTakesFilesInBetweenKeysSliceBySlice) {
  for (int n = 0; n < 5; ++n)
    WriteAll(Lib("L" + std::to_string(n) + ".TAV"), rig::Bytes(Library("LIB" + std::to_string(n), n + 2)));
  IndexCatalogue catalogue(Database().string(), {Lib().string()});
  EXPECT_FALSE(fs::exists(Database()));  // nothing before the first slice
  int slices = 0;
  while (catalogue.Work(0)) ++slices;
  // Work returns true while there is more to do, so the loop ends by itself, and five files need
  // at least five slices.
  EXPECT_GE(slices, 5);  // a slice of no time does one file (or folder) at a time
  // A separate command finds the patches while the catalogue is still open, so finished slices are
  // already visible to other readers.
  EXPECT_EQ(Lines(Run({"search", "lib4"}).out).size(), 100u);
  // A save: the file is read again at the next slices.
  WriteAll(Lib("L4.TAV"), rig::Bytes(Library("SAVED", 6)));
  fs::last_write_time(Lib("L4.TAV"), fs::last_write_time(Lib("L4.TAV")) + std::chrono::seconds(3));
  // The first scan is over, so the catalogue is told of the save; the loop after this then reads
  // the file again.
  catalogue.FileChanged(Lib("L4.TAV").string());
  while (catalogue.Work(1000)) {
  }
  EXPECT_EQ(Run({"search", "lib4"}).status, 1);
  EXPECT_EQ(Lines(Run({"search", "saved"}).out).size(), 100u);
  EXPECT_EQ(catalogue.TakeNotice(), "");
}

}  // namespace
}  // namespace talvo
