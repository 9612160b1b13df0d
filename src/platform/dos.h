// DOS services on the host file system: files read and written as one fixed-size record with
// DOS error codes, the one safe write of every file the program writes, a current directory
// held here (never the process's), case-insensitive wildcard search, disk space, the
// environment and free memory.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo {

// The DOS and runtime error codes the program reports (errno is mapped onto these).
namespace dos_error {
inline constexpr int Ok = 0, FileNotFound = 2, PathNotFound = 3, TooManyOpenFiles = 4,
                     AccessDenied = 5, InvalidHandle = 6, NotEnoughMemory = 8,
                     InvalidDrive = 15, NotSameDevice = 17, NoMoreFiles = 18, DiskRead = 100,
                     DiskWrite = 101, FileNotOpen = 103, NotOpenForInput = 104,
                     NotOpenForOutput = 105;
}

// Test hook of one Dos: the next file operation at point fails with error err (an errno
// value), once. Lets tests reach failure paths that permissions cannot reach when they run as
// root. Set from the test's thread while the program waits for a key, hence atomic.
enum class DosFault { CreateTemp, Write, Sync, Rename, CopyRead, OpenRead, SyncDirectory };

class DosFaults {
 public:
  void Inject(DosFault point, int err) { errs_[Index(point)].store(err); }
  void Clear() {
    for (auto& e : errs_) e.store(0);
  }
  // The errno a test asked this step to fail with, once; 0 for none.
  int Take(DosFault point) { return errs_[Index(point)].exchange(0); }

 private:
  static std::size_t Index(DosFault point) { return static_cast<std::size_t>(point); }
  std::array<std::atomic<int>, 7> errs_{};
};

// The outcome of WriteFileSafely: the DOS code, and the system's reason (an errno value; 0
// when there is none) that the command line reports.
struct WriteResult {
  int code = dos_error::Ok;
  int systemError = 0;
  bool Ok() const { return code == dos_error::Ok; }
  // "No space left on the disk.": the reason in the editor's words.
  std::string Cause() const;
};

// A system error (errno) in the words the program uses for it, the same on the screen and on
// the command line: "No space left on the disk.", "File size limit reached.". writing: the
// error came from writing (a permission error then reads "Read-only: ...").
std::string SystemErrorText(int systemError, bool writing = false);

// Writes size bytes to path (relative to the process's directory, or absolute) as a created
// RecordFile does: a temporary beside it, fsync, rename over it, fsync of the directory; on a
// failure the old file stays and the temporary is removed. faults: a test's injected failures.
WriteResult WriteFileSafely(const std::string& path, const void* data, std::size_t size,
                            DosFaults* faults = nullptr);

// One file opened by Dos::OpenRead or Dos::Create.
//
// A created file is the one safe write of the program (WriteFileSafely above is the same
// path in one call): it is written to a hidden temporary file beside its target, named
// ".<target>.talvo-<pid>-<random>", synced, renamed over the target only by a successful
// Close, and the directory is synced after the rename. A program killed while saving may
// leave such a file behind; it is never listed by FindFiles, and the next Create of the same
// target removes those whose process is gone.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();  // closes; a created file that was not closed successfully is discarded

  bool IsOpen() const { return fd_ >= 0; }
  // Reads the next record; DiskRead (100) when less than a whole record is left (the bytes
  // that were there stay in record).
  int Read(void* record);
  // True when nothing is left to read after the records read so far (a failed read counts as
  // the end): a file of one record is exactly that long.
  bool AtEnd();
  // Appends one record; DiskWrite (101) on a short write or a full disk.
  int Write(const void* record);
  // Closes. A created file is flushed to disk and only then renamed over its target, so a
  // failure at any point before the rename leaves the old file as it was. After a failed
  // Write, Close reports that failure and discards the new file. A failed sync of the
  // directory after the rename is reported too (DiskWrite), though the new file is in place.
  int Close();

 private:
  friend class Dos;
  friend WriteResult WriteFileSafely(const std::string&, const void*, std::size_t,
                                     DosFaults*);
  // Opens a temporary file beside target (a path as the system takes it) that Close renames
  // over it; failures are noted in *lastError when it is given.
  int BeginReplacing(std::string target, DosFaults* faults, int* lastError);
  void Discard();  // closes without keeping anything written
  int WriteBytes(const void* data, std::size_t size);
  int TakeFault(DosFault point) { return faults_ ? faults_->Take(point) : 0; }

  // Notes err as the cause of a failure for the Dos that opened the file; returns its code.
  int Fail(int err, int code);

  DosFaults* faults_ = nullptr;  // of the Dos that opened the file
  int* lastError_ = nullptr;     // and where it keeps the cause of the last failure
  int fd_ = -1;
  std::size_t recordSize_ = 0;
  bool writing_ = false;
  int failure_ = dos_error::Ok;  // the first write failure of a created file
  std::string tempPath_;         // for a created file: where it is written
  std::string targetPath_;       // and the name it takes on Close
};

// A file kept from a signal handler (the unsaved work of a program that is crashing or made
// to end): its contents and the places it may go are prepared ahead, so that the write
// itself takes only async-signal-safe calls. It is the one safe write above (a temporary
// beside the target, write, fsync, rename, fsync of the directory), always as a new private
// file: the temporary is created exclusively, never through a link, mode 0600; a target that
// is a link, not a regular file or another user's is never written or removed, and the next
// place is tried instead. Only the user's own regular file there is replaced.
class PreparedFile {
 public:
  static constexpr std::size_t kPlaces = 3;
  static constexpr std::size_t kPathMax = 1024;

  // Not async-signal-safe: makes data the contents to keep and places (absolute paths, in the
  // order they are tried; at most kPlaces, longer paths dropped) where it may go. No data or
  // no place: nothing to keep. Cheap when nothing changed. A signal meanwhile finds the last
  // contents prepared, whole.
  void Prepare(const std::vector<std::string>& places, const void* data, std::size_t size);
  void Clear() { Prepare({}, nullptr, 0); }
  bool Pending() const;

  // Async-signal-safe: writes the contents to the first place that takes it and returns its
  // index, -1 when none did. Once: a second call (a handler while the program writes, a
  // second signal) returns the first outcome or -1 at once. faults: a test's failures.
  int Write(DosFaults* faults = nullptr);
  // Async-signal-safe: once after a Write, one line on fd saying where the work went, or that
  // it could not be kept and why. Nothing when no Write was tried.
  void Report(int fd);
  // After a Write: the path written, "" when none; the reason the last place refused (errno).
  std::string WrittenPath() const;
  int LastError() const { return error_.load(); }

 private:
  struct Place {
    char target[kPathMax], temp[kPathMax], dir[kPathMax];
  };
  struct Slot {
    std::array<Place, kPlaces> places{};
    std::size_t count = 0;
    std::vector<unsigned char> data;
  };
  bool Same(const Slot& slot, const std::vector<std::string>& places, const void* data,
            std::size_t size) const;
  // The target of place at (slot * kPlaces + place), as written_ holds it.
  const char* TargetAt(int at) const;

  std::array<Slot, 2> slots_;
  std::atomic<int> current_{-1};  // the slot a signal finds; -1: nothing to keep
  std::atomic<int> started_{0}, written_{-1}, done_{0}, error_{0}, reported_{0};
};

struct FoundFile {
  std::string name;  // as the directory spells it
  std::uint64_t size = 0;
  bool directory = false;  // always false from FindFiles, which lists regular files only
};

// dir with one trailing separator, as LibraryDirectory holds a directory.
std::string WithSeparator(std::string dir);

class Dos {
 public:
  using Environment = std::function<std::string(const std::string& name)>;  // "" when unset

  // Starts in currentDirectory (absolute; a relative one is taken from the process's
  // directory). env defaults to the process environment.
  explicit Dos(std::string currentDirectory, Environment env = {});

  // Absolute, native separators, no trailing separator except for the root.
  const std::string& CurrentDirectory() const { return current_; }
  // Relative to the current directory or absolute; "." and ".." are resolved by name and
  // every component is matched without regard to case when no exact one exists. DOS code:
  // PathNotFound when missing or not a directory (the current directory then stays).
  int ChangeDirectory(const std::string& path);
  // name resolved against the current directory. When no file of exactly that name exists,
  // an existing one whose name differs only in case is chosen (DOS names are upper case);
  // this holds for every component of a longer path too.
  std::string PathOf(const std::string& name) const;

  // Regular files only: a directory or a device gives AccessDenied.
  int OpenRead(const std::string& name, std::size_t recordSize, RecordFile& file);
  // Files that another user may have planted (a recovery file in a shared directory): only
  // the user's own regular file, never one reached through a link at its last component.
  // When it was last written (nullopt for anything else or nothing); OpenRead and Delete of
  // such a file only (AccessDenied for anything else, which stays as it is).
  std::optional<std::int64_t> OwnFileTime(const std::string& name) const;
  int OpenOwnRead(const std::string& name, std::size_t recordSize, RecordFile& file);
  int DeleteOwn(const std::string& name);
  // The target is replaced only when file.Close() succeeds. An existing target keeps its
  // spelling and permissions; a new file gets mode 0644. A read-only target, or a directory
  // that takes no new file (the temporary needs one): AccessDenied.
  int Create(const std::string& name, std::size_t recordSize, RecordFile& file);
  // Create, one Write of size bytes and Close: the whole file in one call.
  int WriteFile(const std::string& name, const void* data, std::size_t size);
  bool Exists(const std::string& name) const;  // a file (not a directory) of that name
  // When the file was last written, in seconds since 1970 (UTC); nullopt when it is not there.
  std::optional<std::int64_t> ModifiedTime(const std::string& name) const;

  // Regular files of the current directory matching a DOS wildcard, in directory order (the
  // caller sorts). The pattern and each name are split at their last dot; base and extension
  // are matched separately, without regard to case, '*' taking any run of characters and '?'
  // exactly one. So "*.*" lists every file, while a pattern without a dot ("*") lists only
  // names without one. Hidden names (a leading dot) are never listed. A pattern may name
  // another directory before its last separator. Ok also when nothing matches.
  int FindFiles(const std::string& pattern, std::vector<FoundFile>& found) const;
  int Delete(const std::string& name);
  int Rename(const std::string& from, const std::string& to);  // AccessDenied if to exists
  int Copy(const std::string& from, const std::string& to);    // replaces to, atomically

  // Size and free space of the file system holding the current directory; false on failure.
  bool DiskSpace(std::uint64_t& total, std::uint64_t& free) const;
  std::string GetEnv(const std::string& name) const;
  // Bytes of memory available to the program, and the largest block it could obtain.
  std::uint64_t FreeMemory() const;
  std::uint64_t LargestFreeBlock() const;
  // The program's own directory: $TALVO_HOME, else $XDG_DATA_HOME/talvo (when absolute),
  // else $HOME/.local/share/talvo; "" when none of them is set.
  std::string ProgramHome() const;

  static constexpr char kSeparator = '/';

  // The system's reason (an errno value) for the last failure of this Dos or of a file it
  // opened, which the DOS code alone does not tell (a full disk and a file-size limit are both
  // DiskWrite); 0 when nothing failed yet. Only failures set it.
  int LastSystemError() const { return lastError_; }
  void ForgetSystemError() { lastError_ = 0; }

  // Test hook: see DosFaults.
  void InjectFault(DosFault point, int err) { faults_.Inject(point, err); }
  void ClearFaults() { faults_.Clear(); }
  DosFaults& Faults() { return faults_; }
  // Test hook: no more than bytes of memory count as free (0: no limit), so that a test
  // meets the machine that has too little.
  void LimitMemory(std::uint64_t bytes) { memoryLimit_.store(bytes); }

 private:
  int Note(int err) const {
    lastError_ = err;
    return err;
  }

  std::string current_;
  Environment env_;
  DosFaults faults_;
  std::atomic<std::uint64_t> memoryLimit_{0};
  mutable int lastError_ = 0;
};

// Lets a write beyond the process's file-size limit fail with EFBIG, a write error like a
// full disk, instead of ending the program with SIGXFSZ (which would lose the edit and leave
// the temporary file behind). Process-wide; done once at start.
void TakeFileSizeLimitAsWriteError();

// True for a name that stays in the directory it is opened in: not empty, no separator
// (neither '/' nor '\'), not "." or "..". Callers check names from typed input with it.
bool IsPlainFileName(std::string_view name);

// True when name matches the DOS wildcard pattern (rules at Dos::FindFiles).
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

// The MemAvailable figure of a /proc/meminfo text, in bytes.
std::optional<std::uint64_t> MemAvailableOf(std::string_view meminfo);

}  // namespace talvo
