/*
 * Reads and rewrites the name held in a patch dump, and converts between a bank's names and a
 * plain text list of "NN NAME" lines. ReadNameList judges each line by itself: a good line becomes
 * an entry, a bad one an error with its line number, and reading goes on. WriteNameList goes the
 * other way, taking names out of the bank image with PatchNameOf and TrimmedName.
 */
#include "model/name_list.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "model/sysex.h"

namespace talvo {
namespace {

// A patch name travels as six bits a character (see EncodeNameChar): 20h to 5Fh.
bool StorableNameChar(unsigned char c) { return c >= 0x20 && c <= 0x5F; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string TwoDigitSlot(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

bool IsPlaceholderName(std::span<const std::uint8_t> name) {
  // An empty span counts as blank too, since all_of holds for no elements.
  const bool blank = std::all_of(name.begin(), name.end(),
                                 [](std::uint8_t c) { return c == ' ' || c == kNoNameChar; });
  if (blank) return true;
  // "BNK" bank ": " number: the unit's own label for a slot, as a Matrix-1000 sends it.
  auto digit = [&](std::size_t i) { return std::isdigit(name[i]) != 0; };
  // The size test must stay first, as it guards the fixed indexes after it. "BNK3: 07" matches.
  return name.size() == kPatchNameLength && name[0] == 'B' && name[1] == 'N' && name[2] == 'K' &&
         digit(3) && name[4] == ':' && name[5] == ' ' && digit(6) && digit(7);
}

PatchName PatchNameOf(std::span<const std::uint8_t> dump) {
  PatchName name;
  // Each character takes two bytes in the dump, hence the doubled length. subspan checks no
  // bounds, so the dump must reach past the name.
  DecodeName(dump.subspan(kDumpNameOffset, 2 * kPatchNameLength), name);
  return name;
}

void RenamePatchDump(std::span<std::uint8_t> dump, const PatchName& name) {
  EncodeName(name, dump.subspan(kDumpNameOffset, 2 * kPatchNameLength));
  // Computed after the name is written, so that it matches the changed bytes.
  dump[kPatchChecksumOffset] = PatchChecksum(dump.first(kPatchDumpSize));
}

std::string TrimmedName(const PatchName& name) {
  std::string text = NameText(name);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

NameList ReadNameList(std::string_view text) {
  NameList list;
  std::array<int, kPatchCount> namedOn{};  // the line that named each slot, 0: none yet
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Skipped lines have already been counted, so reported numbers match the text. A # after
    // leading blanks is not a comment and fails below.
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
    auto fail = [&](const std::string& why) {
      list.Errors.push_back({lineNumber, "line " + std::to_string(lineNumber) + ": " + why});
    };
    std::size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    if (digits == 0) {
      fail(Quoted(line) + " does not begin with a slot number (\"NN NAME\")");
      continue;
    }
    // Two digits at most also keeps stoi from overflowing and the slot within 0 to 99. "7 BASS"
    // and "07 BASS" name the same slot.
    if (digits > 2) {
      fail("slot " + std::string(line.substr(0, digits)) + " is not 00 to 99");
      continue;
    }
    const int slot = std::stoi(std::string(line.substr(0, digits)));
    if (digits < line.size() && line[digits] != ' ') {
      fail(Quoted(line) + ": a blank must follow the slot number (\"NN NAME\")");
      continue;
    }
    // Only one blank is dropped, so further ones belong to the name: "05  PAD" gives " PAD". A
    // bare "05" gives an all-blank name.
    std::string_view rest = digits < line.size() ? line.substr(digits + 1) : std::string_view();
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    if (rest.size() > static_cast<std::size_t>(kPatchNameLength)) {
      fail("the name " + Quoted(rest) + " is longer than 8 characters");
      continue;
    }
    PatchName name;
    name.fill(' ');
    bool storable = true;
    for (std::size_t i = 0; i < rest.size() && storable; ++i) {
      const unsigned char c =
          static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(rest[i])));
      // Tested after upper-casing, so "a" (61h) passes as "A" (41h), while "~" (7Eh) fails.
      storable = StorableNameChar(c);
      name[i] = c;
    }
    if (!storable) {
      fail("the name " + Quoted(rest) +
           " holds a character a patch name cannot (only blanks, "
           "letters, digits and ASCII signs up to _)");
      continue;
    }
    // Checked last, so a rejected line does not claim its slot. Of two good lines the first
    // stands.
    if (namedOn[static_cast<std::size_t>(slot)] != 0) {
      fail("slot " + TwoDigitSlot(slot) + " is named twice (first on line " +
           std::to_string(namedOn[static_cast<std::size_t>(slot)]) + ")");
      continue;
    }
    namedOn[static_cast<std::size_t>(slot)] = lineNumber;
    list.Entries.push_back({lineNumber, slot, name});
  }
  return list;
}

std::string WriteNameList(const BankImage& image) {
  std::string text;
  for (int n = 0; n < kPatchCount; ++n) {
    const auto dump = std::span(image).subspan(PatchOffset(n), kPatchDumpSize);
    if (!IsPatchDump(dump)) continue;
    // A blank name leaves "NN ", which ReadNameList takes back as blank.
    text += TwoDigitSlot(n) + " " + TrimmedName(PatchNameOf(dump)) + "\n";
  }
  return text;
}

}  // namespace talvo
