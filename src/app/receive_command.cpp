// `talvo receive --midi PORT --request WHAT -o FILE`: requests dumps from the instrument
// (asking first which one it is, unless --model says) and writes what arrives.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "app/command.h"
#include "app/sysex_cli.h"
#include "disk/known_names.h"
#include "index/index_catalogue.h"
#include "midi/messages.h"
#include "model/sysex.h"
#include "platform/dos.h"

namespace talvo {
namespace {

struct ReceiveArgs {
  std::string port;
  std::vector<std::string> request;  // "all", "patch N", "split N" or "master"
  std::string model = "auto";        // m6, m1000 or auto
  double timeoutSeconds = 5;
  std::string out;
  bool force = false;
  SharedSimulator* simulator = nullptr;  // the unit `--midi sim` reaches (tests)
};

void ReceiveOptions(CLI::App& sub, ReceiveArgs& a) {
  sub.add_option("--midi", a.port, "MIDI port (part of its name), sim or sim-m6")
      ->envname("TALVO_MIDI")
      ->required();
  // Taking one or two values lets the number be a separate word; the upper limit keeps a third
  // word out of the request.
  sub.add_option("--request", a.request,
                 "all, patch N, split N or master (\"patch 5\" may be one argument)")
      ->required()
      ->expected(1, 2);
  sub.add_option("--model", a.model,
                 "m6, m1000 or auto (ask with the universal device inquiry; default)")
      ->check(CLI::IsMember({"m6", "m1000", "auto"}));
  sub.add_option("--timeout", a.timeoutSeconds,
                 "Seconds to wait for the answer and inside it (default 5)");
  sub.add_option("-o,--output", a.out,
                 "File to write: .syx, .mid, .TAV or .TVM (- for stdout, as .syx)")
      ->required();
  sub.add_flag("--force", a.force, "Replace the output file if it exists");
}

// What a request asks for, and when its answer is complete.
struct Request {
  // type is 0 for all, 1 for a patch, 2 for a split and 3 for the master; it goes into the request
  // message as it stands. number counts only for types 1 and 2.
  int type = 0, number = 0;
  const char* text = "";
};

// words: as the command line gave them, "patch 5" as one argument or as two.
bool ParseRequest(const std::vector<std::string>& given, Request& r) {
  std::vector<std::string> words;
  for (const std::string& arg : given) {
    std::istringstream in(arg);
    for (std::string w; in >> w;) words.push_back(w);
  }
  if (words.empty()) return false;
  const std::string what = words[0];
  // Accepts exactly two words, the second a whole number from 0 to highest. stoi stops at the
  // first non-digit, so used is compared with the length: "5x" gives 5 with used 1 of 2 and is
  // refused. A word without a number, or one too large for int, throws and is refused too.
  auto number = [&](int highest) {
    if (words.size() != 2) return false;
    try {
      std::size_t used = 0;
      r.number = std::stoi(words[1], &used);
      return used == words[1].size() && r.number >= 0 && r.number <= highest;
    } catch (...) {
      return false;
    }
  };
  if (what == "all" && words.size() == 1) {
    r = {0, 0, "everything"};
    return true;
  }
  if (what == "master" && words.size() == 1) {
    r = {3, 0, "the master"};
    return true;
  }
  if (what == "patch") {
    // r is filled before the number is checked, so its contents count only when the function
    // returns true.
    r.type = 1;
    r.text = "a patch";
    return number(kPatchCount - 1);
  }
  if (what == "split") {
    r.type = 2;
    r.text = "a split";
    return number(kSplitCount - 1);
  }
  return false;
}

// Reads whatever arrives until `done` says the answer is whole or nothing has come for
// `idle` microseconds; the bytes as they came.
template <typename Done>
Bytes Collect(CliPort& port, std::int64_t firstWait, std::int64_t idle, Done done,
              bool progress) {
  Bytes stream;
  MessageSplitter splitter;
  // Until the first byte comes, last is the moment collecting began, so the first wait is measured
  // from there.
  std::int64_t last = port.clock->NowMicros();
  bool finished = false;
  while (!finished) {
    const std::int64_t now = port.clock->NowMicros();
    bool got = false;
    // Everything already waiting is drained before the time is judged, and each byte goes both to
    // the raw stream and to the splitter that finds message ends.
    while (auto b = port.transport->Receive(now)) {
      stream.push_back(*b);
      splitter.Feed(*b);
      got = true;
    }
    while (auto m = splitter.Take())
      if (m->IsSysEx() && m->end == MessageEnd::Complete && done(m->bytes)) finished = true;
    if (got) {
      last = now;
      if (progress) {
        std::fprintf(stderr, "\rreceived %zu bytes", stream.size());
        std::fflush(stderr);
      }
    }
    if (finished) break;
    // The longer wait covers the time before the first byte; after that every arrival restarts the
    // idle wait. With waits of 1000000 and 100000, silence ends it after 1 s, but a last byte at
    // 0.3 s ends it just after 0.4 s.
    const std::int64_t wait = stream.empty() ? firstWait : idle;
    if (now - last > wait) break;
    // The extra microsecond matches the strict comparison above: waking at exactly last + wait
    // would not yet count as timed out.
    WaitForInput(port, last + wait + 1);
  }
  if (progress && !stream.empty()) std::fputc('\n', stderr);
  return stream;
}

// How many received patches the index in the program home knows under other names (a
// Matrix-1000 sends every patch as "BNKb: nn"); 0 when there is no index. Only read: a
// receive makes no index.
std::size_t KnownElsewhere(const SysExImport& r) {
  std::error_code ec;
  const Dos dos(std::filesystem::current_path(ec).string());
  const std::string path = PatchIndex::PathIn(dos.ProgramHome());
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return 0;
  IndexCatalogue catalogue(path, {});
  std::vector<int> slots;
  // Only slots the answer filled are looked up; the rest of the image did not come from the
  // instrument.
  for (int n = 0; n < kPatchCount; ++n)
    if (r.PatchPlaced[n]) slots.push_back(n);
  return RecognisedPatches(catalogue, r.Image, slots).size();
}

// Returns 2 for a command line it cannot use and 1 for a refusal or failure later on. The request,
// format and timeout are checked before the port is opened, so a bad command sends nothing. An
// incomplete answer is still written to the output, then reported with exit code 1.
int ReceiveRun(ReceiveArgs& o, CLI::App&) {
  const char* command = "receive";
  Request request;
  if (!ParseRequest(o.request, request)) {
    std::fprintf(stderr, "talvo receive: --request takes all, patch N (0-99), split N (0-49) "
                 "or master\n");
    return 2;
  }
  if (o.model != "auto" && o.model != "m6" && o.model != "m1000") {
    std::fprintf(stderr, "talvo receive: --model takes m6, m1000 or auto\n");
    return 2;
  }
  const std::optional<FileFormat> outFormat =
      o.out == "-" ? std::optional(FileFormat::Syx) : FormatByName(o.out);
  if (!outFormat) {
    std::fprintf(stderr, "talvo receive: %s: the output's extension must be .TAV, .TVM, .syx or "
                 ".mid\n", o.out.c_str());
    return 2;
  }
  // Asked before anything is requested: a library file holds everything, a master file a
  // master.
  if (*outFormat == FileFormat::Library && request.type != 0) {
    std::fprintf(stderr, "talvo receive: a .TAV library takes --request all\n");
    return 2;
  }
  // An answer to "all" ends with a master, so it can fill a master file as well as a request for
  // the master alone.
  if (*outFormat == FileFormat::Master && request.type != 0 && request.type != 3) {
    std::fprintf(stderr, "talvo receive: a .TVM master file takes --request master or all\n");
    return 2;
  }
  if (o.timeoutSeconds <= 0) {
    std::fprintf(stderr, "talvo receive: --timeout must be above 0\n");
    return 2;
  }
  // Settled before the port is opened, so that a long transfer is not made for a file that may not
  // be replaced.
  if (!MayWrite(o.out, o.force, command)) return 1;
  CliPort port;
  if (!OpenPort(o.port, port, command, o.simulator)) return 1;
  const auto timeout = static_cast<std::int64_t>(o.timeoutSeconds * 1e6);
  const bool progress = OnTerminal();

  std::string model = o.model;
  if (model == "auto") {
    SendMessage(port, kDeviceInquiry);
    // The inquiry waits at most one second even when the timeout is longer: the default 5 s
    // becomes 1000000 microseconds, while 0.5 s stays 500000.
    const Bytes answer = Collect(port, std::min<std::int64_t>(timeout, 1000000), 100000,
                                 [](const Bytes& m) { return IsOberheimIdentityReply(m); }, false);
    bool m1000 = false;
    // Collect returns only bytes, not why it stopped, so the reply is looked for again here.
    // Silence or any other answer counts as a Matrix-6.
    for (const StreamMessage& m : SplitStream(answer))
      m1000 = m1000 || IsOberheimIdentityReply(m.bytes);
    model = m1000 ? "m1000" : "m6";
    std::fprintf(stderr, "talvo receive: %s\n", m1000 ? "a Matrix-1000 answered the inquiry"
                                                      : "no answer to the inquiry: a Matrix-6");
  }
  const bool m1000 = model == "m1000";
  if (request.type == 2 && m1000) {
    std::fprintf(stderr, "talvo receive: a Matrix-1000 has no splits\n");
    return 1;
  }
  SendMessage(port, DumpRequestMessage(request.type, request.number));
  // The opcode of the message that closes the answer. For "all" it is the master, the last dump to
  // come, so the patches before it do not end the collecting early.
  const std::uint8_t lastOpcode = request.type == 0 ? kOpMaster
                                  : request.type == 1 ? kOpPatch
                                  : request.type == 2 ? kOpSplit
                                                      : kOpMaster;
  // The one timeout serves both as the wait for the first byte and as the longest silence inside
  // the answer.
  const Bytes stream = Collect(port, timeout, timeout, [&](const Bytes& m) {
    // The length is tested before m[3], the opcode byte, is read, since a short message may have
    // no such byte.
    return HasMatrixHeader(m) && m.size() > 3 && m[3] == lastOpcode;
  }, progress);
  if (stream.empty()) {
    std::fprintf(stderr, "talvo receive: no answer within %g s\n", o.timeoutSeconds);
    return 1;
  }
  const SysExImport r = ReadSysExFile(stream);
  // The answer tells which instrument it came from where it holds a master or the
  // Matrix-1000's dummy splits; the answer is judged as that instrument's.
  bool answeredM1000 = m1000;
  // The master's kind overrules the model asked for, in either direction; a dummy split, looked
  // for next, can only turn the verdict to Matrix-1000.
  if (r.MasterKind) answeredM1000 = *r.MasterKind == DumpKind::Matrix1000Master;
  for (const ImportItem& item : r.Items)
    if (item.Kind == "dummy split") answeredM1000 = true;
  if (answeredM1000 != m1000)
    std::fprintf(stderr, "talvo receive: the instrument answered as a %s, not as the %s %s\n",
                 answeredM1000 ? "Matrix-1000" : "Matrix-6", m1000 ? "Matrix-1000" : "Matrix-6",
                 o.model == "auto" ? "its answer to the inquiry made it" : "--model names");
  bool complete = false;
  switch (request.type) {
    case 0:
      // Everything means all patches and the master, plus all splits from a Matrix-6; a
      // Matrix-1000 is not held to the splits it does not have.
      complete = r.PatchCount() == kPatchCount && r.MasterPlaced &&
                 (answeredM1000 || r.SplitCount() == kSplitCount);
      break;
    // The slot asked for must be the one filled: a patch that arrives under another number leaves
    // the request incomplete.
    case 1: complete = r.PatchPlaced[request.number]; break;
    case 2: complete = r.SplitPlaced[request.number]; break;
    case 3: complete = r.MasterPlaced; break;
  }
  // A .syx or .mid gets the messages as they came, the instrument's extras included.
  std::vector<Bytes> messages;
  // Cut-off messages and anything that is not SysEx are left out of the messages kept for the
  // output.
  for (const StreamMessage& m : SplitStream(stream))
    if (m.IsSysEx() && !m.Truncated()) messages.push_back(m.bytes);
  Bytes out;
  if (!OutputBytes(*outFormat, r.Image, messages, out, command)) return 1;
  if (!WriteOutput(o.out, out, command)) return 1;
  std::fprintf(stderr, "talvo receive: %zu bytes: %s\n", stream.size(), ImportSummary(r).c_str());
  if (const std::size_t known = KnownElsewhere(r); known > 0) {
    // The hint to run talvo names is given only for a library, the one format that command takes.
    if (*outFormat == FileFormat::Library)
      std::fprintf(stderr, "talvo receive: %zu patch(es) known by other names: talvo names %s "
                   "--known gives them back\n", known, o.out.c_str());
    else
      std::fprintf(stderr, "talvo receive: %zu patch(es) known by other names\n", known);
  }
  if (!complete || r.Damaged()) {
    std::fprintf(stderr, "talvo receive: the answer to the request for %s is incomplete\n",
                 request.text);
    return 1;
  }
  return 0;
}

}  // namespace

CommandEntry ReceiveCommand(SharedSimulator* simulator) {
  ReceiveArgs start;
  // No option sets the simulator, so it travels in the starting arguments that the parsed options
  // are laid over.
  start.simulator = simulator;
  return MakeCommand<ReceiveArgs>("receive",
                                  "Request dumps from the instrument and write what arrives",
                                  ReceiveOptions, ReceiveRun, start);
}

}  // namespace talvo
