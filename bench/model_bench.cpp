// Costs of the conversions the editors run on every key: unpacking and packing a patch,
// rebuilding the name tables, and the value texts of a page.
#include <benchmark/benchmark.h>

#include <memory>

#include "model/library.h"
#include "model/new_library.h"
#include "model/params.h"

namespace talvo {
namespace {

void BM_UnpackPackPatch(benchmark::State& state) {
  auto lib = std::make_unique<LibraryState>();
  lib->EditBank = MakeNewLibrary();
  int n = 0;
  for (auto _ : state) {
    UnpackPatch(*lib, n);
    PackPatch(*lib);
    n = (n + 1) % kPatchCount;
    benchmark::DoNotOptimize(lib->EditBank.data());
  }
}
BENCHMARK(BM_UnpackPackPatch);

void BM_ExtractNames(benchmark::State& state) {
  auto lib = std::make_unique<LibraryState>();
  lib->EditBank = MakeNewLibrary();
  for (auto _ : state) {
    ExtractPatchNames(lib->EditBank, lib->PatchNames);
    ExtractSplitNames(lib->EditBank, lib->SplitNames);
    benchmark::DoNotOptimize(lib->PatchNames.data());
  }
}
BENCHMARK(BM_ExtractNames);

void BM_PageOfValueTexts(benchmark::State& state) {
  for (auto _ : state)
    for (int n = 0; n < kParamEntries; ++n) benchmark::DoNotOptimize(ParamValueText(n, n % 7));
}
BENCHMARK(BM_PageOfValueTexts);

void BM_MakeNewLibrary(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MakeNewLibrary());
}
BENCHMARK(BM_MakeNewLibrary);

}  // namespace
}  // namespace talvo

BENCHMARK_MAIN();
