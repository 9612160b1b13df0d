// What the program's two MIDI ports are connected to, chosen on the command line:
// a real port pair (--midi NAME), the simulated Matrix-1000 or Matrix-6 (sim, sim-m6), no
// interface at all (none), or when nothing is named the one real pair there is, else the
// simulator. Owns the transport, the virtual MPU-401 and the --midi-log file.
#pragma once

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
  friend std::unique_ptr<MidiLink> OpenMidiLink(const MidiOptions&, Clock&, std::string&);
  std::unique_ptr<MidiTransport> transport_;
  std::shared_ptr<MidiLog> log_;  // shared: the clock holds it weakly as a wait listener
  std::unique_ptr<IoPorts> ports_;
  std::string description_;
  std::string logFile_;
  std::string startNotice_;
};

// Opens the link; on failure returns null and says why (no port matches, log not writable).
// Call it before the terminal takes the screen: port libraries may talk on stderr.
std::unique_ptr<MidiLink> OpenMidiLink(const MidiOptions& options, Clock& clock,
                                       std::string& error);

// --list-midi: the ports of every MIDI system, as text.
std::string ListMidiPortsText();

}  // namespace talvo
