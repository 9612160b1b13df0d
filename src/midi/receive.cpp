#include "midi/receive.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "midi/messages.h"
#include "midi/mpu_driver.h"
#include "model/sysex.h"
#include "talvo.h"
#include "ui/prompts.h"
#include "ui/value_keys.h"
#include "ui/window.h"

namespace talvo {
namespace {

constexpr std::uint8_t kF0 = kSysExStart, kF7 = kSysExEnd;

std::string Hex2(std::uint8_t b) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

void ShowIncomplete(Talvo& t, long count, std::uint8_t last) {
  ShowMessage(t.ui, "Incomplete data!", "Total bytes received was " + std::to_string(count),
              "Last byte was $" + Hex2(last));
}

// One byte of a dump. Real-time bytes (F8h-FFh: clock, active sensing) may legally appear
// anywhere in a MIDI stream, even inside System Exclusive, and are not part of the dump: they
// are passed over rather than stored. A time-out gives 0 with MidiTimedOut set.
std::uint8_t ReadDumpByte(Talvo& t) {
  for (;;) {
    const std::uint8_t b = MpuReadData(t);
    if (t.midi.MidiTimedOut || !IsRealTime(b)) return b;
  }
}

// The screen is otherwise presented only when the program waits for a key or a delay; a
// transfer polls for seconds without either, and its box must show meanwhile.
void Present(Talvo& t) { t.p.clock.Delay(0); }

void OpenWaitingBox(Talvo& t) {
  Ui& ui = t.ui;
  OpenWindow(ui, 48, 3, 78, 5, ui.Colour(kAlertAttr), true);
  ui.con().TextAttr = static_cast<std::uint8_t>(ui.con().TextAttr + 0x80);
  ui.con().Write("  \xAE Waiting for MIDI Data \xAF");
  Present(t);
}

// Written after the waiting text: it wraps and scrolls the one-line box to the new text.
void WriteReceiving(Talvo& t, int blanks) {
  t.ui.con().Write(std::string(static_cast<std::size_t>(blanks), ' ') +
                   "\xAE Receiving MIDI Data \xAF");
  Present(t);
}

// Waits for the first byte (F0h) of the answer; the user is asked to start the dump by hand
// after each time-out, and the fifth time-out since the request aborts. False when aborted.
bool WaitForStart(Talvo& t) {
  for (;;) {
    std::uint8_t b = ReadDumpByte(t);
    if (t.midi.MidiErrorCount > 4) {
      CloseWindow(t.ui);
      ShowMessage(t.ui, "Receive Procedure Aborted!", " ", " ");
      return false;
    }
    if (t.midi.MidiTimedOut) {
      ShowNotResponding(t);
      b = 0;
    }
    if (b == kF0) return true;
  }
}

void RequestDump(Talvo& t, int type, int number) {
  MpuCommand(t, kMpuUartMode);
  SendDumpRequest(t, type, number);
}

void ReceivedData(Talvo& t) {
  ExtractPatchNames(t.library.EditBank, t.library.PatchNames);
  ExtractSplitNames(t.library.EditBank, t.library.SplitNames);
  t.shell.RedrawRequested = true;
  t.library.LibraryModified = true;
}

// A menu's key loop: runs a transfer for each of its keys until Esc or until one stored data.
template <class Act>
void ReceiveMenuLoop(Talvo& t, Act act) {
  for (;;) {
    const Keystroke k = ReadKeystroke(t.ui);
    if (k.extended) continue;
    const char c = static_cast<char>(std::toupper(k.code));
    if (c == key::Esc) return;
    if (act(c)) return;
  }
}

}  // namespace

void ShowNotResponding(Talvo& t) {
  Ui& ui = t.ui;
  ErrorSweep(ui);
  PlayTone(ui, 2000, 70, 0);
  OpenWindow(ui, 5, 2, 75, 8, ui.Colour(kPromptAttr), true);
  WriteAt(ui, 2, 1, "Matrix-6 not responding, please send manually.");
  WriteAt(ui, 2, 2, "(Master #11 or #10)");
  WriteAt(ui, 2, 3, "You will get 3 tries before this procedure aborts.");
  t.midi.MidiTimedOut = false;
  ui.con().GotoXY(2, 5);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

// Slot numbers run round: one below the first is the last.
constexpr ValueKeyOptions kNumberKeys{.zero = ZeroKey::kAlways, .outOfRange = OutOfRange::kWrap};

bool SelectSourceDestination(Talvo& t, int initial, char kind, int& source, int& destination) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  const int highest = kind == 'S' ? kSplitCount - 1 : kPatchCount - 1;
  const std::uint8_t text = ui.Colour(0x50), bright = ui.Colour(kPromptAttr);
  const std::uint8_t marker = ui.Mono() ? static_cast<std::uint8_t>(ui.InverseAttr | 0x80) : 0xDF;
  source = destination = initial;
  OpenWindow(ui, 5, 18, 75, 21, text, true);
  WriteAt(ui, 2, 1, "\x18");
  WriteAt(ui, 2, 2, "\x19");
  WritePieces(ui, 25, 1, {{"<", text}, {"Return", bright}, {"> when ready.     <", text},
                         {"Esc", bright}, {"> to exit", text}});
  con.TextAttr = text;
  WriteAt(ui, 25, 2, "Use function keys or +/- to change values.");
  int row = 1;
  Keystroke k;
  for (;;) {
    con.TextAttr = marker;
    WriteAt(ui, 3, row, "\xAF\xAF");
    con.TextAttr = text;
    WriteAt(ui, 5, 1, "Source      " + TwoDigits(source));
    WriteAt(ui, 5, 2, "Destination " + TwoDigits(destination));
    k = ReadKeystroke(ui);
    int& value = row == 1 ? source : destination;
    if (auto changed = ApplyValueKey(k, value, 0, highest, kNumberKeys)) {
      value = *changed;
    } else if (k.extended && (k.code == scan::Up || k.code == scan::Down ||
                              k.code == scan::Left || k.code == scan::Right)) {
      con.TextAttr = text;
      WriteAt(ui, 3, row, "  ");
      row = 3 - row;
    }
    if (!k.extended && (k.code == key::Enter || k.code == key::Esc)) break;
  }
  CloseWindow(ui);
  return k.code != key::Esc;
}

bool ReceiveOne(Talvo& t, int number, char kind) {
  MidiState& midi = t.midi;
  BankImage& bank = t.library.EditBank;
  int source = number, destination = number;
  bool stored = false;
  const bool single = kind == 'P' || kind == 'S';
  if (single && !SelectSourceDestination(t, number, kind, source, destination)) {
    MpuEndReceive(t);
    return false;
  }
  if (midi.MidiErrorCount > 10) {
    ShowMidiError(t.ui);
    MpuEndReceive(t);
    return false;
  }
  midi.MidiErrorCount = 0;
  OpenWaitingBox(t);

  std::size_t start = kMasterOffset;
  int expected = static_cast<int>(kMasterAreaSize) - 2, type = 3;
  if (kind == 'P') {
    start = PatchOffset(destination), expected = kPatchDumpSize - 2, type = 1;
  } else if (kind == 'S') {
    start = SplitOffset(destination), expected = kSplitDumpSize - 2, type = 2;
  } else if (kind == 'N') {
    expected = static_cast<int>(kMatrix1000MasterSize) - 2;
  }
  midi.MidiErrorCount = 0;
  RequestDump(t, type, single ? source : 0);
  if (!WaitForStart(t)) {
    MpuEndReceive(t);
    return false;
  }
  std::size_t pos = start;
  bank[pos] = kF0;
  WriteReceiving(t, 6);

  int counter = 0;
  std::uint8_t last = kF0;
  auto readAndStore = [&] {
    last = ReadDumpByte(t);
    ++pos;
    assert(pos < kBankImageSize);
    bank[pos] = last;
    ++counter;
    return last;
  };
  std::array<std::uint8_t, 7> first{};
  int got = 0;
  while (got < 6) {
    first[++got] = readAndStore();
    if (midi.MidiTimedOut) break;
  }
  // A short message before the dump: the dump's own bytes overwrite it, behind the first F0h.
  if (got == 6 && first[6] == kF0) {
    pos -= 6, expected += 6;
  } else if (got >= 5 && first[5] == kF0) {
    pos -= 5, expected += 5;
  }
  while (!midi.MidiTimedOut && counter <= expected) readAndStore();

  if (last != kF7)
    ShowIncomplete(t, counter, last);
  else
    PlayTone(t.ui, 4000, 20, 0);
  if (kind == 'N') std::fill(bank.begin() + static_cast<long>(pos) + 1, bank.end(), 0);
  if (single) bank[start + 4] = static_cast<std::uint8_t>(destination);
  ReceivedData(t);
  stored = true;
  CloseWindow(t.ui);
  MpuEndReceive(t);
  return stored;
}

bool ReceiveAllMatrix1000(Talvo& t) {
  MidiState& midi = t.midi;
  BankImage& bank = t.library.EditBank;
  if (midi.MidiErrorCount > 10) {
    ShowMidiError(t.ui);
    MpuEndReceive(t);
    return false;
  }
  midi.MidiErrorCount = 0;
  OpenWaitingBox(t);
  int expected = static_cast<int>(kSpareOffset) - 1;
  long counter = 0;
  midi.MidiErrorCount = 0;
  RequestDump(t, 0, 0);
  if (!WaitForStart(t)) {
    MpuEndReceive(t);
    return false;
  }
  std::size_t pos = 0;
  bank[pos] = kF0;
  WriteReceiving(t, 6);

  std::uint8_t last = kF0;
  auto read = [&] {
    last = ReadDumpByte(t);
    if (!midi.MidiTimedOut) ++counter;
    return last;
  };
  std::uint8_t fifth = 0;
  for (int i = 0; i < 5 && !midi.MidiTimedOut; ++i) bank[++pos] = fifth = read();
  if (!midi.MidiTimedOut && fifth == kF0) {
    pos = 0;  // a short message came first: the patches follow the first F0h
    expected += 5;
  }
  // The 100 patch dumps, contiguous, into slots 0 to 99; the spare area is not touched.
  while (!midi.MidiTimedOut && counter < expected) bank[++pos] = read();

  // After the patches a Matrix-1000 sends split messages (80 dummies of 43 bytes from a real
  // unit, though its manual speaks of 50): skip whatever comes until the master dump starts.
  bool master = false;
  constexpr std::array<std::uint8_t, 4> kMasterStart = {kF0, kOberheimId, kMatrixDevice, kOpMaster};
  if (!midi.MidiTimedOut) {
    std::array<std::uint8_t, 4> recent{};
    constexpr long kSkipLimit = 1L << 20;  // a stream that never stops is not an answer
    for (long skipped = 0; skipped < kSkipLimit && !master; ++skipped) {
      const std::uint8_t b = read();
      if (midi.MidiTimedOut) break;
      std::rotate(recent.begin(), recent.begin() + 1, recent.end());
      recent.back() = b;
      master = recent == kMasterStart;
    }
  }
  if (master) {
    std::copy(kMasterStart.begin(), kMasterStart.end(), bank.begin() + kMasterOffset);
    pos = kMasterOffset + 3;
    // Up to 351 bytes from 29926 on; the read after the master's F7h times out and stores 0.
    for (std::size_t n = 3; n < kMatrix1000MasterSize; ++n) {
      bank[++pos] = ReadDumpByte(t);
      if (!midi.MidiTimedOut) ++counter;
      if (midi.MidiTimedOut) break;
    }
    const std::uint8_t beforeLast = bank[pos - 1];
    if (beforeLast != kF7)
      ShowIncomplete(t, counter, beforeLast);
    else
      PlayTone(t.ui, 4000, 20, 0);
    std::fill(bank.begin() + static_cast<long>(pos) + 1, bank.end(), 0);
  } else {
    ShowIncomplete(t, counter, last);  // the patches stay; the master area is left as it was
  }
  ReceivedData(t);
  CloseWindow(t.ui);
  MpuEndReceive(t);
  return true;
}

bool ReceiveAllMatrix6(Talvo& t) {
  MidiState& midi = t.midi;
  BankImage& bank = t.library.EditBank;
  midi.MidiErrorCount = 0;
  OpenWaitingBox(t);
  midi.MidiErrorCount = 0;
  RequestDump(t, 0, 0);
  if (!WaitForStart(t)) {
    MpuEndReceive(t);
    return false;
  }
  WriteReceiving(t, 5);

  // A Matrix-6 sends its patches, splits and master as separate messages (some units add one
  // more message between the patches and the splits). Each message goes to the place of its
  // kind: patch dumps in order into slots 0-99, anything else before the first split into the
  // spare area, split dumps in order into the split slots, the master dump into the master
  // area. For the stream of a unit that sends the extra message this is the same image as
  // storing the whole stream end to end from offset 0.
  int patches = 0, splits = 0;
  std::size_t spareUsed = 0;
  bool master = false, wellFormed = true;
  std::uint8_t masterLast = 0;
  std::fill(bank.begin() + kSpareOffset, bank.begin() + kSplitsOffset, 0);

  auto place = [&](const std::vector<std::uint8_t>& m) {
    const std::uint8_t op = (m.size() > 3 && HasMatrixHeader(m)) ? m[3] : 0;
    auto put = [&](std::size_t at, std::size_t size) {
      const std::size_t n = std::min(m.size(), size);
      std::copy_n(m.begin(), n, bank.begin() + static_cast<long>(at));
      std::fill(bank.begin() + static_cast<long>(at + n), bank.begin() + static_cast<long>(at + size), 0);
      if (m.size() != size || m.back() != kF7) wellFormed = false;
    };
    if (op == kOpPatch && patches < kPatchCount && splits == 0) {
      put(PatchOffset(patches++), kPatchDumpSize);
    } else if (op == kOpSplit && splits < kSplitCount && !master) {
      put(SplitOffset(splits++), kSplitDumpSize);
    } else if (op == kOpMaster && !master) {
      put(kMasterOffset, kMasterAreaSize);
      master = true;
      masterLast = m.back();
    } else if (splits == 0 && !master) {
      const std::size_t n = std::min(m.size(), kPatchDumpSize - spareUsed);
      std::copy_n(m.begin(), n, bank.begin() + static_cast<long>(kSpareOffset + spareUsed));
      spareUsed += n;
    } else {
      wellFormed = false;  // more than the library has room for
    }
  };

  long total = 1;
  std::uint8_t last = kF0;
  constexpr std::size_t kLongest = 4 * kMasterAreaSize;  // nothing it sends is longer
  MessageSplitter splitter(kLongest);
  splitter.Feed(kF0);
  // Places the messages that have ended; true once the master dump is in and ended (by its
  // F7 or by its length), which ends the transfer.
  auto placeEnded = [&] {
    bool done = false;
    while (auto m = splitter.Take()) {
      if (!m->IsSysEx()) continue;  // other messages are no part of the answer
      place(m->bytes);
      done = done || (master && m->end != MessageEnd::Interrupted);
    }
    return done;
  };
  for (;;) {
    const std::uint8_t b = ReadDumpByte(t);
    if (midi.MidiTimedOut) {  // the stream stopped: keep what came
      splitter.Finish();
      placeEnded();
      break;
    }
    ++total;
    last = b;
    splitter.Feed(b);
    if (placeEnded()) break;
  }
  const bool complete = master && masterLast == kF7 && wellFormed && patches == kPatchCount &&
                        splits == kSplitCount;
  if (!complete)
    ShowIncomplete(t, total, master ? masterLast : last);
  else
    PlayTone(t.ui, 4000, 50, 0);
  t.library.LibraryName = "NOTSAVED.TAV";
  ReceivedData(t);
  CloseWindow(t.ui);
  MpuEndReceive(t);
  return true;
}

void Matrix6ReceiveMenu(Talvo& t, bool closeCaller) {
  Ui& ui = t.ui;
  if (closeCaller) CloseWindow(ui);
  const std::uint8_t text = ui.Colour(kMenuAttr), letter = ui.Colour(kMenuKeyAttr);
  OpenWindow(ui, 6, 7, 60, 9, text, true);
  WritePieces(ui, 1, 1, {{" Matrix-6(R) : (", text}, {"P", letter}, {")atch, (", text},
                        {"S", letter}, {")plit, (", text}, {"M", letter}, {")aster, (", text},
                        {"A", letter}, {")ll", text}});
  t.shell.RedrawRequested = false;
  t.midi.PollLimit = kReceivePollLimit;
  ReceiveMenuLoop(t, [&](char c) {
    switch (c) {
      case 'P': return ReceiveOne(t, t.midi.DefaultReceivePatch, 'P');
      case 'S': return ReceiveOne(t, t.split.SelectedSplit, 'S');
      case 'M': return ReceiveOne(t, 0, 'M');
      case 'A': return ReceiveAllMatrix6(t);
      default: return false;
    }
  });
  CloseWindow(ui);
  t.midi.PollLimit = kNormalPollLimit;
}

void Matrix1000ReceiveMenu(Talvo& t, bool closeCaller) {
  Ui& ui = t.ui;
  if (closeCaller) CloseWindow(ui);
  const std::uint8_t text = ui.Colour(kMenuAttr), letter = ui.Colour(kMenuKeyAttr);
  OpenWindow(ui, 6, 7, 60, 9, text, true);
  WritePieces(ui, 1, 1, {{" Matrix-1000 : (", text}, {"P", letter}, {")atch, (", text},
                        {"M", letter}, {")aster, (", text}, {"A", letter}, {")ll", text}});
  t.shell.RedrawRequested = false;
  t.midi.PollLimit = kReceivePollLimit;
  ReceiveMenuLoop(t, [&](char c) {
    switch (c) {
      case 'P': return ReceiveOne(t, t.midi.DefaultReceivePatch, 'P');
      case 'M': return ReceiveOne(t, 0, 'N');
      case 'A': return ReceiveAllMatrix1000(t);
      default: return false;
    }
  });
  CloseWindow(ui);
  t.midi.PollLimit = kNormalPollLimit;
}

void ReceiveChooser(Talvo& t) {
  Ui& ui = t.ui;
  t.shell.RedrawRequested = false;
  const std::uint8_t text = ui.Colour(kMenuAttr), fkey = ui.Colour(kMenuKeyAttr);
  OpenWindow(ui, 6, 6, 25, 10, text, true);
  WriteAt(ui, 3, 1, "Receive from:");
  WritePieces(ui, 3, 2, {{"F1 ", fkey}, {"Matrix-6(R) ", text}});
  WritePieces(ui, 3, 3, {{"F2 ", fkey}, {"Matrix-1000", text}});
  for (;;) {
    const Keystroke k = ReadKeystroke(ui);
    if (k.extended && k.code == scan::F1) return Matrix6ReceiveMenu(t, true);
    if (k.extended && k.code == scan::F2) return Matrix1000ReceiveMenu(t, true);
    if (k.Is(key::Esc)) break;
  }
  CloseWindow(ui);
}

void ReceiveCommand(Talvo& t) {
  switch (t.Settings.ReceiveOption) {
    case 1: Matrix6ReceiveMenu(t, false); break;
    case 2: Matrix1000ReceiveMenu(t, false); break;
    default: ReceiveChooser(t); break;
  }
}

}  // namespace talvo
