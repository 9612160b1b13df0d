// `talvo backup --midi PORT -o DIR [--resume]`: the whole unit into a folder. A Matrix-1000
// bank by bank (Set Bank, everything, the master that ends it): BANK0.TAV ... BANK9.TAV, each
// with the master in its master area; a Matrix-6: BANK0.TAV with its patches, splits and
// master. Beside them MASTER.TVM and UNIT.syx, the whole unit as one stream.
#include <cstdio>
#include <filesystem>

#include "app/command.h"
#include "app/whole_unit.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

struct BackupArgs {
  UnitArgs unit;
  std::string dir;
  bool resume = false;
};

void BackupOptions(CLI::App& sub, BackupArgs& a) {
  UnitOptions(sub, a.unit);
  sub.add_option("-o,--output", a.dir, "Folder to write the backup into")->required();
  sub.add_flag("--resume", a.resume,
               "Fetch only the banks whose BANKn.TAV is not yet in the folder");
}

int BackupRun(BackupArgs& o, CLI::App&) {
  const char* command = "backup";
  std::error_code ec;
  fs::create_directories(o.dir, ec);
  if (ec || !fs::is_directory(o.dir)) {
    std::fprintf(stderr, "talvo backup: cannot make the folder %s: %s\n", o.dir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  CliPort port;
  if (!OpenUnitPort(o.unit, port, command)) return 1;
  StopOnSignal signals;
  CliWire wire(port);
  CliFront front(command);
  return BackupUnit(wire, o.unit.pacing, front, o.dir, o.resume);
}

}  // namespace

CommandEntry BackupCommand(SharedSimulator* simulator) {
  BackupArgs start;
  start.unit.simulator = simulator;
  return MakeCommand<BackupArgs>("backup",
                                 "Back up the whole unit into a folder, bank by bank "
                                 "(--resume fetches the banks still missing)",
                                 BackupOptions, BackupRun, start);
}

}  // namespace talvo
