// Standard MIDI Files as carriers of SysEx: the SysEx messages a .mid file holds, in the order
// a sequencer would play them, and a format 0 file that plays a list of messages back safely.
// Pure conversions of bytes; what the messages mean is the SysEx module's business.
//
// Timing of a written file: 120 beats a minute (tempo 500 000 µs a quarter note) at 500 ticks
// a quarter note, so one tick is exactly one millisecond. The first message starts at tick 0;
// each next one starts once the previous one has left the wire (its bytes × 320 µs, MIDI's
// 31 250 baud at ten bits a byte) and the gap after it (20 ms by default) has passed, rounded
// up to a whole tick so no message ever starts early. The end of the track comes one wire
// time and one gap after the last message starts, so a sequencer does not cut the last dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace talvo {

inline constexpr std::uint32_t kMidiFileTempo = 500000;  // µs a quarter note: 120 beats a minute
inline constexpr std::uint16_t kMidiFileDivision = 500;  // ticks a quarter note: 1 ms a tick
inline constexpr std::int64_t kMidiFileGapMicros = 20000;  // after each dump, as Send waits

// What went wrong where in a file that is not a sound Standard MIDI File.
enum class MidiFileErrorKind : std::uint8_t {
  NotMidiFile,       // no "MThd" header chunk of at least six bytes at the start
  TruncatedChunk,    // the file ends inside a chunk header (its type and length)
  TrackPastEnd,      // a chunk's length reaches past the end of the file; read up to the end
  BadVarLength,      // a variable-length number of more than four bytes
  TruncatedEvent,    // an event, or its length, runs past the end of its track
  BadStatus,         // a data byte with no running status, or a status no file may hold
  BadDataByte,       // a channel message with a data byte of 80h or more
  MissingTrack,      // the header announces more tracks than the file holds (at its end)
};

// The words for a kind, for reports: "not a MIDI file", "truncated chunk", ...
std::string_view MidiFileErrorText(MidiFileErrorKind kind);

struct MidiFileError {
  MidiFileErrorKind Kind = MidiFileErrorKind::NotMidiFile;
  std::size_t Offset = 0;  // byte offset in the file where the damage was found
  int Track = -1;          // index of the track (MTrk chunk) it is in; -1 for the header
};

// One SysEx message carried by a file.
struct MidiFileMessage {
  std::vector<std::uint8_t> Bytes;  // the whole message, F0 to F7
  int Track = 0;                    // index among the file's MTrk chunks
  std::uint64_t Tick = 0;           // in its track, from the track's start
  std::int64_t Micros = 0;          // when a player sends its first byte, by the tempo map
  std::size_t Offset = 0;           // byte offset of the status byte of the event that began it
  // The message ended without F7 (no F7 packet continued it, or a new F0 or the end of the
  // track came first); the F7 was supplied. It may be a cut-short dump: its size and checksum
  // tell.
  bool EndSupplied = false;
};

struct MidiFileContents {
  int Format = -1;      // 0, 1 or 2 as the header says; -1 when there is no header
  int TrackCount = 0;   // MTrk chunks found (the header's count may disagree)
  std::vector<MidiFileMessage> Messages;  // by time across tracks (format 2: track by track)
  std::vector<MidiFileError> Errors;      // in the order found; empty for a sound file
  bool Sound() const { return Format >= 0 && Errors.empty(); }
};

// Whether bytes begin like a Standard MIDI File (the "MThd" chunk type), whatever the name.
bool LooksLikeMidiFile(std::span<const std::uint8_t> bytes);

// The SysEx messages of a Standard MIDI File, formats 0, 1 and 2. Channel messages (with or
// without running status) and meta events are stepped over, unknown chunk types skipped.
// Both SysEx event forms are read: F0 <length> <data>, and F7 <length> <data>, which either
// continues a message an earlier F0 event left open or, standing alone, "escapes" raw bytes
// (taken as a message when they begin with F0; realtime and other bytes are stepped over). A
// packet may end in the middle of a message, and several messages glued F7 F0 in one packet
// are separated. Running status is kept across meta and SysEx events, as some writers expect.
// Damage ends the reading of its track only: what came before it stands, and later tracks are
// still read. Never reads outside bytes.
MidiFileContents ReadMidiFile(std::span<const std::uint8_t> bytes);

struct MidiFileOptions {
  std::int64_t GapMicros = kMidiFileGapMicros;  // after each message has left the wire
};

// A format 0 file that plays messages in order with the timing in this file's header. Each
// message F0 … F7 becomes one F0 event; anything else (not expected, but never altered) goes
// out as an F7 escape event holding its bytes unchanged. Empty messages are left out.
std::vector<std::uint8_t> WriteMidiFile(std::span<const std::vector<std::uint8_t>> messages,
                                        const MidiFileOptions& options = {});

// The time, in µs from the start of the file, at which a player of WriteMidiFile's file sends
// the first byte of each message (an empty message gets the time of the one after it).
std::vector<std::int64_t> MidiFileStartTimes(std::span<const std::vector<std::uint8_t>> messages,
                                             const MidiFileOptions& options = {});

// The time a message of `size` bytes takes on the MIDI wire.
std::int64_t MidiWireMicros(std::size_t size);

}  // namespace talvo
