// Time for the program: delays, a monotonic clock, and the hook that lets the terminal
// repaint before every wait. RealClock sleeps; FakeClock (tests) only advances its count.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace talvo {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMicros() = 0;
  // Waits without presenting the screen (used inside tight MIDI polling loops).
  virtual void SleepMicros(std::int64_t micros) = 0;
  // The program's Delay(ms): presents the screen, then waits.
  void Delay(unsigned ms) {
    if (OnWait) OnWait();
    SleepMicros(static_cast<std::int64_t>(ms) * 1000);
  }
  std::function<void()> OnWait;
};

class RealClock final : public Clock {
 public:
  std::int64_t NowMicros() override;
  void SleepMicros(std::int64_t micros) override;
};

class FakeClock final : public Clock {
 public:
  std::int64_t NowMicros() override { return now_.load(); }
  void SleepMicros(std::int64_t micros) override {
    if (micros > 0) now_ += micros;
  }

 private:
  std::atomic<std::int64_t> now_{0};
};

}  // namespace talvo
