// The shared part of talvo info, convert, send and receive (contract in app/sysex_cli.h).
#include "app/sysex_cli.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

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

bool ReadInput(const std::string& path, Bytes& out, const char* command) {
  if (path == "-") {
    std::cin.unsetf(std::ios::skipws);
    out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    std::fprintf(stderr, "talvo %s: %s is a directory\n", command, path.c_str());
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "talvo %s: cannot read %s\n", command, path.c_str());
    return false;
  }
  // The stream library reports some read errors by throwing; they are read errors all the same.
  try {
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    f.setstate(std::ios::badbit);
  }
  if (f.bad()) {
    std::fprintf(stderr, "talvo %s: error reading %s\n", command, path.c_str());
    return false;
  }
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
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return std::fflush(stdout) == 0;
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

bool OpenPort(const std::string& name, CliPort& port, const char* command) {
  if (name == "sim" || name == "sim-m6") {
    auto synth = std::make_unique<sim::MatrixSimulator>(name == "sim-m6" ? sim::Model::Matrix6
                                                                         : sim::Model::Matrix1000);
    port.simulator = synth.get();
    port.transport = std::move(synth);
    port.clock = std::make_unique<FakeClock>();
    return true;
  }
  std::string error;
  std::unique_ptr<RtMidiTransport> rt =
      RtMidiTransport::Open(ParsePortRequest(name), "talvo", error);
  if (!rt) {
    std::fprintf(stderr, "talvo %s: %s\nPorts: talvo --list-midi\n", command, error.c_str());
    return false;
  }
  port.transport = std::move(rt);
  port.clock = std::make_unique<RealClock>();
  return true;
}

void SendMessage(CliPort& port, std::span<const std::uint8_t> message) {
  std::int64_t t = std::max(port.clock->NowMicros(), port.wireFreeAt);
  for (std::uint8_t b : message) port.transport->Send(b, t += kMidiByteMicros);
  port.wireFreeAt = t;
  port.clock->SleepMicros(t - port.clock->NowMicros());
}

bool OnTerminal() { return isatty(STDERR_FILENO) == 1; }


}  // namespace talvo
