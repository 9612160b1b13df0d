// `talvo send FILE --midi PORT`: sends the dumps of a file, paced as the editor's Send menu
// paces them: what a .syx or .mid holds, in its order; a library's patches and splits; a
// master file's master.
#include <cstdio>

#include "app/command.h"
#include "app/sysex_cli.h"
#include "model/midi_file.h"
#include "model/sysex.h"
#include "sim/matrix_sim.h"

namespace talvo {
namespace {

struct SendArgs {
  std::string file;
  std::string port;     // a port name, or sim / sim-m6
  int intervalMs = 20;  // after each dump has left the wire
};

void SendOptions(CLI::App& sub, SendArgs& a) {
  sub.add_option("file", a.file, "A .syx, .mid, .TAV or .TVM file (- for stdin)")->required();
  sub.add_option("--midi", a.port, "MIDI port (part of its name), sim or sim-m6")->required();
  sub.add_option("--interval", a.intervalMs,
                 "Pause in ms after each dump has left the wire (default 20)")
      ->check(CLI::Range(0, 60000));
}

void Progress(const char* what, std::size_t done, std::size_t total) {
  constexpr int kWidth = 30;
  const int filled = total == 0 ? kWidth : static_cast<int>(done * kWidth / total);
  std::fprintf(stderr, "\r%s [%s%s] %zu/%zu", what,
               std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(), done, total);
  std::fflush(stderr);
}

int SendRun(SendArgs& o, CLI::App&) {
  const char* command = "send";
  if (o.intervalMs < 0) {
    std::fprintf(stderr, "talvo send: --interval cannot be negative\n");
    return 2;
  }
  Bytes bytes;
  if (!ReadInput(o.file, bytes, command)) return 1;
  SysExImport r;
  if (!Import(o.file, bytes, InputFormat(o.file, bytes), r, command)) return 1;
  // What a .syx or .mid holds goes out as it stands, in its order (an edit-buffer message
  // stays one); damaged messages are not sent.
  std::vector<Bytes> messages;
  const FileFormat format = InputFormat(o.file, bytes);
  if (format == FileFormat::Syx || format == FileFormat::Mid) {
    std::vector<Bytes> all;
    if (format == FileFormat::Mid)
      for (const MidiFileMessage& m : ReadMidiFile(bytes).Messages) all.push_back(m.Bytes);
    else
      for (const StreamMessage& m : SplitStream(bytes))
        if (m.IsSysEx() && !m.Truncated()) all.push_back(m.bytes);
    for (Bytes& m : all) {
      const SysExImport one = ReadSysExFile(m);
      if (one.Items.size() == 1 && one.Items[0].Fate == ImportFate::Stored)
        messages.push_back(std::move(m));
    }
  } else if (format == FileFormat::Master) {
    messages = ExportMessages(r.Image, ExportContent::Master);
  } else {
    // A library goes out as the Send menu's "All Patches & Splits": its master would
    // change the instrument's own settings, which a master file is for.
    for (Bytes& m : ExportMessages(r.Image, ExportContent::Library))
      if (m.size() > 3 && m[3] != kOpMaster) messages.push_back(std::move(m));
  }
  if (messages.empty()) {
    std::fprintf(stderr, "talvo send: %s holds no dumps to send\n", o.file.c_str());
    return 1;
  }
  CliPort port;
  if (!OpenPort(o.port, port, command)) return 1;
  const bool progress = OnTerminal();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SendMessage(port, messages[i]);
    port.clock->SleepMicros(static_cast<std::int64_t>(o.intervalMs) * 1000);
    if (progress) Progress("sending", i + 1, messages.size());
  }
  if (progress) std::fputc('\n', stderr);
  int status = r.Damaged() ? 1 : 0;
  if (r.Damaged())
    std::fprintf(stderr, "talvo send: %s: %d damaged message(s) not sent\n", o.file.c_str(),
                 r.Count(ImportFate::Damaged));
  std::string error = port.transport->LastError();
  if (!error.empty()) {
    std::fprintf(stderr, "talvo send: %s\n", error.c_str());
    status = 1;
  }
  if (port.simulator) {
    const sim::SimStats s = port.simulator->Stats();
    std::fprintf(stderr, "talvo send: %s stored %d dump(s), refused %d, lost %d\n",
                 port.simulator->Describe().c_str(), s.Stored, s.Rejected, s.Lost);
    if (s.Rejected > 0 || s.Lost > 0) status = 1;
  }
  std::fprintf(stderr, "talvo send: sent %zu dump(s)\n", messages.size());
  return status;
}

}  // namespace

CommandEntry SendCommand() {
  return MakeCommand<SendArgs>("send", "Send the dumps of a file, paced as the Send menu does",
                               SendOptions, SendRun);
}

}  // namespace talvo
