#include "model/midi_file.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>
#include <optional>

#include "model/library.h"
#include "platform/midi_transport.h"

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 4> kHeaderChunk{'M', 'T', 'h', 'd'};
constexpr std::array<std::uint8_t, 4> kTrackChunk{'M', 'T', 'r', 'k'};
constexpr std::size_t kChunkHeaderSize = 8;   // type and big-endian length
constexpr std::uint32_t kHeaderDataSize = 6;  // format, track count, division
constexpr std::uint16_t kFormatSingleTrack = 0;

constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kEscapeEvent = 0xF7;  // same byte as the end of a SysEx message
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kFirstStatus = 0x80;
constexpr std::uint8_t kFirstSystemStatus = 0xF0;

constexpr std::uint32_t kDefaultTempo = 500000;  // what a file without a tempo event plays at
constexpr std::uint32_t kMaxVarLength = 0x0FFFFFFF;
constexpr int kMaxVarLengthBytes = 4;
constexpr std::uint16_t kSmpteDivision = 0x8000;

constexpr std::int64_t kTickMicros = kMidiFileTempo / kMidiFileDivision;
static_assert(kMidiFileTempo % kMidiFileDivision == 0, "a tick must be a whole number of µs");
// Longer pauses than this are no help to any instrument, and keep every delta time in range.
constexpr std::int64_t kMaxGapMicros = 600'000'000;

std::uint32_t BigEndian(std::span<const std::uint8_t> bytes, std::size_t pos, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[pos + i];
  return value;
}

bool HasType(std::span<const std::uint8_t> bytes, std::size_t pos,
             const std::array<std::uint8_t, 4>& type) {
  return bytes.size() - pos >= type.size() && std::equal(type.begin(), type.end(), &bytes[pos]);
}

// The data bytes a channel message of this status carries.
std::size_t ChannelDataCount(std::uint8_t status) {
  const std::uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

struct TempoChange {
  std::uint64_t Tick = 0;
  std::uint32_t Tempo = kDefaultTempo;
};

// Reads the events of one MTrk chunk, collecting its SysEx messages and tempo changes.
class TrackReader {
 public:
  TrackReader(std::span<const std::uint8_t> file, std::size_t begin, std::size_t end, int track,
              MidiFileContents& out, std::vector<TempoChange>& tempi)
      : file_(file), pos_(begin), end_(end), track_(track), out_(out), tempi_(tempi) {}

  void Read() {
    std::uint8_t running = 0;
    while (pos_ < end_) {
      const auto delta = VarLength();
      if (!delta) break;
      tick_ += *delta;
      if (pos_ >= end_) {
        Fail(MidiFileErrorKind::TruncatedEvent, pos_);
        break;
      }
      const std::size_t eventOffset = pos_;
      const std::uint8_t status = file_[pos_];
      if (status != kEscapeEvent) CloseOpenMessage();
      if (status == kMetaEvent) {
        ++pos_;
        if (pos_ >= end_) {
          Fail(MidiFileErrorKind::TruncatedEvent, pos_);
          break;
        }
        const std::uint8_t type = file_[pos_++];
        const auto data = Data();
        if (!data) break;
        if (type == kMetaEndOfTrack) break;  // anything after it in the chunk is no event
        if (type == kMetaTempo && data->size() >= 3) {
          const std::uint32_t tempo = BigEndian(*data, 0, 3);
          if (tempo > 0) tempi_.push_back({tick_, tempo});
        }
      } else if (status == kSysExStart || status == kEscapeEvent) {
        ++pos_;
        const auto data = Data();
        if (!data) break;
        if (status == kSysExStart) Feed(std::array{kSysExStart}, eventOffset);
        Feed(*data, eventOffset);
      } else if (status >= kFirstSystemStatus) {
        // F1..F6 and F8..FE are wire messages no file may hold; their length is unknown.
        Fail(MidiFileErrorKind::BadStatus, eventOffset);
        break;
      } else {
        if (status >= kFirstStatus) {
          running = status;
          ++pos_;
        } else if (running == 0) {
          Fail(MidiFileErrorKind::BadStatus, eventOffset);
          break;
        }
        if (!ChannelData(ChannelDataCount(running))) break;
      }
    }
    CloseOpenMessage();
  }

 private:
  void Fail(MidiFileErrorKind kind, std::size_t offset) {
    out_.Errors.push_back({kind, offset, track_});
  }

  // A delta time or length: seven bits a byte, high bit set on all but the last, at most four.
  std::optional<std::uint32_t> VarLength() {
    const std::size_t start = pos_;
    std::uint32_t value = 0;
    for (int i = 0; i < kMaxVarLengthBytes; ++i) {
      if (pos_ >= end_) {
        Fail(MidiFileErrorKind::TruncatedEvent, pos_);
        return std::nullopt;
      }
      const std::uint8_t byte = file_[pos_++];
      value = (value << 7) | (byte & 0x7F);
      if ((byte & 0x80) == 0) return value;
    }
    Fail(MidiFileErrorKind::BadVarLength, start);
    return std::nullopt;
  }

  // The length-prefixed data of a meta or SysEx event.
  std::optional<std::span<const std::uint8_t>> Data() {
    const auto length = VarLength();
    if (!length) return std::nullopt;
    if (*length > end_ - pos_) {
      Fail(MidiFileErrorKind::TruncatedEvent, pos_);
      return std::nullopt;
    }
    const auto data = file_.subspan(pos_, *length);
    pos_ += *length;
    return data;
  }

  bool ChannelData(std::size_t count) {
    if (count > end_ - pos_) {
      Fail(MidiFileErrorKind::TruncatedEvent, pos_);
      return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (file_[pos_] >= kFirstStatus) {
        Fail(MidiFileErrorKind::BadDataByte, pos_);
        return false;
      }
      ++pos_;
    }
    return true;
  }

  // SysEx bytes as they would reach the wire: F0 opens a message, F7 completes it. Bytes
  // outside a message (what an escape packet may carry) are no SysEx and are stepped over.
  void Feed(std::span<const std::uint8_t> bytes, std::size_t eventOffset) {
    for (const std::uint8_t byte : bytes) {
      if (byte == kSysExStart) {
        CloseOpenMessage();
        open_ = true;
        message_ = {};
        message_.Track = track_;
        message_.Tick = tick_;
        message_.Offset = eventOffset;
      }
      if (!open_) continue;
      message_.Bytes.push_back(byte);
      if (byte == kSysExEnd) {
        out_.Messages.push_back(std::move(message_));
        open_ = false;
      }
    }
  }

  void CloseOpenMessage() {
    if (!open_) return;
    message_.Bytes.push_back(kSysExEnd);
    message_.EndSupplied = true;
    out_.Messages.push_back(std::move(message_));
    open_ = false;
  }

  std::span<const std::uint8_t> file_;
  std::size_t pos_;
  std::size_t end_;
  int track_;
  MidiFileContents& out_;
  std::vector<TempoChange>& tempi_;
  std::uint64_t tick_ = 0;
  bool open_ = false;
  MidiFileMessage message_;
};

// a * b / c without overflow while (c - 1) * b fits 64 bits (a tempo or 10^8 by a division);
// saturates past 2^63 - 1, which only an absurd file reaches.
std::int64_t MulDiv(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  const std::uint64_t whole = a / c;
  const std::uint64_t rest = a % c;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (whole != 0 && b > kMax / whole) return std::numeric_limits<std::int64_t>::max();
  const std::uint64_t result = whole * b + rest * b / c;
  return static_cast<std::int64_t>(std::min(result, kMax));
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  return b > std::numeric_limits<std::int64_t>::max() - a ? std::numeric_limits<std::int64_t>::max()
                                                          : a + b;
}

// Converts ticks to µs by a tempo map (sorted by tick) or an SMPTE division.
class Clock {
 public:
  Clock(std::uint16_t division, std::vector<TempoChange> tempi) : tempi_(std::move(tempi)) {
    if (division & kSmpteDivision) {
      // The high byte is minus the frames a second, -29 standing for 29.97 drop-frame.
      const int fps = -static_cast<std::int8_t>(division >> 8);
      const std::uint64_t perFrame = std::max<std::uint64_t>(division & 0xFF, 1);
      smpte_ = true;
      // ticks a second, scaled by 100 so 29.97 stays whole
      ticksPerHundredSeconds_ = perFrame * (fps == 29 ? 2997 : 100 * static_cast<std::uint64_t>(
                                                                         std::max(fps, 1)));
    } else {
      ticksPerQuarter_ = std::max<std::uint64_t>(division, 1);  // a zero division reads as one
    }
  }

  std::int64_t Micros(std::uint64_t tick) const {
    if (smpte_) return MulDiv(tick, 100'000'000, ticksPerHundredSeconds_);
    std::int64_t micros = 0;
    std::uint64_t from = 0;
    std::uint32_t tempo = kDefaultTempo;
    for (const TempoChange& change : tempi_) {
      if (change.Tick > tick) break;
      micros = SaturatingAdd(micros, MulDiv(change.Tick - from, tempo, ticksPerQuarter_));
      from = change.Tick;
      tempo = change.Tempo;
    }
    return SaturatingAdd(micros, MulDiv(tick - from, tempo, ticksPerQuarter_));
  }

 private:
  std::vector<TempoChange> tempi_;
  bool smpte_ = false;
  std::uint64_t ticksPerQuarter_ = kMidiFileDivision;
  std::uint64_t ticksPerHundredSeconds_ = 1;
};

void AppendVarLength(Bytes& out, std::uint64_t value) {
  assert(value <= kMaxVarLength);
  std::array<std::uint8_t, kMaxVarLengthBytes> groups{};
  int count = 0;
  do {
    groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 0) {
    --count;
    out.push_back(static_cast<std::uint8_t>(groups[count] | (count > 0 ? 0x80 : 0)));
  }
}

void AppendBigEndian(Bytes& out, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool IsWholeSysEx(const Bytes& message) {
  return message.size() >= 2 && message.front() == kSysExStart && message.back() == kSysExEnd;
}

// The ticks a message holds the track for: its wire time and the gap, rounded up.
std::uint64_t TicksFor(std::size_t size, const MidiFileOptions& options) {
  const std::int64_t gap = std::clamp<std::int64_t>(options.GapMicros, 0, kMaxGapMicros);
  const std::int64_t micros = MidiWireMicros(size) + gap;
  return static_cast<std::uint64_t>((micros + kTickMicros - 1) / kTickMicros);
}

// The tick each message starts at, and after them the tick of the end of the track.
std::vector<std::uint64_t> Schedule(std::span<const Bytes> messages,
                                    const MidiFileOptions& options) {
  std::vector<std::uint64_t> ticks;
  ticks.reserve(messages.size() + 1);
  std::uint64_t tick = 0;
  for (const Bytes& message : messages) {
    ticks.push_back(tick);
    if (!message.empty()) tick += TicksFor(message.size(), options);
  }
  ticks.push_back(tick);
  return ticks;
}

}  // namespace

std::string_view MidiFileErrorText(MidiFileErrorKind kind) {
  switch (kind) {
    case MidiFileErrorKind::NotMidiFile: return "not a MIDI file";
    case MidiFileErrorKind::TruncatedChunk: return "truncated chunk";
    case MidiFileErrorKind::TrackPastEnd: return "chunk runs past the end of the file";
    case MidiFileErrorKind::BadVarLength: return "bad variable-length number";
    case MidiFileErrorKind::TruncatedEvent: return "truncated event";
    case MidiFileErrorKind::BadStatus: return "bad status byte";
    case MidiFileErrorKind::BadDataByte: return "bad data byte";
    case MidiFileErrorKind::MissingTrack: return "track missing";
  }
  return "unknown damage";
}

bool LooksLikeMidiFile(std::span<const std::uint8_t> bytes) {
  return HasType(bytes, 0, kHeaderChunk);
}

MidiFileContents ReadMidiFile(std::span<const std::uint8_t> bytes) {
  MidiFileContents out;
  if (bytes.size() < kChunkHeaderSize + kHeaderDataSize || !LooksLikeMidiFile(bytes) ||
      BigEndian(bytes, 4, 4) < kHeaderDataSize) {
    out.Errors.push_back({MidiFileErrorKind::NotMidiFile, 0, -1});
    return out;
  }
  const std::uint32_t headerSize = BigEndian(bytes, 4, 4);
  out.Format = static_cast<int>(BigEndian(bytes, 8, 2));
  const auto declaredTracks = static_cast<int>(BigEndian(bytes, 10, 2));
  const auto division = static_cast<std::uint16_t>(BigEndian(bytes, 12, 2));

  // Tempo changes: one map for formats 0 and 1 (all tracks play together), one per track for
  // format 2, whose tracks are independent sequences.
  std::vector<std::vector<TempoChange>> tempi(1);
  const bool independentTracks = out.Format == 2;
  std::vector<std::size_t> trackFirstMessage;

  std::size_t pos = kChunkHeaderSize;
  if (headerSize > bytes.size() - pos) {
    out.Errors.push_back({MidiFileErrorKind::TrackPastEnd, 0, -1});
    pos = bytes.size();
  } else {
    pos += headerSize;
  }
  while (pos < bytes.size()) {
    if (bytes.size() - pos < kChunkHeaderSize) {
      out.Errors.push_back({MidiFileErrorKind::TruncatedChunk, pos, -1});
      break;
    }
    const std::uint32_t size = BigEndian(bytes, pos + 4, 4);
    const std::size_t begin = pos + kChunkHeaderSize;
    std::size_t end = begin + size;
    const bool pastEnd = size > bytes.size() - begin;
    const bool isTrack = HasType(bytes, pos, kTrackChunk);
    if (pastEnd) {
      out.Errors.push_back({MidiFileErrorKind::TrackPastEnd, pos, isTrack ? out.TrackCount : -1});
      end = bytes.size();
    }
    if (isTrack) {
      if (independentTracks && out.TrackCount > 0) tempi.emplace_back();
      trackFirstMessage.push_back(out.Messages.size());
      TrackReader(bytes, begin, end, out.TrackCount, out, tempi.back()).Read();
      ++out.TrackCount;
    }
    pos = end;
  }
  // A file cut just after a chunk shows no other damage.
  if (out.TrackCount < declaredTracks && out.Errors.empty())
    out.Errors.push_back({MidiFileErrorKind::MissingTrack, bytes.size(), -1});

  if (independentTracks) {
    for (int t = 0; t < out.TrackCount; ++t) {
      std::stable_sort(tempi[t].begin(), tempi[t].end(),
                       [](const TempoChange& a, const TempoChange& b) { return a.Tick < b.Tick; });
      const Clock clock(division, std::move(tempi[t]));
      const std::size_t last =
          t + 1 < out.TrackCount ? trackFirstMessage[t + 1] : out.Messages.size();
      for (std::size_t i = trackFirstMessage[t]; i < last; ++i)
        out.Messages[i].Micros = clock.Micros(out.Messages[i].Tick);
    }
  } else {
    // Tracks were read one after another; a stable sort by tick interleaves them and keeps
    // messages of one instant in track order.
    std::stable_sort(out.Messages.begin(), out.Messages.end(),
                     [](const MidiFileMessage& a, const MidiFileMessage& b) {
                       return a.Tick < b.Tick;
                     });
    std::stable_sort(tempi[0].begin(), tempi[0].end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.Tick < b.Tick; });
    const Clock clock(division, std::move(tempi[0]));
    for (MidiFileMessage& message : out.Messages) message.Micros = clock.Micros(message.Tick);
  }
  return out;
}

std::int64_t MidiWireMicros(std::size_t size) {
  return static_cast<std::int64_t>(size) * kMidiByteMicros;
}

std::vector<std::int64_t> MidiFileStartTimes(std::span<const std::vector<std::uint8_t>> messages,
                                             const MidiFileOptions& options) {
  std::vector<std::uint64_t> ticks = Schedule(messages, options);
  ticks.pop_back();
  std::vector<std::int64_t> times;
  times.reserve(ticks.size());
  for (const std::uint64_t tick : ticks)
    times.push_back(static_cast<std::int64_t>(tick) * kTickMicros);
  return times;
}

std::vector<std::uint8_t> WriteMidiFile(std::span<const std::vector<std::uint8_t>> messages,
                                        const MidiFileOptions& options) {
  Bytes track;
  AppendVarLength(track, 0);
  track.insert(track.end(), {kMetaEvent, kMetaTempo, 3});
  AppendBigEndian(track, kMidiFileTempo, 3);

  const std::vector<std::uint64_t> ticks = Schedule(messages, options);
  std::uint64_t last = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const Bytes& message = messages[i];
    if (message.empty()) continue;
    AppendVarLength(track, ticks[i] - last);
    last = ticks[i];
    if (IsWholeSysEx(message)) {
      track.push_back(kSysExStart);
      AppendVarLength(track, message.size() - 1);
      track.insert(track.end(), message.begin() + 1, message.end());
    } else {
      track.push_back(kEscapeEvent);
      AppendVarLength(track, message.size());
      track.insert(track.end(), message.begin(), message.end());
    }
  }
  AppendVarLength(track, ticks.back() - last);
  track.insert(track.end(), {kMetaEvent, kMetaEndOfTrack, 0});

  Bytes file(kHeaderChunk.begin(), kHeaderChunk.end());
  AppendBigEndian(file, kHeaderDataSize, 4);
  AppendBigEndian(file, kFormatSingleTrack, 2);
  AppendBigEndian(file, 1, 2);  // one track
  AppendBigEndian(file, kMidiFileDivision, 2);
  file.insert(file.end(), kTrackChunk.begin(), kTrackChunk.end());
  AppendBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

}  // namespace talvo
