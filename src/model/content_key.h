// What a patch or split is, apart from what it is called: a key computed from its parameter
// bytes with the name left out, so that the same sound is known again under any name (a
// Matrix-1000 sends every patch back as "BNKb: nn"). Pure function; no file, no database.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace talvo {

// The content key of a whole patch or split dump (checked by CheckDump), or nullopt for
// anything else. The number byte, the name and the checksum take no part: the same parameters
// give the same key in any slot under any name. 64-bit FNV-1a over the kind and the parameter
// nibbles; a collision among a few hundred thousand patches is about one in 10^8.
std::optional<std::uint64_t> ContentKey(std::span<const std::uint8_t> dump);

}  // namespace talvo
