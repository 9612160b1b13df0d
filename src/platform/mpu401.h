// A virtual MPU-401 behind the two I/O ports: intelligent mode with acknowledges and the
// want-to-send announcements, UART mode, MIDI thru, System Exclusive to host, a transmit side
// paced at MIDI wire speed and a receive queue. Times come from the program's Clock, so on a
// FakeClock the whole link is deterministic.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/midi_transport.h"
#include "platform/ports.h"

namespace talvo {

// Status port bits: 40h set = cannot take a byte now; 80h set = no byte waiting.
inline constexpr std::uint8_t kMpuOutputBusy = 0x40;
inline constexpr std::uint8_t kMpuInputEmpty = 0x80;
inline constexpr std::uint8_t kMpuAck = 0xFE;

// One thing that happened at the interface, for logs and tests.
struct WireEvent {
  enum class Kind : std::uint8_t {
    Command,  // written to the command port
    Sent,     // left on MIDI Out; `micros` is when its last bit is on the wire
    Dropped,  // written to the data port in intelligent mode with no announcement open
    Arrived,  // came in on MIDI In (kept for the host or not)
    Read,     // read by the host from the data port (acknowledges included)
  };
  Kind kind;
  std::uint8_t byte;
  std::int64_t micros;
};

class WireObserver {
 public:
  virtual ~WireObserver() = default;
  virtual void OnWire(const WireEvent& event) = 0;
  // Something worth a line of its own in a log (input dropped for want of a reader).
  virtual void OnNote(const std::string&) {}
};

class VirtualMpu401 final : public IoPorts {
 public:
  VirtualMpu401(Clock& clock, MidiTransport& transport);

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  bool Await(std::uint8_t statusBit, std::int64_t untilMicros) override;
  void AwaitTaken(std::int64_t untilMicros) override;

  void AddObserver(WireObserver* observer);
  void RemoveObserver(WireObserver* observer);

  bool UartMode() const { return uart_; }
  bool MidiThru() const { return thru_; }
  bool SysexToHost() const { return sysexToHost_; }

 private:
  enum class Announce : std::uint8_t { None, System, Channel };

  void Command(std::uint8_t cmd, std::int64_t now);
  void Data(std::uint8_t byte, std::int64_t now);
  void Transmit(std::uint8_t byte, std::int64_t now);
  void Release(std::int64_t now);
  void Collect(std::int64_t now);
  void Incoming(std::uint8_t byte, std::int64_t now);
  void Reset();
  void Notify(WireEvent::Kind kind, std::uint8_t byte, std::int64_t micros);
  void NoteDropped(std::size_t bytes, const char* where);

  Clock& clock_;
  MidiTransport& transport_;
  std::vector<WireObserver*> observers_;

  bool uart_ = false;
  bool thru_ = true;
  bool sysexToHost_ = false;
  Announce announce_ = Announce::None;
  int channelBytesLeft_ = 0;
  bool incomingSysex_ = false;
  std::int64_t wireFreeAt_ = 0;  // when MIDI Out has sent everything handed to it
  // Bytes that may wait behind the one being shifted out. On a real clock the card takes
  // eight, so that a writer woken when the output frees writes several bytes a time instead
  // of being woken for every byte; they reach the transport only when a card that took one
  // would have taken them, so the far side sees the same times. A fake clock keeps one.
  const int ahead_;
  struct Held {
    std::int64_t takenAt;  // when a card taking one byte would have taken it
    std::int64_t sentAt;   // its last bit on the wire
    std::uint8_t byte;
  };
  std::deque<Held> held_;
  std::deque<std::uint8_t> toHost_;
};

// The most bytes the interface keeps for the host: beyond it the oldest are dropped.
inline constexpr std::size_t kMpuHostQueueLimit = 65536;

// Keeps every event, for tests and the rig. Safe to read from another thread.
class WireRecorder final : public WireObserver {
 public:
  void OnWire(const WireEvent& event) override;

  std::vector<WireEvent> Events() const;
  // Commands and MIDI Out bytes in the order the driver wrote them: the wire with its
  // announcements (DF F0 10 02 0D 01 F7 ...).
  std::vector<std::uint8_t> Bytes() const;
  std::vector<std::uint8_t> Sent() const;     // MIDI Out only
  std::vector<std::uint8_t> Arrived() const;  // MIDI In only
  std::vector<std::uint8_t> Commands() const;
  // MIDI Out cut into messages: a status byte starts one; F7 ends a System Exclusive.
  std::vector<std::vector<std::uint8_t>> SentMessages() const;
  void Clear();

 private:
  std::vector<std::uint8_t> Of(WireEvent::Kind kind) const;
  mutable std::mutex mutex_;
  std::vector<WireEvent> events_;
};

// "F0 10 06 ..." for failure messages and logs.
std::string HexBytes(const std::vector<std::uint8_t>& bytes, std::size_t max = 64);

}  // namespace talvo
