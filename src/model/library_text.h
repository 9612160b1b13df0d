// A library image as text, and back to the same bytes: every place of the image (100 patch
// slots, the spare area, 50 splits, the master) is one block, headed "[Patch 07]", "[Spare]",
// "[Split 12]" or "[Master]", in image order. Pure conversions; no file.
//
// A patch slot that holds a whole dump of its own number is written as its name and
// parameters: `Name = "BRASS 1 "` (the eight characters between the first and the last
// quote), `Name code = plain` when the name's letters keep their high nibbles 4 and 5 as a
// Matrix-1000 sends them, then one `Label = value` line per parameter in page order (labels and
// values as model/patch_text.h gives them). Reading builds the dump again (header, the slot's
// number, the name, the parameters, the checksum, F7), so the bytes come back exactly; a slot is
// written so only when they do. Every other place -- a damaged or foreign dump, the splits,
// the master, the spare area -- is carried as its bytes in hexadecimal, `Raw = F0 10 06 ...`
// lines of up to 32 bytes that together fill the place; a place of zeros alone is the single
// line `Empty`. Blank lines and lines starting with '#' are skipped; a place no block names is
// zeros.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/library.h"

namespace talvo {

// The text of a whole library image.
std::string LibraryText(const BankImage& image);

// What is wrong with a text, and on which line (1-based).
struct LibraryTextError {
  int line = 0;
  std::string message;
};
// Reads a text into image (zeros first); the first error stops it.
std::optional<LibraryTextError> ReadLibraryText(std::string_view text, BankImage& image);

}  // namespace talvo
