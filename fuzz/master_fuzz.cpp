// Master data of any content in the master area: unpacked for both instruments, packed back
// for the one the area holds, and the packed message is whole and reads back the same.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <span>

#include "model/library.h"
#include "model/master_params.h"
#include "model/sysex.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static LibraryState library;
  static MasterState master;
  auto area = MasterArea(library.EditBank);
  std::fill(area.begin(), area.end(), 0);
  std::copy_n(data, std::min(size, area.size()), area.begin());
  InitMasterTables(master);
  UnpackMaster6(library, master);
  UnpackMaster1000(library, master);
  for (int n = 0; n < kMaster6Entries; ++n) Master6ValueText(master.Master6Values, n);
  for (int i = 0; i < kMatrix1000MasterDataCount; ++i)
    Master1000ValueText(master.Master1000Values, i);
  const MasterLayout layout = HeldMasterLayout(area);
  bool packed = false;
  if (PackMaster6(library, master)) packed = true;
  if (PackMaster1000(library, master)) packed = true;
  if (packed) {
    const std::size_t dumpSize = MasterDumpSize(layout);
    if (dumpSize == 0 || dumpSize > area.size()) std::abort();
    // The format byte stays as received (any value but 3 marks a Matrix-6 dump); all the
    // rest must make a whole, valid message.
    std::vector<std::uint8_t> dump(area.begin(), area.begin() + dumpSize);
    dump[kMasterFormatOffset] = layout == MasterLayout::Matrix1000 ? kMatrix1000MasterFormat
                                                                   : kMatrix6MasterFormat;
    DumpCheck check = CheckDump(dump);
    if (!check.Ok()) {
      std::fprintf(stderr, "packed master dump (%zu bytes) fails its check: %s at %zu\n", dumpSize,
                   std::string(DefectText(check.defect)).c_str(), check.offset);
      std::abort();
    }
    // Packing what was just packed changes nothing.
    const auto before = library.EditBank;
    UnpackMaster6(library, master);
    UnpackMaster1000(library, master);
    PackMaster6(library, master);
    PackMaster1000(library, master);
    if (library.EditBank != before) std::abort();
  }
  return 0;
}
