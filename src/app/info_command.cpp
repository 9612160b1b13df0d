// `talvo info FILE...`: what .TAV, .TVM, .syx or .mid files hold, message by message, and a
// summary line each; exit status 1 when anything is damaged or unreadable.
#include <unistd.h>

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
// has tens of thousands of lines: each field is copied in place through a cursor (no printf, no
// growing string, no call a field), which keeps the report at the speed of the read.
class ReportWriter {
 public:
  static constexpr std::size_t kCapacity = 1 << 16;
  // The fields of a line besides its texts: numbers of at most 20 digits, blanks, the fate's
  // words. 96 bytes would do for offsets below 1 GiB; this leaves room for any.
  static constexpr std::size_t kFixed = 256;

  // Makes room for a line whose texts have `texts` bytes.
  void Reserve(std::size_t texts) {
    if (Used() + texts > kCapacity) Flush();
    big_ = texts > kCapacity;  // then each text makes its own room
  }
  [[gnu::always_inline]] void Put(std::string_view text) {
    if (big_) [[unlikely]] {
      PutLarge(text);
      return;
    }
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  template <std::size_t N>
  [[gnu::always_inline]] void Put(const char (&literal)[N]) {
    std::memcpy(at_, literal, N - 1);
    at_ += N - 1;
  }
  void Put(char c) { *at_++ = c; }
  [[gnu::always_inline]] void Blanks(std::size_t n) {
    std::memset(at_, ' ', n);
    at_ += n;
  }
  // text and blanks after it up to width (left-aligned).
  [[gnu::always_inline]] void Left(std::string_view text, std::size_t width) {
    Put(text);
    if (text.size() < width) Blanks(width - text.size());
  }
  // n in decimal, blanks before it up to width (right-aligned).
  [[gnu::always_inline]] void Right(std::size_t n, std::size_t width) {
    char digits[20];
    char* first = digits + sizeof digits;
    do {
      *--first = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    const auto length = static_cast<std::size_t>(digits + sizeof digits - first);
    if (length < width) Blanks(width - length);
    std::memcpy(at_, first, length);
    at_ += length;
  }
  void Number(std::size_t n) { Right(n, 0); }
  void EndLine() {
    Put('\n');
    big_ = false;
  }
  void Flush() {
    if (Used() > 0 && !failed_) {
      std::fwrite(buffer_, 1, Used(), stdout);
      failed_ = std::ferror(stdout) != 0;
    }
    at_ = buffer_;
  }
  // A write has failed: the rest of the report need not be made.
  bool Failed() const { return failed_; }

 private:
  std::size_t Used() const { return static_cast<std::size_t>(at_ - buffer_); }
  [[gnu::noinline]] void PutLarge(std::string_view text) {
    if (Used() + text.size() > kCapacity) {
      Flush();
      if (text.size() > kCapacity) {
        if (!failed_) std::fwrite(text.data(), 1, text.size(), stdout);
        return;
      }
    }
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }

  char buffer_[kCapacity + kFixed];
  char* at_ = buffer_;
  bool big_ = false, failed_ = false;
};

// One line of the report, as printf("  %7zu  %-20s %3s  %-8s %4zu  %-8s  %s\n") would write
// it.
void PrintItem(const ImportItem& it, ReportWriter& out) {
  out.Reserve(it.Kind.size() + it.Name.size() + it.Problem.size());
  out.Blanks(2);
  out.Right(it.Offset, 7);
  out.Blanks(2);
  out.Left(it.Kind, 20);
  out.Put(' ');
  if (it.Number < 0) {
    out.Put(" --");
  } else if (it.Number < 10) {
    out.Put(" 0");
    out.Number(static_cast<std::size_t>(it.Number));
  } else {
    out.Right(static_cast<std::size_t>(it.Number), 3);
  }
  out.Blanks(2);
  out.Left(it.Name, 8);
  out.Put(' ');
  out.Right(it.Size, 4);
  out.Blanks(2);
  out.Left(ChecksumText(it.Checksum), 8);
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
        out.Put(it.Problem.view());
        out.Put(')');
      }
      break;
    case ImportFate::Ignored:
      out.Put("ignored: ");
      out.Put(it.Problem.view());
      break;
    case ImportFate::Damaged:
      out.Put("DAMAGED at ");
      out.Number(it.ProblemOffset);
      out.Put(": ");
      out.Put(it.Problem.view());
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
