#include "shell/startup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "bank/bank_mode.h"
#include "commands/receive_command.h"
#include "config/configuration.h"
#include "config/options_screen.h"
#include "disk/file_commands.h"
#include "disk/library_files.h"
#include "disk/sysex_files.h"
#include "master/master_mode.h"
#include "midi/audition.h"
#include "midi/channel.h"
#include "midi/matrix1000_commands.h"
#include "midi/messages.h"
#include "midi/mpu_driver.h"
#include "model/library.h"
#include "model/params.h"
#include "patch/name_patch.h"
#include "patch/patch_mode.h"
#include "search/search_screen.h"
#include "platform/glyphs.h"
#include "shell/help.h"
#include "shell/library_argument.h"
#include "shell/library_keys.h"
#include "shell/recovery.h"
#include "split/split_mode.h"
#include "talvo.h"
#include "ui/information.h"
#include "ui/key_bindings.h"
#include "ui/main_screen.h"
#include "ui/notice.h"
#include "ui/mode_kit.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr const char* kStartUpLibrary = "TAINIT.TAV";

// The command-line library name (see library_argument.h).
std::string CommandLineNameOf(const Talvo& t, const std::vector<std::string>& args) {
  return args.empty() ? "" : CommandLineLibraryName(args[0], t.shell.StartDirectory);
}

// The file a command-line argument names when nothing of that name is there (the library as
// looked up in the library directory, a SysEx file where the user typed it); empty when there
// is something, or no argument.
std::string MissingCommandLineFile(const Talvo& t, const std::vector<std::string>& args,
                                   const std::string& pendingImport) {
  if (args.empty()) return "";
  const std::string path =
      pendingImport.empty() ? t.p.dos.PathOf(t.shell.CommandLineName) : pendingImport;
  std::error_code ec;
  return std::filesystem::exists(path, ec) || ec ? "" : args[0];
}

enum class StartUpLoad { NotOpened, Unreadable, Loaded };

// Reads the start-up library into EditBank under LibraryName. The file is read beside the
// bank first: a file that is too short (a SysEx file given on the command line, a damaged
// library) is reported and not taken, so that no later save writes a broken image over it.
// A file that is there but cannot be read (a directory, a pipe, no permission) has its error
// box when the user named it; a file without the header of a library is not taken, as in
// the browser.
StartUpLoad LoadStartUpLibrary(Talvo& t) {
  RecordFile file;
  const bool named = t.library.LibraryName == t.shell.CommandLineName;
  t.p.dos.ForgetSystemError();
  if (const int code = t.p.dos.OpenRead(t.library.LibraryName, kBankImageSize, file);
      code != dos_error::Ok) {
    if (!named || code == dos_error::FileNotFound || code == dos_error::PathNotFound)
      return StartUpLoad::NotOpened;
    ReportOpenError(t, code, t.library.LibraryName);
    return StartUpLoad::Unreadable;
  }
  auto scratch = std::make_unique<BankImage>();
  int rc = file.Read(scratch->data());
  const bool readFailed = rc != dos_error::Ok;
  if (readFailed) ReportIoError(t.ui, rc, " ");
  const bool tooLong = !readFailed && !file.AtEnd();  // a library is exactly one image long
  rc = file.Close();
  if (rc != dos_error::Ok) ReportIoError(t.ui, rc, " ");
  if (readFailed) return StartUpLoad::Unreadable;
  if (LibraryImageFault(*scratch) || tooLong) {
    if (named) ShowMessage(t.ui, "Invalid file format!", "Data not loaded.", " ");
    return StartUpLoad::Unreadable;
  }
  t.library.EditBank = *scratch;
  ExtractPatchNames(t.library.EditBank, t.library.PatchNames);
  return StartUpLoad::Loaded;
}

void QuitPrompt(Talvo& t) {
  Ui& ui = t.ui;
  OpenWindow(ui, 15, 12, 65, 15, ui.Colour(kAlertAttr), true);
  if (t.library.LibraryModified) {
    PlayTone(ui, 800, 100, 0);
    WriteAt(ui, 5, 2, "Changes NOT saved!");
  }
  if (AskYesNo(ui, 5, 1, "Are you sure you want to quit? (Y/N) ", "N"))
    t.shell.RedrawRequested = true;
  else
    t.shell.LastKey = 0;
  CloseWindow(ui);
}

// The selection bar on CurrentPatch and the program change that follows it (the drawing
// lives below the MIDI link, so the change is sent here).
void ShowSelection(Talvo& t) {
  DrawSelection(t.ui, t.library, t.library.CurrentPatch, t.library.PreviousPatch);
  SendSelectedProgram(t, t.library.CurrentPatch);
}

void LoadThenSendMenu(Talvo& t, Keystroke) {
  bool done = false;
  if (!t.library.Loaded()) LoadCommand(t, done);
  if (t.library.Loaded()) SendMenu(t);
}

void SendCurrentPatch(Talvo& t, Keystroke) {
  UnpackPatch(t.library, t.library.CurrentPatch);
  SendPatchAndTell(t);
}

void MoveSelectionBar(Talvo& t, Keystroke k) {
  LibraryState& lib = t.library;
  lib.PreviousPatch = lib.CurrentPatch;
  lib.CurrentPatch = MoveSelection(lib.CurrentPatch, k.code);
  if (lib.Loaded()) ShowSelection(t);
}

void NameCurrentPatch(Talvo& t, Keystroke) {
  UnpackPatch(t.library, t.library.CurrentPatch);
  NamePatch(t, false);
  if (t.library.Loaded()) ShowSelection(t);
}

void Quit(Talvo& t, Keystroke) { QuitPrompt(t); }
void ChannelUp(Talvo& t, Keystroke) { ChangeChannel(t, +1); }
void ChannelDown(Talvo& t, Keystroke) { ChangeChannel(t, -1); }
void Help(Talvo& t, Keystroke) { ShowHelp(t); }
void Files(Talvo& t, Keystroke) { FileCommands(t); }
void Information(Talvo& t, Keystroke) { ShowInformation(t.ui); }
void Receive(Talvo& t, Keystroke) { ReceiveCommand(t); }
void TuneRequest(Talvo& t, Keystroke) { SendTuneRequest(t); }
void Listen(Talvo& t, Keystroke) { PlayAudition(t); }
void Search(Talvo& t, Keystroke) { SearchScreen(t); }
void Matrix1000(Talvo& t, Keystroke) { Matrix1000Commands(t); }
void Options(Talvo& t, Keystroke) { ConfigurationOptions(t); }
void Split(Talvo& t, Keystroke) { SplitMode(t); }
void Bank(Talvo& t, Keystroke) { BankMode(t); }
void Patches(Talvo& t, Keystroke) { PatchMode(t, false); }
void QuickEdit(Talvo& t, Keystroke) { PatchMode(t, true); }
void Master(Talvo& t, Keystroke) { MasterMode(t); }

constexpr const char* kChannelHelp = "+ -          Increment/Decrement MIDI channel";
constexpr const char* kArrowsHelp = Cp437<"→ ↑ ← ↓   \\">.c_str();
constexpr const char* kHomeEndHelp = "Home End   > Select Patch";
constexpr const char* kPageHelp = "PgUp PgDn /";
constexpr int kLeftColumn = 5, kRightColumn = 30;  // of the letters in the help window
constexpr const char* kUndoHelp = "^Z ^Y - Undo/Redo Library";

// The main screen's keys. To add one: a row with its key (letters in upper case, as the loop
// upper-cases them), whether it needs a loaded library, its command, and its help line and
// place (letters in two columns from line 11) or, for a function key, its label on the bar.
// Esc and Q leave only when the quit question is answered Y: the loop ends on the redraw it
// asks for, and MainLoop looks at LastKey.
constexpr KeyBinding<Talvo> kMainKeys[] = {
    {.key = FunctionKey(1), .action = LoadThenSendMenu, .bar = "Send MIDI    ",
     .barAt = BarSlot(1)},
    {.key = FunctionKey(2), .action = Receive, .bar = "Receive      ", .barAt = BarSlot(2)},
    {.key = FunctionKey(3), .action = Files, .bar = "Files        ", .barAt = BarSlot(3)},
    {.key = FunctionKey(4), .action = SendCurrentPatch, .bar = "Send Patch   ",
     .barAt = BarSlot(4)},
    {.key = FunctionKey(5), .needsLibrary = true, .action = Bank, .bar = "Bank Mode    ",
     .barAt = BarSlot(5)},
    {.key = FunctionKey(6), .needsLibrary = true, .action = Patches, .bar = "Patch Mode   ",
     .barAt = BarSlot(6)},
    {.key = FunctionKey(7), .needsLibrary = true, .action = Split, .bar = "Split Mode   ",
     .barAt = BarSlot(7)},
    {.key = FunctionKey(8), .action = Options, .bar = "Options      ", .barAt = BarSlot(8)},
    {.key = FunctionKey(9), .needsLibrary = true, .action = Master, .bar = "Master       ",
     .barAt = BarSlot(9)},
    {.key = FunctionKey(10), .action = Help, .bar = "Help     ", .barAt = BarSlot(10)},
    {.key = ExtendedKey(scan::Right), .action = MoveSelectionBar, .help = kArrowsHelp,
     .helpAt = {5, 5}},
    {.key = ExtendedKey(scan::Up), .action = MoveSelectionBar, .help = kArrowsHelp,
     .helpAt = {5, 5}},
    {.key = ExtendedKey(scan::Left), .action = MoveSelectionBar, .help = kArrowsHelp,
     .helpAt = {5, 5}},
    {.key = ExtendedKey(scan::Down), .action = MoveSelectionBar, .help = kArrowsHelp,
     .helpAt = {5, 5}},
    {.key = ExtendedKey(scan::Home), .action = MoveSelectionBar, .help = kHomeEndHelp,
     .helpAt = {5, 6}},
    {.key = ExtendedKey(scan::End), .action = MoveSelectionBar, .help = kHomeEndHelp,
     .helpAt = {5, 6}},
    {.key = ExtendedKey(scan::PgUp), .action = MoveSelectionBar, .help = kPageHelp,
     .helpAt = {5, 7}},
    {.key = ExtendedKey(scan::PgDn), .action = MoveSelectionBar, .help = kPageHelp,
     .helpAt = {5, 7}},
    {.key = PlainKey(key::Esc), .action = Quit, .help = "<Esc>        Quit", .helpAt = {5, 9}},
    {.key = PlainKey('Q'), .action = Quit, .help = "Q - Quit", .helpAt = {kRightColumn, 14}},
    {.key = PlainKey('+'), .action = ChannelUp, .help = kChannelHelp, .helpAt = {5, 4}},
    {.key = PlainKey('='), .action = ChannelUp},
    {.key = PlainKey('-'), .action = ChannelDown, .help = kChannelHelp, .helpAt = {5, 4}},
    {.key = PlainKey('H'), .action = Help, .help = "H - Help Display",
     .helpAt = {kLeftColumn, 15}},
    {.key = PlainKey('?'), .action = Help},
    {.key = PlainKey('B'), .needsLibrary = true, .action = Bank, .help = "B - Bank Mode",
     .helpAt = {kLeftColumn, 11}},
    {.key = PlainKey('D'), .needsLibrary = true, .action = Split, .help = "D - Split Mode",
     .helpAt = {kLeftColumn, 12}},
    {.key = PlainKey('E'), .needsLibrary = true, .action = QuickEdit, .help = "E - Quick Edit ",
     .helpAt = {kLeftColumn, 13}},
    {.key = PlainKey('F'), .action = Files, .help = "F - Files Menu", .helpAt = {kLeftColumn, 14}},
    {.key = PlainKey('I'), .action = Information, .help = "I - Information",
     .helpAt = {kLeftColumn, 16}},
    {.key = PlainKey('L'), .action = Listen, .help = "L - Listen (Audition)",
     .helpAt = {kLeftColumn, 17}},
    {.key = PlainKey('M'), .needsLibrary = true, .action = Master, .help = "M - Master Mode",
     .helpAt = {kLeftColumn, 18}},
    {.key = PlainKey('/'), .action = Search, .help = "/ - Search the Index",
     .helpAt = {kLeftColumn, 19}},
    {.key = PlainKey('N'), .action = NameCurrentPatch, .help = "N - Name Patch",
     .helpAt = {kRightColumn, 11}},
    {.key = PlainKey('O'), .action = Options, .help = "O - Configuration Options",
     .helpAt = {kRightColumn, 12}},
    {.key = PlainKey('P'), .needsLibrary = true, .action = Patches, .help = "P - Patch Mode",
     .helpAt = {kRightColumn, 13}},
    {.key = PlainKey('R'), .action = Receive, .help = "R - Receive MIDI data",
     .helpAt = {kRightColumn, 15}},
    {.key = PlainKey('S'), .action = SendCurrentPatch, .help = "S - Send Selected Patch",
     .helpAt = {kRightColumn, 16}},
    {.key = PlainKey('T'), .action = TuneRequest, .help = "T - Tune Request ",
     .helpAt = {kRightColumn, 17}},
    {.key = PlainKey('X'), .action = Matrix1000, .help = "X - Matrix-1000 Commands ",
     .helpAt = {kRightColumn, 18}},
    {.key = Keystroke{key::CtrlZ, false}, .needsLibrary = true, .action = UndoLibraryKey,
     .help = kUndoHelp, .helpAt = {kRightColumn, 19}},
    {.key = Keystroke{key::CtrlY, false}, .needsLibrary = true, .action = RedoLibraryKey,
     .help = kUndoHelp, .helpAt = {kRightColumn, 19}},
    {.key = PlainKey('V'), .needsLibrary = true, .action = MovePatchKey,
     .help = "V - Move Patch", .helpAt = {kLeftColumn, 20}},
    {.key = PlainKey('W'), .needsLibrary = true, .action = SwapPatchKey,
     .help = "W - Swap Two Patches", .helpAt = {kRightColumn, 20}},
};

constexpr HelpLine kMainHelpLines[] = {{kAboutTitle, 2, 1}, {kAboutNotice, 5, 2}};

// The start notice sits on the empty row between the patch list and the key bar, centred,
// until the next key; the cells under it come back as they were.
constexpr NoticePlace kStartNotice{
    .row = 23, .left = 2, .right = 79, .textColumn = 0, .width = 76, .fill = false, .micros = 0};

// Once, when the first screen waits for a key. The port's name may be in any script; the
// screen shows what is plain ASCII.
void ShowStartNotice(Talvo& t) {
  std::string text = std::exchange(t.shell.StartNotice, {});
  for (char& c : text)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  ShowNotice(t.ui, text, kStartNotice);
}

// The main screen's bar is written through its window, which the loop's commands start from.
constexpr Mode<Talvo> kMainMode{
    .keys = kMainKeys,
    .help = {.left = 8, .top = 2, .right = 73, .bottom = 24, .lines = kMainHelpLines,
             .cursor = {5, 21}},
    .bar = {.throughWindow = true},
    .libraryLoaded = [](const Talvo& t) { return t.library.Loaded(); },
    .done = [](const Talvo& t) { return t.shell.RedrawRequested; },
    .beforeKey = [](Talvo& t) { t.midi.DefaultReceivePatch = t.library.CurrentPatch; },
};

// pendingImport: a SysEx file named on the command line, imported over the first screen.
void MainLoop(Talvo& t, std::string pendingImport) {
  Ui& ui = t.ui;
  Console& con = t.p.console;
  do {
    con.TextAttr = kNormalAttr;
    if (t.library.Loaded()) {
      DrawPatchList(t.ui, t.library, t.Settings);
      ShowSelection(t);
    } else if (!pendingImport.empty()) {
      con.Window(2, 2, 79, 23);
      con.ClrScr();
      DrawTitleLine(t.ui);
    } else {
      con.Window(2, 2, 79, 23);
      con.ClrScr();
      DrawTitleLine(t.ui);
      ErrorSweep(ui);
      PlayTone(ui, 3000, 10, 0);
      // Under the box and after it: how to go on without a library.
      WriteAt(ui, 8, 18, "No library loaded: F3 then L loads one, F2 receives one from the");
      WriteAt(ui, 8, 19, "instrument, and `talvo new TAINIT.TAV` makes one to start with.");
      ShowMessage(ui, "Invalid file format or", "Initialization file",
                  t.Settings.LibraryDirectory + kStartUpLibrary + " not found!");
    }
    t.shell.RedrawRequested = false;
    DrawMainKeyBar(t);
    if (!pendingImport.empty()) {
      const std::string name = std::move(pendingImport);
      pendingImport.clear();
      ImportSysExFile(t, name);
      t.shell.RedrawRequested = true;  // the screen under the boxes is drawn again
    }
    // Once the screen waits for a key (a SysEx file named on the command line is imported
    // first).
    if (!t.shell.StartNotice.empty() && !t.shell.RedrawRequested) ShowStartNotice(t);
    RunKeyLoop(kMainMode, t, {t.ui, &t.shell.LastKey, &t.shell.ExtendedKey});
  } while (!(!t.shell.ExtendedKey && (t.shell.LastKey == key::Esc || t.shell.LastKey == 'Q')));
}

}  // namespace

std::span<const KeyBinding<Talvo>> MainKeyBindings() { return kMainKeys; }

void DrawMainKeyBar(Talvo& t) { DrawKeyBar(kMainMode, t, t.ui); }

void ShowMainKeysHelp(Ui& ui) { ShowModeHelp(kMainMode, ui); }

void InitTables(Talvo& t) {
  t.library = LibraryState{};  // zeroes EditBank; no library, patch 0 selected
  InitParamTables(t.library.PatchValues);
  t.split = SplitState{};  // split 0 selected, the parameter ranges set
  t.midi = MidiState{};
  SetStartValues(t.Settings);
  t.disk.FileKind = FileKindValue::Library;
  t.disk.LoadTarget = LoadTargetValue::EditBank;
  t.disk.SelectedFile = t.disk.PreviousFileName = t.disk.MasterFileName =
      t.disk.ReferenceName = " ";
  ConfigurationStartUp(t);
}

int RunTalvo(Talvo& t, const std::vector<std::string>& args) {
  Ui& ui = t.ui;
  ui.MainHelp = ShowMainKeysHelp;
  Console& con = t.p.console;
  for (unsigned hz = 1200; hz <= 1400; hz += 50) PlayTone(ui, hz, 9, 10);
  DetectVideo(ui);
  con.TextAttr = kNormalAttr;
  HideCursor(ui);
  if (!InitScreenStack(ui)) {
    ReportIoError(ui, dos_error::NotEnoughMemory, "Program will abort.");
    return 0;
  }
  OpenWindow(ui, 1, 1, kScreenColumns, kScreenRows, kNormalAttr, false);
  DrawTitleLine(t.ui);
  con.Window(1, 24, kScreenColumns, 25);
  con.ClrScr();
  DrawSideBars(t.ui);
  OpenWindow(ui, 25, 15, 55, 18, ui.Colour(kPromptAttr), true);
  con.Write("  Initializing TALVO 3.2");
  // A SysEx file on the command line is imported, never loaded as a library. Its path is
  // taken now, before the start-up changes into the library directory.
  std::string pendingImport;
  std::vector<std::string> libraryArgs = args;
  if (!args.empty() && IsSysExFileName(args[0])) {
    pendingImport = t.p.dos.PathOf(args[0]);
    libraryArgs.clear();
  }
  InitTables(t);
  t.shell.CommandLineName = CommandLineNameOf(t, libraryArgs);
  // A file named that is not there ends the program at once: an empty editor would look as
  // if it had been read.
  if (const std::string missing = MissingCommandLineFile(t, args, pendingImport);
      !missing.empty()) {
    t.shell.ExitMessage = missing + ": no such file";
    CloseWindow(ui);
    t.p.dos.ChangeDirectory(t.shell.StartDirectory);
    ShowCursor(ui);
    CloseWindow(ui);
    return 1;
  }
  WriteAt(ui, 1, 2, "  Initializing MPU401");
  MpuDrain(t);
  const std::string commandLineName = t.shell.CommandLineName;  // the loop below may clear it
  for (;;) {
    MpuResetInterface(t);
    t.library.LibraryName =
        t.shell.CommandLineName.empty() ? kStartUpLibrary : t.shell.CommandLineName;
    const StartUpLoad load = LoadStartUpLibrary(t);
    if (load == StartUpLoad::Loaded) break;
    if (t.library.LibraryName == t.shell.CommandLineName) {
      // An unreadable file has had its error box; the start-up library is tried as for a
      // missing one.
      if (load == StartUpLoad::NotOpened)
        ShowMessage(ui, t.shell.CommandLineName + " not found!", " ", " ");
      t.shell.CommandLineName.clear();
      continue;
    }
    t.library.LibraryName = " ";
    break;
  }
  CloseWindow(ui);
  con.Window(1, 1, kScreenColumns, kScreenRows);
  DrawSideBars(t.ui);
  OfferRecovery(t, commandLineName, kStartUpLibrary);
  SendPatchModeSelect(t);

  MainLoop(t, std::move(pendingImport));

  t.p.dos.ChangeDirectory(t.shell.StartDirectory);
  ShowCursor(ui);
  for (unsigned hz = 1400; hz >= 1200; hz -= 50) PlayTone(ui, hz, 9, 10);
  MpuDrain(t);
  CloseWindow(ui);
  con.SetCursorPosition(1, 24);
  return 0;
}

}  // namespace talvo
