// Names that survive a nameless unit: every name the user gives a patch is remembered by what
// the patch is (its content key), and patches that come back known under another name (a
// Matrix-1000's "BNK0: 12") are offered their names back. Talks to the catalogue through
// Talvo::catalogue; without one it remembers nothing and offers nothing.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "model/library.h"

namespace talvo {

struct Talvo;
class PatchCatalogue;

// The patch slots whose dump differs between two images: what a receive or an import brought.
std::vector<int> ChangedPatchSlots(const BankImage& before, const BankImage& after);

// Remembers the name a whole patch dump carries, unless it is a stand-in (blanks, "BNKb: nn").
// False when nothing was remembered.
bool RememberDumpName(PatchCatalogue& catalogue, std::span<const std::uint8_t> dump);
// The same for patch slots of the library in memory (naming: the slot just named; a named
// import: the slots it filled).
void RememberPatchNames(Talvo& t, std::span<const int> slots);

// A patch slot whose sound is known under another name than the one its dump carries.
struct KnownPatchName {
  int Slot = 0;
  PatchName Name{};
};
// before: the image as it was before the slots changed, or nullptr. A recognised slot that
// held the same sound under a real name gets that name back: one sound kept in two slots
// under two names (which the catalogue, one name a sound, cannot tell apart) comes back as
// it went.
std::vector<KnownPatchName> RecognisedPatches(PatchCatalogue& catalogue, const BankImage& image,
                                              std::span<const int> slots,
                                              const BankImage* before = nullptr);

// After a receive or an import (`brought`: "received", "imported") of the given slots, before
// being the library as it was: says how many of them it recognised under other names and
// asks whether to give the names back. True when it gave them back.
bool OfferKnownNames(Talvo& t, std::span<const int> slots, std::string_view brought,
                     const BankImage* before = nullptr);

// Gives each slot its known name: the dump's name bytes and checksum rewritten, the names table
// after it, the library marked changed. The one place names are given back.
void GiveNamesBack(Talvo& t, std::span<const KnownPatchName> names);

}  // namespace talvo
