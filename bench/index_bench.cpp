// The patch index against its targets: 100 libraries (10 000 patches, with their splits)
// indexed from cold within 1 s, a rescan with nothing changed within 50 ms, and a search
// over 100 000 indexed patches within 10 ms: by a name part (found by its three-letter
// pieces), and by a name part that one patch in ten has together with a parameter condition
// (each of those 10 000 patches is judged), and by a parameter condition alone (every patch
// is). Each prints its limit beside its time (limit_ms). The files are made in a temporary
// folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "index/index_database.h"
#include "index/index_query.h"
#include "index/index_scan.h"
#include "model/content_key.h"
#include "model/library.h"
#include "model/new_library.h"
#include "model/params.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// Library l of distinct patches: patch n named "L<l>P<n>", every tenth "BASS<l>".
BankImage MakeLibrary(int l) {
  LibraryState lib;
  lib.EditBank = MakeNewLibrary();
  for (int n = 0; n < kPatchCount; ++n) {
    UnpackPatch(lib, n);
    lib.PatchValues[51].Value = static_cast<std::int16_t>(n % 64);     // Env 1 Attack
    lib.PatchValues[21].Value = static_cast<std::int16_t>(l % 128);    // VCF Frequency
    lib.PatchValues[0].Value = static_cast<std::int16_t>(l / 128);     // DCO 1 Frequency
    lib.PatchValues[61].Value = static_cast<std::int16_t>(n / 64);     // Env 2 Attack
    PackPatch(lib);
    char name[16];
    if (n % 10 == 0) std::snprintf(name, sizeof name, "BASS%d", l);
    else std::snprintf(name, sizeof name, "L%dP%d", l, n);
    StoreNameInBuffer(lib, name);
  }
  return lib.EditBank;
}

struct Folder {
  fs::path dir = fs::temp_directory_path() / ("talvo-index-bench-" + std::to_string(::getpid()));
  explicit Folder(int libraries) {
    fs::remove_all(dir);
    fs::create_directories(dir / "lib");
    for (int l = 0; l < libraries; ++l) {
      const BankImage bank = MakeLibrary(l);
      std::ofstream(dir / "lib" / ("LIB" + std::to_string(l) + ".TAV"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bank.data()), bank.size());
    }
  }
  ~Folder() { fs::remove_all(dir); }
  std::string Database() const { return (dir / "index.sqlite").string(); }
};

void Limit(benchmark::State& state, double ms) { state.counters["limit_ms"] = ms; }

void BM_IndexHundredLibrariesFromCold(benchmark::State& state) {
  Folder folder(100);
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* extra : {"", "-wal", "-shm"}) fs::remove(folder.Database() + extra);
    state.ResumeTiming();
    auto index = PatchIndex::Open(folder.Database(), nullptr, nullptr);
    ScanReport report;
    ScanFolders(*index, {(folder.dir / "lib").string()}, report);
    if (report.filesRead != 100) state.SkipWithError("not every library was read");
  }
  Limit(state, 1000);
  state.SetItemsProcessed(state.iterations() * 100 * kPatchCount);
}
BENCHMARK(BM_IndexHundredLibrariesFromCold)->Unit(benchmark::kMillisecond);

void BM_RescanNothingChanged(benchmark::State& state) {
  Folder folder(100);
  {
    auto index = PatchIndex::Open(folder.Database(), nullptr, nullptr);
    ScanReport report;
    ScanFolders(*index, {(folder.dir / "lib").string()}, report);
  }
  for (auto _ : state) {
    auto index = PatchIndex::Open(folder.Database(), nullptr, nullptr);
    ScanReport report;
    ScanFolders(*index, {(folder.dir / "lib").string()}, report);
    if (report.filesRead != 0 || report.filesSeen != 100) state.SkipWithError("read again");
  }
  Limit(state, 50);
}
BENCHMARK(BM_RescanNothingChanged)->Unit(benchmark::kMillisecond);

// 1000 files of 100 patches, put straight into the index (the files themselves are not what
// is measured here).
struct BigIndex {
  Folder folder{0};
  std::unique_ptr<PatchIndex> index = PatchIndex::Open(folder.Database(), nullptr, nullptr);
  BigIndex() {
    index->Begin();
    for (int l = 0; l < 1000; ++l) {
      const BankImage bank = MakeLibrary(l);
      std::vector<IndexEntry> entries;
      for (int n = 0; n < kPatchCount; ++n) {
        IndexEntry e;
        e.slot = n;
        const auto dump = std::span(bank).subspan(PatchOffset(n), kPatchDumpSize);
        e.bytes.assign(dump.begin(), dump.end());
        PatchName name;
        DecodeName(dump.subspan(kDumpNameOffset), name);
        e.name.assign(name.begin(), name.end());
        e.key = *ContentKey(dump);
        entries.push_back(std::move(e));
      }
      IndexedFile f;
      f.path = "/music/LIB" + std::to_string(l) + ".TAV";
      index->PutFile(f, entries);
    }
    index->Commit();
  }
};

void BM_SearchHundredThousandByName(benchmark::State& state) {
  static BigIndex big;
  std::size_t found = 0;
  for (auto _ : state) found = Search(*big.index, "bass99", {}).size();
  // BASS99 in library 99, and BASS990..BASS999: ten of each.
  if (found != 110) state.SkipWithError("wrong count");
  Limit(state, 10);
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchHundredThousandByName)->Unit(benchmark::kMillisecond);

void BM_SearchHundredThousandByNameAndParameter(benchmark::State& state) {
  static BigIndex big;
  std::string error;
  const std::vector<Condition> where{*ParseCondition("\"Env 1 Attack\" < 5", &error)};
  std::size_t found = 0;
  for (auto _ : state) found = Search(*big.index, "bass", where).size();
  Limit(state, 10);
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchHundredThousandByNameAndParameter)->Unit(benchmark::kMillisecond);

// Conditions alone: every patch of the index is judged.
void BM_SearchHundredThousandByParameter(benchmark::State& state) {
  static BigIndex big;
  std::string error;
  const std::vector<Condition> where{*ParseCondition("\"VCF Frequency\" = 7", &error)};
  std::size_t found = 0;
  for (auto _ : state) found = Search(*big.index, "", where).size();
  // Libraries 7, 135, ..., 903: eight of a hundred patches each.
  if (found != 800) state.SkipWithError("wrong count");
  Limit(state, 10);
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchHundredThousandByParameter)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvo

BENCHMARK_MAIN();
