// The editor and the patch index: a library saved or a file imported in the editor is
// taken into the index by the catalogue's next slices of background work, as the editor runs
// them between keys; a library directory with no catalogue works as before.
#include <gtest/gtest.h>

#include <filesystem>

#include "index/index_catalogue.h"
#include "model/sysex_file.h"
#include "rig/banks.h"
#include "rig/rig.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using rig::Rig;

// The names the index holds for the file at path, by slot.
std::vector<std::string> IndexedNames(PatchIndex& index, const fs::path& path) {
  std::vector<std::string> names;
  for (const IndexHit& h : index.Find(""))
    if (fs::equivalent(h.path, path) && h.kind == EntryKind::Patch) names.push_back(h.name);
  return names;
}

std::vector<std::string> NamesOf(const BankImage& bank) {
  PatchNameTable table;
  ExtractPatchNames(bank, table);
  std::vector<std::string> names;
  for (const PatchName& n : table) names.push_back(rig::NameOf(n));
  return names;
}

TEST(IndexCatalogue, SavedAndImportedFilesReachTheIndexBetweenKeys) {
  Rig rig;
  rig.WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  const BankImage other = rig::NamedBank([](int n) { return "OTHER" + std::to_string(n); });
  rig.WriteFile("other.syx", JoinMessages(ExportMessages(other, ExportContent::Patches)));
  // Beside the start directory: a program home made here would become the library directory.
  IndexCatalogue catalogue((rig.Dir().parent_path() / "index.sqlite").string(), {});
  rig.State().catalogue = &catalogue;
  rig.Start();
  auto settle = [&] {
    while (catalogue.Work(2000)) {
    }
  };
  settle();
  ASSERT_NE(catalogue.Index(), nullptr) << catalogue.TakeNotice();
  PatchIndex& index = *catalogue.Index();
  EXPECT_TRUE(IndexedNames(index, rig.Dir() / "TAINIT.TAV").empty());  // no folder was given

  rig.Press("Nsaved" + rig::Enter);  // names patch 0, then Quick Save
  rig.Press("f");
  rig.Press("q");
  settle();
  EXPECT_EQ(IndexedNames(index, rig.Dir() / "TAINIT.TAV"), NamesOf(rig.State().library.EditBank));
  EXPECT_EQ(IndexedNames(index, rig.Dir() / "TAINIT.TAV").front(), "SAVED   ");

  rig.Press(rig::F3 + "I" + rig::Enter);  // the import's report of other.syx
  settle();
  EXPECT_EQ(IndexedNames(index, rig.Dir() / "other.syx"), NamesOf(other));
  rig.State().catalogue = nullptr;
}

// A started editor with a catalogue that has indexed lib/ALPHA.TAV (patches "ALPHA00".. with
// distinct sounds) and lib/other.syx.
class SearchScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alpha_ = rig::NamedBank([](int n) { return "ALPHA" + std::to_string(100 + n).substr(1); });
    LibraryState lib;
    lib.EditBank = alpha_;
    for (int n = 0; n < kPatchCount; ++n) {  // every sound its own
      UnpackPatch(lib, n);
      lib.PatchValues[51].Value = static_cast<std::int16_t>(n % 64);
      lib.PatchValues[61].Value = static_cast<std::int16_t>(n / 64);
      PackPatch(lib);
    }
    alpha_ = lib.EditBank;
    const fs::path libDir = rig_.Dir().parent_path() / "lib";
    fs::create_directories(libDir);
    rig_.WriteFile(libDir / "ALPHA.TAV", rig::Bytes(alpha_));
    rig_.WriteFile(libDir / "other.syx",
                   JoinMessages(ExportMessages(rig::NumberedBank(), ExportContent::Patches)));
    rig_.WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
    catalogue_ = std::make_unique<IndexCatalogue>((rig_.Dir().parent_path() / "index.sqlite").string(),
                                                  std::vector<std::string>{libDir.string()});
    while (catalogue_->Work(5000)) {
    }
    rig_.State().catalogue = catalogue_.get();
    rig_.Start();
  }
  void TearDown() override { rig_.State().catalogue = nullptr; }
  fs::path Alpha() const { return rig_.Dir().parent_path() / "lib" / "ALPHA.TAV"; }

  Rig rig_;
  BankImage alpha_;
  std::unique_ptr<IndexCatalogue> catalogue_;
};

TEST_F(SearchScreenTest, TheListFollowsTheTextAndCopiesAPatchIntoTheSelectedSlot) {
  rig_.Press(rig::Right);  // slot 20 selected: the next column
  ASSERT_EQ(rig_.State().library.CurrentPatch, 20) << rig_.Screen();
  rig_.Press("/");
  EXPECT_NE(rig_.Screen().find("Find names: "), std::string::npos) << rig_.Screen();
  rig_.Press("alpha0");
  EXPECT_NE(rig_.Screen().find("10 found"), std::string::npos) << rig_.Screen();
  EXPECT_NE(rig_.Row(6).find("ALPHA00  patch 00  "), std::string::npos) << rig_.Screen();
  rig_.Press("7");
  EXPECT_NE(rig_.Screen().find("1 found"), std::string::npos) << rig_.Screen();
  rig_.Press(rig::Backspace + rig::Down + rig::Down + rig::Down);  // ALPHA03
  rig_.Press(rig::Enter);
  EXPECT_NE(rig_.Screen().find("(L)oad its library   (C)opy into slot 20   <Esc>"), std::string::npos)
      << rig_.Screen();
  rig_.Press("c");
  const BankImage& bank = rig_.State().library.EditBank;
  std::vector<std::uint8_t> expected(alpha_.begin() + PatchOffset(3), alpha_.begin() + PatchOffset(4));
  expected[kDumpNumberOffset] = 20;
  EXPECT_EQ(std::vector<std::uint8_t>(bank.begin() + PatchOffset(20), bank.begin() + PatchOffset(21)), expected);
  EXPECT_TRUE(rig_.State().library.LibraryModified);
  EXPECT_EQ(rig::NameOf(rig_.State().library.PatchNames[20]), "ALPHA03 ");
  EXPECT_NE(rig_.Screen().find("20. ALPHA03"), std::string::npos) << rig_.Screen();
}

TEST_F(SearchScreenTest, LoadingAResultsLibraryOffersTheUnsavedChangesAndSelectsItsSlot) {
  rig_.Press("Nchanged" + rig::Enter);  // an unsaved change
  ASSERT_TRUE(rig_.State().library.LibraryModified);
  rig_.Press("/alpha42" + rig::Enter + "l");
  EXPECT_NE(rig_.Screen().find("Save"), std::string::npos) << rig_.Screen();
  rig_.Press("n");
  EXPECT_TRUE(fs::equivalent(rig_.State().library.LibraryName, Alpha()));
  EXPECT_EQ(rig_.State().library.EditBank, alpha_);
  EXPECT_EQ(rig_.State().library.CurrentPatch, 42);
  EXPECT_NE(rig_.Screen().find("»42. ALPHA42 «"), std::string::npos) << rig_.Screen();
  // Esc leaves the screen as it was.
  rig_.Press("/" + rig::Esc);
  EXPECT_EQ(rig_.State().library.CurrentPatch, 42);
  EXPECT_EQ(rig_.Screen().find("Find names"), std::string::npos) << rig_.Screen();
}

TEST_F(SearchScreenTest, TabPlaysAResultFromTheUnitsEditBufferOnly) {
  rig_.Press("/alpha42");
  const std::size_t before = rig_.Wire().SentMessages().size();  // the start-up's messages
  rig_.Press("\t");
  auto sent = rig_.Wire().SentMessages();
  sent.erase(sent.begin(), sent.begin() + static_cast<long>(before));
  ASSERT_FALSE(sent.empty());
  std::vector<std::uint8_t> expected{0xF0, 0x10, 0x06, 0x0D, 0x00};
  expected.insert(expected.end(), alpha_.begin() + PatchOffset(42) + kDumpDataOffset,
                  alpha_.begin() + PatchOffset(43));
  EXPECT_EQ(sent.front(), expected);
  ASSERT_GT(sent.size(), 1u);
  EXPECT_EQ(sent[1], (std::vector<std::uint8_t>{0x90, 60, 90}));  // then the audition run
  for (const auto& m : sent)  // no dump that a unit stores in a slot
    EXPECT_FALSE(m.size() > 3 && m[0] == 0xF0 && m[3] == kOpPatch);
  EXPECT_NE(rig_.Screen().find("Find names: alpha42"), std::string::npos) << rig_.Screen();
}

}  // namespace
}  // namespace talvo
