// Cost of the main screen: CPU time and bytes sent to the terminal for one selection move,
// for a full redraw after loading another library, and for a full repaint of the terminal.
#include <benchmark/benchmark.h>

#include "headless_program.h"
#include "model/library.h"
#include "shell/startup.h"
#include "ui/main_screen.h"

namespace talvo {
namespace {

struct Bench : HeadlessProgram {
  Bench() {
    Redraw();
    terminal.Render(console, false);
  }
  void Redraw() {
    DrawPatchList(t.ui, t.library, t.Settings);
    DrawSelection(t.ui, t.library, t.library.CurrentPatch, t.library.PreviousPatch);
    DrawSideBars(t.ui);
    DrawMainKeyBar(t);
  }
};

void BM_SelectionMove(benchmark::State& state) {
  Bench b;
  std::size_t bytes = 0;
  for (auto _ : state) {
    LibraryState& lib = b.t.library;
    lib.PreviousPatch = lib.CurrentPatch;
    lib.CurrentPatch = lib.CurrentPatch == 99 ? 0 : lib.CurrentPatch + 1;
    DrawSelection(b.t.ui, b.t.library, lib.CurrentPatch, lib.PreviousPatch);
    bytes += b.terminal.Render(b.console, false).size();
  }
  state.counters["terminal_bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SelectionMove);

void BM_RedrawAfterLoadingAnotherLibrary(benchmark::State& state) {
  Bench b;
  PatchNameTable other;
  for (auto& name : other) name.fill('Z');
  PatchNameTable original = b.t.library.PatchNames;
  bool flip = false;
  std::size_t bytes = 0;
  for (auto _ : state) {
    b.t.library.PatchNames = (flip = !flip) ? other : original;
    b.Redraw();
    bytes += b.terminal.Render(b.console, false).size();
  }
  state.counters["terminal_bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RedrawAfterLoadingAnotherLibrary);

void BM_FullRepaint(benchmark::State& state) {
  Bench b;
  std::size_t bytes = 0;
  for (auto _ : state) {
    b.Redraw();
    b.terminal.Invalidate();  // as after a resize: every cell goes out again
    bytes += b.terminal.Render(b.console, false).size();
  }
  state.counters["terminal_bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullRepaint);

}  // namespace
}  // namespace talvo

BENCHMARK_MAIN();
