// The library in memory: one 30404-byte image of the synthesizer's own dumps (100 patches, a
// spare area, 50 splits, the master), the patch being edited in unpacked form, the decoded
// names, and the selection. Pure data and conversions; no screen, no MIDI.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvo {

inline constexpr std::size_t kBankImageSize = 30404;
inline constexpr std::size_t kPatchDumpSize = 275;
inline constexpr std::size_t kSplitDumpSize = 43;
inline constexpr std::size_t kMasterAreaSize = 479;
inline constexpr std::size_t kMatrix1000MasterSize = 351;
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

}  // namespace talvo

namespace talvo {
void UnpackPatch(LibraryState& library, int n);
void PackPatch(LibraryState& library);
void ExtractPatchNames(const BankImage& bank, PatchNameTable& names);
void ExtractSplitNames(const BankImage& bank, SplitNameTable& names);
void StoreNameInBuffer(LibraryState& library, std::string_view typed);
}  // namespace talvo
