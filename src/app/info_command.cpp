// `talvo info FILE...`: what .TAV, .TVM, .syx or .mid files hold, message by message, and a
// summary line each; exit status 1 when anything is damaged or unreadable.
#include <cstdio>

#include "app/command.h"
#include "app/sysex_cli.h"

namespace talvo {
namespace {

struct InfoArgs {
  std::vector<std::string> files;
};

void InfoOptions(CLI::App& sub, InfoArgs& a) {
  sub.add_option("files", a.files, "Files to look at (- for stdin)")->required();
}

const char* ChecksumText(ChecksumState s) {
  switch (s) {
    case ChecksumState::Good: return "good";
    case ChecksumState::Supplied: return "supplied";
    case ChecksumState::Bad: return "BAD";
    case ChecksumState::NotApplicable: return "-";
  }
  return "?";
}

void PrintItem(const ImportItem& it) {
  char number[16] = "--";
  if (it.Number >= 0) std::snprintf(number, sizeof number, "%02d", it.Number);
  std::string fate;
  switch (it.Fate) {
    case ImportFate::Stored:
      fate = it.PlacedAt >= 0 ? "stored in " + std::to_string(it.PlacedAt) : "stored";
      if (!it.Problem.empty()) fate += " (" + it.Problem + ")";
      break;
    case ImportFate::Ignored: fate = "ignored: " + it.Problem; break;
    case ImportFate::Damaged:
      fate = "DAMAGED at " + std::to_string(it.ProblemOffset) + ": " + it.Problem;
      break;
  }
  std::printf("  %7zu  %-20s %3s  %-8s %4zu  %-8s  %s\n", it.Offset, it.Kind.c_str(), number,
              it.Name.c_str(), it.Size, ChecksumText(it.Checksum), fate.c_str());
}

int InfoRun(InfoArgs& a, CLI::App&) {
  const std::vector<std::string>& files = a.files;
  int status = 0;
  for (const std::string& path : files) {
    Bytes bytes;
    if (!ReadInput(path, bytes, "info")) {
      status = 1;
      continue;
    }
    const FileFormat format = InputFormat(path, bytes);
    SysExImport r;
    if (!Import(path, bytes, format, r, "info")) {
      status = 1;
      continue;
    }
    std::printf("%s: %s, %zu bytes\n", path.c_str(), FormatText(format), bytes.size());
    std::printf("  %7s  %-20s %3s  %-8s %4s  %-8s  %s\n", "offset", "kind", "no", "name", "size",
                "checksum", "");
    for (const ImportItem& it : r.Items) PrintItem(it);
    std::printf("%s: %s\n", path.c_str(), ImportSummary(r).c_str());
    if (r.Damaged()) {
      std::fprintf(stderr, "talvo info: %s: %d damaged\n", path.c_str(),
                   r.Count(ImportFate::Damaged));
      status = 1;
    }
  }
  std::fflush(stdout);
  return status;
}

}  // namespace

CommandEntry InfoCommand() {
  return MakeCommand<InfoArgs>(
      "info", "Show what .TAV, .TVM, .syx or .mid files hold; exit 1 if anything is damaged",
      InfoOptions, InfoRun);
}

}  // namespace talvo
