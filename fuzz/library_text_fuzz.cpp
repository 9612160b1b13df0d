// Library texts: any bytes read as a text never crash the reader, and whatever it reads, or
// any library image, written as text reads back to the very same image.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/library.h"
#include "model/library_text.h"

using namespace talvo;

namespace {

void ExpectRoundTrip(const BankImage& image) {
  static BankImage again;
  if (ReadLibraryText(LibraryText(image), again) || again != image) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static BankImage image;
  if (size >= kBankImageSize) {
    std::copy_n(data, kBankImageSize, image.begin());
    ExpectRoundTrip(image);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ReadLibraryText(text, image)) ExpectRoundTrip(image);
  return 0;
}
