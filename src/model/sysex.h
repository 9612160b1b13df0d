// To add a dump kind: add it to DumpKind, give it a row in kDumpFormats (opcode, number byte
// range, size) and the checker knows it; add a good and a bad case of it to the table in
// tests/sysex_test.cpp.
//
// Oberheim System Exclusive as the Matrix-6 and Matrix-1000 speak it, in one place: the header
// bytes and opcodes, the dump kinds with their sizes, a splitter that cuts a byte stream into
// messages, and a checker that says whether a message is a sound dump and, if not, what is
// wrong with it and where. Pure data and functions; no screen, no MIDI port.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/midi_bytes.h"

namespace talvo {

// --- Header ---------------------------------------------------------------------------------
// F0 10 06 opcode ...: System Exclusive, Oberheim's id, the Matrix device byte.
inline constexpr std::uint8_t kOberheimId = 0x10;
inline constexpr std::uint8_t kMatrixDevice = 0x06;
inline constexpr std::uint8_t kModeSelectDevice = 0x02;  // mode select travels as F0 10 02 0D
inline constexpr std::array<std::uint8_t, 3> kMatrixHeader{kSysExStart, kOberheimId,
                                                           kMatrixDevice};

inline constexpr std::uint8_t kOpPatch = 0x01;           // single patch dump
inline constexpr std::uint8_t kOpSplit = 0x02;           // split dump (Matrix-6)
inline constexpr std::uint8_t kOpMaster = 0x03;          // master dump
inline constexpr std::uint8_t kOpRequest = 0x04;         // dump request: type, number
inline constexpr std::uint8_t kOpGroupMode = 0x07;       // Matrix-1000 group mode: units, unit
inline constexpr std::uint8_t kOpBankSelectLock = 0x0A;  // Matrix-1000 bank select and lock
inline constexpr std::uint8_t kOpBankUnlock = 0x0C;      // Matrix-1000 bank unlock
inline constexpr std::uint8_t kOpModeSelect = 0x0D;      // with device 02: 1 patch, 2 split mode
inline constexpr std::uint8_t kOpStoreEditBuffer = 0x0E;  // Matrix-1000: file the edit buffer

// Byte 4 of a dump: the patch or split number, or for a master dump its format byte.
inline constexpr std::size_t kDumpNumberOffset = 4;
// The data bytes follow as nibble pairs (low nibble first), then the checksum and F7.
inline constexpr std::size_t kDumpDataOffset = 5;

// --- Dump kinds -----------------------------------------------------------------------------
inline constexpr std::size_t kPatchDumpSize = 275;
inline constexpr std::size_t kSplitDumpSize = 43;
inline constexpr std::size_t kMatrix6MasterSize = 479;
inline constexpr std::size_t kMatrix1000MasterSize = 351;
inline constexpr std::uint8_t kMatrix6MasterFormat = 0x02;
inline constexpr std::uint8_t kMatrix1000MasterFormat = 0x03;

enum class DumpKind : std::uint8_t { Patch, Split, Matrix6Master, Matrix1000Master };

struct DumpFormat {
  DumpKind kind;
  std::uint8_t opcode;
  std::uint8_t lowestNumber, highestNumber;  // the range of byte 4
  std::size_t size;                          // F0 through F7
  std::string_view name;
  // Data bytes (nibble pairs) between the number byte and the checksum.
  constexpr int DataBytes() const { return static_cast<int>((size - kDumpDataOffset - 2) / 2); }
};

inline constexpr std::array<DumpFormat, 4> kDumpFormats{{
    {DumpKind::Patch, kOpPatch, 0, 99, kPatchDumpSize, "patch"},
    {DumpKind::Split, kOpSplit, 0, 49, kSplitDumpSize, "split"},
    {DumpKind::Matrix6Master, kOpMaster, kMatrix6MasterFormat, kMatrix6MasterFormat,
     kMatrix6MasterSize, "Matrix-6 master"},
    {DumpKind::Matrix1000Master, kOpMaster, kMatrix1000MasterFormat, kMatrix1000MasterFormat,
     kMatrix1000MasterSize, "Matrix-1000 master"},
}};

constexpr const DumpFormat& FormatOf(DumpKind kind) {
  for (const DumpFormat& f : kDumpFormats)
    if (f.kind == kind) return f;
  return kDumpFormats.front();  // every kind has its row
}
constexpr std::size_t DumpSize(DumpKind kind) { return FormatOf(kind).size; }

// The first bytes of a dump of each kind, for building one.
inline constexpr std::array<std::uint8_t, 4> kPatchDumpHeader{kSysExStart, kOberheimId,
                                                              kMatrixDevice, kOpPatch};
inline constexpr std::array<std::uint8_t, 4> kSplitDumpHeader{kSysExStart, kOberheimId,
                                                              kMatrixDevice, kOpSplit};
inline constexpr std::array<std::uint8_t, 5> kMatrix6MasterHeader{
    kSysExStart, kOberheimId, kMatrixDevice, kOpMaster, kMatrix6MasterFormat};

// The size of a master dump by its format byte: 351 bytes for 03 (Matrix-1000), else 479.
constexpr std::size_t MasterDumpSizeOf(std::uint8_t formatByte) {
  return formatByte == kMatrix1000MasterFormat ? kMatrix1000MasterSize : kMatrix6MasterSize;
}

// True when bytes begin with F0 10 06.
bool HasMatrixHeader(std::span<const std::uint8_t> bytes);
// The kind the header of a message names (F0 10 06, a dump opcode; for a master dump the format
// byte, or else the length, tells which), whatever else is wrong with it.
std::optional<DumpKind> KindOfHeader(std::span<const std::uint8_t> message);
// The checksum of count data bytes whose nibble pairs (low + 16 * high) start at first: their
// sum modulo 256 with bit 7 cleared. Patch, split and master dumps all use it.
std::uint8_t NibbleChecksum(std::span<const std::uint8_t> dump, std::size_t first, int count);
// The checksum a complete dump should carry in its last but one byte: NibbleChecksum of the
// data bytes from offset 5 to just before the checksum.
std::uint8_t DumpChecksum(std::span<const std::uint8_t> dump);

// --- Checker --------------------------------------------------------------------------------
enum class DumpDefect : std::uint8_t {
  None,
  NotSysEx,        // the first byte is not F0
  OtherMaker,      // byte 1 is not Oberheim's id 10h
  OtherDevice,     // byte 2 is not the Matrix device 06h
  NotADump,        // the opcode is no dump's (a request, a command, ...)
  StatusInside,    // a status byte (an F7, a real-time byte, ...) before the last byte
  WrongLength,     // not the size of its kind (also: too short to hold a header)
  NoEnd,           // the last byte is not F7
  NumberOutOfRange,  // byte 4 outside its kind's range
  BadNibble,       // a data byte above 0Fh
  BadChecksum,     // the checksum does not match the data
};

struct DumpCheck {
  DumpDefect defect = DumpDefect::None;
  std::size_t offset = 0;         // where in the message the defect is
  std::optional<DumpKind> kind;   // what the header names, when it names a dump
  bool Ok() const { return defect == DumpDefect::None; }
};

// Judges one whole message (F0 through F7, real-time bytes removed) in this order: header,
// status bytes inside, length, F7 at the end, number byte, nibbles, checksum; the first defect
// found is reported.
DumpCheck CheckDump(std::span<const std::uint8_t> message);
// "wrong checksum" and the like, for reports.
std::string_view DefectText(DumpDefect defect);

// --- Splitter -------------------------------------------------------------------------------
enum class MessageEnd : std::uint8_t {
  Complete,     // F7 for System Exclusive; its length for any other message
  Interrupted,  // a new status byte (F0 included) came first
  Unfinished,   // the stream ended first
  TooLong,      // System Exclusive reached the splitter's limit; the rest up to the next
                // status byte is dropped
  Stray,        // no message: a run of bytes that belong to none (only when asked for);
                // offset is its first byte, rawLength counts its bytes, real-time ones not
};

struct StreamMessage {
  std::vector<std::uint8_t> bytes;  // real-time bytes removed
  std::size_t offset = 0;           // position of its first byte in the stream
  std::size_t rawLength = 0;        // stream bytes from its first to its last, real-time included
  MessageEnd end = MessageEnd::Complete;
  bool IsSysEx() const { return !bytes.empty() && bytes.front() == kSysExStart; }
  bool IsStray() const { return end == MessageEnd::Stray; }
  bool Truncated() const { return end != MessageEnd::Complete; }
};

// Cuts a stream into messages one byte at a time, for readers that act on each message as it
// ends. Real-time bytes are skipped inside and between messages; data bytes that belong to no
// message are dropped (running status is honoured for channel messages).
class MessageSplitter {
 public:
  // longest: the most bytes a System Exclusive message may have (0: no limit).
  // reportStray: bytes that belong to no message come out as Stray runs, in stream order.
  explicit MessageSplitter(std::size_t longest = 0, bool reportStray = false)
      : longest_(longest), reportStray_(reportStray) {}
  void Feed(std::uint8_t byte);
  // The same for a piece of the stream; the data of an open System Exclusive message is
  // taken in runs, so a file is split at the speed it is read.
  void Feed(std::span<const std::uint8_t> bytes);
  // The stream has ended: a message still open comes out as Unfinished.
  void Finish();
  // The next message that has ended, oldest first.
  std::optional<StreamMessage> Take();
  // Gives back the bytes of a message taken (or any buffer): the next messages are built in
  // such buffers, so a long stream is split without an allocation a message.
  void Recycle(std::vector<std::uint8_t>&& bytes);

 private:
  void Emit(MessageEnd end);
  void Drop(std::size_t at);        // a byte that belongs to no message
  void EndStrayRun();
  std::vector<std::uint8_t> FreshBuffer();

  std::size_t longest_;
  bool reportStray_ = false;
  std::size_t strayFirst_ = 0, strayCount_ = 0;  // the run of stray bytes still open
  std::size_t position_ = 0;  // of the next byte fed
  std::size_t last_ = 0;      // position of the last byte of the open message
  std::optional<StreamMessage> open_;
  std::uint8_t running_ = 0;  // running status, 0 when none
  bool dropping_ = false;     // after a TooLong message, until the next status byte
  // Messages ended and not yet taken, from next_ on: a reader takes them a few at a time, so a
  // vector emptied now and then serves where a deque would allocate a block every few messages.
  std::vector<StreamMessage> done_;
  std::size_t next_ = 0;
  std::vector<std::vector<std::uint8_t>> spare_;  // buffers given back, for the next messages
};

// The whole stream at once.
std::vector<StreamMessage> SplitStream(std::span<const std::uint8_t> stream,
                                       std::size_t longest = 0);

}  // namespace talvo
