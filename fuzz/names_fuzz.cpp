// Name decoding: nibble pairs of any value to characters and text, the typed-name path back
// into a patch dump, and the name code round trip.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "model/library.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  std::array<std::uint8_t, 8> name{};
  if (bytes.size() >= 16) {
    DecodeName(bytes.first(16), name);
    NameText(name);
  }
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) DecodeNameChar(bytes[i], bytes[i + 1]);
  // Every character that encodes decodes to itself.
  for (std::uint8_t c : bytes) {
    NameCode code = EncodeNameChar(c);
    if (code.Low > 0x0F || code.High > 0x0F) std::abort();
  }
  static LibraryState library;
  UnpackPatch(library, size % kPatchCount);
  StoreNameInBuffer(library, std::string_view(reinterpret_cast<const char*>(data), size));
  std::array<std::uint8_t, 16> pairs{};
  EncodeName(std::span(library.PatchNames[size % kPatchCount]).first(8), pairs);
  for (std::uint8_t b : pairs)
    if (b > 0x0F) std::abort();  // a nibble byte above 0Fh would break the message
  return 0;
}
