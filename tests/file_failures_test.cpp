// Files that cannot be read or written say why: a library that vanished, turned into a
// directory or a pipe, or may not be read since the browser listed it; a save that failed for
// a read-only file, a full disk or the file-size limit; a save over the file-size limit is a
// write error, not the end of the program.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>

#include "model/library.h"
#include "platform/dos.h"
#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"

namespace talvo {
namespace {

using rig::Entries;

using rig::Rig;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;


std::unique_ptr<Rig> StartedWithLibrary() {
  auto rig = std::make_unique<Rig>();
  rig->WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  rig->Start();
  return rig;
}

TEST(LoadFailure, FileThatCannotBeOpenedAfterListingShowsTheDosErrorWithItsCause) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> spoil;  // after the browser listed ALPHA.TAV
    std::string error, cause;
  };
  const Case cases[] = {
      {"vanished", [](Rig& r) { fs::remove(r.Dir() / "ALPHA.TAV"); },
       "DOS error: Invalid file/File not found.", "No such file or directory."},
      {"now a directory",
       [](Rig& r) {
         fs::remove(r.Dir() / "ALPHA.TAV");
         fs::create_directory(r.Dir() / "ALPHA.TAV");
       },
       "DOS error: File access denied.", "It is a directory."},
      {"now a FIFO",
       [](Rig& r) {
         fs::remove(r.Dir() / "ALPHA.TAV");
         ASSERT_EQ(::mkfifo((r.Dir() / "ALPHA.TAV").c_str(), 0644), 0);
       },
       "DOS error: File access denied.", "Not a regular file."},
      {"permission denied", [](Rig& r) { r.GetDos().InjectFault(DosFault::OpenRead, EACCES); },
       "DOS error: File access denied.", "Permission denied."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rig = StartedWithLibrary();
    rig->WriteFile("ALPHA.TAV", rig::Bytes(rig::NumberedBank()));
    rig->Press("Nkept" + rig::Enter);  // unsaved changes that must stay
    const BankImage before = rig->State().library.EditBank;
    rig->Press(rig::F3 + "L");
    ASSERT_NE(rig->Screen().find("ALPHA"), std::string::npos);
    c.spoil(*rig);
    rig->Press(rig::Enter + "N");  // N: do not save the changes first
    EXPECT_EQ(rig->Text(17, 6, static_cast<int>(c.error.size())), c.error);
    EXPECT_NE(rig->Text(17, 7, 48).find("ALPHA.TAV"), std::string::npos) << rig->Text(17, 7, 48);
    EXPECT_EQ(rig->Text(17, 8, static_cast<int>(c.cause.size())), c.cause);
    rig->Press(" ");
    rig->GetDos().ClearFaults();
    EXPECT_EQ(rig->State().library.LibraryName, "TAINIT.TAV");
    EXPECT_EQ(rig->State().library.EditBank, before);
    EXPECT_TRUE(rig->State().library.LibraryModified);
    rig->Press(rig::Esc);
    EXPECT_EQ(rig->Text(1, 1, 10), "  TAINIT *");
    EXPECT_EQ(rig->Text(2, 3, 14), "»00. KEPT    «");
  }
}

TEST(SaveFailure, TheCauseIsNamedUnderTheFailureBox) {
  struct Case {
    const char* what;
    DosFault point;
    int err;
    std::string cause;
  };
  const Case cases[] = {
      {"full disk", DosFault::Write, ENOSPC, "No space left on the disk."},
      {"quota", DosFault::Write, EDQUOT, "Disk quota reached."},
      {"file-size limit", DosFault::Write, EFBIG, "File size limit reached."},
      {"read-only file system", DosFault::CreateTemp, EROFS, "Read-only file system."},
      {"read-only directory", DosFault::CreateTemp, EACCES, "Read-only: no permission to write."},
      {"flush failed", DosFault::Sync, EIO, "Input/output error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rig = StartedWithLibrary();
    const Bytes before = rig->ReadFile("TAINIT.TAV");
    rig->Press("Nlost" + rig::Enter);
    rig->GetDos().InjectFault(c.point, c.err);
    rig->Press(rig::F3 + "Q");
    rig->GetDos().ClearFaults();
    EXPECT_EQ(rig->Text(22, 11, 13), "Invalid File!");
    EXPECT_EQ(rig->Text(22, 12, 15), "File NOT saved.");
    EXPECT_EQ(rig->Text(22, 13, 11), "FILEOUTTEST");
    EXPECT_EQ(rig->Text(22, 14, static_cast<int>(c.cause.size())), c.cause);
    EXPECT_EQ(rig->Text(22, 15, 19), "Any key to continue");
    rig->Press(" ");
    EXPECT_EQ(rig->ReadFile("TAINIT.TAV"), before);
    EXPECT_EQ(Entries(rig->Dir()), (std::set<std::string>{"TAINIT.TAV"}));
    EXPECT_TRUE(rig->State().library.LibraryModified);
  }
}

// In a child process: the limit applies to the whole process, and before the fix the signal
// ended it.
TEST(SaveFailure, FileSizeLimitIsAWriteErrorAndTheTemporaryFileIsRemoved) {
  const fs::path dir = fs::temp_directory_path() / ("talvo-fsize-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Bytes old(kBankImageSize, 0x11);
  {
    std::FILE* f = std::fopen((dir / "BANK.TAV").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(old.data(), 1, old.size(), f);
    std::fclose(f);
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    TakeFileSizeLimitAsWriteError();
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Dos dos(dir.string());
    RecordFile file;
    if (dos.Create("BANK.TAV", kBankImageSize, file) != dos_error::Ok) ::_exit(10);
    const Bytes image(kBankImageSize, 0x22);
    if (file.Write(image.data()) != dos_error::DiskWrite) ::_exit(11);
    if (file.Close() != dos_error::DiskWrite) ::_exit(12);
    if (dos.LastSystemError() != EFBIG) ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"BANK.TAV"}));
  EXPECT_EQ(fs::file_size(dir / "BANK.TAV"), old.size());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// A path or a long name on the command line opens that very file, and saves go back to it.
TEST(CommandLine, PathOrLongNameOpensThatFileAndSavesGoBackToIt) {
  // The absolute path lies outside the rig's directories, which exist only with the rig.
  const fs::path elsewhere =
      fs::temp_directory_path() / ("talvo-cmdline-" + std::to_string(::getpid()));
  for (bool absolute : {false, true}) {
    SCOPED_TRACE(absolute ? "absolute path" : "relative path");
    fs::create_directories(elsewhere / "my banks");
    rig::Options options;
    options.args = {absolute ? (elsewhere / "my banks" / "Evening Library").string()
                             : "my banks/Evening Library.tav"};
    Rig rig(options);
    const fs::path dir = (absolute ? elsewhere : rig.Dir()) / "my banks";
    fs::create_directories(dir);
    const fs::path file = dir / (absolute ? "Evening Library.TAV" : "Evening Library.tav");
    const Bytes library = rig::Bytes(rig::NumberedBank());
    rig.WriteFile(file, library);
    rig.WriteFile("TAINIT.TAV", library);
    rig.Start();
    EXPECT_EQ(rig.State().library.LibraryName, file.string());
    EXPECT_EQ(rig.Text(2, 3, 14), "»00. PATCH00 «");
    EXPECT_EQ(rig.Text(1, 1, 16), "  Evening Libr  ");  // twelve characters, as ever
    rig.Press("Nnew one" + rig::Enter);
    EXPECT_EQ(rig.Text(1, 1, 15), "  Evening Li * ");
    rig.Press(rig::F3 + "Q" + rig::Esc);
    EXPECT_FALSE(rig.State().library.LibraryModified);
    const Bytes saved = rig.ReadFile(file);
    ASSERT_EQ(saved.size(), library.size());
    EXPECT_NE(saved, library);
    EXPECT_EQ(rig.ReadFile("TAINIT.TAV"), library);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{file.filename().string()}));
    fs::remove_all(elsewhere);
  }
}

// What is there but is no library is named for what it is, and the start-up library is
// tried after it; only a file that is not there is "not found".
TEST(CommandLine, WhatCannotBeReadIsNotReportedAsNotFound) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> make;  // BANK.TAV
    std::vector<std::string> box;    // the lines of the first box, from its first line
  };
  Bytes garbage(kBankImageSize);
  std::uint32_t x = 99;
  for (auto& b : garbage) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
  garbage[0] = 0x12;
  std::vector<Case> cases = {
      {"directory", [](Rig& r) { fs::create_directory(r.Dir() / "BANK.TAV"); },
       {"DOS error: File access denied.", "", "It is a directory."}},
      {"FIFO", [](Rig& r) { ASSERT_EQ(::mkfifo((r.Dir() / "BANK.TAV").c_str(), 0644), 0); },
       {"DOS error: File access denied.", "", "Not a regular file."}},
      {"no library header", [&](Rig& r) { r.WriteFile("BANK.TAV", garbage); },
       {"Invalid file format!", "Data not loaded."}},
  };
  if (::geteuid() != 0) {  // root reads any file
    cases.push_back({"no permission",
                     [](Rig& r) {
                       r.WriteFile("BANK.TAV", rig::Bytes(rig::NumberedBank()));
                       fs::permissions(r.Dir() / "BANK.TAV", fs::perms::none);
                     },
                     {"DOS error: File access denied.", "", "Permission denied."}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig::Options options;
    options.args = {"bank"};
    Rig rig(options);
    c.make(rig);
    rig.WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
    rig.Start();
    EXPECT_EQ(rig.Screen().find("not found"), std::string::npos);
    const bool dosBox = c.box[0].starts_with("DOS");
    const int column = dosBox ? 17 : 22, row = dosBox ? 6 : 11;  // the DOS box or the message
    for (std::size_t i = 0; i < c.box.size(); ++i) {
      if (c.box[i].empty()) continue;
      EXPECT_EQ(rig.Text(column, row + static_cast<int>(i), static_cast<int>(c.box[i].size())),
                c.box[i]);
    }
    if (dosBox) {
      EXPECT_NE(rig.Text(17, 7, 48).find("BANK.TAV"), std::string::npos);
    }
    rig.Press(" ");
    EXPECT_EQ(rig.State().library.LibraryName, "TAINIT.TAV");
    EXPECT_EQ(rig.Text(2, 3, 14), "»00. PATCH00 «");
  }
}

}  // namespace
}  // namespace talvo
