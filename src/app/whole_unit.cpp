// The command line's side of the whole-unit commands (contract in app/whole_unit.h).
#include "app/whole_unit.h"

#include <csignal>
#include <cstdio>

namespace talvo {

std::atomic<bool> gUnitStop{false};

namespace {

// Only stores to the atomic flag, as a signal handler may do little more; CliWire::StopAsked reads
// it, so the transfer stops at its own next check.
void OnStopSignal(int) { gUnitStop = true; }

using Handler = void (*)(int);
// One set of saved handlers for the process, so StopOnSignal objects must not overlap: a second
// would save OnStopSignal here and lose the caller's handlers.
Handler savedInt, savedTerm, savedHup;

}  // namespace

StopOnSignal::StopOnSignal() {
  // Cleared before the handlers go in: a stop left from an earlier command is dropped, while a
  // signal they catch is kept.
  gUnitStop = false;
  savedInt = std::signal(SIGINT, OnStopSignal);
  savedTerm = std::signal(SIGTERM, OnStopSignal);
  savedHup = std::signal(SIGHUP, OnStopSignal);
}

StopOnSignal::~StopOnSignal() {
  std::signal(SIGINT, savedInt);
  std::signal(SIGTERM, savedTerm);
  std::signal(SIGHUP, savedHup);
}

void UnitOptions(CLI::App& sub, UnitArgs& a) {
  sub.add_option("--midi", a.port, "MIDI port (part of its name), sim or sim-m6")
      ->envname("TALVO_MIDI")
      ->required();
  sub.add_option("--interval", a.pacing.intervalMs,
                 "Pause in ms after each message (default: what the unit needs: Matrix-6 20, "
                 "Matrix-1000 10, firmware 1.1x 30)")
      ->check(CLI::Range(0, 60000));
  sub.add_option("--timeout", a.pacing.timeoutSeconds,
                 "Seconds to wait for an answer and inside it (default 5)");
}

bool OpenUnitPort(const UnitArgs& a, CliPort& port, const char* command) {
  return OpenPort(a.port, port, command, a.simulator);
}

std::optional<std::uint8_t> CliWire::Receive() {
  return port_.transport->Receive(port_.clock->NowMicros());
}

void CliFront::Note(const std::string& text) {
  std::fprintf(stderr, "talvo %s: %s\n", command_, text.c_str());
}

void CliFront::Listed(const std::string& line) { std::printf("%s\n", line.c_str()); }

void CliFront::Progress(int bank, int patch, double secondsLeft) {
  if (!progress_) return;
  drawn_ = true;
  // A negative secondsLeft means there is no estimate to show. Either way \r goes back to the
  // line's start, so a call overwrites the one before.
  if (secondsLeft >= 0)
    std::fprintf(stderr, "\rbank %d  patch %3d/100  %4.0f s left ", bank, patch, secondsLeft);
  else
    std::fprintf(stderr, "\rbank %d  patch %3d/100", bank, patch);
  std::fflush(stderr);
}

void CliFront::ProgressDone() {
  // Ends the \r line so that the next message starts on its own; with nothing drawn, or on a
  // second call, no newline is written.
  if (progress_ && drawn_) std::fputc('\n', stderr);
  drawn_ = false;
}

bool CliFront::WriteLibrary(const std::string& path, const BankImage& image) {
  Bytes out;
  // && stops at a failed conversion, so WriteOutput is not reached and path is left alone.
  return OutputBytes(FileFormat::Library, image, {}, out, command_) &&
         WriteOutput(path, out, command_);
}

bool CliFront::WriteMaster(const std::string& path, const BankImage& image) {
  Bytes out;
  return OutputBytes(FileFormat::Master, image, {}, out, command_) &&
         WriteOutput(path, out, command_);
}

bool CliFront::WriteStream(const std::string& path, const Bytes& bytes) {
  return WriteOutput(path, bytes, command_);
}

}  // namespace talvo
