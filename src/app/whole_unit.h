// The command line's side of `talvo backup`, `verify` and `restore` (the transfers are in
// midi/whole_unit.h): the options every one takes, Ctrl-C that stops between dumps, the wire
// over a command's port, and the front end that writes messages to stderr, lists to stdout
// and files through the one safe write.
#pragma once

#include <CLI/CLI.hpp>

#include <atomic>
#include <string>

#include "app/sysex_cli.h"
#include "midi/whole_unit.h"

namespace talvo {

// The options every whole-unit command takes.
struct UnitArgs {
  std::string port;
  UnitPacing pacing;
  // The simulated unit `--midi sim...` reaches instead of a fresh one (tests); null: fresh.
  SharedSimulator* simulator = nullptr;
};
void UnitOptions(CLI::App& sub, UnitArgs& a);

// Set by SIGINT/SIGTERM while a whole-unit command runs; it stops between dumps.
extern std::atomic<bool> gUnitStop;
// Catches Ctrl-C (and SIGTERM, SIGHUP) for as long as it lives, so that the unit is unlocked.
class StopOnSignal {
 public:
  StopOnSignal();
  ~StopOnSignal();
};

// The wire over a command's port: messages at MIDI's pace, a stop by signal.
class CliWire final : public UnitWire {
 public:
  explicit CliWire(CliPort& port) : port_(port) {}
  void Send(std::span<const std::uint8_t> message) override { SendMessage(port_, message); }
  std::optional<std::uint8_t> Receive() override;
  std::string LostBecause() override { return port_.transport->LastError(); }
  bool StopAsked() override { return gUnitStop; }
  std::int64_t NowMicros() override { return port_.clock->NowMicros(); }
  void SleepMicros(std::int64_t micros) override { port_.clock->SleepMicros(micros); }
  void WaitForInput(std::int64_t untilMicros) override { talvo::WaitForInput(port_, untilMicros); }

 private:
  CliPort& port_;
};

// Messages as "talvo COMMAND: ..." on stderr, lists on stdout, a progress line on a terminal.
class CliFront final : public UnitFront {
 public:
  // progress: a progress line is drawn (on a terminal only).
  explicit CliFront(const char* command, bool progress = true)
      : command_(command), progress_(progress && OnTerminal()) {}
  void Note(const std::string& text) override;
  void Listed(const std::string& line) override;
  void Progress(int bank, int patch, double secondsLeft) override;
  void ProgressDone() override;
  bool WriteLibrary(const std::string& path, const BankImage& image) override;
  bool WriteMaster(const std::string& path, const BankImage& image) override;
  bool WriteStream(const std::string& path, const Bytes& bytes) override;

 private:
  const char* command_;
  bool progress_;
  bool drawn_ = false;
};

// Opens the port a whole-unit command names; false with the reason on stderr.
bool OpenUnitPort(const UnitArgs& a, CliPort& port, const char* command);

}  // namespace talvo
