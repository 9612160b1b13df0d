// DOS services on the host file system: files read and written as one fixed-size record with
// DOS error codes, a current directory held here (never the process's), case-insensitive
// wildcard search, disk space, the environment and free memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvo {

// The DOS and runtime error codes the program reports (errno is mapped onto these).
namespace dos_error {
inline constexpr int Ok = 0, FileNotFound = 2, PathNotFound = 3, TooManyOpenFiles = 4,
                     AccessDenied = 5, InvalidHandle = 6, NotEnoughMemory = 8,
                     InvalidDrive = 15, NoMoreFiles = 18, DiskRead = 100, DiskWrite = 101,
                     FileNotOpen = 103;
}

// One file opened by Dos::OpenRead or Dos::Create.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();  // closes; a created file that was not closed successfully is discarded

  bool IsOpen() const { return fd_ >= 0; }
  // Reads one record; DiskRead (100) when less than a whole record is left.
  int Read(void* record);
  // Writes one record; DiskWrite (101) on a short write or a full disk.
  int Write(const void* record);
  // Closes. A created file is flushed to disk and only then renamed over its target, so a
  // failure at any point leaves the old file as it was.
  int Close();

 private:
  friend class Dos;
  int fd_ = -1;
  std::size_t recordSize_ = 0;
  bool failed_ = false;
  std::string tempPath_;    // for a created file: where it is written
  std::string targetPath_;  // and the name it takes on Close
};

struct FoundFile {
  std::string name;  // as the directory spells it
  std::uint64_t size = 0;
  bool directory = false;
};

class Dos {
 public:
  using Environment = std::function<std::string(const std::string& name)>;  // "" when unset

  // Starts in currentDirectory (an absolute path). env defaults to the process environment.
  explicit Dos(std::string currentDirectory, Environment env = {});

  // Absolute, native separators, no trailing separator except for the root.
  const std::string& CurrentDirectory() const { return current_; }
  // Relative to the current directory or absolute; DOS code (PathNotFound when missing).
  int ChangeDirectory(const std::string& path);
  // name resolved against the current directory. When no file of exactly that name exists,
  // an existing one whose name differs only in case is chosen (DOS names are upper case).
  std::string PathOf(const std::string& name) const;

  int OpenRead(const std::string& name, std::size_t recordSize, RecordFile& file);
  int Create(const std::string& name, std::size_t recordSize, RecordFile& file);
  bool Exists(const std::string& name) const;  // a file (not a directory) of that name

  // Files of the current directory matching a DOS wildcard (* and ?), case-insensitively.
  int FindFiles(const std::string& pattern, std::vector<FoundFile>& found) const;
  int Delete(const std::string& name);
  int Rename(const std::string& from, const std::string& to);  // AccessDenied if to exists
  int Copy(const std::string& from, const std::string& to);    // replaces to, atomically

  // Size and free space of the file system holding the current directory; false on failure.
  bool DiskSpace(std::uint64_t& total, std::uint64_t& free) const;
  std::string GetEnv(const std::string& name) const;
  std::uint64_t FreeMemory() const;
  std::uint64_t LargestFreeBlock() const;
  // The program's own directory: $TALVO_HOME, else $XDG_DATA_HOME/talvo, else
  // $HOME/.local/share/talvo.
  std::string ProgramHome() const;

  static constexpr char kSeparator = '/';

 private:
  std::string current_;
  Environment env_;
};

}  // namespace talvo
