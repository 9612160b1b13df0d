// A fresh library for a new library file: 100 copies of one plain playable patch, 50 unused
// splits and a Matrix-6 master dump, every dump complete and carrying its own number and a
// correct checksum.
#pragma once

#include <array>
#include <cstdint>

#include "model/library.h"

namespace talvo {

using SplitDump = std::array<std::uint8_t, kSplitDumpSize>;

inline constexpr int kSplitDataBytes = FormatOf(DumpKind::Split).DataBytes();
inline constexpr int kMatrix6MasterDataBytes = FormatOf(DumpKind::Matrix6Master).DataBytes();

// The basic patch under number n (0..99), named "BASIC nn": DCO 1 sawtooth, DCO 2 off, the
// filter open, VCA 2 driven by ENV 2 at full sustain; every modulation amount 0.
PatchDump MakeBasicPatch(int n);
// Split n (0..49) with a blank name, the keyboard split at middle C, both zones on MIDI.
SplitDump MakeNewSplit(int n);
// A Matrix-6 master dump with everyday settings: channel 1, controllers, program changes and
// SysEx on, the patch map off and straight through (every row n maps n to n).
MasterDump MakeMatrix6Master();
// The whole image: the basic patches, zeros in the spare area, the splits, the master dump.
BankImage MakeNewLibrary();

}  // namespace talvo
