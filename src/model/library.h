// The library in memory: one 30404-byte image of the synthesizer's own dumps (100 patches, a
// spare area, 50 splits, the master), the patch being edited in unpacked form, the decoded
// names, and the selection. Pure data and conversions; no screen, no MIDI.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/sysex.h"

namespace talvo {

inline constexpr std::size_t kBankImageSize = 30404;
inline constexpr std::size_t kMasterAreaSize = kMatrix6MasterSize;  // room for either master
inline constexpr int kPatchCount = 100;
inline constexpr int kSplitCount = 50;

inline constexpr std::size_t kPatchesOffset = 0;
inline constexpr std::size_t kSpareOffset = 27500;
inline constexpr std::size_t kSplitsOffset = 27775;
inline constexpr std::size_t kMasterOffset = 29925;

constexpr std::size_t PatchOffset(int n) { return kPatchesOffset + kPatchDumpSize * n; }
constexpr std::size_t SplitOffset(int n) { return kSplitsOffset + kSplitDumpSize * n; }

using BankImage = std::array<std::uint8_t, kBankImageSize>;
using PatchDump = std::array<std::uint8_t, kPatchDumpSize>;
using MasterDump = std::array<std::uint8_t, kMasterAreaSize>;

struct ParamEntry {
  std::int16_t Min = 0;
  std::int16_t Value = 0;
  std::int16_t Max = 0;
  std::int16_t Saved = 0;
};
inline constexpr int kParamEntries = 131;
using PatchValueTable = std::array<ParamEntry, kParamEntries>;

// Names as CP437 bytes; an entry no dump names holds A8h in every position.
inline constexpr std::uint8_t kNoNameChar = 0xA8;
using PatchName = std::array<std::uint8_t, 8>;
using SplitName = std::array<std::uint8_t, 6>;
using PatchNameTable = std::array<PatchName, kPatchCount>;
using SplitNameTable = std::array<SplitName, kSplitCount>;

struct LibraryState {
  BankImage EditBank{};
  PatchDump PatchBuffer{};
  int PatchBufferSlot = 0;  // the slot PatchBuffer was unpacked from; PackPatch stores there
  PatchValueTable PatchValues{};
  PatchNameTable PatchNames{};
  SplitNameTable SplitNames{};
  int CurrentPatch = 0;
  int PreviousPatch = 0;
  std::string LibraryName = " ";  // a single blank: no library loaded
  bool LibraryModified = false;
  MasterDump MasterImage{};

  bool Loaded() const { return LibraryName != " "; }
};

// --- The library file's own test ----------------------------------------------------------
// Why a library record (a .TAV file, or an image about to become one) would be refused by the
// load, or nullopt when it would be taken: it must be a whole image whose slot 0 begins with
// F0 10 06. Load, save, the recovery file and the command line all judge by this one test, so
// that nothing is written that cannot be read back. The reason reads on after "cannot be
// loaded: " ("slot 0 holds no patch dump").
std::optional<std::string> LibraryImageFault(std::span<const std::uint8_t> record);

// --- Patch dump layout ---------------------------------------------------------------------
// F0 10 06 01, number, 8 name characters and 126 parameter bytes as nibble pairs (low nibble
// first), checksum, F7.
inline constexpr std::size_t kDumpNameOffset = kDumpDataOffset;
inline constexpr std::size_t kPatchParamOffset = 21;
inline constexpr std::size_t kPatchChecksumOffset = 273;
inline constexpr std::size_t kPatchEndOffset = 274;
inline constexpr int kPatchNameLength = 8;
inline constexpr int kSplitNameLength = 6;
inline constexpr int kPatchDataBytes = FormatOf(DumpKind::Patch).DataBytes();  // name and parameters
inline constexpr int kPatchParamBytes = 126;

// The parameter number held by each of the first 96 parameter bytes of a patch dump; the bus
// entries 100..129 follow in entry order.
inline constexpr int kDumpOrderSize = 96;
inline constexpr int kFirstBusEntry = 100;
inline constexpr int kLastBusEntry = 129;
inline constexpr std::array<std::uint8_t, kDumpOrderSize> kDumpOrder{
    48, 0,  5,  3,  7,  6,  10, 15, 13, 17, 16, 12,  // bytes 0..11
    20, 8,  9,  18, 19, 2,  21, 24, 25, 26, 30, 27,  // 12..23
    44, 46, 47, 80, 86, 87, 82, 83, 88, 84, 90, 96,  // 24..35
    97, 92, 93, 98, 94, 57, 50, 51, 52, 53, 54, 55,  // 36..47
    59, 58, 67, 60, 61, 62, 63, 64, 65, 69, 68, 77,  // 48..59
    70, 71, 72, 73, 74, 75, 79, 78, 33, 34, 35, 36,  // 60..71
    37, 38, 40, 41, 42, 43, 1,  4,  11, 14, 22, 23,  // 72..83
    28, 29, 56, 66, 76, 85, 95, 45, 31, 32, 81, 91,  // 84..95
};

// The PatchValues entry held by parameter byte b (0..125) of a patch dump.
constexpr int DumpEntry(int b) {
  return b < kDumpOrderSize ? kDumpOrder[b] : kFirstBusEntry + b - kDumpOrderSize;
}

// --- Nibble pairs and checksums ------------------------------------------------------------

// The data byte whose nibble pair starts at offset: low + 16 * high, the bytes combined without
// masking, as the instrument's own format defines it.
int ReadDataByte(std::span<const std::uint8_t> dump, std::size_t offset);
// The same, read as a signed 8-bit value (above 127 stands for value - 256).
int ReadSignedDataByte(std::span<const std::uint8_t> dump, std::size_t offset);
// Stores value as a nibble pair, low nibble first; a negative value is stored as value + 256.
// Only the low eight bits are kept, so no nibble byte can exceed 0Fh and break the message.
void WriteDataByte(std::span<std::uint8_t> dump, std::size_t offset, int value);
// NibbleChecksum, the checksum of patch, split and master dumps, is in model/sysex.h.
// The checksum a 275-byte patch dump should carry at offset 273.
std::uint8_t PatchChecksum(std::span<const std::uint8_t> dump);
// A whole single-patch message: 275 bytes, header F0 10 06 01, F7 last. The number byte and
// the checksum are not judged here (see PatchChecksumOk).
bool IsPatchDump(std::span<const std::uint8_t> bytes);
bool PatchChecksumOk(std::span<const std::uint8_t> dump);

// --- Name code -----------------------------------------------------------------------------
// A name character travels as a pair of nibble bytes (low, high); the high nibbles 4 and 5 are
// stored as 0 and 1, so the letters need no more than six bits.
struct NameCode {
  std::uint8_t Low = 0;
  std::uint8_t High = 0;
  bool operator==(const NameCode&) const = default;
};
NameCode EncodeNameChar(std::uint8_t c);
std::uint8_t DecodeNameChar(std::uint8_t low, std::uint8_t high);
// Decodes out.size() characters from the nibble pairs at the start of pairs.
void DecodeName(std::span<const std::uint8_t> pairs, std::span<std::uint8_t> out);
// Encodes name into the nibble pairs at the start of pairs (2 bytes a character).
void EncodeName(std::span<const std::uint8_t> name, std::span<std::uint8_t> pairs);
// A name as CP437 text, for writing on the screen.
std::string NameText(std::span<const std::uint8_t> name);

// --- The patch being edited ----------------------------------------------------------------

// Unpacks the parameter bytes of dump into Value and Saved of values (entries in kDumpOrder
// and 100..129; the others are left alone).
void DecodePatchValues(std::span<const std::uint8_t> dump, PatchValueTable& values);
// Packs the Value fields into the parameter bytes of dump and renews its checksum.
void EncodePatchValues(const PatchValueTable& values, std::span<std::uint8_t> dump);

// Copies slot n (0..99) of EditBank into PatchBuffer, remembers n as PatchBufferSlot and
// unpacks the dump into PatchValues.
void UnpackPatch(LibraryState& library, int n);
// Packs PatchValues into PatchBuffer with a fresh checksum and stores it into the slot it was
// unpacked from (see library.cpp for why not the slot its number byte names).
void PackPatch(LibraryState& library);
// Decodes the names of all patch dumps, filing each under its number byte; an entry no dump
// names holds A8h in every position. A number byte above 99 names no entry.
void ExtractPatchNames(const BankImage& bank, PatchNameTable& names);
// The same for the 50 split dumps; a number byte above 49 names no entry.
void ExtractSplitNames(const BankImage& bank, SplitNameTable& names);
// Stores a typed name (padded with blanks to 8 characters, cut after 8) in PatchBuffer, packs
// the patch into EditBank, rebuilds PatchNames and marks the library modified. The name prompt
// calls it after the user ends the input with Enter; typed holds CP437 bytes as entered.
void StoreNameInBuffer(LibraryState& library, std::string_view typed);

}  // namespace talvo
