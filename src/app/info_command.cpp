// `talvo info FILE...`: what .TAV, .TVM, .syx or .mid files hold, message by message, and a
// summary line each; exit status 1 when anything is damaged or unreadable.
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The report's lines, gathered in one buffer that goes out some 64 KiB at a time. A large file
// has tens of thousands of lines: each field is copied in place (no printf, no growing
// string), which keeps the report at the speed of the read.
class ReportWriter {
 public:
  static constexpr std::size_t kCapacity = 1 << 16;
  // The fields of a line besides its texts (some 70 bytes) fit in this much beyond kCapacity.
  static constexpr std::size_t kFixed = 96;

  // Makes room for a line whose texts have `texts` bytes.
  void Reserve(std::size_t texts) {
    if (used_ + texts > kCapacity) Flush();
    big_ = texts > kCapacity;  // then each text makes its own room
  }
  void Put(std::string_view text) {
    if (big_ && used_ + text.size() > kCapacity) {
      Flush();
      if (text.size() > kCapacity) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
      }
    }
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  void Put(char c) { buffer_[used_++] = c; }
  void Blanks(std::size_t n) {
    std::memset(buffer_ + used_, ' ', n);
    used_ += n;
  }
  // text padded with blanks to width: on the right (left-aligned) or on the left.
  void Padded(std::string_view text, std::size_t width, bool alignRight) {
    const std::size_t blanks = text.size() < width ? width - text.size() : 0;
    if (alignRight) Blanks(blanks);
    Put(text);
    if (!alignRight) Blanks(blanks);
  }
  void Number(std::size_t n) {
    used_ = static_cast<std::size_t>(Decimal(n, buffer_ + used_) - buffer_);
  }
  void PaddedNumber(std::size_t n, std::size_t width) {
    char digits[24];
    const char* end = Decimal(n, digits);
    Padded(std::string_view(digits, static_cast<std::size_t>(end - digits)), width, true);
  }
  void EndLine() {
    Put('\n');
    big_ = false;
  }
  void Flush() {
    if (used_ > 0 && !failed_) {
      std::fwrite(buffer_, 1, used_, stdout);
      failed_ = std::ferror(stdout) != 0;
    }
    used_ = 0;
  }
  // A write has failed: the rest of the report need not be made.
  bool Failed() const { return failed_; }

 private:
  static char* Decimal(std::size_t n, char* into) { return std::to_chars(into, into + 24, n).ptr; }

  char buffer_[kCapacity + kFixed];
  std::size_t used_ = 0;
  bool big_ = false, failed_ = false;
};

// One line of the report, as printf("  %7zu  %-20s %3s  %-8s %4zu  %-8s  %s\n") would write
// it.
void PrintItem(const ImportItem& it, ReportWriter& out) {
  out.Reserve(it.Kind.size() + it.Name.size() + it.Problem.size());
  out.Blanks(2);
  out.PaddedNumber(it.Offset, 7);
  out.Blanks(2);
  out.Padded(it.Kind, 20, false);
  out.Put(' ');
  if (it.Number < 0) {
    out.Padded("--", 3, true);
  } else if (it.Number < 10) {
    out.Put(" 0");
    out.Number(static_cast<std::size_t>(it.Number));
  } else {
    out.PaddedNumber(static_cast<std::size_t>(it.Number), 3);
  }
  out.Blanks(2);
  out.Padded(it.Name, 8, false);
  out.Put(' ');
  out.PaddedNumber(it.Size, 4);
  out.Blanks(2);
  out.Padded(ChecksumText(it.Checksum), 8, false);
  out.Blanks(2);
  switch (it.Fate) {
    case ImportFate::Stored:
      out.Put("stored");
      if (it.PlacedAt >= 0) {
        out.Put(" in ");
        out.Number(static_cast<std::size_t>(it.PlacedAt));
      }
      if (!it.Problem.empty()) {
        out.Put(" (");
        out.Put(it.Problem);
        out.Put(')');
      }
      break;
    case ImportFate::Ignored:
      out.Put("ignored: ");
      out.Put(it.Problem);
      break;
    case ImportFate::Damaged:
      out.Put("DAMAGED at ");
      out.Number(it.ProblemOffset);
      out.Put(": ");
      out.Put(it.Problem);
      break;
  }
  out.EndLine();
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
    static ReportWriter lines;
    for (std::size_t i = 0; i < r.Items.size() && !lines.Failed(); ++i)
      PrintItem(r.Items[i], lines);
    lines.Flush();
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
