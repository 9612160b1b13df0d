#include "master/master_mode.h"

#include <string>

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
#include "ui/mode_kit.h"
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

// F4, F5 and F6 are labelled with what they do in the view on screen.
std::string PageLabel(const MasterSession& s) { return InGroupView(s) ? "Page" : ""; }
std::string MapLabel(const MasterSession& s) { return Matrix1000(s) ? "Group Mode" : "Patch Map"; }
std::string MapEditLabel(const MasterSession& s) {
  return Matrix1000(s) ? "Edit Group" : "Edit Map";
}

constexpr const char* kChannelHelp = "+/-    Change MIDI channel";

// Master mode's keys. To add one: a row with its key (letters in upper case), its command,
// and its help line and place or, for a function key, its label (or label function) and
// place on the bar. I and T have no line on the help screen; P has a second line there,
// for the group view's page, which is the help window's own.
constexpr KeyBinding<MasterSession> kMasterKeys[] = {
    {.key = FunctionKey(1), .action = SendMidi, .bar = "Send MIDI", .barAt = {3, 1}},
    {.key = FunctionKey(2), .action = Receive, .bar = "Receive", .barAt = {3, 2}},
    {.key = FunctionKey(3), .action = Files, .bar = "Files", .barAt = {19, 1}},
    {.key = FunctionKey(4), .action = PageKey, .barAt = {19, 2}, .barLabel = PageLabel},
    {.key = FunctionKey(5), .action = FamilyMap, .barAt = {33, 1}, .barLabel = MapLabel},
    {.key = FunctionKey(6), .action = FamilyMapEdit, .barAt = {33, 2}, .barLabel = MapEditLabel},
    {.key = FunctionKey(7), .action = FamilyMaster, .bar = "Master/Global", .barAt = {49, 1}},
    {.key = FunctionKey(8), .action = FamilyMasterEdit, .bar = "Edit Master", .barAt = {49, 2}},
    {.key = FunctionKey(9), .action = Options, .bar = "Options", .barAt = {67, 1}},
    {.key = FunctionKey(10), .action = Help, .bar = "Help", .barAt = {67, 2}},
    {.key = PlainKey(key::Esc), .help = "<Esc>  Return to Main Screen", .helpAt = {5, 5},
     .leaves = true},
    {.key = PlainKey('+'), .action = ChannelUp, .help = kChannelHelp, .helpAt = {5, 4}},
    {.key = PlainKey('='), .action = ChannelUp},
    {.key = PlainKey('-'), .action = ChannelDown, .help = kChannelHelp, .helpAt = {5, 4}},
    {.key = PlainKey('?'), .action = Help},
    {.key = PlainKey('H'), .action = Help, .help = "H - Help Display", .helpAt = {5, 10}},
    {.key = PlainKey('E'), .action = EditView, .help = "E - Edit current display",
     .helpAt = {5, 7}},
    {.key = PlainKey('F'), .action = Files, .help = "F - Files Menu", .helpAt = {5, 8}},
    {.key = PlainKey('G'), .action = GroupKey, .help = "G - Display Group Mode (Matrix-1000)",
     .helpAt = {5, 9}},
    {.key = PlainKey('I'), .action = Information},
    {.key = PlainKey('M'), .action = MasterKey, .help = "M - Display Master/Global",
     .helpAt = {5, 11}},
    {.key = PlainKey('O'), .action = Options, .help = "O - Options Menu", .helpAt = {5, 12}},
    {.key = PlainKey('P'), .action = PKey, .help = "P - Display Patch Map (Matrix-6(R))",
     .helpAt = {5, 13}},
    {.key = PlainKey('R'), .action = Receive, .help = "R - Receive MIDI data", .helpAt = {5, 15}},
    {.key = PlainKey('S'), .action = Send, .help = "S - Send Master Data over MIDI",
     .helpAt = {5, 16}},
    {.key = PlainKey('T'), .action = TuneRequest},
    {.key = PlainKey('X'), .action = Matrix1000Menu, .help = "X - Matrix-1000 Commands",
     .helpAt = {5, 17}},
};

constexpr HelpLine kMasterHelpLines[] = {
    {"Master Mode Key Commands", 5, 2},
    {"P - Page Advance (Matrix-1000 Group Display)", 5, 14},
};

// A command that asks for a redraw (a receive, a master file loaded) ends the loop, and the
// mode decodes and shows the master area again. The bar is written cell by cell.
constexpr Mode<MasterSession> kMasterMode{
    .keys = kMasterKeys,
    .help = {.left = 15, .top = 2, .right = 65, .bottom = 23, .lines = kMasterHelpLines,
             .cursor = {5, 19}},
    .done = [](const MasterSession& s) { return s.t.shell.RedrawRequested; },
};

}  // namespace

std::span<const KeyBinding<MasterSession>> MasterKeyBindings() { return kMasterKeys; }

void ShowMasterHelp(Talvo& t) { ShowModeHelp(kMasterMode, t.ui); }

void DrawMasterKeyBar(MasterSession& s) {
  DrawKeyBar(kMasterMode, s, s.t.ui);
  // The bar leaves the whole screen as the text window, in its colour, as the commands that
  // redraw a view have always found it.
  Console& con = s.t.ui.con();
  con.Window(1, 1, kScreenColumns, kScreenRows);
  con.TextAttr = s.t.ui.Colour(kBarAttr);
}

void MasterMode(Talvo& t) {
  MasterSession s{t};
  InitMasterTables(t.master);
  t.disk.FileKind = FileKindValue::Master;
  t.disk.MasterFileName = DefaultMasterFileName(t.library.LibraryName);
  Keystroke last;
  do {
    // Whatever replaced the master area (a receive, a master file) is decoded afresh, in
    // both layouts, and shown in the view of its format.
    t.shell.RedrawRequested = false;
    UnpackMaster6(t.library, t.master);
    UnpackMaster1000(t.library, t.master);
    DrawTitleBar(t.ui, t.library, t.Settings);  // a receive marks the library changed
    Show(s, ShowHeldView);
    last = RunKeyLoop(kMasterMode, s, {t.ui, &t.shell.LastKey, &t.shell.ExtendedKey});
  } while (last != PlainKey(key::Esc));
  t.shell.LastKey = 0;
  t.shell.RedrawRequested = true;
  t.disk.FileKind = FileKindValue::Library;
}

}  // namespace talvo
