// The MIDI link against the wire's own limit. For sending all 100 patches from the Send menu
// and for receiving everything from a Matrix-1000, each run reports the time the transfer
// takes on the simulated wire (fake clock: 31 250 baud, the instrument's pauses) beside the
// wire's limit (bytes x 320 us plus the pauses the instrument needs or makes), and the CPU time
// the program spends driving the interface (Google Benchmark's own CPU column).
#include <benchmark/benchmark.h>

#include <deque>
#include <filesystem>

#include "midi/messages.h"
#include "midi/mpu_driver.h"
#include "midi/receive.h"
#include "model/new_library.h"
#include "sim/simulated_interface.h"
#include "talvo.h"
#include "ui/window.h"

namespace talvo {
namespace {

class QueueKeyboard final : public Keyboard {
 public:
  std::uint8_t ReadKey() override {
    if (keys.empty()) return 0x1B;
    const std::uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
  bool KeyPressed() override { return !keys.empty(); }
  std::deque<std::uint8_t> keys;
};

struct Bench {
  explicit Bench(sim::Model model) : link(clock, model) {
    DetectVideo(t.ui);
    InitScreenStack(t.ui);
    t.Settings.SoundEffects = false;
    t.library.EditBank = MakeNewLibrary();
  }
  Console console;
  QueueKeyboard keyboard;
  FakeClock clock;
  SilentSpeaker speaker;
  Dos dos{std::filesystem::temp_directory_path().string()};
  sim::SimulatedInterface link;
  Graphics graphics;
  Platform platform{console, keyboard, clock, speaker, dos, link, graphics};
  Talvo t{platform};
};

void Report(benchmark::State& state, double wireSeconds, double limitSeconds, double bytes) {
  state.counters["wire_s"] = wireSeconds;
  state.counters["limit_s"] = limitSeconds;
  state.counters["wire_over_limit"] = wireSeconds / limitSeconds;
  state.counters["bytes"] = bytes;
}

void BM_SendAllPatches(benchmark::State& state) {
  double wire = 0;
  for (auto _ : state) {
    Bench b(sim::Model::Matrix6);
    b.keyboard.keys.push_back('P');
    const std::int64_t t0 = b.clock.NowMicros();
    SendMenu(b.t);
    wire = static_cast<double>(b.clock.NowMicros() - t0) / 1e6;
    if (b.link.synth.Stats().Stored != 100) state.SkipWithError("the instrument lost dumps");
  }
  // 100 dumps of 275 bytes, and the 20 ms a Matrix-6 needs after each.
  const double limit = (100.0 * kPatchDumpSize * kMidiByteMicros + 100 * 20000.0) / 1e6;
  Report(state, wire, limit, 100.0 * kPatchDumpSize);
}
BENCHMARK(BM_SendAllPatches)->Unit(benchmark::kMillisecond);

void BM_SendAllPatchesAndSplits(benchmark::State& state) {
  double wire = 0;
  for (auto _ : state) {
    Bench b(sim::Model::Matrix6);
    b.keyboard.keys.push_back('A');
    const std::int64_t t0 = b.clock.NowMicros();
    SendMenu(b.t);
    wire = static_cast<double>(b.clock.NowMicros() - t0) / 1e6;
    if (b.link.synth.Stats().Stored != 150) state.SkipWithError("the instrument lost dumps");
  }
  const double bytes = 100.0 * kPatchDumpSize + 50.0 * kSplitDumpSize;
  const double limit = (bytes * kMidiByteMicros + 150 * 20000.0) / 1e6;
  Report(state, wire, limit, bytes);
}
BENCHMARK(BM_SendAllPatchesAndSplits)->Unit(benchmark::kMillisecond);

// Receiving everything: the answer at wire speed with the instrument's own pauses (from the
// end of the request to its first byte, and between its messages). The transfer ends with the
// master's F7; the reset of the interface after it is part of the time.
void ReceiveEverything(benchmark::State& state, sim::Model model) {
  double wire = 0, limit = 0, bytes = 0;
  for (auto _ : state) {
    Bench b(model);
    b.t.midi.PollLimit = kReceivePollLimit;
    const auto answer = b.link.synth.AnswerTo(0, 0);
    const sim::InstrumentTiming timing = sim::TimingOf(model);
    double pauses = static_cast<double>(timing.AnswerDelay);
    bytes = 0;
    for (std::size_t i = 0; i < answer.size(); ++i) {
      bytes += static_cast<double>(answer[i].size());
      if (i + 1 == answer.size()) break;
      const bool beforeMaster = answer[i + 1][3] == kOpMaster;
      pauses += static_cast<double>(beforeMaster ? timing.GapBeforeMaster
                                    : answer[i][3] == kOpPatch ? timing.GapAfterPatch
                                                               : timing.GapAfterSplit);
    }
    // The request (its announcement and 7 bytes) goes out before the answer can begin.
    limit = ((bytes + 7) * kMidiByteMicros + pauses) / 1e6;
    const std::int64_t t0 = b.clock.NowMicros();
    if (model == sim::Model::Matrix1000)
      ReceiveAllMatrix1000(b.t);
    else
      ReceiveAllMatrix6(b.t);
    wire = static_cast<double>(b.clock.NowMicros() - t0) / 1e6;
    if (b.t.library.EditBank[kMasterOffset] != 0xF0) state.SkipWithError("no master");
  }
  Report(state, wire, limit, bytes);
}

void BM_ReceiveEverythingMatrix1000(benchmark::State& state) {
  ReceiveEverything(state, sim::Model::Matrix1000);
}
BENCHMARK(BM_ReceiveEverythingMatrix1000)->Unit(benchmark::kMillisecond);

void BM_ReceiveEverythingMatrix6(benchmark::State& state) {
  ReceiveEverything(state, sim::Model::Matrix6);
}
BENCHMARK(BM_ReceiveEverythingMatrix6)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvo

BENCHMARK_MAIN();
