// Unsaved work survives the program being made to end: the recovery file written beside the
// library, offered at the next start with the time it was written, removed once it was
// loaded, kept under a dated name when refused; never an image the load would refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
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

}  // namespace
}  // namespace talvo
