/*
 * Holds whole MIDI messages under a byte limit and hands them out one byte at a time. Push appends
 * and wakes WaitFor; Pop reads through the front message and removes it after its last byte. One
 * mutex guards the messages and their counts, with size_ counting only unread bytes.
 */
#include "platform/midi_input_queue.h"

#include <utility>

#include "platform/midi_bytes.h"

namespace talvo {

void MidiInputQueue::Push(const std::vector<std::uint8_t>& message) {
  if (message.empty()) return;
  std::lock_guard lock(mutex_);
  const bool realTime = IsRealTimeMessage(message);
  if (size_ + message.size() > limit_) {
    if (realTime) {  // clock and active sensing matter to no one here
      ++dropped_;
      return;
    }
    // Real-time bytes first, the oldest first; a message already begun stays (its reader is
    // inside it).
    for (std::size_t i = 1; realTime_ > 0 && i < messages_.size() &&
                            size_ + message.size() > limit_;) {
      if (messages_[i].size() == 1 && IsRealTime(messages_[i][0])) {
        messages_.erase(messages_.begin() + static_cast<long>(i));
        --size_;
        --realTime_;
        ++dropped_;
      } else {
        ++i;
      }
    }
    while (!messages_.empty() && size_ + message.size() > limit_) DropFront();
    // By now the queue is empty, so a message over the limit costs everything queued and is itself
    // dropped.
    if (message.size() > limit_) {
      dropped_ += message.size();
      return;
    }
  }
  messages_.push_back(message);
  size_ += message.size();
  realTime_ += realTime;
  arrived_.notify_all();
}

bool MidiInputQueue::WaitFor(std::chrono::microseconds most) {
  std::unique_lock lock(mutex_);
  // The predicate makes bytes already queued return at once; a time-out gives false.
  return arrived_.wait_for(lock, most, [this] { return size_ > 0; });
}

bool MidiInputQueue::IsRealTimeMessage(const std::vector<std::uint8_t>& m) {
  return m.size() == 1 && IsRealTime(m[0]);
}

void MidiInputQueue::DropFront() {
  // Bytes already popped have left size_: with 4 of 6 read, only 2 are subtracted and counted as
  // dropped.
  const std::size_t left = messages_.front().size() - frontRead_;
  size_ -= left;
  dropped_ += left;
  realTime_ -= IsRealTimeMessage(messages_.front());
  messages_.pop_front();
  frontRead_ = 0;
}

std::optional<std::uint8_t> MidiInputQueue::Pop() {
  std::lock_guard lock(mutex_);
  if (messages_.empty()) return std::nullopt;
  const std::uint8_t b = messages_.front()[frontRead_++];
  --size_;
  if (frontRead_ == messages_.front().size()) {
    realTime_ -= IsRealTimeMessage(messages_.front());
    messages_.pop_front();
    frontRead_ = 0;
  }
  return b;
}

std::size_t MidiInputQueue::Size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

std::size_t MidiInputQueue::TakeDropped() {
  std::lock_guard lock(mutex_);
  return std::exchange(dropped_, 0);
}

}  // namespace talvo
