// The PC keyboard as the program reads it: one code a read; an extended key (function keys,
// arrows, Home, End, PgUp, PgDn) reads as 0 followed by its PC scan code. A paste is no run of
// keys: it reaches only a reader that takes text, and is dropped whole everywhere else.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/clock.h"

namespace talvo {

// PC scan codes of the extended keys the program uses.
namespace scan {
inline constexpr std::uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                              F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44;
inline constexpr std::uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D,
                              End = 0x4F, Down = 0x50, PgDn = 0x51;
// No PC key has this code: it announces a paste, whose text TakePaste then gives.
inline constexpr std::uint8_t Pasted = 0xFE;
}  // namespace scan

namespace key {
inline constexpr std::uint8_t Backspace = 0x08, Enter = 0x0D, CtrlU = 0x15, Esc = 0x1B;
inline constexpr std::uint8_t CtrlY = 0x19, CtrlZ = 0x1A;  // redo and undo of library steps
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

  // While on, a paste reads as the extended key scan::Pasted and its text is kept for
  // TakePaste; while off (the default) a paste is dropped whole, so that pasted text never
  // runs commands. A text prompt turns it on for as long as it reads.
  void AcceptPastes(bool on) {
    acceptPastes_ = on;
    if (!on) paste_.clear();
  }
  bool AcceptsPastes() const { return acceptPastes_; }
  // The text of the paste last announced (CP437, controls taken out), once.
  std::string TakePaste() { return std::exchange(paste_, {}); }

  // The longest paste kept; a longer one is cut there. No prompt takes near as much.
  static constexpr std::size_t kMaxPasteBytes = 1024;

 protected:
  // For an implementation, when a paste comes to be read: true when it is kept (the
  // implementation then hands out 0 and scan::Pasted), false when it is to be dropped.
  bool OfferPaste(std::string text) {
    if (!acceptPastes_) return false;
    if (text.size() > kMaxPasteBytes) text.resize(kMaxPasteBytes);
    paste_ = std::move(text);
    return true;
  }

 private:
  bool acceptPastes_ = false;
  std::string paste_;
};

// Takes pastes for as long as it lives; as before afterwards.
class PasteScope {
 public:
  explicit PasteScope(Keyboard& keyboard)
      : keyboard_(keyboard), before_(keyboard.AcceptsPastes()) {
    keyboard_.AcceptPastes(true);
  }
  ~PasteScope() { keyboard_.AcceptPastes(before_); }
  PasteScope(const PasteScope&) = delete;
  PasteScope& operator=(const PasteScope&) = delete;

 private:
  Keyboard& keyboard_;
  bool before_;
};

}  // namespace talvo
