// The split dump as the split editor works on it: copying a slot into the working copy,
// decoding and encoding its ten parameter bytes, naming it, and writing it back into its slot
// with a fresh checksum. Pure data; no screen, no MIDI.
#pragma once

#include <string>
#include <string_view>

#include "model/library.h"
#include "state/split_state.h"

namespace talvo {

// 43 bytes: F0 10 06 02, number, 6 name characters and 12 more data bytes as nibble pairs
// (the last ten the parameters), checksum, F7.
inline constexpr std::size_t kSplitParamOffset = 21;
inline constexpr std::size_t kSplitChecksumOffset = 41;
inline constexpr std::size_t kSplitEndOffset = 42;

// Copies split slot n (0..49) of bank into SplitBuffer, remembers n as SplitBufferSlot and
// decodes the ten parameter bytes into SplitValues.
void CopySplitSlot(const BankImage& bank, int n, SplitState& split);
// Stores v (a signed byte) as parameter i of SplitBuffer and writes the split back.
void StoreSplitParam(LibraryState& library, SplitState& split, int i, int v);
// Stores a typed name (padded with blanks to 6 characters, cut after 6) in SplitBuffer, writes
// the split back and rebuilds SplitNames.
void StoreSplitName(LibraryState& library, SplitState& split, std::string_view typed);
// Writes SplitBuffer with a fresh checksum into the slot it was copied from and marks the
// library modified (see split_dump.cpp for the header).
void WriteSplitBack(LibraryState& library, SplitState& split);

// Parameter i's value as the parameter box shows it; a value outside the range of a list or a
// patch number is shown as the number.
std::string SplitValueText(int i, int v, const PatchNameTable& patchNames);

}  // namespace talvo
