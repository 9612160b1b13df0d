#include "midi/receive.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/messages.h"
#include "midi/mpu_driver.h"
#include "midi/transfer.h"
#include "model/sysex.h"
#include "state/library_steps.h"
#include "talvo.h"
#include "ui/mode_kit.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {
namespace {

constexpr std::uint8_t kF0 = kSysExStart, kF7 = kSysExEnd;

// How often a transfer looks at the keyboard for Esc while it waits for bytes.
constexpr std::int64_t kKeyCheckMicros = 10000;
// Nothing the instruments send is longer; a longer message is noise.
constexpr std::size_t kLongestAnswerMessage = 1025;
// An answer that goes on past this many bytes of messages does not end: the transfer stops.
// (The longest, "everything" from a Matrix-1000, has 31 291.)
constexpr long kLongestAnswer = 4 * 31291;

std::string Hex2(std::uint8_t b) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

// The message box of the receive procedures with the lines that say what became of the data
// below the usual three; the box grows by one row for each.
void ShowReceiveReport(Talvo& t, const std::vector<std::string>& lines) {
  Ui& ui = t.ui;
  const int rows = static_cast<int>(lines.size());
  OpenWindow(ui, 20, 10, 60, 12 + rows, ui.Colour(kAlertAttr), true);
  PlayTone(ui, 1000, 15, 0);
  int y = 1;
  for (const std::string& line : lines) WriteAt(ui, 2, y++, FitLeft(line, 38));
  ui.con().GotoXY(2, y);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

std::vector<std::string> IncompleteLines(long count, std::uint8_t last) {
  return {"Incomplete data!", "Total bytes received was " + std::to_string(count),
          "Last byte was $" + Hex2(last)};
}

// The screen is otherwise presented only when the program waits for a key or a delay; a
// transfer polls for seconds without either, and its box must show meanwhile.
void Present(Talvo& t) { t.p.clock.Delay(0); }

// The waiting box. A bulk receive's box has a second line, for its progress; the status text
// keeps to the first (its window is narrowed to that line while it is written).
constexpr int kBoxLeft = 48, kBoxTop = 3, kBoxRight = 78;

void StatusLine(Talvo& t) {
  t.ui.con().Window(kBoxLeft + 1, kBoxTop + 1, kBoxRight - 1, kBoxTop + 1);
}

void OpenWaitingBox(Talvo& t, bool bulk) {
  Ui& ui = t.ui;
  OpenWindow(ui, kBoxLeft, kBoxTop, kBoxRight, kBoxTop + (bulk ? 3 : 2), ui.Colour(kAlertAttr),
             true);
  StatusLine(t);
  ui.con().TextAttr = static_cast<std::uint8_t>(ui.Colour(kAlertAttr) + 0x80);
  ui.con().Write(Cp437<"  « Waiting for MIDI Data »">.c_str());
  Present(t);
}

// Written after the waiting text: it wraps and scrolls the line to the new text.
void WriteReceiving(Talvo& t, int blanks) {
  Ui& ui = t.ui;
  StatusLine(t);
  ui.con().GotoXY(28, 1);  // just after the waiting text
  ui.con().TextAttr = static_cast<std::uint8_t>(ui.Colour(kAlertAttr) + 0x80);
  ui.con().Write(std::string(static_cast<std::size_t>(blanks), ' ') +
                 Cp437<"« Receiving MIDI Data »">.c_str());
  Present(t);
}

void WriteBulkProgress(Talvo& t, int done, int total, std::string_view name) {
  t.ui.con().Window(kBoxLeft + 1, kBoxTop + 2, kBoxRight - 1, kBoxTop + 2);
  ShowProgress(t, 1, 1, t.ui.Colour(kAlertAttr),
               ProgressText(done, total, name, kBoxRight - kBoxLeft - 2));  // one short of the
                                                                           // edge: no wrap
}

// Puts the interface in UART mode, drops whatever input is still waiting there (the tail of
// an answer cut short, messages nobody asked for), and sends the request.
void RequestDump(MidiContext& c, int type, int number) {
  ReconnectMidi(c);
  MpuCommand(c, kMpuUartMode);
  Clock& clock = c.clock;
  const std::int64_t until = clock.NowMicros() + kKeyCheckMicros;  // a flood has no end
  while (MpuPollData(c) && clock.NowMicros() <= until) {
  }
  MpuSendSystem(c, DumpRequestMessage(type, number));
}

// The answer to a request, message by message. Real-time bytes and messages other than System
// Exclusive (notes from a keyboard on the same input) are passed over. A dump whose header
// names its kind ends at that kind's length even without its F7, as the instrument's own
// reader would stop there; the checker then judges it.
class AnswerReader {
 public:
  enum class Event { Began, Header, Message, TimedOut, Cancelled };

  explicit AnswerReader(MidiContext& c) : c_(c) { Restart(); }

  // The next event: a System Exclusive message began, its first bytes are the Matrix header
  // (F0 10 06: Header), one ended (Message(): its bytes;
  // Cut(): another status byte came before its end), PollLimit's time went by with no byte of
  // a message (a time-out, counted as the driver counts one), or Esc was typed.
  Event Next() {
    if (pendingStart_) {
      pendingStart_ = false;
      Begin();
      return Event::Began;
    }
    for (;;) {
      std::uint8_t b = 0;
      const Event got = ReadByte(b);
      if (got != Event::Message) return got;
      if (IsRealTime(b)) continue;
      if (b == kF0) {
        if (open_) {  // the message before it never ended
          pendingStart_ = true;
          return Emit(true);
        }
        Begin();
        return Event::Began;
      }
      if (!open_) continue;  // a byte of some other message
      if (IsStatus(b) && b != kF7) return Emit(true);
      Add(b);
      if (b == kF7) return Emit(false);
      if (message_.size() == kMatrixHeader.size() && matrix_) return Event::Header;
      if (message_.size() == kDumpDataOffset) {
        if (auto kind = KindOfHeader(message_)) limit_ = DumpSize(*kind);
      }
      if (message_.size() >= limit_) return Emit(message_.size() > kLongestAnswerMessage);
    }
  }

  // After a time-out: the next one is PollLimit's time from now.
  void Restart() { lastByte_ = c_.clock.NowMicros(); }

  const std::vector<std::uint8_t>& Message() const { return message_; }
  bool Cut() const { return cut_; }
  bool Started() const { return started_; }
  bool Open() const { return open_; }
  long Bytes() const { return bytes_; }        // bytes of messages read, F0 and F7 included
  std::uint8_t Last() const { return last_; }  // the last of them

 private:
  Event ReadByte(std::uint8_t& b) {
    Clock& clock = c_.clock;
    const std::int64_t limit = static_cast<std::int64_t>(c_.midi.PollLimit) * kPollMicros;
    c_.midi.MidiTimedOut = false;
    for (;;) {
      const std::int64_t now = clock.NowMicros();
      if (now >= nextKeyCheck_) {
        nextKeyCheck_ = now + kKeyCheckMicros;
        if (c_.feedback.EscTyped()) return Event::Cancelled;
      }
      if (auto got = MpuPollData(c_)) {
        b = *got;
        return Event::Message;
      }
      if (now - lastByte_ > limit) {
        MpuTimeout(c_, 0);
        return Event::TimedOut;
      }
      MpuAwaitData(c_, std::min(nextKeyCheck_, lastByte_ + limit + 1));
    }
  }
  void Begin() {
    open_ = started_ = true;
    matrix_ = false;
    message_.clear();
    limit_ = kLongestAnswerMessage + 1;
    Add(kF0);
  }
  void Add(std::uint8_t b) {
    message_.push_back(b);
    ++bytes_;
    last_ = b;
    // Only the instrument's own messages hold the time-out off: a stream of another maker's
    // System Exclusive is no answer.
    if (message_.size() == kMatrixHeader.size())
      matrix_ = std::equal(kMatrixHeader.begin(), kMatrixHeader.end(), message_.begin());
    if (matrix_) lastByte_ = c_.clock.NowMicros();
  }
  Event Emit(bool cut) {
    open_ = false;
    cut_ = cut;
    return Event::Message;
  }

  MidiContext& c_;
  std::vector<std::uint8_t> message_;
  std::size_t limit_ = 0;
  bool open_ = false, cut_ = false, started_ = false, pendingStart_ = false, matrix_ = false;
  long bytes_ = 0;
  std::uint8_t last_ = 0;
  std::int64_t lastByte_ = 0, nextKeyCheck_ = 0;
};

// Waits for the answer to begin. After each time-out the user is asked to start the dump by
// hand (or, the port having gone, to plug it in again); the fifth time-out since the request,
// or Esc in that box, aborts. False when aborted or cancelled (the box is closed then).
bool WaitForStart(Talvo& t, AnswerReader& reader, Instrument asked) {
  for (;;) {
    switch (reader.Next()) {
      case AnswerReader::Event::Header:
        t.midi.LastRequestUnanswered = false;
        return true;
      case AnswerReader::Event::Cancelled:
        CloseWindow(t.ui);
        return false;
      case AnswerReader::Event::TimedOut: {
        if (t.midi.MidiErrorCount > 4 || !ShowNotResponding(t, asked)) {
          t.midi.LastRequestUnanswered = true;
          CloseWindow(t.ui);
          ShowMessage(t.ui, "Receive Procedure Aborted!", " ", " ");
          return false;
        }
        reader.Restart();
        break;
      }
      case AnswerReader::Event::Began:
      case AnswerReader::Event::Message:
        break;
    }
  }
}

// The error count runs across transfers, so a flood of other traffic (or an instrument
// switched off for a while) leaves it past the receive's limit. An interface that
// acknowledges a reset now is working again, whatever came before: the count starts over
// instead of refusing every transfer until the program is restarted.
bool LinkAnswers(Talvo& t) {
  MpuCommand(t, kMpuReset);
  if (t.midi.MidiTimedOut) return false;
  t.midi.MidiErrorCount = 0;
  return true;
}

void ReceivedData(Talvo& t) {
  ExtractPatchNames(t.library.EditBank, t.library.PatchNames);
  ExtractSplitNames(t.library.EditBank, t.library.SplitNames);
  t.shell.RedrawRequested = true;
  t.library.LibraryModified = true;
}

std::string DumpName(const std::vector<std::uint8_t>& dump, int length) {
  std::vector<std::uint8_t> name(static_cast<std::size_t>(length));
  if (dump.size() < kDumpDataOffset + 2 * name.size()) return "";
  DecodeName(std::span(dump).subspan(kDumpDataOffset), name);
  return NameText(name);
}

}  // namespace

bool ShowNotResponding(Talvo& t, Instrument asked) {
  Ui& ui = t.ui;
  // Nothing answers through a port pair that has gone; the next transfer reopens it.
  const bool gone = t.p.midi && t.p.midi->PortGone();
  const bool matrix6 = asked == Instrument::kMatrix6;
  const std::string name = matrix6 ? "Matrix-6" : "Matrix-1000";
  ErrorSweep(ui);
  PlayTone(ui, 2000, 70, 0);
  OpenWindow(ui, 5, 2, 75, 8, ui.Colour(kPromptAttr), true);
  if (gone) {
    WriteAt(ui, 2, 1, "The MIDI port has gone: the " + name + " cannot answer.");
    WriteAt(ui, 2, 2, "Plug the interface in again, then receive once more.");
  } else if (matrix6) {
    WriteAt(ui, 2, 1, "Matrix-6 not responding, please send manually.");
    WriteAt(ui, 2, 2, "(Master #11 or #10)");
  } else {
    // A Matrix-1000 has no panel to send from: only its connections can be looked at.
    WriteAt(ui, 2, 1, "Matrix-1000 not responding.");
    WriteAt(ui, 2, 2, "Check its MIDI In and MIDI Out connections.");
  }
  WriteAt(ui, 2, 3, "You will get 3 tries before this procedure aborts.");
  WriteAt(ui, 2, 4, "<Esc> ends the receive now.");
  t.midi.MidiTimedOut = false;
  ui.con().GotoXY(2, 5);
  const bool esc = WaitAnyKey(ui).Is(key::Esc);
  CloseWindow(ui);
  return !esc;
}

bool ReceiveOne(Talvo& t, int number, char kind, Instrument asked) {
  MidiState& midi = t.midi;
  int source = number, destination = number;
  const bool single = kind == 'P' || kind == 'S';
  const int highest = kind == 'S' ? kSplitCount - 1 : kPatchCount - 1;
  if (single && !SelectSourceDestination(t.ui, number, highest, source, destination)) {
    MpuEndReceive(t);
    return false;
  }
  if (midi.MidiErrorCount > 10 && !LinkAnswers(t)) {
    ShowMidiError(t.ui);
    MpuEndReceive(t);
    return false;
  }
  midi.MidiErrorCount = 0;
  OpenWaitingBox(t, false);

  std::size_t start = kMasterOffset;
  DumpKind want = kind == 'N' ? DumpKind::Matrix1000Master : DumpKind::Matrix6Master;
  int type = 3;
  if (kind == 'P') {
    start = PatchOffset(destination), want = DumpKind::Patch, type = 1;
  } else if (kind == 'S') {
    start = SplitOffset(destination), want = DumpKind::Split, type = 2;
  }
  midi.MidiErrorCount = 0;
  EditorMidi editor(t);
  RequestDump(editor.Context(), type, single ? source : 0);
  AnswerReader reader(editor.Context());
  if (!WaitForStart(t, reader, asked)) {
    MpuEndReceive(t);
    return false;
  }
  WriteReceiving(t, 6);

  // Messages before the dump (a short one some units send first) are passed over. The dump is
  // stored only when it is whole and good; anything else is reported and the slot kept.
  std::vector<std::string> report;
  for (bool done = false; !done;) {
    switch (reader.Next()) {
      case AnswerReader::Event::Began:
      case AnswerReader::Event::Header:
        break;
      case AnswerReader::Event::Message: {
        const std::vector<std::uint8_t>& m = reader.Message();
        // A dump of another number is no answer to this request: a stale one of an answer
        // cut short that the instrument is still sending.
        const bool otherNumber =
            single && m.size() > kDumpNumberOffset && m[kDumpNumberOffset] != source;
        const bool ours = KindOfHeader(m) == want && !otherNumber;
        if (!ours && reader.Bytes() <= kLongestAnswer) break;
        if (!ours) {
          report = IncompleteLines(reader.Bytes(), reader.Last());
          report.push_back("The answer does not end.");
          done = true;
          break;
        }
        done = true;
        const DumpCheck check = CheckDump(m);
        const long count = static_cast<long>(m.size()) - 1;  // after the first F0, as counted
        if (!reader.Cut() && check.Ok() && check.kind == want) break;
        report = IncompleteLines(count, m.back());
        report.push_back(reader.Cut() ? std::string("message cut short")
                                      : std::string(DefectText(check.defect)) + ": not stored");
        break;
      }
      case AnswerReader::Event::TimedOut:
      case AnswerReader::Event::Cancelled: {
        // The stream stopped (or the user stopped it) inside the dump; the read that timed out
        // counts as a 0, as the driver gives it.
        const bool timedOut = midi.MidiTimedOut;
        const long count = reader.Open() ? static_cast<long>(reader.Message().size()) - 1 : 0;
        report = IncompleteLines(count + (timedOut ? 1 : 0), timedOut ? 0 : reader.Last());
        report.push_back("Nothing stored.");
        done = true;
        break;
      }
    }
  }
  if (!report.empty()) {
    ShowReceiveReport(t, report);
    CloseWindow(t.ui);
    MpuEndReceive(t);
    return false;
  }
  PlayTone(t.ui, 4000, 20, 0);
  RecordLibraryStep(t, kind == 'P'   ? "receive into patch " + TwoDigits(destination)
                        : kind == 'S' ? "receive into split " + TwoDigits(destination)
                                     : std::string("receive of the master"));
  BankImage& bank = t.library.EditBank;
  const std::vector<std::uint8_t>& dump = reader.Message();
  std::copy(dump.begin(), dump.end(), bank.begin() + static_cast<long>(start));
  if (kind == 'N') std::fill(bank.begin() + static_cast<long>(start + dump.size()), bank.end(), 0);
  if (single) bank[start + kDumpNumberOffset] = static_cast<std::uint8_t>(destination);
  ReceivedData(t);
  CloseWindow(t.ui);
  MpuEndReceive(t);
  return true;
}

namespace {

// Everything a Matrix-6 or a Matrix-1000 holds, received into a scratch image and taken into
// EditBank only when every dump came whole and good. A Matrix-1000 sends its 100 patches,
// then split messages of no use (80 dummies from a real unit, though its manual speaks of 50),
// then its master; a Matrix-6 its 100 patches, its 50 splits and its master (some units add
// one more message after the patches, which goes into the spare area, so that the image is
// then the stream end to end). The master ends the answer, and with it the transfer.
bool ReceiveEverything(Talvo& t, bool matrix6,
                       const std::function<bool(Talvo&)>& offerToSave) {
  MidiState& midi = t.midi;
  if (!matrix6 && midi.MidiErrorCount > 10 && !LinkAnswers(t)) {
    ShowMidiError(t.ui);
    MpuEndReceive(t);
    return false;
  }
  // It replaces the library as loading a file does, and asks first in the same way.
  if (t.library.LibraryModified && offerToSave && !offerToSave(t)) {
    MpuEndReceive(t);
    return false;
  }
  midi.MidiErrorCount = 0;
  OpenWaitingBox(t, true);
  midi.MidiErrorCount = 0;
  EditorMidi editor(t);
  RequestDump(editor.Context(), 0, 0);
  AnswerReader reader(editor.Context());
  if (!WaitForStart(t, reader, matrix6 ? Instrument::kMatrix6 : Instrument::kMatrix1000)) {
    MpuEndReceive(t);
    return false;
  }
  WriteReceiving(t, matrix6 ? 5 : 6);
  const int total = kPatchCount + (matrix6 ? kSplitCount : 0) + 1;
  WriteBulkProgress(t, 0, total, "");

  auto scratch = std::make_unique<BankImage>(t.library.EditBank);
  BankImage& bank = *scratch;
  if (matrix6) std::fill(bank.begin() + kSpareOffset, bank.begin() + kSplitsOffset, 0);
  int patches = 0, splits = 0;
  std::size_t spareUsed = 0;
  bool master = false;
  std::string defect;  // the first dump that was not good

  // Takes one message of the answer into its place; true when it was the master.
  auto place = [&](const std::vector<std::uint8_t>& m, bool cut) {
    const std::optional<DumpKind> kind = KindOfHeader(m);
    const DumpCheck check = CheckDump(m);
    std::string name;
    auto judge = [&](const std::string& what) {
      if (cut || !check.Ok()) {
        if (defect.empty())
          defect = what + ": " +
                   (cut ? std::string("cut short") : std::string(DefectText(check.defect)));
        return false;
      }
      return true;
    };
    auto put = [&](std::size_t at, std::size_t size) {
      std::copy_n(m.begin(), std::min(m.size(), size), bank.begin() + static_cast<long>(at));
    };
    if (kind == DumpKind::Patch && patches < kPatchCount && splits == 0 && !master) {
      if (judge("Patch " + TwoDigits(patches))) put(PatchOffset(patches), kPatchDumpSize);
      name = DumpName(m, kPatchNameLength);
      ++patches;
    } else if (kind == DumpKind::Split && !matrix6) {
      return false;  // the Matrix-1000's split messages hold nothing
    } else if (kind == DumpKind::Split && splits < kSplitCount && !master) {
      if (judge("Split " + TwoDigits(splits))) put(SplitOffset(splits), kSplitDumpSize);
      name = DumpName(m, kSplitNameLength);
      ++splits;
    } else if ((kind == DumpKind::Matrix6Master && matrix6) ||
               (kind == DumpKind::Matrix1000Master && !matrix6)) {
      if (judge("Master")) {
        put(kMasterOffset, kMasterAreaSize);
        // A Matrix-1000 master is the shorter one: the rest of the image is zeroed.
        std::fill(bank.begin() + static_cast<long>(kMasterOffset + m.size()), bank.end(), 0);
      }
      master = true;
      name = "Master";
    } else if (matrix6 && patches == kPatchCount && splits == 0 && !master) {
      const std::size_t n = std::min(m.size(), kPatchDumpSize - spareUsed);
      std::copy_n(m.begin(), n, bank.begin() + static_cast<long>(kSpareOffset + spareUsed));
      spareUsed += n;
      return false;
    } else {
      return false;  // no part of the answer (a short message before it, a stray message)
    }
    WriteBulkProgress(t, patches + splits + (master ? 1 : 0), total, name);
    return master;
  };

  bool stopped = false, cancelled = false;
  for (bool done = false; !done;) {
    switch (reader.Next()) {
      case AnswerReader::Event::Began:
      case AnswerReader::Event::Header:
        break;
      case AnswerReader::Event::Message:
        done = place(reader.Message(), reader.Cut());
        if (!done && reader.Bytes() > kLongestAnswer) {
          if (defect.empty()) defect = "The answer does not end.";
          stopped = done = true;
        }
        break;
      case AnswerReader::Event::Cancelled:
        cancelled = true;
        done = true;
        break;
      case AnswerReader::Event::TimedOut:
        stopped = done = true;
        break;
    }
  }
  const bool complete = !stopped && !cancelled && master && defect.empty() &&
                        patches == kPatchCount && (!matrix6 || splits == kSplitCount);
  if (complete) {
    PlayTone(t.ui, 4000, matrix6 ? 50 : 20, 0);
    RecordLibraryStep(t, "receive of the whole library");
    const bool fresh = !t.library.Loaded();
    t.library.EditBank = bank;
    if (matrix6) t.library.LibraryName = "NOTSAVED.TAV";
    ReceivedData(t);
    // Into no library at all, the receive starts one: no step goes back to nothing.
    if (fresh) ForgetLibrarySteps(t);
  } else {
    std::vector<std::string> report =
        IncompleteLines(reader.Bytes(), stopped ? std::uint8_t{0} : reader.Last());
    if (!defect.empty()) report.push_back(defect);
    if (cancelled) report.push_back("Stopped with Esc.");
    report.push_back("Library left as it was.");
    ShowReceiveReport(t, report);
  }
  CloseWindow(t.ui);
  MpuEndReceive(t);
  return complete;
}

}  // namespace

bool ReceiveAllMatrix1000(Talvo& t, const std::function<bool(Talvo&)>& offerToSave) {
  return ReceiveEverything(t, false, offerToSave);
}
bool ReceiveAllMatrix6(Talvo& t, const std::function<bool(Talvo&)>& offerToSave) {
  return ReceiveEverything(t, true, offerToSave);
}

namespace {

// A receive menu while it is open: it closes once a transfer has stored data.
struct ReceiveMenuVisit {
  Talvo& t;
  const ReceiveTargets& targets;
  bool stored = false;
};

void Patch(ReceiveMenuVisit& m, Keystroke) {
  m.stored = ReceiveOne(m.t, m.t.midi.DefaultReceivePatch, 'P');
}
void Matrix1000Patch(ReceiveMenuVisit& m, Keystroke) {
  m.stored = ReceiveOne(m.t, m.t.midi.DefaultReceivePatch, 'P', Instrument::kMatrix1000);
}
void Split(ReceiveMenuVisit& m, Keystroke) { m.stored = ReceiveOne(m.t, m.targets.split, 'S'); }
void Matrix6Master(ReceiveMenuVisit& m, Keystroke) { m.stored = ReceiveOne(m.t, 0, 'M'); }
void Matrix1000Master(ReceiveMenuVisit& m, Keystroke) {
  m.stored = ReceiveOne(m.t, 0, 'N', Instrument::kMatrix1000);
}
void AllMatrix6(ReceiveMenuVisit& m, Keystroke) { m.stored = ReceiveAllMatrix6(m.t, m.targets.offerToSave); }
void AllMatrix1000(ReceiveMenuVisit& m, Keystroke) { m.stored = ReceiveAllMatrix1000(m.t, m.targets.offerToSave); }

constexpr KeyBinding<ReceiveMenuVisit> kMatrix6Keys[] = {
    {.key = PlainKey('P'), .action = Patch, .bar = "(P)atch, ", .barAt = {16, 1}},
    {.key = PlainKey('S'), .action = Split, .bar = "(S)plit, ", .barAt = {0, 1}},
    {.key = PlainKey('M'), .action = Matrix6Master, .bar = "(M)aster, ", .barAt = {0, 1}},
    {.key = PlainKey('A'), .action = AllMatrix6, .bar = "(A)ll", .barAt = {0, 1}},
    {.key = PlainKey(key::Esc), .leaves = true},
};
constexpr KeyBinding<ReceiveMenuVisit> kMatrix1000Keys[] = {
    {.key = PlainKey('P'), .action = Matrix1000Patch, .bar = "(P)atch, ", .barAt = {16, 1}},
    {.key = PlainKey('M'), .action = Matrix1000Master, .bar = "(M)aster, ", .barAt = {0, 1}},
    {.key = PlainKey('A'), .action = AllMatrix1000, .bar = "(A)ll", .barAt = {0, 1}},
    {.key = PlainKey(key::Esc), .leaves = true},
};

constexpr bool Stored(const ReceiveMenuVisit& m) { return m.stored; }
constexpr Mode<ReceiveMenuVisit> kMatrix6Menu{.keys = kMatrix6Keys, .done = Stored};
constexpr Mode<ReceiveMenuVisit> kMatrix1000Menu{.keys = kMatrix1000Keys, .done = Stored};

// The one-line menu of a model: its name, then the items of its rows. The menu leaves
// LastKey to the screen that opened it.
void RunReceiveMenu(Talvo& t, bool closeCaller, const ReceiveTargets& targets,
                    const Mode<ReceiveMenuVisit>& mode, const char* model) {
  Ui& ui = t.ui;
  if (closeCaller) CloseWindow(ui);
  const std::uint8_t text = ui.Colour(kMenuAttr), letter = ui.Colour(kMenuKeyAttr);
  OpenWindow(ui, 6, 7, 60, 9, text, true);
  ui.con().TextAttr = text;
  WriteAt(ui, 1, 1, model);
  ReceiveMenuVisit menu{t, targets};
  DrawMenuItems(mode, menu, ui, text, letter);
  t.shell.RedrawRequested = false;
  t.midi.PollLimit = kReceivePollLimit;
  RunKeyLoop(mode, menu, {ui});
  CloseWindow(ui);
  t.midi.PollLimit = kNormalPollLimit;
}

// A model's menu closes the chooser as it opens, so it runs once the chooser's loop has ended
// (the loop would put the chooser's window back after a command).
constexpr KeyBinding<Talvo> kChooserKeys[] = {
    {.key = FunctionKey(1), .bar = "Matrix-6(R) ", .barAt = {3, 2}, .leaves = true},
    {.key = FunctionKey(2), .bar = "Matrix-1000", .barAt = {3, 3}, .leaves = true},
    {.key = PlainKey(key::Esc), .leaves = true},
};
constexpr Mode<Talvo> kChooser{.keys = kChooserKeys, .upperCase = false};

}  // namespace

void Matrix6ReceiveMenu(Talvo& t, bool closeCaller, const ReceiveTargets& targets) {
  RunReceiveMenu(t, closeCaller, targets, kMatrix6Menu, " Matrix-6(R) : ");
}

void Matrix1000ReceiveMenu(Talvo& t, bool closeCaller, const ReceiveTargets& targets) {
  RunReceiveMenu(t, closeCaller, targets, kMatrix1000Menu, " Matrix-1000 : ");
}

void ReceiveChooser(Talvo& t, const ReceiveTargets& targets) {
  Ui& ui = t.ui;
  t.shell.RedrawRequested = false;
  const std::uint8_t text = ui.Colour(kMenuAttr), fkey = ui.Colour(kMenuKeyAttr);
  OpenWindow(ui, 6, 6, 25, 10, text, true);
  WriteAt(ui, 3, 1, "Receive from:");
  for (const KeyBinding<Talvo>& row : kChooserKeys)
    if (IsOnKeyBar(row))
      WritePieces(ui, row.barAt.column, row.barAt.line,
                  {{KeyBarName(row.key) + " ", fkey}, {row.bar, text}});
  // The chooser leaves LastKey to the screen that opened it.
  const Keystroke k = RunKeyLoop(kChooser, t, {ui});
  if (k == FunctionKey(1)) return Matrix6ReceiveMenu(t, true, targets);
  if (k == FunctionKey(2)) return Matrix1000ReceiveMenu(t, true, targets);
  CloseWindow(ui);
}

void ReceiveMenu(Talvo& t, const ReceiveTargets& targets) {
  switch (t.Settings.ReceiveOption) {
    case 1: Matrix6ReceiveMenu(t, false, targets); break;
    case 2: Matrix1000ReceiveMenu(t, false, targets); break;
    default: ReceiveChooser(t, targets); break;
  }
}

}  // namespace talvo
