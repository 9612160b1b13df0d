// Time for the program: delays, a monotonic clock, and the hook that lets the terminal
// repaint before every wait. RealClock sleeps; FakeClock (tests) only advances its count.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace talvo {

// Something that must be brought up to date before the program waits, such as a log whose
// last line would otherwise sit unwritten for as long as the user takes.
class WaitListener {
 public:
  virtual ~WaitListener() = default;
  virtual void BeforeWait() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMicros() = 0;
  // Waits without presenting the screen (used inside tight MIDI polling loops).
  virtual void SleepMicros(std::int64_t micros) = 0;
  // True when time passes by itself: a wait may then block on an event with a deadline
  // instead of counting polls. A fake clock only moves when told, so its waits stay polls.
  virtual bool IsReal() const { return false; }
  // The program's Delay(ms): presents the screen, tells the wait listeners, then waits.
  void Delay(unsigned ms) {
    if (OnWait) OnWait();
    AnnounceWait();
    SleepMicros(static_cast<std::int64_t>(ms) * 1000);
  }
  std::function<void()> OnWait;

  // Listeners are held weakly: one that has gone is simply no longer told.
  void AddWaitListener(std::weak_ptr<WaitListener> listener) {
    waitListeners_.push_back(std::move(listener));
  }
  // The program is about to wait, for a delay or for a key (the keyboard read calls it).
  void AnnounceWait() {
    std::erase_if(waitListeners_, [](const std::weak_ptr<WaitListener>& w) { return w.expired(); });
    for (const std::weak_ptr<WaitListener>& w : waitListeners_)
      if (auto listener = w.lock()) listener->BeforeWait();
  }

 private:
  std::vector<std::weak_ptr<WaitListener>> waitListeners_;
};

class RealClock final : public Clock {
 public:
  std::int64_t NowMicros() override;
  void SleepMicros(std::int64_t micros) override;
  bool IsReal() const override { return true; }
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
