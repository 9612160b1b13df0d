#include "disk/file_maintenance.h"

#include <cctype>
#include <string>

#include "disk/disk_text.h"
#include "disk/file_browser.h"
#include "disk/library_files.h"
#include "talvo.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

using disk::ShownPath;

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

}  // namespace

void FileMaintenance(Talvo& t) {
  Ui& ui = t.ui;
  OpenWindow(ui, 1, 1, kScreenColumns, kScreenRows, ui.ColourOrNormal(kFrameAttr), true);
  ListFiles(t);
  OpenWindow(ui, 3, 22, 78, 24, ui.Colour(kBarAttr), true);
  const std::uint8_t plain = ui.con().TextAttr, key = disk::KeyLetterAttr(ui, kBarKeyAttr);
  WritePieces(ui, 3, 1,
              {{"(", plain}, {"D", key}, {")elete  (", plain}, {"C", key}, {")opy  (", plain},
               {"R", key}, {")ename  (", plain}, {"P", key}, {")ath     <", plain},
               {"Esc", key}, {"> to quit", plain}});
  for (;;) {
    Keystroke k = ReadKeystroke(ui);
    const bool listed = !t.disk.FileList.empty();
    if (k.extended) {
      if (listed) MoveFileCursor(t, k.code);
      continue;
    }
    const auto c = static_cast<std::uint8_t>(std::toupper(k.code));
    if (c == key::Esc) break;
    if (c == 'D' && listed) DeleteHighlightedFile(t);
    if (c == 'R' && listed) RenameHighlightedFile(t);
    if (c == 'C' && listed) CopyHighlightedFile(t);
    if (c == 'P') {
      ChangePath(t);
      ListFiles(t);
    }
  }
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
  con.Window(26, 24, 74, 24);
  // One character less than the field is wide: the next would wrap and scroll the field away.
  const std::string path = ReadLine(ui, con.TextWindow().Width() - 1);
  if (!ui.InputCancelled && !path.empty()) {
    const std::string before = t.p.dos.CurrentDirectory();
    if (int rc = t.p.dos.ChangeDirectory(path); rc != dos_error::Ok) {
      ReportIoError(ui, rc, path);
    } else {
      t.Settings.LibraryDirectory = WithSeparator(t.p.dos.CurrentDirectory());
      if (t.Settings.LibraryDirectory != WithSeparator(before)) KeepFilePlaces(t, before);
    }
  }
  CloseWindow(ui);
}

}  // namespace talvo
