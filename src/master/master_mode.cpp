#include "master/master_mode.h"

#include <cctype>

#include "commands/receive_command.h"
#include "config/options_screen.h"
#include "disk/file_commands.h"
#include "master/master_edit.h"
#include "midi/channel.h"
#include "midi/matrix1000_commands.h"
#include "midi/messages.h"
#include "talvo.h"
#include "ui/information.h"
#include "ui/main_screen.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

// Every change of view brings the key bar of the view's family with it, so that F5 and F6
// are always labelled with what they do.
void Show(MasterSession& s, void (*view)(MasterSession&)) {
  view(s);
  DrawMasterKeyBar(s);
}

bool InGroupView(const MasterSession& s) { return s.View == MasterView::Group; }
bool Matrix1000(const MasterSession& s) { return IsMatrix1000Family(s.View); }

void NextGroupPage(MasterSession& s) {
  s.GroupPageStart = NextGroupPageStart(s.GroupPageStart);
  Show(s, ShowGroupView);
}

void SendMidi(MasterSession& s, Keystroke) { SendMenu(s.t); }
void Receive(MasterSession& s, Keystroke) { ReceiveCommand(s.t); }
void Files(MasterSession& s, Keystroke) { FileCommands(s.t); }
void PageKey(MasterSession& s, Keystroke) {
  if (InGroupView(s)) NextGroupPage(s);
}
void FamilyMap(MasterSession& s, Keystroke) {
  Show(s, Matrix1000(s) ? ShowGroupView : ShowPatchMapView);
}
void FamilyMapEdit(MasterSession& s, Keystroke) {
  if (Matrix1000(s))
    GroupEdit(s);
  else
    PatchMapEdit(s);
}
void FamilyMaster(MasterSession& s, Keystroke) {
  Show(s, Matrix1000(s) ? ShowGlobalView : ShowMaster6View);
}
void FamilyMasterEdit(MasterSession& s, Keystroke) {
  if (Matrix1000(s))
    GlobalEdit(s);
  else
    Master6Edit(s);
}
void Help(MasterSession& s, Keystroke) { ShowMasterHelp(s.t); }
void ChannelUp(MasterSession& s, Keystroke) { ChangeChannel(s.t, +1); }
void ChannelDown(MasterSession& s, Keystroke) { ChangeChannel(s.t, -1); }
void EditView(MasterSession& s, Keystroke) {
  switch (s.View) {
    case MasterView::Master6:
      Master6Edit(s);
      break;
    case MasterView::PatchMap:
      PatchMapEdit(s);
      break;
    case MasterView::Global:
      GlobalEdit(s);
      break;
    case MasterView::Group:
      GroupEdit(s);
      break;
  }
}
void GroupKey(MasterSession& s, Keystroke) {
  if (s.View == MasterView::Global) Show(s, ShowGroupView);
}
void Information(MasterSession& s, Keystroke) { ShowInformation(s.t.ui); }
void MasterKey(MasterSession& s, Keystroke) {
  Show(s, s.View == MasterView::Master6 ? ShowMaster6View : ShowGlobalView);
}
void PKey(MasterSession& s, Keystroke) {
  if (InGroupView(s))
    NextGroupPage(s);
  else
    Show(s, ShowPatchMapView);
}
void Send(MasterSession& s, Keystroke) { SendMaster(s.t); }
void TuneRequest(MasterSession& s, Keystroke) { SendTuneRequest(s.t); }
void Matrix1000Menu(MasterSession& s, Keystroke) { Matrix1000Commands(s.t); }
void Options(MasterSession& s, Keystroke) { ConfigurationOptions(s.t); }
void Leave(MasterSession&, Keystroke) {}  // the key loop ends on Esc

// Function keys carry the key-bar label (F4, F5 and F6 show the Matrix-6 family's, or the
// group view's); other keys their help line. I and T have no line on the help screen.
constexpr KeyBinding<MasterSession> kMasterKeys[] = {
    {ExtendedKey(scan::F1), false, SendMidi, "Send MIDI"},
    {ExtendedKey(scan::F2), false, Receive, "Receive"},
    {ExtendedKey(scan::F3), false, Files, "Files"},
    {ExtendedKey(scan::F4), false, PageKey, "Page"},
    {ExtendedKey(scan::F5), false, FamilyMap, "Patch Map"},
    {ExtendedKey(scan::F6), false, FamilyMapEdit, "Edit Map"},
    {ExtendedKey(scan::F7), false, FamilyMaster, "Master/Global"},
    {ExtendedKey(scan::F8), false, FamilyMasterEdit, "Edit Master"},
    {ExtendedKey(scan::F9), false, Options, "Options"},
    {ExtendedKey(scan::F10), false, Help, "Help"},
    {PlainKey(key::Esc), false, Leave, "<Esc>  Return to Main Screen"},
    {PlainKey('+'), false, ChannelUp, "+/-    Change MIDI channel"},
    {PlainKey('='), false, ChannelUp, nullptr},
    {PlainKey('-'), false, ChannelDown, "+/-    Change MIDI channel"},
    {PlainKey('?'), false, Help, nullptr},
    {PlainKey('H'), false, Help, "H - Help Display"},
    {PlainKey('E'), false, EditView, "E - Edit current display"},
    {PlainKey('F'), false, Files, "F - Files Menu"},
    {PlainKey('G'), false, GroupKey, "G - Display Group Mode (Matrix-1000)"},
    {PlainKey('I'), false, Information, nullptr},
    {PlainKey('M'), false, MasterKey, "M - Display Master/Global"},
    {PlainKey('O'), false, Options, "O - Options Menu"},
    {PlainKey('P'), false, PKey, "P - Display Patch Map (Matrix-6(R))"},
    {PlainKey('R'), false, Receive, "R - Receive MIDI data"},
    {PlainKey('S'), false, Send, "S - Send Master Data over MIDI"},
    {PlainKey('T'), false, TuneRequest, nullptr},
    {PlainKey('X'), false, Matrix1000Menu, "X - Matrix-1000 Commands"},
};

}  // namespace

std::span<const KeyBinding<MasterSession>> MasterKeyBindings() { return kMasterKeys; }

void ShowMasterHelp(Talvo& t) {
  Ui& ui = t.ui;
  OpenWindow(ui, 15, 2, 65, 23, ui.Colour(kHelpAttr), true);
  WriteAt(ui, 5, 2, "Master Mode Key Commands");
  WriteAt(ui, 5, 4, "+/-    Change MIDI channel");
  WriteAt(ui, 5, 5, "<Esc>  Return to Main Screen");
  static constexpr const char* kLines[] = {
      "E - Edit current display",
      "F - Files Menu",
      "G - Display Group Mode (Matrix-1000)",
      "H - Help Display",
      "M - Display Master/Global",
      "O - Options Menu",
      "P - Display Patch Map (Matrix-6(R))",
      "P - Page Advance (Matrix-1000 Group Display)",
      "R - Receive MIDI data",
      "S - Send Master Data over MIDI",
      "X - Matrix-1000 Commands",
  };
  int line = 7;
  for (const char* text : kLines) WriteAt(ui, 5, line++, text);
  ui.con().GotoXY(5, 19);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

void MasterMode(Talvo& t) {
  MasterSession s{t};
  InitMasterTables(t.master);
  t.disk.FileKind = FileKindValue::Master;
  t.disk.MasterFileName = DefaultMasterFileName(t.library.LibraryName);
  bool leave = false;
  while (!leave) {
    // Whatever replaced the master area (a receive, a master file) is decoded afresh, in
    // both layouts, and shown in the view of its format.
    t.shell.RedrawRequested = false;
    UnpackMaster6(t.library, t.master);
    UnpackMaster1000(t.library, t.master);
    DrawTitleBar(t.ui, t.library, t.Settings);  // a receive marks the library changed
    Show(s, ShowHeldView);
    while (!leave && !t.shell.RedrawRequested) {
      Keystroke k = ReadKeystroke(t.ui);
      if (!k.extended) k.code = static_cast<std::uint8_t>(std::toupper(k.code));
      t.shell.LastKey = k.code;
      t.shell.ExtendedKey = k.extended;
      leave = k == PlainKey(key::Esc);
      DispatchKey<MasterSession>(kMasterKeys, s, k, t.library.Loaded());
    }
  }
  t.shell.LastKey = 0;
  t.shell.RedrawRequested = true;
  t.disk.FileKind = FileKindValue::Library;
}

}  // namespace talvo
