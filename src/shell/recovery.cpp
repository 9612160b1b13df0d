#include "shell/recovery.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "disk/library_files.h"
#include "model/library.h"
#include "platform/dos.h"
#include "state/library_steps.h"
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
std::string Directory(const std::string& path) {
  const auto slash = path.rfind(Dos::kSeparator);
  return slash == 0 ? std::string(1, Dos::kSeparator) : path.substr(0, slash);
}

// The library's path as the recovery file's directory sees it.
std::string LibraryPath(const Talvo& t, const std::string& libraryName) {
  return t.p.dos.PathOf(IsNoName(libraryName) ? kUnnamedLibrary : libraryName);
}

// FNV-1a of the user and the library's path: libraries of one name in different directories,
// or of different users in one temporary directory, keep their work apart.
std::string PlaceKey(const std::string& libraryPath) {
  std::uint64_t hash = 14695981039346656037ull;
  const std::string text = std::to_string(static_cast<long>(geteuid())) + ':' + libraryPath;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// The text for where a recovery file is, cut at the left to fit width.
std::string PlaceText(const std::string& path, std::size_t width) {
  std::string dir = Directory(path);
  if (dir.size() > width) dir = "..." + dir.substr(dir.size() - (width - 3));
  return dir;
}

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
  // Kept elsewhere than beside the library: the user is told where.
  if (path != RecoveryFileName(t, libraryName)) WriteAt(ui, 2, 4, "Kept in " + PlaceText(path, 52));
  const bool load = AskYesNo(ui, 2, 3, "Load them? (Y/N) ", "N");
  CloseWindow(ui);
  bool loaded = false;
  if (load) {
    RecordFile file;
    auto scratch = std::make_unique<BankImage>();
    // Only the user's own regular file, and only one that passes the library file's own
    // test: a recovery file is written only when it passes, so one that fails it is damaged.
    const bool read = t.p.dos.OpenOwnRead(path, kBankImageSize, file) == dos_error::Ok &&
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
      ForgetLibrarySteps(t);
      loaded = true;
    } else {
      ShowMessage(ui, "Invalid file format!", "Data not loaded.", " ");
    }
  }
  if (!load && KeepRefused(t, libraryName, path, written)) return false;
  t.p.dos.DeleteOwn(path);
  return loaded;
}

}  // namespace

std::string RecoveryFileName(const Talvo& t, const std::string& libraryName) {
  const std::string path = LibraryPath(t, libraryName);
  const auto slash = path.rfind(Dos::kSeparator);
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + kRecoverySuffix;
}

std::vector<std::string> RecoveryPlaces(const Talvo& t, const std::string& libraryName) {
  std::vector<std::string> places{RecoveryFileName(t, libraryName)};
  const std::string library = LibraryPath(t, libraryName);
  const std::string name =
      "." + Base(library).substr(0, 100) + "-" + PlaceKey(library) + kRecoverySuffix;
  if (const std::string home = t.p.dos.ProgramHome(); !home.empty() && home[0] == Dos::kSeparator)
    places.push_back(WithSeparator(home) + name);
  std::string temp = t.p.dos.GetEnv("TMPDIR");
  if (temp.empty() || temp[0] != Dos::kSeparator) temp = "/tmp";
  places.push_back(WithSeparator(temp) + name);
  return places;
}

void RecoveryKeeper::Refresh(const Talvo& t) {
  const LibraryState& lib = t.library;
  // Nothing is kept that the next start could not load (see LibraryImageFault).
  if (!lib.LibraryModified || LibraryImageFault(lib.EditBank)) {
    file_->Clear();
    return;
  }
  // Finding the places looks at the file system: only when the library or directory changed.
  if (places_.empty() || name_ != lib.LibraryName || directory_ != t.p.dos.CurrentDirectory()) {
    name_ = lib.LibraryName;
    directory_ = t.p.dos.CurrentDirectory();
    places_ = RecoveryPlaces(t, name_);
  }
  file_->Prepare(places_, lib.EditBank.data(), lib.EditBank.size());
}

bool WriteRecoveryFile(Talvo& t, RecoveryKeeper& keeper) {
  // Refreshed in any case: work saved since the last key wait is no longer to be kept.
  keeper.Refresh(t);
  if (!t.library.LibraryModified) return false;
  return keeper.File().Write(&t.p.dos.Faults()) >= 0;
}

bool WriteRecoveryFile(Talvo& t) {
  RecoveryKeeper keeper;
  return WriteRecoveryFile(t, keeper);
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
    for (const std::string& path : RecoveryPlaces(t, name)) {
      // A link or another user's file at a place is no work of ours: left as it is.
      const auto written = t.p.dos.OwnFileTime(path);
      if (!written) continue;
      if (Offer(t, name, path, *written)) return;
    }
  }
}

}  // namespace talvo
