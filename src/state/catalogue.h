// What the program knows of patches beyond the library in memory: the names the user gave,
// remembered by what each sound is (its content key), and the index of the patch files on the
// disk. The index service provides it; the modes reach it only through this record, so that
// none of them includes the service. A Talvo without one (no program home) simply forgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/library.h"

namespace talvo {

// A patch or split the index holds, as a search finds it.
struct CatalogueHit {
  std::string path;  // its file
  int slot = 0;
  bool split = false;
  std::string name;  // CP437, as the dump spells it
  std::vector<std::uint8_t> bytes;  // the whole dump
  std::string rom;   // "ROM 4/45" for a sound of the unit's ROM, else ""
};

class PatchCatalogue {
 public:
  virtual ~PatchCatalogue() = default;
  // The user calls the sound with this content key by name (naming, a named import, a names
  // list).
  virtual void RememberName(std::uint64_t contentKey, const PatchName& name) = 0;
  // The name last remembered for the sound, if any.
  virtual std::optional<PatchName> KnownName(std::uint64_t contentKey) = 0;
  // A file of patches was written or read: the index takes it in soon, between keys.
  virtual void FileChanged(const std::string& path) = 0;
  // The patches and splits whose names contain text (any case), at most limit, by file and
  // slot; none without an index.
  virtual std::vector<CatalogueHit> Find(const std::string& text, std::size_t limit) {
    (void)text;
    (void)limit;
    return {};
  }
};

}  // namespace talvo
