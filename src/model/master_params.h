// The master dump in its two layouts (Matrix-6: 479 bytes, format byte 02; Matrix-1000: 351
// bytes, format byte 03), the descriptors of their parameters, the value tables the master
// editor works on, and the conversions between the master area of the library and the tables.
// Pure data and conversions; no screen, no MIDI.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/library.h"
#include "model/sysex.h"

namespace talvo {

// --- Dump layouts --------------------------------------------------------------------------
// F0 10 06 03, the format byte, the data bytes as nibble pairs (low nibble first), checksum,
// F7. A Matrix-1000 dump fills the first 351 bytes of the 479-byte master area; the last 128
// bytes of the area are then no part of it and are never changed here.
// The header and format-byte constants are the SysEx module's; these name the master's places.
inline constexpr std::array<std::uint8_t, 4> kMasterDumpHeader{kSysExStart, kOberheimId,
                                                               kMatrixDevice, kOpMaster};
inline constexpr std::size_t kMasterFormatOffset = kDumpNumberOffset;
inline constexpr std::size_t kMasterDataOffset = kDumpDataOffset;
inline constexpr int kMatrix6MasterDataCount = 236;
inline constexpr int kMatrix1000MasterDataCount = 172;
static_assert(kMasterDataOffset + 2 * kMatrix6MasterDataCount + 2 == kMasterAreaSize);
static_assert(kMasterDataOffset + 2 * kMatrix1000MasterDataCount + 2 == kMatrix1000MasterSize);

using Master1000Dump = std::array<std::uint8_t, kMatrix1000MasterSize>;

// Which master dump an area holds. None: no whole master message (a zero-filled area, a wrong
// header, a missing F7 where the format byte says the message ends, or a byte of 80h or more
// inside it) -- such an area must be neither edited nor sent.
enum class MasterLayout : std::uint8_t { None, Matrix6, Matrix1000 };

// The layout of the dump held in area (the master area, 479 bytes, or any longer span that
// starts with it). The format byte 03 means Matrix-1000; any other value below 80h Matrix-6.
MasterLayout HeldMasterLayout(std::span<const std::uint8_t> area);
inline bool HoldsMasterDump(std::span<const std::uint8_t> area) {
  return HeldMasterLayout(area) != MasterLayout::None;
}
// The length of the message of a layout: 479, 351, or 0 for None. Sending the master sends
// this many bytes from the start of the area.
std::size_t MasterDumpSize(MasterLayout layout);

// The master area of an image.
std::span<std::uint8_t, kMasterAreaSize> MasterArea(BankImage& bank);
std::span<const std::uint8_t, kMasterAreaSize> MasterArea(const BankImage& bank);

// --- Descriptors ---------------------------------------------------------------------------

// How a master value is shown.
enum class MasterForm : std::uint8_t {
  Nothing,        // not shown (unlabelled bytes, group-flag bytes, entry 99)
  Number,         // plain signed decimal
  Channel,        // value + 1: a stored 0..15 is channel 1..16
  Switch,         // "Off" for 0, "On " otherwise (a Matrix-6 keeps -1 for on)
  VibratoWave,    // VibratoWaveTexts
  VibratoSource,  // VibratoSourceTexts
  VelocityScale,  // VelocityScaleTexts
  PatchNumber,    // two digits with a leading zero (the Matrix-6 patch map)
};

inline constexpr std::array<std::string_view, 6> VibratoWaveTexts{
    "Triangle", "Up Saw", "Down Saw", "Square", "Random", "Noise"};
inline constexpr std::array<std::string_view, 3> VibratoSourceTexts{"Off", "Lever 2", "Pedal 1"};
inline constexpr std::array<std::string_view, 3> VelocityScaleTexts{"Linear", "Exponen1",
                                                                    "Exponen2"};

// One value table entry's descriptor. An entry that holds no parameter has the empty label,
// range 0 to 0 and form Nothing.
struct MasterParamInfo {
  std::string_view Label;
  std::int16_t Min = 0;
  std::int16_t Max = 0;
  MasterForm Form = MasterForm::Nothing;
  int DataByte = -1;  // its data byte in the dump; -1 for none (entry 99 collects four)
};

// Matrix-6 value table: 0..57 the master parameters, 99 the collector of the four data bytes
// that hold no parameter (always packed as 0), 100 + n the patch map "In" of row n, 200 + n
// its "Out" (n = 0..99).
inline constexpr int kMaster6Entries = 300;
inline constexpr int kMaster6ParamEntries = 58;
inline constexpr int kMaster6UnusedEntry = 99;
inline constexpr int kPatchMapRows = 100;
inline constexpr int kPatchMapInEntry = 100;
inline constexpr int kPatchMapOutEntry = 200;
constexpr int PatchMapInEntry(int row) { return kPatchMapInEntry + row; }
constexpr int PatchMapOutEntry(int row) { return kPatchMapOutEntry + row; }

// The Matrix-6 entry held by each of the first 36 data bytes; data byte k >= 36 holds entry
// k + 64 (the patch map).
inline constexpr int kMaster6DumpMapSize = 36;
inline constexpr std::array<std::uint8_t, kMaster6DumpMapSize> kMaster6DumpMap{
    99, 30, 33, 32, 31, 34, 35, 36, 55, 40, 41, 0,   // data bytes 0..11
    1,  2,  3,  4,  5,  6,  7,  8,  9,  42, 43, 53,  // 12..23
    57, 17, 56, 99, 44, 13, 99, 14, 12, 15, 99, 18,  // 24..35
};
constexpr int Master6EntryOfDataByte(int k) {
  return k < kMaster6DumpMapSize ? kMaster6DumpMap[k]
                                 : k + (kPatchMapInEntry - kMaster6DumpMapSize);
}

// The descriptor of Matrix-6 entry n (0..299) and of Matrix-1000 data byte i (0..171); an
// index outside the table gets the empty descriptor.
const MasterParamInfo& Master6Descriptor(int n);
const MasterParamInfo& Master1000Descriptor(int i);

// The display text of value in a form. A list value outside its list, and a patch number
// outside 0..99, are shown in plain decimal: never a read past the list, and the user sees
// the stored number rather than a made-up text. Nothing gives "".
std::string MasterValueText(MasterForm form, int value);

// --- Group-mode flags (Matrix-1000) ----------------------------------------------------------
// One bit for each patch 000..999: bit (p mod 8) of data byte 36 + p div 8. Data bytes 36 to
// 160 hold exactly these 1000 bits; the functions below reach no other byte.
inline constexpr int kGroupPatchCount = 1000;
inline constexpr int kFirstGroupByte = 36;
inline constexpr int kLastGroupByte = kFirstGroupByte + kGroupPatchCount / 8 - 1;  // 160
constexpr bool IsGroupPatch(int patch) { return patch >= 0 && patch < kGroupPatchCount; }
constexpr int GroupFlagByte(int patch) { return kFirstGroupByte + patch / 8; }
constexpr std::uint8_t GroupFlagMask(int patch) {
  return static_cast<std::uint8_t>(1u << (patch % 8));
}

// A group page shows the flags of up to 20 data bytes from its start byte (36, 56, ... 156):
// 160 patches, the last page only the 40 patches 960..999. Any other start byte shows the
// first page, so no page can reach past patch 999.
inline constexpr int kGroupPageBytes = 20;
inline constexpr int kGroupPagePatches = 8 * kGroupPageBytes;
constexpr int GroupPageStartOf(int startByte) {
  return startByte >= kFirstGroupByte && startByte <= kLastGroupByte &&
                 (startByte - kFirstGroupByte) % kGroupPageBytes == 0
             ? startByte
             : kFirstGroupByte;
}
constexpr int NextGroupPageStart(int startByte) {
  return GroupPageStartOf(GroupPageStartOf(startByte) + kGroupPageBytes);
}
constexpr int GroupPageFirstPatch(int startByte) {
  return 8 * (GroupPageStartOf(startByte) - kFirstGroupByte);
}
// The number of patches on the page: 160, or 40 on the page of byte 156.
constexpr int GroupPagePatchCount(int startByte) {
  const int left = kGroupPatchCount - GroupPageFirstPatch(startByte);
  return left < kGroupPagePatches ? left : kGroupPagePatches;
}

// --- Value tables --------------------------------------------------------------------------

// A value with its range: minimum, value, maximum.
struct MasterEntry {
  std::int16_t Min = 0;
  std::int16_t Value = 0;
  std::int16_t Max = 0;
};
using Master6Table = std::array<MasterEntry, kMaster6Entries>;
using Master1000Table = std::array<MasterEntry, kMatrix1000MasterDataCount>;

// What the master editor works on; MasterImage (the Matrix-6 working copy) is in LibraryState.
struct MasterState {
  Master6Table Master6Values{};
  Master1000Table Master1000Values{};
  Master1000Dump Master1000Image{};
};

// Sets Min and Max of both tables from the descriptors; values are left alone.
void InitMasterTables(MasterState& master);

// Master area -> MasterImage -> Master6Values (ranges included). Entries 0..57 are brought
// into their ranges; the patch map is stored unchecked. Whatever the area holds is decoded.
void UnpackMaster6(LibraryState& library, MasterState& master);
// Master area -> Master1000Image -> Master1000Values (ranges included). The labelled entries
// are brought into their ranges here, so the table only ever holds what may be shown and sent;
// the group flags and the unlabelled bytes are carried as they are.
void UnpackMaster1000(const LibraryState& library, MasterState& master);

// Master6Values -> MasterImage with a fresh checksum and F7 -> master area. Refused (false,
// nothing changed) unless the area holds a Matrix-6 dump: the other layout's message would be
// corrupted.
bool PackMaster6(LibraryState& library, MasterState& master);
// Master1000Values -> Master1000Image with a fresh checksum and F7 -> the first 351 bytes of
// the master area. Refused (false, nothing changed) unless the area holds a Matrix-1000 dump.
bool PackMaster1000(LibraryState& library, MasterState& master);

// Stores value clamped into the entry's range; true when the stored value changed (then the
// caller packs and marks the library modified).
bool SetMasterValue(MasterEntry& entry, int value);

// The display text of an entry's value.
std::string Master6ValueText(const Master6Table& values, int n);
std::string Master1000ValueText(const Master1000Table& values, int i);

// The group flag of a patch; false for a patch outside 0..999.
bool GroupFlag(const Master1000Table& values, int patch);
// Sets or toggles the group flag of a patch in the table (pack afterwards). A patch outside
// 0..999 changes nothing and gives false; otherwise true when the flag changed.
bool SetGroupFlag(Master1000Table& values, int patch, bool on);
bool ToggleGroupFlag(Master1000Table& values, int patch);
// The text of a group flag: "On " or "Off".
std::string_view GroupFlagText(bool on);

}  // namespace talvo
