#include "disk/library_files.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "disk/disk_text.h"
#include "model/master_params.h"
#include "state/library_steps.h"
#include "talvo.h"
#include "ui/main_screen.h"
#include "ui/mode_kit.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

using disk::ShownPath;
using disk::WritePathLine;

bool IsDosNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-_^{}~@`").find(c) != std::string_view::npos;
}

bool IsDosNamePart(std::string_view part, std::size_t maxLength) {
  return !part.empty() && part.size() <= maxLength && std::all_of(part.begin(), part.end(), IsDosNameChar);
}

// A reason as the first words of a line: "Slot 0 holds no patch dump".
std::string SentenceCase(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// A name that stands for "nothing": no file may be opened or written under it.
bool IsNoName(const std::string& name) { return name.empty() || name == " "; }

}  // namespace

// Asks about the unsaved changes of the edit bank and saves them on Y. False when the user
// asked for the save and it failed: the load must not then replace the unsaved library.
bool OfferToSaveChanges(Talvo& t) {
  Ui& ui = t.ui;
  OpenWindow(ui, 10, 22, 70, 25, ui.Colour(kPromptAttr), true);
  PlayTone(ui, 1000, 50, 0);
  WritePathLine(ui, 2, 1, "Edit Buffer (", t.library.LibraryName, ") has not been saved!");
  bool saved = true;
  if (AskYesNo(ui, 2, 2, "Save it? (Y/N) ", "N")) saved = SaveFile(t, t.library.LibraryName);
  CloseWindow(ui);
  return saved;
}

std::string_view FileExtension(FileKindValue kind) {
  return kind == FileKindValue::Master ? ".TVM" : ".TAV";
}

bool IsDosFileName(std::string_view name, bool withExtension) {
  auto dot = name.find('.');
  if (dot == std::string_view::npos) return IsDosNamePart(name, 8);
  return withExtension && IsDosNamePart(name.substr(0, dot), 8) &&
         IsDosNamePart(name.substr(dot + 1), 3);
}

void ReportOpenError(Talvo& t, int code, const std::string& name) {
  ReportIoError(t.ui, code, ShownPath(t, name),
                disk::FailureCauseText(t.p.dos.LastSystemError()));
  t.shell.RedrawRequested = true;
}

bool OpenLibraryFile(Talvo& t, const std::string& name, RecordFile& file) {
  if (IsNoName(name)) return false;
  return t.p.dos.OpenRead(name, kBankImageSize, file) == dos_error::Ok;
}

bool LoadBankFile(Talvo& t, BankImage& bank, std::string& nameVar) {
  if (t.library.LibraryModified && t.disk.LoadTarget == LoadTargetValue::EditBank &&
      !OfferToSaveChanges(t))
    return false;
  std::string name = t.disk.SelectedFile;
  RecordFile file;
  if (IsNoName(name)) return false;
  t.p.dos.ForgetSystemError();
  if (int rc = t.p.dos.OpenRead(name, kBankImageSize, file); rc != dos_error::Ok) {
    // Listed a moment ago: gone since, replaced by a directory or a pipe, or not readable.
    ReportOpenError(t, rc, name);
    return false;
  }
  t.shell.RedrawRequested = true;
  // The file is read beside the bank: a short or foreign file must not cost the library that
  // is there, nor lend it its name (a Quick Save would then overwrite that file).
  auto scratch = std::make_unique<BankImage>();
  const bool readFailed = file.Read(scratch->data()) != dos_error::Ok;
  // A library is exactly one image long: a longer file is no library with something after
  // it, and is refused as a short one is.
  const bool tooLong = !readFailed && !file.AtEnd();
  if (int rc = file.Close(); rc != dos_error::Ok && !readFailed)
    ReportIoError(t.ui, rc, ShownPath(t, name));  // the whole record was read: it stands
  if (!CheckFileHeader(t, *scratch, readFailed || tooLong, name)) return false;
  bank = *scratch;
  nameVar = name;
  return true;
}

bool CheckFileHeader(Talvo& t, std::span<const std::uint8_t> record, bool readFailed,
                     std::string& nameVar) {
  const bool failed = readFailed || LibraryImageFault(record).has_value();
  if (failed) {
    nameVar = " ";
    ShowMessage(t.ui, "Invalid file format!", "Data not loaded.", " ");
  }
  return !failed;
}

bool LoadMasterFile(Talvo& t) {
  LibraryState& lib = t.library;
  // The name is taken, with the dump, only once the file has proved to be a master file: a
  // failed load keeps the master and the name that were there, so that a Quick Save cannot
  // put the old master under the bad file's name.
  const std::string name = t.disk.SelectedFile;
  RecordFile file;
  if (IsNoName(name) || t.p.dos.OpenRead(name, kMasterFileSize, file) != dos_error::Ok) {
    ShowMessage(t.ui, "Invalid file", name, "RESET");
    return false;
  }
  t.shell.RedrawRequested = true;
  MasterDump scratch{};
  if (file.Read(scratch.data()) != dos_error::Ok) {
    ShowMessage(t.ui, "Invalid file", name, "READ");
    return false;
  }
  if (int rc = file.Close(); rc != dos_error::Ok)
    ReportIoError(t.ui, rc, ShownPath(t, name));  // the record was read: it stands
  // A whole master message in either layout (opcode 03, F7 where the format byte says the
  // dump ends), not merely any Oberheim dump: a patch or a library saved under a .TVM name
  // would otherwise be sent to the instrument as its master.
  if (!HoldsMasterDump(scratch)) {
    ShowMessage(t.ui, "Invalid file format!", "Data not loaded.", " ");
    return false;
  }
  RecordLibraryStep(t, "load of master file " + name);
  lib.MasterImage = scratch;
  std::copy(scratch.begin(), scratch.end(), lib.EditBank.begin() + kMasterOffset);
  t.disk.MasterFileName = name;
  lib.LibraryModified = true;
  return true;
}

bool SaveFile(Talvo& t, const std::string& name) {
  Ui& ui = t.ui;
  LibraryState& lib = t.library;
  const bool master = t.disk.FileKind == FileKindValue::Master;
  // A master file that holds no master dump would be refused by the master file loader:
  // nothing is written until a master has been received or loaded.
  if (master && !HoldsMasterDump(MasterArea(lib.EditBank))) {
    ShowMessage(ui, "No master data to save!", "Receive a master or load a",
                "master file (.TVM) first.");
    return false;
  }
  // Nor is a library the load would refuse: better no file than one that cannot be opened.
  if (!master) {
    if (const auto fault = LibraryImageFault(lib.EditBank)) {
      ShowMessage(ui, "File NOT saved!", SentenceCase(*fault) + ":",
                  "the library could not be loaded again.");
      DrawTitleBar(t.ui, t.library, t.Settings);
      return false;
    }
  }
  OpenWindow(ui, 25, 18, 65, 20, ui.Colour(kFileBoxAttr), true);
  WritePathLine(ui, 1, 1, " Saving ", ShownPath(t, name), "");

  // Dos::WriteFile writes a temporary file beside the target, flushes it and only then renames
  // it over the old file, so no failure can cost the user the old one.
  int rc = dos_error::FileNotFound;  // a blank name names no file
  t.p.dos.ForgetSystemError();
  if (!IsNoName(name))
    rc = t.p.dos.WriteFile(name, master ? lib.EditBank.data() + kMasterOffset : lib.EditBank.data(),
                           master ? kMasterFileSize : kBankImageSize);
  const bool ok = rc == dos_error::Ok;
  if (ok) {
    PlayTone(ui, 200, 200, 0);
    if (!master) {
      lib.LibraryModified = false;
      MarkLibrarySaved(t);
    }
    if (t.catalogue) t.catalogue->FileChanged(t.p.dos.PathOf(name));
  } else if (const std::string cause = disk::FailureCauseText(t.p.dos.LastSystemError(), true);
             !IsNoName(name) && !cause.empty()) {
    ShowMessage(ui, "Invalid File!", "File NOT saved.", "FILEOUTTEST", cause);
  } else {
    ShowMessage(ui, "Invalid File!", "File NOT saved.", "FILEOUTTEST");
  }
  CloseWindow(ui);
  DrawTitleBar(t.ui, t.library, t.Settings);
  return ok;
}

void SaveFileAs(Talvo& t, std::string& nameVar) {
  Ui& ui = t.ui;
  if (nameVar == " ") {
    DrawTitleBar(t.ui, t.library, t.Settings);
    return;
  }
  OpenWindow(ui, 8, 23, 73, 25, ui.ColourOrNormal(kFileBoxAttr), true);
  ui.con().Write(" Save file as ");
  bool cancelled = EnterFileName(t, nameVar);
  if (!cancelled && !nameVar.empty() && t.p.dos.Exists(nameVar)) {
    ui.con().ClrScr();
    PlayTone(ui, 700, 150, 0);
    cancelled = !AskYesNo(ui, 2, 1, "File already exists!  Overwrite? (Y/N) ", "N");
  }
  if (!cancelled && !nameVar.empty()) cancelled = !SaveFile(t, nameVar);
  PlayTone(ui, 200, 200, 0);
  if (cancelled || nameVar.empty()) nameVar = t.disk.PreviousFileName;
  CloseWindow(ui);
  DrawTitleBar(t.ui, t.library, t.Settings);
}

bool EnterFileName(Talvo& t, std::string& nameVar) {
  Ui& ui = t.ui;
  const std::string_view extension = FileExtension(t.disk.FileKind);
  t.disk.PreviousFileName = nameVar;
  nameVar.clear();
  const std::string typed = ReadFileName(ui);
  if (ui.InputCancelled) return true;
  if (typed.find_first_not_of(' ') == std::string::npos) return false;
  const std::optional<std::string> name = disk::TypedFileName(typed, {extension}, extension);
  if (!name) {
    ShowMessage(ui, "Invalid File Name!", " ", " ");
    return true;
  }
  ui.con().ClrScr();
  nameVar = *name;
  WritePathLine(ui, 2, 1, "Save as ", ShownPath(t, nameVar), " ? (Y/N) ");
  return !AskYesNo(ui);
}

namespace {

void IntoEditBank(Talvo& t, Keystroke) { t.disk.LoadTarget = LoadTargetValue::EditBank; }
void IntoReferenceBank(Talvo& t, Keystroke) {
  t.disk.LoadTarget = LoadTargetValue::ReferenceBank;
}
void KeepScreen(Talvo& t, Keystroke) { t.shell.RedrawRequested = false; }

// Its items follow the file's name on the box's line.
constexpr KeyBinding<Talvo> kLoadTargetKeys[] = {
    {.key = PlainKey('E'), .action = IntoEditBank, .bar = " into (E)dit bank or ",
     .barAt = {0, 1}, .leaves = true},
    {.key = PlainKey('R'), .action = IntoReferenceBank, .bar = "(R)eference bank?  ",
     .barAt = {0, 1}, .leaves = true},
    {.key = PlainKey(key::Esc), .action = KeepScreen, .bar = "<Esc> to quit.", .barAt = {0, 1},
     .leaves = true},
};

constexpr Mode<Talvo> kLoadTarget{.keys = kLoadTargetKeys};

}  // namespace

void KeepFilePlaces(Talvo& t, const std::string& oldDirectory) {
  for (std::string* name : {&t.library.LibraryName, &t.disk.MasterFileName}) {
    if (IsNoName(*name) || *name == kNotSavedName || name->front() == Dos::kSeparator) continue;
    *name = WithSeparator(oldDirectory) + *name;
  }
}

bool AskLoadTarget(Talvo& t) {
  Ui& ui = t.ui;
  OpenWindow(ui, 3, 23, 78, 25, ui.Colour(kFileBoxAttr), true);
  // Room for a long name on the one line of the box: 13 characters, as a DOS name needs 12.
  const std::string name = FitLeft(t.disk.SelectedFile, 13);
  const std::uint8_t plain = ui.con().TextAttr, key = disk::KeyLetterAttr(ui, kFileBoxKeyAttr);
  // The name is written apart from the items: a bracket in it is no key.
  WriteAt(ui, 2, 1, "Load " + name);
  DrawMenuItems(kLoadTarget, t, ui, plain, key);
  // The question leaves LastKey to the menu that asked it.
  const bool chosen = !RunKeyLoop(kLoadTarget, t, {ui}).Is(key::Esc);
  CloseWindow(ui);
  return chosen;
}

}  // namespace talvo
