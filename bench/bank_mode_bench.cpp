// Cost of bank mode on the terminal: bytes sent (and CPU time) for one cursor move in one
// window, and for the same move in dual mode, where both windows' cursors move.
#include <benchmark/benchmark.h>

#include "bank/bank_mode.h"
#include "headless_program.h"

namespace talvo {
namespace {

struct Bench : HeadlessProgram {
  explicit Bench(bool dual) {
    t.Settings.ProgramChanges = false;  // the terminal's share only
    EnterBankMode(t);
    if (dual) BankModeKey(t, ExtendedKey(scan::F9));
    terminal.Render(console, false);
  }
};

void MoveAndCount(benchmark::State& state, bool dual) {
  Bench b(dual);
  std::size_t bytes = 0;
  for (auto _ : state) {
    BankModeKey(b.t, ExtendedKey(scan::Down));
    bytes += b.terminal.Render(b.console, false).size();
  }
  state.counters["terminal_bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_BankCursorMove(benchmark::State& state) { MoveAndCount(state, false); }
BENCHMARK(BM_BankCursorMove);

void BM_BankCursorMoveDual(benchmark::State& state) { MoveAndCount(state, true); }
BENCHMARK(BM_BankCursorMoveDual);

}  // namespace
}  // namespace talvo

BENCHMARK_MAIN();
