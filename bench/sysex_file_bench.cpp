// Import and export of SysEx files: a 1000-patch .syx (ten banks of 100, as a Matrix-1000's
// ten banks are collected) through the reader, and the export of a library as .syx and .mid.
// The target is far below a millisecond a patch; items/s reports patches a second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/library.h"
#include "model/midi_file.h"
#include "model/new_library.h"
#include "model/sysex_file.h"

namespace talvo {
namespace {

std::vector<std::uint8_t> TenBanks() {
  const BankImage bank = MakeNewLibrary();
  const auto patches = JoinMessages(ExportMessages(bank, ExportContent::Patches));
  std::vector<std::uint8_t> file;
  for (int b = 0; b < 10; ++b) file.insert(file.end(), patches.begin(), patches.end());
  return file;
}

void BM_ImportThousandPatchSyx(benchmark::State& state) {
  const std::vector<std::uint8_t> file = TenBanks();
  for (auto _ : state) {
    auto r = std::make_unique<SysExImport>(ReadSysExFile(file));
    benchmark::DoNotOptimize(r->Image.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_ImportThousandPatchSyx)->Unit(benchmark::kMillisecond);

void BM_ImportThousandPatchMid(benchmark::State& state) {
  const std::vector<std::uint8_t> syx = TenBanks();
  std::vector<std::vector<std::uint8_t>> messages;
  for (std::size_t at = 0; at < syx.size(); at += kPatchDumpSize)
    messages.emplace_back(syx.begin() + static_cast<long>(at),
                          syx.begin() + static_cast<long>(at + kPatchDumpSize));
  const std::vector<std::uint8_t> file = WriteMidiFile(messages);
  for (auto _ : state) {
    auto r = std::make_unique<SysExImport>(ReadSysExFile(file));
    benchmark::DoNotOptimize(r->Image.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ImportThousandPatchMid)->Unit(benchmark::kMillisecond);

void BM_ExportLibrarySyx(benchmark::State& state) {
  const BankImage bank = MakeNewLibrary();
  for (auto _ : state)
    benchmark::DoNotOptimize(JoinMessages(ExportMessages(bank, ExportContent::Library)));
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ExportLibrarySyx);

void BM_ExportLibraryMid(benchmark::State& state) {
  const BankImage bank = MakeNewLibrary();
  for (auto _ : state)
    benchmark::DoNotOptimize(WriteMidiFile(ExportMessages(bank, ExportContent::Library)));
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ExportLibraryMid);

}  // namespace
}  // namespace talvo
BENCHMARK_MAIN();
