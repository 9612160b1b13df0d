// The MIDI link against the wire's own limit. For sending all 100 patches from the Send menu
// (to a Matrix-6 and to a Matrix-1000), for receiving everything, and for a backup of a whole
// Matrix-1000 from the command line, each run reports the time the transfer takes on the
// simulated wire (fake clock: 31 250 baud, the instrument's pauses) beside the wire's limit,
// and the CPU time the program spends driving the interface (Google Benchmark's own CPU
// column; the share of a core on the real clock is bench/midi_cpu_bench.sh's). The limit is
// worked out here from the bytes that cross the wire and the gaps the unit is known to need
// or to make, never from the simulator's own timing: a simulator that paced itself wrongly, or
// a program that waited too little, would show as a ratio below 1.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <filesystem>

#include "app/command.h"
#include "app/sysex_cli.h"
#include "app/whole_unit.h"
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

// What the units are known to need and to do, in microseconds, with where it is known from.
// A Matrix-6 files a received dump in 20 ms, a Matrix-1000 (firmware 1.20) in 10 ms: the
// gaps the program's own table of units gives (kUnitTimings).
constexpr double kMatrix6NeedsAfterDump = 20000;
constexpr double kMatrix1000NeedsAfterMessage = 10000;
// A Matrix-1000 answering "everything" sends its patch dumps 10 ms apart (a capture of a real
// unit); nothing is assumed between its split messages and before its master.
constexpr double kMatrix1000GapBetweenPatches = 10000;
// For the Matrix-6 answer no capture is at hand: it is taken to pace its patch and split dumps
// as a Matrix-1000 paces its patches, and its master likewise.
constexpr double kMatrix6GapBetweenDumps = 10000;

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

// The Send menu to a Matrix-1000: the editor keeps the Matrix-6's pause for every unit, so
// this ratio shows what that costs beside the 10 ms a Matrix-1000 needs.
void BM_SendAllPatchesMatrix1000(benchmark::State& state) {
  double wire = 0;
  for (auto _ : state) {
    Bench b(sim::Model::Matrix1000);
    b.keyboard.keys.push_back('P');
    const std::int64_t t0 = b.clock.NowMicros();
    SendMenu(b.t);
    wire = static_cast<double>(b.clock.NowMicros() - t0) / 1e6;
    const sim::SimStats s = b.link.synth.Stats();
    if (s.Stored != 100 || s.Lost || s.Rejected) state.SkipWithError("the unit lost dumps");
  }
  const double limit =
      (100.0 * kPatchDumpSize * kMidiByteMicros + 100 * kMatrix1000NeedsAfterMessage) / 1e6;
  Report(state, wire, limit, 100.0 * kPatchDumpSize);
}
BENCHMARK(BM_SendAllPatchesMatrix1000)->Unit(benchmark::kMillisecond);

// Receiving everything: the answer at wire speed with the instrument's own pauses (from the
// end of the request to its first byte, and between its messages). The transfer ends with the
// master's F7; the reset of the interface after it is part of the time.
void ReceiveEverything(benchmark::State& state, sim::Model model) {
  double wire = 0, limit = 0, bytes = 0;
  for (auto _ : state) {
    Bench b(model);
    b.t.midi.PollLimit = kReceivePollLimit;
    // The answer's messages give its bytes; the gaps are the unit's known ones, and the
    // unit's time to begin answering is not known, so none is counted.
    const auto answer = b.link.synth.AnswerTo(0, 0);
    double pauses = 0;
    bytes = 0;
    for (std::size_t i = 0; i < answer.size(); ++i) {
      bytes += static_cast<double>(answer[i].size());
      if (i + 1 == answer.size()) break;
      if (model == sim::Model::Matrix1000)
        pauses += answer[i][3] == kOpPatch && answer[i + 1][3] == kOpPatch
                      ? kMatrix1000GapBetweenPatches
                      : 0;
      else
        pauses += kMatrix6GapBetweenDumps;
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

// A backup of the whole Matrix-1000 (ten banks, 1000 patches) by `talvo backup`, run as main
// runs it, against a simulated unit with firmware 1.20. The limit: every byte both ways at
// 320 us, the unit's 10 ms after each Set Bank and after each answer ends before the next
// request, and its own 10 ms between the patch dumps of an answer.
void BM_BackupWholeMatrix1000(benchmark::State& state) {
  namespace fs = std::filesystem;
  double wire = 0, bytes = 0;
  const fs::path dir = fs::temp_directory_path() / ("talvo-bench-backup-" +
                                                    std::to_string(::getpid()));
  for (auto _ : state) {
    sim::MatrixSimulator synth(sim::Model::Matrix1000);
    synth.SetNameless(true);
    SharedSimulator shared{synth, {}};
    fs::remove_all(dir);
    int status = -1;
    const std::int64_t t0 = shared.clock.NowMicros();
    {
      CommandEntry e = BackupCommand(&shared);
      CLI::App app;
      CLI::App* sub = app.add_subcommand(e.name, e.help);
      e.options(*sub);
      app.parse(std::vector<std::string>{dir.string(), "-o", "sim", "--midi", "backup"});
      // Its report goes nowhere: the figures are the benchmark's.
      const int saved = ::dup(STDERR_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      status = e.run(*sub);
      ::dup2(saved, STDERR_FILENO);
      ::close(null);
      ::close(saved);
    }
    wire = static_cast<double>(shared.clock.NowMicros() - t0) / 1e6;
    if (status != 0) state.SkipWithError("the backup failed");
    // The inquiry and its answer (F0 7E cc 06 02, maker, family 2, member 2, version 4, F7).
    bytes = static_cast<double>(kDeviceInquiry.size()) + 15;
    for (int bank = 0; bank < 10; ++bank) {
      bytes += static_cast<double>(BankSelectLockMessage(bank).size() +
                                   DumpRequestMessage(0, 0).size());
      for (const auto& m : synth.AnswerTo(0, 0)) bytes += static_cast<double>(m.size());
    }
    bytes += static_cast<double>(BankUnlockMessage().size());
  }
  fs::remove_all(dir);
  const double gaps = 10 * (2 * kMatrix1000NeedsAfterMessage + 99 * kMatrix1000GapBetweenPatches);
  Report(state, wire, (bytes * kMidiByteMicros + gaps) / 1e6, bytes);
}
BENCHMARK(BM_BackupWholeMatrix1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvo

BENCHMARK_MAIN();
