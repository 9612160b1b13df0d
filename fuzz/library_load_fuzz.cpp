// A library file of any content loaded from the browser's path into the edit bank: the read,
// the header test, the names of the patches and splits and every patch unpacked.
#include <cstdint>
#include <span>

#include "disk/library_files.h"
#include "fuzz_machine.h"
#include "model/library.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Machine machine;
  Talvo& t = machine.T();
  std::span<const std::uint8_t> bytes(data, size);
  fuzz::WriteInput("FUZZ.TAV", bytes);
  t.library.LibraryModified = false;
  t.disk.LoadTarget = LoadTargetValue::EditBank;
  t.disk.SelectedFile = "FUZZ.TAV";
  HasMatrixHeader(bytes);
  if (LoadBankFile(t, t.library.EditBank, t.library.LibraryName)) {
    ExtractPatchNames(t.library.EditBank, t.library.PatchNames);
    ExtractSplitNames(t.library.EditBank, t.library.SplitNames);
    for (int n = 0; n < kPatchCount; ++n) {
      UnpackPatch(t.library, n);
      PackPatch(t.library);
    }
  }
  return 0;
}
