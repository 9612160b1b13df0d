// What stands behind the MIDI interface's In and Out sockets: a real port pair (RtMidi), the
// simulated synthesizer, or nothing. Byte-oriented, with times on the program's clock, so a
// simulated instrument can answer at the instant a real one would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace talvo {

// MIDI runs at 31 250 baud, ten bits a byte.
inline constexpr std::int64_t kMidiByteMicros = 320;

class MidiTransport {
 public:
  virtual ~MidiTransport() = default;
  // One byte has left the interface's MIDI Out; its last bit is on the wire at `micros`.
  virtual void Send(std::uint8_t byte, std::int64_t micros) = 0;
  // The next byte that has reached MIDI In by `micros`, if there is one.
  virtual std::optional<std::uint8_t> Receive(std::int64_t micros) = 0;
  // Blocks until a byte may have arrived or `mostMicros` of real time have gone by, whichever
  // is first. False when this transport cannot wait for its input (its bytes come due by the
  // program's clock alone, as a simulated instrument's do): the caller then polls as before.
  virtual bool WaitForInput(std::int64_t /*mostMicros*/) { return false; }
  // A short description for the information screen and logs.
  virtual std::string Describe() const = 0;
  // The last error the transport met (a vanished port, a refused message); empty when none.
  virtual std::string LastError() const { return {}; }
  // Input bytes dropped, since the last call, because nobody read them in time.
  virtual std::size_t TakeDropped() { return 0; }
  // Opens the ports again if they went away and have come back under their names; false while
  // they are gone. State() says how the ports stand ("" when there is nothing to say).
  virtual bool Reconnect(bool /*reopen*/) { return true; }
  virtual std::string State() const { return {}; }
  // True while the ports are known to be missing; asks nothing and changes nothing.
  virtual bool Gone() const { return false; }
};

// Nothing plugged into the interface: what is sent is lost, nothing ever arrives.
class NullTransport final : public MidiTransport {
 public:
  void Send(std::uint8_t, std::int64_t) override {}
  std::optional<std::uint8_t> Receive(std::int64_t) override { return std::nullopt; }
  std::string Describe() const override { return "nothing connected"; }
};

}  // namespace talvo
