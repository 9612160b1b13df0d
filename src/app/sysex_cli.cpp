// The shared part of talvo info, convert, send and receive (contract in app/sysex_cli.h).
#include "app/sysex_cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "model/midi_file.h"
#include "model/sysex.h"
#include "platform/dos.h"
#include "platform/midi_transport_rtmidi.h"
#include "sim/matrix_sim.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A library or master record as the editor's load judges it: long enough, F0 10 06 first.
bool RecordOk(const Bytes& bytes, std::size_t size) {
  return bytes.size() >= size && HasMatrixHeader(bytes);
}

}  // namespace

std::optional<FileFormat> FormatByName(const std::string& path) {
  const std::string ext = Upper(fs::path(path).extension().string());
  if (ext == ".TAV") return FileFormat::Library;
  if (ext == ".TVM") return FileFormat::Master;
  if (ext == ".SYX") return FileFormat::Syx;
  if (ext == ".MID" || ext == ".MIDI" || ext == ".SMF") return FileFormat::Mid;
  return std::nullopt;
}

const char* FormatText(FileFormat f) {
  switch (f) {
    case FileFormat::Library: return "library file";
    case FileFormat::Master: return "master file";
    case FileFormat::Syx: return "SysEx file";
    case FileFormat::Mid: return "Standard MIDI File";
  }
  return "?";
}

namespace {

// Inputs are read with read(2) in pieces of this size.
constexpr std::size_t kPiece = 256u << 10;
// A library, master or MIDI file is read whole, and none is this large; a .syx stream is split
// as it is read and may be longer, up to kStreamLimit. A stream whose first kNoMessageLimit
// bytes hold no message is no SysEx file (/dev/zero), and reading stops there.
constexpr std::size_t kWholeFileLimit = 64u << 20;
constexpr std::size_t kStreamLimit = 1u << 30;
constexpr std::size_t kNoMessageLimit = 16u << 20;

// An open input: stdin for "-", else the file; closed on leaving.
struct Input {
  int fd = -1;
  bool owned = false;
  ~Input() {
    if (owned) close(fd);
  }
};

bool OpenInput(const std::string& path, Input& in, const char* command) {
  if (path == "-") {
    in.fd = STDIN_FILENO;
    return true;
  }
  in.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) {
    std::fprintf(stderr, "talvo %s: cannot read %s: %s\n", command, path.c_str(),
                 SystemErrorText(errno).c_str());
    return false;
  }
  in.owned = true;
  struct stat st {};
  if (fstat(in.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "talvo %s: %s is a directory\n", command, path.c_str());
    return false;
  }
  return true;
}

// Reads up to n bytes (fewer only at the end of the input); -1 with errno on an error.
long ReadPiece(int fd, std::uint8_t* into, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = read(fd, into + got, n - got);
    if (r == 0) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long>(got);
}

void ReportReadError(const std::string& path, const char* command) {
  std::fprintf(stderr, "talvo %s: error reading %s: %s\n", command, path.c_str(),
               SystemErrorText(errno).c_str());
}

// Reads the rest of the input after `out` (what was read so far) up to limit bytes.
bool ReadRest(Input& in, const std::string& path, Bytes& out, std::size_t limit,
              const char* command) {
  for (;;) {
    const std::size_t had = out.size();
    out.resize(had + kPiece);
    const long n = ReadPiece(in.fd, out.data() + had, kPiece);
    if (n < 0) {
      out.resize(had);
      ReportReadError(path, command);
      return false;
    }
    out.resize(had + static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < kPiece) return true;
    if (out.size() > limit) {
      std::fprintf(stderr, "talvo %s: %s: more than %zu MiB, too large for a library, master "
                   "or MIDI file\n", command, path.c_str(), limit >> 20);
      return false;
    }
  }
}

}  // namespace

bool ReadInput(const std::string& path, Bytes& out, const char* command) {
  Input in;
  out.clear();
  return OpenInput(path, in, command) && ReadRest(in, path, out, kWholeFileLimit, command);
}

bool ReadImport(const std::string& path, SysExImport& out, FileFormat& format,
                std::size_t& size, const char* command) {
  Input in;
  if (!OpenInput(path, in, command)) return false;
  Bytes first(kPiece);
  const long n = ReadPiece(in.fd, first.data(), kPiece);
  if (n < 0) {
    ReportReadError(path, command);
    return false;
  }
  first.resize(static_cast<std::size_t>(n));
  format = InputFormat(path, first);
  if (format != FileFormat::Syx) {
    // Read whole: a library or master record, or a MIDI file's chunks.
    if (first.size() == kPiece && !ReadRest(in, path, first, kWholeFileLimit, command))
      return false;
    size = first.size();
    return Import(path, first, format, out, command);
  }
  SysExStreamReader reader;
  if (struct stat st {}; fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode))
    reader.Expect(static_cast<std::size_t>(st.st_size));
  reader.Feed(first);
  Bytes& piece = first;  // the same buffer again: its pages are already there
  piece.resize(kPiece);
  for (long got = n; got == static_cast<long>(kPiece);) {
    if (reader.BytesRead() >= kStreamLimit ||
        (reader.BytesRead() >= kNoMessageLimit && reader.MessagesRead() == 0)) {
      std::fprintf(stderr, "talvo %s: %s: %s; not read further\n", command, path.c_str(),
                   reader.MessagesRead() == 0 ? "no MIDI message in its first 16 MiB"
                                              : "more than 1 GiB");
      return false;
    }
    got = ReadPiece(in.fd, piece.data(), kPiece);
    if (got < 0) {
      ReportReadError(path, command);
      return false;
    }
    reader.Feed(std::span(piece).first(static_cast<std::size_t>(got)));
  }
  size = reader.BytesRead();
  out = reader.Finish();
  return true;
}

FileFormat InputFormat(const std::string& path, const Bytes& bytes) {
  if (auto f = FormatByName(path); f && path != "-") {
    // A .syx that is really a MIDI file, or the other way round, is read as what it is.
    if (*f == FileFormat::Syx || *f == FileFormat::Mid)
      return LooksLikeMidiFile(bytes) ? FileFormat::Mid : FileFormat::Syx;
    return *f;
  }
  return LooksLikeMidiFile(bytes) ? FileFormat::Mid : FileFormat::Syx;
}

bool Import(const std::string& path, const Bytes& bytes, FileFormat format, SysExImport& out,
            const char* command) {
  switch (format) {
    case FileFormat::Library: {
      // The editor's own test, so that info, convert and the load agree on every file.
      if (const auto fault = LibraryImageFault(bytes)) {
        std::fprintf(stderr, "talvo %s: %s: not a library file: %s\n", command, path.c_str(),
                     fault->c_str());
        return false;
      }
      BankImage image;
      std::copy_n(bytes.begin(), kBankImageSize, image.begin());
      out = DescribeLibraryImage(image);
      return true;
    }
    case FileFormat::Master:
      if (!RecordOk(bytes, kMasterAreaSize)) {
        std::fprintf(stderr, "talvo %s: %s: not a master file (%zu bytes, %zu expected, "
                     "starting F0 10 06)\n", command, path.c_str(), bytes.size(), kMasterAreaSize);
        return false;
      }
      out = DescribeMasterRecord(bytes);
      return true;
    case FileFormat::Syx:
    case FileFormat::Mid:
      out = ReadSysExFile(bytes);
      return true;
  }
  return false;
}

bool MayWrite(const std::string& path, bool force, const char* command) {
  std::error_code ec;
  if (path != "-" && !force && fs::exists(path, ec)) {
    std::fprintf(stderr, "talvo %s: %s already exists (use --force to replace it)\n", command,
                 path.c_str());
    return false;
  }
  return true;
}

bool OutputBytes(FileFormat format, const BankImage& image, const std::vector<Bytes>& messages,
                 Bytes& out, const char* command) {
  switch (format) {
    case FileFormat::Library:
      // The editor takes a library only when it begins with a dump: nothing else is written.
      if (const auto fault = LibraryImageFault(image)) {
        std::fprintf(stderr, "talvo %s: no library written: %s (a library file must begin "
                     "with patch 0, or the editor cannot load it)\n", command, fault->c_str());
        return false;
      }
      out.assign(image.begin(), image.end());
      return true;
    case FileFormat::Master:
      if (image[kMasterOffset] != kSysExStart) {
        std::fprintf(stderr, "talvo %s: there is no master dump to write\n", command);
        return false;
      }
      out.assign(image.begin() + kMasterOffset, image.end());
      return true;
    case FileFormat::Syx:
    case FileFormat::Mid:
      if (messages.empty()) {
        std::fprintf(stderr, "talvo %s: there are no dumps to write\n", command);
        return false;
      }
      out = format == FileFormat::Syx ? JoinMessages(messages) : WriteMidiFile(messages);
      return true;
  }
  return false;
}

bool WriteOutput(const std::string& path, const Bytes& bytes, const char* command) {
  if (path == "-") {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
        std::fflush(stdout) == 0)
      return true;
    std::fprintf(stderr, "talvo %s: cannot write the standard output: %s\n", command,
                 errno != 0 ? SystemErrorText(errno, true).c_str() : "the write failed");
    return false;
  }
  const WriteResult written = WriteFileSafely(path, bytes.data(), bytes.size());
  if (!written.Ok()) {
    std::fprintf(stderr, "talvo %s: cannot write %s: %s\n", command, path.c_str(),
                 written.Cause().c_str());
    return false;
  }
  return true;
}

// --- MIDI ports ------------------------------------------------------------------------------

namespace {

// The shared unit and clock, borrowed by one command's port.
class BorrowedTransport final : public MidiTransport {
 public:
  explicit BorrowedTransport(MidiTransport& to) : to_(to) {}
  void Send(std::uint8_t byte, std::int64_t micros) override { to_.Send(byte, micros); }
  std::optional<std::uint8_t> Receive(std::int64_t micros) override { return to_.Receive(micros); }
  std::string Describe() const override { return to_.Describe(); }

 private:
  MidiTransport& to_;
};
class BorrowedClock final : public Clock {
 public:
  explicit BorrowedClock(Clock& to) : to_(to) {}
  std::int64_t NowMicros() override { return to_.NowMicros(); }
  void SleepMicros(std::int64_t micros) override { to_.SleepMicros(micros); }

 private:
  Clock& to_;
};

}  // namespace

namespace {

bool OpenAnyPort(const std::string& name, CliPort& port, const char* command,
                 SharedSimulator* shared, bool outputOnly) {
  if (shared && name.starts_with("sim")) {
    port.simulator = &shared->synth;
    port.transport = std::make_unique<BorrowedTransport>(shared->synth);
    port.clock = std::make_unique<BorrowedClock>(shared->clock);
    return true;
  }
  if (name == "sim" || name == "sim-m6" || name == "sim-1.11") {
    auto synth = std::make_unique<sim::MatrixSimulator>(
        name == "sim-m6" ? sim::Model::Matrix6 : sim::Model::Matrix1000,
        name == "sim-1.11" ? sim::Firmware::V111 : sim::Firmware::V120);
    port.simulator = synth.get();
    port.transport = std::move(synth);
    port.clock = std::make_unique<FakeClock>();
    return true;
  }
  std::string error;
  MidiPortRequest request = ParsePortRequest(name);
  request.outputOnly = outputOnly;
  std::unique_ptr<MidiTransport> rt = RtMidiTransport::Open(request, "talvo", error);
  if (!rt) {
    std::fprintf(stderr, "talvo %s: %s\nPorts: talvo --list-midi\n", command, error.c_str());
    return false;
  }
  port.transport = std::move(rt);
  port.clock = std::make_unique<RealClock>();
  return true;
}

}  // namespace

bool OpenPort(const std::string& name, CliPort& port, const char* command,
              SharedSimulator* shared) {
  return OpenAnyPort(name, port, command, shared, false);
}

bool OpenOutputPort(const std::string& name, CliPort& port, const char* command) {
  return OpenAnyPort(name, port, command, nullptr, true);
}

void SendMessage(CliPort& port, std::span<const std::uint8_t> message) {
  std::int64_t t = std::max(port.clock->NowMicros(), port.wireFreeAt);
  for (std::uint8_t b : message) port.transport->Send(b, t += kMidiByteMicros);
  port.wireFreeAt = t;
  port.clock->SleepMicros(t - port.clock->NowMicros());
}

void WaitForInput(CliPort& port, std::int64_t untilMicros) {
  // Only a real port blocks, and it runs on the real clock.
  if (!port.transport->WaitForInput(untilMicros - port.clock->NowMicros()))
    port.clock->SleepMicros(1000);
}

bool OnTerminal() { return isatty(STDERR_FILENO) == 1; }

int CloseStandardOutput(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  const int flushError = errno;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  // A command that failed has said why; its output may well have failed with it.
  if ((flushed && closed) || status != 0) return status;
  const int cause = flushError != 0 ? flushError : errno;
  std::fprintf(stderr, "talvo: cannot write the standard output: %s\n",
               cause != 0 ? SystemErrorText(cause, true).c_str() : "the write failed");
  return 1;
}


}  // namespace talvo
