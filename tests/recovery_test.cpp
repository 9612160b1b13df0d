// Unsaved work survives the program being made to end: the recovery file written beside the
// library, offered at the next start with the time it was written, removed once it was
// loaded, kept under a dated name when refused; never an image the load would refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "model/library.h"
#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"
#include "shell/recovery.h"

namespace talvo {
namespace {

using rig::Entries;

using rig::Rig;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;


const char* kRecovery = ".TAINIT.TAV.talvo-recovery";

TEST(Recovery, UnsavedChangesAreWrittenBesideTheLibraryAndNothingElse) {
  Rig rig;
  const Bytes library = rig::Bytes(rig::NumberedBank());
  rig.WriteFile("TAINIT.TAV", library);
  rig.Start();
  // Nothing to keep without changes.
  EXPECT_FALSE(WriteRecoveryFile(rig.State()));
  EXPECT_EQ(Entries(rig.Dir()), (std::set<std::string>{"TAINIT.TAV"}));
  rig.Press("Nsaved me" + rig::Enter);
  ASSERT_TRUE(rig.State().library.LibraryModified);
  EXPECT_TRUE(WriteRecoveryFile(rig.State()));
  EXPECT_EQ(Entries(rig.Dir()), (std::set<std::string>{"TAINIT.TAV", kRecovery}));
  EXPECT_EQ(rig.ReadFile(kRecovery), rig::Bytes(rig.State().library.EditBank));
  EXPECT_EQ(rig.ReadFile("TAINIT.TAV"), library);  // the library file itself is never touched
  EXPECT_NE(RecoveryFileName(rig.State(), "TAINIT.TAV"), (rig.Dir() / "TAINIT.TAV").string());
}

TEST(Recovery, NextStartOffersTheFileWithItsTimeAndLoadsItAsUnsavedChanges) {
  BankImage recovered = rig::NumberedBank();
  {
    LibraryState lib;
    lib.EditBank = recovered;
    UnpackPatch(lib, 0);
    StoreNameInBuffer(lib, "RESCUED");
    recovered = lib.EditBank;
  }
  const Bytes library = rig::Bytes(rig::NumberedBank());
  // 2026-03-04 05:06 local time.
  std::tm when{};
  when.tm_year = 126, when.tm_mon = 2, when.tm_mday = 4, when.tm_hour = 5, when.tm_min = 6;
  when.tm_isdst = -1;
  const std::time_t written = std::mktime(&when);
  struct Case {
    const char* what;
    Bytes recovery;
    std::string answer;
    bool loaded;
    std::string keptAs;  // where a refused file stays; empty: nothing is left
  };
  const Case cases[] = {
      {"loaded", rig::Bytes(recovered), "Y", true, ""},
      {"refused", rig::Bytes(recovered), "N", false, "TAINIT-unsaved-2026-03-04-0506.TAV"},
      {"refused with the default answer", rig::Bytes(recovered), rig::Enter, false,
       "TAINIT-unsaved-2026-03-04-0506.TAV"},
      {"unreadable", Bytes(100, 0xF0), "Y ", false, ""},
      {"failing the library test", Bytes(kBankImageSize, 0), "Y ", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.WriteFile("TAINIT.TAV", library);
    rig.WriteFile(kRecovery, c.recovery);
    const timespec times[2] = {{written, 0}, {written, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (rig.Dir() / kRecovery).c_str(), times, 0), 0);
    rig.Start();
    EXPECT_EQ(rig.Text(10, 11, 29), "Unsaved changes to TAINIT.TAV");
    EXPECT_EQ(rig.Text(10, 12, 54), "were kept when TALVO was ended on 2026-03-04 at 05:06.");
    EXPECT_EQ(rig.Text(10, 13, 18), "Load them? (Y/N) N");
    rig.Press(c.answer);
    std::set<std::string> left{"TAINIT.TAV"};
    if (!c.keptAs.empty()) {
      // The box says where the refused work is, and the file there is the work, whole.
      EXPECT_EQ(rig.Text(22, 11, 31), "The refused changes are kept in") << rig.Screen();
      EXPECT_EQ(rig.Text(22, 12, static_cast<int>(c.keptAs.size())), c.keptAs);
      EXPECT_EQ(rig.Text(22, 13, 35), "beside the library (F3 L loads it).");
      EXPECT_EQ(rig.ReadFile(c.keptAs), c.recovery);
      left.insert(c.keptAs);
      rig.Press(" ");
    }
    EXPECT_EQ(Entries(rig.Dir()), left);
    const LibraryState& lib = rig.State().library;
    EXPECT_EQ(lib.LibraryName, "TAINIT.TAV");
    EXPECT_EQ(lib.LibraryModified, c.loaded);
    EXPECT_EQ(rig.Text(2, 3, 14), c.loaded ? "»00. RESCUED «" : "»00. PATCH00 «");
    EXPECT_EQ(rig.Text(1, 1, 10), c.loaded ? "  TAINIT *" : "  TAINIT  ");
    if (c.loaded) {
      // A save puts the recovered work where it belongs.
      rig.Press(rig::F3 + "Q" + rig::Esc);
      EXPECT_EQ(rig.ReadFile("TAINIT.TAV"), rig::Bytes(recovered));
    }
  }
}

TEST(Recovery, WorkWithoutALibraryIsKeptAndComesBackAsANotSavedLibrary) {
  Rig first;
  first.Start();
  // Patch 0 named: the image begins with a dump, as a library file must.
  first.Press(" Nsolo" + rig::Enter);
  ASSERT_TRUE(first.State().library.LibraryModified);
  ASSERT_TRUE(WriteRecoveryFile(first.State()));
  const Bytes kept = first.ReadFile(".UNNAMED.talvo-recovery");
  Rig rig;
  rig.WriteFile(".UNNAMED.talvo-recovery", kept);
  rig.Start();
  EXPECT_EQ(rig.Text(10, 11, 43), "Unsaved changes to a library without a name");
  rig.Press("y");
  EXPECT_EQ(rig.State().library.LibraryName, "NOTSAVED.TAV");
  EXPECT_TRUE(rig.State().library.LibraryModified);
  // Slot 0 holds the named patch (the empty slots, all numbered 0, hide its name in the
  // list, so the dump itself is read).
  const BankImage& bank = rig.State().library.EditBank;
  PatchName name{};
  DecodeName(std::span<const std::uint8_t>(bank).subspan(PatchOffset(0) + kDumpNameOffset), name);
  EXPECT_EQ(rig::NameOf(name), "SOLO    ");
  EXPECT_TRUE(bank == first.State().library.EditBank);
  EXPECT_TRUE(Entries(rig.Dir()).empty());
}

TEST(Recovery, NoRecoveryFileIsWrittenThatTheLoadWouldRefuse) {
  // Work without a library whose slot 0 still holds no dump: the next start could not load it.
  Rig rig;
  rig.Start();
  rig.Press(" " + rig::Down + rig::Down + "Nsolo" + rig::Enter);
  ASSERT_TRUE(rig.State().library.LibraryModified);
  ASSERT_TRUE(LibraryImageFault(rig.State().library.EditBank));
  EXPECT_FALSE(WriteRecoveryFile(rig.State()));
  EXPECT_TRUE(Entries(rig.Dir()).empty());
}

TEST(Recovery, ARefusedFileNeverTakesTheNameOfOneKeptBefore) {
  const Bytes library = rig::Bytes(rig::NumberedBank());
  std::tm when{};
  when.tm_year = 126, when.tm_mon = 2, when.tm_mday = 4, when.tm_hour = 5, when.tm_min = 6;
  when.tm_isdst = -1;
  const std::time_t written = std::mktime(&when);
  Rig rig;
  rig.WriteFile("TAINIT.TAV", library);
  rig.WriteFile("TAINIT-unsaved-2026-03-04-0506.TAV", Bytes(7, 1));
  Bytes recovery = library;
  recovery[kPatchParamOffset] ^= 1;
  rig.WriteFile(kRecovery, recovery);
  const timespec times[2] = {{written, 0}, {written, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (rig.Dir() / kRecovery).c_str(), times, 0), 0);
  rig.Start();
  rig.Press("N");
  EXPECT_EQ(rig.Text(22, 12, 36), "TAINIT-unsaved-2026-03-04-0506-2.TAV") << rig.Screen();
  rig.Press(" ");
  EXPECT_EQ(rig.ReadFile("TAINIT-unsaved-2026-03-04-0506.TAV"), Bytes(7, 1));
  EXPECT_EQ(rig.ReadFile("TAINIT-unsaved-2026-03-04-0506-2.TAV"), recovery);
  EXPECT_FALSE(fs::exists(rig.Dir() / kRecovery));
}

// What another user may plant at the recovery path beside the library: it is never written,
// read or removed, and the work goes to the program home, where the next start finds it.
TEST(Recovery, NothingButTheUsersOwnFileAtTheRecoveryPathIsEverWrittenReadOrRemoved) {
  enum class Planted { LinkToAFile, DanglingLink, OtherUsersFile, Directory, Fifo };
  struct Case {
    const char* what;
    Planted planted;
  };
  const Case cases[] = {{"a link to a file", Planted::LinkToAFile},
                        {"a link to nothing", Planted::DanglingLink},
                        {"another user's file", Planted::OtherUsersFile},
                        {"a directory", Planted::Directory},
                        {"a FIFO", Planted::Fifo}};
  const Bytes library = rig::Bytes(rig::NumberedBank());
  const Bytes victim = {'d', 'o', ' ', 'n', 'o', 't', ' ', 't', 'o', 'u', 'c', 'h', '\n'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.planted == Planted::OtherUsersFile && ::geteuid() != 0) {
      std::cout << "another user's file needs root to plant: case skipped\n";
      continue;
    }
    // Plants the thing at dir's recovery path and says how to see that it is as planted.
    auto plant = [&](const fs::path& dir) {
      const fs::path at = dir / kRecovery;
      switch (c.planted) {
        case Planted::LinkToAFile:
          fs::create_symlink(dir / "victim.txt", at);
          break;
        case Planted::DanglingLink:
          fs::create_symlink(dir / "nowhere.txt", at);
          break;
        case Planted::OtherUsersFile: {
          std::ofstream(at, std::ios::binary).write(reinterpret_cast<const char*>(library.data()),
                                                      static_cast<std::streamsize>(library.size()));
          ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
          break;
        }
        case Planted::Directory:
          fs::create_directory(at);
          break;
        case Planted::Fifo:
          ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
          break;
      }
    };
    // The library lives in the program home, as it does once the home exists; what is planted
    // is beside it.
    auto setUp = [&](Rig& rig) {
      fs::create_directories(rig.Home());
      rig.WriteFile(rig.Home() / "TAINIT.TAV", library);
      rig.WriteFile(rig.Home() / "victim.txt", victim);
      plant(rig.Home());
    };
    auto expectAsPlanted = [&](Rig& rig) {
      const fs::path at = rig.Home() / kRecovery;
      EXPECT_EQ(rig.ReadFile(rig.Home() / "victim.txt"), victim);
      EXPECT_EQ(rig.ReadFile(rig.Home() / "TAINIT.TAV"), library);
      EXPECT_FALSE(fs::exists(rig.Home() / "nowhere.txt"));
      const fs::file_status st = fs::symlink_status(at);
      switch (c.planted) {
        case Planted::LinkToAFile:
          EXPECT_EQ(fs::read_symlink(at), rig.Home() / "victim.txt");
          break;
        case Planted::DanglingLink:
          EXPECT_EQ(fs::read_symlink(at), rig.Home() / "nowhere.txt");
          break;
        case Planted::OtherUsersFile:
          EXPECT_EQ(rig.ReadFile(at), library);
          break;
        case Planted::Directory:
          EXPECT_TRUE(fs::is_directory(st));
          break;
        case Planted::Fifo:
          EXPECT_TRUE(fs::is_fifo(st));
          break;
      }
    };
    auto noTemporaries = [](const fs::path& dir) {
      for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".talvo-recovery.talvo-"), std::string::npos)
            << e.path();
    };
    Bytes kept;
    {
      Rig rig;
      setUp(rig);
      rig.Start();
      ASSERT_EQ(rig.Text(1, 1, 10), "  TAINIT  ");
      rig.Press("Nsaved me" + rig::Enter);
      ASSERT_TRUE(WriteRecoveryFile(rig.State()));
      expectAsPlanted(rig);
      const std::vector<std::string> places = RecoveryPlaces(rig.State(), "TAINIT.TAV");
      EXPECT_EQ(places.at(0), (rig.Home() / kRecovery).string());
      const std::string home = places.at(1);
      EXPECT_EQ(fs::path(home).parent_path(), rig.Home());
      kept = rig.ReadFile(home);
      EXPECT_EQ(kept, rig::Bytes(rig.State().library.EditBank));
      struct stat st {};
      ASSERT_EQ(::lstat(home.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      noTemporaries(rig.Home());
    }
    // The next start offers the file in the home, says where it is, and leaves the planted
    // thing alone whatever the answer.
    Rig rig;
    setUp(rig);
    const std::string home =
        RecoveryPlaces(rig.State(), (rig.Home() / "TAINIT.TAV").string()).at(1);
    rig.WriteFile(home, kept);
    rig.Start();
    EXPECT_EQ(rig.Text(10, 11, 29), "Unsaved changes to TAINIT.TAV");
    const std::string where = "Kept in " + rig.Home().string();
    EXPECT_EQ(rig.Text(10, 14, static_cast<int>(where.size())), where);
    rig.Press("Y");
    EXPECT_EQ(rig.Text(2, 3, 14), "»00. SAVED ME«");
    EXPECT_TRUE(rig.State().library.LibraryModified);
    EXPECT_FALSE(fs::exists(home)) << "the loaded file is removed";
    expectAsPlanted(rig);
    noTemporaries(rig.Home());
  }
}

// A library directory that takes no file (read-only, full): the work goes to the program
// home, else to the temporary directory, and what was kept, or why nothing could be, is
// the line the program prints once the terminal is restored.
TEST(Recovery, WorkGoesToTheHomeThenTheTemporaryDirectoryAndTheReportSaysWhere) {
  struct Case {
    const char* what;
    std::vector<std::pair<DosFault, int>> faults;  // each taken by the next place tried
    int place;                                     // the place written, -1: none
    const char* report;                            // after the path, when one was written
  };
  const Case cases[] = {
      {"read-only library directory", {{DosFault::CreateTemp, EROFS}}, 1, ""},
      {"and a full home", {{DosFault::CreateTemp, EROFS}, {DosFault::Write, ENOSPC}}, 2, ""},
      {"and no temporary directory either",
       {{DosFault::CreateTemp, EROFS}, {DosFault::Write, ENOSPC}, {DosFault::Sync, EIO}},
       -1,
       "talvo: the unsaved changes could not be kept: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.Start();
    rig.Press(" Nsaved me" + rig::Enter);  // past the box of the missing library
    ASSERT_TRUE(rig.State().library.LibraryModified);
    const std::vector<std::string> places = RecoveryPlaces(rig.State(), " ");
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(fs::path(places[0]).parent_path(), rig.Dir());
    EXPECT_EQ(fs::path(places[1]).parent_path(), rig.Home());
    EXPECT_EQ(fs::path(places[2]).parent_path(), fs::path("/tmp"));
    fs::remove(places[2]);
    fs::create_directories(rig.Home());  // after the start-up, which would have taken it
    for (const auto& [point, err] : c.faults) rig.GetDos().InjectFault(point, err);
    RecoveryKeeper keeper;
    EXPECT_EQ(WriteRecoveryFile(rig.State(), keeper), c.place >= 0);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(places[static_cast<std::size_t>(i)]);
      EXPECT_EQ(fs::exists(places[static_cast<std::size_t>(i)]), i == c.place);
    }
    // No temporary is left at any place tried.
    EXPECT_TRUE(Entries(rig.Dir()).size() == (c.place == 0 ? 1u : 0u));
    EXPECT_EQ(Entries(rig.Home()).size(), c.place == 1 ? 1u : 0u);
    const std::string temporary = fs::path(places[2]).filename().string() + ".talvo-";
    for (const auto& e : fs::directory_iterator("/tmp"))
      EXPECT_EQ(e.path().filename().string().find(temporary), std::string::npos);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    keeper.File().Report(pipe[1]);
    keeper.File().Report(pipe[1]);  // said once
    ::close(pipe[1]);
    char buffer[2048];
    const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
    ::close(pipe[0]);
    const std::string said(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (c.place >= 0) {
      const std::string& path = places[static_cast<std::size_t>(c.place)];
      EXPECT_EQ(keeper.File().WrittenPath(), path);
      EXPECT_EQ(said, "talvo: the unsaved changes were kept in " + path + "\n");
      EXPECT_EQ(rig.ReadFile(path), rig::Bytes(rig.State().library.EditBank));
      fs::remove(path);
    } else {
      EXPECT_EQ(keeper.File().WrittenPath(), "");
      EXPECT_EQ(said, c.report);
    }
  }
}

}  // namespace
}  // namespace talvo
