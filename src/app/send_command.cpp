// `talvo send FILE --midi PORT`: sends the dumps of a file, paced as the editor's Send menu
// paces them, in the file's order: its patches and splits (a file with neither: its master),
// or the parts --patches, --splits and --master choose. A library and its .syx conversion send
// the same messages.
#include <algorithm>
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
  bool patches = false, splits = false, master = false;  // the parts asked for; none: default
};

void SendOptions(CLI::App& sub, SendArgs& a) {
  sub.add_option("file", a.file, "A .syx, .mid, .TAV or .TVM file (- for stdin)")->required();
  sub.add_option("--midi", a.port, "MIDI port (part of its name), sim or sim-m6")
      ->envname("TALVO_MIDI")
      ->required();
  sub.add_option("--interval", a.intervalMs,
                 "Pause in ms after each dump has left the wire (default 20)")
      ->check(CLI::Range(0, 60000));
  sub.add_flag("--patches", a.patches, "Send the patches");
  sub.add_flag("--splits", a.splits, "Send the splits");
  sub.add_flag("--master", a.master,
               "Send the master (it changes the instrument's own settings, so it goes only when "
               "asked for, or when the file holds nothing else)");
  sub.footer("Without --patches, --splits or --master, the patches and the splits of the file "
             "are sent; a file that holds neither sends its master.\n");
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
  const FileFormat format = InputFormat(o.file, bytes);
  if (!Import(o.file, bytes, format, r, command)) return 1;
  // The dumps of the file in its order: what a .syx or .mid holds as it stands (an
  // edit-buffer message stays one; damaged messages are not sent), what a library or master
  // file holds in slot order, as its .syx conversion holds it.
  std::vector<Bytes> all;
  if (format == FileFormat::Mid) {
    for (const MidiFileMessage& m : ReadMidiFile(bytes).Messages) all.push_back(m.Bytes);
  } else if (format == FileFormat::Syx) {
    for (const StreamMessage& m : SplitStream(bytes))
      if (m.IsSysEx() && !m.Truncated()) all.push_back(m.bytes);
  } else {
    all = ExportMessages(r.Image, ExportContent::Library);
  }
  struct Dump {
    Bytes bytes;
    DumpKind kind;
  };
  std::vector<Dump> dumps;
  for (Bytes& m : all) {
    const SysExImport one = ReadSysExFile(m);
    if (one.Items.size() == 1 && one.Items[0].Fate == ImportFate::Stored && one.Items[0].Dump)
      dumps.push_back({std::move(m), *one.Items[0].Dump});
  }
  auto isMaster = [](DumpKind k) {
    return k == DumpKind::Matrix6Master || k == DumpKind::Matrix1000Master;
  };
  bool patches = o.patches, splits = o.splits, master = o.master;
  if (!patches && !splits && !master) {
    patches = splits = true;
    master = std::all_of(dumps.begin(), dumps.end(), [&](const Dump& d) { return isMaster(d.kind); });
  }
  std::vector<Bytes> messages;
  int sentPatches = 0, sentSplits = 0, sentMasters = 0;
  for (Dump& d : dumps) {
    const bool wanted = d.kind == DumpKind::Patch   ? patches
                        : d.kind == DumpKind::Split ? splits
                                                    : master;
    if (!wanted) continue;
    (d.kind == DumpKind::Patch ? sentPatches : d.kind == DumpKind::Split ? sentSplits
                                                                         : sentMasters)++;
    messages.push_back(std::move(d.bytes));
  }
  if (messages.empty()) {
    std::fprintf(stderr, "talvo send: %s holds no %s to send\n", o.file.c_str(),
                 dumps.empty() ? "dumps" : "dumps of the parts asked for");
    return 1;
  }
  CliPort port;
  if (!OpenOutputPort(o.port, port, command)) return 1;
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
  std::fprintf(stderr, "talvo send: sent %zu dump(s): %d patch(es), %d split(s), %s\n",
               messages.size(), sentPatches, sentSplits,
               sentMasters > 0 ? "the master" : "no master");
  return status;
}

}  // namespace

CommandEntry SendCommand() {
  return MakeCommand<SendArgs>("send",
                               "Send the patches and splits of a file, paced as the Send menu "
                               "does (--patches, --splits, --master choose)",
                               SendOptions, SendRun);
}

}  // namespace talvo
