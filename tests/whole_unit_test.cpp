// talvo backup, verify and restore, run as main runs them, against one simulated unit kept
// across the commands (on simulated time): the files they write, the unit's memory after
// them, what they list and their exit status.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/command.h"
#include "app/sysex_cli.h"
#include "cli_test_support.h"
#include "midi_test_support.h"
#include "model/library.h"
#include "model/sysex.h"
#include "sim/matrix_sim.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using sim::MatrixSimulator;

using clitest::Outcome;

// A patch dump whose parameters tell its bank and slot apart from every other one.
Bytes DistinctPatch(int bank, int number, int salt = 0) {
  std::vector<std::uint8_t> data;
  const char name[] = "UNITPTCH";
  // The mask keeps the low six bits of each letter, so 'U' (0x55) is stored as 0x15. The loop
  // stops at 8 to leave out the string's closing zero.
  for (int i = 0; i < 8; ++i) data.push_back(static_cast<std::uint8_t>(name[i] & 0x3F));
  // The sum is taken modulo 32, so every parameter stays within 0..31. Bank 7 patch 37 starts at
  // 91 + 259 = 350, which gives 30; a salt of 1 makes that 31 and moves every other parameter by
  // one as well.
  for (int k = 0; k < kPatchParamBytes; ++k)
    data.push_back(static_cast<std::uint8_t>((bank * 13 + number * 7 + k + salt) % 32));
  return miditest::MakeDump(kOpPatch, static_cast<std::uint8_t>(number), data);
}

// A file that can't be opened reads as empty, so a missing file shows up in the caller's
// comparison of size or contents.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A range that runs past the end gives an empty result instead of reading beyond the buffer, so a
// file that is too short fails the comparison with a real dump.
Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
  if (b.size() < at + n) return {};
  return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

// Leaves out what comes before the parameters and the checksum after them, so that a patch can be
// compared with its copy in another slot or under another name.
Bytes ParamsOf(const Bytes& dump) { return Slice(dump, kPatchParamOffset, kPatchChecksumOffset - kPatchParamOffset); }

// Each test calls Start before Run, because the unit and its shared wrapper don't exist until
// then. The unit then lives on through all the Run calls of the test, so one command finds what an
// earlier one left in it.
class WholeUnit : public ::testing::Test {
 protected:
  // The wrapper is built on *synth_, so both are replaced together, and a second call gives a new
  // unit with fresh counters. Only a Matrix-1000 gets the distinct patches; a Matrix-6 keeps the
  // contents the simulator starts with.
  void Start(sim::Model model, sim::Firmware firmware = sim::Firmware::V120) {
    synth_ = std::make_unique<MatrixSimulator>(model, firmware);
    shared_ = std::unique_ptr<SharedSimulator>(new SharedSimulator{*synth_, {}});
    if (model == sim::Model::Matrix1000)
      for (int b = 0; b < 10; ++b)
        for (int n = 0; n < 100; ++n) synth_->SetPatchInBank(b, n, DistinctPatch(b, n));
  }
  void SetUp() override {
    // The process number and the test name keep tests that run at the same time out of each
    // other's directory. Clearing it first removes what an interrupted run with the same number
    // may have left.
    dir_ = fs::temp_directory_path() /
           ("talvo-unit-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
  }

  // Runs `talvo ARGS...` as main would, `--midi sim` reaching the one simulated unit.
  Outcome Run(std::vector<std::string> args) {
    // The commands are built anew for each call but share one simulator, so only the unit and the
    // files carry state from one run to the next.
    return clitest::Cli(std::move(args), {BackupCommand(shared_.get()), VerifyCommand(shared_.get()),
                                          RestoreCommand(shared_.get())});
  }
  std::string Dir(const std::string& sub = "") const { return (dir_ / sub).string(); }

  // Every patch slot of BANKb.TAV is the unit's dump, byte for byte; the master area its master.
  void ExpectBackupEqualsUnit(const std::string& dir) {
    for (int b = 0; b < 10; ++b) {
      const Bytes file = ReadFile(fs::path(dir) / ("BANK" + std::to_string(b) + ".TAV"));
      // A failed ASSERT returns from this helper only; the calling test goes on with its next
      // line.
      ASSERT_EQ(file.size(), kBankImageSize) << "bank " << b;
      for (int n = 0; n < 100; ++n)
        ASSERT_EQ(Slice(file, PatchOffset(n), kPatchDumpSize), synth_->PatchInBank(b, n))
            << "bank " << b << " patch " << n;
      const Bytes master = synth_->Master();
      EXPECT_EQ(Slice(file, kMasterOffset, master.size()), master) << "bank " << b;
    }
    const Bytes tvm = ReadFile(fs::path(dir) / "MASTER.TVM");
    EXPECT_EQ(Slice(tvm, 0, synth_->Master().size()), synth_->Master());
    // The whole unit in one stream: ten times (Set Bank, 100 patches), the master, Unlock.
    const Bytes syx = ReadFile(fs::path(dir) / "UNIT.syx");
    // A Set Bank message takes 6 bytes and the Unlock 5. Only the length of the stream is checked
    // here.
    EXPECT_EQ(syx.size(), 10 * (6 + 100 * kPatchDumpSize) + synth_->Master().size() + 5);
  }

  fs::path dir_;
  // Members are destroyed in reverse order, so shared_ goes before the simulator it was built on.
  // Keep this order.
  std::unique_ptr<MatrixSimulator> synth_;
  std::unique_ptr<SharedSimulator> shared_;
};

TEST_F(WholeUnit, BackupOfTenDifferingBanksIsTheUnitByteForByte) {
  Start(sim::Model::Matrix1000);
  const Outcome o = Run({"backup", "--midi", "sim", "-o", Dir("bk")});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("a Matrix-1000, firmware 1.20; 10 ms after each message"),
            std::string::npos) << o.err;
  ExpectBackupEqualsUnit(Dir("bk"));
  // One request for each bank; a bank asked for twice would raise the count.
  EXPECT_EQ(synth_->Stats().Requests, 10);
  EXPECT_FALSE(synth_->BankLocked()) << "the unit was left locked";
}

TEST_F(WholeUnit, ABackupCutOffKeepsTheCompleteBanksAndResumeFetchesTheRest) {
  Start(sim::Model::Matrix1000);
  sim::Faults gone;
  gone.AnswerRequests = 4;  // banks 0-3 answer, then the unit falls silent
  synth_->SetFaults(gone);
  // The request for bank 4 is the fifth and gets no answer, so the command has to give up by its
  // timeout.
  const Outcome cut = Run({"backup", "--midi", "sim", "-o", Dir("bk"), "--timeout", "1"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("banks kept: 4 of 10; missing: 4 5 6 7 8 9"), std::string::npos)
      << cut.err;
  // Checks both sides: banks 0 to 3 have their file, and from bank 4 on there is none, not even a
  // partial one.
  for (int b = 0; b < 10; ++b)
    EXPECT_EQ(fs::exists(Dir("bk/BANK" + std::to_string(b) + ".TAV")), b < 4) << b;
  EXPECT_FALSE(fs::exists(Dir("bk/UNIT.syx")));
  EXPECT_FALSE(synth_->BankLocked()) << "no Unlock after the cut";

  synth_->SetFaults({});
  // Clearing the faults doesn't clear the counters, so the resumed run is measured from here: 10
  // banks less the 4 kept makes 6 requests.
  const int before = synth_->Stats().Requests;
  const Outcome resumed = Run({"backup", "--midi", "sim", "-o", Dir("bk"), "--resume"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(synth_->Stats().Requests - before, 6) << "resume fetched more than the missing banks";
  ExpectBackupEqualsUnit(Dir("bk"));
}

TEST_F(WholeUnit, VerifyListsExactlyTheSlotEditedOnTheUnit) {
  Start(sim::Model::Matrix1000);
  ASSERT_EQ(Run({"backup", "--midi", "sim", "-o", Dir("bk")}).status, 0);
  const Outcome same = Run({"verify", Dir("bk"), "--midi", "sim"});
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  EXPECT_EQ(same.out, "");

  // The salt changes the parameters but not the name, so verify has to find the slot by its data.
  // That is why the line expected below shows UNITPTCH on both sides.
  synth_->SetPatchInBank(7, 37, DistinctPatch(7, 37, 1));
  const Outcome edited = Run({"verify", Dir("bk"), "--midi", "sim"});
  EXPECT_EQ(edited.status, 1);
  // The whole output is compared, so any other slot listed would fail the test as well.
  EXPECT_EQ(edited.out, "bank 7 patch 37 UNITPTCH: differs (the unit holds UNITPTCH)\n");
  EXPECT_NE(edited.err.find("1 of 1000 patches differ"), std::string::npos) << edited.err;
  // One library against the bank --bank names.
  EXPECT_EQ(Run({"verify", Dir("bk/BANK7.TAV"), "--bank", "7", "--midi", "sim"}).status, 1);
  EXPECT_EQ(Run({"verify", Dir("bk/BANK6.TAV"), "--bank", "6", "--midi", "sim"}).status, 0);
}

TEST_F(WholeUnit, RestoreIntoBankOneSavesWhatWasThereAndReadsItBack) {
  Start(sim::Model::Matrix1000);
  ASSERT_EQ(Run({"backup", "--midi", "sim", "-o", Dir("bk")}).status, 0);
  const Bytes library = ReadFile(Dir("bk/BANK5.TAV"));
  const Outcome o = Run({"restore", Dir("bk/BANK5.TAV"), "--bank", "1", "--midi", "sim"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  for (int n = 0; n < 100; ++n) {
    const Bytes now = synth_->PatchInBank(1, n);
    // Only the parameters can match the library, because the name in the unit's dump is no longer
    // the one in the file.
    EXPECT_EQ(ParamsOf(now), ParamsOf(Slice(library, PatchOffset(n), kPatchDumpSize))) << n;
    // The unit keeps no names: it calls the patch after its place.
    char name[9];
    // "BNK1: " and two digits make exactly 8 characters, and the ninth place in the buffer is for
    // the closing zero. The name takes 16 bytes in the dump, two for each character.
    std::snprintf(name, sizeof name, "BNK1: %02d", n);
    std::uint8_t got[8];
    DecodeName(std::span(now).subspan(kDumpNameOffset, 16), got);
    EXPECT_EQ(std::string(got, got + 8), name);
  }
  // The dated backup holds bank 1 as it was.
  std::vector<fs::path> dated;
  // The rest of the file name varies from run to run, so the file is found by its prefix. Exactly
  // one may exist.
  for (const auto& e : fs::directory_iterator(Dir("bk")))
    if (e.path().filename().string().starts_with("BEFORE-BANK1-")) dated.push_back(e.path());
  ASSERT_EQ(dated.size(), 1u);
  const Bytes old = ReadFile(dated[0]);
  // Whole dumps are compared, names included, so this holds only if the backup was taken before
  // the first patch was written.
  for (int n = 0; n < 100; ++n)
    EXPECT_EQ(Slice(old, PatchOffset(n), kPatchDumpSize), DistinctPatch(1, n)) << n;
  EXPECT_FALSE(synth_->BankLocked());
  // Bank 0 and the ROM banks are as they were.
  EXPECT_EQ(synth_->PatchInBank(0, 12), DistinctPatch(0, 12));
  EXPECT_EQ(synth_->PatchInBank(5, 12), DistinctPatch(5, 12));
}

TEST_F(WholeUnit, RestoreWithChangedSendsOnlyTheSlotsThatDiffer) {
  Start(sim::Model::Matrix1000);
  ASSERT_EQ(Run({"backup", "--midi", "sim", "-o", Dir("bk")}).status, 0);
  synth_->SetPatchInBank(1, 3, DistinctPatch(1, 3, 5));
  synth_->SetPatchInBank(1, 90, DistinctPatch(1, 90, 9));
  // Read after the two edits, so that the difference below counts the restore alone. Two slots
  // were changed, so 2 dumps must be stored.
  const int stored = synth_->Stats().Stored;
  const Outcome o = Run({"restore", Dir("bk/BANK1.TAV"), "--bank", "1", "--changed", "--midi", "sim"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(synth_->Stats().Stored - stored, 2);
  EXPECT_EQ(ParamsOf(synth_->PatchInBank(1, 90)), ParamsOf(DistinctPatch(1, 90)));
}

TEST_F(WholeUnit, RestoreIntoARomBankIsRefusedBeforeAnythingIsSent) {
  Start(sim::Model::Matrix1000);
  ASSERT_EQ(Run({"backup", "--midi", "sim", "-o", Dir("bk")}).status, 0);
  const int requests = synth_->Stats().Requests;
  for (const char* bank : {"2", "4", "9"}) {
    const Outcome o = Run({"restore", Dir("bk/BANK0.TAV"), "--bank", bank, "--midi", "sim"});
    // Status 2 sets a refused command apart from the 1 of a run that failed or found differences.
    EXPECT_EQ(o.status, 2) << bank;
    EXPECT_NE(o.err.find("is ROM"), std::string::npos) << o.err;
  }
  // Not even the backup of the target bank may be asked for before the refusal, so the request
  // count must stand still.
  EXPECT_EQ(synth_->Stats().Requests, requests);
  EXPECT_EQ(synth_->Stats().Stored, 0);
}

// Stock 1.11 firmware files dumps slowly: the table's gap for it loses nothing, no gap at all
// loses dumps and the read-back says so.
TEST_F(WholeUnit, OldFirmwareIsPacedSoNothingIsLostAndTooFastIsReported) {
  struct Case {
    std::vector<std::string> extra;
    int status;
    bool lost;
  };
  for (const Case& c : {Case{{}, 0, false}, Case{{"--interval", "0"}, 1, true}}) {
    // Each pass needs a new unit: Lost would otherwise keep its count, and bank 0 would already
    // hold the restored patches.
    Start(sim::Model::Matrix1000, sim::Firmware::V111);
    ASSERT_EQ(Run({"backup", "--midi", "sim", "-o", Dir("bk")}).status, 0);
    // Bank 6 goes into bank 0 so that a lost dump can be seen. Their parameters lie 6 * 13 = 78
    // apart, which is 14 modulo 32, so a slot that missed its dump still differs from the library
    // on the read-back.
    std::vector<std::string> args{"restore", Dir("bk/BANK6.TAV"), "--bank", "0", "--midi", "sim"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(synth_->Stats().Lost > 0, c.lost);
    // Compared with c.lost in both passes, so the message must also be absent when nothing was
    // lost.
    EXPECT_EQ(o.out.find("not equal after the restore") != std::string::npos, c.lost) << o.out;
    if (c.extra.empty()) {
      EXPECT_NE(o.err.find("firmware 1.11; 30 ms after each message"), std::string::npos) << o.err;
    }
    // The next pass makes its backup into the same directory and must not find the files of this
    // one.
    fs::remove_all(Dir("bk"));
  }
}

TEST_F(WholeUnit, AMatrixSixIsAssumedWithoutAnAnswerAndBackedUpWhole) {
  Start(sim::Model::Matrix6);
  const Outcome o = Run({"backup", "--midi", "sim-m6", "-o", Dir("bk")});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("no answer to the device inquiry: a Matrix-6 is assumed; 20 ms"),
            std::string::npos) << o.err;
  const Bytes file = ReadFile(Dir("bk/BANK0.TAV"));
  ASSERT_EQ(file.size(), kBankImageSize);
  // Nothing was loaded into this unit, so the file is held against the simulator's own patches and
  // splits.
  for (int n = 0; n < 100; ++n)
    EXPECT_EQ(Slice(file, PatchOffset(n), kPatchDumpSize), synth_->Patch(n)) << n;
  for (int n = 0; n < 50; ++n)
    EXPECT_EQ(Slice(file, SplitOffset(n), kSplitDumpSize), synth_->Split(n)) << n;
  EXPECT_EQ(Slice(file, kMasterOffset, synth_->Master().size()), synth_->Master());
  // A Matrix-6 has a single bank of patches, so no second library may appear.
  EXPECT_FALSE(fs::exists(Dir("bk/BANK1.TAV")));
}

// A Matrix-6 holds its splits and master beside the patches: a restore sends all of them.
TEST_F(WholeUnit, RestoreIntoAMatrixSixSendsPatchesSplitsAndMaster) {
  Start(sim::Model::Matrix6);
  const BankImage bank = miditest::LibraryBank();
  {
    // The block closes the stream, which writes out the last bytes before restore opens the file.
    std::ofstream out(Dir("LIB.TAV"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bank.data()), static_cast<long>(bank.size()));
  }
  // If the unit already held this split, the comparison after the restore would pass with nothing
  // sent.
  ASSERT_NE(synth_->Split(7), miditest::LibrarySplit(7));
  const Outcome o = Run({"restore", Dir("LIB.TAV"), "--midi", "sim-m6"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  // Whole dumps are compared here, names included, unlike in the Matrix-1000 restore, where the
  // unit puts its own names in.
  for (int n = 0; n < 100; ++n) EXPECT_EQ(synth_->Patch(n), miditest::LibraryPatch(n)) << n;
  for (int n = 0; n < 50; ++n) EXPECT_EQ(synth_->Split(n), miditest::LibrarySplit(n)) << n;
  EXPECT_EQ(synth_->Master(), miditest::LibraryMaster6());
  EXPECT_EQ(synth_->Stats().Lost, 0);
}

}  // namespace
}  // namespace talvo
