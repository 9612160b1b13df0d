// Backup, verify and restore of the whole unit from the Matrix-1000 commands menu, against the
// simulated unit behind the virtual MPU-401: the files written, the unit's memory afterwards,
// the bytes on the wire and the report on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "midi/matrix1000_commands.h"
#include "midi_test_support.h"
#include "model/sysex.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using miditest::Bytes;
using miditest::Link;
using miditest::SimOptions;
using rig::Rig;

const Bytes kUnlock{0xF0, 0x10, 0x06, 0x0C, 0xF7};

// A patch dump whose parameters tell its bank and slot apart from every other one.
Bytes DistinctPatch(int bank, int number, int salt = 0) {
  Bytes data = miditest::NameData("UNITPTCH");
  for (int k = 0; k < kPatchParamBytes; ++k)
    data.push_back(static_cast<std::uint8_t>((bank * 13 + number * 7 + k + salt) % 32));
  return miditest::MakeDump(kOpPatch, static_cast<std::uint8_t>(number), data);
}

Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
  if (b.size() < at + n) return {};
  return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%Y%m%d", &local);
  return stamp;
}

// The menu open over a simulated Matrix-1000 whose ten banks all differ.
struct Unit {
  Unit() : rig(SimOptions(sim::Model::Matrix1000)) {
    for (int b = 0; b < 10; ++b)
      for (int n = 0; n < 100; ++n) Link(rig).synth.SetPatchInBank(b, n, DistinctPatch(b, n));
    rig.Run(Matrix1000Commands);
  }
  sim::MatrixSimulator& Synth() { return Link(rig).synth; }
  // Where a name typed into the prompts lands: the library directory (the start directory).
  fs::path Path(const std::string& name) const { return rig.Dir() / name; }
  std::string Screen() const { return rig.Screen(); }
  bool Shows(const std::string& text) const { return Screen().find(text) != std::string::npos; }
  Rig rig;
};

TEST(UnitScreens, TheMenuListsTheWholeUnitCommandsBelowTheOthers) {
  Unit u;
  EXPECT_EQ(u.rig.Text(15, 16, 19), "B∙Backup Whole Unit");
  EXPECT_EQ(u.rig.Text(15, 17, 21), "V∙Verify Against Unit");
  EXPECT_EQ(u.rig.Text(15, 18, 14), "R∙Restore Bank");
  EXPECT_EQ(u.rig.Attr(15, 16), 0x6F);
}

TEST(UnitScreens, BackupWritesTheTenBanksAsTheUnitHoldsThemAndUnlocks) {
  Unit u;
  u.rig.Press("b");
  EXPECT_TRUE(u.Shows("Back up the whole unit into the folder [BACKUP-" + Today() + "]"))
      << u.Screen();
  u.rig.Press(rig::Enter);
  EXPECT_TRUE(u.Shows("Done.")) << u.Screen();
  EXPECT_TRUE(u.Shows("a Matrix-1000, firmware 1.20; 10 ms after each message")) << u.Screen();
  const fs::path dir = u.Path("BACKUP-" + Today());
  for (int b = 0; b < 10; ++b) {
    const Bytes file = u.rig.ReadFile(dir / ("BANK" + std::to_string(b) + ".TAV"));
    ASSERT_EQ(file.size(), kBankImageSize) << b;
    for (int n = 0; n < 100; ++n)
      ASSERT_EQ(Slice(file, PatchOffset(n), kPatchDumpSize), u.Synth().PatchInBank(b, n))
          << "bank " << b << " patch " << n;
    EXPECT_EQ(Slice(file, kMasterOffset, u.Synth().Master().size()), u.Synth().Master());
  }
  EXPECT_TRUE(fs::exists(dir / "MASTER.TVM"));
  EXPECT_TRUE(fs::exists(dir / "UNIT.syx"));
  // Bank by bank: Set Bank, then the request of everything; the Unlock last.
  std::vector<Bytes> banks;
  for (const Bytes& m : Link(u.rig).wire.SentMessages())
    if (m.size() == 6 && m[3] == 0x0A) banks.push_back(m);
  ASSERT_EQ(banks.size(), 10u);
  for (int b = 0; b < 10; ++b) EXPECT_EQ(banks[b][4], b);
  EXPECT_EQ(Link(u.rig).wire.SentMessages().back(), kUnlock);
  EXPECT_FALSE(u.Synth().BankLocked());
  u.rig.Press(" ");  // the report closes; the menu is still open
  EXPECT_FALSE(u.Shows("Done.")) << u.Screen();
  EXPECT_EQ(u.rig.Text(15, 10, 20), "Matrix-1000 Commands");
}

// The box follows the dumps as they arrive: every bank, patch by patch, with the time left
// falling from about two minutes to nothing.
TEST(UnitScreens, TheProgressBoxRedrawsAsTheDumpsArrive) {
  Unit u;
  u.rig.Press("b");
  std::vector<std::string> lines;
  std::vector<int> secondsLeft;
  u.rig.GetClock().OnWait = [&] {
    const std::string line = u.rig.Text(18, 11, 25), left = u.rig.Text(18, 12, 20);
    if (line.starts_with("Bank") && (lines.empty() || lines.back() != line)) {
      lines.push_back(line);
      int s = -1;
      if (std::sscanf(left.c_str(), "About %d s left", &s) == 1) secondsLeft.push_back(s);
    }
  };
  u.rig.Press(rig::Enter);
  u.rig.GetClock().OnWait = nullptr;
  ASSERT_EQ(lines.size(), 1000u);
  EXPECT_EQ(lines.front(), "Bank 0   Patch 01 of 100 ");
  EXPECT_EQ(lines[437], "Bank 4   Patch 38 of 100 ");
  EXPECT_EQ(lines.back(), "Bank 9   Patch 100 of 100");
  ASSERT_EQ(secondsLeft.size(), 1000u);
  EXPECT_GE(secondsLeft.front(), 100);
  EXPECT_LE(secondsLeft.back(), 1);
  EXPECT_TRUE(std::is_sorted(secondsLeft.rbegin(), secondsLeft.rend()));
}

// Esc typed during bank 3 stops the backup once that dump is in: banks 0-2 are written whole,
// the Unlock goes out, and the next backup into the folder fetches only the rest.
TEST(UnitScreens, EscStopsBetweenDumpsKeepsCompleteBanksAndUnlocks) {
  Unit u;
  u.rig.Press("b");
  u.rig.Press("BK");
  const std::int64_t start = u.rig.GetClock().NowMicros();
  u.rig.PressAt(start + 38'000'000, rig::Esc);  // a bank takes some 12 s
  u.rig.Press(rig::Enter);
  EXPECT_TRUE(u.Shows("Stopped with Esc.")) << u.Screen();
  EXPECT_TRUE(u.Shows("missing: 3 4 5 6 7 8 9")) << u.Screen();
  for (int b = 0; b < 10; ++b)
    EXPECT_EQ(fs::exists(u.Path("BK") / ("BANK" + std::to_string(b) + ".TAV")), b < 3) << b;
  EXPECT_FALSE(fs::exists(u.Path("BK") / "UNIT.syx"));
  EXPECT_EQ(Link(u.rig).wire.SentMessages().back(), kUnlock);
  EXPECT_FALSE(u.Synth().BankLocked());

  u.rig.Press(" ");
  const int requests = u.Synth().Stats().Requests;
  u.rig.Press("b");
  u.rig.Press("BK" + rig::Enter);
  EXPECT_TRUE(u.Shows("Done.")) << u.Screen();
  EXPECT_EQ(u.Synth().Stats().Requests - requests, 7);
  for (int b = 0; b < 10; ++b) {
    const Bytes file = u.rig.ReadFile(u.Path("BK") / ("BANK" + std::to_string(b) + ".TAV"));
    EXPECT_EQ(Slice(file, PatchOffset(42), kPatchDumpSize), u.Synth().PatchInBank(b, 42)) << b;
  }
}

TEST(UnitScreens, VerifyListsTheSlotEditedOnTheUnit) {
  Unit u;
  u.rig.Press("b");
  u.rig.Press(rig::Enter);
  u.rig.Press(" ");
  u.Synth().SetPatchInBank(7, 37, DistinctPatch(7, 37, 1));
  u.rig.Press("v");
  EXPECT_TRUE(u.Shows("[BACKUP-" + Today() + "]")) << u.Screen();
  u.rig.Press(rig::Enter);
  EXPECT_TRUE(u.Shows("1 patch(es) differ.")) << u.Screen();
  EXPECT_TRUE(u.Shows("bank 7 patch 37 UNITPTCH: differs (the unit holds UNITPTCH)"))
      << u.Screen();
  EXPECT_TRUE(u.Shows("1 of 1000 patches differ")) << u.Screen();
  EXPECT_EQ(Link(u.rig).wire.SentMessages().back(), kUnlock);
  u.rig.Press(" ");
  // The edit undone on the unit: nothing differs.
  u.Synth().SetPatchInBank(7, 37, DistinctPatch(7, 37));
  u.rig.Press("v");
  u.rig.Press(rig::Enter);
  EXPECT_TRUE(u.Shows("Every patch is as the unit holds it.")) << u.Screen();
}

// Restore into bank 1, with and without the unit's Memory Protect on; into a ROM bank it is
// refused before anything is sent.
TEST(UnitScreens, RestoreSavesWhatWasThereSendsTheLibraryAndReadsItBack) {
  struct Case {
    std::string bank;
    bool memoryProtect;
    const char* outcome;
    const char* note;
  };
  for (const Case& c : {Case{"1", false, "Done.", "0 not equal when read back"},
                        Case{"1", true, "Not done in full.", "100 not equal when read back"},
                        Case{"4", false, "Refused.", "bank 4 is ROM on a Matrix-1000"}}) {
    SCOPED_TRACE(c.bank + (c.memoryProtect ? " protected" : ""));
    Unit u;
    const BankImage bank = miditest::LibraryBank();
    u.rig.WriteFile(u.Path("LIB.TAV"), Bytes(bank.begin(), bank.end()));
    u.Synth().SetMemoryProtect(c.memoryProtect);
    Link(u.rig).wire.Clear();
    u.rig.Press("r");
    u.rig.Press("LIB.TAV" + rig::Enter);
    u.rig.Press(c.bank + rig::Enter);
    EXPECT_TRUE(u.Shows(c.outcome)) << u.Screen();
    EXPECT_TRUE(u.Shows(c.note)) << u.Screen();
    std::vector<fs::path> dated;
    for (const auto& e : fs::directory_iterator(u.rig.Dir()))
      if (e.path().filename().string().starts_with("BEFORE-BANK")) dated.push_back(e.path());
    if (c.bank == "4") {
      EXPECT_TRUE(Link(u.rig).wire.SentMessages().empty());
      EXPECT_TRUE(dated.empty());
      continue;
    }
    // What bank 1 held is kept, dated, beside the library.
    ASSERT_EQ(dated.size(), 1u);
    EXPECT_TRUE(dated[0].filename().string().starts_with("BEFORE-BANK1-" + Today()));
    const Bytes old = u.rig.ReadFile(dated[0]);
    for (int n = 0; n < 100; ++n)
      ASSERT_EQ(Slice(old, PatchOffset(n), kPatchDumpSize), DistinctPatch(1, n)) << n;
    for (int n = 0; n < 100; ++n) {
      const Bytes now = u.Synth().PatchInBank(1, n);
      if (c.memoryProtect)
        ASSERT_EQ(now, DistinctPatch(1, n)) << n;
      else
        ASSERT_EQ(now, miditest::StoredOnMatrix1000(miditest::LibraryPatch(n), 1, n)) << n;
    }
    if (c.memoryProtect) {
      EXPECT_TRUE(u.Shows("bank 1 patch 00 LIBPAT00: not equal after the restore")) << u.Screen();
    }
    EXPECT_EQ(u.Synth().PatchInBank(0, 12), DistinctPatch(0, 12));
    EXPECT_EQ(Link(u.rig).wire.SentMessages().back(), kUnlock);
    EXPECT_FALSE(u.Synth().BankLocked());
  }
}

}  // namespace
}  // namespace talvo
