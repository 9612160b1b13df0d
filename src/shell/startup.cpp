#include "shell/startup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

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
#include "shell/help.h"
#include "shell/library_argument.h"
#include "shell/recovery.h"
#include "split/split_mode.h"
#include "talvo.h"
#include "ui/information.h"
#include "ui/key_bindings.h"
#include "ui/main_screen.h"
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
  rc = file.Close();
  if (rc != dos_error::Ok) ReportIoError(t.ui, rc, " ");
  if (readFailed) return StartUpLoad::Unreadable;
  if (LibraryImageFault(*scratch)) {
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
  SendPatch(t);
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
void Matrix1000(Talvo& t, Keystroke) { Matrix1000Commands(t); }
void Options(Talvo& t, Keystroke) { ConfigurationOptions(t); }
void Split(Talvo& t, Keystroke) { SplitMode(t); }
void Bank(Talvo& t, Keystroke) { BankMode(t); }
void Patches(Talvo& t, Keystroke) { PatchMode(t, false); }
void QuickEdit(Talvo& t, Keystroke) { PatchMode(t, true); }
void Master(Talvo& t, Keystroke) { MasterMode(t); }

// The main screen's keys. To add one: add a row with its key (letters in upper case, as the
// loop upper-cases them), whether it needs a loaded library, its command and the text that
// lists it on the help screen or the key bar; a mode not built yet has no command.
constexpr KeyBinding<Talvo> kMainKeys[] = {
    {ExtendedKey(scan::F1), false, LoadThenSendMenu, "Send MIDI"},
    {ExtendedKey(scan::F2), false, Receive, "Receive"},
    {ExtendedKey(scan::F3), false, Files, "Files"},
    {ExtendedKey(scan::F4), false, SendCurrentPatch, "Send Patch"},
    {ExtendedKey(scan::F5), true, Bank, "Bank Mode"},
    {ExtendedKey(scan::F6), true, Patches, "Patch Mode"},
    {ExtendedKey(scan::F7), true, Split, "Split Mode"},
    {ExtendedKey(scan::F8), false, Options, "Options"},
    {ExtendedKey(scan::F9), true, Master, "Master"},
    {ExtendedKey(scan::F10), false, Help, "Help"},
    {ExtendedKey(scan::Right), false, MoveSelectionBar, "\x1A \x18 \x1B \x19   \\"},
    {ExtendedKey(scan::Up), false, MoveSelectionBar, "\x1A \x18 \x1B \x19   \\"},
    {ExtendedKey(scan::Left), false, MoveSelectionBar, "\x1A \x18 \x1B \x19   \\"},
    {ExtendedKey(scan::Down), false, MoveSelectionBar, "\x1A \x18 \x1B \x19   \\"},
    {ExtendedKey(scan::Home), false, MoveSelectionBar, "Home End   > Select Patch"},
    {ExtendedKey(scan::End), false, MoveSelectionBar, "Home End   > Select Patch"},
    {ExtendedKey(scan::PgUp), false, MoveSelectionBar, "PgUp PgDn /"},
    {ExtendedKey(scan::PgDn), false, MoveSelectionBar, "PgUp PgDn /"},
    {PlainKey(key::Esc), false, Quit, "<Esc>        Quit"},
    {PlainKey('Q'), false, Quit, "Q - Quit"},
    {PlainKey('+'), false, ChannelUp, "+ -          Increment/Decrement MIDI channel"},
    {PlainKey('='), false, ChannelUp, nullptr},
    {PlainKey('-'), false, ChannelDown, "+ -          Increment/Decrement MIDI channel"},
    {PlainKey('H'), false, Help, "H - Help Display"},
    {PlainKey('?'), false, Help, nullptr},
    {PlainKey('B'), true, Bank, "B - Bank Mode"},
    {PlainKey('D'), true, Split, "D - Split Mode"},
    {PlainKey('E'), true, QuickEdit, "E - Quick Edit "},
    {PlainKey('F'), false, Files, "F - Files Menu"},
    {PlainKey('I'), false, Information, "I - Information"},
    {PlainKey('L'), false, Listen, "L - Listen (Audition)"},
    {PlainKey('M'), true, Master, "M - Master Mode"},
    {PlainKey('N'), false, NameCurrentPatch, "N - Name Patch"},
    {PlainKey('O'), false, Options, "O - Configuration Options"},
    {PlainKey('P'), true, Patches, "P - Patch Mode"},
    {PlainKey('R'), false, Receive, "R - Receive MIDI data"},
    {PlainKey('S'), false, SendCurrentPatch, "S - Send Selected Patch"},
    {PlainKey('T'), false, TuneRequest, "T - Tune Request "},
    {PlainKey('X'), false, Matrix1000, "X - Matrix-1000 Commands "},
};

// pendingImport: a SysEx file named on the command line, imported over the first screen.
void MainLoop(Talvo& t, std::string pendingImport) {
  Ui& ui = t.ui;
  Console& con = t.p.console;
  do {
    con.TextAttr = 0x07;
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
    DrawFunctionKeyBar(t.ui);
    if (!pendingImport.empty()) {
      const std::string name = std::move(pendingImport);
      pendingImport.clear();
      ImportSysExFile(t, name);
      t.shell.RedrawRequested = true;  // the screen under the boxes is drawn again
    }
    while (!t.shell.RedrawRequested) {
      t.midi.DefaultReceivePatch = t.library.CurrentPatch;
      Keystroke k = ReadKeystroke(ui);
      t.shell.ExtendedKey = k.extended;
      std::uint8_t code = k.extended ? k.code
                                     : static_cast<std::uint8_t>(std::toupper(k.code));
      t.shell.LastKey = code;
      DispatchKey(MainKeyBindings(), t, Keystroke{code, k.extended}, t.library.Loaded());
    }
  } while (!(!t.shell.ExtendedKey && (t.shell.LastKey == key::Esc || t.shell.LastKey == 'Q')));
}

}  // namespace

std::span<const KeyBinding<Talvo>> MainKeyBindings() { return kMainKeys; }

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
  Console& con = t.p.console;
  for (unsigned hz = 1200; hz <= 1400; hz += 50) PlayTone(ui, hz, 9, 10);
  DetectVideo(ui);
  con.TextAttr = 0x07;
  HideCursor(ui);
  if (!InitScreenStack(ui)) {
    ReportIoError(ui, dos_error::NotEnoughMemory, "Program will abort.");
    return 0;
  }
  OpenWindow(ui, 1, 1, kScreenColumns, kScreenRows, 0x07, false);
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
