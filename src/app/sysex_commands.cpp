/*
 * Lists, converts, sends and receives SysEx dumps for the command line. CliInfo, CliConvert and
 * CliSend start alike: ReadInput loads the bytes, InputFormat picks the format and Import turns
 * them into a report with a bank image. CliReceive gathers its bytes from a port instead, through
 * SendMessage and Collect, and gives them to the same reader. CliConvert and CliReceive ask
 * MayWrite before the real work starts, then end with OutputBytes and WriteFileBytes. A CliPort
 * pairs a transport with the clock that times it, and send times and waits are both read from that
 * clock. Bad arguments return 2, other failures and damaged messages return 1.
 */
#include "app/sysex_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

#include "midi/messages.h"
#include "model/library.h"
#include "model/midi_file.h"
#include "model/sysex.h"
#include "model/sysex_file.h"
#include "platform/clock.h"
#include "platform/midi_transport_rtmidi.h"
#include "sim/matrix_sim.h"

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Library and Master are fixed-size records checked by length and header; Syx and Mid hold a run
// of messages. The commands branch on this difference when they read, choose and write.
enum class FileFormat { Library, Master, Syx, Mid };

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// above 127 can be.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Comparing in upper case makes bank.tav and bank.TAV the same. A path without an extension gives
// nullopt, and so does a file named just ".syx", because the filesystem library takes a leading
// dot as part of the name.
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

// An empty input is not an error here: out is then empty and the result true, and it is left to
// Import to judge the content.
bool ReadInput(const std::string& path, Bytes& out, const char* command) {
  if (path == "-") {
    std::cin.unsetf(std::ios::skipws);
    out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::error_code ec;
  // Tested before opening, because on POSIX systems a directory can open for reading and fail only
  // at the first read. With the error_code form a failed lookup does not throw; a missing path
  // goes on to the open below and is reported there.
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
    // Puts a thrown error into the same state as a reported one, so the single test below handles
    // both.
    f.setstate(std::ios::badbit);
  }
  if (f.bad()) {
    std::fprintf(stderr, "talvo %s: error reading %s\n", command, path.c_str());
    return false;
  }
  return true;
}

// The format of an input: its extension, else its content (a .mid begins with MThd).
FileFormat InputFormat(const std::string& path, const Bytes& bytes) {
  // For .TAV and .TVM the extension decides alone, and Import then checks size and header. Content
  // overrides the name only between .syx and .mid.
  if (auto f = FormatByName(path); f && path != "-") {
    // A .syx that is really a MIDI file, or the other way round, is read as what it is.
    if (*f == FileFormat::Syx || *f == FileFormat::Mid)
      return LooksLikeMidiFile(bytes) ? FileFormat::Mid : FileFormat::Syx;
    return *f;
  }
  // Whatever does not look like a MIDI file counts as a SysEx stream, so this step cannot fail;
  // stdin takes this way too.
  return LooksLikeMidiFile(bytes) ? FileFormat::Mid : FileFormat::Syx;
}

// A library or master record as the editor's load judges it: long enough, F0 10 06 first.
bool RecordOk(const Bytes& bytes, std::size_t size) {
  // The size is a minimum, so a longer file passes as well.
  return bytes.size() >= size && HasMatrixHeader(bytes);
}

// Reads any input into a report and an image; false (with the reason on stderr) when it is
// not a file of its kind at all.
bool Import(const std::string& path, const Bytes& bytes, FileFormat format, SysExImport& out,
            const char* command) {
  // Library and Master can be refused here. A Syx or Mid input returns true whatever it holds, so
  // callers must look at the report for damaged or absent dumps.
  switch (format) {
    case FileFormat::Library: {
      if (!RecordOk(bytes, kBankImageSize)) {
        std::fprintf(stderr, "talvo %s: %s: not a library file (%zu bytes, %zu expected, "
                     "starting F0 10 06)\n", command, path.c_str(), bytes.size(), kBankImageSize);
        return false;
      }
      BankImage image;
      // RecordOk has made sure that this many bytes exist; bytes beyond kBankImageSize are
      // ignored.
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

// The longest text, "supplied", is 8 characters and just fills the checksum column of PrintItem's
// table; a longer one would push the last column out of line.
const char* ChecksumText(ChecksumState s) {
  switch (s) {
    case ChecksumState::Good: return "good";
    case ChecksumState::Supplied: return "supplied";
    case ChecksumState::Bad: return "BAD";
    case ChecksumState::NotApplicable: return "-";
  }
  return "?";
}

// Prints one row of the table whose heading CliInfo prints. The column widths in the two format
// strings must stay the same.
void PrintItem(const ImportItem& it) {
  char number[16] = "--";
  // A negative Number means that the item has none and leaves "--"; 5 prints as "05".
  if (it.Number >= 0) std::snprintf(number, sizeof number, "%02d", it.Number);
  std::string fate;
  switch (it.Fate) {
    case ImportFate::Stored:
      // With PlacedAt 7 and the problem text "x" this gives "stored in 7 (x)". A stored item can
      // thus still carry a remark, and a negative PlacedAt leaves the place out.
      fate = it.PlacedAt >= 0 ? "stored in " + std::to_string(it.PlacedAt) : "stored";
      if (!it.Problem.empty()) fate += " (" + it.Problem + ")";
      break;
    case ImportFate::Ignored: fate = "ignored: " + it.Problem; break;
    case ImportFate::Damaged:
      fate = "DAMAGED at " + std::to_string(it.ProblemOffset) + ": " + it.Problem;
      break;
  }
  std::printf("  %7zu  %-20s %3s  %-8s %4zu  %-8s  %s\n", it.Offset, it.Kind.c_str(), number,
              it.Name.c_str(), it.Size, ChecksumText(it.Checksum), fate.c_str());
}

// Writes bytes to path (or stdout for "-"): in full to a new file beside it, then put in its
// place, so an old file is never left half replaced.
bool WriteFileBytes(const std::string& path, const Bytes& bytes, const char* command) {
  if (path == "-") {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return std::fflush(stdout) == 0;
  }
  // The new file lies in the same directory, so the rename below stays within one file system; a
  // rename across two would fail. A leftover file of this name is truncated.
  const std::string temporary = path + ".talvo-new";
  {
    std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a disk that fills up at the last moment shows in
    // the test below. Testing before the close would miss it.
    f.close();
    if (!f) {
      std::error_code ec;
      fs::remove(temporary, ec);
      std::fprintf(stderr, "talvo %s: cannot write %s\n", command, path.c_str());
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    std::fprintf(stderr, "talvo %s: cannot write %s: %s\n", command, path.c_str(),
                 ec.message().c_str());
    return false;
  }
  return true;
}

// Callers ask this before they read the input or send a request, so a refusal costs no work and no
// MIDI traffic.
bool MayWrite(const std::string& path, bool force, const char* command) {
  std::error_code ec;
  if (path != "-" && !force && fs::exists(path, ec)) {
    std::fprintf(stderr, "talvo %s: %s already exists (use --force to replace it)\n", command,
                 path.c_str());
    return false;
  }
  return true;
}

// The bytes of an output file of the given format: the image for .TAV and .TVM, the messages
// for .syx and .mid. False, with the reason, when the format cannot hold them.
bool OutputBytes(FileFormat format, const BankImage& image, const std::vector<Bytes>& messages,
                 Bytes& out, const char* command) {
  // Library and Master use only the image, Syx and Mid only the messages; callers pass both and
  // let the format choose.
  switch (format) {
    case FileFormat::Library:
      // The editor takes a library only when it begins with a dump.
      if (!HasMatrixHeader(image)) {
        std::fprintf(stderr, "talvo %s: a library file must begin with patch 0, and there is "
                     "none to write\n", command);
        return false;
      }
      out.assign(image.begin(), image.end());
      return true;
    case FileFormat::Master:
      // The first byte of the master's place tells whether a master is there: anything but a SysEx
      // start counts as none.
      if (image[kMasterOffset] != kSysExStart) {
        std::fprintf(stderr, "talvo %s: there is no master dump to write\n", command);
        return false;
      }
      // Copies from kMasterOffset to the end of the image, which relies on the master being the
      // last part of it.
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

// --- MIDI ports ------------------------------------------------------------------------------

// A port for the commands: a real port pair on the real clock, or the simulated instrument
// in this process on simulated time (it keeps the wire's pace, so nothing waits for real).
struct CliPort {
  // SendMessage and Collect measure time on this clock and hand those times to the transport, so
  // the two must be set as a pair, as OpenPort does.
  std::unique_ptr<Clock> clock;
  std::unique_ptr<MidiTransport> transport;
  // Not owned: it points at the object that transport holds and is valid only as long as that one.
  // It stays null for a real port, which is how CliSend knows whether there are statistics to
  // print.
  sim::MatrixSimulator* simulator = nullptr;
  std::int64_t wireFreeAt = 0;  // when the last byte sent has left the wire
};

// On failure the port is left untouched. Names other than the two simulator names go to
// ParsePortRequest.
bool OpenPort(const std::string& name, CliPort& port, const char* command) {
  if (name == "sim" || name == "sim-m6") {
    auto synth = std::make_unique<sim::MatrixSimulator>(name == "sim-m6" ? sim::Model::Matrix6
                                                                         : sim::Model::Matrix1000);
    // Taken before the move on the next line, which leaves synth empty.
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

// Puts a message on the wire no faster than MIDI carries it; returns when it has left.
void SendMessage(CliPort& port, std::span<const std::uint8_t> message) {
  // Starts at the later of now and the end of the previous message, so messages cannot overlap on
  // the wire. With B for kMidiByteMicros, three bytes starting at 1000 are stamped 1000+B, 1000+2B
  // and 1000+3B, and wireFreeAt becomes 1000+3B.
  std::int64_t t = std::max(port.clock->NowMicros(), port.wireFreeAt);
  // The time is advanced before it is passed on, so a byte's stamp is the moment it has fully
  // left, not the moment it starts.
  for (std::uint8_t b : message) port.transport->Send(b, t += kMidiByteMicros);
  port.wireFreeAt = t;
  // The transport was given the bytes ahead of their times; this sleep covers the rest, so that a
  // caller's next wait counts from the end of the message.
  port.clock->SleepMicros(t - port.clock->NowMicros());
}

// isatty gives 1 for a terminal, so output sent to a file or pipe gets no carriage returns.
bool OnTerminal() { return isatty(STDERR_FILENO) == 1; }

// Redraws one line by returning to its start; the caller ends the line once the work is over.
void Progress(const char* what, std::size_t done, std::size_t total) {
  constexpr int kWidth = 30;
  // Multiplying first keeps the fraction: 3 of 10 gives 3 * 30 / 10 = 9 marks and 21 dots. A total
  // of 0 draws a full bar instead of dividing by zero. done must not exceed total, or the count of
  // dots would turn negative and become a huge size.
  const int filled = total == 0 ? kWidth : static_cast<int>(done * kWidth / total);
  std::fprintf(stderr, "\r%s [%s%s] %zu/%zu", what,
               std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(), done, total);
  std::fflush(stderr);
}

// What a request asks for, and when its answer is complete.
struct Request {
  // type is 0 for everything, 1 for a patch, 2 for a split and 3 for the master, and goes into the
  // dump request as it is. number matters for types 1 and 2 and is 0 otherwise.
  int type = 0, number = 0;
  const char* text = "";
};

// On false, r may already be partly filled and must not be used.
bool ParseRequest(const std::vector<std::string>& words, Request& r) {
  if (words.empty()) return false;
  const std::string what = words[0];
  // Takes exactly one number word from 0 to highest. stoi stops at the first character it cannot
  // use, so "12x" gives used = 2 against a length of 3 and is refused. Words without a number, or
  // with one too large for an int, make it throw, which also counts as a refusal.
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
  // The raw bytes are kept for the caller while the splitter sees the same bytes only to recognise
  // the end of the answer.
  Bytes stream;
  MessageSplitter splitter;
  std::int64_t last = port.clock->NowMicros();
  bool finished = false;
  while (!finished) {
    // One reading of the clock serves the whole round, so the bytes fetched and the silence
    // measured below refer to the same moment.
    const std::int64_t now = port.clock->NowMicros();
    bool got = false;
    while (auto b = port.transport->Receive(now)) {
      stream.push_back(*b);
      splitter.Feed(*b);
      got = true;
    }
    // Takes out the messages finished so far and offers the complete SysEx ones to done. Bytes
    // that came in the same round after the final message stay in the stream.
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
    // Until the first byte, the limit is firstWait; after it, idle, counted from the last round
    // that brought bytes. For the inquiry in CliReceive that means up to 1 s for an answer to
    // begin, then 0.1 s of silence to end it.
    if (now - last > (stream.empty() ? firstWait : idle)) break;
    // Keeps the loop from spinning on a real port. On simulated time this sleep is what moves the
    // clock on, so without it neither new bytes nor the time limit would be reached.
    port.clock->SleepMicros(1000);
  }
  if (progress && !stream.empty()) std::fputc('\n', stderr);
  return stream;
}

}  // namespace

// A file that cannot be read, is not of its kind or holds damaged messages sets the status to 1,
// but the remaining files are still listed.
int CliInfo(const std::vector<std::string>& files) {
  int status = 0;
  for (const std::string& path : files) {
    Bytes bytes;
    if (!ReadInput(path, bytes, "info")) {
      status = 1;
      continue;
    }
    const FileFormat format = InputFormat(path, bytes);
    SysExImport r;
    if (!Import(path, bytes, format, r, "info")) {
      status = 1;
      continue;
    }
    std::printf("%s: %s, %zu bytes\n", path.c_str(), FormatText(format), bytes.size());
    std::printf("  %7s  %-20s %3s  %-8s %4s  %-8s  %s\n", "offset", "kind", "no", "name", "size",
                "checksum", "");
    for (const ImportItem& it : r.Items) PrintItem(it);
    std::printf("%s: %s\n", path.c_str(), ImportSummary(r).c_str());
    if (r.Damaged()) {
      std::fprintf(stderr, "talvo info: %s: %d damaged\n", path.c_str(),
                   r.Count(ImportFate::Damaged));
      status = 1;
    }
  }
  std::fflush(stdout);
  return status;
}

int CliConvert(const ConvertOptions& o) {
  const char* command = "convert";
  // Adds one for each choice given, so a sum above 1 means a conflict. Patch 0 is a valid choice,
  // which is why a negative number stands for no patch.
  if ((o.patches ? 1 : 0) + (o.master ? 1 : 0) + (o.patch >= 0 ? 1 : 0) > 1) {
    std::fprintf(stderr, "talvo convert: --patches, --master and --patch exclude each other\n");
    return 2;
  }
  // For an unknown extension, Syx is just a placeholder: the next test ends the command before it
  // is used.
  const FileFormat outFormat =
      o.out == "-" ? FileFormat::Syx : FormatByName(o.out).value_or(FileFormat::Syx);
  if (o.out != "-" && !FormatByName(o.out)) {
    std::fprintf(stderr, "talvo convert: %s: the output's extension must be .TAV, .TVM, .syx "
                 "or .mid\n", o.out.c_str());
    return 2;
  }
  // A .TAV or .TVM is cut straight from the image and would ignore these choices, so combining
  // them is refused.
  const bool choosing = o.patches || o.master || o.patch >= 0;
  if (choosing && (outFormat == FileFormat::Library || outFormat == FileFormat::Master)) {
    std::fprintf(stderr, "talvo convert: --patches, --master and --patch choose what a .syx or "
                 ".mid file gets\n");
    return 2;
  }
  if (!MayWrite(o.out, o.force, command)) return 1;
  Bytes bytes;
  if (!ReadInput(o.in, bytes, command)) return 1;
  SysExImport r;
  if (!Import(o.in, bytes, InputFormat(o.in, bytes), r, command)) return 1;
  const ExportContent content = o.patches ? ExportContent::Patches
                                : o.master ? ExportContent::Master
                                : o.patch >= 0 ? ExportContent::OnePatch
                                               : ExportContent::Library;
  const std::vector<Bytes> messages = ExportMessages(r.Image, content, o.patch);
  Bytes out;
  if (!OutputBytes(outFormat, r.Image, messages, out, command)) return 1;
  if (!WriteFileBytes(o.out, out, command)) return 1;
  // The output has been written by now with the dumps that could be read; the status of 1 tells a
  // script that it is not the whole input.
  if (r.Damaged()) {
    std::fprintf(stderr, "talvo convert: %s: %d damaged message(s) left out (talvo info %s)\n",
                 o.in.c_str(), r.Count(ImportFate::Damaged), o.in.c_str());
    return 1;
  }
  return 0;
}

int CliSend(const SendOptions& o) {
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
    // Judges each message by itself: it goes out only if it reads as exactly one item and that
    // item is stored. Ignored and damaged ones drop out, while the order of the rest is kept.
    for (Bytes& m : all) {
      const SysExImport one = ReadSysExFile(m);
      if (one.Items.size() == 1 && one.Items[0].Fate == ImportFate::Stored)
        messages.push_back(std::move(m));
    }
  } else if (format == FileFormat::Master) {
    // A master file is sent as the message exported from its image, not as the raw bytes of the
    // file.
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
  // Opened after the messages are ready, so a bad or empty file ends the command without touching
  // a MIDI port.
  if (!OpenPort(o.port, port, command)) return 1;
  const bool progress = OnTerminal();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SendMessage(port, messages[i]);
    // The wait starts when the message has left the wire and follows the last one too. Widening
    // before the multiplication matters: 3,000,000 ms are 3,000,000,000 microseconds, more than a
    // 32-bit int holds.
    port.clock->SleepMicros(static_cast<std::int64_t>(o.intervalMs) * 1000);
    if (progress) Progress("sending", i + 1, messages.size());
  }
  if (progress) std::fputc('\n', stderr);
  int status = r.Damaged() ? 1 : 0;
  if (r.Damaged())
    std::fprintf(stderr, "talvo send: %s: %d damaged message(s) not sent\n", o.file.c_str(),
                 r.Count(ImportFate::Damaged));
  // Asked once after the loop, so a transport error does not stop the remaining messages but still
  // makes the status 1.
  std::string error = port.transport->LastError();
  if (!error.empty()) {
    std::fprintf(stderr, "talvo send: %s\n", error.c_str());
    status = 1;
  }
  // The simulator can tell what became of the dumps, so a refused or lost one fails the command
  // here.
  if (port.simulator) {
    const sim::SimStats s = port.simulator->Stats();
    std::fprintf(stderr, "talvo send: %s stored %d dump(s), refused %d, lost %d\n",
                 port.simulator->Describe().c_str(), s.Stored, s.Rejected, s.Lost);
    if (s.Rejected > 0 || s.Lost > 0) status = 1;
  }
  std::fprintf(stderr, "talvo send: sent %zu dump(s)\n", messages.size());
  return status;
}

// Arguments are checked first, then the output path, then the port is opened, so a mistake in the
// command is reported before the instrument is asked for anything.
int CliReceive(const ReceiveOptions& o) {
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
  // A request for everything is allowed as well, since OutputBytes cuts just the master out of the
  // image.
  if (*outFormat == FileFormat::Master && request.type != 0 && request.type != 3) {
    std::fprintf(stderr, "talvo receive: a .TVM master file takes --request master or all\n");
    return 2;
  }
  if (o.timeoutSeconds <= 0) {
    std::fprintf(stderr, "talvo receive: --timeout must be above 0\n");
    return 2;
  }
  if (!MayWrite(o.out, o.force, command)) return 1;
  CliPort port;
  if (!OpenPort(o.port, port, command)) return 1;
  // Seconds to microseconds: 2.5 becomes 2,500,000.
  const auto timeout = static_cast<std::int64_t>(o.timeoutSeconds * 1e6);
  const bool progress = OnTerminal();

  std::string model = o.model;
  if (model == "auto") {
    SendMessage(port, kDeviceInquiry);
    // A shorter --timeout also shortens this wait; a longer one does not stretch it beyond 1 s.
    const Bytes answer = Collect(port, std::min<std::int64_t>(timeout, 1000000), 100000,
                                 [](const Bytes& m) { return IsOberheimIdentityReply(m); }, false);
    // Collect returns bytes without saying why it stopped, so the identity reply is looked for
    // again in what came. Silence and an unrelated answer both lead to m6.
    bool m1000 = false;
    for (const StreamMessage& m : SplitStream(answer))
      m1000 = m1000 || IsOberheimIdentityReply(m.bytes);
    model = m1000 ? "m1000" : "m6";
    std::fprintf(stderr, "talvo receive: %s\n", m1000 ? "a Matrix-1000 answered the inquiry"
                                                      : "no answer to the inquiry: a Matrix-6");
  }
  // The model decides two things below: whether a split may be requested, and whether the splits
  // must be there for a full answer.
  const bool m1000 = model == "m1000";
  if (request.type == 2 && m1000) {
    std::fprintf(stderr, "talvo receive: a Matrix-1000 has no splits\n");
    return 1;
  }
  SendMessage(port, DumpRequestMessage(request.type, request.number));
  // The kind of dump that ends the wait. For everything it is the master, so collecting stops at
  // the first master dump; if none comes, the wait ends by timeout.
  const std::uint8_t lastOpcode = request.type == 0 ? kOpMaster
                                  : request.type == 1 ? kOpPatch
                                  : request.type == 2 ? kOpSplit
                                                      : kOpMaster;
  const Bytes stream = Collect(port, timeout, timeout, [&](const Bytes& m) {
    return HasMatrixHeader(m) && m.size() > 3 && m[3] == lastOpcode;
  }, progress);
  // Empty means that not one byte came. A partial answer goes on and is judged below.
  if (stream.empty()) {
    std::fprintf(stderr, "talvo receive: no answer within %g s\n", o.timeoutSeconds);
    return 1;
  }
  const SysExImport r = ReadSysExFile(stream);
  // Judged by what was placed in the image, not by how many messages came: a dump for another
  // number than the one requested leaves this false.
  bool complete = false;
  switch (request.type) {
    case 0:
      // Everything means kPatchCount patches, the master and, except from a Matrix-1000,
      // kSplitCount splits.
      complete = r.PatchCount() == kPatchCount && r.MasterPlaced &&
                 (m1000 || r.SplitCount() == kSplitCount);
      break;
    // ParseRequest has already limited the number to the valid range, so it can be used as an
    // index here and for splits.
    case 1: complete = r.PatchPlaced[request.number]; break;
    case 2: complete = r.SplitPlaced[request.number]; break;
    case 3: complete = r.MasterPlaced; break;
  }
  // A .syx or .mid gets the messages as they came, the instrument's extras included.
  std::vector<Bytes> messages;
  for (const StreamMessage& m : SplitStream(stream))
    if (m.IsSysEx() && !m.Truncated()) messages.push_back(m.bytes);
  Bytes out;
  if (!OutputBytes(*outFormat, r.Image, messages, out, command)) return 1;
  if (!WriteFileBytes(o.out, out, command)) return 1;
  std::fprintf(stderr, "talvo receive: %zu bytes: %s\n", stream.size(), ImportSummary(r).c_str());
  // Comes after the write on purpose of order: what did arrive is already saved when the
  // incomplete answer is reported with status 1.
  if (!complete || r.Damaged()) {
    std::fprintf(stderr, "talvo receive: the answer to the request for %s is incomplete\n",
                 request.text);
    return 1;
  }
  return 0;
}

}  // namespace talvo
