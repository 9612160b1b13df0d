// The library's steps: the time of an undo (and its redo) of a 100-patch range copy, limit
// well under a millisecond, and the memory of 100 steps of such copies and of 100 whole
// libraries received, limit 3 MB; beside them 100 whole images of arbitrary bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "model/library_arrange.h"
#include "model/library_history.h"

namespace talvo {
namespace {

constexpr double kUndoLimitSeconds = 1e-3;
constexpr double kMemoryLimitBytes = 3e6;

// A whole patch dump of its own number in every slot, its data from seed.
BankImage FilledBank(int seed) {
  BankImage bank{};
  for (int n = 0; n < kPatchCount; ++n) {
    const auto slot = std::span(bank).subspan(PatchOffset(n), kPatchDumpSize);
    std::copy(kPatchDumpHeader.begin(), kPatchDumpHeader.end(), slot.begin());
    slot[kDumpNumberOffset] = static_cast<std::uint8_t>(n);
    for (std::size_t i = kDumpDataOffset; i < kPatchChecksumOffset; ++i)
      slot[i] = static_cast<std::uint8_t>((seed * 7 + n * 3 + i) % 16);
    slot[kPatchChecksumOffset] = PatchChecksum(slot);
    slot[kPatchEndOffset] = kSysExEnd;
  }
  return bank;
}

bool Whole(std::span<const std::uint8_t> slot, int number) {
  return IsPatchDump(slot) && slot[kDumpNumberOffset] == number;
}

// Records and makes `steps` copies of all 100 reference patches over the edit bank, the
// reference changing each time so that every byte of every patch changes.
void CopyRanges(LibraryHistory& history, LibraryState& library, int steps) {
  const BankImage references[2] = {FilledBank(1), FilledBank(2)};
  for (int i = 0; i < steps; ++i) {
    history.Record(library, "copy of reference 00-99 to 00-99");
    CopyPatchRange(references[i % 2], 0, kPatchCount - 1, library.EditBank, 0, Whole);
    ExtractPatchNames(library.EditBank, library.PatchNames);
  }
}

void BM_UndoAndRedoOfA100PatchRangeCopy(benchmark::State& state) {
  LibraryState library;
  library.EditBank = FilledBank(0);
  LibraryHistory history;
  CopyRanges(history, library, 1);
  history.Undo(library);  // closes the step
  history.Redo(library);
  for (auto _ : state) {
    benchmark::DoNotOptimize(history.Undo(library));
    benchmark::DoNotOptimize(history.Redo(library));
  }
  // Each iteration is an undo and a redo, of the same cost: the time of one is half of it.
  state.counters["undo_s"] = benchmark::Counter(
      2.0 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["limit_s"] = kUndoLimitSeconds;
}
BENCHMARK(BM_UndoAndRedoOfA100PatchRangeCopy);

void ReportMemory(benchmark::State& state, const LibraryHistory& history) {
  state.counters["steps"] = static_cast<double>(history.UndoCount());
  state.counters["history_bytes"] = static_cast<double>(history.MemoryBytes());
  state.counters["limit_bytes"] = kMemoryLimitBytes;
}

void BM_MemoryOf100RangeCopySteps(benchmark::State& state) {
  LibraryHistory last;
  for (auto _ : state) {
    LibraryState library;
    library.EditBank = FilledBank(0);
    LibraryHistory history;
    CopyRanges(history, library, 100);
    history.MarkSaved(library);  // closes the last step
    last = std::move(history);
  }
  ReportMemory(state, last);
}
BENCHMARK(BM_MemoryOf100RangeCopySteps)->Iterations(3);

// Every step a whole library received: new patch dumps, and new nibbles wherever the splits
// and the master keep their data (the bytes of a dump, as an instrument sends them).
void BM_MemoryOf100WholeLibrarySteps(benchmark::State& state) {
  LibraryHistory last;
  for (auto _ : state) {
    LibraryState library;
    library.EditBank = FilledBank(0);
    LibraryHistory history;
    for (int i = 0; i < 100; ++i) {
      history.Record(library, "receive of the whole library");
      library.EditBank = FilledBank(i + 1);
      for (std::size_t b = kSpareOffset; b < kBankImageSize; ++b)
        library.EditBank[b] = static_cast<std::uint8_t>((b * 31 + i + 1) % 16);
      ExtractPatchNames(library.EditBank, library.PatchNames);
    }
    history.MarkSaved(library);
    last = std::move(history);
  }
  ReportMemory(state, last);
}
BENCHMARK(BM_MemoryOf100WholeLibrarySteps)->Iterations(3);

// The worst case, no limit claimed: every step a whole image of arbitrary bytes, which no
// packing helps (about 100 whole images).
void BM_MemoryOf100ArbitraryImageSteps(benchmark::State& state) {
  LibraryHistory last;
  for (auto _ : state) {
    LibraryState library;
    LibraryHistory history;
    for (int i = 0; i < 100; ++i) {
      history.Record(library, "receive of the whole library");
      for (std::size_t b = 0; b < kBankImageSize; ++b)
        library.EditBank[b] = static_cast<std::uint8_t>(b * 31 + i + 1);
    }
    history.MarkSaved(library);
    last = std::move(history);
  }
  state.counters["steps"] = static_cast<double>(last.UndoCount());
  state.counters["history_bytes"] = static_cast<double>(last.MemoryBytes());
}
BENCHMARK(BM_MemoryOf100ArbitraryImageSteps)->Iterations(3);

}  // namespace
}  // namespace talvo

BENCHMARK_MAIN();
