// Outgoing bytes gathered into whole messages, shared by the back end's port kinds: the port
// libraries take nothing less than a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/midi_bytes.h"

namespace talvo {

class OutgoingMessage {
 public:
  // Takes the next byte sent; the message it completes, or an empty span while it completes
  // none. A real-time byte travels alone, even inside a message. A new status byte ends
  // whatever was unfinished; a lone F7 (as after F6 in the tune request), or a data byte
  // with no status to belong to, is no message at all and is not passed on.
  std::span<const unsigned char> Add(std::uint8_t byte) {
    if (IsRealTime(byte)) {
      alone_ = byte;
      return {&alone_, 1};
    }
    if (done_) {
      pending_.clear();
      done_ = false;
    }
    if (IsStatus(byte) && !(byte == kSysExEnd && !pending_.empty() && pending_[0] == kSysExStart)) {
      pending_.clear();
      if (byte == kSysExEnd) return {};
      pending_.push_back(byte);
      length_ = MessageLength(byte);
    } else if (!pending_.empty()) {
      pending_.push_back(byte);
    } else {
      return {};
    }
    done_ = length_ == 0 ? byte == kSysExEnd : pending_.size() >= length_;
    return done_ ? std::span<const unsigned char>(pending_) : std::span<const unsigned char>();
  }
  // Forgets an unfinished message (the ports were opened anew).
  void Clear() {
    pending_.clear();
    done_ = false;
  }

 private:
  std::vector<unsigned char> pending_;
  std::size_t length_ = 0;  // 0: until F7 (System Exclusive)
  bool done_ = false;       // pending_ is a message handed out: the next byte starts afresh
  unsigned char alone_ = 0;
};

}  // namespace talvo
