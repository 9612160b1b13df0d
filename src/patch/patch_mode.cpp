#include "patch/patch_mode.h"

#include <cctype>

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

// Patch mode's keys. To add one: a row with its key (letters in upper case, as the loop
// upper-cases them), whether it needs a library, its command and the text of the help window
// or key bar that lists it.
constexpr KeyBinding<Talvo> kPatchKeys[] = {
    {ExtendedKey(scan::F1), true, Send, "Send Patch"},
    {ExtendedKey(scan::F2), false, Receive, "Receive"},
    {ExtendedKey(scan::F3), false, Files, "Files"},
    {ExtendedKey(scan::F4), true, Edit, "Edit Patch"},
    {ExtendedKey(scan::F5), true, Name, "Name Patch"},
    {ExtendedKey(scan::F6), true, Undo, "Undo Edit"},
    {ExtendedKey(scan::F7), false, Listen, "Listen"},
    {ExtendedKey(scan::F8), false, Options, "Options"},
    {ExtendedKey(scan::F9), true, Page, "Page "},
    {ExtendedKey(scan::F10), false, Help, "Help"},
    {PlainKey('+'), false, ChannelUp, "+/-    Change MIDI channel"},
    {PlainKey('='), false, ChannelUp, nullptr},
    {PlainKey('-'), false, ChannelDown, "+/-    Change MIDI channel"},
    {PlainKey(key::Esc), false, Leave, "<Esc>  Return to Main Screen"},
    {PlainKey('A'), false, AutoUpdateKey, "A - Toggle Auto Update switch"},
    {PlainKey('E'), true, Edit, "E - Edit Patch"},
    {PlainKey('F'), false, Files, "F - Files Menu"},
    {PlainKey('G'), true, Graph, "G - Graph Envelopes"},
    {PlainKey('H'), false, Help, "H - Help DIsplay"},
    {PlainKey('?'), false, Help, nullptr},
    {PlainKey('I'), false, Information, "I - Information"},
    {PlainKey('L'), false, Listen, "L - Listen (Audition)"},
    {PlainKey('N'), true, Name, "N - Name Patch"},
    {PlainKey('O'), false, Options, "O - Options Menu"},
    {PlainKey('P'), true, Page, "P - Change Page Display"},
    {PlainKey('R'), false, Receive, "R - Receive MIDI data "},
    {PlainKey('S'), true, Send, "S - Send Patch over MIDI"},
    {PlainKey('U'), true, Undo, "U - Undo last edit"},
    {PlainKey('X'), false, Matrix1000, "X - Matrix-1000 Commands"},
    {PlainKey('T'), false, Tune, nullptr},  // works, though the help window does not list it
};

}  // namespace

std::span<const KeyBinding<Talvo>> PatchModeKeyBindings() { return kPatchKeys; }

void PatchMode(Talvo& t, bool quickEdit) {
  Console& con = t.ui.con();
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
    while (!t.shell.RedrawRequested && !s.LeavePatchMode) {
      const Keystroke read = ReadKeystroke(t.ui);
      const Keystroke k{read.extended ? read.code
                                      : static_cast<std::uint8_t>(std::toupper(read.code)),
                        read.extended};
      t.shell.ExtendedKey = k.extended;
      t.shell.LastKey = k.code;
      const Rect window = con.TextWindow();
      const std::uint8_t attr = con.TextAttr;
      DispatchKey(PatchModeKeyBindings(), t, k, t.library.Loaded());
      con.Window(window.left, window.top, window.right, window.bottom);
      con.TextAttr = attr;
    }
    if (s.LeavePatchMode) break;
  }
  t.shell.LastKey = 0;
  t.shell.RedrawRequested = true;
}

}  // namespace talvo
