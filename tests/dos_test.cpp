// The DOS services on real files in a temporary directory.
#include "platform/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace talvo {
namespace {

namespace fs = std::filesystem;
using namespace dos_error;

// The record size for most tests here. Files one byte shorter or longer than this probe the edges
// of a whole-record read.
constexpr std::size_t kBank = 30404;

// The generator is seeded, so a size and seed give the same content on every run, and different
// seeds keep old and new contents apart.
std::string Bytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// ASSERT_TRUE returns from the function it stands in, so this helper has to be void. A failure
// marks the test as failed but ends only the helper, not its caller.
void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string, so where existence matters the tests look
// at Entries or the file system as well.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Root passes permission checks whatever the mode bits say, so tests that provoke a refusal with
// chmod skip themselves.
bool RunningAsRoot() { return geteuid() == 0; }

// Each test works in a fresh directory under /tmp, which is also the starting directory of its Dos
// object. Names given to dos_ are therefore relative to root_, while the helpers that go round it
// need full paths from At.
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char templ[] = "/tmp/talvo-dos-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    dos_ = std::make_unique<Dos>(root_);
  }
  void TearDown() override {
    dos_->ClearFaults();
    // Tests take permissions away; give them back so that everything can be removed.
    std::error_code ec;
    // The root comes first because it must be readable before the walk can start. Inside the loop
    // a directory gets its permissions back before the iterator steps into it. Links are passed
    // over, since setting permissions follows a link to its target, which may be missing. Errors
    // go to ec so that cleaning up does not throw.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      if (!it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  std::string At(const std::string& name) const { return root_ + "/" + name; }

  // Every entry of the directory, hidden ones included: a save must leave nothing behind.
  std::set<std::string> Entries(const std::string& dir = {}) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.empty() ? root_ : dir))
      names.insert(e.path().filename().string());
    return names;
  }

  // A complete save in one record: the record size is the content's size, so a single Write covers
  // it. The first code other than Ok, which is zero, is returned. After a failed Write the file is
  // not closed, and leaving the function abandons the save.
  int Save(const std::string& name, const std::string& content) {
    RecordFile file;
    if (int rc = dos_->Create(name, content.size(), file)) return rc;
    if (int rc = file.Write(content.data())) return rc;
    return file.Close();
  }

  std::string root_;
  std::unique_ptr<Dos> dos_;
};

// ---- Reading records -----------------------------------------------------------------------

TEST_F(DosTest, ReadsOneRecordLikeATypedFile) {
  // With a file of kBank + 1 bytes the first read succeeds and leaves one byte, which is too
  // little for a second record. With kBank - 1 the first read already fails, but the bytes that
  // were there must still arrive.
  struct Case {
    std::size_t fileSize;
    int firstRead;
  } cases[] = {{kBank, Ok}, {kBank - 1, DiskRead}, {kBank + 1, Ok}, {0, DiskRead}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileSize);
    const std::string content = Bytes(c.fileSize, static_cast<unsigned>(c.fileSize));
    WriteFile(At("BANK.TAV"), content);
    RecordFile file;
    ASSERT_EQ(dos_->OpenRead("BANK.TAV", kBank, file), Ok);
    EXPECT_TRUE(file.IsOpen());
    // The filler differs from the random content, so a read that reports success but stores
    // nothing would show.
    std::string record(kBank, '\x55');
    EXPECT_EQ(file.Read(record.data()), c.firstRead);
    const std::size_t got = std::min(kBank, c.fileSize);
    // What was there is in the buffer, even after a short read.
    EXPECT_EQ(record.substr(0, got), content.substr(0, got));
    EXPECT_EQ(file.Read(record.data()), DiskRead) << "no second whole record";
    EXPECT_EQ(file.Close(), Ok);
    EXPECT_FALSE(file.IsOpen());
  }
}

TEST_F(DosTest, ReadsSuccessiveRecords) {
  WriteFile(At("TWO.TVM"), std::string(479, 'a') + std::string(479, 'b'));
  RecordFile file;
  ASSERT_EQ(dos_->OpenRead("TWO.TVM", 479, file), Ok);
  std::string record(479, '\0');
  ASSERT_EQ(file.Read(record.data()), Ok);
  EXPECT_EQ(record, std::string(479, 'a'));
  // The second read goes on where the first one stopped, at byte 479.
  ASSERT_EQ(file.Read(record.data()), Ok);
  EXPECT_EQ(record, std::string(479, 'b'));
}

TEST_F(DosTest, OpenFailuresGiveDosCodes) {
  fs::create_directory(At("SUB.TAV"));
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
  ASSERT_EQ(mkfifo(At("PIPE.TAV").c_str(), 0644), 0);
  WriteFile(At("PLAIN"), "x");
  // Reading and creating part ways only for MISSING.TAV: an absent file cannot be read but can be
  // saved. A missing directory is PathNotFound for both, which keeps it apart from a missing file.
  struct Case {
    const char* name;
    int openCode, createCode;
  } cases[] = {
      {"MISSING.TAV", FileNotFound, Ok},
      {"NODIR/BANK.TAV", PathNotFound, PathNotFound},
      {"PLAIN/BANK.TAV", PathNotFound, PathNotFound},  // a file where a directory should be
      {"SUB.TAV", AccessDenied, AccessDenied},         // a directory is no file
      {"PIPE.TAV", AccessDenied, AccessDenied},        // nor a FIFO; opening one must not hang
      {"", FileNotFound, FileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFile file;
    EXPECT_EQ(dos_->OpenRead(c.name, kBank, file), c.openCode);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(dos_->Create(c.name, kBank, file), c.createCode);
    // The handle is open exactly when Create returned Ok. The save begun for MISSING.TAV is
    // abandoned when file goes out of scope at the end of the pass.
    EXPECT_EQ(file.IsOpen(), c.createCode == Ok);
  }
  // The refused creates must not have replaced the directory or the pipe.
  EXPECT_TRUE(fs::is_directory(At("SUB.TAV")));
  EXPECT_TRUE(fs::is_fifo(At("PIPE.TAV")));
}

TEST_F(DosTest, UnreadableFileIsAccessDenied) {
  if (RunningAsRoot()) GTEST_SKIP() << "running as root: permission bits are not enforced";
  WriteFile(At("LOCKED.TAV"), std::string(kBank, 'x'));
  ASSERT_EQ(chmod(At("LOCKED.TAV").c_str(), 0), 0);
  RecordFile file;
  EXPECT_EQ(dos_->OpenRead("LOCKED.TAV", kBank, file), AccessDenied);
}

TEST_F(DosTest, RecordFileRefusesTheWrongDirection) {
  WriteFile(At("A.TAV"), std::string(10, 'a'));
  std::string record(10, '\0');
  // A RecordFile that was never opened refuses all three calls with the same code, Close included.
  RecordFile none;
  EXPECT_EQ(none.Read(record.data()), FileNotOpen);
  EXPECT_EQ(none.Write(record.data()), FileNotOpen);
  EXPECT_EQ(none.Close(), FileNotOpen);

  RecordFile reading;
  ASSERT_EQ(dos_->OpenRead("A.TAV", 10, reading), Ok);
  EXPECT_EQ(reading.Write(record.data()), NotOpenForOutput);
  RecordFile writing;
  ASSERT_EQ(dos_->Create("B.TAV", 10, writing), Ok);
  EXPECT_EQ(writing.Read(record.data()), NotOpenForInput);
  EXPECT_EQ(writing.Close(), Ok);
  // The refused calls had no effect: A.TAV keeps its ten bytes, and B.TAV, closed without a
  // written record, has no content.
  EXPECT_EQ(ReadFile(At("A.TAV")), std::string(10, 'a'));
  EXPECT_EQ(ReadFile(At("B.TAV")), "");
}

// ---- Names without regard to case ----------------------------------------------------------

TEST_F(DosTest, UpperCaseNamesFindFilesOfAnyCase) {
  fs::create_directory(At("banks"));
  WriteFile(At("tainit.tav"), std::string(kBank, 'i'));
  WriteFile(At("banks/mine.tav"), std::string(kBank, 'm'));
  EXPECT_EQ(dos_->PathOf("TAINIT.TAV"), At("tainit.tav"));
  // Each part of the path is matched without regard to case, the directory as well as the file.
  EXPECT_EQ(dos_->PathOf("BANKS/MINE.TAV"), At("banks/mine.tav"));
  EXPECT_EQ(dos_->PathOf("NEW.TAV"), At("NEW.TAV")) << "a new name is kept as given";
  EXPECT_TRUE(dos_->Exists("TAINIT.TAV"));
  EXPECT_TRUE(dos_->Exists("banks/../TaInIt.TaV"));
  EXPECT_FALSE(dos_->Exists("BANKS")) << "a directory is not a file";
  EXPECT_FALSE(dos_->Exists("NONE.TAV"));

  RecordFile file;
  ASSERT_EQ(dos_->OpenRead("TAINIT.TAV", kBank, file), Ok);
  std::string record(kBank, '\0');
  EXPECT_EQ(file.Read(record.data()), Ok);
  EXPECT_EQ(record, std::string(kBank, 'i'));
}

TEST_F(DosTest, ExactSpellingWinsOverCaseVariants) {
  // These are three separate files because the file system tells upper and lower case apart; the
  // test depends on that.
  WriteFile(At("Bank.tav"), "1");
  WriteFile(At("bank.TAV"), "2");
  WriteFile(At("BANK.TAV"), "3");
  EXPECT_EQ(dos_->PathOf("BANK.TAV"), At("BANK.TAV"));
  EXPECT_EQ(dos_->PathOf("bank.TAV"), At("bank.TAV"));
  // No exact match: the first by byte order, whatever order the directory lists them in.
  EXPECT_EQ(dos_->PathOf("bAnK.tAv"), At("BANK.TAV"));
}

TEST_F(DosTest, SavingUnderAnUpperCaseNameReplacesTheExistingFile) {
  WriteFile(At("mybank.tav"), std::string(kBank, 'o'));
  ASSERT_EQ(Save("MYBANK.TAV", std::string(kBank, 'n')), Ok);
  // The spelling on disk wins over the typed one. A second entry, MYBANK.TAV, would leave two
  // files that differ in case alone.
  EXPECT_EQ(Entries(), std::set<std::string>{"mybank.tav"});
  EXPECT_EQ(ReadFile(At("mybank.tav")), std::string(kBank, 'n'));
}

// ---- Wildcards -----------------------------------------------------------------------------

TEST(DosPattern, MatchesLikeDos) {
  // The extension starts at the last dot, so "my.bank.tav" matches "*.TAV" and "bank.tav.bak" does
  // not. A pattern without a dot, or with nothing after it, takes only names without an extension,
  // whereas "*.*" takes those too. A question mark stands for exactly one character, so "BANK.TA?"
  // refuses "bank.ta". Text after a star still counts, as in "*K.TAV".
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.TAV", "bank.tav", true},   {"*.TAV", "BANK.TAV", true},
      {"*.TAV", "x.tvm", false},     {"*.TAV", "noext", false},
      {"*.TAV", "my.bank.tav", true}, {"*.TAV", "bank.tav.bak", false},
      {"*.TAV", ".tav", true},       {"*.TVM", "X.TVM", true},
      {"*.*", "bank.tav", true},     {"*.*", "noext", true},
      {"*.*", "trailing.", true},    {"*", "noext", true},
      {"*", "bank.tav", false},      {"*.", "noext", true},
      {"*.", "bank.tav", false},     {"a?c.*", "abc.tav", true},
      {"a?c.*", "ABC", true},        {"a?c.*", "ac.tav", false},
      {"a?c.*", "abbc.tav", false},  {"B*.TAV", "ba.tav", true},
      {"B*.TAV", "ab.tav", false},   {"*K.TAV", "bank.tav", true},
      {"?.TAV", "b.tav", true},      {"?.TAV", "ba.tav", false},
      {"BANK.TA?", "bank.tav", true}, {"BANK.TA?", "bank.ta", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST_F(DosTest, FindFilesListsMatchingRegularFilesAsSpelledOnDisk) {
  WriteFile(At("bank.tav"), std::string(kBank, 'b'));
  WriteFile(At("BANK2.TAV"), std::string(kBank + 1, 'c'));
  WriteFile(At("Mixed.Tav"), "");
  WriteFile(At("x.tvm"), std::string(479, 'm'));
  WriteFile(At("noext"), "n");
  WriteFile(At(".hidden.tav"), "h");
  fs::create_directory(At("dir.tav"));
  // A link is listed under its own name but with the size of its target, 479. The dangling one has
  // no regular file behind it and is left out.
  fs::create_symlink(At("x.tvm"), At("link.tav"));
  fs::create_symlink(At("gone"), At("dangling.tav"));

  std::vector<FoundFile> found;
  ASSERT_EQ(dos_->FindFiles("*.TAV", found), Ok);
  // Collected in a map because the order of the results is not part of what is tested.
  std::map<std::string, std::uint64_t> got;
  for (const auto& f : found) {
    EXPECT_FALSE(f.directory);
    got[f.name] = f.size;
  }
  const std::map<std::string, std::uint64_t> want = {
      {"bank.tav", kBank}, {"BANK2.TAV", kBank + 1}, {"Mixed.Tav", 0}, {"link.tav", 479}};
  EXPECT_EQ(got, want);

  ASSERT_EQ(dos_->FindFiles("*.*", found), Ok);
  // The six are bank.tav, BANK2.TAV, Mixed.Tav, x.tvm, noext and link.tav. The hidden file, the
  // directory and the dangling link do not count.
  EXPECT_EQ(found.size(), 6u);
  ASSERT_EQ(dos_->FindFiles("*.MID", found), Ok) << "nothing matching is no error";
  // The six results of the previous search must be gone too: the vector is replaced, not added to.
  EXPECT_TRUE(found.empty());
}

TEST_F(DosTest, FindFilesInAVanishedDirectoryIsPathNotFound) {
  fs::create_directory(At("gone"));
  ASSERT_EQ(dos_->ChangeDirectory("gone"), Ok);
  // The current directory is held by Dos, so it can be removed from under it.
  fs::remove(At("gone"));
  // The stale entry shows that the list is emptied even when the search fails, so a caller cannot
  // take old results for new ones.
  std::vector<FoundFile> found{{"stale", 1, false}};
  EXPECT_EQ(dos_->FindFiles("*.TAV", found), PathNotFound);
  EXPECT_TRUE(found.empty());
}

// ---- Saving --------------------------------------------------------------------------------

TEST_F(DosTest, CreateReplacesTheFileOnlyOnClose) {
  const std::string oldBank = Bytes(kBank, 1), newBank = Bytes(kBank, 2);
  WriteFile(At("BANK.TAV"), oldBank);
  // Mode 0640 differs from the 0644 that a new file gets below, so a mode that was not carried
  // over would be noticed.
  ASSERT_EQ(chmod(At("BANK.TAV").c_str(), 0640), 0);
  {
    RecordFile file;
    ASSERT_EQ(dos_->Create("BANK.TAV", kBank, file), Ok);
    ASSERT_EQ(file.Write(newBank.data()), Ok);
    EXPECT_EQ(ReadFile(At("BANK.TAV")), oldBank) << "still the old file before Close";
    ASSERT_EQ(file.Close(), Ok);
  }
  EXPECT_EQ(ReadFile(At("BANK.TAV")), newBank);
  EXPECT_EQ(Entries(), std::set<std::string>{"BANK.TAV"});
  EXPECT_EQ(fs::status(At("BANK.TAV")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the old file's mode is kept";

  // Without an old file there is no mode to take over, and the new file comes out as 0644.
  ASSERT_EQ(Save("NEW.TAV", newBank), Ok);
  EXPECT_EQ(fs::status(At("NEW.TAV")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(DosTest, SeveralRecordsMakeOneFile) {
  RecordFile file;
  // The size given to Create is that of one record, not of the file: two writes of three bytes
  // make six.
  ASSERT_EQ(dos_->Create("TWO.TVM", 3, file), Ok);
  ASSERT_EQ(file.Write("abc"), Ok);
  ASSERT_EQ(file.Write("def"), Ok);
  ASSERT_EQ(file.Close(), Ok);
  EXPECT_EQ(ReadFile(At("TWO.TVM")), "abcdef");
}

TEST_F(DosTest, AbandonedSaveLeavesTheOldFileAndNoTemporary) {
  const std::string oldBank = Bytes(kBank, 3);
  WriteFile(At("BANK.TAV"), oldBank);
  {
    // The inner block matters: file is destroyed at its end without a Close, and that is what
    // abandons the save.
    RecordFile file;
    ASSERT_EQ(dos_->Create("BANK.TAV", kBank, file), Ok);
    const std::string newBank = Bytes(kBank, 4);
    ASSERT_EQ(file.Write(newBank.data()), Ok);
    EXPECT_EQ(Entries().size(), 2u) << "the temporary file exists while writing";
  }
  EXPECT_EQ(ReadFile(At("BANK.TAV")), oldBank);
  EXPECT_EQ(Entries(), std::set<std::string>{"BANK.TAV"});

  // Reusing a RecordFile for another open also abandons the save in progress.
  RecordFile file;
  // The same object now holds an unfinished save. Opening it for reading must first drop that
  // save, temporary file included, so OTHER.TAV never appears.
  ASSERT_EQ(dos_->Create("OTHER.TAV", kBank, file), Ok);
  ASSERT_EQ(dos_->OpenRead("BANK.TAV", kBank, file), Ok);
  EXPECT_EQ(Entries(), std::set<std::string>{"BANK.TAV"});
}

TEST_F(DosTest, FailureAtAnyStepOfASaveKeepsTheOldFile) {
  // Each case gives the codes of Create, Write and Close in turn. When Create fails, the later
  // calls find no open file. After a failed Write, Close reports the failure again and must not
  // put the partial file in place. Sync and rename errors can only show at Close, so a caller that
  // ignores its result would miss them.
  struct Case {
    const char* what;
    DosFault point;
    int err;
    int createCode, writeCode, closeCode;
  } cases[] = {
      {"temp cannot be created", DosFault::CreateTemp, EACCES, AccessDenied, FileNotOpen,
       FileNotOpen},
      {"disk full", DosFault::CreateTemp, ENOSPC, DiskWrite, FileNotOpen, FileNotOpen},
      {"write: disk full", DosFault::Write, ENOSPC, Ok, DiskWrite, DiskWrite},
      {"write: i/o error", DosFault::Write, EIO, Ok, DiskWrite, DiskWrite},
      {"write: quota", DosFault::Write, EDQUOT, Ok, DiskWrite, DiskWrite},
      {"sync fails", DosFault::Sync, EIO, Ok, Ok, DiskWrite},
      {"rename fails", DosFault::Rename, EIO, Ok, Ok, DiskWrite},
      {"rename refused", DosFault::Rename, EACCES, Ok, Ok, AccessDenied},
  };
  const std::string oldBank = Bytes(kBank, 5), newBank = Bytes(kBank, 6);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The old content is written anew for each case, so one case cannot affect the next.
    WriteFile(At("BANK.TAV"), oldBank);
    // Set before Create because the fault may strike there; otherwise it waits until the save
    // reaches its step.
    dos_->InjectFault(c.point, c.err);
    RecordFile file;
    EXPECT_EQ(dos_->Create("BANK.TAV", kBank, file), c.createCode);
    EXPECT_EQ(file.Write(newBank.data()), c.writeCode);
    EXPECT_EQ(file.Close(), c.closeCode);
    EXPECT_EQ(ReadFile(At("BANK.TAV")), oldBank);
    EXPECT_EQ(Entries(), std::set<std::string>{"BANK.TAV"});
    dos_->ClearFaults();
  }
  // The faults were used up: the next save works.
  EXPECT_EQ(Save("BANK.TAV", newBank), Ok);
  EXPECT_EQ(ReadFile(At("BANK.TAV")), newBank);
}

// The command line, the PNG and the simulator's memory write through WriteFileSafely: the
// same steps as a save, and the failure names its cause in words as well as by code.
TEST_F(DosTest, SafeWriteKeepsTheOldFileAndNamesTheCause) {
  struct Case {
    const char* what;
    DosFault point;
    int err;
    int code;
  } cases[] = {
      {"temp cannot be created", DosFault::CreateTemp, EACCES, AccessDenied},
      {"write: disk full", DosFault::Write, ENOSPC, DiskWrite},
      {"write: file size limit", DosFault::Write, EFBIG, DiskWrite},
      {"sync fails", DosFault::Sync, EIO, DiskWrite},
      {"rename fails", DosFault::Rename, EIO, DiskWrite},
      {"rename refused", DosFault::Rename, EACCES, AccessDenied},
  };
  const std::string oldFile = Bytes(5000, 7), newFile = Bytes(6000, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(At("out.syx"), oldFile);
    // The faults are passed in by pointer here because WriteFileSafely works without a Dos object.
    // The last call in this test leaves the argument out.
    DosFaults faults;
    faults.Inject(c.point, c.err);
    const WriteResult r = WriteFileSafely(At("out.syx"), newFile.data(), newFile.size(), &faults);
    EXPECT_EQ(r.code, c.code);
    // The DOS code merges several causes, such as ENOSPC, EFBIG and EIO in DiskWrite. The system
    // error keeps them apart, and the text is built from it.
    EXPECT_EQ(r.systemError, c.err);
    EXPECT_EQ(r.Cause(), SystemErrorText(c.err, true));
    EXPECT_EQ(ReadFile(At("out.syx")), oldFile);
    EXPECT_EQ(Entries(), std::set<std::string>{"out.syx"});
    // Take gives 0 when no fault is waiting at that point, so the write really reached the step
    // under test.
    EXPECT_EQ(faults.Take(c.point), 0) << "the fault was met";
  }
  const WriteResult ok = WriteFileSafely(At("out.syx"), newFile.data(), newFile.size());
  EXPECT_TRUE(ok.Ok());
  EXPECT_EQ(ReadFile(At("out.syx")), newFile);
  EXPECT_EQ(Entries(), std::set<std::string>{"out.syx"});
}

TEST_F(DosTest, SafeWriteRefusesWhatIsNoFileItCanReplace) {
  fs::create_directory(At("dir.syx"));
  // ENOENT stands for two of these cases, and only the DOS code tells a missing directory from an
  // empty name.
  struct Case {
    std::string path;
    int code, systemError;
  } cases[] = {
      {At("dir.syx"), AccessDenied, EISDIR},
      {At("nodir/out.syx"), PathNotFound, ENOENT},
      {"", FileNotFound, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const WriteResult r = WriteFileSafely(c.path, "x", 1);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.systemError, c.systemError);
    // A refused write neither creates the missing directory nor leaves a temporary file.
    EXPECT_EQ(Entries(), std::set<std::string>{"dir.syx"});
    EXPECT_TRUE(fs::is_directory(At("dir.syx")));
  }
}

// After the rename the new file is in place; a directory that cannot be synced is still
// reported, with its cause, and nothing is left beside the file.
TEST_F(DosTest, FailedDirectorySyncIsReportedAfterTheRename) {
  const std::string oldBank = Bytes(kBank, 9), newBank = Bytes(kBank, 10);
  WriteFile(At("BANK.TAV"), oldBank);
  dos_->InjectFault(DosFault::SyncDirectory, EIO);
  // Cleared first, so that the EIO read below can only come from this save.
  dos_->ForgetSystemError();
  EXPECT_EQ(Save("BANK.TAV", newBank), DiskWrite);
  EXPECT_EQ(dos_->LastSystemError(), EIO);
  // Unlike the earlier failures, the new content is already in place here. DiskWrite from Close
  // therefore does not prove that the old file is still there.
  EXPECT_EQ(ReadFile(At("BANK.TAV")), newBank);
  EXPECT_EQ(Entries(), std::set<std::string>{"BANK.TAV"});

  DosFaults faults;
  faults.Inject(DosFault::SyncDirectory, EIO);
  // The same step without Dos, writing the old bank over the new one so that the changed content
  // again shows that the rename took place.
  const WriteResult r = WriteFileSafely(At("BANK.TAV"), oldBank.data(), oldBank.size(), &faults);
  EXPECT_EQ(r.code, DiskWrite);
  EXPECT_EQ(r.systemError, EIO);
  EXPECT_EQ(ReadFile(At("BANK.TAV")), oldBank);
  EXPECT_EQ(Entries(), std::set<std::string>{"BANK.TAV"});
}

// Relative paths are the process's, as the command line gives them.
TEST_F(DosTest, SafeWriteTakesARelativePath) {
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process. It is set back right after the call,
  // before the checks, so that later tests do not run in a directory that TearDown removes.
  fs::current_path(root_);
  const WriteResult r = WriteFileSafely("rel.syx", "abc", 3);
  fs::current_path(before);
  EXPECT_TRUE(r.Ok()) << r.Cause();
  EXPECT_EQ(ReadFile(At("rel.syx")), "abc");
  EXPECT_EQ(Entries(), std::set<std::string>{"rel.syx"});
}

TEST_F(DosTest, SaveIntoReadOnlyDirectoryFailsCleanly) {
  if (RunningAsRoot()) GTEST_SKIP() << "running as root: permission bits are not enforced";
  fs::create_directory(At("ro"));
  WriteFile(At("ro/BANK.TAV"), "old");
  // Mode 0555 forbids new entries in the directory, while BANK.TAV itself could still be written.
  // The save is refused all the same, because it needs a temporary file beside its target.
  ASSERT_EQ(chmod(At("ro").c_str(), 0555), 0);
  EXPECT_EQ(Save("ro/BANK.TAV", std::string(kBank, 'n')), AccessDenied);
  EXPECT_EQ(ReadFile(At("ro/BANK.TAV")), "old");
  EXPECT_EQ(Entries(At("ro")), std::set<std::string>{"BANK.TAV"});
}

TEST_F(DosTest, ReadOnlyFileIsNotReplaced) {
  if (RunningAsRoot()) GTEST_SKIP() << "running as root: permission bits are not enforced";
  WriteFile(At("BANK.TAV"), "old");
  // The directory stays writable, and a rename asks for permission on the directory, not on the
  // file it replaces. The refusal therefore has to come from looking at the file's own mode.
  ASSERT_EQ(chmod(At("BANK.TAV").c_str(), 0444), 0);
  EXPECT_EQ(Save("BANK.TAV", std::string(kBank, 'n')), AccessDenied);
  EXPECT_EQ(ReadFile(At("BANK.TAV")), "old");
}

TEST_F(DosTest, SavingThroughALinkReplacesWhatItPointsTo) {
  fs::create_directory(At("store"));
  WriteFile(At("store/REAL.TAV"), "old");
  // The target of a link is relative to the link's directory, so this one leads to store/REAL.TAV
  // under the root.
  fs::create_symlink("store/REAL.TAV", At("LINK.TAV"));
  ASSERT_EQ(Save("LINK.TAV", "new"), Ok);
  // Renaming over LINK.TAV would have put a plain file in place of the link. The link must be
  // followed first, and the replacement made in store.
  EXPECT_TRUE(fs::is_symlink(At("LINK.TAV")));
  EXPECT_EQ(ReadFile(At("store/REAL.TAV")), "new");
  EXPECT_EQ(Entries(At("store")), std::set<std::string>{"REAL.TAV"});
}

TEST_F(DosTest, CreateRemovesOnlyTemporariesOfDeadProcesses) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit ends the child at once, without running exit handlers or flushing the output buffers it
  // shares in copy with the test program.
  if (child == 0) _exit(0);
  // Until it is waited for, an ended child still occupies its pid and would pass for a living
  // process.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);  // its pid now names no process

  // A temporary's name holds the target's name and the pid of the process writing it, and each of
  // these four varies one of them. A save of BANK.TAV may remove the first alone. The next two
  // belong to living processes, this one and its parent, and the last belongs to another target.
  const std::string dead = ".BANK.TAV.talvo-" + std::to_string(child) + "-stale";
  const std::string mine = ".BANK.TAV.talvo-" + std::to_string(getpid()) + "-busy";
  const std::string parent = ".BANK.TAV.talvo-" + std::to_string(getppid()) + "-busy";
  const std::string otherFile = ".OTHER.TAV.talvo-" + std::to_string(child) + "-stale";
  for (const auto& name : {dead, mine, parent, otherFile}) WriteFile(At(name), "partial");

  std::vector<FoundFile> found;
  ASSERT_EQ(dos_->FindFiles("*.*", found), Ok);
  EXPECT_TRUE(found.empty()) << "temporaries are never listed";

  ASSERT_EQ(Save("BANK.TAV", "new"), Ok);
  EXPECT_EQ(Entries(), (std::set<std::string>{"BANK.TAV", mine, parent, otherFile}));
}

// ---- Delete, Rename, Copy ------------------------------------------------------------------

TEST_F(DosTest, DeleteRemovesFilesOnly) {
  WriteFile(At("old.tav"), "x");
  fs::create_directory(At("DIR.TAV"));
  EXPECT_EQ(dos_->Delete("OLD.TAV"), Ok);
  EXPECT_FALSE(fs::exists(At("old.tav")));
  // The directory exists but the file is gone, hence FileNotFound; the missing directory in the
  // next line gives PathNotFound.
  EXPECT_EQ(dos_->Delete("OLD.TAV"), FileNotFound);
  EXPECT_EQ(dos_->Delete("NODIR/OLD.TAV"), PathNotFound);
  // Delete is for files: a directory is refused even when it is empty.
  EXPECT_EQ(dos_->Delete("DIR.TAV"), AccessDenied);
  EXPECT_TRUE(fs::is_directory(At("DIR.TAV")));
}

TEST_F(DosTest, RenameNeverReplacesAFile) {
  WriteFile(At("A.TAV"), "a");
  WriteFile(At("b.tav"), "b");
  struct Case {
    const char* from;
    const char* to;
    int code;
  } refused[] = {
      {"A.TAV", "B.TAV", AccessDenied},  // exists, in another case
      {"A.TAV", "b.tav", AccessDenied},
      {"A.TAV", "a.tav", AccessDenied},  // the same file, as a name without case sees it
      {"MISSING.TAV", "C.TAV", FileNotFound},
      {"A.TAV", "NODIR/C.TAV", PathNotFound},
      {"A.TAV", "", FileNotFound},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(dos_->Rename(c.from, c.to), c.code);
    // Checked after every refusal, so neither the source nor an existing target may be touched
    // along the way.
    EXPECT_EQ(Entries(), (std::set<std::string>{"A.TAV", "b.tav"}));
    EXPECT_EQ(ReadFile(At("A.TAV")), "a");
    EXPECT_EQ(ReadFile(At("b.tav")), "b");
  }
  // The source is found without regard to case, while the new name is spelled as given.
  EXPECT_EQ(dos_->Rename("a.tav", "C.TAV"), Ok);
  EXPECT_EQ(Entries(), (std::set<std::string>{"C.TAV", "b.tav"}));
  EXPECT_EQ(ReadFile(At("C.TAV")), "a");
}

TEST_F(DosTest, CopyIsByteForByteAndReplacesAtomically) {
  std::string every;
  // All 256 byte values, so that a copy treating zero bytes, line ends or 1Ah specially would be
  // caught. They stand at both ends of the 200512 bytes.
  for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
  const std::string big = every + Bytes(200000, 7) + every;  // more than one buffer
  WriteFile(At("big.tav"), big);
  WriteFile(At("TARGET.TAV"), "old");
  // Unlike Rename, Copy replaces an existing target.
  ASSERT_EQ(dos_->Copy("BIG.TAV", "TARGET.TAV"), Ok);
  EXPECT_EQ(ReadFile(At("TARGET.TAV")), big);
  EXPECT_EQ(ReadFile(At("big.tav")), big);
  ASSERT_EQ(dos_->Copy("BIG.TAV", "NEW.TAV"), Ok);
  EXPECT_EQ(ReadFile(At("NEW.TAV")), big);
  // An empty source has no data to write, but the target must still be created, which the list of
  // entries below confirms.
  WriteFile(At("EMPTY.TAV"), "");
  ASSERT_EQ(dos_->Copy("EMPTY.TAV", "E2.TAV"), Ok);
  EXPECT_EQ(ReadFile(At("E2.TAV")), "");
  EXPECT_EQ(Entries(), (std::set<std::string>{"big.tav", "TARGET.TAV", "NEW.TAV", "EMPTY.TAV",
                                              "E2.TAV"}));
}

TEST_F(DosTest, FailedCopyLeavesTheTargetAlone) {
  WriteFile(At("SRC.TAV"), Bytes(kBank, 8));
  WriteFile(At("DST.TAV"), "old");
  fs::create_directory(At("DIR.TAV"));
  // An err of 0 means that no fault is set and the point is unused; those cases fail through their
  // names alone. In the others the names are good and the injected error does the work.
  struct Case {
    const char* what;
    std::string from, to;
    DosFault point;
    int err, code;
  } cases[] = {
      {"missing source", "NONE.TAV", "DST.TAV", DosFault::CopyRead, 0, FileNotFound},
      {"source is a directory", "DIR.TAV", "DST.TAV", DosFault::CopyRead, 0, AccessDenied},
      {"target is a directory", "SRC.TAV", "DIR.TAV", DosFault::CopyRead, 0, AccessDenied},
      {"missing target directory", "SRC.TAV", "NODIR/X.TAV", DosFault::CopyRead, 0,
       PathNotFound},
      {"read error", "SRC.TAV", "DST.TAV", DosFault::CopyRead, EIO, DiskRead},
      {"disk full", "SRC.TAV", "DST.TAV", DosFault::Write, ENOSPC, DiskWrite},
      {"rename fails", "SRC.TAV", "DST.TAV", DosFault::Rename, EIO, DiskWrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.err) dos_->InjectFault(c.point, c.err);
    EXPECT_EQ(dos_->Copy(c.from, c.to), c.code);
    EXPECT_EQ(ReadFile(At("DST.TAV")), "old");
    EXPECT_EQ(Entries(), (std::set<std::string>{"SRC.TAV", "DST.TAV", "DIR.TAV"}));
    // A fault that a case did not reach would otherwise strike in the next one.
    dos_->ClearFaults();
  }
}

// ---- Directories ---------------------------------------------------------------------------

TEST_F(DosTest, ChangeDirectoryIsHeldHereNotByTheProcess) {
  const std::string processDir = fs::current_path().string();
  fs::create_directories(At("banks/old"));
  WriteFile(At("FILE.TAV"), "f");
  // The steps run in order, each from the directory the last one left. From banks/old,
  // "../../missing" fails and the directory stays as it was, so the next step starts there too.
  // The result is an absolute path in the spelling on disk, without dot parts or a trailing slash:
  // "BANKS/OLD" gives banks/old.
  struct Case {
    const char* path;
    int code;
    std::string after;
  } steps[] = {
      {"banks", Ok, At("banks")},
      {"..", Ok, root_},
      {"BANKS/OLD", Ok, At("banks/old")},  // typed input is upper case
      {"../../missing", PathNotFound, At("banks/old")},
      {"", PathNotFound, At("banks/old")},
      {"/", Ok, "/"},
      {root_.c_str(), Ok, root_},
      {"FILE.TAV", PathNotFound, root_},
      {"banks/./old/", Ok, At("banks/old")},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.path);
    EXPECT_EQ(dos_->ChangeDirectory(s.path), s.code);
    EXPECT_EQ(dos_->CurrentDirectory(), s.after);
  }
  // All the steps above moved only the directory kept in dos_.
  EXPECT_EQ(fs::current_path().string(), processDir);

  // The whole absolute path is put in upper case, so the parts above the root must be matched
  // without case as well.
  std::string upper = root_;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  ASSERT_EQ(dos_->ChangeDirectory(upper), Ok);
  EXPECT_EQ(dos_->CurrentDirectory(), root_);
  // The constructor tidies its path too: the doubled and the trailing slash disappear.
  EXPECT_EQ(Dos(root_ + "//banks/").CurrentDirectory(), At("banks"));
}

TEST_F(DosTest, FilesAreOpenedInTheCurrentDirectory) {
  fs::create_directory(At("banks"));
  WriteFile(At("banks/IN.TAV"), std::string(5, 'i'));
  ASSERT_EQ(dos_->ChangeDirectory("banks"), Ok);
  RecordFile file;
  EXPECT_EQ(dos_->OpenRead("IN.TAV", 5, file), Ok);
  // Create resolves names against the same directory as OpenRead, so OUT.TAV lands beside IN.TAV
  // and the search below finds two files.
  EXPECT_EQ(Save("OUT.TAV", "out"), Ok);
  EXPECT_EQ(ReadFile(At("banks/OUT.TAV")), "out");
  std::vector<FoundFile> found;
  ASSERT_EQ(dos_->FindFiles("*.TAV", found), Ok);
  EXPECT_EQ(found.size(), 2u);
}

TEST_F(DosTest, DiskSpaceOfTheCurrentDirectory) {
  std::uint64_t total = 0, free = 0;
  ASSERT_TRUE(dos_->DiskSpace(total, free));
  EXPECT_GT(total, 0u);
  // The real numbers depend on the machine, so only their relation is checked.
  EXPECT_LE(free, total);
  fs::create_directory(At("gone"));
  ASSERT_EQ(dos_->ChangeDirectory("gone"), Ok);
  fs::remove(At("gone"));
  // A directory that no longer exists has no file system to ask about, which is reported as false.
  EXPECT_FALSE(dos_->DiskSpace(total, free));
}

TEST(DosNames, PlainFileNames) {
  // A leading dot is allowed; just "." and ".." themselves are refused. The name with a zero byte
  // is given with its length, since a plain literal would end at the "A" and pass.
  struct Case {
    std::string_view name;
    bool plain;
  } cases[] = {
      {"BANK.TAV", true}, {"a", true},        {".hidden", true}, {"..x", true},
      {"", false},        {".", false},       {"..", false},     {"../BANK.TAV", false},
      {"/etc/passwd", false}, {"SUB/X.TAV", false}, {"C:\\X.TAV", false},
      {std::string_view("A\0B", 3), false}, {std::string(256, 'x'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
}

// ---- Environment and memory ----------------------------------------------------------------

TEST(DosEnvironment, ProgramHomePrecedence) {
  // TALVO_HOME is taken as it stands, less a trailing slash, while the other two get their talvo
  // folder appended. An empty variable counts as unset, and a relative XDG_DATA_HOME is passed
  // over in favour of HOME. A HOME of "/" must not give a doubled slash. With nothing set, the
  // result is empty.
  struct Case {
    std::map<std::string, std::string> env;
    std::string home;
  } cases[] = {
      {{{"TALVO_HOME", "/opt/tv"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/opt/tv"},
      {{{"TALVO_HOME", "/opt/tv/"}}, "/opt/tv"},
      {{{"TALVO_HOME", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/talvo"},
      {{{"XDG_DATA_HOME", "/x/"}, {"HOME", "/h"}}, "/x/talvo"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/h"}}, "/h/.local/share/talvo"},
      {{{"HOME", "/h"}}, "/h/.local/share/talvo"},
      {{{"HOME", "/"}}, "/.local/share/talvo"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    // The lookup holds c by reference, which works because dos lives no longer than this pass of
    // the loop.
    Dos dos("/", [&](const std::string& name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    });
    EXPECT_EQ(dos.ProgramHome(), c.home);
  }
}

TEST(DosEnvironment, GetEnvUsesTheProcessEnvironmentByDefault) {
  ASSERT_EQ(setenv("TALVO_DOS_TEST_VALUE", "C:\\COMMAND.COM", 1), 0);
  EXPECT_EQ(Dos("/").GetEnv("TALVO_DOS_TEST_VALUE"), "C:\\COMMAND.COM");
  unsetenv("TALVO_DOS_TEST_VALUE");
  EXPECT_EQ(Dos("/").GetEnv("TALVO_DOS_TEST_VALUE"), "");
  // An injected lookup replaces the process environment completely: HOME comes back empty even if
  // the process has one.
  Dos injected("/", [](const std::string& name) { return name == "COMSPEC" ? "sh" : ""; });
  EXPECT_EQ(injected.GetEnv("COMSPEC"), "sh");
  EXPECT_EQ(injected.GetEnv("HOME"), "");
}

TEST(DosMemory, MemAvailableFromMeminfo) {
  // The value is given in kB and returned in bytes: 8000000 kB are 8192000000 bytes, more than 32
  // bits can hold.
  EXPECT_EQ(MemAvailableOf("MemTotal:       16000000 kB\nMemFree:         1000 kB\n"
                           "MemAvailable:    8000000 kB\nBuffers: 1 kB\n"),
            8000000ull * 1024);
  // Without a unit the number is taken as bytes, and the last line needs no line end.
  EXPECT_EQ(MemAvailableOf("MemAvailable: 12"), 12u);
  EXPECT_EQ(MemAvailableOf("MemTotal: 100 kB\nMemFree: 50 kB\n"), std::nullopt);
  // A label without a number gives no value instead of zero, so a caller can tell unknown from
  // none left.
  EXPECT_EQ(MemAvailableOf("MemAvailable: lots\n"), std::nullopt);
  // The label must begin the line; finding it inside a longer word is not enough.
  EXPECT_EQ(MemAvailableOf("XMemAvailable: 5 kB\n"), std::nullopt);
  EXPECT_EQ(MemAvailableOf(""), std::nullopt);
}

TEST(DosMemory, FreeMemoryIsPlausible) {
  // The bound is one mebibyte, 1048576 bytes, low enough for any machine that can run the tests.
  Dos dos("/");
  // Two readings of a live system: each is plausible, but they need not agree exactly.
  EXPECT_GT(dos.FreeMemory(), 1024u * 1024u);
  EXPECT_GT(dos.LargestFreeBlock(), 1024u * 1024u);
}

}  // namespace
}  // namespace talvo
