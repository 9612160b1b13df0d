#include "shell/startup.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "config/configuration.h"
#include "disk/file_commands.h"
#include "disk/library_files.h"
#include "midi/audition.h"
#include "midi/channel.h"
#include "midi/matrix1000_commands.h"
#include "midi/messages.h"
#include "midi/mpu_driver.h"
#include "midi/receive.h"
#include "model/library.h"
#include "model/params.h"
#include "patch/name_patch.h"
#include "shell/help.h"
#include "talvo.h"
#include "ui/information.h"
#include "ui/main_screen.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr const char* kStartUpLibrary = "TAINIT.TAV";

std::string UpperCase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The command-line library name: cut to 12 characters, ".TAV" added (and cut again) when it
// has no dot, upper case.
std::string CommandLineLibraryName(const std::vector<std::string>& args) {
  if (args.empty()) return "";
  std::string name = args[0].substr(0, 12);
  if (!name.empty() && name.find('.') == std::string::npos) name = (name + ".TAV").substr(0, 12);
  return UpperCase(name);
}

enum class StartUpLoad { NotOpened, Unreadable, Loaded };

// Reads the start-up library into EditBank under LibraryName. The file is read beside the
// bank first: a file that is too short (a SysEx file given on the command line, a damaged
// library) is reported and not taken, so that no later save writes a broken image over it.
StartUpLoad LoadStartUpLibrary(Talvo& t) {
  RecordFile file;
  if (!OpenLibraryFile(t, t.library.LibraryName, file)) return StartUpLoad::NotOpened;
  auto scratch = std::make_unique<BankImage>();
  int rc = file.Read(scratch->data());
  const bool readFailed = rc != dos_error::Ok;
  if (readFailed) ReportIoError(t.ui, rc, " ");
  rc = file.Close();
  if (rc != dos_error::Ok) ReportIoError(t.ui, rc, " ");
  if (readFailed) return StartUpLoad::Unreadable;
  t.library.EditBank = *scratch;
  ExtractPatchNames(t.library.EditBank, t.library.PatchNames);
  return StartUpLoad::Loaded;
}

void QuitPrompt(Talvo& t) {
  Ui& ui = t.ui;
  OpenWindow(ui, 15, 12, 65, 15, ui.Colour(0x4F), true);
  if (t.library.LibraryModified) {
    PlayTone(ui, 800, 100, 0);
    WriteAt(ui, 5, 2, "Changes NOT saved!");
  }
  WriteAt(ui, 5, 1, "Are you sure you want to quit? (Y/N) N");
  ShowCursor(ui);
  ui.con().GotoXY(42, 1);
  Keystroke answer = ReadKeystroke(ui);
  HideCursor(ui);
  if (answer.IsYes())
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

void DispatchExtended(Talvo& t, std::uint8_t scanCode) {
  LibraryState& lib = t.library;
  switch (scanCode) {
    case scan::F1: {
      bool done = false;
      if (!lib.Loaded()) LoadCommand(t, done);
      if (lib.Loaded()) SendMenu(t);
      break;
    }
    case scan::F3: FileCommands(t); break;
    case scan::F10: ShowHelp(t); break;
    case scan::F2: ReceiveCommand(t); break;
    case scan::F4: UnpackPatch(lib, lib.CurrentPatch); SendPatch(t); break;
    case scan::Up: case scan::Down: case scan::Left: case scan::Right:
    case scan::Home: case scan::End: case scan::PgUp: case scan::PgDn:
      lib.PreviousPatch = lib.CurrentPatch;
      lib.CurrentPatch = MoveSelection(lib.CurrentPatch, scanCode);
      if (lib.Loaded()) ShowSelection(t);
      break;
    default: break;  // keys of modes not built into this program do nothing
  }
}

void DispatchPlain(Talvo& t, std::uint8_t key) {
  LibraryState& lib = t.library;
  switch (key) {
    case key::Esc: case 'Q': QuitPrompt(t); break;
    case '+': case '=': ChangeChannel(t, +1); break;
    case '-': ChangeChannel(t, -1); break;
    case '?': case 'H': ShowHelp(t); break;
    case 'F': FileCommands(t); break;
    case 'I': ShowInformation(t.ui); break;
    case 'N':
      UnpackPatch(lib, lib.CurrentPatch);
      NamePatch(t, false);
      if (lib.Loaded()) ShowSelection(t);
      break;
    case 'R': ReceiveCommand(t); break;
    case 'S': UnpackPatch(lib, lib.CurrentPatch); SendPatch(t); break;
    case 'T': SendTuneRequest(t); break;
    case 'L': PlayAudition(t); break;
    case 'X': Matrix1000Commands(t); break;
    default: break;
  }
}

void MainLoop(Talvo& t) {
  Ui& ui = t.ui;
  Console& con = t.p.console;
  do {
    con.TextAttr = 0x07;
    if (t.library.Loaded()) {
      DrawPatchList(t.ui, t.library, t.Settings);
      ShowSelection(t);
    } else {
      con.Window(2, 2, 79, 23);
      con.ClrScr();
      DrawTitleLine(t.ui);
      ErrorSweep(ui);
      PlayTone(ui, 3000, 10, 0);
      ShowMessage(ui, "Invalid file format or", "Initialization file",
                  t.Settings.LibraryDirectory + kStartUpLibrary + " not found!");
    }
    t.shell.RedrawRequested = false;
    DrawFunctionKeyBar(t.ui);
    while (!t.shell.RedrawRequested) {
      t.midi.DefaultReceivePatch = t.library.CurrentPatch;
      Keystroke k = ReadKeystroke(ui);
      t.shell.ExtendedKey = k.extended;
      std::uint8_t code = k.extended ? k.code
                                     : static_cast<std::uint8_t>(std::toupper(k.code));
      t.shell.LastKey = code;
      if (k.extended)
        DispatchExtended(t, code);
      else
        DispatchPlain(t, code);
    }
  } while (!(!t.shell.ExtendedKey && (t.shell.LastKey == key::Esc || t.shell.LastKey == 'Q')));
}

}  // namespace

void InitTables(Talvo& t) {
  t.library = LibraryState{};  // zeroes EditBank; no library, patch 0 selected
  InitParamTables(t.library.PatchValues);
  t.midi = MidiState{};
  t.Settings.AutoUpdate = false;
  t.Settings.ProgramChanges = true;
  t.Settings.MidiThru = true;
  t.Settings.SoundEffects = true;
  t.Settings.MidiChannel = 1;
  t.Settings.ReceiveOption = 0;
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
  OpenWindow(ui, 25, 15, 55, 18, ui.Colour(0x5F), true);
  con.Write("  Initializing TALVO 3.2");
  InitTables(t);
  t.shell.CommandLineName = CommandLineLibraryName(args);
  WriteAt(ui, 1, 2, "  Initializing MPU401");
  MpuDrain(t);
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
  SendPatchModeSelect(t);

  MainLoop(t);

  t.p.dos.ChangeDirectory(t.shell.StartDirectory);
  ShowCursor(ui);
  for (unsigned hz = 1400; hz >= 1200; hz -= 50) PlayTone(ui, hz, 9, 10);
  MpuDrain(t);
  CloseWindow(ui);
  con.SetCursorPosition(1, 24);
  return 0;
}

}  // namespace talvo
