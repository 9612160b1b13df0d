#include "split/split_mode.h"

#include <cctype>
#include <string>

#include "commands/receive_command.h"
#include "config/options_screen.h"
#include "disk/file_commands.h"
#include "midi/audition.h"
#include "midi/channel.h"
#include "midi/messages.h"
#include "midi/mpu_driver.h"
#include "model/sysex.h"
#include "split/split_dump.h"
#include "split/split_edit.h"
#include "talvo.h"
#include "ui/information.h"
#include "ui/main_screen.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

// The parameter box: its frame, and the column its values start in and end before (the
// right frame line is column 45 and must stay).
constexpr int kBoxLeft = 15, kBoxTop = 12, kBoxRight = 45, kBoxBottom = 23;
constexpr int kLabelColumn = 19, kValueColumn = 33, kValueWidth = kBoxRight - kValueColumn;
constexpr int kFirstParamRow = 13;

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
  if (selected)
    WriteCells(ui, 2 + 16 * (n / 10), 2 + n % 10, "\xAF" + entry + " \xAE",
               ui.Colour(kSelectionAttr));
  else
    WriteCells(ui, 2 + 16 * (n / 10), 2 + n % 10, " " + entry + "  ", ui.ColourOrNormal(0x07));
}

void DrawSplitList(Talvo& t) {
  Console& con = t.ui.con();
  con.Window(2, 2, 79, 11);
  con.TextAttr = 0x07;
  con.ClrScr();
  for (int n = 0; n < kSplitCount; ++n)
    WriteCells(t.ui, 3 + 16 * (n / 10), 2 + n % 10, SplitEntryText(t, n), 0x07);
}

void DrawParamBox(Ui& ui) {
  DrawFrame(ui, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, ui.ColourOrNormal(0x03));
  for (int i = 0; i < kSplitParamCount; ++i)
    WriteCells(ui, kLabelColumn, kFirstParamRow + i,
               std::to_string(i) + " " + kSplitParams[i].Label, 0x07);
}

void DrawSplitKeyBar(Ui& ui) {
  struct Item {
    int column, row;
    const char* key;
    const char* label;
  };
  static constexpr Item kItems[] = {
      {3, 24, "F1", "Send Bank "},  {3, 25, "F2", "Receive   "},  {19, 24, "F3", "Files     "},
      {19, 25, "F4", "Edit Split"}, {35, 24, "F5", "Name Split"}, {35, 25, "F6", "Send Split"},
      {51, 24, "F7", "Listen    "}, {51, 25, "F8", "Options   "}, {67, 24, "F9", "          "},
      {67, 25, "F10", "Help     "},
  };
  Console& con = ui.con();
  con.Window(1, 24, kScreenColumns, 25);
  con.TextAttr = ui.Colour(kBarAttr);
  con.ClrScr();
  for (const Item& item : kItems)
    WriteCells(ui, item.column, item.row, std::string(item.key) + "\xF9" + item.label,
               ui.Colour(kBarAttr));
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
// The key loop ends on Esc itself; the row is here so that the help lists it.
void Leave(Talvo&, Keystroke) {}

constexpr const char* kArrowsHelp = "\x1A \x18 \x1B \x19     Select Patch";
constexpr const char* kPageHelp = "PgDn PgUp   Select Patch";
constexpr const char* kHomeEndHelp = "Home End    Select Patch";
constexpr const char* kChannelHelp = "+ -         Increment/Decrement MIDI channel";

// Split mode's keys. To add one: a row with its key (letters in upper case), whether it needs
// a loaded library, its command and its line on the help screen (function keys: their text
// on the key bar), then the line in ShowSplitHelp.
constexpr KeyBinding<Talvo> kSplitKeys[] = {
    {ExtendedKey(scan::F1), false, LoadThenSendMenu, "Send Bank "},
    {ExtendedKey(scan::F2), false, Receive, "Receive   "},
    {ExtendedKey(scan::F3), false, Files, "Files     "},
    {ExtendedKey(scan::F4), true, Edit, "Edit Split"},
    {ExtendedKey(scan::F5), true, Name, "Name Split"},
    {ExtendedKey(scan::F6), true, Send, "Send Split"},
    {ExtendedKey(scan::F7), false, Listen, "Listen    "},
    {ExtendedKey(scan::F8), false, Options, "Options   "},
    {ExtendedKey(scan::F10), false, Help, "Help     "},
    {ExtendedKey(scan::Right), false, MoveSelection, kArrowsHelp},
    {ExtendedKey(scan::Up), false, MoveSelection, kArrowsHelp},
    {ExtendedKey(scan::Left), false, MoveSelection, kArrowsHelp},
    {ExtendedKey(scan::Down), false, MoveSelection, kArrowsHelp},
    {ExtendedKey(scan::PgDn), false, MoveSelection, kPageHelp},
    {ExtendedKey(scan::PgUp), false, MoveSelection, kPageHelp},
    {ExtendedKey(scan::Home), false, MoveSelection, kHomeEndHelp},
    {ExtendedKey(scan::End), false, MoveSelection, kHomeEndHelp},
    {PlainKey('+'), false, ChannelUp, kChannelHelp},
    {PlainKey('='), false, ChannelUp, nullptr},
    {PlainKey('-'), false, ChannelDown, kChannelHelp},
    {PlainKey(key::Esc), false, Leave, "<Esc>       Return to Main Screen"},
    {PlainKey('?'), false, Help, nullptr},
    {PlainKey('H'), false, Help, nullptr},
    {PlainKey('E'), true, Edit, "E - Edit Split"},
    {PlainKey('F'), false, Files, "F - Files Menu"},
    {PlainKey('I'), false, Information, "I - Information"},
    {PlainKey('L'), false, Listen, "L - Listen (Audition)"},
    {PlainKey('N'), true, Name, "N - Name Split"},
    {PlainKey('O'), false, Options, "O - Configurations Options"},
    {PlainKey('R'), false, Receive, "R - Receive data from Matrix-6(R)"},
    {PlainKey('S'), true, Send, "S - Send Selected Split"},
    {PlainKey('T'), false, Tune, "T - Tune"},
};

bool EndsMode(const Talvo& t) { return !t.shell.ExtendedKey && t.shell.LastKey == key::Esc; }

}  // namespace

std::span<const KeyBinding<Talvo>> SplitKeyBindings() { return kSplitKeys; }

void ShowSplitValues(Talvo& t) {
  Ui& ui = t.ui;
  for (int i = 0; i < kSplitParamCount; ++i) {
    std::string text;
    if (t.library.Loaded())
      text = SplitValueText(i, t.split.SplitValues[i].Value, t.library.PatchNames);
    text.resize(kValueWidth, ' ');  // clears the line up to the frame, never over it
    WriteCells(ui, kValueColumn, kFirstParamRow + i, text, ui.ColourOrNormal(0x0E));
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

void ShowSplitHelp(Talvo& t) {
  Ui& ui = t.ui;
  OpenWindow(ui, 10, 2, 70, 23, ui.Colour(kHelpAttr), true);
  WriteAt(ui, 5, 1, "Split Display Cursor/Keypad Commands");
  WriteAt(ui, 5, 3, kArrowsHelp);
  WriteAt(ui, 5, 4, kPageHelp);
  WriteAt(ui, 5, 5, kHomeEndHelp);
  WriteAt(ui, 5, 6, kChannelHelp);
  WriteAt(ui, 5, 7, "<Esc>       Return to Main Screen");
  static constexpr const char* kLetters[] = {"E - Edit Split",
                                             "F - Files Menu",
                                             "I - Information",
                                             "L - Listen (Audition)",
                                             "N - Name Split",
                                             "O - Configurations Options",
                                             "R - Receive data from Matrix-6(R)",
                                             "S - Send Selected Split",
                                             "T - Tune"};
  int line = 10;
  for (const char* text : kLetters) WriteAt(ui, 5, line++, text);
  ui.con().GotoXY(5, 20);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

void SplitMode(Talvo& t) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  SplitState& s = t.split;
  s.SplitEditActive = false;
  con.Window(2, 2, 79, 23);
  con.TextAttr = 0x07;
  con.ClrScr();
  s.PatchWindowStart = 0;
  SendSplitModeSelect(t);
  DrawParamBox(ui);
  do {
    // A load or a receive inside the mode may have replaced the splits: the names are
    // decoded again on every redraw, and the box is reloaded by the selection below.
    ExtractSplitNames(t.library.EditBank, t.library.SplitNames);
    DrawSplitList(t);
    DrawTitleBar(ui, t.library, t.Settings);
    ShowSplitSelection(t);
    DrawSplitKeyBar(ui);
    do {
      t.shell.RedrawRequested = false;
      const Keystroke k = ReadKeystroke(ui);
      t.shell.ExtendedKey = k.extended;
      const std::uint8_t code =
          k.extended ? k.code : static_cast<std::uint8_t>(std::toupper(k.code));
      t.shell.LastKey = code;
      DispatchKey(SplitKeyBindings(), t, Keystroke{code, k.extended}, t.library.Loaded());
    } while (!t.shell.RedrawRequested && !EndsMode(t));
  } while (!EndsMode(t));
  t.shell.LastKey = 0;
  t.shell.RedrawRequested = true;
  SendPatchModeSelect(t);
}

}  // namespace talvo
