// Cost of patch edit mode. For one value change (a value key on the parameter under the
// cursor: the value clamped, packed into the library slot and its field redrawn) each run
// reports the bytes sent to the terminal for the change and the CPU time (Google Benchmark's
// own columns). For an AutoUpdate send (an arrow key leaving a changed parameter) it reports
// the time on the simulated wire (fake clock, 31 250 baud) beside the wire's own limit for the
// 275 bytes of a patch dump, 88 ms. The send is timed from the key to the last bit of its last
// byte on the wire, not to the moment the program has handed that byte over.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>

#include "midi/messages.h"
#include "model/new_library.h"
#include "model/params.h"
#include "patch/patch_edit.h"
#include "patch/patch_mode.h"
#include "patch/patch_pages.h"
#include "platform/terminal.h"
#include "sim/simulated_interface.h"
#include "talvo.h"
#include "ui/window.h"

namespace talvo {
namespace {

// Hands the edit loop one keystroke at a time from `next`, which the benchmark uses to run
// its own loop between keystrokes; Esc once `next` has no more.
class ScriptKeyboard final : public Keyboard {
 public:
  std::uint8_t ReadKey() override {
    if (queue.empty()) {
      std::string keys;
      queue.assign(1, 0x1B);
      if (next && next(keys)) queue.assign(keys.begin(), keys.end());
    }
    const std::uint8_t k = queue.front();
    queue.pop_front();
    return k;
  }
  bool KeyPressed() override { return !queue.empty(); }
  std::function<bool(std::string&)> next;
  std::deque<std::uint8_t> queue;
};

const std::string kF1{'\0', '\x3B'}, kF2{'\0', '\x3C'}, kDown{'\0', '\x50'}, kUp{'\0', '\x48'};

struct Bench {
  Bench() : link(clock, sim::Model::Matrix6) {
    DetectVideo(t.ui);
    InitScreenStack(t.ui);
    t.Settings.SoundEffects = false;
    InitParamTables(t.library.PatchValues);
    t.library.EditBank = MakeNewLibrary();
    ExtractPatchNames(t.library.EditBank, t.library.PatchNames);
    t.library.LibraryName = "TAINIT.TAV";
    UnpackPatch(t.library, 0);
    DrawPatchScreen(t);
    DrawPatchKeyBar(t);
    terminal.Render(console, false);
  }
  Console console;
  ScriptKeyboard keyboard;
  FakeClock clock;
  SilentSpeaker speaker;
  Dos dos{std::filesystem::temp_directory_path().string()};
  sim::SimulatedInterface link;
  Graphics graphics;
  Platform platform{console, keyboard, clock, speaker, dos, link, graphics};
  Talvo t{platform};
  Terminal terminal{ColourDepth::k256};
};

void BM_ValueChangeInEditMode(benchmark::State& state) {
  Bench b;
  std::size_t bytes = 0;
  bool first = true, up = true;
  b.keyboard.next = [&](std::string& keys) {
    // What the last change put on the screen goes out to the terminal inside the timing.
    const std::size_t out = b.terminal.Render(b.console, false).size();
    if (!first) bytes += out;
    first = false;
    if (!state.KeepRunning()) return false;
    keys = (up = !up) ? kF1 : kF2;  // 12 -> 13 -> 12: every key changes the value
    return true;
  };
  PatchEditMode(b.t);
  state.counters["terminal_bytes"] = benchmark::Counter(
      static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ValueChangeInEditMode);

void BM_AutoUpdateSend(benchmark::State& state) {
  Bench b;
  b.t.Settings.AutoUpdate = true;
  double wire = 0;
  int sends = 0;
  std::int64_t sentAt = -1;
  bool up = true;
  // Each round: a value key on parameter 0, Down (leaves the change: one patch dump goes out),
  // Up (leaves an unchanged parameter: nothing goes out). The Down alone is timed on the wire.
  int step = 0;
  b.keyboard.next = [&](std::string& keys) {
    if (sentAt >= 0) {
      std::int64_t lastOnWire = sentAt;
      for (const WireEvent& e : b.link.wire.Events())
        if (e.kind == WireEvent::Kind::Sent) lastOnWire = std::max(lastOnWire, e.micros);
      wire += static_cast<double>(lastOnWire - sentAt) / 1e6;
      ++sends;
      sentAt = -1;
    }
    switch (step++ % 3) {
      case 0:
        if (!state.KeepRunning()) return false;
        keys = (up = !up) ? kF1 : kF2;
        break;
      case 1:
        keys = kDown;
        b.link.wire.Clear();
        sentAt = b.clock.NowMicros();
        break;
      default:
        // The next key comes after the instrument has filed the dump, as a player's does.
        b.clock.Delay(kPauseAfterDumpMs);
        keys = kUp;
        break;
    }
    return true;
  };
  PatchEditMode(b.t);
  const sim::SimStats stats = b.link.synth.Stats();
  if (stats.Stored != sends || stats.Lost || stats.Rejected)
    state.SkipWithError("the instrument did not store every dump");
  const double perSend = sends ? wire / sends : 0;
  const double limit = static_cast<double>(kPatchDumpSize * kMidiByteMicros) / 1e6;  // 88 ms
  state.counters["wire_s"] = perSend;
  state.counters["limit_s"] = limit;
  state.counters["wire_over_limit"] = perSend / limit;
}
BENCHMARK(BM_AutoUpdateSend)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvo

BENCHMARK_MAIN();
