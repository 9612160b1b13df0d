// The patch index on disk: one SQLite database (index.sqlite in the program home) holding the
// patch files found (path, size, time), every patch and split dump in them (slot, kind, model,
// name, bytes, content key) and the names the user gave sounds (content key -> name, latest
// wins). WAL mode, prepared statements, writes in the caller's transactions. A file that is
// damaged or no index of ours is renamed aside and a fresh one made; nothing here crashes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/library.h"

struct sqlite3;
struct sqlite3_stmt;

namespace talvo {

inline constexpr const char* kIndexFileName = "index.sqlite";

enum class EntryKind : std::uint8_t { Patch = 0, Split = 1 };

// What the index knows of one file, as it was when it was read.
struct IndexedFile {
  std::int64_t id = 0;
  std::string path;  // absolute
  std::int64_t size = 0;
  std::int64_t mtime = 0;  // nanoseconds since 1970: a rewrite within a second is seen
  bool damaged = false;    // held something that could not be read whole
  std::string problem;     // what, when damaged: "cut short; 2 damaged"
  int romBank = -1;        // 2..9: a backup's copy of that ROM bank of a Matrix-1000
};

// One patch or split of a file.
struct IndexEntry {
  int slot = 0;
  EntryKind kind = EntryKind::Patch;
  std::string model;  // "Matrix-6", "Matrix-1000", or "" when the file does not tell
  std::string name;   // CP437, as the dump spells it (trailing blanks kept)
  std::vector<std::uint8_t> bytes;  // the whole dump
  std::uint64_t key = 0;            // ContentKey of bytes
};

// An entry found by a query, with its file.
struct IndexHit {
  std::string path;
  int slot = 0;
  EntryKind kind = EntryKind::Patch;
  std::string model;
  std::string name;
  std::uint64_t key = 0;
  int romBank = -1;  // of its file
  std::vector<std::uint8_t> bytes;
};

class PatchIndex {
 public:
  ~PatchIndex();
  PatchIndex(const PatchIndex&) = delete;
  PatchIndex& operator=(const PatchIndex&) = delete;

  // Opens the database at path, making it when missing (its folder must be there: a program
  // home that the index made would change where the editor looks for its files). One that is
  // damaged, truncated or another program's is renamed to path.damaged-YYYYMMDD-HHMMSS and a
  // fresh one is made; *notice then says so (else it is cleared). nullptr with *error when
  // no database can be had at all (a folder that cannot be written).
  static std::unique_ptr<PatchIndex> Open(const std::string& path, std::string* notice,
                                          std::string* error);
  // Opens an existing database only to read it; nullptr when there is none or it is not a
  // sound index (nothing is changed or set aside then).
  static std::unique_ptr<PatchIndex> OpenExisting(const std::string& path);
  // home/index.sqlite; "" for no home.
  static std::string PathIn(const std::string& home);

  const std::string& Path() const { return path_; }
  // How long a write waits for another program's (2 s unless set): the editor waits only a
  // moment between keys and tries again at its next slice.
  void SetPatience(int milliseconds);

  // A transaction around many writes; Commit false when it could not be written.
  bool Begin();
  bool Commit();
  void Rollback();

  // Every file the index holds, by path.
  std::vector<IndexedFile> Files();
  std::optional<IndexedFile> FileAt(const std::string& path);
  // Replaces what the index holds of file.path with file and entries.
  bool PutFile(const IndexedFile& file, std::span<const IndexEntry> entries);
  bool ForgetFile(const std::string& path);
  int EntryCount();

  // Names by content key; the latest given wins.
  bool RememberName(std::uint64_t key, const PatchName& name, std::int64_t when);
  std::optional<PatchName> KnownName(std::uint64_t key);

  // Entries whose folded name contains folded text (UTF-8; "" matches all), in file and slot
  // order; at most limit (0: no limit).
  std::vector<IndexHit> Find(const std::string& text, std::size_t limit = 0);
  // The same, of the entries that also pass where, which gets the entry's parameter values:
  // the 126 data bytes of a patch dump as bytes (a negative value as value + 256), none for a
  // split. Every entry of every file is judged, at no more cost a candidate than reading it.
  std::vector<IndexHit> FindByValues(
      const std::string& text, const std::function<bool(std::span<const std::uint8_t>)>& where,
      std::size_t limit = 0);
  // Every entry whose content key is held by entries of more than one file, grouped by key
  // (groups in the order of their first member), file and slot order within a group.
  std::vector<std::vector<IndexHit>> Duplicates();
  // Entries with this content key in files that are a ROM bank, lowest bank and slot first.
  std::vector<IndexHit> RomCopies(std::uint64_t key);
  // Every sound of a ROM bank in the index: content key -> (bank, slot), the lowest first.
  std::map<std::uint64_t, std::pair<int, int>> RomPlaces();

  // A damaged database met after it was opened (a read or write said it is corrupt): the
  // caller sets it aside with Rebuild and scans again.
  bool Damaged() const { return damaged_; }
  // Closes, renames the file aside, makes a fresh one; false when it cannot. *notice as Open.
  bool Rebuild(std::string* notice);

  sqlite3* Handle() { return db_; }

 private:
  PatchIndex() = default;
  bool Connect(bool create);
  bool Prepare();
  void Finalize();
  void Close();
  bool Step(sqlite3_stmt* s);  // SQLITE_ROW -> true, DONE -> false; notes damage
  bool Run(sqlite3_stmt* s);   // a write: true when done
  // The rows of s as hits, at most limit (0: all); s is reset.
  std::vector<IndexHit> Hits(sqlite3_stmt* s, bool withBytes, std::size_t limit = 0);

  std::string path_;
  sqlite3* db_ = nullptr;
  bool damaged_ = false;
  bool readOnly_ = false;
  struct Statements;
  std::unique_ptr<Statements> st_;
};

// Text with its ASCII letters folded to lower case.
std::string FoldName(std::string_view name);
// A dump's name (CP437) as the index searches it: UTF-8, folded.
std::string FoldedNameText(std::string_view cp437);

}  // namespace talvo
