// `talvo info FILE...`: what .TAV, .TVM, .syx or .mid files hold, message by message, and a
// summary line each; exit status 1 when anything is damaged or unreadable.
#include <cerrno>
#include <cstdio>

#include "app/command.h"
#include "app/sysex_cli.h"
#include "platform/dos.h"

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
    SysExImport r;
    FileFormat format;
    std::size_t size = 0;
    if (!ReadImport(path, r, format, size, "info")) {
      status = 1;
      continue;
    }
    std::printf("%s: %s, %zu bytes\n", path.c_str(), FormatText(format), size);
    std::printf("  %7s  %-20s %3s  %-8s %4s  %-8s  %s\n", "offset", "kind", "no", "name", "size",
                "checksum", "");
    for (const ImportItem& it : r.Items) {
      PrintItem(it);
      if (std::ferror(stdout)) break;
    }
    std::printf("%s: %s\n", path.c_str(), ImportSummary(r).c_str());
    if (std::ferror(stdout)) {
      // errno still holds the failed write's cause.
      std::fprintf(stderr, "talvo info: cannot write the standard output: %s\n",
                   SystemErrorText(errno != 0 ? errno : EIO, true).c_str());
      return 1;
    }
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
