// MIDI input waiting for the program, bounded: what arrives while nobody reads (a keyboard
// played while the editor idles, a flood from a virtual port) must not pile up without end,
// nor make the next command wade through seconds of stale bytes. When the queue is full, what
// no receive asked for goes first: real-time bytes, then the oldest messages. Messages are
// kept whole; bytes are read one at a time. Safe to fill on one thread and read on another.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace talvo {

class MidiInputQueue {
 public:
  // Room for two whole answers to "everything" (31 291 bytes from a Matrix-1000).
  static constexpr std::size_t kDefaultLimit = 65536;

  explicit MidiInputQueue(std::size_t limit = kDefaultLimit) : limit_(limit) {}

  void Push(const std::vector<std::uint8_t>& message);
  std::optional<std::uint8_t> Pop();
  std::size_t Size() const;  // bytes waiting
  // Blocks until a byte is waiting or `most` has gone by; true when one is.
  bool WaitFor(std::chrono::microseconds most);
  // Bytes dropped since the last call.
  std::size_t TakeDropped();

 private:
  void DropFront();
  static bool IsRealTimeMessage(const std::vector<std::uint8_t>& m);

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::vector<std::uint8_t>> messages_;
  std::size_t frontRead_ = 0;  // bytes of the first message already read
  std::size_t size_ = 0;       // bytes waiting
  std::size_t dropped_ = 0;
  std::size_t realTime_ = 0;  // real-time messages waiting
};

}  // namespace talvo
