// Bringing the index up to date with the patch files on the disk: .TAV, .TVM, .syx and .mid
// files under the folders given, read by the model's own readers; only files whose size or
// time changed are read again, files gone leave the index, a damaged file is indexed for the
// dumps it holds whole and reported. The work can be done at once (the command line) or in
// slices of a few milliseconds between keys (the editor).
//
// A ROM bank: a file named BANKb.TAV (b = 2..9, any case) is taken for a copy of bank b of a
// Matrix-1000's ROM when it is what `talvo backup` writes: its folder also holds BANK0.TAV,
// BANK1.TAV and MASTER.TVM, and the file holds all 100 patches whole and a Matrix-1000 master.
// A user's own library that happens to be called BANK4.TAV is none.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "index/index_database.h"

namespace talvo {

// What one file holds for the index.
struct FileReading {
  bool damaged = false;
  std::string problem;  // why it is damaged: "cut short", "2 damaged" ...
  std::string model;
  std::vector<IndexEntry> entries;
};

// .TAV, .TVM, .syx, .mid (.midi, .smf), in any case.
bool IsPatchFileName(std::string_view name);
// Reads the bytes of the file called name (its extension tells the kind; a .syx that is a MIDI
// file is read as one).
FileReading ReadPatchFile(const std::string& name, std::span<const std::uint8_t> bytes);
// The ROM bank a file is (2..9), -1 for none; siblings: the names in its folder.
int RomBankOf(const std::string& name, const FileReading& reading,
              const std::set<std::string>& foldedSiblings);

struct ScanReport {
  int filesSeen = 0;   // patch files found under the folders
  int filesRead = 0;   // of them, new or changed, and read
  int filesGone = 0;   // left the index
  int entriesRead = 0;  // patches and splits of the files read
  // "path: problem", of the files read and of the damaged ones the index holds unchanged
  std::vector<std::string> damaged;
  std::vector<std::string> unreadable;  // "path: reason"
  std::vector<std::string> missingRoots;  // folders given that are not there
};

class IndexScanner {
 public:
  explicit IndexScanner(PatchIndex& index) : index_(index) {}
  // A folder to bring up to date, with its subfolders (hidden ones skipped).
  void AddFolder(const std::string& dir);
  // One file that was written or read: read again when it changed.
  void AddFile(const std::string& path);
  // Works until timeUp() says so (checked between files) or nothing is left, in one
  // transaction; true while work is left. A damaged database stops the work (index Damaged()).
  bool Step(const std::function<bool()>& timeUp);
  bool Busy() const { return !folders_.empty() || !files_.empty() || !sweeps_.empty(); }
  const ScanReport& Report() const { return report_; }
  ScanReport TakeReport();

 private:
  struct Pending {
    std::string path;
    std::string root;  // the folder given that it was found under; "" for a single file
  };
  void ListFolder(const std::string& dir, const std::string& root);
  void CheckFile(const Pending& file);
  void Sweep(const std::string& root);
  void LoadKnown();
  const std::set<std::string>& Siblings(const std::string& dir);

  PatchIndex& index_;
  std::deque<std::pair<std::string, std::string>> folders_;  // still to list, and their root
  std::deque<Pending> files_;        // still to look at
  std::deque<std::string> sweeps_;   // folders listed whose gone files are still to forget
  std::map<std::string, std::set<std::string>> seen_;  // per root: the paths found
  std::map<std::string, std::set<std::string>> siblings_;  // folded names per folder
  std::map<std::string, IndexedFile> known_;  // what the index held, loaded at first need
  bool knownLoaded_ = false;
  ScanReport report_;
};

// Every folder at once, in one transaction; false when the database is damaged meanwhile.
bool ScanFolders(PatchIndex& index, const std::vector<std::string>& dirs, ScanReport& report);

}  // namespace talvo
