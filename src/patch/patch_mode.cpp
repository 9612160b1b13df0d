#include "patch/patch_mode.h"

#include <string>

#include "commands/receive_command.h"
#include "config/options_screen.h"
#include "disk/file_commands.h"
#include "midi/audition.h"
#include "midi/channel.h"
#include "midi/matrix1000_commands.h"
#include "midi/messages.h"
#include "model/library.h"
#include "patch/graphs.h"
#include "patch/name_patch.h"
#include "patch/patch_edit.h"
#include "patch/patch_pages.h"
#include "talvo.h"
#include "ui/information.h"
#include "ui/main_screen.h"
#include "ui/mode_kit.h"

namespace talvo {

namespace {

void Send(Talvo& t, Keystroke) { SendHeldPatch(t); }
void Receive(Talvo& t, Keystroke) { ReceiveCommand(t); }
void Files(Talvo& t, Keystroke) { FileCommands(t); }
void Edit(Talvo& t, Keystroke) { PatchEditMode(t); }
void Name(Talvo& t, Keystroke) { NamePatch(t, true); }
void Undo(Talvo& t, Keystroke) { UndoEdit(t); }
void Listen(Talvo& t, Keystroke) { PlayAudition(t); }
void Page(Talvo& t, Keystroke) { NextPage(t); }
void Help(Talvo& t, Keystroke) { ShowPatchModeHelp(t); }
void AutoUpdateKey(Talvo& t, Keystroke) { ToggleAutoUpdate(t); }
void Information(Talvo& t, Keystroke) { ShowInformation(t.ui); }
void Tune(Talvo& t, Keystroke) { SendTuneRequest(t); }
void Matrix1000(Talvo& t, Keystroke) { Matrix1000Commands(t); }
void ChannelUp(Talvo& t, Keystroke) { ChangeChannel(t, +1); }
void ChannelDown(Talvo& t, Keystroke) { ChangeChannel(t, -1); }
void Leave(Talvo& t, Keystroke) { t.patch.LeavePatchMode = true; }
// Page 2 holds the tracking generator; every other page shows the envelopes.
void Graph(Talvo& t, Keystroke) { ShowGraph(t, t.patch.CurrentPage == 2); }
// The options may switch AutoUpdate without asking for a redraw; the indicator follows.
void Options(Talvo& t, Keystroke) {
  ConfigurationOptions(t);
  if (!t.shell.RedrawRequested) DrawAutoUpdateIndicator(t);
}

constexpr const char* kChannelHelp = "+/-    Change MIDI channel";

// The F9 item shows the page on view.
std::string PageLabel(const Talvo& t) { return "Page " + std::to_string(t.patch.CurrentPage); }

// Patch mode's keys. To add one: a row with its key (letters in upper case, as the loop
// upper-cases them), whether it needs a library, its command, and its help line and place or,
// for a function key, its label on the bar.
constexpr KeyBinding<Talvo> kPatchKeys[] = {
    {.key = FunctionKey(1), .needsLibrary = true, .action = Send, .bar = "Send Patch",
     .barAt = BarSlot(1)},
    {.key = FunctionKey(2), .action = Receive, .bar = "Receive", .barAt = BarSlot(2)},
    {.key = FunctionKey(3), .action = Files, .bar = "Files", .barAt = BarSlot(3)},
    {.key = FunctionKey(4), .needsLibrary = true, .action = Edit, .bar = "Edit Patch",
     .barAt = BarSlot(4)},
    {.key = FunctionKey(5), .needsLibrary = true, .action = Name, .bar = "Name Patch",
     .barAt = BarSlot(5)},
    {.key = FunctionKey(6), .needsLibrary = true, .action = Undo, .bar = "Undo Edit",
     .barAt = BarSlot(6)},
    {.key = FunctionKey(7), .action = Listen, .bar = "Listen", .barAt = BarSlot(7)},
    {.key = FunctionKey(8), .action = Options, .bar = "Options", .barAt = BarSlot(8)},
    {.key = FunctionKey(9), .needsLibrary = true, .action = Page, .barAt = BarSlot(9),
     .barLabel = PageLabel},
    {.key = FunctionKey(10), .action = Help, .bar = "Help", .barAt = BarSlot(10)},
    {.key = PlainKey('+'), .action = ChannelUp, .help = kChannelHelp, .helpAt = {5, 3}},
    {.key = PlainKey('='), .action = ChannelUp},
    {.key = PlainKey('-'), .action = ChannelDown, .help = kChannelHelp, .helpAt = {5, 3}},
    {.key = PlainKey(key::Esc), .action = Leave, .help = "<Esc>  Return to Main Screen",
     .helpAt = {5, 4}, .leaves = true},
    {.key = PlainKey('A'), .action = AutoUpdateKey, .help = "A - Toggle Auto Update switch",
     .helpAt = {5, 6}},
    {.key = PlainKey('E'), .needsLibrary = true, .action = Edit, .help = "E - Edit Patch",
     .helpAt = {5, 7}},
    {.key = PlainKey('F'), .action = Files, .help = "F - Files Menu", .helpAt = {5, 8}},
    {.key = PlainKey('G'), .needsLibrary = true, .action = Graph, .help = "G - Graph Envelopes",
     .helpAt = {5, 9}},
    {.key = PlainKey('H'), .action = Help, .help = "H - Help DIsplay", .helpAt = {5, 10}},
    {.key = PlainKey('?'), .action = Help},
    {.key = PlainKey('I'), .action = Information, .help = "I - Information", .helpAt = {5, 11}},
    {.key = PlainKey('L'), .action = Listen, .help = "L - Listen (Audition)", .helpAt = {5, 12}},
    {.key = PlainKey('N'), .needsLibrary = true, .action = Name, .help = "N - Name Patch",
     .helpAt = {5, 13}},
    {.key = PlainKey('O'), .action = Options, .help = "O - Options Menu", .helpAt = {5, 14}},
    {.key = PlainKey('P'), .needsLibrary = true, .action = Page,
     .help = "P - Change Page Display", .helpAt = {5, 15}},
    {.key = PlainKey('R'), .action = Receive, .help = "R - Receive MIDI data ",
     .helpAt = {5, 16}},
    {.key = PlainKey('S'), .needsLibrary = true, .action = Send,
     .help = "S - Send Patch over MIDI", .helpAt = {5, 17}},
    {.key = PlainKey('U'), .needsLibrary = true, .action = Undo, .help = "U - Undo last edit",
     .helpAt = {5, 18}},
    {.key = PlainKey('X'), .action = Matrix1000, .help = "X - Matrix-1000 Commands",
     .helpAt = {5, 19}},
    {.key = PlainKey('T'), .action = Tune},  // works, though the help window does not list it
};

constexpr HelpLine kPatchHelpLines[] = {{"Patch Mode Key Commands", 5, 1}};

// The loop runs until Esc, or until a command asks for the page to be drawn again.
constexpr Mode<Talvo> kPatchMode{
    .keys = kPatchKeys,
    .help = {.left = 15, .top = 2, .right = 65, .bottom = 24, .lines = kPatchHelpLines,
             .cursor = {5, 21}},
    .libraryLoaded = [](const Talvo& t) { return t.library.Loaded(); },
    .done = [](const Talvo& t) { return t.shell.RedrawRequested || t.patch.LeavePatchMode; },
};

}  // namespace

std::span<const KeyBinding<Talvo>> PatchModeKeyBindings() { return kPatchKeys; }

void DrawPatchKeyBar(Talvo& t) { DrawKeyBar(kPatchMode, t, t.ui); }

void ShowPatchModeHelp(Talvo& t) { ShowModeHelp(kPatchMode, t.ui); }

void PatchMode(Talvo& t, bool quickEdit) {
  PatchEditorState& s = t.patch;
  s.CurrentPage = 1;
  s.LeavePatchMode = false;
  SendPatchModeSelect(t);
  SendProgramChange(t, t.library.CurrentPatch);
  // Each pass shows the patch afresh from the library, after any command that changed it.
  // A pass without a library leaves: there would be no patch to edit.
  while (t.library.Loaded()) {
    UnpackPatch(t.library, t.library.CurrentPatch);
    t.shell.RedrawRequested = false;
    DrawTitleBar(t.ui, t.library, t.Settings);  // a receive or load may have renamed it
    DrawPatchScreen(t);
    if (quickEdit) {
      quickEdit = false;
      PatchEditMode(t);
    }
    DrawPatchKeyBar(t);
    RunKeyLoop(kPatchMode, t, {t.ui, &t.shell.LastKey, &t.shell.ExtendedKey});
    if (s.LeavePatchMode) break;
  }
  t.shell.LastKey = 0;
  t.shell.RedrawRequested = true;
}

}  // namespace talvo
