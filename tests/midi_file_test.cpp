/*
 * Checks the reading and writing of Standard MIDI Files byte by byte, without touching the disk
 * for the files it makes up. Small builders nest into one another to form a file: events go into a
 * track chunk, chunks follow a header. What the reader returns is turned into hex strings and
 * pairs of error kind and offset, so that a failed comparison prints something readable. The
 * writer is held against exact bytes and planned start times. The last tests feed its output back
 * to the reader whole, cut short and damaged.
 */
#include "model/midi_file.h"

#include <gtest/gtest.h>

#include "rig/fixtures.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;


// Joins the parts in order with nothing between them. An empty part adds nothing, and the result
// can itself be a part of a larger Cat.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Writes the lowest count bytes of value, highest first: 500 in two bytes gives 500 >> 8 = 01,
// then F4. Higher bits are dropped silently. The count must not exceed 4, as a shift by 32 or more
// is undefined for a 32-bit value.
Bytes BigEndian(std::uint32_t value, int count) {
  Bytes out;
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

// The header chunk: 14 bytes, so the first track's events begin at offset 22.
Bytes Header(int format, int tracks, int division = 96) {
  // The length 6 covers the three two-byte fields that follow. The division goes in as a bare
  // 16-bit value, so an SMPTE one such as 0xE728 comes out as E7 28.
  return Cat({{'M', 'T', 'h', 'd', 0, 0, 0, 6}, BigEndian(format, 2), BigEndian(tracks, 2),
              BigEndian(division, 2)});
}
// The length written is the true size of the body, and type must have at least four characters.
// Cases that need a false length or a cut chunk header spell out those bytes by hand instead.
Bytes Chunk(const char* type, const Bytes& body) {
  return Cat({Bytes(type, type + 4), BigEndian(static_cast<std::uint32_t>(body.size()), 4), body});
}
Bytes Track(const Bytes& events) { return Chunk("MTrk", events); }
const Bytes kEnd{0x00, 0xFF, 0x2F, 0x00};  // end of track, no delta
// Holds only where the 14-byte header is followed directly by a track: 14 + 8 bytes of track chunk
// header. The file with the eight-byte header body does not fit it.
constexpr std::size_t kFirstEvent = 22;    // offset of the first track's first event

// Two upper-case digits a byte with a space between bytes but none at the ends, so F0 0A F7
// becomes "F0 0A F7" and no bytes give an empty string.
std::string Hex(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (std::uint8_t b : bytes) {
    if (!s.empty()) s += ' ';
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::vector<std::string> HexMessages(const MidiFileContents& contents) {
  std::vector<std::string> out;
  for (const MidiFileMessage& m : contents.Messages) out.push_back(Hex(m.Bytes));
  return out;
}

// Carries only the two parts of a MidiFileError that the tests check. The defaulted comparison is
// what lets EXPECT_EQ compare whole vectors of these.
struct ErrorAt {
  MidiFileErrorKind Kind;
  std::size_t Offset;
  bool operator==(const ErrorAt&) const = default;
};
// GoogleTest finds this through the argument's namespace, so it has to stay beside ErrorAt;
// without it a failure would print raw bytes.
std::ostream& operator<<(std::ostream& os, const ErrorAt& e) {
  return os << MidiFileErrorText(e.Kind) << " at " << e.Offset;
}
std::vector<ErrorAt> Errors(const MidiFileContents& contents) {
  std::vector<ErrorAt> out;
  for (const MidiFileError& e : contents.Errors) out.push_back({e.Kind, e.Offset});
  return out;
}

// --- Reading --------------------------------------------------------------------------------

TEST(ReadMidiFile, FindsTheSysExOfEachKindOfFile) {
  // The two length bytes carry seven bits each, the first with its top bit set to say that more
  // follows: 1 * 128 + 0x48 = 200. With the closing F7 of a SysEx the length is 201, hence 81 49
  // below.
  const Bytes longData(200, 0x11);  // a length of two variable-length bytes (81 48)
  struct Case {
    const char* name;
    Bytes file;
    // Whole messages from F0 to F7 in the order they must come out. An F7 that starts a packet is
    // not data: 43 12 00, then 21 22, then 34 F7 join to F0 43 12 00 21 22 34 F7. A complete
    // packet that lacks its end gets one added, so 01 02 followed by a note gives F0 01 02 F7, but
    // a packet cut off by its track's end gives no message.
    std::vector<std::string> messages;
    // Offsets count from the start of the file. A bad status or data byte is reported at that
    // byte, a bad delta where the delta begins, a chunk that is cut or too long at its chunk
    // header. A truncated event points to where its incomplete part begins: in 00 F0 09 02 F7 that
    // is the 02 behind the length, and for a meta event with no length it is the track's end. A
    // missing track is reported at the end of the file.
    std::vector<ErrorAt> errors;
  };
  // Each row puts a SysEx behind the thing under test, so a reader that takes a wrong number of
  // bytes loses its place and misses it. With running status, 00 3E 40 after a note is a delta and
  // another note, while after C0 only one data byte follows. In the damage rows the rest of the
  // broken track is given up, so a dump behind a bad status is not reported, yet the next track is
  // read.
  const Case cases[] = {
      {"format 0 with a note and a text event around the dump",
       Cat({Header(0, 1),
            Track(Cat({{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x10, 0xF0,
                        0x04, 0x10, 0x06, 0x01, 0xF7, 0x05, 0x80, 0x3C, 0x00},
                       kEnd}))}),
       {"F0 10 06 01 F7"},
       {}},
      {"format 1: two tracks interleave by time, track order at the same tick",
       Cat({Header(1, 2),
            Track(Cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xF0, 0x02, 0x0A, 0xF7,
                        0x81, 0x48, 0xF0, 0x02, 0x0C, 0xF7},  // A at 0, C at 200
                       kEnd})),
            Track(Cat({{0x64, 0xF0, 0x02, 0x0B, 0xF7,         // B at 100
                        0x64, 0xF0, 0x02, 0x0D, 0xF7},        // D at 200
                       kEnd}))}),
       {"F0 0A F7", "F0 0B F7", "F0 0C F7", "F0 0D F7"},
       {}},
      {"format 2: tracks are separate sequences, read one after the other",
       Cat({Header(2, 2), Track(Cat({{0x64, 0xF0, 0x02, 0x01, 0xF7}, kEnd})),
            Track(Cat({{0x00, 0xF0, 0x02, 0x02, 0xF7}, kEnd}))}),
       {"F0 01 F7", "F0 02 F7"},
       {}},
      {"running status for two- and one-byte channel messages",
       Cat({Header(0, 1),
            Track(Cat({{0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40, 0x00, 0x40, 0x00,  // notes
                        0x00, 0xC0, 0x05, 0x00, 0x06,                                // programs
                        0x00, 0xF0, 0x02, 0x33, 0xF7,
                        0x00, 0x07,                 // running status survives the SysEx
                        0x00, 0xE0, 0x00, 0x40, 0x00, 0x01, 0x40, 0x00, 0xF0, 0x02, 0x44, 0xF7},
                       kEnd}))}),
       {"F0 33 F7", "F0 44 F7"},
       {}},
      {"meta events are stepped over, even ones holding F0 and F7",
       Cat({Header(0, 1),
            Track(Cat({{0x00, 0xFF, 0x03, 0x03, 0xF0, 0x01, 0xF7, 0x00, 0xFF, 0x7F, 0x81, 0x48},
                       longData,
                       {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xF0, 0x02, 0x55,
                        0xF7},
                       kEnd}))}),
       {"F0 55 F7"},
       {}},
      {"a SysEx length of two variable-length bytes",
       Cat({Header(0, 1), Track(Cat({{0x00, 0xF0, 0x81, 0x49}, longData, {0xF7}, kEnd}))}),
       {"F0 " + Hex(longData) + " F7"},
       {}},
      {"F7 continuation packets join a message split over three events",
       Cat({Header(0, 1),
            Track(Cat({{0x00, 0xF0, 0x03, 0x43, 0x12, 0x00, 0x0A, 0xF7, 0x02, 0x21, 0x22,
                        0x0A, 0xF7, 0x02, 0x34, 0xF7},
                       kEnd}))}),
       {"F0 43 12 00 21 22 34 F7"},
       {}},
      {"an F7 escape holding a whole message; escapes of other bytes are stepped over",
       Cat({Header(0, 1),
            Track(Cat({{0x00, 0xF7, 0x01, 0xF8, 0x00, 0xF7, 0x04, 0xF0, 0x01, 0x02, 0xF7,
                        0x00, 0xF7, 0x03, 0xF2, 0x00, 0x00},
                       kEnd}))}),
       {"F0 01 02 F7"},
       {}},
      {"an escape beginning a message that a continuation packet ends",
       Cat({Header(0, 1),
            Track(Cat({{0x00, 0xF7, 0x02, 0xF0, 0x01, 0x00, 0xF7, 0x02, 0x02, 0xF7}, kEnd}))}),
       {"F0 01 02 F7"},
       {}},
      {"SysEx without its F7: the next event, a new F0 or the track's end closes it",
       Cat({Header(0, 1),
            Track(Cat({{0x00, 0xF0, 0x02, 0x01, 0x02, 0x00, 0x90, 0x3C, 0x40,
                        0x00, 0xF0, 0x01, 0x03, 0x00, 0xF0, 0x01, 0x04},
                       kEnd}))}),
       {"F0 01 02 F7", "F0 03 F7", "F0 04 F7"},
       {}},
      {"an F7 packet after another event continues nothing",
       Cat({Header(0, 1),
            Track(Cat({{0x00, 0xF0, 0x02, 0x01, 0x02, 0x00, 0x90, 0x3C, 0x40, 0x00, 0xF7, 0x02,
                        0x03, 0xF7},
                       kEnd}))}),
       {"F0 01 02 F7"},
       {}},
      {"several messages in one packet are separated",
       Cat({Header(0, 1),
            Track(Cat({{0x00, 0xF0, 0x07, 0x01, 0xF7, 0xF0, 0x02, 0xF7, 0xF0, 0x03}, kEnd}))}),
       {"F0 01 F7", "F0 02 F7", "F0 03 F7"},
       {}},
      {"unknown chunks and a longer header are skipped",
       Cat({{'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0, 96, 0xAA, 0xBB},
            Chunk("XFIH", {0xF0, 0x01, 0xF7, 0x00}),
            Track(Cat({{0x00, 0xF0, 0x02, 0x66, 0xF7}, kEnd}))}),
       {"F0 66 F7"},
       {}},
      {"a track without its end event still counts",
       Cat({Header(0, 1), Track({0x00, 0xF0, 0x02, 0x77, 0xF7})}),
       {"F0 77 F7"},
       {}},
      {"events after the end of the track are no events",
       Cat({Header(0, 1), Track(Cat({kEnd, {0x00, 0xF0, 0x02, 0x77, 0xF7}}))}),
       {},
       {}},
      // --- damage ---
      {"a .syx stream is not a MIDI file",
       {0xF0, 0x10, 0x06, 0x01, 0x05, 0xF7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       {},
       {{MidiFileErrorKind::NotMidiFile, 0}}},
      {"a file shorter than a header",
       {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0},
       {},
       {{MidiFileErrorKind::NotMidiFile, 0}}},
      {"a header shorter than six bytes",
       {'M', 'T', 'h', 'd', 0, 0, 0, 2, 0, 0, 0, 1, 0, 96, 'M', 'T'},
       {},
       {{MidiFileErrorKind::NotMidiFile, 0}}},
      {"the file ends inside the next chunk header",
       Cat({Header(1, 2), Track(Cat({{0x00, 0xF0, 0x02, 0x01, 0xF7}, kEnd})),
            {'M', 'T', 'r', 'k', 0}}),
       {"F0 01 F7"},
       {{MidiFileErrorKind::TruncatedChunk, kFirstEvent + 9}}},
      {"a track length past the end: the events before the cut stand",
       Cat({Header(0, 1), {'M', 'T', 'r', 'k', 0, 0, 0x10, 0x00},
            {0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0xF0, 0x04, 0x02}}),
       {"F0 01 F7"},
       {{MidiFileErrorKind::TrackPastEnd, kFirstEvent - 8},
        {MidiFileErrorKind::TruncatedEvent, kFirstEvent + 8}}},
      {"a SysEx length past the end of its track; the next track is still read",
       Cat({Header(1, 2), Track({0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0xF0, 0x09, 0x02, 0xF7}),
            Track(Cat({{0x00, 0xF0, 0x02, 0x03, 0xF7}, kEnd}))}),
       {"F0 01 F7", "F0 03 F7"},
       {{MidiFileErrorKind::TruncatedEvent, kFirstEvent + 8}}},
      {"a delta time of five bytes",
       Cat({Header(0, 1),
            Track(Cat({{0x00, 0xF0, 0x02, 0x01, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xF0, 0x02,
                        0x02, 0xF7},
                       kEnd}))}),
       {"F0 01 F7"},
       {{MidiFileErrorKind::BadVarLength, kFirstEvent + 5}}},
      {"a delta time cut by the end of the track",
       Cat({Header(0, 1), Track({0x00, 0xF0, 0x02, 0x01, 0xF7, 0x81})}),
       {"F0 01 F7"},
       {{MidiFileErrorKind::TruncatedEvent, kFirstEvent + 6}}},
      {"a data byte with no running status",
       Cat({Header(0, 1), Track(Cat({{0x00, 0x3C, 0x40, 0x00, 0xF0, 0x02, 0x01, 0xF7}, kEnd}))}),
       {},
       {{MidiFileErrorKind::BadStatus, kFirstEvent + 1}}},
      {"a wire-only status (song select) in a track",
       Cat({Header(0, 1), Track(Cat({{0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0xF3, 0x01}, kEnd}))}),
       {"F0 01 F7"},
       {{MidiFileErrorKind::BadStatus, kFirstEvent + 6}}},
      {"a note with a status byte for data",
       Cat({Header(0, 1), Track(Cat({{0x00, 0x90, 0x3C, 0x90, 0x00, 0xF0, 0x02, 0x01, 0xF7},
                                     kEnd}))}),
       {},
       {{MidiFileErrorKind::BadDataByte, kFirstEvent + 3}}},
      {"a channel message cut by the end of the track",
       Cat({Header(0, 1), Track({0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0x90, 0x3C})}),
       {"F0 01 F7"},
       {{MidiFileErrorKind::TruncatedEvent, kFirstEvent + 7}}},
      {"a header announcing more tracks than the file holds",
       Cat({Header(1, 3), Track(Cat({{0x00, 0xF0, 0x02, 0x01, 0xF7}, kEnd}))}),
       {"F0 01 F7"},
       {{MidiFileErrorKind::MissingTrack, kFirstEvent + 9}}},
      {"a meta event cut after its type",
       Cat({Header(0, 1), Track({0x00, 0xFF, 0x03})}),
       {},
       {{MidiFileErrorKind::TruncatedEvent, kFirstEvent + 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MidiFileContents got = ReadMidiFile(c.file);
    EXPECT_EQ(HexMessages(got), c.messages);
    EXPECT_EQ(Errors(got), c.errors);
    // Sound() has to agree with the error list: true for the rows that expect no errors, false for
    // the others.
    EXPECT_EQ(got.Sound(), c.errors.empty());
  }
}

// The messages come out by time across both tracks, yet each must still say where it came from.
TEST(ReadMidiFile, TellsTrackTickOffsetAndASuppliedEnd) {
  const Bytes file =
      Cat({Header(1, 2), Track(Cat({{0x00, 0xF0, 0x02, 0x01, 0xF7, 0x10, 0xF0, 0x01, 0x02}, kEnd})),
           Track(Cat({{0x08, 0xF0, 0x02, 0x03, 0xF7}, kEnd}))});
  const MidiFileContents got = ReadMidiFile(file);
  ASSERT_EQ(got.Messages.size(), 3u);
  EXPECT_EQ(got.Format, 1);
  EXPECT_EQ(got.TrackCount, 2);
  // The 13 bytes are nine of the two SysEx events and four of kEnd; the 8 are the second chunk's
  // type and length. That makes 22 + 21 = 43.
  const std::size_t secondTrack = kFirstEvent + 13 + 8;  // after 13 bytes of events
  struct Expect {
    int track;
    std::uint64_t tick;
    std::size_t offset;
    bool supplied;
  };
  // Sorted by tick: the second track's message at 8 falls between the first track's at 0 and 0 +
  // 0x10 = 16. An offset points to the F0 itself, one past the one-byte delta. The last packet
  // holds only 02, so its F7 was supplied by the reader.
  const Expect expected[] = {{0, 0, kFirstEvent + 1, false},
                             {1, 8, secondTrack + 1, false},
                             {0, 16, kFirstEvent + 6, true}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got.Messages[i].Track, expected[i].track);
    EXPECT_EQ(got.Messages[i].Tick, expected[i].tick);
    EXPECT_EQ(got.Messages[i].Offset, expected[i].offset);
    EXPECT_EQ(got.Messages[i].EndSupplied, expected[i].supplied);
  }
}

TEST(ReadMidiFile, TimesMessagesByTheTempoMap) {
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::int64_t> micros;
  };
  // The delta 0x60 is 96 ticks, one beat at the division of 96 used below. A length of 1 holds
  // just the F7, so each message is F0 F7.
  const Bytes dumpsAt0And96And192{0x00, 0xF0, 0x01, 0xF7, 0x60, 0xF0, 0x01, 0xF7,
                                  0x60, 0xF0, 0x01, 0xF7};
  // Without a tempo event a beat lasts 500000 µs. In the second row the first beat runs at that
  // speed and the next at 0x03D090 = 250000, which gives 750000. In format 2 the second track
  // starts again from zero and from the default tempo. For SMPTE, E7 is -25 and 28 is 40, so a
  // second has 1000 ticks, and 87 68 is 7 * 128 + 104 = 1000 ticks.
  const Case cases[] = {
      {"no tempo event: 120 beats a minute",
       Cat({Header(0, 1, 96), Track(Cat({dumpsAt0And96And192, kEnd}))}),
       {0, 500000, 1000000}},
      {"a tempo change in the first track governs the second (format 1)",
       Cat({Header(1, 2, 96),
            Track(Cat({{0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}, kEnd})),  // 250 000 at 96
            Track(Cat({dumpsAt0And96And192, kEnd}))}),
       {0, 500000, 750000}},
      {"each format 2 track keeps its own tempo",
       Cat({Header(2, 2, 96),
            Track(Cat({{0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x60, 0xF0, 0x01, 0xF7}, kEnd})),
            Track(Cat({{0x60, 0xF0, 0x01, 0xF7}, kEnd}))}),
       {250000, 500000}},
      {"SMPTE division: 25 frames of 40 ticks, a tick a millisecond",
       Cat({Header(0, 1, 0xE728), Track(Cat({{0x00, 0xF0, 0x01, 0xF7, 0x87, 0x68, 0xF0, 0x01,
                                              0xF7},
                                             kEnd}))}),
       {0, 1000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MidiFileContents got = ReadMidiFile(c.file);
    EXPECT_TRUE(got.Sound());
    std::vector<std::int64_t> micros;
    for (const MidiFileMessage& m : got.Messages) micros.push_back(m.Micros);
    EXPECT_EQ(micros, c.micros);
  }
}

// --- Writing --------------------------------------------------------------------------------

TEST(WriteMidiFile, WritesOneTrackWithTempoDumpsAndTheEnd) {
  const std::vector<Bytes> messages{{0xF0, 0x10, 0x06, 0x01, 0xF7}, {0xF0, 0x7E, 0xF7}};
  // A division of 500 with a beat of 0x07A120 = 500000 µs makes one tick a millisecond. The SysEx
  // length leaves out the F0 but counts the F7, so five bytes are written with length 4. Waits
  // round up: 21.6 ms becomes 22 ticks and 20.96 ms becomes 21.
  const Bytes expected = Cat({Header(0, 1, 500),
                              Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                                     0x00, 0xF0, 0x04, 0x10, 0x06, 0x01, 0xF7,
                                     22, 0xF0, 0x02, 0x7E, 0xF7,  // 1.6 ms wire + 20 ms gap
                                     21, 0xFF, 0x2F, 0x00})});    // 0.96 ms + 20 ms
  EXPECT_EQ(Hex(WriteMidiFile(messages)), Hex(expected));
}

TEST(WriteMidiFile, SpacesMessagesByWireTimeAndGapRoundedUpToTicks) {
  // Only the size matters here: 10 bytes at 320 µs are 3200 µs.
  const Bytes ten(10, 0x00);
  const Bytes dump = Cat({{0xF0}, Bytes(273, 0x01), {0xF7}});  // 275 bytes: 88 ms on the wire
  struct Case {
    const char* name;
    std::vector<Bytes> messages;
    std::int64_t gap;
    std::vector<std::int64_t> starts;
  };
  // Each wait is rounded up by itself: 3.2 ms twice gives 4000 and 8000, whereas rounding the sum
  // of 6.4 ms would give 7000. An empty message adds neither wire time nor gap, so 3.2 + 1 ms
  // becomes 5000 and the message behind the empty one starts there too.
  const Case cases[] = {
      {"default gap", {dump, dump, dump}, kMidiFileGapMicros, {0, 108000, 216000}},
      {"no gap: 3.2 ms of wire waits 4 ms", {ten, ten, ten}, 0, {0, 4000, 8000}},
      {"an empty message takes no time", {ten, {}, ten}, 1000, {0, 5000, 5000}},
      {"a gap below zero counts as none", {ten, ten}, -50000, {0, 4000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MidiFileOptions options{.GapMicros = c.gap};
    EXPECT_EQ(MidiFileStartTimes(c.messages, options), c.starts);
  }
}

TEST(WriteMidiFile, WritesAnythingButAWholeSysExUnchangedAsAnEscape) {
  // A SysEx without its end, a program change and nothing at all. None is a whole SysEx, so none
  // may be written as an F0 event.
  const std::vector<Bytes> messages{{0xF0, 0x01, 0x02}, {0xC0, 0x05}, {}};
  const Bytes file = WriteMidiFile(messages);
  // The 7 steps over the tempo event 00 FF 51 03 07 A1 20 that opens the track.
  const Bytes events(file.begin() + kFirstEvent + 7, file.end());
  // An escape's length counts every byte of the message, the F0 included. The empty message leaves
  // no event: the end of track follows 21 ticks after the program change, 0.64 + 20 ms rounded up.
  EXPECT_EQ(Hex(events), Hex({0x00, 0xF7, 0x03, 0xF0, 0x01, 0x02, 21, 0xF7, 0x02, 0xC0, 0x05,
                              21, 0xFF, 0x2F, 0x00}));
}

// --- Both ways ------------------------------------------------------------------------------

std::vector<Bytes> SplitOnF0F7(const Bytes& stream) {
  std::vector<Bytes> out;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    // Bytes outside a message are passed over, so the stream may hold other data between dumps.
    if (stream[i] != 0xF0) continue;
    std::size_t j = i;
    while (j < stream.size() && stream[j] != 0xF7) ++j;
    // A last message without its F7 is dropped, not completed.
    if (j == stream.size()) break;
    out.emplace_back(stream.begin() + i, stream.begin() + j + 1);
    // Goes on from the F7 just copied; the loop's own step then moves past it.
    i = j;
  }
  return out;
}

TEST(MidiFileRoundTrip, ABankOfPatchDumpsReadsBackByteForByteWithSafeGaps) {
  REQUIRE_FIXTURE(bank, "m1000-bank0.syx");
  const std::vector<Bytes> dumps = SplitOnF0F7(bank);
  ASSERT_EQ(dumps.size(), 100u);

  const MidiFileContents got = ReadMidiFile(WriteMidiFile(dumps));
  EXPECT_TRUE(got.Sound());
  EXPECT_EQ(got.Format, 0);
  ASSERT_EQ(got.Messages.size(), dumps.size());
  // Uses the same default options as the WriteMidiFile call above, so the times read back must
  // equal the plan exactly.
  const std::vector<std::int64_t> planned = MidiFileStartTimes(dumps);
  for (std::size_t i = 0; i < dumps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got.Messages[i].Bytes, dumps[i]);
    EXPECT_FALSE(got.Messages[i].EndSupplied);
    EXPECT_EQ(got.Messages[i].Micros, planned[i]);
    if (i > 0) {
      // The whole-tick starts may only lengthen a pause: the distance must cover the previous
      // dump's wire time at 320 µs a byte and the full 20 ms.
      EXPECT_GE(got.Messages[i].Micros - got.Messages[i - 1].Micros,
                static_cast<std::int64_t>(dumps[i - 1].size()) * 320 + 20000);
    }
  }
  // 275 bytes at 320 µs and 20 ms: exactly 108 ms a dump.
  EXPECT_EQ(got.Messages.back().Micros, 99 * 108000);
}

TEST(MidiFileRoundTrip, EveryCutOfAFileKeepsTheWholeMessagesBeforeTheCut) {
  const std::vector<Bytes> messages{
      {0xF0, 0x10, 0x06, 0x01, 0x02, 0xF7}, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, {0xF0, 0xF7}};
  const Bytes file = WriteMidiFile(messages);
  // Stops one short of the full size, which is checked after the loop. Size 0 is an empty file,
  // and even a cut right behind the header must be reported, since the header announces a track.
  for (std::size_t size = 0; size < file.size(); ++size) {
    SCOPED_TRACE(size);
    const MidiFileContents got = ReadMidiFile(std::span(file).first(size));
    EXPECT_FALSE(got.Errors.empty());
    // Guards the indexing below. The messages found must be the first ones written, in order and
    // unshortened: a dump that the cut runs through may not turn up with a supplied end.
    ASSERT_LE(got.Messages.size(), messages.size());
    for (std::size_t i = 0; i < got.Messages.size(); ++i)
      EXPECT_EQ(got.Messages[i].Bytes, messages[i]);
  }
  EXPECT_EQ(ReadMidiFile(file).Messages.size(), messages.size());
}

TEST(MidiFileRoundTrip, DamagedBytesNeverYieldAnythingButWholeMessages) {
  const Bytes dump = Cat({{0xF0}, Bytes(40, 0x22), {0xF7}});
  const Bytes file = WriteMidiFile(std::vector<Bytes>{dump, dump, dump, dump});
  // The fixed seed gives the same damage in each run, so a failing round can be repeated.
  std::mt19937 random(13);
  for (int round = 0; round < 2000; ++round) {
    Bytes damaged = file;
    const int flips = 1 + static_cast<int>(random() % 4);
    // A byte may be hit twice or get its old value back, so a round can leave the file as it was.
    // For that reason nothing below demands an error.
    for (int f = 0; f < flips; ++f)
      damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    const MidiFileContents got = ReadMidiFile(damaged);
    for (const MidiFileMessage& m : got.Messages) {
      // Stops the test before front() and back() are used on an empty message, and makes sure they
      // are two different bytes.
      ASSERT_GE(m.Bytes.size(), 2u);
      EXPECT_EQ(m.Bytes.front(), 0xF0);
      EXPECT_EQ(m.Bytes.back(), 0xF7);
      // A message starts at a byte that exists, while an error may also sit at the very end of the
      // file, hence the looser bound for errors.
      EXPECT_LT(m.Offset, damaged.size());
    }
    for (const MidiFileError& e : got.Errors) EXPECT_LE(e.Offset, damaged.size());
  }
}

}  // namespace
}  // namespace talvo
