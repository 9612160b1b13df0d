#include "disk/sysex_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "disk/disk_text.h"
#include "disk/file_browser.h"
#include "disk/known_names.h"
#include "disk/library_files.h"
#include "model/midi_file.h"
#include "model/sysex_file.h"
#include "state/library_steps.h"
#include "talvo.h"
#include "ui/main_screen.h"
#include "ui/mode_kit.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A SysEx file is never more than a few banks; anything far larger is not one.
constexpr std::uintmax_t kLargestSysExFile = 16u << 20;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The whole file as bytes; false after the error box.
bool ReadWholeFile(Talvo& t, const std::string& name, Bytes& bytes) {
  Dos& dos = t.p.dos;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(dos.PathOf(name), ec);
  if (ec) {
    ShowMessage(t.ui, "Invalid file", FitLeft(name, 38), "NOT FOUND");
    return false;
  }
  if (size > kLargestSysExFile) {
    ShowMessage(t.ui, "File too large!", FitLeft(name, 38), "Not imported.");
    return false;
  }
  bytes.assign(static_cast<std::size_t>(size), 0);
  if (size == 0) return true;
  RecordFile file;
  int rc = dos.OpenRead(name, bytes.size(), file);
  if (rc == dos_error::Ok) rc = file.Read(bytes.data());
  const int closed = file.IsOpen() ? file.Close() : dos_error::Ok;
  if (rc == dos_error::Ok) rc = closed;
  if (rc != dos_error::Ok) {
    ReportIoError(t.ui, rc, name);
    return false;
  }
  return true;
}

// One line of the report for a message that was not stored: where, what, why.
std::string ProblemLine(const ImportItem& it) {
  const std::size_t at = it.Fate == ImportFate::Damaged ? it.ProblemOffset : it.Offset;
  const std::string number = it.Number >= 0 ? " " + TwoDigits(it.Number) : "";
  return "At " + std::to_string(at) + ": " + it.Kind + number + ", " + it.Problem;
}

std::string StoredLine(const ImportItem& it) {
  std::string line = it.Kind;
  if (it.Number >= 0) line += " " + TwoDigits(it.Number);
  if (!it.Name.empty()) line += "  " + it.Name;
  line += "  " + std::to_string(it.Size) + " bytes";
  if (it.PlacedAt >= 0 && it.PlacedAt != it.Number) line += ", into " + TwoDigits(it.PlacedAt);
  if (it.Checksum == ChecksumState::Supplied) line += ", checksum supplied";
  return line;
}

enum class ImportChoice { None, Whole, Patches, OnePatch };

// Where an import goes, as asked under the report: a file without patches offers only the
// whole library.
struct ImportQuestion {
  Talvo& t;
  bool patches = false;
  ImportChoice choice = ImportChoice::None;
};

void Whole(ImportQuestion& q, Keystroke) { q.choice = ImportChoice::Whole; }
void Patches(ImportQuestion& q, Keystroke) {
  if (q.patches) q.choice = ImportChoice::Patches;
}
void OnePatch(ImportQuestion& q, Keystroke) {
  if (q.patches) q.choice = ImportChoice::OnePatch;
}
std::string PatchesLabel(const ImportQuestion& q) {
  return q.patches ? "  (P)atches into the edit bank" : "";
}
std::string OnePatchLabel(const ImportQuestion& q) {
  return q.patches ? "  (O)ne patch into " + TwoDigits(q.t.library.CurrentPatch) : "";
}

constexpr KeyBinding<ImportQuestion> kImportQuestionKeys[] = {
    {.key = PlainKey('W'), .action = Whole, .bar = "Into: (W)hole library", .barAt = {2, 16}},
    {.key = PlainKey('P'), .action = Patches, .barAt = {0, 16}, .barLabel = PatchesLabel},
    {.key = PlainKey('O'), .action = OnePatch, .barAt = {0, 16}, .barLabel = OnePatchLabel},
    {.key = PlainKey(key::Esc), .bar = "<Esc> to quit", .barAt = {2, 17}, .leaves = true},
};

constexpr Mode<ImportQuestion> kImportQuestion{
    .keys = kImportQuestionKeys,
    .done = [](const ImportQuestion& q) { return q.choice != ImportChoice::None; },
};

// The report box: what the file holds, then the question where it goes. Returns the choice.
ImportChoice ShowReport(Talvo& t, const std::string& name, const SysExImport& r) {
  Ui& ui = t.ui;
  OpenWindow(ui, 3, 3, 78, 21, ui.Colour(kHelpAttr), true);
  const int width = ui.con().TextWindow().Width() - 3;
  auto line = [&](int y, const std::string& text) {
    WriteAt(ui, 2, y, FitLeft(text, static_cast<std::size_t>(width)));
  };
  line(1, "Import " + name);
  line(2, ImportSummary(r));
  std::vector<std::string> notes;
  for (const ImportItem& it : r.Items)
    if (it.Fate == ImportFate::Damaged) notes.push_back(ProblemLine(it));
  for (const ImportItem& it : r.Items)
    if (it.Fate == ImportFate::Ignored) notes.push_back(ProblemLine(it));
  if (const int supplied = r.SuppliedChecksums(); supplied > 0)
    notes.insert(notes.begin(), std::to_string(supplied) +
                                    " patch dump(s) came without a checksum and were given one.");
  if (notes.empty()) notes.push_back("Every message is a sound dump.");
  // Then what it holds, dump by dump, as far as the box has room.
  for (const ImportItem& it : r.Items)
    if (it.Fate == ImportFate::Stored) notes.push_back(StoredLine(it));
  constexpr int kNoteLines = 11;
  for (int k = 0; k < kNoteLines && k < static_cast<int>(notes.size()); ++k) {
    if (k == kNoteLines - 1 && static_cast<int>(notes.size()) > kNoteLines) {
      line(4 + k, "... and " + std::to_string(notes.size() - kNoteLines + 1) + " more.");
      break;
    }
    line(4 + k, notes[static_cast<std::size_t>(k)]);
  }
  const std::uint8_t plain = ui.con().TextAttr, key = disk::KeyLetterAttr(ui, 0x1D);
  if (!r.HasAnything()) {
    line(16, "Nothing in this file can be imported.");
    ui.con().GotoXY(2, 17);
    WaitAnyKey(ui);
    CloseWindow(ui);
    return ImportChoice::None;
  }
  ImportQuestion question{t, r.PatchCount() > 0};
  DrawMenuItems(kImportQuestion, question, ui, plain, key);
  // The question leaves LastKey to the menu that asked it.
  RunKeyLoop(kImportQuestion, question, {ui});
  CloseWindow(ui);
  return question.choice;
}

std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What a whole-library import leaves as it was: every slot the file does not fill keeps what
// the library held. Empty when the file fills them all.
std::string KeptSlotsNote(const SysExImport& r) {
  const auto patches = std::count(r.PatchPlaced.begin(), r.PatchPlaced.end(), false);
  const auto splits = std::count(r.SplitPlaced.begin(), r.SplitPlaced.end(), false);
  if (patches + splits == 0) return "";
  return "Kept: " + std::to_string(patches) + " patch and " +
         std::to_string(splits) + " split slots the file does not fill.";
}

// The question before the library changes, and a note under it; true on Y.
bool Confirm(Talvo& t, const std::string& question, const std::string& note = "") {
  Ui& ui = t.ui;
  OpenWindow(ui, 5, 19, 75, 22, ui.Colour(kPromptAttr), true);
  PlayTone(ui, 900, 50, 1);
  if (!note.empty()) WriteAt(ui, 2, 2, FitLeft(note, 66));
  const bool yes = AskYesNo(ui, 2, 1, FitLeft(question + " (Y/N) ", 66), "N");
  CloseWindow(ui);
  return yes;
}

std::string Quoted(const BankImage& image, int slot) {
  std::string name(kPatchNameLength, ' ');
  DecodeName(std::span<const std::uint8_t>(image).subspan(PatchOffset(slot) + kDumpNameOffset),
             std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(name.data()), name.size()));
  return "\"" + name + "\"";
}

void ImportDone(Talvo& t) {
  LibraryState& lib = t.library;
  ExtractPatchNames(lib.EditBank, lib.PatchNames);
  ExtractSplitNames(lib.EditBank, lib.SplitNames);
  // A library that came from a file of another kind gets its name at the next save.
  const bool fresh = !lib.Loaded();
  if (fresh) lib.LibraryName = kNotSavedName;
  lib.LibraryModified = true;
  // Into no library at all, the import starts one: no step goes back to nothing.
  if (fresh) ForgetLibrarySteps(t);
  t.disk.QuickSaveAsks = true;
  t.shell.RedrawRequested = true;
  PlayTone(t.ui, 200, 200, 0);
  DrawTitleBar(t.ui, lib, t.Settings);
}

// The name typed for an export: .syx added when it has no ending of its own (.SYX to a name
// typed in upper case); only .syx and .mid files are written.
bool ExportName(const std::string& typed, std::string& name) {
  const bool upper = std::none_of(typed.begin(), typed.end(),
                                  [](char c) { return std::islower(static_cast<unsigned char>(c)); });
  const std::optional<std::string> file =
      disk::TypedFileName(typed, {".syx", ".mid"}, upper ? ".SYX" : ".syx");
  if (file) name = *file;
  return file.has_value();
}

std::string DumpsText(std::size_t n) { return n == 1 ? "1 dump" : std::to_string(n) + " dumps"; }

}  // namespace

bool IsSysExFileName(std::string_view name) {
  const std::string upper = Upper(name);
  auto endsWith = [&](std::string_view ext) {
    return upper.size() >= ext.size() &&
           upper.compare(upper.size() - ext.size(), ext.size(), ext) == 0;
  };
  return endsWith(".SYX") || endsWith(".MID");
}

void ImportCommand(Talvo& t) {
  Ui& ui = t.ui;
  DiskState& d = t.disk;
  d.ListingSysEx = true;
  OpenWindow(ui, 1, 1, kScreenColumns, kScreenRows, ui.ColourOrNormal(kFrameAttr), true);
  BrowseFiles(t);
  CloseWindow(ui);
  d.ListingSysEx = false;
  d.FilePattern = FilePatternFor(d.FileKind);
  if (d.SelectedFile == " ") return;
  const std::string name = d.SelectedFile;
  d.SelectedFile = " ";
  ImportSysExFile(t, name);
}

bool ImportSysExFile(Talvo& t, const std::string& name) {
  LibraryState& lib = t.library;
  Bytes bytes;
  if (!ReadWholeFile(t, name, bytes)) return false;
  if (t.catalogue) t.catalogue->FileChanged(t.p.dos.PathOf(name));
  const SysExImport r = ReadSysExFile(bytes, lib.CurrentPatch);
  const std::string shown = std::filesystem::path(name).filename().string();
  const auto before = std::make_unique<BankImage>(lib.EditBank);
  switch (ShowReport(t, shown, r)) {
    case ImportChoice::None: return false;
    case ImportChoice::Whole: {
      std::string what = Counted(r.PatchCount(), "patch", "patches") + ", " +
                         Counted(r.SplitCount(), "split", "splits") +
                         (r.MasterPlaced ? " and the master" : "");
      if (!Confirm(t, "Put " + what + " into the library?", KeptSlotsNote(r))) return false;
      RecordLibraryStep(t, "import of " + shown);
      ApplyWholeImport(r, lib.EditBank);
      break;
    }
    case ImportChoice::Patches:
      if (!Confirm(t, "Put " + Counted(r.PatchCount(), "patch", "patches") +
                          " into the edit bank?"))
        return false;
      RecordLibraryStep(t, "import of " + shown);
      ApplyPatchImport(r, lib.EditBank);
      break;
    case ImportChoice::OnePatch: {
      int from = r.FirstPatch(), to = lib.CurrentPatch;
      // With more than one patch in the file the user picks which, and where it goes.
      if (r.PatchCount() > 1 && !SelectSourceDestination(t.ui, from, kPatchCount - 1, from, to,
                                                          lib.CurrentPatch))
        return false;
      if (r.PatchCount() > 1 && !r.PatchPlaced[from]) {
        ShowMessage(t.ui, "The file holds no patch " + TwoDigits(from) + ".", " ", " ");
        return false;
      }
      if (!Confirm(t, "Put " + Quoted(r.Image, from) + " into patch " + TwoDigits(to) + "?"))
        return false;
      RecordLibraryStep(t, "import of " + shown);
      ApplyOnePatch(r, from, to, lib.EditBank);
      break;
    }
  }
  // Patches known under other names are offered theirs first; what the file names after that
  // is the user's name for those sounds.
  const std::vector<int> brought = ChangedPatchSlots(*before, lib.EditBank);
  OfferKnownNames(t, brought, "imported", before.get());
  RememberPatchNames(t, brought);
  ImportDone(t);
  return true;
}

namespace {

// What an export writes, as asked before its name.
struct ExportQuestion {
  Talvo& t;
  std::optional<ExportContent> content;
};

template <ExportContent kContent>
void Choose(ExportQuestion& q, Keystroke) {
  q.content = kContent;
}
std::string OnePatchLabel(const ExportQuestion& q) {
  return "(O)ne patch " + TwoDigits(q.t.library.CurrentPatch) + "  ";
}

constexpr KeyBinding<ExportQuestion> kExportQuestionKeys[] = {
    {.key = PlainKey('L'), .action = Choose<ExportContent::Library>,
     .bar = "Export: (L)ibrary  ", .barAt = {2, 1}, .leaves = true},
    {.key = PlainKey('P'), .action = Choose<ExportContent::Patches>, .bar = "(P)atches  ",
     .barAt = {0, 1}, .leaves = true},
    {.key = PlainKey('O'), .action = Choose<ExportContent::OnePatch>, .barAt = {0, 1},
     .barLabel = OnePatchLabel, .leaves = true},
    {.key = PlainKey('M'), .action = Choose<ExportContent::Master>, .bar = "(M)aster   ",
     .barAt = {0, 1}, .leaves = true},
    {.key = PlainKey(key::Esc), .bar = "<Esc> to quit", .barAt = {0, 1}, .leaves = true},
};

constexpr Mode<ExportQuestion> kExportQuestion{.keys = kExportQuestionKeys};

}  // namespace

void ExportCommand(Talvo& t) {
  Ui& ui = t.ui;
  LibraryState& lib = t.library;
  if (!lib.Loaded()) return;
  // Over the File Commands menu's lines, above the key bar.
  OpenWindow(ui, 3, 21, 78, 23, ui.Colour(kFileBoxAttr), true);
  const std::uint8_t plain = ui.con().TextAttr, key = disk::KeyLetterAttr(ui, kFileBoxKeyAttr);
  ExportQuestion question{t, std::nullopt};
  DrawMenuItems(kExportQuestion, question, ui, plain, key);
  // The question leaves LastKey to the menu that asked it.
  RunKeyLoop(kExportQuestion, question, {ui});
  const std::optional<ExportContent> content = question.content;
  if (!content) {
    CloseWindow(ui);
    return;
  }
  const std::vector<Bytes> messages = ExportMessages(lib.EditBank, *content, lib.CurrentPatch);
  if (messages.empty()) {
    CloseWindow(ui);
    ShowMessage(ui, "Nothing to export!", "That part of the library is empty.", " ");
    return;
  }
  ui.con().ClrScr();
  WriteAt(ui, 2, 1, " Export to (.SYX or .MID): ");
  const std::string typed = ReadFileName(ui);
  std::string name;
  bool go = !ui.InputCancelled && typed.find_first_not_of(' ') != std::string::npos;
  if (go && !ExportName(typed, name)) {
    ShowMessage(ui, "Invalid File Name!", "Names end in .SYX or .MID.", " ");
    go = false;
  }
  if (go && t.p.dos.Exists(name)) {
    ui.con().ClrScr();
    PlayTone(ui, 700, 150, 0);
    go = AskYesNo(ui, 2, 1, "File already exists!  Overwrite? (Y/N) ", "N");
  }
  if (go) {
    const Bytes bytes = IsSysExFileName(name) && Upper(name).ends_with(".MID")
                            ? WriteMidiFile(messages)
                            : JoinMessages(messages);
    // The one safe write: an old file of that name is replaced only by a complete new one.
    t.p.dos.ForgetSystemError();
    const int rc = t.p.dos.WriteFile(name, bytes.data(), bytes.size());
    const std::string path = disk::ShownPath(t, name);
    if (rc == dos_error::Ok) {
      if (t.catalogue) t.catalogue->FileChanged(t.p.dos.PathOf(name));
      PlayTone(ui, 200, 200, 0);
      ShowMessage(ui, "Exported " + DumpsText(messages.size()) + ", " +
                          std::to_string(bytes.size()) + " bytes, to",
                  FitLeft(path, 38), " ");
    } else {
      std::string cause = disk::FailureCauseText(t.p.dos.LastSystemError(), true);
      if (cause.empty()) cause = IoErrorText(rc);
      ShowMessage(ui, "Invalid File!", "File NOT saved:", FitLeft(path, 38), cause);
    }
  }
  CloseWindow(ui);
}

}  // namespace talvo
