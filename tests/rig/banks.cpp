/*
 * Builds library images by walking the slots of a fresh bank: UnpackPatch must come first in each
 * round, because StoreNameInBuffer is given no slot number, and the finished image is then read
 * back from the same LibraryState.
 */
#include "rig/banks.h"

#include <cstdio>

#include "model/new_library.h"

namespace talvo::rig {

BankImage NamedBank(const std::function<std::string(int)>& name) {
  LibraryState lib;
  lib.EditBank = MakeNewLibrary();
  for (int n = 0; n < kPatchCount; ++n) {
    UnpackPatch(lib, n);
    StoreNameInBuffer(lib, name(n));
  }
  return lib.EditBank;
}

BankImage NumberedBank() {
  return NamedBank([](int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "PATCH%02d", n);
    return std::string(buf);
  });
}

std::vector<std::uint8_t> Bytes(const BankImage& bank) {
  return std::vector<std::uint8_t>(bank.begin(), bank.end());
}

std::string NameOf(const PatchName& name) { return std::string(name.begin(), name.end()); }

}  // namespace talvo::rig
