#include "shell/recovery.h"

#include <ctime>
#include <memory>
#include <vector>

#include "disk/library_files.h"
#include "model/library.h"
#include "platform/dos.h"
#include "talvo.h"
#include "ui/main_screen.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr const char* kRecoverySuffix = ".talvo-recovery";
constexpr const char* kUnnamedLibrary = "UNNAMED";

bool IsNoName(const std::string& name) { return name.empty() || name == " "; }

std::string LocalTimeText(std::int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return "?";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d at %H:%M", &local);
  return text;
}

std::string Base(const std::string& path) { return path.substr(path.rfind(Dos::kSeparator) + 1); }

// Where a refused recovery file is kept: beside the library, a library file itself, named
// after it and the time the work was kept ("TAINIT-unsaved-2026-03-04-0506.TAV"), so that
// F3 L loads it and no later recovery file can take its place.
std::string KeptName(const Talvo& t, const std::string& libraryName, std::int64_t written) {
  const std::string path = t.p.dos.PathOf(IsNoName(libraryName) ? kUnnamedLibrary : libraryName);
  const auto slash = path.rfind(Dos::kSeparator);
  std::string stem = path.substr(slash + 1);
  if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
  std::time_t time = static_cast<std::time_t>(written);
  std::tm local{};
  char date[32] = "unknown";
  if (localtime_r(&time, &local) != nullptr)
    std::strftime(date, sizeof date, "%Y-%m-%d-%H%M", &local);
  const std::string first = path.substr(0, slash + 1) + stem + "-unsaved-" + date;
  std::string name = first + ".TAV";
  for (int n = 2; t.p.dos.Exists(name); ++n) name = first + "-" + std::to_string(n) + ".TAV";
  return name;
}

// A refused recovery file is not thrown away: it is renamed where the user can load it and
// the box says where. False when it could not be kept (it then stays where it is).
bool KeepRefused(Talvo& t, const std::string& libraryName, const std::string& path,
                 std::int64_t written) {
  const std::string kept = KeptName(t, libraryName, written);
  if (t.p.dos.Rename(path, kept) != dos_error::Ok) return false;
  ShowMessage(t.ui, "The refused changes are kept in", FitLeft(Base(kept), 38),
              "beside the library (F3 L loads it).");
  return true;
}

// Asks about one recovery file; true when it was loaded.
bool Offer(Talvo& t, const std::string& libraryName, const std::string& path,
           std::int64_t written) {
  Ui& ui = t.ui;
  const std::string shown = IsNoName(libraryName) ? "a library without a name" : Base(libraryName);
  OpenWindow(ui, 8, 10, 72, 15, ui.Colour(kPromptAttr), true);
  PlayTone(ui, 1000, 50, 0);
  WriteAt(ui, 2, 1, FitLeft("Unsaved changes to " + shown, 60));
  WriteAt(ui, 2, 2, "were kept when TALVO was ended on " + LocalTimeText(written) + ".");
  const bool load = AskYesNo(ui, 2, 3, "Load them? (Y/N) ", "N");
  CloseWindow(ui);
  bool loaded = false;
  if (load) {
    RecordFile file;
    auto scratch = std::make_unique<BankImage>();
    // The library file's own test: a recovery file is written only when it passes, so one
    // that fails it is damaged.
    const bool read = t.p.dos.OpenRead(path, kBankImageSize, file) == dos_error::Ok &&
                      file.Read(scratch->data()) == dos_error::Ok &&
                      !LibraryImageFault(*scratch);
    file.Close();
    if (read) {
      LibraryState& lib = t.library;
      lib.EditBank = *scratch;
      ExtractPatchNames(lib.EditBank, lib.PatchNames);
      ExtractSplitNames(lib.EditBank, lib.SplitNames);
      // Work that had no library file is named as a library received whole.
      lib.LibraryName = IsNoName(libraryName) ? kNotSavedName : libraryName;
      lib.LibraryModified = true;  // not in the library file until it is saved
      loaded = true;
    } else {
      ShowMessage(ui, "Invalid file format!", "Data not loaded.", " ");
    }
  }
  if (!load && KeepRefused(t, libraryName, path, written)) return false;
  t.p.dos.Delete(path);
  return loaded;
}

}  // namespace

std::string RecoveryFileName(const Talvo& t, const std::string& libraryName) {
  const std::string path = t.p.dos.PathOf(IsNoName(libraryName) ? kUnnamedLibrary : libraryName);
  const auto slash = path.rfind(Dos::kSeparator);
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + kRecoverySuffix;
}

bool WriteRecoveryFile(Talvo& t) {
  if (!t.library.LibraryModified) return false;
  // Nothing is written that the next start could not load (see LibraryImageFault).
  if (LibraryImageFault(t.library.EditBank)) return false;
  RecordFile file;
  int rc = t.p.dos.Create(RecoveryFileName(t, t.library.LibraryName), kBankImageSize, file);
  if (rc == dos_error::Ok) rc = file.Write(t.library.EditBank.data());
  if (rc == dos_error::Ok) rc = file.Close();
  return rc == dos_error::Ok;
}

void OfferRecovery(Talvo& t, const std::string& commandLineName, const std::string& startUpName) {
  std::vector<std::string> names;
  for (const std::string& name : {commandLineName, startUpName, std::string(" ")}) {
    if (name.empty()) continue;
    const std::string path = RecoveryFileName(t, name);
    bool seen = false;
    for (const std::string& n : names) seen = seen || RecoveryFileName(t, n) == path;
    if (!seen) names.push_back(name);
  }
  for (const std::string& name : names) {
    const std::string path = RecoveryFileName(t, name);
    const auto written = t.p.dos.ModifiedTime(path);
    if (!written || !t.p.dos.Exists(path)) continue;
    if (Offer(t, name, path, *written)) break;
  }
}

}  // namespace talvo
