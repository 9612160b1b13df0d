// What the program's two MIDI ports are connected to, chosen on the command line:
// a real port pair (--midi NAME), the simulated Matrix-1000 or Matrix-6 (sim, sim-m6), no
// interface at all (none), or when nothing is named the one real pair there is, else the
// simulator. Owns the transport, the virtual MPU-401 and the --midi-log file.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/midi_connection.h"
#include "platform/midi_log.h"
#include "platform/midi_transport.h"
#include "platform/mpu401.h"
#include "platform/ports.h"

namespace talvo {

struct MidiOptions {
  // "auto" (nothing named: the one real port pair, else the simulator), "sim" (also ""),
  // "sim-m6", "none", or a port name (part of one).
  std::string port = "auto";
  std::string logFile;       // empty: no log
};

// Opening a real port can hang inside the MIDI system (a JACK server whose clients died
// answered nobody for 19 s): after noticeAfter the wait is told through `say`, and after
// giveUpAfter the program goes on without MIDI, saying so.
struct MidiWait {
  std::chrono::milliseconds noticeAfter{750}, giveUpAfter{5000};  // told within a second
  std::function<void(const std::string&)> say;
};

// Runs open on a thread of its own and waits for it as options ask: the transport, or null
// with open's error, or null with gaveUp set when it did not come back in time (the thread
// is left to finish and to close whatever it opened late).
std::unique_ptr<MidiTransport> OpenPatiently(
    std::function<std::unique_ptr<MidiTransport>(std::string& error)> open,
    const MidiWait& wait, std::string& error, bool& gaveUp);

class MidiLink final : public MidiConnection {
 public:
  IoPorts& Ports() { return *ports_; }
  std::string Describe() const { return description_; }
  std::string Description() const override { return description_; }
  std::string LogFile() const override { return logFile_; }
  std::string State() const override;
  bool Reconnect(bool reopen) override;
  bool PortGone() const override { return transport_ && transport_->Gone(); }
  // The transport's last error, for the information screen ("" when all is well).
  std::string LastError() const { return transport_ ? transport_->LastError() : std::string(); }
  // When the port was chosen here ("auto"): one line for the first screen saying which;
  // "" when the command line or the environment named it.
  std::string StartNotice() const { return startNotice_; }

 private:
  friend std::unique_ptr<MidiLink> OpenMidiLink(const MidiOptions&, Clock&, std::string&,
                                                const MidiWait&);
  std::unique_ptr<MidiTransport> transport_;
  std::shared_ptr<MidiLog> log_;  // shared: the clock holds it weakly as a wait listener
  std::unique_ptr<IoPorts> ports_;
  std::string description_;
  std::string logFile_;
  std::string startNotice_;
};

// Opens the link; on failure returns null and says why (no port matches, log not writable).
// A MIDI system that does not answer in time is no failure: the link is then no interface.
// Call it before the terminal takes the screen: port libraries may talk on stderr.
std::unique_ptr<MidiLink> OpenMidiLink(const MidiOptions& options, Clock& clock,
                                       std::string& error, const MidiWait& wait = {});

// --list-midi: the ports of every MIDI system, as text.
std::string ListMidiPortsText();

}  // namespace talvo
