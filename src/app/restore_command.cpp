// `talvo restore LIB --bank 0|1 --midi PORT [--changed]`: sends a library's patches into a
// bank of a Matrix-1000 (never into its ROM banks 2-9) or into a Matrix-6. What will be
// overwritten is first read back into a dated backup beside the library; afterwards the bank
// is read back and every patch compared, by its parameters with the name left out (a
// Matrix-1000 stores no names).
#include <cstdio>
#include <ctime>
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

// BEFORE-BANK1-20260101-120000.TAV beside the library.
std::string DatedBackupName(const std::string& library, int bank) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const fs::path dir = fs::path(library).parent_path();
  return (dir / ("BEFORE-BANK" + std::to_string(bank) + "-" + stamp + ".TAV")).string();
}

int RestoreRun(RestoreArgs& o, CLI::App&) {
  const char* command = "restore";
  if (o.bank >= 2) {
    std::fprintf(stderr, "talvo restore: bank %d is ROM on a Matrix-1000; only banks 0 and 1 "
                 "take patches\n", o.bank);
    return 2;
  }
  Bytes bytes;
  SysExImport lib;
  if (!ReadInput(o.library, bytes, command) ||
      !Import(o.library, bytes, FileFormat::Library, lib, command))
    return 1;
  CliPort port;
  if (!OpenPort(o.unit.port, port, command)) return 1;
  StopOnSignal signals;
  UnitLink link(port, o.unit, command);
  const Unit& unit = link.Identify();
  if (unit.m1000 && o.bank < 0) {
    std::fprintf(stderr, "talvo restore: a Matrix-1000 needs --bank 0 or 1\n");
    return 2;
  }
  const int bank = unit.m1000 ? o.bank : 0;
  if (unit.m1000) link.SelectBank(bank);

  SysExImport before;
  std::vector<Bytes> messages;
  if (!link.ReadBank(before, messages, {})) {
    std::fprintf(stderr, "talvo restore: reading bank %d first: %s; nothing sent\n", bank,
                 link.Failure().c_str());
    return 1;
  }
  const std::string saved = DatedBackupName(o.library, bank);
  Bytes out;
  if (!OutputBytes(FileFormat::Library, before.Image, {}, out, command) ||
      !WriteOutput(saved, out, command)) {
    std::fprintf(stderr, "talvo restore: nothing sent\n");
    return 1;
  }
  std::fprintf(stderr, "talvo restore: what bank %d held is in %s\n", bank, saved.c_str());

  const bool progress = OnTerminal();
  int sent = 0;
  for (int slot = 0; slot < kPatchCount && !gUnitStop; ++slot) {
    if (lib.Image[PatchOffset(slot)] != kSysExStart) continue;
    Bytes patch = PatchOf(lib.Image, slot);
    if (o.changed && SamePatchParameters(patch, PatchOf(before.Image, slot))) continue;
    patch[kDumpNumberOffset] = static_cast<std::uint8_t>(slot);
    link.Send(patch);
    ++sent;
    if (progress) {
      std::fprintf(stderr, "\rbank %d  patch %3d/100", bank, slot + 1);
      std::fflush(stderr);
    }
  }
  if (progress) std::fputc('\n', stderr);
  if (gUnitStop) {
    std::fprintf(stderr, "talvo restore: stopped after %d patch(es)\n", sent);
    return 1;
  }

  SysExImport after;
  if (!link.ReadBank(after, messages, {})) {
    std::fprintf(stderr, "talvo restore: reading bank %d back: %s\n", bank,
                 link.Failure().c_str());
    return 1;
  }
  if (unit.m1000) link.Unlock();
  int unequal = 0;
  for (int slot = 0; slot < kPatchCount; ++slot) {
    if (lib.Image[PatchOffset(slot)] != kSysExStart) continue;
    if (SamePatchParameters(PatchOf(lib.Image, slot), PatchOf(after.Image, slot))) continue;
    ++unequal;
    std::printf("bank %d patch %02d %s: not equal after the restore\n", bank, slot,
                PatchNameOf(lib.Image, slot).c_str());
  }
  std::fprintf(stderr, "talvo restore: sent %d patch(es) into bank %d; %d not equal when read "
               "back\n", sent, bank, unequal);
  return unequal > 0 ? 1 : 0;
}

}  // namespace

CommandEntry RestoreCommand() {
  return MakeCommand<RestoreArgs>("restore",
                                  "Send a library into bank 0 or 1 and read it back to check "
                                  "(first saving what it overwrites)",
                                  RestoreOptions, RestoreRun);
}

}  // namespace talvo
