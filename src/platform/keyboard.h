// The PC keyboard as the program reads it: one code a read; an extended key (function keys,
// arrows, Home, End, PgUp, PgDn) reads as 0 followed by its PC scan code.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/clock.h"

namespace talvo {

// PC scan codes of the extended keys the program uses.
namespace scan {
inline constexpr std::uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                              F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44;
inline constexpr std::uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D,
                              End = 0x4F, Down = 0x50, PgDn = 0x51;
}  // namespace scan

namespace key {
inline constexpr std::uint8_t Backspace = 0x08, Enter = 0x0D, CtrlU = 0x15, Esc = 0x1B;
}

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for a key. Whatever the program drew so far is presented before the wait.
  virtual std::uint8_t ReadKey() = 0;
  // True when a key (or the second code of an extended key) is waiting.
  virtual bool KeyPressed() = 0;
  // Waits for a key until the clock reaches untilMicros, presenting the screen as a wait for
  // a key does; true when a key is waiting, false when the time ran out first. Nothing is
  // read. This form looks every few milliseconds; a keyboard that can wait better does.
  virtual bool WaitForKey(Clock& clock, std::int64_t untilMicros) {
    constexpr std::int64_t kLookMicros = 20'000;
    while (!KeyPressed()) {
      const std::int64_t now = clock.NowMicros();
      if (now >= untilMicros) return false;
      clock.SleepMicros(std::min(untilMicros - now, kLookMicros));
    }
    return true;
  }
};

}  // namespace talvo
