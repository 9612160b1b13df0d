/*
 * Turns wire events into timestamped hex lines, leaving a line open so that later bytes can join
 * it. OnWire decides whether a byte joins or starts a line, and EndLine closes the open one. If
 * the file did not open, events, notes and waits are ignored.
 */
#include "platform/midi_log.h"

#include "platform/midi_bytes.h"

namespace talvo {
namespace {

// A line holds one run of bytes in one direction; a pause longer than this starts a new one.
constexpr std::int64_t kLineGapMicros = 2000;
constexpr int kBytesPerLine = 16;

const char* KindName(WireEvent::Kind kind) {
  switch (kind) {
    case WireEvent::Kind::Command: return "cmd ";
    case WireEvent::Kind::Sent: return "out ";
    case WireEvent::Kind::Dropped: return "drop";
    case WireEvent::Kind::Arrived: return "in  ";
    case WireEvent::Kind::Read: return "read";
  }
  return "?   ";
}

}  // namespace

MidiLog::MidiLog(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  if (file_) std::fputs("# talvo MIDI log: seconds since the first event, direction, bytes\n", file_);
}

MidiLog::~MidiLog() {
  if (!file_) return;
  EndLine();
  std::fclose(file_);
}

// Does nothing to the file when no line is open, so callers need not check first.
void MidiLog::EndLine() {
  if (lineOpen_) std::fputc('\n', file_);
  lineOpen_ = false;
  lineBytes_ = 0;
}

void MidiLog::BeforeWait() {
  if (!file_ || !lineOpen_) return;
  EndLine();
  std::fflush(file_);
}

// Closes a half-written line first, so the text never lands among bytes; the next byte then starts
// a freshly timed line.
void MidiLog::Note(const std::string& text) {
  if (!file_) return;
  EndLine();
  std::fprintf(file_, "# %s\n", text.c_str());
  std::fflush(file_);
}

void MidiLog::OnWire(const WireEvent& e) {
  // The host's own reads repeat what arrived; acknowledges are implied by the commands.
  if (!file_ || e.kind == WireEvent::Kind::Read) return;
  if (!haveOrigin_) {
    origin_ = e.micros;
    haveOrigin_ = true;
  }
  // F7 counts as a status byte but must stay on the line of the message it ends.
  const bool statusByte = IsStatus(e.byte) && e.byte != kSysExEnd;
  const bool newLine = !lineOpen_ || e.kind != lineKind_ || e.kind == WireEvent::Kind::Command ||
                       statusByte || lineBytes_ >= kBytesPerLine ||
                       e.micros - lastMicros_ > kLineGapMicros;
  if (newLine) {
    EndLine();
    // Sent bytes carry the time their last bit leaves, so a later event can be stamped earlier:
    // origin 1320, arrival at 1100 prints 0.000000.
    const std::int64_t t = e.micros > origin_ ? e.micros - origin_ : 0;
    std::fprintf(file_, "%lld.%06lld %s", static_cast<long long>(t / 1000000),
                 static_cast<long long>(t % 1000000), KindName(e.kind));
    lineOpen_ = true;
    lineKind_ = e.kind;
  }
  std::fprintf(file_, " %02X", e.byte);
  ++lineBytes_;
  lastMicros_ = e.micros;
  if (e.kind == WireEvent::Kind::Command || e.byte == kSysExEnd) {
    EndLine();
    std::fflush(file_);
  }
}

}  // namespace talvo
