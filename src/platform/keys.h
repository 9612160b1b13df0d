// Decodes what a terminal sends for keys into PC key codes: plain keys as their CP437 byte,
// extended keys as 0 followed by the PC scan code. What the terminal sends on its own behalf
// (answers to queries, strings) is kept apart as replies, whole, so that it never reads as
// Esc and letters. A pure function of bytes and time: the caller feeds bytes with the time
// they arrived and polls so that a lone Esc completes. A bracketed paste (ESC [200~ ... ESC
// [201~) comes out as one event, the codes 0 and scan::Pasted, with its text beside them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace talvo {

// Something the terminal sent that is no key.
struct TerminalReply {
  enum class Kind {
    kDcs,               // ESC P ... ST
    kApc,               // ESC _ ... ST; kitty's graphics answers
    kOsc,               // ESC ] ... ST or BEL
    kDeviceAttributes,  // ESC [ ? ... c, the answer to ESC [ c
    kWindowReport,      // ESC [ 4;h;w t, ESC [ 6;h;w t, ESC [ 8;r;c t
  };
  Kind kind;
  // Strings: what lies between the introducer and the terminator. CSI answers: the
  // parameter bytes, without the final byte ("?62;4", "6;16;8").
  std::string body;
  bool operator==(const TerminalReply&) const = default;
};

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

  // The text of the oldest paste whose codes were handed out (CP437; line breaks and other
  // controls and the PC's pictures at control codes taken out, characters the PC set lacks
  // dropped, cut at Keyboard::kMaxPasteBytes).
  bool HasPaste() const { return !pastes_.empty(); }
  std::string PopPaste();
  // The next code PopCode would give, without taking it; 0 when empty.
  std::uint8_t PeekCode(std::size_t ahead = 0) const {
    return ahead < codes_.size() ? codes_[ahead] : 0;
  }
  // A paste whose end marker never comes ends once no byte came for this long.
  static constexpr std::int64_t kPasteTimeoutMs = 1000;
  // Pastes not yet taken are kept up to this many; a paste beyond is dropped.
  static constexpr std::size_t kMaxPastes = 16;

  bool HasReply() const { return !replies_.empty(); }
  std::optional<TerminalReply> PopReply();

  // A string longer than this is read to its end and dropped: no answer we ask for is
  // near it, and a runaway string must not grow without bound.
  static constexpr std::size_t kMaxStringBytes = 4096;
  // Replies nobody takes are kept up to this many, the oldest dropped first.
  static constexpr std::size_t kMaxReplies = 64;

 private:
  enum class State { kGround, kEsc, kCsi, kSs3, kLinuxF, kUtf8, kString, kStringEsc, kPaste };
  // Which string is being read; kIgnored for SOS and PM, which are read and dropped.
  enum class StringKind { kDcs, kApc, kOsc, kIgnored };

  void Ground(std::uint8_t byte);
  void Sequence(std::uint8_t byte);
  void FinishSequence(char final);
  bool FinishReply(char final);
  void StartString(StringKind kind, char introducer);
  void StringByte(std::uint8_t byte);
  void FinishString();
  void PushReply(TerminalReply::Kind kind, std::string body);
  void PasteByte(std::uint8_t byte);
  void FinishPaste();
  void Reset() {
    state_ = State::kGround;
    params_.clear();
    overflow_ = false;
    string_.clear();
    stringUtf8Left_ = 0;
    paste_.clear();
    pasteEndMatched_ = 0;
  }

  State state_ = State::kGround;
  std::string params_;  // parameter and intermediate bytes of a CSI or SS3 sequence
  bool overflow_ = false;
  char32_t utf8Value_ = 0;
  int utf8Left_ = 0;
  std::int64_t lastByteMs_ = 0;
  StringKind stringKind_ = StringKind::kIgnored;
  char stringIntroducer_ = 0;
  std::string string_;
  int stringUtf8Left_ = 0;  // continuation bytes still due inside a string
  std::deque<std::uint8_t> codes_;
  std::deque<TerminalReply> replies_;
  std::string paste_;  // the raw bytes of the paste under way, up to a bound
  std::size_t pasteEndMatched_ = 0;  // how much of the end marker the last bytes were
  std::deque<std::string> pastes_;
};

}  // namespace talvo
