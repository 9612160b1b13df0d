// Decodes what a terminal sends for keys into PC key codes: plain keys as their CP437 byte,
// extended keys as 0 followed by the PC scan code. A pure function of bytes and time: the
// caller feeds bytes with the time they arrived and polls so that a lone Esc completes.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace talvo {

class KeyDecoder {
 public:
  // An Esc not followed by more within this time is the Esc key.
  static constexpr std::int64_t kEscTimeoutMs = 25;

  void Feed(std::uint8_t byte, std::int64_t nowMs);
  void Feed(std::string_view bytes, std::int64_t nowMs);
  // Completes or drops what waits once the time-out has passed since its last byte.
  void Poll(std::int64_t nowMs);
  // When Poll next has something to do; empty while nothing waits.
  std::optional<std::int64_t> Deadline() const;

  bool HasCode() const { return !codes_.empty(); }
  std::uint8_t PopCode();  // 0 when empty
  std::size_t CodeCount() const { return codes_.size(); }

 private:
  enum class State { kGround, kEsc, kCsi, kSs3, kLinuxF, kUtf8 };

  void Ground(std::uint8_t byte);
  void Sequence(std::uint8_t byte);
  void FinishSequence(char final);
  void Reset() {
    state_ = State::kGround;
    params_.clear();
    overflow_ = false;
  }

  State state_ = State::kGround;
  std::string params_;  // parameter and intermediate bytes of a CSI or SS3 sequence
  bool overflow_ = false;
  char32_t utf8Value_ = 0;
  int utf8Left_ = 0;
  std::int64_t lastByteMs_ = 0;
  std::deque<std::uint8_t> codes_;
};

}  // namespace talvo
