/*
 * Slots are moved, swapped or copied as raw 275-byte runs, and each slot touched is then
 * renumbered, because a dump still carries the number byte of its old place. Only the image
 * changes: decoded names and a patch held for editing are not refreshed here.
 */
#include "model/library_arrange.h"

#include <algorithm>

namespace talvo {

namespace {

std::span<std::uint8_t> SlotOf(BankImage& bank, int n) {
  return std::span(bank).subspan(PatchOffset(n), kPatchDumpSize);
}

}  // namespace

void RenumberPatchSlot(BankImage& bank, int n) {
  const std::span<std::uint8_t> slot = SlotOf(bank, n);
  if (!IsPatchDump(slot)) return;
  slot[kDumpNumberOffset] = static_cast<std::uint8_t>(n);
  // The sum starts at the name, so the new number byte does not alter it; this corrects a dump
  // that arrived with a wrong checksum.
  slot[kPatchChecksumOffset] = PatchChecksum(slot);
}

void MovePatch(BankImage& bank, int from, int to) {
  if (from == to) return;
  const auto begin = bank.begin() + static_cast<long>(PatchOffset(std::min(from, to)));
  // One past the run: moving 2 to 5 rotates slots 2..5, leaving old 3, 4, 5, 2.
  const auto end = bank.begin() + static_cast<long>(PatchOffset(std::max(from, to) + 1));
  // Down the list the moved patch comes off the front of the run; up it comes off the back.
  if (from < to)
    std::rotate(begin, begin + kPatchDumpSize, end);
  else
    std::rotate(begin, end - kPatchDumpSize, end);
  for (int n = std::min(from, to); n <= std::max(from, to); ++n) RenumberPatchSlot(bank, n);
}

void SwapPatches(BankImage& bank, int a, int b) {
  if (a == b) return;
  const std::span<std::uint8_t> first = SlotOf(bank, a), second = SlotOf(bank, b);
  std::swap_ranges(first.begin(), first.end(), second.begin());
  RenumberPatchSlot(bank, a);
  RenumberPatchSlot(bank, b);
}

RangeCopy CopyPatchRange(const BankImage& reference, int first, int last, BankImage& bank,
                         int at,
                         bool (*isWhole)(std::span<const std::uint8_t> slot, int number)) {
  RangeCopy result;
  if (first > last) std::swap(first, last);
  for (int source = first; source <= last; ++source) {
    const int target = at + source - first;
    if (target >= kPatchCount) {
      ++result.cutOff;
      continue;
    }
    const auto from = std::span(reference).subspan(PatchOffset(source), kPatchDumpSize);
    // A skipped source leaves its target slot untouched, and later ones keep their spacing.
    if (!isWhole(from, source)) {
      ++result.skipped;
      continue;
    }
    std::copy(from.begin(), from.end(), SlotOf(bank, target).begin());
    RenumberPatchSlot(bank, target);
    ++result.copied;
  }
  return result;
}

}  // namespace talvo
