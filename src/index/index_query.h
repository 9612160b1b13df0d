// Questions to the patch index: names containing a text, conditions on a patch's parameters
// written with the labels of the patch pages ("Env 1 Attack" < 10), the duplicates, and the
// ROM bank place of a sound ("ROM 4/45"). What each result matched is said in words.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_database.h"

namespace talvo {

enum class Compare : std::uint8_t { Less, LessEqual, Equal, NotEqual, GreaterEqual, Greater };

// One condition on a parameter: its PatchValues entry, the comparison and the value (a
// number, or the index of a value text: "LFO 1 Waveform" = Square).
struct Condition {
  int entry = 0;
  Compare op = Compare::Equal;
  int value = 0;
};

// The short names taken besides the labels, for --help: "cutoff" for VCF Frequency ...
struct ParamAlias {
  std::string_view alias;
  int entry;
};
std::span<const ParamAlias> ParamAliases();

// The PatchValues entry a name stands for: a section heading (or one part of one, "VCF" of
// "VCF/VCA") and a label ("Env 1 Attack", "VCF Frequency"), a label of its own when no other
// parameter has it ("Resonance"), "Mod 3 Amount" (Source, Dest) for the matrix buses, or an
// alias; case and blanks do not count. -1 with *error when none or several.
int ParamEntryByName(std::string_view name, std::string* error);
// The name a result shows for an entry: "Env 1 Attack", "VCF/VCA Frequency", "Mod 3 Amount".
std::string ParamName(int entry);
// `NAME OP VALUE`, NAME in double quotes or not; OP one of < <= = == != >= >.
std::optional<Condition> ParseCondition(std::string_view text, std::string* error);
// The value of entry in a whole patch dump.
int DumpValue(std::span<const std::uint8_t> dump, int entry);
bool Holds(const Condition& c, std::span<const std::uint8_t> dump);

// "ROM 4/45": bank and slot of a sound in the unit's ROM.
std::string RomPlaceText(int bank, int slot);

struct SearchResult {
  IndexHit hit;
  std::vector<std::string> matched;  // "name contains \"bass\"", "Env 1 Attack = 5"
  std::string rom;                   // "ROM 4/45", "" when the sound is none of the ROM's
};

// Patches and splits whose name contains text (case folded), patches passing every condition
// (a split passes none), in file and slot order; at most limit (0: all).
std::vector<SearchResult> Search(PatchIndex& index, const std::string& text,
                                 const std::vector<Condition>& conditions, std::size_t limit = 0);
// The ROM place of a sound, "" when no ROM bank in the index holds it.
std::string RomPlaceOf(PatchIndex& index, std::uint64_t key);

}  // namespace talvo
