/*
 * Gives a patch or split dump a 64-bit key made from its kind and parameters, so dumps that differ
 * only in name share one; a dump that fails its check, or a master, gets none.
 */
#include "model/content_key.h"

#include "model/library.h"
#include "model/sysex.h"

namespace talvo {

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t Fnv(std::uint64_t h, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) h = (h ^ b) * kFnvPrime;
  return h;
}

}  // namespace

std::optional<std::uint64_t> ContentKey(std::span<const std::uint8_t> dump) {
  const DumpCheck check = CheckDump(dump);
  if (!check.Ok() || !check.kind) return std::nullopt;
  std::size_t first = 0;
  switch (*check.kind) {
    case DumpKind::Patch: first = kPatchParamOffset; break;
    case DumpKind::Split: first = kDumpDataOffset + 2 * kSplitNameLength; break;
    default: return std::nullopt;  // a master has no name to leave out and is not indexed
  }
  const std::uint8_t kind = static_cast<std::uint8_t>(*check.kind);
  // Hashing the kind first keeps a patch and a split apart.
  const std::uint64_t h = Fnv(kFnvOffset, std::span(&kind, 1));
  // The last two bytes are left out.
  return Fnv(h, dump.subspan(first, dump.size() - 2 - first));
}

}  // namespace talvo
