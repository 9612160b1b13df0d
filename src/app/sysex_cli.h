// What the SysEx commands (`talvo info`, `convert`, `send`, `receive`) share: the file formats
// by extension and content, reading an input, writing an output through the one safe write,
// and a MIDI port (a real one on the real clock, or the simulator on simulated time). Every
// message goes to stderr as "talvo COMMAND: ..."; the habits are amidi's and sendmidi's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/library.h"
#include "model/sysex_file.h"
#include "platform/clock.h"
#include "platform/midi_transport.h"

namespace talvo {

namespace sim {
class MatrixSimulator;
}

using Bytes = std::vector<std::uint8_t>;

enum class FileFormat { Library, Master, Syx, Mid };

// By the extension (.TAV, .TVM, .syx, .mid/.midi/.smf, in any case); nullopt for another.
std::optional<FileFormat> FormatByName(const std::string& path);
const char* FormatText(FileFormat f);
// The whole of path, or of stdin for "-"; false with the reason on stderr.
bool ReadInput(const std::string& path, Bytes& out, const char* command);
// The format of an input: its extension, else its content (a .mid begins with MThd).
FileFormat InputFormat(const std::string& path, const Bytes& bytes);
// Reads an input ("-": stdin) into a report and an image, as ReadInput then Import do, but
// splits a .syx stream as it is read, never holding it whole; size: the bytes read. False
// (with the reason on stderr) when it cannot be read or is no such file.
bool ReadImport(const std::string& path, SysExImport& out, FileFormat& format,
                std::size_t& size, const char* command);
// Reads any input into a report and an image; false (with the reason on stderr) when it is
// not a file of its kind at all.
bool Import(const std::string& path, const Bytes& bytes, FileFormat format, SysExImport& out,
            const char* command);

// False, with the reason, when path exists and force was not given ("-" may always be written).
bool MayWrite(const std::string& path, bool force, const char* command);
// The bytes of an output file of the given format: the image for .TAV and .TVM, the messages
// for .syx and .mid. False, with the reason, when the format cannot hold them.
bool OutputBytes(FileFormat format, const BankImage& image, const std::vector<Bytes>& messages,
                 Bytes& out, const char* command);
// Writes bytes to path through the one safe write (or to stdout for "-"); false with the
// cause on stderr, the old file then as it was.
bool WriteOutput(const std::string& path, const Bytes& bytes, const char* command);

// A port for the commands: a real port pair on the real clock, or the simulated instrument
// in this process on simulated time (it keeps the wire's pace, so nothing waits for real).
struct CliPort {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<MidiTransport> transport;
  sim::MatrixSimulator* simulator = nullptr;
  std::int64_t wireFreeAt = 0;  // when the last byte sent has left the wire
};
// One simulated unit and its clock, kept across commands: a command given it reaches this
// unit for `--midi sim...` (so a test can back it up, edit it, then verify it), not a fresh one.
struct SharedSimulator {
  sim::MatrixSimulator& synth;
  FakeClock clock;
};
// name: a port name, or sim / sim-m6 / sim-1.11 (a Matrix-1000 with stock 1.11 firmware);
// shared: the unit a sim name reaches, when not null. False with the reason on stderr.
bool OpenPort(const std::string& name, CliPort& port, const char* command,
              SharedSimulator* shared = nullptr);
// The same for a command that only sends: a port with no input beside it will do.
bool OpenOutputPort(const std::string& name, CliPort& port, const char* command);

// Puts a message on the wire no faster than MIDI carries it; returns when it has left.
void SendMessage(CliPort& port, std::span<const std::uint8_t> message);
// Between two looks at the input: a real port blocks until a byte comes or the clock reaches
// untilMicros; the simulated instrument's time moves on by a millisecond.
void WaitForInput(CliPort& port, std::int64_t untilMicros);

// A progress bar is drawn only when stderr is a terminal.
bool OnTerminal();

// A subcommand's status once its standard output is flushed and closed: a write to stdout
// that failed on the way (a full disk, a file size limit, a closed pipe) makes it 1, with the
// cause on stderr.
int CloseStandardOutput(int status);

}  // namespace talvo
