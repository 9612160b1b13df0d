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
  for (const IndexHit& h : index.Find("", nullptr))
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

}  // namespace
}  // namespace talvo
