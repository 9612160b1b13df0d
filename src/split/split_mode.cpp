#include "split/split_mode.h"

#include <string>

#include "commands/receive_command.h"
#include "config/options_screen.h"
#include "disk/file_commands.h"
#include "midi/audition.h"
#include "midi/channel.h"
#include "midi/messages.h"
#include "midi/mpu_driver.h"
#include "model/sysex.h"
#include "platform/glyphs.h"
#include "split/split_dump.h"
#include "split/split_edit.h"
#include "state/library_steps.h"
#include "talvo.h"
#include "ui/information.h"
#include "ui/main_screen.h"
#include "ui/mode_kit.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

// The parameter box: its frame, and the column its values start in and end before (the
// right frame line is column 45 and must stay).
constexpr int kBoxLeft = 15, kBoxTop = 12, kBoxRight = 45, kBoxBottom = 23;
constexpr int kLabelColumn = 19, kValueColumn = 33, kValueWidth = kBoxRight - kValueColumn;
constexpr int kFirstParamRow = 13;
constexpr std::uint8_t kBoxFrameAttr = 0x03;  // cyan on black: the parameter box's frame
constexpr std::uint8_t kValueAttr = 0x0E;     // yellow on black: the values in the box

void WriteCells(Ui& ui, int column, int row, std::string_view text, std::uint8_t attr) {
  ui.con().TextAttr = attr;
  WriteDirect(ui, column, row, text);
}

std::string SplitEntryText(const Talvo& t, int n) {
  return TwoDigits(n) + ". " + NameText(t.library.SplitNames[n]);
}

void DrawSplitEntry(Talvo& t, int n, bool selected) {
  Ui& ui = t.ui;
  const std::string entry = SplitEntryText(t, n);
  const int column = 2 + 16 * (n / 10), row = 2 + n % 10;
  if (selected)
    WriteCells(ui, column, row, glyph::kMarkRight + entry + ' ' + glyph::kMarkLeft,
               ui.Colour(kSelectionAttr));
  else
    WriteCells(ui, column, row, " " + entry + "  ", ui.ColourOrNormal(kNormalAttr));
}

void DrawSplitList(Talvo& t) {
  Console& con = t.ui.con();
  con.Window(2, 2, 79, 11);
  con.TextAttr = kNormalAttr;
  con.ClrScr();
  for (int n = 0; n < kSplitCount; ++n)
    WriteCells(t.ui, 3 + 16 * (n / 10), 2 + n % 10, SplitEntryText(t, n), kNormalAttr);
}

void DrawParamBox(Ui& ui) {
  DrawFrame(ui, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, ui.ColourOrNormal(kBoxFrameAttr));
  for (int i = 0; i < kSplitParamCount; ++i)
    WriteCells(ui, kLabelColumn, kFirstParamRow + i,
               std::to_string(i) + " " + kSplitParams[i].Label, kNormalAttr);
}

// The selection keys: the new SelectedSplit for a movement key (its scan code).
int MoveSplitSelection(int current, std::uint8_t scanCode) {
  switch (scanCode) {
    case scan::Down: return current == kSplitCount - 1 ? 0 : current + 1;
    case scan::Up: return current == 0 ? kSplitCount - 1 : current - 1;
    case scan::Right:
      return current + 10 > kSplitCount - 1 ? current + 10 - kSplitCount : current + 10;
    case scan::Left: return current - 10 < 0 ? current - 10 + kSplitCount : current - 10;
    case scan::Home: return 0;
    case scan::End: return kSplitCount - 1;
    case scan::PgUp: return current / 10 * 10;
    case scan::PgDn: return current / 10 * 10 + 9;
    default: return current;
  }
}

void MoveSelection(Talvo& t, Keystroke k) {
  SplitState& s = t.split;
  s.PreviousSplit = s.SelectedSplit;
  s.SelectedSplit = MoveSplitSelection(s.SelectedSplit, k.code);
  ShowSplitSelection(t);
}

// As F1 on the main screen: without a library, load one first.
void LoadThenSendMenu(Talvo& t, Keystroke) {
  bool done = false;
  if (!t.library.Loaded()) LoadCommand(t, done);
  if (t.library.Loaded()) SendMenu(t);
}

void Receive(Talvo& t, Keystroke) { ReceiveCommand(t); }
void Files(Talvo& t, Keystroke) { FileCommands(t); }
void Edit(Talvo& t, Keystroke) { SplitEditMode(t); }
void Name(Talvo& t, Keystroke) { NameSplit(t); }
void Send(Talvo& t, Keystroke) { SendSplit(t); }
void Listen(Talvo& t, Keystroke) { PlayAudition(t); }
void Help(Talvo& t, Keystroke) { ShowSplitHelp(t); }
void ChannelUp(Talvo& t, Keystroke) { ChangeChannel(t, +1); }
void ChannelDown(Talvo& t, Keystroke) { ChangeChannel(t, -1); }
void Information(Talvo& t, Keystroke) { ShowInformation(t.ui); }
void Tune(Talvo& t, Keystroke) { SendTuneRequest(t); }
// The options may switch the display: the side bars and the box are then redrawn in the new
// scheme; the loop redraws the list, the selection and the key bar itself.
void Options(Talvo& t, Keystroke) {
  ConfigurationOptions(t);
  if (t.shell.RedrawRequested) {
    DrawSideBars(t.ui);
    DrawParamBox(t.ui);
  }
}
constexpr const char* kArrowsHelp = Cp437<"→ ↑ ← ↓     Select Patch">.c_str();
constexpr const char* kPageHelp = "PgDn PgUp   Select Patch";
constexpr const char* kHomeEndHelp = "Home End    Select Patch";
constexpr const char* kChannelHelp = "+ -         Increment/Decrement MIDI channel";

// Split mode's keys. To add one: a row with its key (letters in upper case), whether it needs
// a loaded library, its command, and its help line and place (cursor keys from line 3,
// letters from line 10) or, for a function key, its label and slot on the bar. F9 is taken
// and does nothing; its slot on the bar stays blank.
constexpr KeyBinding<Talvo> kSplitKeys[] = {
    {.key = FunctionKey(1), .action = LoadThenSendMenu, .bar = "Send Bank ", .barAt = BarSlot(1)},
    {.key = FunctionKey(2), .action = Receive, .bar = "Receive   ", .barAt = BarSlot(2)},
    {.key = FunctionKey(3), .action = Files, .bar = "Files     ", .barAt = BarSlot(3)},
    {.key = FunctionKey(4), .needsLibrary = true, .action = Edit, .bar = "Edit Split",
     .barAt = BarSlot(4)},
    {.key = FunctionKey(5), .needsLibrary = true, .action = Name, .bar = "Name Split",
     .barAt = BarSlot(5)},
    {.key = FunctionKey(6), .needsLibrary = true, .action = Send, .bar = "Send Split",
     .barAt = BarSlot(6)},
    {.key = FunctionKey(7), .action = Listen, .bar = "Listen    ", .barAt = BarSlot(7)},
    {.key = FunctionKey(8), .action = Options, .bar = "Options   ", .barAt = BarSlot(8)},
    {.key = FunctionKey(9), .bar = "          ", .barAt = BarSlot(9)},
    {.key = FunctionKey(10), .action = Help, .bar = "Help     ", .barAt = BarSlot(10)},
    {.key = ExtendedKey(scan::Right), .action = MoveSelection, .help = kArrowsHelp,
     .helpAt = {5, 3}},
    {.key = ExtendedKey(scan::Up), .action = MoveSelection, .help = kArrowsHelp, .helpAt = {5, 3}},
    {.key = ExtendedKey(scan::Left), .action = MoveSelection, .help = kArrowsHelp,
     .helpAt = {5, 3}},
    {.key = ExtendedKey(scan::Down), .action = MoveSelection, .help = kArrowsHelp,
     .helpAt = {5, 3}},
    {.key = ExtendedKey(scan::PgDn), .action = MoveSelection, .help = kPageHelp, .helpAt = {5, 4}},
    {.key = ExtendedKey(scan::PgUp), .action = MoveSelection, .help = kPageHelp, .helpAt = {5, 4}},
    {.key = ExtendedKey(scan::Home), .action = MoveSelection, .help = kHomeEndHelp,
     .helpAt = {5, 5}},
    {.key = ExtendedKey(scan::End), .action = MoveSelection, .help = kHomeEndHelp,
     .helpAt = {5, 5}},
    {.key = PlainKey('+'), .action = ChannelUp, .help = kChannelHelp, .helpAt = {5, 6}},
    {.key = PlainKey('='), .action = ChannelUp},
    {.key = PlainKey('-'), .action = ChannelDown, .help = kChannelHelp, .helpAt = {5, 6}},
    {.key = PlainKey(key::Esc), .help = "<Esc>       Return to Main Screen", .helpAt = {5, 7},
     .leaves = true},
    {.key = PlainKey('?'), .action = Help},
    {.key = PlainKey('H'), .action = Help},
    {.key = PlainKey('E'), .needsLibrary = true, .action = Edit, .help = "E - Edit Split",
     .helpAt = {5, 10}},
    {.key = PlainKey('F'), .action = Files, .help = "F - Files Menu", .helpAt = {5, 11}},
    {.key = PlainKey('I'), .action = Information, .help = "I - Information", .helpAt = {5, 12}},
    {.key = PlainKey('L'), .action = Listen, .help = "L - Listen (Audition)", .helpAt = {5, 13}},
    {.key = PlainKey('N'), .needsLibrary = true, .action = Name, .help = "N - Name Split",
     .helpAt = {5, 14}},
    {.key = PlainKey('O'), .action = Options, .help = "O - Configurations Options",
     .helpAt = {5, 15}},
    {.key = PlainKey('R'), .action = Receive, .help = "R - Receive data from Matrix-6(R)",
     .helpAt = {5, 16}},
    {.key = PlainKey('S'), .needsLibrary = true, .action = Send, .help = "S - Send Selected Split",
     .helpAt = {5, 17}},
    {.key = PlainKey('T'), .action = Tune, .help = "T - Tune", .helpAt = {5, 18}},
};

bool EndsMode(const Talvo& t) { return !t.shell.ExtendedKey && t.shell.LastKey == key::Esc; }

constexpr HelpLine kSplitHelpLines[] = {{"Split Display Cursor/Keypad Commands", 5, 1}};

// The list, the title, the selection and the key bar; the box stays as drawn on entry. A
// load or a receive inside the mode may have replaced the splits: the names are decoded
// again on every redraw, and the box is reloaded by the selection.
void DrawSplitScreen(Talvo& t);

// A command that asks for a redraw (a load, a receive, the options) ends the loop, and the
// mode draws itself again; Esc, or a command that left Esc as the last key, ends the mode.
constexpr Mode<Talvo> kSplitMode{
    .keys = kSplitKeys,
    .help = {.left = 10, .top = 2, .right = 70, .bottom = 23, .lines = kSplitHelpLines,
             .cursor = {5, 20}},
    .bar = {.throughWindow = true},
    .draw = DrawSplitScreen,
    .libraryLoaded = [](const Talvo& t) { return t.library.Loaded(); },
    .done = [](const Talvo& t) { return t.shell.RedrawRequested || EndsMode(t); },
};

void DrawSplitScreen(Talvo& t) {
  ExtractSplitNames(t.library.EditBank, t.library.SplitNames);
  DrawSplitList(t);
  DrawTitleBar(t.ui, t.library, t.Settings);
  ShowSplitSelection(t);
  DrawKeyBar(kSplitMode, t, t.ui);
}

}  // namespace

std::span<const KeyBinding<Talvo>> SplitKeyBindings() { return kSplitKeys; }

void ShowSplitValues(Talvo& t) {
  Ui& ui = t.ui;
  for (int i = 0; i < kSplitParamCount; ++i) {
    std::string text;
    if (t.library.Loaded())
      text = SplitValueText(i, t.split.SplitValues[i].Value, t.library.PatchNames);
    text.resize(kValueWidth, ' ');  // clears the line up to the frame, never over it
    WriteCells(ui, kValueColumn, kFirstParamRow + i, text, ui.ColourOrNormal(kValueAttr));
  }
}

void LoadSplit(Talvo& t) {
  CopySplitSlot(t.library.EditBank, t.split.SelectedSplit, t.split);
  ShowSplitValues(t);
}

void ShowSplitSelection(Talvo& t) {
  SplitState& s = t.split;
  DrawSplitEntry(t, s.PreviousSplit, false);
  DrawSplitEntry(t, s.SelectedSplit, true);
  SendSelectedProgram(t, s.SelectedSplit);
  if (!t.library.Loaded())
    ShowSplitValues(t);  // nothing to show: the old values go
  else if (!s.SplitEditActive)
    LoadSplit(t);
}

void NameSplit(Talvo& t) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  if (!t.library.Loaded()) return;
  OpenWindow(ui, 40, 18, 75, 20, ui.Colour(kHelpAttr), true);
  con.Write(" Split Name: ");
  con.Window(54, 19, 74, 19);
  const std::string typed = ReadLine(ui, kSplitNameLength);
  CloseWindow(ui);
  if (ui.InputCancelled) return;
  // Inside an edit session the name is part of the session's step.
  if (!t.split.SplitEditActive)
    RecordLibraryStep(t, "naming of split " + TwoDigits(t.split.SplitBufferSlot));
  StoreSplitName(t.library, t.split, typed);
  ShowSplitSelection(t);
  DrawTitleBar(ui, t.library, t.Settings);
}

void SendSplit(Talvo& t) {
  if (!t.library.Loaded()) return;
  SplitState& s = t.split;
  SendSplitModeSelect(t);
  SendProgramChange(t, s.SelectedSplit);
  // A slot that holds no well-formed split dump (zero-filled, damaged in a file, cut short
  // by a receive) is not put on the wire: the instrument would take it for whatever its bytes
  // happen to say.
  const DumpCheck check = CheckDump(s.SplitBuffer);
  const bool wellFormed = check.Ok() && check.kind == DumpKind::Split;
  const bool took = wellFormed && MpuSendSystem(t, s.SplitBuffer);
  SendProgramChange(t, s.SelectedSplit);
  if (!wellFormed) {
    ErrorSweep(t.ui);
    ShowMessage(t.ui, "Split " + TwoDigits(s.SelectedSplit) + " not sent:",
                "it holds no valid split dump", "(" + std::string(DefectText(check.defect)) + ")");
  } else if (took) {
    PlayTone(t.ui, 4000, 5, 0);
  } else {
    ShowMidiError(t.ui);
  }
}

void ShowSplitHelp(Talvo& t) { ShowModeHelp(kSplitMode, t.ui); }

void SplitMode(Talvo& t) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  SplitState& s = t.split;
  s.SplitEditActive = false;
  con.Window(2, 2, 79, 23);
  con.TextAttr = kNormalAttr;
  con.ClrScr();
  s.PatchWindowStart = 0;
  SendSplitModeSelect(t);
  DrawParamBox(ui);
  do {
    t.shell.RedrawRequested = false;
    RunMode(kSplitMode, t, {ui, &t.shell.LastKey, &t.shell.ExtendedKey});
  } while (!EndsMode(t));
  t.shell.LastKey = 0;
  t.shell.RedrawRequested = true;
  SendPatchModeSelect(t);
}

}  // namespace talvo
