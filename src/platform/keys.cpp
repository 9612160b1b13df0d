#include "platform/keys.h"

#include <array>

#include "platform/cp437.h"
#include "platform/escapes.h"
#include "platform/keyboard.h"

namespace talvo {

namespace {

// Every sequence is looked up in its canonical form: a CSI sequence as ESC [ and its first
// parameter, with the modifier parameters after ';' dropped (xterm's ESC [1;5A is ESC [A,
// ESC [15;2~ is ESC [15~); an SS3 sequence as ESC O and its final byte.
struct KeySequence {
  std::string_view canonical;
  std::uint8_t scanCode;
};

constexpr std::array kSequences = {
    // xterm and most terminals today
    KeySequence{"\x1bOP", scan::F1}, KeySequence{"\x1bOQ", scan::F2},
    KeySequence{"\x1bOR", scan::F3}, KeySequence{"\x1bOS", scan::F4},
    KeySequence{"\x1b[P", scan::F1}, KeySequence{"\x1b[Q", scan::F2},  // modified, ESC [1;2P
    KeySequence{"\x1b[R", scan::F3}, KeySequence{"\x1b[S", scan::F4},
    KeySequence{"\x1b[15~", scan::F5}, KeySequence{"\x1b[17~", scan::F6},
    KeySequence{"\x1b[18~", scan::F7}, KeySequence{"\x1b[19~", scan::F8},
    KeySequence{"\x1b[20~", scan::F9}, KeySequence{"\x1b[21~", scan::F10},
    KeySequence{"\x1b[A", scan::Up}, KeySequence{"\x1b[B", scan::Down},
    KeySequence{"\x1b[C", scan::Right}, KeySequence{"\x1b[D", scan::Left},
    KeySequence{"\x1bOA", scan::Up}, KeySequence{"\x1bOB", scan::Down},  // cursor-key mode
    KeySequence{"\x1bOC", scan::Right}, KeySequence{"\x1bOD", scan::Left},
    KeySequence{"\x1b[H", scan::Home}, KeySequence{"\x1b[F", scan::End},
    KeySequence{"\x1bOH", scan::Home}, KeySequence{"\x1bOF", scan::End},
    KeySequence{"\x1b[5~", scan::PgUp}, KeySequence{"\x1b[6~", scan::PgDn},
    // Insert and Delete reach a PC program as extended keys too (52h, 53h).
    KeySequence{"\x1b[2~", 0x52}, KeySequence{"\x1b[3~", 0x53},
    // tmux, screen and the Linux console
    KeySequence{"\x1b[1~", scan::Home}, KeySequence{"\x1b[4~", scan::End},
    // rxvt
    KeySequence{"\x1b[11~", scan::F1}, KeySequence{"\x1b[12~", scan::F2},
    KeySequence{"\x1b[13~", scan::F3}, KeySequence{"\x1b[14~", scan::F4},
    KeySequence{"\x1b[7~", scan::Home}, KeySequence{"\x1b[8~", scan::End},
    // Linux console F1-F5
    KeySequence{"\x1b[[A", scan::F1}, KeySequence{"\x1b[[B", scan::F2},
    KeySequence{"\x1b[[C", scan::F3}, KeySequence{"\x1b[[D", scan::F4},
    KeySequence{"\x1b[[E", scan::F5},
};

// What a terminal in bracketed-paste mode puts around pasted text.
constexpr std::string_view kPasteStart = "200";  // ESC [200~
constexpr std::string_view kPasteEnd = "\x1b[201~";
// UTF-8 takes at most four bytes a character: enough raw bytes for the longest text kept.
constexpr std::size_t kMaxPasteRawBytes = 4 * Keyboard::kMaxPasteBytes;

// Parameters longer than this are no key; the sequence is read to its end and dropped.
constexpr std::size_t kMaxParams = 16;
// Answers carry more (a device-attributes answer lists every feature); longer still is
// dropped as well.
constexpr std::size_t kMaxReplyParams = 128;

bool IsParamOrIntermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

std::optional<std::uint8_t> Lookup(std::string_view canonical) {
  for (const KeySequence& k : kSequences)
    if (k.canonical == canonical) return k.scanCode;
  return std::nullopt;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::int64_t nowMs) {
  for (char c : bytes) Feed(static_cast<std::uint8_t>(c), nowMs);
}

void KeyDecoder::Feed(std::uint8_t byte, std::int64_t nowMs) {
  // Whatever has waited past its time-out is settled before the new byte is seen, so that
  // a late byte never joins a sequence the user did not type as one.
  Poll(nowMs);
  lastByteMs_ = nowMs;
  if (state_ == State::kGround)
    Ground(byte);
  else
    Sequence(byte);
}

void KeyDecoder::Ground(std::uint8_t byte) {
  if (byte == esc::kEscape) {
    state_ = State::kEsc;
  } else if (byte == '\r' || byte == '\n') {
    codes_.push_back(key::Enter);
  } else if (byte == 0x7F) {
    codes_.push_back(key::Backspace);
  } else if (byte == 0x00) {
    // Ctrl-Space sends NUL; passed on it would read as the first half of an extended key.
  } else if (byte < 0x80) {
    codes_.push_back(byte);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    // A UTF-8 character: kept when the PC character set has it.
    state_ = State::kUtf8;
    utf8Left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    utf8Value_ = byte & (0x3F >> utf8Left_);
  }
  // Stray continuation bytes and invalid lead bytes are dropped.
}

void KeyDecoder::Sequence(std::uint8_t byte) {
  switch (state_) {
    case State::kEsc:
      if (byte == '[') {
        state_ = State::kCsi;
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else if (byte == 'P') {
        StartString(StringKind::kDcs, 'P');
      } else if (byte == '_') {
        StartString(StringKind::kApc, '_');
      } else if (byte == ']') {
        StartString(StringKind::kOsc, ']');
      } else if (byte == 'X' || byte == '^') {
        StartString(StringKind::kIgnored, static_cast<char>(byte));
      } else {
        // Esc followed at once by another key: the Esc key, then that key. This is also what
        // an Alt-key sends, and a PC program has no Alt keys of its own to confuse it with.
        codes_.push_back(key::Esc);
        Reset();
        Ground(byte);
      }
      return;
    case State::kCsi:
    case State::kSs3:
      if (state_ == State::kCsi && byte == '[' && params_.empty() && !overflow_) {
        state_ = State::kLinuxF;
      } else if (IsParamOrIntermediate(byte)) {
        if (params_.size() < kMaxReplyParams)
          params_ += static_cast<char>(byte);
        else
          overflow_ = true;
      } else if (IsFinal(byte)) {
        FinishSequence(static_cast<char>(byte));
      } else {
        // A control or non-ASCII byte cannot be inside a sequence: the sequence was cut
        // short. Drop it and take the byte as it comes (it may start the next one).
        Reset();
        Ground(byte);
      }
      return;
    case State::kLinuxF:
      if (IsFinal(byte)) {
        FinishSequence(static_cast<char>(byte));
      } else {
        Reset();
        Ground(byte);
      }
      return;
    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) {
        Reset();
        Ground(byte);
        return;
      }
      utf8Value_ = (utf8Value_ << 6) | (byte & 0x3F);
      if (--utf8Left_ == 0) {
        Reset();
        if (auto ch = UnicodeToCp437(utf8Value_); ch && *ch != 0) codes_.push_back(*ch);
      }
      return;
    case State::kString:
      StringByte(byte);
      return;
    case State::kPaste:
      PasteByte(byte);
      return;
    case State::kStringEsc:
      if (byte == '\\') {
        FinishString();
      } else {
        // Esc and something else: the string was cut short. Drop it; the Esc starts
        // whatever comes next.
        Reset();
        state_ = State::kEsc;
        Sequence(byte);
      }
      return;
    case State::kGround:
      break;
  }
}

void KeyDecoder::StartString(StringKind kind, char introducer) {
  Reset();
  state_ = State::kString;
  stringKind_ = kind;
  stringIntroducer_ = introducer;
}

void KeyDecoder::StringByte(std::uint8_t byte) {
  if (byte == esc::kEscape) {
    state_ = State::kStringEsc;
    return;
  }
  // BEL ends an operating-system command, as xterm has it.
  if (byte == 0x07 && stringKind_ == StringKind::kOsc) {
    FinishString();
    return;
  }
  if (byte == 0x18 || byte == 0x1A) {  // CAN and SUB abandon a string
    Reset();
    return;
  }
  if (byte >= 0x80) {
    // The 8-bit ST (9Ch) ends a string unless it continues a UTF-8 character, as it may
    // inside a window title.
    if (byte == 0x9C && stringUtf8Left_ == 0) {
      FinishString();
      return;
    }
    if (byte >= 0xC0)
      stringUtf8Left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    else if (stringUtf8Left_ > 0)
      --stringUtf8Left_;
  } else {
    stringUtf8Left_ = 0;
  }
  if (byte < 0x20) return;  // other controls carry nothing of the string
  if (string_.size() < kMaxStringBytes)
    string_ += static_cast<char>(byte);
  else
    overflow_ = true;
}

void KeyDecoder::FinishString() {
  StringKind kind = stringKind_;
  std::string body = std::move(string_);
  bool usable = !overflow_;
  Reset();
  if (!usable) return;
  switch (kind) {
    case StringKind::kDcs: PushReply(TerminalReply::Kind::kDcs, std::move(body)); break;
    case StringKind::kApc: PushReply(TerminalReply::Kind::kApc, std::move(body)); break;
    case StringKind::kOsc: PushReply(TerminalReply::Kind::kOsc, std::move(body)); break;
    case StringKind::kIgnored: break;
  }
}

// Inside a paste everything is text up to the end marker, Esc included: a pasted ESC [A is
// no arrow key. The text beyond the bound is read and dropped.
void KeyDecoder::PasteByte(std::uint8_t byte) {
  if (byte == static_cast<std::uint8_t>(kPasteEnd[pasteEndMatched_])) {
    if (++pasteEndMatched_ == kPasteEnd.size()) FinishPaste();
    return;
  }
  // What looked like the start of the end marker was text after all.
  std::string_view held = kPasteEnd.substr(0, pasteEndMatched_);
  pasteEndMatched_ = 0;
  for (char c : held)
    if (paste_.size() < kMaxPasteRawBytes) paste_ += c;
  if (byte == static_cast<std::uint8_t>(kPasteEnd[0])) {
    pasteEndMatched_ = 1;
    return;
  }
  if (paste_.size() < kMaxPasteRawBytes) paste_ += static_cast<char>(byte);
}

void KeyDecoder::FinishPaste() {
  std::string text;
  char32_t value = 0;
  int left = 0;
  for (char ch : paste_) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (left > 0 && (b & 0xC0) == 0x80) {
      value = (value << 6) | (b & 0x3F);
      if (--left > 0) continue;
    } else if (b < 0x80) {
      left = 0;
      value = b;
    } else if (b >= 0xC2 && b <= 0xF4) {
      left = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
      value = b & (0x3F >> left);
      continue;
    } else {
      left = 0;  // a stray continuation or invalid byte
      continue;
    }
    if (value < 0x20 || value == 0x7F) continue;  // line breaks, tabs, Esc: no text
    // Nor are the PC's pictures at the control codes (☺ is 01h): a reader would take them
    // for Ctrl keys.
    const std::optional<std::uint8_t> c = UnicodeToCp437(value);
    if (c && *c >= 0x20 && *c != 0x7F && text.size() < Keyboard::kMaxPasteBytes)
      text += static_cast<char>(*c);
  }
  Reset();
  if (pastes_.size() >= kMaxPastes) return;
  pastes_.push_back(std::move(text));
  codes_.push_back(0);
  codes_.push_back(scan::Pasted);
}

std::string KeyDecoder::PopPaste() {
  if (pastes_.empty()) return {};
  std::string text = std::move(pastes_.front());
  pastes_.pop_front();
  return text;
}

void KeyDecoder::PushReply(TerminalReply::Kind kind, std::string body) {
  if (replies_.size() >= kMaxReplies) replies_.pop_front();
  replies_.push_back(TerminalReply{kind, std::move(body)});
}

// The answers a terminal gives in CSI form. True when the sequence was one.
bool KeyDecoder::FinishReply(char final) {
  if (overflow_ || state_ != State::kCsi) return false;
  std::string_view params = params_;
  auto digitsAndSemicolons = [](std::string_view s) {
    for (char c : s)
      if (!((c >= '0' && c <= '9') || c == ';')) return false;
    return true;
  };
  if (final == 'c' && params.size() > 1 && params[0] == '?' &&
      digitsAndSemicolons(params.substr(1))) {
    PushReply(TerminalReply::Kind::kDeviceAttributes, params_);
    return true;
  }
  if (final == 't' && digitsAndSemicolons(params)) {
    // Exactly three numbers, the first 4 (window in pixels), 6 (cell in pixels) or 8
    // (text area in cells).
    std::size_t first = params.find(';');
    std::size_t second = first == std::string_view::npos ? first : params.find(';', first + 1);
    bool three = second != std::string_view::npos &&
                 params.find(';', second + 1) == std::string_view::npos && first > 0 &&
                 second > first + 1 && second + 1 < params.size();
    std::string_view what = params.substr(0, first);
    if (three && (what == "4" || what == "6" || what == "8")) {
      PushReply(TerminalReply::Kind::kWindowReport, params_);
      return true;
    }
  }
  return false;
}

void KeyDecoder::FinishSequence(char final) {
  if (FinishReply(final)) {
    Reset();
    return;
  }
  std::string canonical;
  bool usable = !overflow_ && params_.size() <= kMaxParams;
  if (state_ == State::kLinuxF) {
    canonical = std::string(esc::kLinuxFunction) + final;
  } else if (state_ == State::kSs3) {
    // Old xterms put a modifier digit between O and the final byte; it is ignored.
    for (char c : params_) usable = usable && ((c >= '0' && c <= '9') || c == ';');
    canonical = std::string(esc::kSs3) + final;
  } else {
    std::string_view params = params_;
    std::string_view first = params.substr(0, params.find(';'));
    for (char c : params) usable = usable && ((c >= '0' && c <= '9') || c == ';');
    if (final == '~' && usable && params == kPasteStart) {
      Reset();
      state_ = State::kPaste;
      return;
    }
    if (final == '~') {
      canonical = std::string(esc::kCsi) + std::string(first) + "~";
    } else {
      // Letter-final keys carry no number of their own: at most "1" before the modifiers.
      usable = usable && (first.empty() || first == "1");
      canonical = std::string(esc::kCsi) + final;
    }
  }
  Reset();
  if (!usable) return;
  if (auto code = Lookup(canonical)) {
    codes_.push_back(0);
    codes_.push_back(*code);
  }
  // Unknown sequences are swallowed whole.
}

void KeyDecoder::Poll(std::int64_t nowMs) {
  if (state_ == State::kGround) return;
  if (state_ == State::kPaste) {
    // A terminal that never sends the end marker does not take the keyboard for good.
    if (nowMs - lastByteMs_ >= kPasteTimeoutMs) FinishPaste();
    return;
  }
  if (nowMs - lastByteMs_ < kEscTimeoutMs) return;
  switch (state_) {
    case State::kEsc:
      codes_.push_back(key::Esc);
      break;
    case State::kCsi:
    case State::kSs3:
      // Esc and '[' or 'O' alone: typed, or sent by Alt, as two keys.
      if (params_.empty() && !overflow_) {
        codes_.push_back(key::Esc);
        codes_.push_back(state_ == State::kCsi ? '[' : 'O');
      }
      // A longer sequence cut short is dropped.
      break;
    case State::kString:
      // Esc and P, _, ], X or ^ alone: typed, or sent by Alt, as two keys. A string begun
      // and cut short is dropped.
      if (string_.empty() && !overflow_) {
        codes_.push_back(key::Esc);
        codes_.push_back(static_cast<std::uint8_t>(stringIntroducer_));
      }
      break;
    default:
      break;  // a cut Linux function key, UTF-8 character or string is dropped
  }
  Reset();
}

std::optional<std::int64_t> KeyDecoder::Deadline() const {
  if (state_ == State::kGround) return std::nullopt;
  return lastByteMs_ + (state_ == State::kPaste ? kPasteTimeoutMs : kEscTimeoutMs);
}

std::optional<TerminalReply> KeyDecoder::PopReply() {
  if (replies_.empty()) return std::nullopt;
  TerminalReply r = std::move(replies_.front());
  replies_.pop_front();
  return r;
}

std::uint8_t KeyDecoder::PopCode() {
  if (codes_.empty()) return 0;
  std::uint8_t c = codes_.front();
  codes_.pop_front();
  return c;
}

}  // namespace talvo
