// `talvo sim`: the simulated Matrix-1000 or Matrix-6 on a pair of real MIDI ports of its own,
// for trying the editor (or another program) without an instrument. Runs until interrupted
// (SIGINT, SIGTERM, SIGHUP); its words are its own (`talvo sim --help`), not the parser's.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "app/command.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/midi_transport_rtmidi.h"
#include "sim/matrix_sim.h"

namespace talvo {
namespace {

using sim::MatrixSimulator;
using sim::Model;
using sim::SimStats;
using Bytes = std::vector<std::uint8_t>;

std::atomic<bool> stopRequested{false};

void OnSignal(int) { stopRequested = true; }

constexpr const char* kUsage =
    "usage: talvo sim [--model m1000|m6] [--load FILE.syx|FILE.TAV] [--port NAME]\n"
    "                 [--save FILE.syx] [--firmware 1.11|1.20] [--named]\n"
    "  --model  the instrument (default m1000)\n"
    "  --firmware  the Matrix-1000's firmware its device inquiry names (default 1.20); 1.11\n"
    "           files received dumps more slowly and loses those that come too close\n"
    "  --named  keep the names of the patches stored; without it, as a real Matrix-1000,\n"
    "           a stored patch comes back named \"BNKb: nn\" (--nameless: the same)\n"
    "  --load   memory to start with: dumps in a .syx file or a 30404-byte library\n"
    "  --port   name of the MIDI ports it creates (default talvo-sim; \"jack:NAME\" or\n"
    "           \"alsa:NAME\" chooses the MIDI system)\n"
    "  --save   on exit, write the instrument's memory as dumps to this file\n";

// The instrument's memory as the dumps it would send, through the one safe write.
WriteResult SaveMemory(const MatrixSimulator& synth, const std::string& path) {
  Bytes out;
  auto put = [&](const Bytes& m) { out.insert(out.end(), m.begin(), m.end()); };
  for (int n = 0; n < 100; ++n) put(synth.Patch(n));
  if (synth.GetModel() == Model::Matrix6)
    for (int n = 0; n < 50; ++n) put(synth.Split(n));
  put(synth.Master());
  return WriteFileSafely(path, out.data(), out.size());
}

int RunSim(const std::vector<std::string>& args) {
  Model model = Model::Matrix1000;
  sim::Firmware firmware = sim::Firmware::V120;
  bool nameless = true;
  std::string load, port = "talvo-sim", save;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--model" && hasValue) {
      const std::string m = args[++i];
      if (m == "m1000" || m == "matrix-1000") {
        model = Model::Matrix1000;
      } else if (m == "m6" || m == "matrix-6") {
        model = Model::Matrix6;
      } else {
        std::fprintf(stderr, "talvo sim: unknown model '%s'\n%s", m.c_str(), kUsage);
        return 2;
      }
    } else if (a == "--firmware" && hasValue) {
      const auto f = sim::FirmwareByName(args[++i]);
      if (!f) {
        std::fprintf(stderr, "talvo sim: unknown firmware '%s'\n%s", args[i].c_str(), kUsage);
        return 2;
      }
      firmware = *f;
    } else if (a == "--nameless" || a == "--named") {
      nameless = a == "--nameless";
    } else if (a == "--load" && hasValue) {
      load = args[++i];
    } else if (a == "--port" && hasValue) {
      port = args[++i];
    } else if (a == "--save" && hasValue) {
      save = args[++i];
    } else {
      std::fprintf(stderr, "talvo sim: unexpected '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
  }

  MatrixSimulator synth(model, firmware);
  synth.SetNameless(nameless);
  std::string error;
  if (!load.empty() && !synth.Load(load, error)) {
    std::fprintf(stderr, "talvo sim: %s\n", error.c_str());
    return 1;
  }
  // A closed terminal ends it like Ctrl-C: the ports are closed, not left to the server.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGHUP, OnSignal);
  // The MIDI libraries' threads start with these signals blocked, so the signal comes to this
  // thread and never interrupts a wait of theirs; one that comes while the ports open waits.
  sigset_t stopSignals, before;
  sigemptyset(&stopSignals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, s);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &before);
  std::unique_ptr<MidiTransport> ports = RtMidiTransport::OpenVirtual(ParsePortRequest(port), error);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!ports) {
    std::fprintf(stderr, "talvo sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("talvo sim: %s on %s; Ctrl-C ends it\n", synth.Describe().c_str(),
              ports->Describe().c_str());
  std::fflush(stdout);

  // Bytes from the cable go into the instrument as they come; its answer goes out byte by
  // byte at the times it computed, so the far end sees the instrument's own pacing.
  RealClock clock;
  while (!stopRequested) {
    const std::int64_t now = clock.NowMicros();
    while (auto b = ports->Receive(now)) synth.Send(*b, now);
    while (auto b = synth.Receive(now)) ports->Send(*b, now);
    clock.SleepMicros(500);
  }
  const SimStats s = synth.Stats();
  std::printf("talvo sim: %d requests answered, %d dumps stored, %d refused, %d lost\n",
              s.Requests, s.Stored, s.Rejected, s.Lost);
  if (!save.empty()) {
    if (const WriteResult saved = SaveMemory(synth, save); !saved.Ok()) {
      std::fprintf(stderr, "talvo sim: cannot write %s: %s\n", save.c_str(),
                   saved.Cause().c_str());
      return 1;
    }
  }
  return 0;
}

struct SimArgs {};

void SimOptions(CLI::App& sub, SimArgs&) {
  sub.prefix_command();
  sub.set_help_flag();  // talvo sim --help is its own
}

int SimRun(SimArgs&, CLI::App& sub) { return RunSim(sub.remaining()); }

}  // namespace

CommandEntry SimCommand() {
  return MakeCommand<SimArgs>("sim",
                              "Run a simulated Matrix-1000 or Matrix-6 on MIDI ports of its own "
                              "(talvo sim --help)",
                              SimOptions, SimRun);
}

}  // namespace talvo
