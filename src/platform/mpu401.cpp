#include "platform/mpu401.h"

#include <algorithm>
#include <cstdio>

#include "platform/midi_bytes.h"

namespace talvo {
namespace {

constexpr std::uint8_t kCmdReset = 0xFF;
constexpr std::uint8_t kCmdUart = 0x3F;
constexpr std::uint8_t kCmdSendSystem = 0xDF;
constexpr std::uint8_t kCmdSysexToHost = 0x97;
constexpr std::uint8_t kCmdThruOff = 0x88;
constexpr std::uint8_t kCmdThruOn = 0x89;

// Data bytes that follow a channel status byte.
int ChannelDataBytes(std::uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    default:
      return 2;
  }
}

}  // namespace

VirtualMpu401::VirtualMpu401(Clock& clock, MidiTransport& transport)
    : clock_(clock), transport_(transport), ahead_(clock.IsReal() ? 8 : 1) {}

void VirtualMpu401::AddObserver(WireObserver* observer) { observers_.push_back(observer); }

void VirtualMpu401::RemoveObserver(WireObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void VirtualMpu401::Notify(WireEvent::Kind kind, std::uint8_t byte, std::int64_t micros) {
  for (WireObserver* o : observers_) o->OnWire(WireEvent{kind, byte, micros});
}

std::uint8_t VirtualMpu401::In(std::uint16_t port) {
  const std::int64_t now = clock_.NowMicros();
  Collect(now);
  if (port == kMpuStatusPort) {
    std::uint8_t status = 0x3F;  // the unused low bits read high on the real card
    // One byte may wait behind the one being shifted out; more than that and the card is full.
    if (wireFreeAt_ - now > ahead_ * kMidiByteMicros) status |= kMpuOutputBusy;
    if (toHost_.empty()) status |= kMpuInputEmpty;
    return status;
  }
  if (port != kMpuDataPort || toHost_.empty()) return 0;
  const std::uint8_t byte = toHost_.front();
  toHost_.pop_front();
  Notify(WireEvent::Kind::Read, byte, now);
  return byte;
}

void VirtualMpu401::Out(std::uint16_t port, std::uint8_t value) {
  const std::int64_t now = clock_.NowMicros();
  Collect(now);
  if (port == kMpuStatusPort) {
    Notify(WireEvent::Kind::Command, value, now);
    Command(value, now);
  } else if (port == kMpuDataPort) {
    Data(value, now);
  }
}

bool VirtualMpu401::Await(std::uint8_t statusBit, std::int64_t untilMicros) {
  if (!clock_.IsReal()) return false;
  const std::int64_t now = clock_.NowMicros();
  if (now >= untilMicros) return true;
  Collect(now);
  if (statusBit == kMpuOutputBusy) {
    // Woken when no more than one byte is left to shift out: the writer then has room for
    // several before it waits again.
    const std::int64_t free = wireFreeAt_ - kMidiByteMicros;
    if (free > now) clock_.SleepMicros(std::min(free, untilMicros) - now);
    Collect(clock_.NowMicros());
    return true;
  }
  if (statusBit == kMpuInputEmpty) {
    if (!toHost_.empty()) return true;
    // A transport that cannot block (the simulated instrument's bytes come due by the clock)
    // is looked at twice a byte's time: no byte waits longer than half of one.
    if (!transport_.WaitForInput(untilMicros - now))
      clock_.SleepMicros(std::min(untilMicros - now, kMidiByteMicros / 2));
    return true;
  }
  return false;
}

void VirtualMpu401::AwaitTaken(std::int64_t untilMicros) {
  if (held_.empty()) return;
  const std::int64_t now = clock_.NowMicros();
  const std::int64_t taken = std::min(held_.back().takenAt, untilMicros);
  if (taken > now) clock_.SleepMicros(taken - now);
  Collect(clock_.NowMicros());
}

void VirtualMpu401::Reset() {
  uart_ = false;
  thru_ = true;
  sysexToHost_ = false;
  announce_ = Announce::None;
  channelBytesLeft_ = 0;
  incomingSysex_ = false;
  toHost_.clear();
}

void VirtualMpu401::Command(std::uint8_t cmd, std::int64_t) {
  if (uart_) {
    // In UART mode the card knows one command, reset, and answers only that one.
    if (cmd == kCmdReset) {
      Reset();
      toHost_.push_back(kMpuAck);
    }
    return;
  }
  switch (cmd) {
    case kCmdReset:
      Reset();
      break;
    case kCmdUart:
      uart_ = true;
      announce_ = Announce::None;
      break;
    case kCmdSendSystem:
      announce_ = Announce::System;
      break;
    case kCmdSysexToHost:
      sysexToHost_ = true;
      break;
    case kCmdThruOff:
      thru_ = false;
      break;
    case kCmdThruOn:
      thru_ = true;
      break;
    default:
      // D0h-D7h announce a channel message (the track number does not matter here); every
      // other command is taken and acknowledged without effect.
      if ((cmd & 0xF8) == 0xD0) {
        announce_ = Announce::Channel;
        channelBytesLeft_ = -1;  // known once the status byte is written
      }
      break;
  }
  toHost_.push_back(kMpuAck);
}

void VirtualMpu401::Data(std::uint8_t byte, std::int64_t now) {
  if (uart_) {
    Transmit(byte, now);
    return;
  }
  switch (announce_) {
    case Announce::None:
      Notify(WireEvent::Kind::Dropped, byte, now);
      return;
    case Announce::System:
      Transmit(byte, now);
      if (byte == kSysExEnd) announce_ = Announce::None;
      return;
    case Announce::Channel:
      Transmit(byte, now);
      if (channelBytesLeft_ < 0) {
        channelBytesLeft_ = IsStatus(byte) ? ChannelDataBytes(byte) : 0;
      } else {
        --channelBytesLeft_;
      }
      if (channelBytesLeft_ == 0) announce_ = Announce::None;
      return;
  }
}

void VirtualMpu401::Transmit(std::uint8_t byte, std::int64_t now) {
  const std::int64_t start = std::max(now, wireFreeAt_);
  wireFreeAt_ = start + kMidiByteMicros;
  Notify(WireEvent::Kind::Sent, byte, wireFreeAt_);
  if (ahead_ == 1) {
    transport_.Send(byte, wireFreeAt_);
    return;
  }
  held_.push_back({std::max(now, start - kMidiByteMicros), wireFreeAt_, byte});
  Release(now);
}

void VirtualMpu401::Release(std::int64_t now) {
  while (!held_.empty() && held_.front().takenAt <= now) {
    transport_.Send(held_.front().byte, held_.front().sentAt);
    held_.pop_front();
  }
}

void VirtualMpu401::NoteDropped(std::size_t bytes, const char* where) {
  const std::string text = "input dropped: " + std::to_string(bytes) + " bytes " + where;
  for (WireObserver* o : observers_) o->OnNote(text);
}

void VirtualMpu401::Collect(std::int64_t now) {
  Release(now);
  if (const std::size_t dropped = transport_.TakeDropped())
    NoteDropped(dropped, "nobody read in time (real-time bytes and the oldest first)");
  std::size_t overflow = 0;
  while (auto byte = transport_.Receive(now)) {
    Incoming(*byte, now);
    if (toHost_.size() > kMpuHostQueueLimit) {
      toHost_.pop_front();
      ++overflow;
    }
  }
  if (overflow) NoteDropped(overflow, "the host did not read (the oldest first)");
}

void VirtualMpu401::Incoming(std::uint8_t byte, std::int64_t now) {
  Notify(WireEvent::Kind::Arrived, byte, now);
  if (uart_) {
    toHost_.push_back(byte);
    return;
  }
  // Intelligent mode outside recording passes only System Exclusive, and that only when
  // asked to (97h); channel messages go to MIDI thru when it is on.
  if (IsRealTime(byte)) return;
  if (byte == kSysExStart) incomingSysex_ = true;
  if (incomingSysex_) {
    if (sysexToHost_) toHost_.push_back(byte);
    if (byte == kSysExEnd) incomingSysex_ = false;
    return;
  }
  if (byte < kSysExStart && thru_) Transmit(byte, now);
}

void WireRecorder::OnWire(const WireEvent& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
}

std::vector<WireEvent> WireRecorder::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::uint8_t> WireRecorder::Of(WireEvent::Kind kind) const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> out;
  for (const WireEvent& e : events_)
    if (e.kind == kind) out.push_back(e.byte);
  return out;
}

std::vector<std::uint8_t> WireRecorder::Bytes() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> out;
  for (const WireEvent& e : events_)
    if (e.kind == WireEvent::Kind::Command || e.kind == WireEvent::Kind::Sent)
      out.push_back(e.byte);
  return out;
}

std::vector<std::uint8_t> WireRecorder::Sent() const { return Of(WireEvent::Kind::Sent); }
std::vector<std::uint8_t> WireRecorder::Arrived() const { return Of(WireEvent::Kind::Arrived); }
std::vector<std::uint8_t> WireRecorder::Commands() const { return Of(WireEvent::Kind::Command); }

std::vector<std::vector<std::uint8_t>> WireRecorder::SentMessages() const {
  std::vector<std::vector<std::uint8_t>> out;
  for (std::uint8_t b : Sent()) {
    // F7 only ever ends a message (the tune request is sent as F6 F7).
    if (StartsMessage(b) || out.empty()) out.emplace_back();
    out.back().push_back(b);
  }
  return out;
}

void WireRecorder::Clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes, std::size_t max) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  if (bytes.size() > max) out += " ... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

}  // namespace talvo
