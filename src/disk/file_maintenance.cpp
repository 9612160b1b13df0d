/*
 * Runs the screen that deletes, copies and renames listed files, and the prompt that changes the
 * library directory. Keys reach the commands through kMaintenanceKeys, and the file commands act
 * on the entry of FileList that FileCursor points at. A command that gets as far as the file
 * operation lists the directory again, even when the operation failed, which puts the highlight
 * back on the first entry. ChangePath also serves the File Commands menu, so it leaves the
 * relisting to its caller.
 */
#include "disk/file_maintenance.h"

#include <string>

#include "disk/disk_text.h"
#include "disk/file_browser.h"
#include "disk/library_files.h"
#include "talvo.h"
#include "ui/mode_kit.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

using disk::ShownPath;

// Entry counts from 1 and the list must not be empty, which the key handlers check through Listed.
// The reference points into FileList, which ListFiles clears, so the commands take a copy of the
// name first.
const std::string& HighlightedFile(const Talvo& t) {
  return t.disk.FileList[t.disk.FileCursor.Entry - 1];
}

// Only plain DOS names are handled, as the prompts and messages expect; anything else (a long
// name of the host) is refused before any prompt.
bool HighlightedNameIsPlain(Talvo& t) {
  if (IsDosFileName(HighlightedFile(t), true)) return true;
  ShowMessage(t.ui, "Invalid File Name!", " ", " ");
  return false;
}

// Does nothing on success. Rename and Copy pass the new name, so their message shows the target
// and not the source.
void ReportFailure(Talvo& t, int rc, const std::string& name) {
  if (rc != dos_error::Ok) ReportIoError(t.ui, rc, ShownPath(t, name));
}

void DeleteHighlightedFile(Talvo& t) {
  Ui& ui = t.ui;
  if (!HighlightedNameIsPlain(t)) return;
  const std::string name = HighlightedFile(t);
  OpenWindow(ui, 5, 19, 75, 22, ui.Colour(kPromptAttr), true);
  PlayTone(ui, 900, 50, 1);
  disk::WritePathLine(ui, 2, 1, "Are you sure you want to delete ", ShownPath(t, name), "?");
  if (!AskYesNo(ui, 2, 2, "Enter Y or N ==> ", "")) {
    CloseWindow(ui);
    return;
  }
  ReportFailure(t, t.p.dos.Delete(name), name);
  CloseWindow(ui);
  ListFiles(t);
}

// The window of Rename and Copy, and the new name typed in it; false when there is nothing to
// do (cancelled, declined, or nothing typed), the window then closed.
bool AskNewName(Talvo& t, const char* title, std::string& newName) {
  // On true the window is still open and the caller has to close it on each of its ways out.
  Ui& ui = t.ui;
  OpenWindow(ui, 8, 23, 73, 25, ui.ColourOrNormal(kFileBoxAttr), true);
  ui.con().Write(title);
  newName = " ";
  const bool cancelled = EnterFileName(t, newName);
  if (cancelled || newName.empty()) {
    CloseWindow(ui);
    return false;
  }
  return true;
}

void RenameHighlightedFile(Talvo& t) {
  Ui& ui = t.ui;
  if (!HighlightedNameIsPlain(t)) return;
  const std::string name = HighlightedFile(t);
  std::string newName;
  if (!AskNewName(t, " Rename file as ", newName)) return;
  // Unlike Copy, Rename offers no overwriting: a name already in use ends the command. That
  // includes the file's own name typed again unchanged.
  if (t.p.dos.Exists(newName)) {
    ShowMessage(ui, "File already exists!", "Can not rename to existing file.", " ");
    CloseWindow(ui);
    return;
  }
  ReportFailure(t, t.p.dos.Rename(name, newName), newName);
  CloseWindow(ui);
  ListFiles(t);
}

void CopyHighlightedFile(Talvo& t) {
  Ui& ui = t.ui;
  if (!HighlightedNameIsPlain(t)) return;
  const std::string name = HighlightedFile(t);
  std::string newName;
  if (!AskNewName(t, " Copy file to ", newName)) return;
  if (t.p.dos.Exists(newName)) {
    // The question goes on the line that holds the title and the typed name, so the box is cleared
    // first.
    ui.con().ClrScr();
    PlayTone(ui, 700, 150, 0);
    if (!AskYesNo(ui, 2, 1, "File already exists!  Overwrite? (Y/N) ", "N")) {
      CloseWindow(ui);
      return;
    }
  }
  // The copy is written beside its target and renamed over it only when complete.
  ReportFailure(t, t.p.dos.Copy(name, newName), newName);
  CloseWindow(ui);
  ListFiles(t);
}

// The commands on the highlighted file wait for a list to act on.
bool Listed(const Talvo& t) { return !t.disk.FileList.empty(); }

// In an empty list Entry is 1 and the count 0, so without this check Down would miss its stop at
// the last entry and run on.
void MoveHighlight(Talvo& t, Keystroke k) {
  if (Listed(t)) MoveFileCursor(t, k.code);
}
void Delete(Talvo& t, Keystroke) {
  if (Listed(t)) DeleteHighlightedFile(t);
}
void Rename(Talvo& t, Keystroke) {
  if (Listed(t)) RenameHighlightedFile(t);
}
void Copy(Talvo& t, Keystroke) {
  if (Listed(t)) CopyHighlightedFile(t);
}
// Needs no listed file, so a directory without files can still be left. The list is drawn again
// after a cancelled prompt too.
void Path(Talvo& t, Keystroke) {
  ChangePath(t);
  ListFiles(t);
}

constexpr KeyBinding<Talvo> kMaintenanceKeys[] = {
    {.key = ExtendedKey(scan::Up), .action = MoveHighlight},
    {.key = ExtendedKey(scan::Down), .action = MoveHighlight},
    {.key = ExtendedKey(scan::Left), .action = MoveHighlight},
    {.key = ExtendedKey(scan::Right), .action = MoveHighlight},
    {.key = PlainKey('D'), .action = Delete, .bar = "(D)elete  ", .barAt = {3, 1}},
    {.key = PlainKey('C'), .action = Copy, .bar = "(C)opy  ", .barAt = {0, 1}},
    {.key = PlainKey('R'), .action = Rename, .bar = "(R)ename  ", .barAt = {0, 1}},
    {.key = PlainKey('P'), .action = Path, .bar = "(P)ath     ", .barAt = {0, 1}},
    {.key = PlainKey(key::Esc), .bar = "<Esc> to quit", .barAt = {0, 1}, .leaves = true},
};

constexpr Mode<Talvo> kMaintenance{.keys = kMaintenanceKeys};

}  // namespace

// ListFiles sets the text window to rows 2 to 20, so the bar's window opens after it and is the
// current one when the menu items are drawn. The two closes at the end match the bar and the
// frame, in that order.
void FileMaintenance(Talvo& t) {
  Ui& ui = t.ui;
  OpenWindow(ui, 1, 1, kScreenColumns, kScreenRows, ui.ColourOrNormal(kFrameAttr), true);
  ListFiles(t);
  OpenWindow(ui, 3, 22, 78, 24, ui.Colour(kBarAttr), true);
  const std::uint8_t plain = ui.con().TextAttr, key = disk::KeyLetterAttr(ui, kBarKeyAttr);
  DrawMenuItems(kMaintenance, t, ui, plain, key);
  RunKeyLoop(kMaintenance, t, {ui, &t.shell.LastKey, &t.shell.ExtendedKey});
  CloseWindow(ui);
  CloseWindow(ui);
  t.shell.LastKey = 0;
}

void ChangePath(Talvo& t) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  OpenWindow(ui, 5, 22, 75, 25, ui.Colour(0x40), true);
  disk::WritePathLine(ui, 5, 1, "Current Path is ", t.Settings.LibraryDirectory, "");
  WriteAt(ui, 5, 2, "Enter New Path: ");
  // Input starts right behind the prompt: column 5 inside the box is screen column 10, and the
  // prompt's 16 characters fill 10 to 25.
  con.Window(26, 24, 74, 24);
  const std::string path = ReadFileName(ui);
  if (!ui.InputCancelled && !path.empty()) {
    // Read before the change, since afterwards DOS reports the new directory and the old one could
    // not be handed to KeepFilePlaces.
    const std::string before = t.p.dos.CurrentDirectory();
    if (int rc = t.p.dos.ChangeDirectory(path); rc != dos_error::Ok) {
      ReportIoError(ui, rc, path);
    } else {
      // The directory is read back from DOS, so a relative path such as ".." is stored as the
      // place it led to. Both sides of the comparison below get their separator the same way, so a
      // missing one does not pass for a move.
      t.Settings.LibraryDirectory = WithSeparator(t.p.dos.CurrentDirectory());
      if (t.Settings.LibraryDirectory != WithSeparator(before)) KeepFilePlaces(t, before);
    }
  }
  CloseWindow(ui);
}

}  // namespace talvo
