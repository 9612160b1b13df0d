// Patch names apart from the sounds they name: telling a real name from the stand-ins a unit
// gives (a Matrix-1000's "BNKb: nn", blanks), renaming a dump in place, and the names list, a
// text of "NN NAME" lines, one slot a line. Pure functions; no file, no screen.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/library.h"

namespace talvo {

// No name a user gave: all blanks, the no-name mark of an empty entry, or the place a
// Matrix-1000 calls every patch it sends ("BNK0: 12": it stores no names).
bool IsPlaceholderName(std::span<const std::uint8_t> name);

// The name a whole patch dump carries.
PatchName PatchNameOf(std::span<const std::uint8_t> dump);
// Writes name into the dump's name bytes and makes its checksum anew; parameters, number and
// the rest stay as they are.
void RenamePatchDump(std::span<std::uint8_t> dump, const PatchName& name);

// A name as the list writes it: trailing blanks left out.
std::string TrimmedName(const PatchName& name);

// One line of a names list taken in.
struct NameListEntry {
  int Line = 0;  // 1-based
  int Slot = 0;
  PatchName Name{};
};
// A line that could not be taken, and why ("line 4: slot 123 is not 00 to 99").
struct NameListError {
  int Line = 0;
  std::string Text;
};
struct NameList {
  std::vector<NameListEntry> Entries;
  std::vector<NameListError> Errors;
};

// Reads a names list: "NN NAME" a line, NN the slot (0 to 99, one or two digits), one blank,
// then the name (up to 8 characters; letters are upper-cased as the name prompt does; trailing
// blanks and a CR are dropped; an empty name is 8 blanks). Blank lines and lines starting with
// '#' are passed over. Every fault is listed with its line: a missing or out-of-range slot, a
// slot named twice, a name too long or with a character a patch name cannot hold.
NameList ReadNameList(std::string_view text);

// The list of every slot of image that holds a patch dump, in slot order.
std::string WriteNameList(const BankImage& image);

}  // namespace talvo
