/*
 * Keeps the patches and splits of the library's files, and the names given to contents, in an
 * SQLite database loaded at run time. Open checks the file, creates or migrates the layout and
 * prepares the statements; a file it cannot use is renamed aside and a new one made. PutFile
 * writes a file's row, its entries and a scan blob that repeats them in compact form. Find reads
 * the entries, FindByValues the blobs. Statements are shared between calls, so each use ends in a
 * reset, and damage met on the way is left in damaged_ for the caller to act on.
 */
#include "index/index_database.h"

#include "platform/cp437.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <type_traits>

namespace talvo {
namespace {

namespace fs = std::filesystem;

// The calls made of SQLite, found in it once it is loaded: when an index is first opened, so
// the commands that use none (info, convert, ...) start without it.
struct SqliteCalls {
  // Each pointer takes its type from SQLite's own declaration, so calls through it are checked
  // like direct ones. A call added here needs its line in LoadSqlite too: without it the pointer
  // stays null and nothing reports it.
  decltype(&sqlite3_bind_blob) bind_blob;
  decltype(&sqlite3_bind_int) bind_int;
  decltype(&sqlite3_bind_int64) bind_int64;
  decltype(&sqlite3_bind_text) bind_text;
  decltype(&sqlite3_busy_timeout) busy_timeout;
  decltype(&sqlite3_changes) changes;
  decltype(&sqlite3_close) close;
  decltype(&sqlite3_column_blob) column_blob;
  decltype(&sqlite3_column_bytes) column_bytes;
  decltype(&sqlite3_column_int) column_int;
  decltype(&sqlite3_column_int64) column_int64;
  decltype(&sqlite3_column_text) column_text;
  decltype(&sqlite3_errmsg) errmsg;
  decltype(&sqlite3_exec) exec;
  decltype(&sqlite3_finalize) finalize;
  decltype(&sqlite3_get_autocommit) get_autocommit;
  decltype(&sqlite3_last_insert_rowid) last_insert_rowid;
  decltype(&sqlite3_open_v2) open_v2;
  decltype(&sqlite3_prepare_v2) prepare_v2;
  decltype(&sqlite3_prepare_v3) prepare_v3;
  decltype(&sqlite3_reset) reset;
  decltype(&sqlite3_step) step;
};

// SQLite's calls, or null when it cannot be loaded (then no index can be opened).
const SqliteCalls* LoadSqlite() {
  // The static runs its initialiser once, so a failed load is remembered as well and not tried
  // again in this process.
  static const std::optional<SqliteCalls> calls = []() -> std::optional<SqliteCalls> {
    // The handle is not closed after a full load, since the pointers must stay valid until the
    // process ends.
    void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    SqliteCalls c{};
    bool all = true;
    // Casts the symbol to the type of the field it fills. One missing symbol clears all, so a
    // library without prepare_v3, say, counts as no SQLite at all instead of failing at the first
    // call.
    auto find = [&](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
      all = all && call != nullptr;
    };
    find(c.bind_blob, "sqlite3_bind_blob");
    find(c.bind_int, "sqlite3_bind_int");
    find(c.bind_int64, "sqlite3_bind_int64");
    find(c.bind_text, "sqlite3_bind_text");
    find(c.busy_timeout, "sqlite3_busy_timeout");
    find(c.changes, "sqlite3_changes");
    find(c.close, "sqlite3_close");
    find(c.column_blob, "sqlite3_column_blob");
    find(c.column_bytes, "sqlite3_column_bytes");
    find(c.column_int, "sqlite3_column_int");
    find(c.column_int64, "sqlite3_column_int64");
    find(c.column_text, "sqlite3_column_text");
    find(c.errmsg, "sqlite3_errmsg");
    find(c.exec, "sqlite3_exec");
    find(c.finalize, "sqlite3_finalize");
    find(c.get_autocommit, "sqlite3_get_autocommit");
    find(c.last_insert_rowid, "sqlite3_last_insert_rowid");
    find(c.open_v2, "sqlite3_open_v2");
    find(c.prepare_v2, "sqlite3_prepare_v2");
    find(c.prepare_v3, "sqlite3_prepare_v3");
    find(c.reset, "sqlite3_reset");
    find(c.step, "sqlite3_step");
    if (!all) return std::nullopt;
    return c;
  }();
  return calls ? &*calls : nullptr;
}

// The calls, once loaded: every way to a database goes through Open or OpenExisting, which
// load them first.
const SqliteCalls& Sq() { return *LoadSqlite(); }

constexpr const char* kNoSqlite =
    "the patch index needs SQLite (libsqlite3.so.0), which cannot be loaded";

// PRAGMA application_id of our databases ("TALV"), and the layout they hold. A database with
// another id or version is another program's or an older layout's: it is set aside, not read.
constexpr int kApplicationId = 0x54414C56;
// Goes up with any change to kSchema. Open migrates version 1 and sets other versions aside, while
// OpenExisting takes this one only.
constexpr int kSchemaVersion = 2;

// Deleting a file's row takes its entries along by the cascade, and the delete trigger then takes
// their pieces out of entry_names. That table holds no text of its own (content='entries'), so the
// trigger must hand it the very fold that was indexed. The names table refers to no file, so a
// name outlives the files its content was found in.
constexpr const char* kSchema = R"sql(
CREATE TABLE files(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  size INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  damaged INTEGER NOT NULL DEFAULT 0,
  problem TEXT NOT NULL DEFAULT '',
  rom_bank INTEGER NOT NULL DEFAULT -1,
  scan BLOB NOT NULL DEFAULT x'');
CREATE TABLE entries(
  id INTEGER PRIMARY KEY,
  file INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  slot INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  fold TEXT NOT NULL,
  key INTEGER NOT NULL,
  model TEXT NOT NULL,
  name BLOB NOT NULL,
  bytes BLOB NOT NULL,
  UNIQUE(file, kind, slot));
CREATE INDEX entries_by_key ON entries(key);
-- The names by their three-letter pieces: a search for a part of a name reads only the
-- entries that hold it, not every dump.
CREATE VIRTUAL TABLE entry_names USING fts5(fold, content='entries', content_rowid='id',
                                            tokenize='trigram');
CREATE TRIGGER entries_named AFTER INSERT ON entries BEGIN
  INSERT INTO entry_names(rowid, fold) VALUES(new.id, new.fold);
END;
CREATE TRIGGER entries_unnamed AFTER DELETE ON entries BEGIN
  INSERT INTO entry_names(entry_names, rowid, fold) VALUES('delete', old.id, old.fold);
END;
CREATE TABLE names(
  key INTEGER PRIMARY KEY,
  name BLOB NOT NULL,
  given INTEGER NOT NULL);
)sql";

// The first columns every hit query selects, in this order.
constexpr const char* kHitColumns =
    "f.path, e.slot, e.kind, e.model, e.name, e.key, f.rom_bank, e.bytes";

// SQLite's integers are signed, so a key with its top bit set is stored as a negative number:
// 0xFFFFFFFFFFFFFFFF becomes -1. Hits and RomPlaces cast it back, and no bit is lost.
std::int64_t AsSigned(std::uint64_t key) { return static_cast<std::int64_t>(key); }

// A file's entries as a search with conditions reads them: one record an entry, in kind and
// slot order: kind, slot, the entry's row id (8 bytes, low first), the length of the folded
// name, the folded name, the number of parameter bytes (kPatchValueBytes for a patch, 0 for
// a split) and those bytes. Reading one
// blob a file instead of one row an entry keeps such a search over 100 000 patches within
// milliseconds: the rows of the candidates would be found one by one.
constexpr std::size_t kPatchValueBytes = 126;

// Adds to the end only, so the callers must bring the entries in kind and slot order. A row id of
// 258 is written as 2, 1 and six zeros.
void AppendScanRecord(std::string& scan, EntryKind kind, int slot, std::int64_t id,
                      std::string_view fold, std::span<const std::uint8_t> bytes) {
  scan += static_cast<char>(kind);
  scan += static_cast<char>(slot & 0xFF);
  for (int b = 0; b < 8; ++b) scan += static_cast<char>((static_cast<std::uint64_t>(id) >> (8 * b)) & 0xFF);
  // The length has one byte to itself, so a longer name is cut to 255 bytes; FindByValues does not
  // see the rest.
  fold = fold.substr(0, 255);
  scan += static_cast<char>(fold.size());
  scan += fold;
  // A patch whose dump has another size gets no values, like a split, so nothing is read past its
  // end. Value b is read at kPatchParamOffset + 2 * b, so value 3 lies 6 bytes in.
  if (kind == EntryKind::Patch && bytes.size() == kPatchDumpSize) {
    scan += static_cast<char>(kPatchValueBytes);
    for (std::size_t b = 0; b < kPatchValueBytes; ++b)
      scan += static_cast<char>(ReadDataByte(bytes, kPatchParamOffset + 2 * b) & 0xFF);
  } else {
    scan += '\0';
  }
}

// One record of a scan blob, or nullopt at its end or where it is not whole.
struct ScanRecord {
  // The views point into the blob they were read from and last only until the statement that gave
  // it is stepped or reset.
  std::int64_t id;
  std::string_view fold;
  std::span<const std::uint8_t> values;
};
// Moves scan past the record only when the record is whole, so a blob that breaks off ends the
// walk instead of being read beyond its end. With a name of 5 bytes and 126 values a record takes
// 11 + 5 + 1 + 126 = 143 bytes. Kind and slot are passed over: the entry's row has them.
std::optional<ScanRecord> NextScanRecord(std::span<const std::uint8_t>& scan) {
  constexpr std::size_t kHead = 11;  // kind, slot, id, fold length
  if (scan.size() < kHead) return std::nullopt;
  std::uint64_t id = 0;
  // The id was written low byte first, so it is put together from its last byte down.
  for (int b = 7; b >= 0; --b) id = (id << 8) | scan[2 + static_cast<std::size_t>(b)];
  ScanRecord r{static_cast<std::int64_t>(id), {}, {}};
  const std::size_t foldSize = scan[10];
  // The extra 1 is the byte with the number of values, which must be there before it is read
  // below.
  if (scan.size() < kHead + foldSize + 1) return std::nullopt;
  r.fold = std::string_view(reinterpret_cast<const char*>(scan.data() + kHead), foldSize);
  const std::size_t valueSize = scan[kHead + foldSize];
  if (scan.size() < kHead + 1 + foldSize + valueSize) return std::nullopt;
  r.values = scan.subspan(kHead + 1 + foldSize, valueSize);
  scan = scan.subspan(kHead + 1 + foldSize + valueSize);
  return r;
}

// Extended result codes keep the primary code in their low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xFF
// is 11, SQLITE_CORRUPT. A locked database or a full disk is not damage and must not cost the user
// the file.
bool IsDamage(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

// Why the file at path cannot be an index of ours, judged from its first 100 bytes and its
// size before SQLite reads it; "" when it may be (or is empty or missing).
std::string HeaderFault(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_size == 0) return "";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "";  // SQLite reports what is wrong with it
  unsigned char h[100] = {};
  const std::size_t got = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  // The 16 bytes compared include the zero that ends the text, which is part of the file format's
  // mark.
  if (got < sizeof h || std::memcmp(h, "SQLite format 3", 16) != 0) return "not a database";
  // The page size stands high byte first in two bytes, where 65536 does not fit; the format writes
  // it as 1.
  std::uint64_t pageSize = (std::uint64_t{h[16]} << 8) | h[17];
  if (pageSize == 1) pageSize = 65536;
  const std::uint64_t pages = (std::uint64_t{h[28]} << 24) | (std::uint64_t{h[29]} << 16) |
                              (std::uint64_t{h[30]} << 8) | h[31];
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return "not a database";
  // The header's page count must fit in the file: 10 pages of 4096 bytes need 40960, and a shorter
  // file has lost its end. A longer one passes.
  if (pages * pageSize > static_cast<std::uint64_t>(st.st_size)) return "cut short";
  return "";
}

// In UTC, so a change of the local clock's zone does not upset the order of the names.
std::string StampNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Renames path (and its -wal and -shm files) aside; the new name, "" when it failed.
std::string SetAside(const std::string& path) {
  // A name already taken, as by a second file set aside within the same second, gets -2, then -3
  // and so on, so that no earlier copy is overwritten.
  std::string aside = path + ".damaged-" + StampNow();
  std::error_code ec;
  for (int n = 2; fs::exists(aside, ec); ++n)
    aside = path + ".damaged-" + StampNow() + "-" + std::to_string(n);
  if (fs::exists(path, ec)) {
    fs::rename(path, aside, ec);
    if (ec) return "";
  }
  // SQLite finds these two by the database's name, so left in place they would be taken for the
  // new file's. Moved under the new name they stay with the old database, whose last writes may
  // still be in the -wal file.
  for (const char* extra : {"-wal", "-shm"}) {
    if (fs::exists(path + extra, ec)) fs::rename(path + extra, aside + extra, ec);
  }
  return aside;
}

}  // namespace

// Prepared once for a connection and finalized by Finalize. A new statement must also go into All,
// or it stays open and sqlite3_close refuses to close the connection.
struct PatchIndex::Statements {
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;
  sqlite3_stmt* files = nullptr;
  sqlite3_stmt* fileAt = nullptr;
  sqlite3_stmt* putFile = nullptr;
  sqlite3_stmt* clearEntries = nullptr;
  sqlite3_stmt* putEntry = nullptr;
  sqlite3_stmt* forget = nullptr;
  sqlite3_stmt* count = nullptr;
  sqlite3_stmt* remember = nullptr;
  sqlite3_stmt* known = nullptr;
  sqlite3_stmt* findAll = nullptr;
  sqlite3_stmt* findText = nullptr;
  sqlite3_stmt* findPieces = nullptr;
  sqlite3_stmt* duplicates = nullptr;
  sqlite3_stmt* romCopies = nullptr;
  sqlite3_stmt* putScan = nullptr;
  sqlite3_stmt* scanFiles = nullptr;
  sqlite3_stmt* entryAt = nullptr;
  std::vector<sqlite3_stmt**> All() {
    return {&begin,  &commit, &rollback, &files,    &fileAt,   &putFile,    &clearEntries, &putEntry,
            &forget, &count,  &remember, &known,    &findAll,  &findText,   &findPieces, &duplicates,   &romCopies,
            &putScan, &scanFiles, &entryAt};
  }
};

// Changes ASCII letters only, so the bytes of longer UTF-8 characters stay whole. Stored names and
// search texts must go through the same folding, or they would not meet.
std::string FoldName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Converts before folding, so the index holds UTF-8. Find and FindByValues only fold their text,
// which must therefore come in as UTF-8 already.
std::string FoldedNameText(std::string_view cp437) { return FoldName(Cp437ToUtf8(cp437)); }

PatchIndex::~PatchIndex() { Close(); }

std::string PatchIndex::PathIn(const std::string& home) {
  if (home.empty()) return "";
  return (fs::path(home) / kIndexFileName).string();
}

// Finalizing a null statement does nothing, so this also serves after a Prepare that stopped half
// way.
void PatchIndex::Finalize() {
  if (!st_) return;
  for (sqlite3_stmt** s : st_->All()) {
    Sq().finalize(*s);
    *s = nullptr;
  }
}

// The statements go first, since SQLite keeps a connection open while it has any. With both
// members empty nothing is called, so a second Close does no harm.
void PatchIndex::Close() {
  Finalize();
  if (db_) Sq().close(db_);
  db_ = nullptr;
}

bool PatchIndex::Connect(bool create) {
  damaged_ = false;
  const int flags = readOnly_ ? SQLITE_OPEN_READONLY
                              : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  // SQLite usually hands out a handle even when opening fails, so db_ may be set here and is left
  // for Close. NOMUTEX leaves out the connection's own lock: only one thread at a time may use it.
  if (Sq().open_v2(path_.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    return false;
  Sq().busy_timeout(db_, 2000);  // the editor and a command line may meet
  // Lets SQLite read up to 256 MB of the file through a memory map. The result is not looked at,
  // as the index works without it.
  Sq().exec(db_, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
  return true;
}

// Replaces st_ without finalizing what it held, so Close or Finalize must come before a second
// call.
bool PatchIndex::Prepare() {
  st_ = std::make_unique<Statements>();
  const std::string hit = kHitColumns;
  // Pairs the place of each statement with its text for the loop below. Updating on a conflict, in
  // place of replacing the row, keeps a known file's id; its entries point to that id.
  const std::map<sqlite3_stmt**, std::string> sql{
      {&st_->begin, "BEGIN IMMEDIATE"},
      {&st_->commit, "COMMIT"},
      {&st_->rollback, "ROLLBACK"},
      {&st_->files, "SELECT id, path, size, mtime, damaged, rom_bank, problem FROM files ORDER BY path"},
      {&st_->fileAt, "SELECT id, path, size, mtime, damaged, rom_bank, problem FROM files WHERE path = ?1"},
      {&st_->putFile,
       "INSERT INTO files(path, size, mtime, damaged, rom_bank, problem) "
       "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(path) DO UPDATE SET size = ?2, mtime = ?3, "
       "damaged = ?4, rom_bank = ?5, problem = ?6 "
       "RETURNING id"},
      {&st_->clearEntries, "DELETE FROM entries WHERE file = ?1"},
      {&st_->putEntry,
       "INSERT OR IGNORE INTO entries(file, slot, kind, fold, key, model, name, bytes) "
       "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
      {&st_->forget, "DELETE FROM files WHERE path = ?1"},
      {&st_->count, "SELECT count(*) FROM entries"},
      {&st_->remember,
       "INSERT INTO names(key, name, given) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(key) DO UPDATE SET name = ?2, given = ?3"},
      {&st_->known, "SELECT name FROM names WHERE key = ?1"},
      {&st_->findAll, "SELECT " + hit + " FROM entries e JOIN files f ON f.id = e.file "
                      "ORDER BY f.path, e.kind, e.slot"},
      {&st_->findText, "SELECT " + hit + " FROM entries e JOIN files f ON f.id = e.file "
                       "WHERE e.fold LIKE ?1 ESCAPE '\\' ORDER BY f.path, e.kind, e.slot"},
      // As a list of entries: a join would not hand the text to the pieces' index.
      {&st_->findPieces, "SELECT " + hit + " FROM entries e JOIN files f ON f.id = e.file "
                         "WHERE e.id IN (SELECT rowid FROM entry_names WHERE entry_names MATCH ?1) "
                         "ORDER BY f.path, e.kind, e.slot"},
      {&st_->duplicates,
       "SELECT " + hit + " FROM entries e JOIN files f ON f.id = e.file WHERE e.key IN "
       "(SELECT key FROM entries GROUP BY key HAVING count(DISTINCT file) > 1) "
       "ORDER BY e.key, f.path, e.kind, e.slot"},
      {&st_->putScan, "UPDATE files SET scan = ?2 WHERE id = ?1"},
      {&st_->scanFiles, "SELECT scan FROM files ORDER BY path"},
      {&st_->entryAt, "SELECT " + hit + " FROM entries e JOIN files f ON f.id = e.file "
                      "WHERE e.id = ?1"},
      {&st_->romCopies, "SELECT " + hit + " FROM entries e JOIN files f ON f.id = e.file "
                        "WHERE e.key = ?1 AND f.rom_bank >= 0 ORDER BY f.rom_bank, e.slot"},
  };
  for (const auto& [slot, text] : sql) {
    const int rc = Sq().prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, slot,
                                      nullptr);
    if (rc != SQLITE_OK) {
      // Lets Open tell a damaged file from one that has our id but not our tables.
      if (IsDamage(rc)) damaged_ = true;
      return false;
    }
  }
  return true;
}

namespace {

// Gives the first column of the first row, or -1. A query without a row leaves SQLITE_DONE in rc,
// so it counts as a failure too. SQLite reads little of a file when opening it, so damage often
// shows here first.
int PragmaInt(sqlite3* db, const char* sql, int* rc) {
  sqlite3_stmt* s = nullptr;
  int value = -1;
  *rc = Sq().prepare_v2(db, sql, -1, &s, nullptr);
  if (*rc == SQLITE_OK) {
    *rc = Sq().step(s);
    if (*rc == SQLITE_ROW) {
      value = Sq().column_int(s, 0);
      *rc = SQLITE_OK;
    }
  }
  Sq().finalize(s);
  return value;
}

// The first layout had no scan blobs: they are made from the entries it holds, so that the
// names the user gave, kept in it, are not set aside with it.
bool MigrateFromFirstLayout(sqlite3* db) {
  // Everything from here to the COMMIT is one transaction: a failure on the way leaves the first
  // layout as it was.
  if (Sq().exec(db, "BEGIN IMMEDIATE; ALTER TABLE files ADD COLUMN scan BLOB NOT NULL "
                       "DEFAULT x''",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    Sq().exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  sqlite3_stmt* files = nullptr;
  sqlite3_stmt* entries = nullptr;
  sqlite3_stmt* put = nullptr;
  // The chain stops at the first failure; the statements behind it stay null and can still be
  // finalized.
  bool ok = Sq().prepare_v2(db, "SELECT id FROM files", -1, &files, nullptr) == SQLITE_OK &&
            Sq().prepare_v2(db, "SELECT kind, slot, fold, bytes, id FROM entries "
                                   "WHERE file = ?1 ORDER BY kind, slot", -1, &entries,
                               nullptr) == SQLITE_OK &&
            Sq().prepare_v2(db, "UPDATE files SET scan = ?2 WHERE id = ?1", -1, &put,
                               nullptr) == SQLITE_OK;
  // Writes to the table it is walking, but only to the scan column of the current row, which moves
  // no row of the walk. A file without entries gets an empty blob.
  while (ok && Sq().step(files) == SQLITE_ROW) {
    const std::int64_t id = Sq().column_int64(files, 0);
    std::string scan;
    Sq().bind_int64(entries, 1, id);
    while (Sq().step(entries) == SQLITE_ROW) {
      const auto* fold = reinterpret_cast<const char*>(Sq().column_text(entries, 2));
      const auto* bytes = static_cast<const std::uint8_t*>(Sq().column_blob(entries, 3));
      AppendScanRecord(scan, static_cast<EntryKind>(Sq().column_int(entries, 0)),
                       Sq().column_int(entries, 1), Sq().column_int64(entries, 4),
                       fold ? fold : "",
                       std::span(bytes, static_cast<std::size_t>(Sq().column_bytes(entries, 3))));
    }
    // SQLite refuses new bindings on a statement that was stepped and not reset, so the next
    // file's id could not be bound.
    Sq().reset(entries);
    Sq().bind_int64(put, 1, id);
    Sq().bind_blob(put, 2, scan.data(), static_cast<int>(scan.size()), SQLITE_TRANSIENT);
    ok = Sq().step(put) == SQLITE_DONE;
    Sq().reset(put);
  }
  // Finalized before the transaction ends, as the walk over files is still open when a write
  // failed.
  Sq().finalize(files);
  Sq().finalize(entries);
  Sq().finalize(put);
  // The version changes in the same transaction as the blobs, so version 2 is seen only where all
  // of them are written.
  const std::string done = "PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT";
  if (!ok || Sq().exec(db, done.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    Sq().exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

}  // namespace

// Makes two rounds at most. A fault in the first sets the file aside, and the second finds no file
// and creates one. Errors that do not speak against the file, such as a lock held by another
// process, return at once and leave it in place.
std::unique_ptr<PatchIndex> PatchIndex::Open(const std::string& path, std::string* notice,
                                             std::string* error) {
  if (notice) notice->clear();
  if (!LoadSqlite()) {
    // Not the file's fault: it is left as it is.
    if (error) *error = kNoSqlite;
    return nullptr;
  }
  std::unique_ptr<PatchIndex> index(new PatchIndex);
  index->path_ = path;
  std::error_code ec;
  // Checked first, because a missing folder would otherwise show up as a file that cannot be
  // opened and be treated as a fault of the file. A bare file name has no parent and passes.
  if (fs::path(path).has_parent_path() && !fs::is_directory(fs::path(path).parent_path(), ec)) {
    if (error) *error = fs::path(path).parent_path().string() + ": no such folder";
    return nullptr;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string fault = HeaderFault(path);
    if (fault.empty()) {
      if (!index->Connect(true)) {
        fault = "cannot be opened";
      } else {
        int rc = SQLITE_OK;
        // Id 0, version 0 and no tables together mean a new or empty file. A foreign database
        // often has id 0 as well, and its tables are what tell it apart.
        const int app = PragmaInt(index->db_, "PRAGMA application_id", &rc);
        const int version = rc == SQLITE_OK ? PragmaInt(index->db_, "PRAGMA user_version", &rc) : -1;
        const int tables = rc == SQLITE_OK
                               ? PragmaInt(index->db_, "SELECT count(*) FROM sqlite_master", &rc)
                               : -1;
        if (rc != SQLITE_OK) {
          fault = IsDamage(rc) ? "damaged" : "";
          if (fault.empty()) {
            // The message belongs to the connection, so it is copied before the return destroys
            // index and closes it.
            if (error) *error = path + ": " + Sq().errmsg(index->db_);
            return nullptr;
          }
        } else if (app == 0 && version == 0 && tables == 0) {
          // A new file: the layout goes in, WAL first so that every later write is in it.
          const std::string create = "PRAGMA journal_mode=WAL; BEGIN; " + std::string(kSchema) +
                                     "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                     "; PRAGMA user_version=" + std::to_string(kSchemaVersion) +
                                     "; COMMIT;";
          if (Sq().exec(index->db_, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            if (error) *error = path + ": " + Sq().errmsg(index->db_);
            return nullptr;
          }
        } else if (app != kApplicationId) {
          fault = "another program's database";
        } else if (version == 1) {
          // Brought up to date in place, as a new index would start without the names the user
          // gave.
          if (!MigrateFromFirstLayout(index->db_)) fault = "an index that could not be brought up to date";
        } else if (version != kSchemaVersion) {
          fault = "an index of another layout";
        }
        if (fault.empty()) {
          // Foreign keys are off by default and set for each connection; without them a forgotten
          // file would leave its entries behind. With WAL, synchronous=NORMAL may lose the last
          // commits in a power cut but does not damage the database.
          Sq().exec(index->db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                       "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
          if (index->Prepare()) return index;
          fault = index->damaged_ ? "damaged" : "not an index of ours";
        }
      }
    }
    // Closed before the file is renamed, so that no connection goes on writing to the copy set
    // aside.
    index->Close();
    // A file made anew that fails as well is not set aside: a further round would end the same
    // way.
    if (attempt == 1) break;
    const std::string aside = SetAside(path);
    if (aside.empty()) {
      if (error) *error = path + ": " + fault + ", and cannot be set aside";
      return nullptr;
    }
    if (notice)
      *notice = fs::path(path).filename().string() + " was " + fault + ": set aside as " +
                fs::path(aside).filename().string() + ", a new index is made";
  }
  if (error) *error = path + ": cannot be made";
  return nullptr;
}

// Opens for reading only and changes nothing on disk: it creates, migrates and sets aside no file.
// Whatever is wrong gives nullptr, and an index of the first layout is refused until Open has
// migrated it.
std::unique_ptr<PatchIndex> PatchIndex::OpenExisting(const std::string& path) {
  std::error_code ec;
  // LoadSqlite stands last, so the library is loaded only for a file that may be an index, but
  // before Connect, which calls through it.
  if (path.empty() || !fs::is_regular_file(path, ec) || !HeaderFault(path).empty() ||
      !LoadSqlite())
    return nullptr;
  std::unique_ptr<PatchIndex> index(new PatchIndex);
  index->path_ = path;
  index->readOnly_ = true;
  if (!index->Connect(false)) return nullptr;
  int rc = SQLITE_OK;
  if (PragmaInt(index->db_, "PRAGMA application_id", &rc) != kApplicationId || rc != SQLITE_OK ||
      PragmaInt(index->db_, "PRAGMA user_version", &rc) != kSchemaVersion || rc != SQLITE_OK ||
      !index->Prepare())
    return nullptr;
  return index;
}

// The new index starts empty, and the remembered names too stay behind in the file set aside. When
// this fails db_ is null, and the other methods answer with nothing.
bool PatchIndex::Rebuild(std::string* notice) {
  Close();
  const std::string aside = SetAside(path_);
  if (aside.empty()) return false;
  std::string inner, error;
  std::unique_ptr<PatchIndex> fresh = Open(path_, &inner, &error);
  if (!fresh) return false;
  // The new connection moves into this object, so references to it, like the one a scanner was
  // given, stay good. fresh takes over the null handle and the finalized statements, and its
  // destructor has nothing left to close.
  std::swap(db_, fresh->db_);
  std::swap(st_, fresh->st_);
  damaged_ = false;
  if (notice)
    *notice = fs::path(path_).filename().string() + " was damaged: set aside as " +
              fs::path(aside).filename().string() + ", a new index is made";
  return true;
}

// False means the end of the rows or an error; only damaged_ tells damage from a plain end. The
// statement stays open on its row, so the caller reads the columns and then resets it.
bool PatchIndex::Step(sqlite3_stmt* s) {
  const int rc = Sq().step(s);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE && IsDamage(rc)) damaged_ = true;
  return false;
}

// For statements whose rows nobody reads. The reset comes before the result is judged, so a failed
// statement can be bound again as well.
bool PatchIndex::Run(sqlite3_stmt* s) {
  const int rc = Sq().step(s);
  Sq().reset(s);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  if (IsDamage(rc)) damaged_ = true;
  return false;
}

// Replaces the 2000 ms set by Connect: how long a call waits for another connection's lock before
// it fails.
void PatchIndex::SetPatience(int milliseconds) {
  if (db_) Sq().busy_timeout(db_, milliseconds);
}

// BEGIN IMMEDIATE takes the write lock at once, so another writer makes Begin fail, not a
// statement in the middle of the work.
bool PatchIndex::Begin() { return db_ && Run(st_->begin); }
bool PatchIndex::Commit() { return db_ && Run(st_->commit); }
void PatchIndex::Rollback() {
  // After some errors, such as a full disk, SQLite may have rolled back by itself. Autocommit is
  // then on again, and a ROLLBACK would only fail.
  if (db_ && !Sq().get_autocommit(db_)) Run(st_->rollback);
}

namespace {

// The column numbers follow the SELECT lists of files and fileAt, which must stay alike. The text
// columns are NOT NULL, so they are read without a test.
IndexedFile FileRow(sqlite3_stmt* s) {
  IndexedFile f;
  f.id = Sq().column_int64(s, 0);
  f.path = reinterpret_cast<const char*>(Sq().column_text(s, 1));
  f.size = Sq().column_int64(s, 2);
  f.mtime = Sq().column_int64(s, 3);
  f.damaged = Sq().column_int(s, 4) != 0;
  f.romBank = Sq().column_int(s, 5);
  f.problem = reinterpret_cast<const char*>(Sq().column_text(s, 6));
  return f;
}

// SQLite gives a null pointer for a blob of no bytes, and a string cannot be made from that.
std::string BlobText(sqlite3_stmt* s, int column) {
  const void* p = Sq().column_blob(s, column);
  const int n = Sq().column_bytes(s, column);
  return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : "";
}

}  // namespace

std::vector<IndexedFile> PatchIndex::Files() {
  std::vector<IndexedFile> out;
  if (!db_) return out;
  while (Step(st_->files)) out.push_back(FileRow(st_->files));
  // Without the reset the SELECT would keep its read transaction open and hold back the checkpoint
  // of the WAL.
  Sq().reset(st_->files);
  return out;
}

std::optional<IndexedFile> PatchIndex::FileAt(const std::string& path) {
  if (!db_) return std::nullopt;
  Sq().bind_text(st_->fileAt, 1, path.c_str(), -1, SQLITE_TRANSIENT);
  std::optional<IndexedFile> out;
  if (Step(st_->fileAt)) out = FileRow(st_->fileAt);
  Sq().reset(st_->fileAt);
  return out;
}

// Replaces all that is known of the file. It runs several statements and opens no transaction, so
// the caller puts Begin before it and, when it returns false, must roll back or half of the work
// stays.
bool PatchIndex::PutFile(const IndexedFile& file, std::span<const IndexEntry> entries) {
  if (!db_ || readOnly_) return false;
  sqlite3_stmt* p = st_->putFile;
  Sq().bind_text(p, 1, file.path.c_str(), -1, SQLITE_TRANSIENT);
  Sq().bind_int64(p, 2, file.size);
  Sq().bind_int64(p, 3, file.mtime);
  Sq().bind_int(p, 4, file.damaged ? 1 : 0);
  Sq().bind_int(p, 5, file.romBank);
  Sq().bind_text(p, 6, file.problem.c_str(), -1, SQLITE_TRANSIENT);
  // RETURNING gives a row with the file's id, new or old, so this is stepped and read before the
  // reset; Run would lose the row.
  if (!Step(p)) {
    Sq().reset(p);
    return false;
  }
  const std::int64_t id = Sq().column_int64(p, 0);
  Sq().reset(p);
  Sq().bind_int64(st_->clearEntries, 1, id);
  if (!Run(st_->clearEntries)) return false;
  sqlite3_stmt* e = st_->putEntry;
  // Each entry's row id, 0 for one the table passed over (a second entry in one place).
  std::vector<std::int64_t> ids(entries.size(), 0);
  std::vector<std::string> folds(entries.size());
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const IndexEntry& entry = entries[n];
    const std::string& fold = folds[n] = FoldedNameText(entry.name);
    Sq().bind_int64(e, 1, id);
    Sq().bind_int(e, 2, entry.slot);
    Sq().bind_int(e, 3, static_cast<int>(entry.kind));
    Sq().bind_text(e, 4, fold.c_str(), -1, SQLITE_TRANSIENT);
    Sq().bind_int64(e, 5, AsSigned(entry.key));
    Sq().bind_text(e, 6, entry.model.c_str(), -1, SQLITE_TRANSIENT);
    Sq().bind_blob(e, 7, entry.name.data(), static_cast<int>(entry.name.size()), SQLITE_TRANSIENT);
    // SQLITE_STATIC saves a copy of the dump: entries outlives the Run that reads it.
    Sq().bind_blob(e, 8, entry.bytes.data(), static_cast<int>(entry.bytes.size()), SQLITE_STATIC);
    if (!Run(e)) return false;
    // An ignored insert changes no row, while last_insert_rowid would still give the entry before
    // it. Of two patches for slot 3 the first is kept; the second has id 0 and stays out of the
    // scan blob.
    if (Sq().changes(db_) > 0) ids[n] = Sq().last_insert_rowid(db_);
  }
  std::vector<std::size_t> order;
  for (std::size_t n = 0; n < entries.size(); ++n)
    if (ids[n] != 0) order.push_back(n);
  // Sorts positions, not entries, into the order the queries use, so FindByValues lists its hits
  // as Find does.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::pair(entries[a].kind, entries[a].slot) < std::pair(entries[b].kind, entries[b].slot);
  });
  std::string scan;
  for (const std::size_t n : order)
    AppendScanRecord(scan, entries[n].kind, entries[n].slot, ids[n], folds[n], entries[n].bytes);
  Sq().bind_int64(st_->putScan, 1, id);
  // For a file without entries scan is empty, yet data() is not null, so an empty blob is bound
  // and not NULL, which the column refuses.
  Sq().bind_blob(st_->putScan, 2, scan.data(), static_cast<int>(scan.size()), SQLITE_STATIC);
  return Run(st_->putScan);
}

// The scan blob goes with the row and the entries by the cascade. A path that is not in the index
// also gives true.
bool PatchIndex::ForgetFile(const std::string& path) {
  if (!db_ || readOnly_) return false;
  Sq().bind_text(st_->forget, 1, path.c_str(), -1, SQLITE_TRANSIENT);
  return Run(st_->forget);
}

int PatchIndex::EntryCount() {
  if (!db_) return 0;
  int n = 0;
  if (Step(st_->count)) n = Sq().column_int(st_->count, 0);
  Sq().reset(st_->count);
  return n;
}

// A name given again for the same key replaces the old one along with its time.
bool PatchIndex::RememberName(std::uint64_t key, const PatchName& name, std::int64_t when) {
  if (!db_ || readOnly_) return false;
  sqlite3_stmt* s = st_->remember;
  Sq().bind_int64(s, 1, AsSigned(key));
  Sq().bind_blob(s, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  Sq().bind_int64(s, 3, when);
  return Run(s);
}

std::optional<PatchName> PatchIndex::KnownName(std::uint64_t key) {
  if (!db_) return std::nullopt;
  sqlite3_stmt* s = st_->known;
  Sq().bind_int64(s, 1, AsSigned(key));
  std::optional<PatchName> out;
  // A stored name of another length is passed over, as the copy below reads exactly the size of a
  // PatchName.
  if (Step(s) && Sq().column_bytes(s, 0) == static_cast<int>(PatchName{}.size())) {
    PatchName name;
    std::memcpy(name.data(), Sq().column_blob(s, 0), name.size());
    out = name;
  }
  Sq().reset(s);
  return out;
}

// Shared by the queries that select kHitColumns, whose order the column numbers follow. The caller
// binds first; the reset at the end makes the statement ready again. A limit of 0 means no limit,
// and the limit is tested before Step so that no row is read in vain.
std::vector<IndexHit> PatchIndex::Hits(sqlite3_stmt* s, bool withBytes, std::size_t limit) {
  std::vector<IndexHit> out;
  while ((limit == 0 || out.size() < limit) && Step(s)) {
    IndexHit h;
    h.path = reinterpret_cast<const char*>(Sq().column_text(s, 0));
    h.slot = Sq().column_int(s, 1);
    h.kind = static_cast<EntryKind>(Sq().column_int(s, 2));
    h.model = reinterpret_cast<const char*>(Sq().column_text(s, 3));
    h.name = BlobText(s, 4);
    h.key = static_cast<std::uint64_t>(Sq().column_int64(s, 5));
    h.romBank = Sq().column_int(s, 6);
    if (withBytes) {
      const auto* p = static_cast<const std::uint8_t*>(Sq().column_blob(s, 7));
      h.bytes.assign(p, p + Sq().column_bytes(s, 7));
    }
    out.push_back(std::move(h));
  }
  Sq().reset(s);
  return out;
}

std::vector<IndexHit> PatchIndex::Find(const std::string& text, std::size_t limit) {
  if (!db_) return {};
  const std::string fold = FoldName(text);
  // The pieces of three letters find a text of three or more; a shorter one is looked for in
  // every name.
  std::size_t letters = 0;
  // Counts characters, not bytes, as the trigram index does: UTF-8's continuation bytes (10xxxxxx)
  // are left out. A two-byte letter and a digit make 3 bytes but 2 letters, too few for a piece.
  for (const char c : fold) letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  sqlite3_stmt* s = fold.empty() ? st_->findAll : letters >= 3 ? st_->findPieces : st_->findText;
  std::string pattern;
  if (s == st_->findPieces) {
    // A phrase of the whole text: its pieces in a row, so the text itself.
    pattern = "\"";
    // A quote inside a quoted phrase is written twice: a"bc becomes "a""bc". Quoting also keeps
    // words such as OR from being read as operators.
    for (const char c : fold) pattern += c == '"' ? std::string("\"\"") : std::string(1, c);
    pattern += '"';
  } else if (!fold.empty()) {
    pattern = "%";
    // LIKE's own signs are escaped, so that they stand for themselves: 5% becomes %5\%%, which
    // finds names holding 5%.
    for (const char c : fold) {
      if (c == '%' || c == '_' || c == '\\') pattern += '\\';
      pattern += c;
    }
    pattern += '%';
  }
  // findAll has no parameter to bind.
  if (!fold.empty()) Sq().bind_text(s, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
  return Hits(s, true, limit);
}

// Tests each record in the blobs and reads an entry's row only for a match. An empty text fits
// every name, and an empty where every entry. where is given no values for a split, so it has to
// cope with an empty span.
std::vector<IndexHit> PatchIndex::FindByValues(
    const std::string& text, const std::function<bool(std::span<const std::uint8_t>)>& where,
    std::size_t limit) {
  std::vector<IndexHit> out;
  if (!db_) return out;
  const std::string fold = FoldName(text);
  sqlite3_stmt* s = st_->scanFiles;
  while (Step(s)) {
    const auto* p = static_cast<const std::uint8_t*>(Sq().column_blob(s, 0));
    std::span<const std::uint8_t> scan(p, static_cast<std::size_t>(Sq().column_bytes(s, 0)));
    while (const auto r = NextScanRecord(scan)) {
      // The name is tried first, so where runs only for entries whose name fits.
      if (r->fold.find(fold) == std::string_view::npos || (where && !where(r->values))) continue;
      sqlite3_stmt* e = st_->entryAt;
      Sq().bind_int64(e, 1, r->id);
      // A second statement, so the blob that scan and r point into stays valid while the row is
      // read.
      std::vector<IndexHit> hit = Hits(e, true);
      for (IndexHit& h : hit) out.push_back(std::move(h));
      if (limit != 0 && out.size() >= limit) {
        Sq().reset(s);
        return out;
      }
    }
  }
  Sq().reset(s);
  return out;
}

// Groups entries with the same key found in more than one file; copies within a single file alone
// do not count. The entries of a group come without their bytes.
std::vector<std::vector<IndexHit>> PatchIndex::Duplicates() {
  std::vector<std::vector<IndexHit>> groups;
  if (!db_) return groups;
  for (IndexHit& h : Hits(st_->duplicates, false)) {
    // The query sorts by key, so equal keys are neighbours and a change of key starts a group: 5,
    // 5, 9, 9, 9 gives groups of two and three. A new group gets its first entry at once, so
    // front() has something to read.
    if (groups.empty() || groups.back().front().key != h.key) groups.emplace_back();
    groups.back().push_back(std::move(h));
  }
  // Key order means nothing to a reader, so the groups are put in the order of their first copy's
  // path and slot.
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return a.front().path != b.front().path ? a.front().path < b.front().path
                                            : a.front().slot < b.front().slot;
  });
  return groups;
}

// Files that are no ROM bank have rom_bank -1 and drop out. An empty list means no copy or no open
// database.
std::vector<IndexHit> PatchIndex::RomCopies(std::uint64_t key) {
  if (!db_) return {};
  Sq().bind_int64(st_->romCopies, 1, AsSigned(key));
  return Hits(st_->romCopies, false);
}

// Gives for each key the bank and slot where it stands first. emplace leaves an existing key alone
// and the rows come by bank and slot, so a patch in bank 1, slot 4 and bank 3, slot 0 is placed at
// {1, 4}.
std::map<std::uint64_t, std::pair<int, int>> PatchIndex::RomPlaces() {
  std::map<std::uint64_t, std::pair<int, int>> out;
  if (!db_) return out;
  sqlite3_stmt* s = nullptr;
  if (Sq().prepare_v2(db_,
                         "SELECT e.key, f.rom_bank, e.slot FROM files f CROSS JOIN entries e "
                         "ON e.file = f.id WHERE f.rom_bank >= 0 AND e.kind = 0 "
                         "ORDER BY f.rom_bank, e.slot",
                         -1, &s, nullptr) != SQLITE_OK) {
    Sq().finalize(s);
    return out;
  }
  // CROSS JOIN: the few files of ROM banks first, then their entries by file.
  while (Step(s))
    out.emplace(static_cast<std::uint64_t>(Sq().column_int64(s, 0)),
                std::pair{Sq().column_int(s, 1), Sq().column_int(s, 2)});
  // This statement is not in Statements, so Close does not know it; left open it would keep the
  // connection from closing.
  Sq().finalize(s);
  return out;
}

}  // namespace talvo
