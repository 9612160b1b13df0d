/*
 * Reads a steady clock, which changes to the system time cannot turn back, and sleeps for positive
 * durations only.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace talvo {

std::int64_t RealClock::NowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::SleepMicros(std::int64_t micros) {
  if (micros > 0) std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

}  // namespace talvo
