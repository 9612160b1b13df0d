// DOS services on POSIX calls. No shell is ever run: Delete, Rename and Copy are system calls.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

namespace talvo {

namespace {

using namespace dos_error;

// What a call was doing decides the meaning of errors that DOS has no code for.
enum class Doing { Open, Read, Write, Directory };

int DosCode(int err, Doing doing) {
  switch (err) {
    case ENOENT: return doing == Doing::Directory ? PathNotFound : FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return PathNotFound;
    case EMFILE:
    case ENFILE: return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EEXIST:
    case ETXTBSY:
    case EBUSY: return AccessDenied;
    case EBADF: return InvalidHandle;
    case ENOMEM: return NotEnoughMemory;
    case EXDEV: return NotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DiskWrite;
    default: break;
  }
  switch (doing) {
    case Doing::Read: return DiskRead;
    case Doing::Write: return DiskWrite;
    case Doing::Directory: return PathNotFound;
    case Doing::Open: break;
  }
  return err == EIO ? DiskRead : AccessDenied;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// '*' any run of characters, '?' exactly one, the rest compared without regard to case.
bool Glob(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(text[t]))) {
      ++p;
      ++t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string Join(const std::string& dir, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + '/' + name;
}

std::string DirName(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// DOS tells a missing file (2) from a missing directory on the way to it (3).
int NotFoundCode(const std::string& path) {
  return IsDirectory(DirName(path)) ? FileNotFound : PathNotFound;
}

int OpenCode(int err, const std::string& path) {
  return err == ENOENT ? NotFoundCode(path) : DosCode(err, Doing::Open);
}

// The entry of dir whose name equals name but for case; the first by byte order when there
// are several, so that the choice does not depend on the directory's order.
std::optional<std::string> FindIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = readdir(d)) {
    std::string_view entry = e->d_name;
    if (SameIgnoringCase(entry, name) && (!best || entry < *best)) best = std::string(entry);
  }
  closedir(d);
  return best;
}

// An absolute path with "." and ".." resolved by name, and each component that does not
// exist as spelled replaced by one that differs only in case.
std::string Resolve(const std::string& absolute) {
  std::vector<std::string> parts;
  bool existing = true;  // no case search below a component that does not exist
  std::size_t pos = 0;
  while (pos <= absolute.size()) {
    auto next = absolute.find('/', pos);
    if (next == std::string::npos) next = absolute.size();
    std::string part = absolute.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    std::string dir = "/";
    for (const auto& p : parts) dir = Join(dir, p);
    if (existing) {
      struct stat st {};
      if (lstat(Join(dir, part).c_str(), &st) != 0) {
        if (auto found = FindIgnoringCase(dir, part)) part = *found;
        else existing = false;
      }
    }
    parts.push_back(part);
  }
  std::string out;
  for (const auto& p : parts) out += '/' + p;
  return out.empty() ? "/" : out;
}

std::string ProcessDirectory() {
  std::string buf(4096, '\0');
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
  return buf.c_str();
}

std::string StripTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The temporary files of a target share this prefix; a hidden name, so no listing shows it.
std::string TempPrefix(const std::string& base) {
  return "." + base.substr(0, 180) + ".talvo-";
}

// Removes the temporary files a killed save of base left in dir: those of its naming whose
// process no longer exists. Temporaries of a live process (this one included) are kept.
void RemoveStaleTemps(const std::string& dir, const std::string& base) {
  const std::string prefix = TempPrefix(base);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  const long self = static_cast<long>(getpid());
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    std::string rest(name.substr(prefix.size()));
    char* end = nullptr;
    long pid = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || *end != '-' || pid <= 0 || pid == self) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

std::string RandomSuffix() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  auto value = rng();
  for (int i = 0; i < 8; ++i, value /= 36) s += kDigits[value % 36];
  return s;
}

// Async-signal-safe: write() until all of size is written. 0 when it was, the errno of the
// failure, or -1 when the system took nothing without saying why.
int WriteAll(int fd, const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  std::size_t put = 0;
  while (put < size) {
    ssize_t n = write(fd, in + put, size - put);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return -1;
    put += static_cast<std::size_t>(n);
  }
  return 0;
}

// Async-signal-safe: the errno of a failed sync of dir, 0 when it is on disk.
int SyncDirectory(const char* dir) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno != 0 ? errno : EIO;
  int rc = fsync(fd);
  int err = errno;
  close(fd);
  // Some file systems cannot sync a directory at all; that is no failure of the save.
  if (rc != 0 && err != EINVAL && err != EROFS) return err;
  return 0;
}

std::uint64_t Clamp(std::uint64_t value, int resource) {
  struct rlimit limit {};
  if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < value)
    return limit.rlim_cur;
  return value;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  auto pDot = pattern.rfind('.');
  auto nDot = name.rfind('.');
  if (pDot == std::string_view::npos) return nDot == std::string_view::npos && Glob(pattern, name);
  std::string_view nBase = nDot == std::string_view::npos ? name : name.substr(0, nDot);
  std::string_view nExt = nDot == std::string_view::npos ? std::string_view{} : name.substr(nDot + 1);
  return Glob(pattern.substr(0, pDot), nBase) && Glob(pattern.substr(pDot + 1), nExt);
}

std::optional<std::uint64_t> MemAvailableOf(std::string_view meminfo) {
  static constexpr std::string_view kKey = "MemAvailable:";
  std::size_t pos = 0;
  while (pos < meminfo.size()) {
    auto end = meminfo.find('\n', pos);
    if (end == std::string_view::npos) end = meminfo.size();
    std::string_view line = meminfo.substr(pos, end - pos);
    pos = end + 1;
    if (line.substr(0, kKey.size()) != kKey) continue;
    std::istringstream in{std::string(line.substr(kKey.size()))};
    std::uint64_t value = 0;
    std::string unit;
    if (!(in >> value)) return std::nullopt;
    in >> unit;
    if (unit.empty()) return value;
    if (unit == "kB") return value * 1024;
    return std::nullopt;
  }
  return std::nullopt;
}

// ---- RecordFile ----------------------------------------------------------------------------

RecordFile::~RecordFile() {
  if (writing_) Discard();
  else if (fd_ >= 0) close(fd_);
}

int RecordFile::Fail(int err, int code) {
  if (lastError_) *lastError_ = err;
  return code;
}

void RecordFile::Discard() {
  if (fd_ >= 0) close(fd_);
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  fd_ = -1;
  recordSize_ = 0;
  writing_ = false;
  failure_ = Ok;
  faults_ = nullptr;
  lastError_ = nullptr;
  tempPath_.clear();
  targetPath_.clear();
}

int RecordFile::Read(void* record) {
  if (fd_ < 0) return FileNotOpen;
  if (writing_) return NotOpenForInput;
  auto* out = static_cast<unsigned char*>(record);
  std::size_t got = 0;
  while (got < recordSize_) {
    ssize_t n = read(fd_, out + got, recordSize_ - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno, DosCode(errno, Doing::Read));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got == recordSize_ ? Ok : DiskRead;
}

bool RecordFile::AtEnd() {
  if (fd_ < 0 || writing_) return true;
  unsigned char byte = 0;
  ssize_t n = 0;
  do {
    n = read(fd_, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n <= 0;
}

int RecordFile::WriteBytes(const void* data, std::size_t size) {
  if (fd_ < 0) return FileNotOpen;
  if (!writing_) return NotOpenForOutput;
  if (failure_ != Ok) return failure_;
  if (int err = TakeFault(DosFault::Write)) return failure_ = Fail(err, DosCode(err, Doing::Write));
  const int err = WriteAll(fd_, data, size);
  if (err < 0) return failure_ = DiskWrite;
  if (err > 0) return failure_ = Fail(err, DosCode(err, Doing::Write));
  return Ok;
}

int RecordFile::Write(const void* record) { return WriteBytes(record, recordSize_); }

int RecordFile::Close() {
  if (fd_ < 0) return FileNotOpen;
  if (!writing_) {
    int rc = close(fd_);
    fd_ = -1;
    return rc == 0 ? Ok : DiskRead;
  }
  if (failure_ != Ok) {
    int code = failure_;
    Discard();
    return code;
  }
  int err = TakeFault(DosFault::Sync);
  if (err == 0 && fsync(fd_) != 0) err = errno;
  if (err != 0) {
    Fail(err, 0);
    Discard();
    return DosCode(err, Doing::Write);
  }
  int rc = close(fd_);
  fd_ = -1;
  if (rc != 0) {
    err = errno;
    Fail(err, 0);
    Discard();
    return DosCode(err, Doing::Write);
  }
  err = TakeFault(DosFault::Rename);
  if (err == 0 && rename(tempPath_.c_str(), targetPath_.c_str()) != 0) err = errno;
  if (err != 0) {
    Fail(err, 0);
    Discard();
    return err == ENOENT ? PathNotFound : DosCode(err, Doing::Write);
  }
  // Renamed: the new file is in place and there is no temporary left to remove. Only the
  // directory's sync makes the rename itself outlast a power cut.
  const std::string dir = DirName(targetPath_);
  tempPath_.clear();
  err = TakeFault(DosFault::SyncDirectory);
  if (err == 0) err = SyncDirectory(dir.c_str());
  if (err != 0) Fail(err, 0);
  Discard();
  return err == 0 ? Ok : DiskWrite;
}

int RecordFile::BeginReplacing(std::string target, DosFaults* faults, int* lastError) {
  faults_ = faults;
  lastError_ = lastError;
  struct stat st {};
  // Saving through a symbolic link replaces the file it points to, not the link.
  if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  bool exists = false;
  mode_t mode = 0644;
  if (stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, AccessDenied);
    // The old file would have been truncated in place: keep its read-only protection.
    if (access(target.c_str(), W_OK) != 0) return Fail(errno, DosCode(errno, Doing::Open));
    exists = true;
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Fail(errno, OpenCode(errno, target));
  } else if (!IsDirectory(DirName(target))) {
    return Fail(ENOENT, PathNotFound);
  }
  const std::string dir = DirName(target);
  const std::string base = BaseName(target);
  RemoveStaleTemps(dir, base);

  const std::string prefix =
      Join(dir, TempPrefix(base)) + std::to_string(static_cast<long>(getpid())) + '-';
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = prefix + RandomSuffix();
    int err = TakeFault(DosFault::CreateTemp);
    if (err == 0) {
      fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
      if (fd < 0) err = errno;
    }
    if (fd < 0 && err != EEXIST) return Fail(err, OpenCode(err, target));
  }
  if (fd < 0) return Fail(EEXIST, AccessDenied);
  // A failure here leaves the new file more private than the old one, never less.
  if (fchmod(fd, mode) != 0) {
  }
  if (exists && (st.st_uid != geteuid() || st.st_gid != getegid())) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    }
  }
  fd_ = fd;
  recordSize_ = 1;
  writing_ = true;
  tempPath_ = temp;
  targetPath_ = target;
  return Ok;
}

std::string SystemErrorText(int systemError, bool writing) {
  switch (systemError) {
    case 0: return "";
    case EACCES:
    case EPERM: return writing ? "Read-only: no permission to write." : "Permission denied.";
    case EROFS: return "Read-only file system.";
    case ENOSPC: return "No space left on the disk.";
    case EDQUOT: return "Disk quota reached.";
    case EFBIG: return "File size limit reached.";
    case EISDIR: return "It is a directory.";
    case EINVAL: return "Not a regular file.";
    case ENOENT: return "No such file or directory.";
    case ENOTDIR: return "A part of the path is no directory.";
    case ENAMETOOLONG: return "The name is too long.";
    case ELOOP: return "Too many levels of symbolic links.";
    case EIO: return "Input/output error.";
    default: return std::strerror(systemError);
  }
}

std::string WriteResult::Cause() const {
  if (systemError != 0) return SystemErrorText(systemError, true);
  return "The write failed (DOS error " + std::to_string(code) + ").";
}

WriteResult WriteFileSafely(const std::string& path, const void* data, std::size_t size,
                            DosFaults* faults) {
  WriteResult result;
  RecordFile file;
  if (path.empty()) {
    result.code = FileNotFound;
    result.systemError = ENOENT;
    return result;
  }
  result.code = file.BeginReplacing(path, faults, &result.systemError);
  if (result.code == Ok && size > 0) result.code = file.WriteBytes(data, size);
  // Close discards the temporary after a failed write and reports that failure.
  if (file.IsOpen()) {
    const int closed = file.Close();
    if (result.code == Ok) result.code = closed;
  } else {
    file.Discard();
  }
  return result;
}

// ---- PreparedFile --------------------------------------------------------------------------

namespace {

// Async-signal-safe: copies text into out (of kPathMax bytes); false when it does not fit.
bool CopyPath(char* out, std::string_view text) {
  if (text.size() >= PreparedFile::kPathMax) return false;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

// Async-signal-safe: appends text to out of capacity bytes at *length, cutting what does not fit.
void Append(char* out, std::size_t capacity, std::size_t* length, const char* text) {
  while (*text != '\0' && *length + 1 < capacity) out[(*length)++] = *text++;
  out[*length] = '\0';
}

// Async-signal-safe: rename temp to target, which must not exist then, or (replace) may.
int RenameInto(const char* temp, const char* target, bool replace) {
  if (replace) return rename(temp, target) == 0 ? 0 : errno;
  if (renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot refuse to replace by itself: a hard link can.
  if (link(temp, target) != 0) return errno;
  unlink(temp);
  return 0;
}

// Async-signal-safe: the contents written at one place; 0, or the errno that refused it.
int WriteAt(const char* target, const char* temp, const char* dir, const unsigned char* data,
            std::size_t size, DosFaults* faults) {
  auto fault = [faults](DosFault point) { return faults ? faults->Take(point) : 0; };
  struct stat st {};
  bool replace = false;
  if (lstat(target, &st) == 0) {
    // A link, a device, a directory or another user's file: never ours to write or remove.
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return EEXIST;
    replace = true;
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return errno;
  }
  int err = fault(DosFault::CreateTemp);
  int fd = -1;
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  if (err == 0) {
    // A missing directory is not made: a program home that appears changes where the next
    // start looks for its files.
    fd = open(temp, kFlags, 0600);
    if (fd < 0) err = errno;
  }
  if (fd < 0) return err;
  err = fault(DosFault::Write);
  if (err == 0) err = WriteAll(fd, data, size);
  if (err < 0) err = EIO;
  if (err == 0) err = fault(DosFault::Sync);
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0) err = fault(DosFault::Rename);
  if (err == 0) err = RenameInto(temp, target, replace);
  if (err != 0) {
    unlink(temp);
    return err;
  }
  // In place; a directory that cannot be synced does not make it any less kept.
  SyncDirectory(dir);
  return 0;
}

}  // namespace

bool PreparedFile::Same(const Slot& slot, const std::vector<std::string>& places,
                        const void* data, std::size_t size) const {
  if (slot.data.size() != size || (size > 0 && std::memcmp(slot.data.data(), data, size) != 0))
    return false;
  std::size_t usable = 0;
  for (const std::string& place : places) {
    if (place.size() >= kPathMax || usable == kPlaces) continue;
    if (usable >= slot.count || place != slot.places[usable].target) return false;
    ++usable;
  }
  return usable == slot.count;
}

void PreparedFile::Prepare(const std::vector<std::string>& places, const void* data,
                           std::size_t size) {
  const int current = current_.load();
  if (size == 0 || data == nullptr || places.empty()) {
    current_.store(-1);
    return;
  }
  if (current >= 0 && Same(slots_[static_cast<std::size_t>(current)], places, data, size)) return;
  Slot& slot = slots_[current == 0 ? 1 : 0];
  const auto* bytes = static_cast<const unsigned char*>(data);
  slot.data.assign(bytes, bytes + size);
  slot.count = 0;
  const std::string pid = std::to_string(static_cast<long>(getpid()));
  for (const std::string& target : places) {
    if (slot.count == kPlaces) break;
    const std::string dir = DirName(target);
    const std::string temp = Join(dir, TempPrefix(BaseName(target))) + pid + '-' + RandomSuffix();
    Place& place = slot.places[slot.count];
    if (target.empty() || target[0] != '/' || !CopyPath(place.target, target) ||
        !CopyPath(place.temp, temp) || !CopyPath(place.dir, dir))
      continue;
    ++slot.count;
  }
  current_.store(slot.count > 0 ? (current == 0 ? 1 : 0) : -1);
}

bool PreparedFile::Pending() const { return current_.load() >= 0; }

int PreparedFile::Write(DosFaults* faults) {
  if (started_.exchange(1) != 0) return done_.load() ? written_.load() : -1;
  const int current = current_.load();
  int written = -1, err = 0;
  if (current >= 0) {
    const Slot& slot = slots_[static_cast<std::size_t>(current)];
    for (std::size_t i = 0; i < slot.count && written < 0; ++i) {
      const Place& p = slot.places[i];
      err = WriteAt(p.target, p.temp, p.dir, slot.data.data(), slot.data.size(), faults);
      if (err == 0) written = static_cast<int>(i);
    }
    // Kept: the path is where the report finds it.
    if (written >= 0) written_.store(current * static_cast<int>(kPlaces) + written);
  }
  error_.store(err);
  done_.store(1);
  return written >= 0 ? written : -1;
}

const char* PreparedFile::TargetAt(int at) const {
  const auto index = static_cast<std::size_t>(at);
  return slots_[index / kPlaces].places[index % kPlaces].target;
}

std::string PreparedFile::WrittenPath() const {
  const int at = done_.load() ? written_.load() : -1;
  return at < 0 ? "" : TargetAt(at);
}

void PreparedFile::Report(int fd) {
  if (!done_.load() || reported_.exchange(1) != 0) return;
  char line[kPathMax + 160];
  std::size_t length = 0;
  line[0] = '\0';
  const int at = written_.load();
  if (at >= 0) {
    Append(line, sizeof line, &length, "talvo: the unsaved changes were kept in ");
    Append(line, sizeof line, &length, TargetAt(at));
  } else {
    Append(line, sizeof line, &length, "talvo: the unsaved changes could not be kept: ");
    const int err = error_.load();
    // A table look-up, unlike strerror: no locale, no buffer.
    const char* cause = err > 0 ? strerrordesc_np(err) : nullptr;
    Append(line, sizeof line, &length, cause ? cause : "no place to keep them");
  }
  Append(line, sizeof line, &length, "\n");
  WriteAll(fd, line, length);
}

// ---- Dos -----------------------------------------------------------------------------------

Dos::Dos(std::string currentDirectory, Environment env) : env_(std::move(env)) {
  if (currentDirectory.empty() || currentDirectory[0] != '/')
    currentDirectory = Join(ProcessDirectory(), currentDirectory);
  current_ = Resolve(currentDirectory);
  if (!env_) {
    env_ = [](const std::string& name) {
      const char* value = std::getenv(name.c_str());
      return std::string(value ? value : "");
    };
  }
}

int Dos::ChangeDirectory(const std::string& path) {
  if (path.empty()) return PathNotFound;
  std::string target = Resolve(Join(current_, path));
  struct stat st {};
  if (stat(target.c_str(), &st) != 0) return errno == EACCES ? AccessDenied : PathNotFound;
  if (!S_ISDIR(st.st_mode)) return PathNotFound;
  if (access(target.c_str(), X_OK) != 0) return AccessDenied;
  current_ = target;
  return Ok;
}

std::string Dos::PathOf(const std::string& name) const { return Resolve(Join(current_, name)); }

int Dos::OpenRead(const std::string& name, std::size_t recordSize, RecordFile& file) {
  assert(recordSize > 0);
  file.Discard();
  if (name.empty()) return FileNotFound;
  std::string path = PathOf(name);
  // Non-blocking, so that a FIFO cannot hang the open; it is refused just below.
  if (int err = faults_.Take(DosFault::OpenRead)) return OpenCode(Note(err), path);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return OpenCode(Note(errno), path);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Note(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    close(fd);
    return AccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd_ = fd;
  file.recordSize_ = recordSize;
  file.faults_ = &faults_;
  file.lastError_ = &lastError_;
  return Ok;
}

std::optional<std::int64_t> Dos::OwnFileTime(const std::string& name) const {
  struct stat st {};
  if (name.empty() || lstat(PathOf(name).c_str(), &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtime);
}

int Dos::OpenOwnRead(const std::string& name, std::size_t recordSize, RecordFile& file) {
  assert(recordSize > 0);
  file.Discard();
  if (name.empty()) return FileNotFound;
  std::string path = PathOf(name);
  if (int err = faults_.Take(DosFault::OpenRead)) return OpenCode(Note(err), path);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return OpenCode(Note(errno), path);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    Note(EACCES);
    close(fd);
    return AccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd_ = fd;
  file.recordSize_ = recordSize;
  file.faults_ = &faults_;
  file.lastError_ = &lastError_;
  return Ok;
}

int Dos::DeleteOwn(const std::string& name) {
  if (!OwnFileTime(name)) return AccessDenied;
  return Delete(name);
}

int Dos::Create(const std::string& name, std::size_t recordSize, RecordFile& file) {
  assert(recordSize > 0);
  file.Discard();
  if (name.empty()) return FileNotFound;
  const int rc = file.BeginReplacing(PathOf(name), &faults_, &lastError_);
  if (rc != Ok) {
    file.Discard();
    return rc;
  }
  file.recordSize_ = recordSize;
  return Ok;
}

int Dos::WriteFile(const std::string& name, const void* data, std::size_t size) {
  RecordFile file;
  int rc = Create(name, size > 0 ? size : 1, file);
  if (rc == Ok && size > 0) rc = file.Write(data);
  if (rc == Ok) rc = file.Close();
  return rc;
}

bool Dos::Exists(const std::string& name) const {
  if (name.empty()) return false;
  struct stat st {};
  return stat(PathOf(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::int64_t> Dos::ModifiedTime(const std::string& name) const {
  struct stat st {};
  if (name.empty() || stat(PathOf(name).c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtime);
}

int Dos::FindFiles(const std::string& pattern, std::vector<FoundFile>& found) const {
  found.clear();
  std::string dir = current_;
  std::string namePattern = pattern;
  if (auto slash = pattern.rfind('/'); slash != std::string::npos) {
    dir = PathOf(slash == 0 ? "/" : pattern.substr(0, slash));
    namePattern = pattern.substr(slash + 1);
  }
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return DosCode(errno, Doing::Directory);
  int code = Ok;
  for (;;) {
    errno = 0;
    dirent* e = readdir(d);
    if (e == nullptr) {
      if (errno != 0) code = DosCode(errno, Doing::Read);
      break;
    }
    if (e->d_name[0] == '.' || !MatchesDosPattern(namePattern, e->d_name)) continue;
    struct stat st {};
    if (fstatat(dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    found.push_back({e->d_name, static_cast<std::uint64_t>(st.st_size), false});
  }
  closedir(d);
  return code;
}

int Dos::Delete(const std::string& name) {
  if (name.empty()) return FileNotFound;
  std::string path = PathOf(name);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return OpenCode(errno, path);
  if (S_ISDIR(st.st_mode)) return AccessDenied;
  if (unlink(path.c_str()) != 0) return OpenCode(errno, path);
  return Ok;
}

int Dos::Rename(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return FileNotFound;
  std::string source = PathOf(from);
  std::string target = PathOf(to);
  struct stat st {};
  if (lstat(source.c_str(), &st) != 0) return OpenCode(errno, source);
  if (S_ISDIR(st.st_mode)) return AccessDenied;
  // PathOf found any name differing only in case, so a case-only rename is refused too, as
  // it would be where names have no case.
  if (lstat(target.c_str(), &st) == 0) return AccessDenied;
  if (!IsDirectory(DirName(target))) return PathNotFound;
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return Ok;
  if (errno != EINVAL && errno != ENOSYS) return OpenCode(errno, target);
  // The file system cannot refuse to replace by itself; a hard link can.
  if (link(source.c_str(), target.c_str()) == 0) {
    unlink(source.c_str());
    return Ok;
  }
  if (errno != EPERM && errno != ENOTSUP) return OpenCode(errno, target);
  // No hard links either (FAT): checked above, a race here can only be another program's.
  if (rename(source.c_str(), target.c_str()) != 0) return OpenCode(errno, target);
  return Ok;
}

int Dos::Copy(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return FileNotFound;
  std::string source = PathOf(from);
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (in < 0) return OpenCode(errno, source);
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return AccessDenied;
  }
  fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
  RecordFile out;
  int code = Create(to, 1, out);
  std::vector<unsigned char> buffer(64 * 1024);
  while (code == Ok) {
    ssize_t n = 0;
    if (int err = faults_.Take(DosFault::CopyRead)) {
      errno = err;
      n = -1;
    } else {
      n = read(in, buffer.data(), buffer.size());
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      code = DosCode(errno, Doing::Read);
      break;
    }
    if (n == 0) break;
    code = out.WriteBytes(buffer.data(), static_cast<std::size_t>(n));
  }
  close(in);
  if (code == Ok) return out.Close();
  return code;  // out's destructor discards the partial copy
}

bool Dos::DiskSpace(std::uint64_t& total, std::uint64_t& free) const {
  struct statvfs fs {};
  if (statvfs(current_.c_str(), &fs) != 0) return false;
  total = static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize;
  free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  return true;
}

std::string Dos::GetEnv(const std::string& name) const { return env_(name); }

std::uint64_t Dos::FreeMemory() const {
  std::optional<std::uint64_t> available;
  if (std::ifstream meminfo{"/proc/meminfo"}) {
    std::stringstream text;
    text << meminfo.rdbuf();
    available = MemAvailableOf(text.str());
  }
  if (!available) {
    long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    available = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) *
                                                static_cast<std::uint64_t>(pageSize)
                                          : 0;
  }
  // What the machine has free is more than this process may take when it is limited.
  const std::uint64_t free = Clamp(Clamp(*available, RLIMIT_AS), RLIMIT_DATA);
  const std::uint64_t limit = memoryLimit_.load();
  return limit != 0 ? std::min(free, limit) : free;
}

std::uint64_t Dos::LargestFreeBlock() const {
  // Virtual memory has no fragmentation to speak of: one block can take all that is free,
  // up to the largest object size.
  return std::min<std::uint64_t>(FreeMemory(),
                                 static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()));
}

std::string Dos::ProgramHome() const {
  if (auto home = GetEnv("TALVO_HOME"); !home.empty()) return StripTrailingSeparators(home);
  // A relative XDG_DATA_HOME is to be ignored, as the base directory rules say.
  if (auto data = GetEnv("XDG_DATA_HOME"); !data.empty() && data[0] == '/')
    return Join(StripTrailingSeparators(data), "talvo");
  if (auto home = GetEnv("HOME"); !home.empty())
    return Join(StripTrailingSeparators(home), ".local/share/talvo");
  return "";
}

void TakeFileSizeLimitAsWriteError() { std::signal(SIGXFSZ, SIG_IGN); }

std::string WithSeparator(std::string dir) {
  if (dir.empty() || dir.back() != Dos::kSeparator) dir += Dos::kSeparator;
  return dir;
}

}  // namespace talvo
