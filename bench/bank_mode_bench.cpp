// Cost of bank mode on the terminal: bytes sent (and CPU time) for one cursor move in one
// window, and for the same move in dual mode, where both windows' cursors move.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bank/bank_mode.h"
#include "model/library.h"
#include "model/new_library.h"
#include "platform/terminal.h"
#include "talvo.h"
#include "ui/window.h"

namespace talvo {
namespace {

class NoKeyboard final : public Keyboard {
 public:
  std::uint8_t ReadKey() override { return 0x1B; }
  bool KeyPressed() override { return false; }
};

struct Bench {
  Console console;
  NoKeyboard keyboard;
  FakeClock clock;
  SilentSpeaker speaker;
  Dos dos{std::filesystem::temp_directory_path().string()};
  AbsentPorts ports;
  Graphics graphics;
  Platform platform{console, keyboard, clock, speaker, dos, ports, graphics};
  Talvo t{platform};
  Terminal terminal{ColourDepth::k256};

  explicit Bench(bool dual) {
    DetectVideo(t.ui);
    InitScreenStack(t.ui);
    t.Settings.ProgramChanges = false;  // the terminal's share only
    t.library.EditBank = MakeNewLibrary();
    ExtractPatchNames(t.library.EditBank, t.library.PatchNames);
    t.library.LibraryName = "TAINIT.TAV";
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
