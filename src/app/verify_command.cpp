// `talvo verify DIR|LIB --midi PORT`: compares a backup folder (its BANKn.TAV against bank n)
// or one library (against --bank, default 0) with what the unit holds now, patch by patch,
// and lists the slots that differ. A Matrix-1000 stores no names, so a patch is compared by
// its parameter bytes with the name left out.
#include <cstdio>
#include <filesystem>

#include "app/command.h"
#include "app/whole_unit.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

struct VerifyArgs {
  UnitArgs unit;
  std::string input;
  int bank = 0;
};

void VerifyOptions(CLI::App& sub, VerifyArgs& a) {
  sub.add_option("input", a.input, "A backup folder (BANK0.TAV ...) or one .TAV library")
      ->required();
  UnitOptions(sub, a.unit);
  sub.add_option("--bank", a.bank, "The Matrix-1000 bank a single library is compared with")
      ->check(CLI::Range(0, 9));
  sub.footer("A Matrix-1000 keeps no patch names (it sends \"BNKb: nn\"): patches are compared "
             "by their parameters, the name left out. Exit status 1 when any slot differs.\n");
}

int VerifyRun(VerifyArgs& o, CLI::App&) {
  const char* command = "verify";
  // bank -> library file
  std::vector<std::pair<int, std::string>> files;
  std::error_code ec;
  if (fs::is_directory(o.input, ec)) {
    for (int b = 0; b < 10; ++b)
      if (fs::exists(BankFile(o.input, b), ec)) files.emplace_back(b, BankFile(o.input, b));
    if (files.empty()) {
      std::fprintf(stderr, "talvo verify: %s holds no BANKn.TAV\n", o.input.c_str());
      return 1;
    }
  } else {
    files.emplace_back(o.bank, o.input);
  }
  std::vector<BankLibrary> libraries;
  for (const auto& [bank, path] : files) {
    Bytes bytes;
    SysExImport r;
    if (!ReadInput(path, bytes, command) ||
        !Import(path, bytes, FileFormat::Library, r, command))
      return 1;
    libraries.push_back({bank, r.Image});
  }
  CliPort port;
  if (!OpenUnitPort(o.unit, port, command)) return 1;
  StopOnSignal signals;
  CliWire wire(port);
  CliFront front(command, false);  // verify lists as it goes, without a progress line
  return VerifyUnit(wire, o.unit.pacing, front, libraries);
}

}  // namespace

CommandEntry VerifyCommand(SharedSimulator* simulator) {
  VerifyArgs start;
  start.unit.simulator = simulator;
  return MakeCommand<VerifyArgs>("verify",
                                 "Compare a backup or a library with what the unit holds, "
                                 "patch by patch",
                                 VerifyOptions, VerifyRun, start);
}

}  // namespace talvo
