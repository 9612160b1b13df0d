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

// One line written at a cursor with room enough after it: the cursor is a local of the line's
// writer, kept in a register (through the buffer's own pointer, every copy would make the
// compiler fetch it again).
class LineWriter {
 public:
  explicit LineWriter(char* at) : at_(at) {}
  char* End() const { return at_; }
  [[gnu::always_inline]] void Put(std::string_view text) {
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

 private:
  char* at_;
};

// The fields of a line besides its texts: numbers of at most 20 digits, blanks, the fate's
// words. 96 bytes would do for offsets below 1 GiB; this leaves room for any.
constexpr std::size_t kLineFixed = 256;

// One line of the report, as printf("  %7zu  %-20s %3s  %-8s %4zu  %-8s  %s\n") would write
// it, at `at` with room for it (kLineFixed and its texts); returns its end.
char* WriteItem(const ImportItem& it, char* at) {
  LineWriter out(at);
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
  out.Put('\n');
  return out.End();
}

// The report's lines, gathered in one buffer that goes out some 64 KiB at a time. A large file
// has tens of thousands of lines: each is written in place (no printf, no growing string),
// which keeps the report at the speed of the read.
class ReportWriter {
 public:
  static constexpr std::size_t kCapacity = 1 << 16;

  void Item(const ImportItem& it) {
    const std::size_t room = it.Kind.size() + it.Name.size() + it.Problem.size() + kLineFixed;
    if (room > kCapacity) {
      // A line longer than the buffer (an unusually long text) is made on its own.
      Flush();
      std::string line(room, '\0');
      const char* end = WriteItem(it, line.data());
      Write(line.data(), static_cast<std::size_t>(end - line.data()));
      return;
    }
    if (used_ + room > kCapacity) Flush();
    used_ = static_cast<std::size_t>(WriteItem(it, buffer_ + used_) - buffer_);
  }
  void Flush() {
    Write(buffer_, used_);
    used_ = 0;
  }
  // A write has failed: the rest of the report need not be made.
  bool Failed() const { return failed_; }

 private:
  void Write(const char* data, std::size_t size) {
    if (size > 0 && !failed_) {
      std::fwrite(data, 1, size, stdout);
      failed_ = std::ferror(stdout) != 0;
    }
  }

  char buffer_[kCapacity];
  std::size_t used_ = 0;
  bool failed_ = false;
};

// The standard output has failed; errno holds the failed write's cause.
int CannotWrite() {
  std::fprintf(stderr, "talvo info: cannot write the standard output: %s\n",
               SystemErrorText(errno != 0 ? errno : EIO, true).c_str());
  return 1;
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
      lines.Item(r.Items[i]);
    lines.Flush();
    std::printf("%s: %s\n", path.c_str(), ImportSummary(r).c_str());
    // Said at once, while errno still holds the failed write's cause: looking for the index
    // below sets it too.
    if (std::ferror(stdout)) return CannotWrite();
    // Patches that are sounds of the unit's ROM, when the patch index knows a backup of it.
    if (!romIndexLooked) {
      romIndexLooked = true;
      romIndex = OpenHomeIndexToRead();
    }
    if (romIndex)
      if (const std::string rom = RomCopiesText(*romIndex, r); !rom.empty()) {
        errno = 0;
        std::printf("%s: ROM sounds: %s\n", path.c_str(), rom.c_str());
      }
    if (std::ferror(stdout)) return CannotWrite();
    if (r.Damaged()) {
      std::fprintf(stderr, "talvo info: %s: %d damaged\n", path.c_str(),
                   r.Count(ImportFate::Damaged));
      status = 1;
    }
  }
  if (std::fflush(stdout) != 0) return CannotWrite();
  return status;
}

}  // namespace

CommandEntry InfoCommand() {
  return MakeCommand<InfoArgs>(
      "info", "Show what .TAV, .TVM, .syx or .mid files hold; exit 1 if anything is damaged",
      InfoOptions, InfoRun);
}

}  // namespace talvo
