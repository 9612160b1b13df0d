// `talvo info FILE...`: what .TAV, .TVM, .syx or .mid files hold, message by message, and a
// summary line each; exit status 1 when anything is damaged or unreadable.
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/command.h"
#include "app/index_cli.h"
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

std::string_view ChecksumText(ChecksumState s) {
  switch (s) {
    case ChecksumState::Good: return "good";
    case ChecksumState::Supplied: return "supplied";
    case ChecksumState::Bad: return "BAD";
    case ChecksumState::NotApplicable: return "-";
  }
  return "?";
}

// Appends text padded with blanks to width: on the right (left-aligned) or on the left.
void Padded(std::string& out, std::string_view text, std::size_t width, bool alignRight) {
  const std::size_t blanks = text.size() < width ? width - text.size() : 0;
  if (alignRight) out.append(blanks, ' ');
  out.append(text);
  if (!alignRight) out.append(blanks, ' ');
}

std::string_view Decimal(std::size_t n, char (&buffer)[24]) {
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
  return {buffer, static_cast<std::size_t>(end - buffer)};
}

// One line of the report, as printf("  %7zu  %-20s %3s  %-8s %4zu  %-8s  %s\n") would write
// it, appended to line; written by hand, since a large file has tens of thousands of lines
// and printf's formatting was most of the command's time.
void PrintItem(const ImportItem& it, std::string& line) {
  char buffer[24];
  line.append(2, ' ');
  Padded(line, Decimal(it.Offset, buffer), 7, true);
  line += "  ";
  Padded(line, it.Kind, 20, false);
  line += ' ';
  if (it.Number < 0) {
    Padded(line, "--", 3, true);
  } else if (it.Number < 10) {
    line.append(" 0").append(Decimal(static_cast<std::size_t>(it.Number), buffer));
  } else {
    Padded(line, Decimal(static_cast<std::size_t>(it.Number), buffer), 3, true);
  }
  line += "  ";
  Padded(line, it.Name, 8, false);
  line += ' ';
  Padded(line, Decimal(it.Size, buffer), 4, true);
  line += "  ";
  Padded(line, ChecksumText(it.Checksum), 8, false);
  line += "  ";
  switch (it.Fate) {
    case ImportFate::Stored:
      line += "stored";
      if (it.PlacedAt >= 0) line.append(" in ").append(Decimal(static_cast<std::size_t>(it.PlacedAt), buffer));
      if (!it.Problem.empty()) line.append(" (").append(it.Problem).append(")");
      break;
    case ImportFate::Ignored: line.append("ignored: ").append(it.Problem); break;
    case ImportFate::Damaged:
      line.append("DAMAGED at ").append(Decimal(it.ProblemOffset, buffer)).append(": ");
      line.append(it.Problem);
      break;
  }
  line += '\n';
}

int InfoRun(InfoArgs& a, CLI::App&) {
  const std::vector<std::string>& files = a.files;
  // A large file's report is megabytes: into a file or a pipe it goes in large pieces, not
  // 4 KiB at a time (a terminal keeps its line buffering, so the report and stderr interleave).
  static char outputBuffer[1 << 16];
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  int status = 0;
  bool romIndexLooked = false;
  std::unique_ptr<PatchIndex> romIndex;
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
    // Lines go out in pieces of some 64 KiB.
    std::string lines;
    for (std::size_t i = 0; i < r.Items.size() && !std::ferror(stdout); ++i) {
      PrintItem(r.Items[i], lines);
      if (lines.size() >= (1u << 16) || i + 1 == r.Items.size()) {
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        lines.clear();
      }
    }
    std::printf("%s: %s\n", path.c_str(), ImportSummary(r).c_str());
    // Patches that are sounds of the unit's ROM, when the patch index knows a backup of it.
    if (!romIndexLooked) {
      romIndexLooked = true;
      romIndex = OpenHomeIndexToRead();
    }
    if (romIndex)
      if (const std::string rom = RomCopiesText(*romIndex, r); !rom.empty())
        std::printf("%s: ROM sounds: %s\n", path.c_str(), rom.c_str());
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
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "talvo info: cannot write the standard output: %s\n",
                 SystemErrorText(errno != 0 ? errno : EIO, true).c_str());
    return 1;
  }
  return status;
}

}  // namespace

CommandEntry InfoCommand() {
  return MakeCommand<InfoArgs>(
      "info", "Show what .TAV, .TVM, .syx or .mid files hold; exit 1 if anything is damaged",
      InfoOptions, InfoRun);
}

}  // namespace talvo
