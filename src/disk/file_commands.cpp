#include "disk/file_commands.h"

#include <string>

#include "disk/disk_text.h"
#include "disk/file_browser.h"
#include "disk/file_maintenance.h"
#include "disk/library_files.h"
#include "disk/sysex_files.h"
#include "state/library_steps.h"
#include "talvo.h"
#include "ui/main_screen.h"
#include "ui/mode_kit.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr std::uint8_t kMenuLetterAttr = 0x1D;  // light magenta on blue

// The menu while it is open: the program, the name a save uses, and whether a command has
// ended the menu (something was loaded, or saved by Quick Save).
struct FileMenu {
  Talvo& t;
  std::string& current;
  bool done = false;
};

void Load(FileMenu& m, Keystroke) { LoadCommand(m.t, m.done); }

void Save(FileMenu& m, Keystroke) {
  SaveFileAs(m.t, m.current);
  if (m.t.disk.FileKind == FileKindValue::Library && !m.t.library.LibraryModified)
    m.t.disk.QuickSaveAsks = false;
}

void QuickSave(FileMenu& m, Keystroke) {
  Talvo& t = m.t;
  DiskState& d = t.disk;
  // After an import the library is saved under a name asked for, so that no .TAV image ever
  // lands on the file it came from or on one of another kind.
  if (d.FileKind == FileKindValue::Library && m.current != " " &&
      (d.QuickSaveAsks || IsSysExFileName(m.current))) {
    SaveFileAs(t, m.current);
    if (!t.library.LibraryModified) d.QuickSaveAsks = false;
    return;
  }
  // A library received whole has no file yet: it is saved with S, under a name.
  if (m.current != " " && m.current != kNotSavedName) {
    SaveFile(t, m.current);
    m.done = true;
  }
}

void Options(FileMenu& m, Keystroke) { FileMaintenance(m.t); }
void Path(FileMenu& m, Keystroke) { ChangePath(m.t); }
void Import(FileMenu& m, Keystroke) { ImportCommand(m.t); }
void Export(FileMenu& m, Keystroke) { ExportCommand(m.t); }

constexpr KeyBinding<FileMenu> kFileMenuKeys[] = {
    {.key = PlainKey('L'), .action = Load, .bar = "(L)oad   ", .barAt = {3, 2}},
    {.key = PlainKey('S'), .action = Save, .bar = "(S)ave   ", .barAt = {0, 2}},
    {.key = PlainKey('Q'), .action = QuickSave, .bar = "(Q)uick Save   ", .barAt = {0, 2}},
    {.key = PlainKey('O'), .action = Options, .bar = "(O)ptions   ", .barAt = {0, 2}},
    {.key = PlainKey('P'), .action = Path, .bar = "(P)ath    ", .barAt = {0, 2}},
    {.key = PlainKey(key::Esc), .bar = "<Esc> to quit", .barAt = {0, 2}, .leaves = true},
    {.key = PlainKey('I'), .action = Import, .bar = "(I)mport .SYX/.MID   ", .barAt = {3, 3}},
    {.key = PlainKey('E'), .action = Export, .bar = "(E)xport .SYX/.MID", .barAt = {0, 3}},
};

constexpr Mode<FileMenu> kFileMenu{
    .keys = kFileMenuKeys,
    .done = [](const FileMenu& m) { return m.done; },
};

}  // namespace

void FileCommands(Talvo& t) {
  Ui& ui = t.ui;
  DiskState& d = t.disk;
  d.FilePattern = FilePatternFor(d.FileKind);
  FileMenu menu{t, d.FileKind == FileKindValue::Master ? d.MasterFileName : t.library.LibraryName};

  // Its lines end one row above the key bar, which stays in view under the menu.
  OpenWindow(ui, 3, 19, 78, 23, ui.Colour(kHelpAttr), true);
  WriteAt(ui, 3, 1, "File Commands");
  const std::uint8_t plain = ui.con().TextAttr, key = disk::KeyLetterAttr(ui, kMenuLetterAttr);
  DrawMenuItems(kFileMenu, menu, ui, plain, key);
  RunKeyLoop(kFileMenu, menu, {ui, &t.shell.LastKey, &t.shell.ExtendedKey});
  t.shell.LastKey = 0;
  CloseWindow(ui);
  DrawTitleBar(t.ui, t.library, t.Settings);
}

void LoadCommand(Talvo& t, bool& done) {
  Ui& ui = t.ui;
  DiskState& d = t.disk;
  LibraryState& lib = t.library;
  OpenWindow(ui, 1, 1, kScreenColumns, kScreenRows, ui.ColourOrNormal(kFrameAttr), true);
  BrowseFiles(t);
  CloseWindow(ui);
  if (d.SelectedFile == " ") return;
  if (d.FileKind == FileKindValue::Master) {
    done = LoadMasterFile(t);
    return;
  }
  if (d.LoadTarget == LoadTargetValue::Ask) {
    done = AskLoadTarget(t);  // bank mode loads once the menu has closed
    return;
  }
  if (LoadBankFile(t, lib.EditBank, lib.LibraryName)) {
    ExtractPatchNames(lib.EditBank, lib.PatchNames);
    ExtractSplitNames(lib.EditBank, lib.SplitNames);
    lib.LibraryModified = false;
    ForgetLibrarySteps(t);
    d.QuickSaveAsks = false;
    t.shell.RedrawRequested = true;
    done = true;
  }
}

}  // namespace talvo
