// What the program's MIDI ports stand for, for the information screen: the port pair and its
// MIDI system, the simulated instrument, or nothing; the log file when one is written; and
// the state of the link. Whoever wires the ports fills it in; the screens only read it.
#pragma once

#include <string>

namespace talvo {

class MidiConnection {
 public:
  virtual ~MidiConnection() = default;
  // "alsa: out "UM-ONE", in "UM-ONE"", "simulated Matrix-1000", "no MIDI interface".
  virtual std::string Description() const = 0;
  // The --midi-log file, or "" when none is written.
  virtual std::string LogFile() const { return {}; }
  // How the link stands ("connected", "port gone, reconnects before the next transfer"), or
  // "" when there is nothing to say.
  virtual std::string State() const { return {}; }
  // Called before each bulk transfer: a port pair that went away and has come back under its
  // name is opened again, as it is when `reopen` (the last transfer got no answer) and the
  // pair is there. False while it is gone.
  virtual bool Reconnect(bool /*reopen*/) { return true; }
  // True while the port pair is known to have gone (at the last reconnect, or seen missing
  // since); asks nothing and changes nothing.
  virtual bool PortGone() const { return false; }
};

}  // namespace talvo
