// What presenting the screen costs: bytes sent to the terminal and time to build them, for
// the frames the program makes most (one changed cell, a redrawn box) and the worst one (a
// whole new screen).
#include <benchmark/benchmark.h>

#include "platform/console.h"
#include "platform/terminal.h"

namespace talvo {
namespace {

ColourDepth DepthOf(const benchmark::State& state) {
  return static_cast<ColourDepth>(state.range(0));
}

void FillScreen(Console& con, std::uint8_t salt) {
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenColumns; ++col)
      con.PutCell(col, row, static_cast<std::uint8_t>('A' + (row + col + salt) % 26),
                  (col / 10 + salt) % 2 ? 0x1E : 0x07);
}

void BM_OneCellChange(benchmark::State& state) {
  Console con;
  con.SetCursorShape(0x2000);
  FillScreen(con, 0);
  Terminal t(DepthOf(state));
  t.Render(con, false);
  std::size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    // A different cell each time, away from where the last one left the cursor.
    ++n;
    con.PutCell(1 + (n * 37) % 80, 1 + (n * 7) % 25, static_cast<std::uint8_t>('a' + n % 26), 0x4F);
    std::string out = t.Render(con, false);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_BoxRedraw(benchmark::State& state) {
  // A framed 40 x 6 message box opened over the screen, then closed again.
  Console con;
  con.SetCursorShape(0x2000);
  FillScreen(con, 0);
  Console boxed = con;
  for (int row = 10; row <= 15; ++row)
    for (int col = 20; col <= 59; ++col) {
      bool edge = row == 10 || row == 15 || col == 20 || col == 59;
      boxed.PutCell(col, row, edge ? 0xCD : ' ', 0x4F);
    }
  Terminal t(DepthOf(state));
  t.Render(con, false);
  std::size_t bytes = 0;
  bool open = false;
  for (auto _ : state) {
    open = !open;
    std::string out = t.Render(open ? boxed : con, false);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_FullScreenChange(benchmark::State& state) {
  Console a, b;
  a.SetCursorShape(0x2000);
  b.SetCursorShape(0x2000);
  FillScreen(a, 0);
  FillScreen(b, 1);
  Terminal t(DepthOf(state));
  t.Render(a, false);
  std::size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    std::string out = t.Render(flip ? b : a, false);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_UnchangedFrame(benchmark::State& state) {
  Console con;
  FillScreen(con, 0);
  Terminal t(DepthOf(state));
  t.Render(con, false);
  for (auto _ : state) benchmark::DoNotOptimize(t.Render(con, false));
}

// Argument: 0 16 colours, 1 256 colours, 2 true colour.
BENCHMARK(BM_OneCellChange)->Arg(0)->Arg(2);
BENCHMARK(BM_BoxRedraw)->Arg(0)->Arg(2);
BENCHMARK(BM_FullScreenChange)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_UnchangedFrame)->Arg(2);

}  // namespace
}  // namespace talvo

BENCHMARK_MAIN();
