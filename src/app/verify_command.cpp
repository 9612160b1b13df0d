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
  std::vector<std::pair<int, BankImage>> libraries;
  for (const auto& [bank, path] : files) {
    Bytes bytes;
    SysExImport r;
    if (!ReadInput(path, bytes, command) ||
        !Import(path, bytes, FileFormat::Library, r, command))
      return 1;
    libraries.emplace_back(bank, r.Image);
  }
  CliPort port;
  if (!OpenPort(o.unit.port, port, command)) return 1;
  StopOnSignal signals;
  UnitLink link(port, o.unit, command);
  const Unit& unit = link.Identify();
  int differ = 0, compared = 0;
  bool failed = false;
  for (const auto& [bank, library] : libraries) {
    if (!unit.m1000 && bank != 0) {
      std::fprintf(stderr, "talvo verify: a Matrix-6 has no bank %d\n", bank);
      failed = true;
      continue;
    }
    if (unit.m1000) link.SelectBank(bank);
    SysExImport got;
    std::vector<Bytes> messages;
    if (!link.ReadBank(got, messages, {})) {
      std::fprintf(stderr, "talvo verify: bank %d: %s\n", bank, link.Failure().c_str());
      failed = true;
      break;
    }
    for (int slot = 0; slot < kPatchCount; ++slot) {
      ++compared;
      if (SamePatchParameters(PatchOf(library, slot), PatchOf(got.Image, slot))) continue;
      ++differ;
      std::printf("bank %d patch %02d %s: differs (the unit holds %s)\n", bank, slot,
                  PatchNameOf(library, slot).c_str(), PatchNameOf(got.Image, slot).c_str());
    }
  }
  if (unit.m1000) link.Unlock();
  if (failed) return 1;
  std::fprintf(stderr, "talvo verify: %d of %d patches differ\n", differ, compared);
  return differ > 0 ? 1 : 0;
}

}  // namespace

CommandEntry VerifyCommand() {
  return MakeCommand<VerifyArgs>("verify",
                                 "Compare a backup or a library with what the unit holds, "
                                 "patch by patch",
                                 VerifyOptions, VerifyRun);
}

}  // namespace talvo
