// `talvo restore LIB --bank 0|1 --midi PORT [--changed]`: sends a library's patches into a
// bank of a Matrix-1000 (never into its ROM banks 2-9) or into a Matrix-6 (its patches,
// splits and master). What will be overwritten is first read back into a dated backup beside
// the library; afterwards the bank is read back and every patch compared, by its parameters
// with the name left out (a Matrix-1000 stores no names).
#include <cstdio>
#include <filesystem>

#include "app/command.h"
#include "app/whole_unit.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

struct RestoreArgs {
  UnitArgs unit;
  std::string library;
  int bank = -1;
  bool changed = false;
};

void RestoreOptions(CLI::App& sub, RestoreArgs& a) {
  sub.add_option("library", a.library, "The .TAV library to send")->required();
  UnitOptions(sub, a.unit);
  sub.add_option("--bank", a.bank, "The Matrix-1000 bank to restore into: 0 or 1 (banks 2-9 "
                 "are ROM); not needed for a Matrix-6");
  sub.add_flag("--changed", a.changed, "Send only the patches that differ from the unit's");
  sub.footer("A Matrix-1000 keeps no patch names (it sends \"BNKb: nn\"): patches are compared "
             "by their parameters, the name left out. Exit status 1 when a patch does not come "
             "back equal.\n");
}

int RestoreRun(RestoreArgs& o, CLI::App&) {
  const char* command = "restore";
  CliFront front(command);
  // Refused before the library is even read.
  if (RefuseRomBank(o.bank, front)) return 2;
  Bytes bytes;
  SysExImport lib;
  if (!ReadInput(o.library, bytes, command) ||
      !Import(o.library, bytes, FileFormat::Library, lib, command))
    return 1;
  CliPort port;
  if (!OpenUnitPort(o.unit, port, command)) return 1;
  StopOnSignal signals;
  CliWire wire(port);
  return RestoreUnit(wire, o.unit.pacing, front, lib.Image, o.bank,
                     fs::path(o.library).parent_path().string(), o.changed);
}

}  // namespace

CommandEntry RestoreCommand(SharedSimulator* simulator) {
  RestoreArgs start;
  start.unit.simulator = simulator;
  return MakeCommand<RestoreArgs>("restore",
                                  "Send a library into bank 0 or 1 and read it back to check "
                                  "(first saving what it overwrites)",
                                  RestoreOptions, RestoreRun, start);
}

}  // namespace talvo
