// The classes of MIDI bytes, for everything below the model that frames a byte stream (the
// MPU-401 stand-in, the port transport, the wire log). The Oberheim messages built on them
// live in model/sysex.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvo {

inline constexpr std::uint8_t kSysExStart = 0xF0;
inline constexpr std::uint8_t kSysExEnd = 0xF7;

// Clock, start, stop, active sensing, reset: one byte each, allowed anywhere in a stream, even
// inside System Exclusive, and part of no message.
constexpr bool IsRealTime(std::uint8_t b) { return b >= 0xF8; }
constexpr bool IsStatus(std::uint8_t b) { return (b & 0x80) != 0; }
// A status byte that begins a message: any but F7 (which only ends one) and real-time bytes.
constexpr bool StartsMessage(std::uint8_t b) {
  return IsStatus(b) && b != kSysExEnd && !IsRealTime(b);
}

// Bytes of a message that begins with `status`, the status byte included; 0 for System
// Exclusive, which runs to its F7.
constexpr std::size_t MessageLength(std::uint8_t status) {
  if (status == kSysExStart) return 0;
  if (IsRealTime(status) || status >= 0xF4) return 1;  // F4-F7: undefined, tune request, EOX
  if (status == 0xF1 || status == 0xF3) return 2;
  if (status == 0xF2) return 3;
  const std::uint8_t type = status & 0xF0;
  return (type == 0xC0 || type == 0xD0) ? 2 : 3;
}

}  // namespace talvo
