// Library texts: any bytes read as a text never crash the reader, and whatever it reads, or
// any library image, written as text reads back to the very same image.
//
// Inputs are kept small so that a run makes many of them: a text names only some places (the
// others are zeros, and are written back as one short line each), and an input that starts
// with kImageInput is bytes for one place of an image otherwise zero (its second byte picks
// the place: a patch slot, or beyond them the spare area, a split or the master), so that
// damaged and whole dumps alike go through the writer and back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/library.h"
#include "model/library_text.h"

using namespace talvo;

namespace {

constexpr std::uint8_t kImageInput = 0xA5;

void ExpectRoundTrip(const BankImage& image) {
  static BankImage again;
  if (ReadLibraryText(LibraryText(image), again) || again != image) std::abort();
}

// Where place k of the image begins, and how many bytes it holds.
std::pair<std::size_t, std::size_t> Place(int k) {
  if (k < kPatchCount) return {PatchOffset(k), kPatchDumpSize};
  if (k == kPatchCount) return {PatchOffset(kPatchCount), SplitOffset(0) - PatchOffset(kPatchCount)};
  if (k <= kPatchCount + kSplitCount) return {SplitOffset(k - kPatchCount - 1), kSplitDumpSize};
  return {kMasterOffset, kBankImageSize - kMasterOffset};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static BankImage image;
  if (size >= 2 && data[0] == kImageInput) {
    image.fill(0);
    const auto [at, room] = Place(data[1] % (kPatchCount + kSplitCount + 2));
    std::copy_n(data + 2, std::min(size - 2, room), image.begin() + static_cast<long>(at));
    ExpectRoundTrip(image);
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ReadLibraryText(text, image)) ExpectRoundTrip(image);
  return 0;
}
