// `talvo sim`: the simulated Matrix-1000 or Matrix-6 on a pair of real MIDI ports of its own,
// for trying the editor (or another program) without an instrument. Runs until interrupted
// (SIGINT, SIGTERM, SIGHUP); its words are its own (`talvo sim --help`), not the parser's.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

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
    "                 [--save FILE.syx] [--save-banks DIR] [--log FILE]\n"
    "                 [--firmware 1.11|1.20] [--named] [--fast] [--jitter MS]\n"
    "  --model  the instrument (default m1000)\n"
    "  --firmware  the Matrix-1000's firmware its device inquiry names (default 1.20); 1.11\n"
    "           files received dumps more slowly and loses those that come too close\n"
    "  --named  keep the names of the patches stored; without it, as a real Matrix-1000,\n"
    "           a stored patch comes back named \"BNKb: nn\" (--nameless: the same)\n"
    "  --fast   answers twenty times as fast as a MIDI cable carries, without its pauses\n"
    "           (for tests; what it receives is taken at the cable's pace as ever)\n"
    "  --jitter  how much closer than they were sent two messages may seem to come (a JACK\n"
    "           period, say): a dump is lost only when it surely came too soon (default 0)\n"
    "  --load   memory to start with: dumps in a .syx file or a 30404-byte library\n"
    "  --port   name of the MIDI ports it creates (default talvo-sim; \"jack:NAME\" or\n"
    "           \"alsa:NAME\" chooses the MIDI system)\n"
    "  --save   on exit, write the instrument's memory as dumps to this file\n"
    "  --save-banks  on exit, write each bank's 100 patches as dumps to DIR/BANKn.syx\n"
    "  --log    on exit, write one line for each message received: the microseconds from\n"
    "           the start at which it had come whole, its length and its first bytes\n";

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

// Every bank's patches, BANK0.syx ... (a Matrix-6 has bank 0 only).
WriteResult SaveBanks(const MatrixSimulator& synth, const std::string& dir) {
  const int banks = synth.GetModel() == Model::Matrix1000 ? 10 : 1;
  for (int b = 0; b < banks; ++b) {
    Bytes out;
    for (int n = 0; n < 100; ++n) {
      const Bytes m = synth.PatchInBank(b, n);
      out.insert(out.end(), m.begin(), m.end());
    }
    const std::string path =
        (std::filesystem::path(dir) / ("BANK" + std::to_string(b) + ".syx")).string();
    if (const WriteResult w = WriteFileSafely(path, out.data(), out.size()); !w.Ok()) return w;
  }
  return {};
}

// The messages that came in, with the times they came whole: for checking the gaps a sender
// left between them as they reached this side of the cable.
class ArrivalLog {
 public:
  void Feed(std::uint8_t byte, std::int64_t micros) {
    splitter_.Feed(byte);
    while (auto m = splitter_.Take()) {
      char line[64];
      int n = std::snprintf(line, sizeof line, "%lld %zu", static_cast<long long>(micros),
                            m->bytes.size());
      text_.append(line, static_cast<std::size_t>(n));
      for (std::size_t i = 0; i < m->bytes.size() && i < 6; ++i) {
        n = std::snprintf(line, sizeof line, " %02X", m->bytes[i]);
        text_.append(line, static_cast<std::size_t>(n));
      }
      text_ += '\n';
    }
  }
  WriteResult Save(const std::string& path) const {
    return WriteFileSafely(path, text_.data(), text_.size());
  }

 private:
  MessageSplitter splitter_;
  std::string text_;
};

int RunSim(const std::vector<std::string>& args) {
  Model model = Model::Matrix1000;
  sim::Firmware firmware = sim::Firmware::V120;
  bool nameless = true, fast = false;
  std::int64_t jitterMicros = 0;
  std::string load, port = "talvo-sim", save, saveBanks, log;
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
    } else if (a == "--fast") {
      fast = true;
    } else if (a == "--jitter" && hasValue) {
      jitterMicros = std::atoll(args[++i].c_str()) * 1000;
    } else if (a == "--load" && hasValue) {
      load = args[++i];
    } else if (a == "--port" && hasValue) {
      port = args[++i];
    } else if (a == "--save" && hasValue) {
      save = args[++i];
    } else if (a == "--save-banks" && hasValue) {
      saveBanks = args[++i];
    } else if (a == "--log" && hasValue) {
      log = args[++i];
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
  std::unique_ptr<MidiTransport> ports =
      RtMidiTransport::OpenVirtual(ParsePortRequest(port), error);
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
  ArrivalLog arrivals;
  const std::int64_t start = clock.NowMicros();
  // A port hands over a message whole, once its last byte has left the sender; on a cable its
  // first byte came its length's wire time before. The instrument is given each byte at the
  // time it would have come off a cable, so that a dump sent too soon after another still
  // reaches it while it is filing the first, as on the cable. Its beginning is put later by
  // the jitter allowed (the end stays when it came), so that a dump is lost only when it
  // surely began too soon.
  std::int64_t lastIn = 0;
  Bytes got;
  while (!stopRequested) {
    const std::int64_t now = clock.NowMicros();
    got.clear();
    while (auto b = ports->Receive(now)) got.push_back(*b);
    const auto wire = static_cast<std::int64_t>(got.empty() ? 0 : got.size() - 1) * kMidiByteMicros;
    const std::int64_t first = now - std::max<std::int64_t>(0, wire - jitterMicros);
    for (std::size_t k = 0; k < got.size(); ++k) {
      const std::int64_t at = std::min(now, first + static_cast<std::int64_t>(k) * kMidiByteMicros);
      lastIn = std::max(lastIn + 1, at);
      synth.Send(got[k], lastIn);
      if (!log.empty()) arrivals.Feed(got[k], now - start);
    }
    if (fast) {
      // 32 bytes each half millisecond, whenever the instrument meant them to come.
      for (int n = 0; n < 32; ++n) {
        const auto b = synth.Receive(std::numeric_limits<std::int64_t>::max());
        if (!b) break;
        ports->Send(*b, now);
      }
    } else {
      while (auto b = synth.Receive(now)) ports->Send(*b, now);
    }
    // While it is not answering it sleeps until a byte comes (a stop is seen within 100 ms).
    if (synth.Answering())
      clock.SleepMicros(500);
    else
      ports->WaitForInput(100000);
  }
  const SimStats s = synth.Stats();
  std::printf("talvo sim: %d requests answered, %d dumps stored, %d refused, %d lost\n",
              s.Requests, s.Stored, s.Rejected, s.Lost);
  const auto written = [](const std::string& path, const WriteResult& w) {
    if (w.Ok()) return true;
    std::fprintf(stderr, "talvo sim: cannot write %s: %s\n", path.c_str(), w.Cause().c_str());
    return false;
  };
  if (!save.empty() && !written(save, SaveMemory(synth, save))) return 1;
  if (!saveBanks.empty() && !written(saveBanks, SaveBanks(synth, saveBanks))) return 1;
  if (!log.empty() && !written(log, arrivals.Save(log))) return 1;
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
