#include "midi/messages.h"

#include <array>
#include <string>
#include <initializer_list>

#include "midi/mpu_driver.h"
#include "midi/transfer.h"
#include "model/sysex.h"
#include "talvo.h"
#include "ui/mode_kit.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {
namespace {

std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v & 0x7F); }

void SendSystem(Talvo& t, const MidiMessage& m) { MpuSendSystem(t, m); }

std::uint8_t NoteOnStatus(const Talvo& t) {
  return static_cast<std::uint8_t>(0x90 + t.Settings.MidiChannel - 1);
}

// Sends one stored dump of `size` bytes at `offset`, unless the place holds none (an empty
// slot of a zero-filled image). True when it went out with the interface answering.
bool SendStoredDump(Talvo& t, std::size_t offset, std::size_t size) {
  const BankImage& bank = t.library.EditBank;
  if (bank[offset] != kSysExStart) return true;
  const bool took = MpuSendSystem(t, std::span<const std::uint8_t>(bank.data() + offset, size));
  t.p.clock.Delay(kPauseAfterDumpMs);
  return took;
}

struct SeriesDump {
  std::size_t offset, size;
  int nameLength;
};

// The Send menu's series in a box of its own where the menu stood: dumps sent of those to
// send, and the name of the last one.
void SendSeries(Talvo& t, const std::vector<SeriesDump>& series) {
  Ui& ui = t.ui;
  const BankImage& bank = t.library.EditBank;
  int total = 0;
  for (const SeriesDump& d : series) total += bank[d.offset] == kSysExStart;
  const std::uint8_t text = ui.Colour(kMenuAttr), letter = ui.Colour(kMenuKeyAttr);
  OpenWindow(ui, 7, 14, 73, 16, text, true);
  WritePieces(ui, 50, 1, {{"<", text}, {"Esc", letter}, {"> stops", text}});
  auto progress = [&](int done, const std::string& name) {
    ShowProgress(t, 2, 1, text, "Sending" + ProgressText(done, total, name, 40));
  };
  progress(0, "");
  int done = 0;
  for (const SeriesDump& d : series) {
    if (bank[d.offset] != kSysExStart) continue;
    if (!SendStoredDump(t, d.offset, d.size)) break;
    std::array<std::uint8_t, kPatchNameLength> name{};
    DecodeName(std::span(bank).subspan(d.offset + kDumpDataOffset),
               std::span(name).first(static_cast<std::size_t>(d.nameLength)));
    progress(++done, NameText(std::span(name).first(static_cast<std::size_t>(d.nameLength))));
    if (EscTyped(t)) break;
  }
  CloseWindow(ui);
}

// F0 10 06 opcode, the given bytes, F7.
MidiMessage MatrixMessage(std::uint8_t opcode, std::initializer_list<std::uint8_t> bytes) {
  MidiMessage m(kMatrixHeader.begin(), kMatrixHeader.end());
  m.push_back(opcode);
  m.insert(m.end(), bytes);
  m.push_back(kSysExEnd);
  return m;
}

MidiMessage ModeSelectMessage(std::uint8_t mode) {
  return {kSysExStart, kOberheimId, kModeSelectDevice, kOpModeSelect, mode, kSysExEnd};
}

}  // namespace

MidiMessage PatchModeSelectMessage() { return ModeSelectMessage(0x01); }
MidiMessage SplitModeSelectMessage() { return ModeSelectMessage(0x02); }
MidiMessage DumpRequestMessage(int type, int number) {
  return MatrixMessage(kOpRequest, {Byte(type), Byte(number)});
}
MidiMessage BankSelectLockMessage(int bank) { return MatrixMessage(kOpBankSelectLock, {Byte(bank)}); }
MidiMessage BankUnlockMessage() { return MatrixMessage(kOpBankUnlock, {}); }
MidiMessage GroupModeSetMessage(int units, int unit) {
  return MatrixMessage(kOpGroupMode, {Byte(units), Byte(unit)});
}

void SendPatchModeSelect(Talvo& t) { SendSystem(t, PatchModeSelectMessage()); }
void SendSplitModeSelect(Talvo& t) { SendSystem(t, SplitModeSelectMessage()); }
void SendDumpRequest(Talvo& t, int type, int number) {
  SendSystem(t, DumpRequestMessage(type, number));
}
void SendBankSelectLock(Talvo& t, int bank) { SendSystem(t, BankSelectLockMessage(bank)); }
void SendBankUnlock(Talvo& t) { SendSystem(t, BankUnlockMessage()); }
void SendGroupModeSet(Talvo& t, int units, int unit) {
  SendSystem(t, GroupModeSetMessage(units, unit));
}

void SendTuneRequest(Talvo& t) {
  SendSystem(t, {0xF6, kSysExEnd});
  for (unsigned hz = 10000; hz >= 3100; hz -= 100) PlayTone(t.ui, hz, 2, 0);
}

void SendProgramChange(Talvo& t, int program) {
  const std::uint8_t m[] = {t.midi.ProgramChangeStatus, Byte(program)};
  MpuSendChannel(t, m);
}

void SendSelectedProgram(Talvo& t, int program) {
  if (t.Settings.ProgramChanges) SendProgramChange(t, program);
}

void SendNoteOn(Talvo& t, int note, int velocity) {
  const std::uint8_t m[] = {NoteOnStatus(t), Byte(note), Byte(velocity)};
  MpuSendChannel(t, m);
}

void SendNoteOff(Talvo& t, int note) {
  const std::uint8_t m[] = {NoteOnStatus(t), Byte(note), 0};
  MpuSendChannel(t, m);
}

std::size_t MasterDumpSize(const BankImage& bank) {
  return MasterDumpSizeOf(bank[kMasterOffset + kDumpNumberOffset]);
}

void SendMasterDump(Talvo& t) {
  const BankImage& bank = t.library.EditBank;
  MpuSendSystem(t, std::span<const std::uint8_t>(bank.data() + kMasterOffset,
                                                 MasterDumpSize(bank)));
}

void SendPatch(Talvo& t) {
  // A slot that holds no SysEx message at all (zero-filled, or damaged past its F0 or F7)
  // would put raw bytes on the wire and could upset whatever listens there: such a buffer
  // stays here, and the user is told. Anything framed as SysEx goes as it stands, for the
  // instrument to judge.
  const DumpCheck check = CheckDump(t.library.PatchBuffer);
  if (check.defect == DumpDefect::NotSysEx || check.defect == DumpDefect::StatusInside ||
      check.defect == DumpDefect::NoEnd) {
    ErrorSweep(t.ui);
    ShowMessage(t.ui, "Patch " + TwoDigits(t.library.PatchBufferSlot) + " not sent:",
                "it holds no patch dump", "(" + std::string(DefectText(check.defect)) + ")");
    return;
  }
  // A dump the interface did not take is reported, not greeted with the completion tone.
  if (MpuSendSystem(t, t.library.PatchBuffer))
    PlayTone(t.ui, 200, 200, 0);
  else
    ShowMidiError(t.ui);
}

namespace {

// Each key names what is sent once the menu has closed, or Esc nothing.
constexpr KeyBinding<Talvo> kSendMenuKeys[] = {
    {.key = PlainKey('P'), .bar = "Send:  (P)atches, ", .barAt = {2, 1}, .leaves = true},
    {.key = PlainKey('S'), .bar = "(S)plits, ", .barAt = {0, 1}, .leaves = true},
    {.key = PlainKey('M'), .bar = "(M)aster, ", .barAt = {0, 1}, .leaves = true},
    {.key = PlainKey('A'), .bar = "(A)ll Patches & Splits", .barAt = {0, 1}, .leaves = true},
    {.key = PlainKey(key::Esc), .leaves = true},
};

constexpr Mode<Talvo> kSendMenu{.keys = kSendMenuKeys};

}  // namespace

void SendMenu(Talvo& t) {
  Ui& ui = t.ui;
  const std::uint8_t text = ui.Colour(kMenuAttr), letter = ui.Colour(kMenuKeyAttr);
  OpenWindow(ui, 7, 14, 73, 16, text, true);
  DrawMenuItems(kSendMenu, t, ui, text, letter);
  // The menu leaves LastKey to the screen that opened it.
  const char choice = static_cast<char>(RunKeyLoop(kSendMenu, t, {ui}).code);
  CloseWindow(ui);

  // Each dump with its own announcement, in slot order, with a pause after it. Once the
  // interface has stopped answering, the rest of the series is not attempted: every byte
  // would only run into its own time-out. A series shows its count as it goes, and Esc
  // stops it after the dump on the wire.
  if (choice != key::Esc) ReconnectMidi(t);
  if (choice == 'P' || choice == 'S' || choice == 'A') {
    std::vector<SeriesDump> series;
    if (choice == 'P' || choice == 'A')
      for (int n = 0; n < kPatchCount; ++n)
        series.push_back({PatchOffset(n), kPatchDumpSize, kPatchNameLength});
    if (choice == 'S' || choice == 'A')
      for (int n = 0; n < kSplitCount; ++n)
        series.push_back({SplitOffset(n), kSplitDumpSize, kSplitNameLength});
    SendSeries(t, series);
  }
  if (choice == 'M') SendStoredDump(t, kMasterOffset, MasterDumpSize(t.library.EditBank));
  PlayTone(ui, 200, 200, 1);
}

}  // namespace talvo
