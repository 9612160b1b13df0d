// Arranging the patches of a library image: moving one to another slot (those between shift
// by one), swapping two, copying a run of whole dumps from another image. Every patch dump
// that lands in a slot is renumbered to it with its checksum made right, so a library stays
// one the instrument and the names table read the same way.
#pragma once

#include <span>
#include <cstdint>

#include "model/library.h"

namespace talvo {

// Gives the patch dump in slot n the number byte n and the checksum its data calls for; a
// slot that holds no patch dump (zeros, a damaged message) is left as it is.
void RenumberPatchSlot(BankImage& bank, int n);
// Moves the patch in slot from to slot to; the patches between move one slot towards from.
void MovePatch(BankImage& bank, int from, int to);
// Exchanges the patches in slots a and b.
void SwapPatches(BankImage& bank, int a, int b);

// What CopyPatchRange did.
struct RangeCopy {
  int copied = 0;
  int skipped = 0;   // source slots without a whole patch dump of their own number
  int cutOff = 0;    // source slots that would land past the last slot
};
// Copies the reference's slots first..last (either order) over bank from slot at on, one
// slot after another; a source slot is taken only when isWhole(slot bytes, number) says so.
RangeCopy CopyPatchRange(const BankImage& reference, int first, int last, BankImage& bank,
                         int at,
                         bool (*isWhole)(std::span<const std::uint8_t> slot, int number));

}  // namespace talvo
