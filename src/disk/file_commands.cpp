#include "disk/file_commands.h"

#include <cctype>

#include "disk/disk_text.h"
#include "disk/file_browser.h"
#include "disk/file_maintenance.h"
#include "disk/library_files.h"
#include "disk/sysex_files.h"
#include "talvo.h"
#include "ui/main_screen.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

void FileCommands(Talvo& t) {
  Ui& ui = t.ui;
  DiskState& d = t.disk;
  d.FilePattern = FilePatternFor(d.FileKind);
  std::string& current =
      d.FileKind == FileKindValue::Master ? d.MasterFileName : t.library.LibraryName;

  OpenWindow(ui, 3, 19, 78, 24, ui.Colour(kHelpAttr), true);
  WriteAt(ui, 3, 1, "File Commands");
  const std::uint8_t plain = ui.con().TextAttr, key = disk::KeyLetterAttr(ui, 0x1D);
  WritePieces(ui, 3, 3,
              {{"(", plain}, {"L", key}, {")oad   (", plain}, {"S", key}, {")ave   (", plain},
               {"Q", key}, {")uick Save   (", plain}, {"O", key}, {")ptions   (", plain},
               {"P", key}, {")ath    <", plain}, {"Esc", key}, {"> to quit", plain}});
  WritePieces(ui, 3, 4,
              {{"(", plain}, {"I", key}, {")mport .SYX/.MID   (", plain}, {"E", key},
               {")xport .SYX/.MID", plain}});
  bool done = false;
  while (!done) {
    Keystroke k = ReadKeystroke(ui);
    if (k.extended) continue;
    const auto c = static_cast<std::uint8_t>(std::toupper(k.code));
    if (c == key::Esc) break;
    switch (c) {
      case 'L': LoadCommand(t, done); break;
      case 'S':
        SaveFileAs(t, current);
        if (d.FileKind == FileKindValue::Library && !t.library.LibraryModified)
          d.QuickSaveAsks = false;
        break;
      case 'Q':
        // After an import the library is saved under a name asked for, so that no .TAV image
        // ever lands on the file it came from or on one of another kind.
        if (d.FileKind == FileKindValue::Library && current != " " &&
            (d.QuickSaveAsks || IsSysExFileName(current))) {
          SaveFileAs(t, current);
          if (!t.library.LibraryModified) d.QuickSaveAsks = false;
          break;
        }
        // A library received whole has no file yet: it is saved with S, under a name.
        if (current != " " && current != kNotSavedName) {
          SaveFile(t, current);
          done = true;
        }
        break;
      case 'O': FileMaintenance(t); break;
      case 'P': ChangePath(t); break;
      case 'I': ImportCommand(t); break;
      case 'E': ExportCommand(t); break;
      default: break;
    }
  }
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
    d.QuickSaveAsks = false;
    t.shell.RedrawRequested = true;
    done = true;
  }
}

}  // namespace talvo
