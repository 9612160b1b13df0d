// A patch's parameters as people read them: one label and one value text per parameter, the
// parse of both back, and the parameters in which two patch dumps differ. Pure functions over
// the descriptors of model/params.h; no screen, no file.
//
// Labels. A parameter is called by the label its page shows. Where the pages show the same
// label for several parameters (DCO 1 and DCO 2 both have "Frequency"), every one of them is
// called by its section heading, a blank and the label: "DCO 1 Frequency", "VCF/VCA Frequency",
// "ENV 2 Attack", "LFO 1 Speed". A label no other parameter shares stands alone ("Balance",
// "Track Input"). The matrix page's rows are "Matrix B Source", "Matrix B Amount" and "Matrix B
// Destination" for bus B (0..9). Every parameter has exactly one such label; a lookup ignores
// case and runs of blanks, and also takes the heading-qualified form of a unique label
// ("VCF/VCA Balance").
//
// Values. The page's value text, trailing blanks dropped; a list entry that shows blank (no
// modulation source or destination) is written "none". A value is read back from that text
// (case ignored) or, for any parameter, from its number; it must lie in the parameter's range.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/library.h"

namespace talvo {

// The parameters a patch holds: one for each parameter byte of its dump (the name is not one).
inline constexpr int kPatchParameterCount = kPatchParamBytes;

// The PatchValues entries that are parameters, in page order (0..98 without the unassigned
// numbers, then the matrix 100..129).
std::span<const int> PatchParameters();

// The text label of entry n; "" for an entry that holds no parameter.
const std::string& ParamTextLabel(int n);
// The entry a label names (see above), or nullopt for no parameter.
std::optional<int> ParamByLabel(std::string_view label);

// The text of value for entry n: the page's text without trailing blanks, "none" for a blank
// list entry, the plain number for a number (or for a list value outside its list).
std::string ParamTextValue(int n, int value);
// The value a text names for entry n, or nullopt with the reason in why ("70 is outside 0..63",
// "'Saw' is none of Off, Pulse, Wave, Both").
std::optional<int> ParseParamValue(int n, std::string_view text, std::string& why);

// The value of entry n held by a patch dump's parameter bytes (signed, as the editor reads it).
int DumpParamValue(std::span<const std::uint8_t> dump, int n);

// One parameter in which two patches differ.
struct ParamDifference {
  int entry = 0;
  int a = 0, b = 0;
};
// The parameters (in page order) whose values differ between two patch dumps of 275 bytes.
std::vector<ParamDifference> DiffPatches(std::span<const std::uint8_t> a,
                                         std::span<const std::uint8_t> b);
// Whether the names of two patch dumps differ.
bool PatchNamesDiffer(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
// The decoded name of a patch dump (8 characters, CP437).
std::string PatchDumpName(std::span<const std::uint8_t> dump);

}  // namespace talvo
