// `talvo backup --midi PORT -o DIR [--resume]`: the whole unit into a folder. A Matrix-1000
// bank by bank (Set Bank, everything, the master that ends it): BANK0.TAV ... BANK9.TAV, each
// with the master in its master area; a Matrix-6: BANK0.TAV with its patches, splits and
// master. Beside them MASTER.TVM and UNIT.syx, the whole unit as one stream.
#include <cstdio>
#include <filesystem>

#include "app/command.h"
#include "app/whole_unit.h"
#include "midi/messages.h"
#include "model/sysex.h"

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

// A bank file a backup finished before: a library the editor would load, all 100 patches in it.
bool HaveBank(const std::string& path, BankImage& image) {
  Bytes bytes;
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes.resize(kBankImageSize + 1);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  if (bytes.size() != kBankImageSize || LibraryImageFault(bytes)) return false;
  std::copy(bytes.begin(), bytes.end(), image.begin());
  return DescribeLibraryImage(image).PatchCount() == kPatchCount &&
         image[kMasterOffset] == kSysExStart;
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
  if (!OpenPort(o.unit.port, port, command)) return 1;
  StopOnSignal signals;
  UnitLink link(port, o.unit, command);
  const Unit& unit = link.Identify();
  const int banks = unit.m1000 ? 10 : 1;
  const bool progress = OnTerminal();

  std::vector<BankImage> images(static_cast<std::size_t>(banks));
  std::vector<bool> done(static_cast<std::size_t>(banks), false);
  int fetched = 0, toFetch = 0;
  for (int b = 0; b < banks; ++b) {
    if (o.resume && HaveBank(BankFile(o.dir, b), images[static_cast<std::size_t>(b)]))
      done[static_cast<std::size_t>(b)] = true;
    else
      ++toFetch;
  }
  std::string failure;
  for (int b = 0; b < banks && failure.empty(); ++b) {
    if (done[static_cast<std::size_t>(b)]) continue;
    if (unit.m1000) link.SelectBank(b);
    SysExImport got;
    std::vector<Bytes> messages;
    const int left = toFetch - fetched;
    const bool ok = link.ReadBank(got, messages, [&](int patch) {
      if (!progress) return;
      const double seconds = BankSeconds(unit) * (left - patch / 100.0);
      std::fprintf(stderr, "\rbank %d  patch %3d/100  %4.0f s left ", b, patch, seconds);
      std::fflush(stderr);
    });
    if (progress) std::fputc('\n', stderr);
    if (!ok) {
      failure = "bank " + std::to_string(b) + ": " + link.Failure();
      break;
    }
    Bytes out;
    if (!OutputBytes(FileFormat::Library, got.Image, {}, out, command) ||
        !WriteOutput(BankFile(o.dir, b), out, command)) {
      failure = "bank " + std::to_string(b) + " not written";
      break;
    }
    images[static_cast<std::size_t>(b)] = got.Image;
    done[static_cast<std::size_t>(b)] = true;
    ++fetched;
  }
  if (unit.m1000) link.Unlock();

  std::string missing;
  for (int b = 0; b < banks; ++b)
    if (!done[static_cast<std::size_t>(b)]) missing += (missing.empty() ? "" : " ") + std::to_string(b);
  if (!missing.empty()) {
    std::fprintf(stderr, "talvo backup: %s; banks kept: %d of %d; missing: %s (talvo backup "
                 "--resume fetches only those)\n", failure.c_str(), banks - toFetch + fetched,
                 banks, missing.c_str());
    return 1;
  }
  // The master of the last bank read: the unit's own, the same in every bank's answer.
  const BankImage& last = images.back();
  // The whole unit as a stream a sender can play back: per bank its Set Bank and patches,
  // then the master (and, from a Matrix-6, its splits).
  std::vector<Bytes> stream;
  for (int b = 0; b < banks; ++b) {
    if (unit.m1000) stream.push_back(BankSelectLockMessage(b));
    const auto& image = images[static_cast<std::size_t>(b)];
    for (const Bytes& m : ExportMessages(image, unit.m1000 ? ExportContent::Patches
                                                           : ExportContent::Library))
      stream.push_back(m);
  }
  if (unit.m1000) {
    for (const Bytes& m : ExportMessages(last, ExportContent::Master)) stream.push_back(m);
    stream.push_back(BankUnlockMessage());
  }
  Bytes masterOut;
  if (!OutputBytes(FileFormat::Master, last, {}, masterOut, command) ||
      !WriteOutput((fs::path(o.dir) / "MASTER.TVM").string(), masterOut, command) ||
      !WriteOutput((fs::path(o.dir) / "UNIT.syx").string(), JoinMessages(stream), command))
    return 1;
  std::fprintf(stderr, "talvo backup: %d bank(s) of the %s in %s (%d fetched now)\n", banks,
               unit.m1000 ? "Matrix-1000" : "Matrix-6", o.dir.c_str(), fetched);
  return 0;
}

}  // namespace

CommandEntry BackupCommand() {
  return MakeCommand<BackupArgs>("backup",
                                 "Back up the whole unit into a folder, bank by bank "
                                 "(--resume fetches the banks still missing)",
                                 BackupOptions, BackupRun);
}

}  // namespace talvo
