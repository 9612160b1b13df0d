/*
 * Brings the index in line with folders and single files on the disk. IndexScanner works through
 * three queues: folders are listed, which fills the file queue; files are checked, and read when
 * they changed; sweeps drop the rows of files no longer met. Step does a share of this in one
 * transaction and leaves the rest queued for the next call. known_ mirrors the index's rows in
 * memory, so it has to be thrown away when a transaction is lost. ReadPatchFile and RomBankOf
 * judge contents alone and need neither scanner nor index.
 */
#include "index/index_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "model/content_key.h"
#include "model/library.h"
#include "model/midi_file.h"
#include "model/sysex_file.h"
#include "platform/dos.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// Larger files are no patch files of anyone's: a SysEx file of every unit of a studio is a
// few MiB.
constexpr std::int64_t kLargestFile = 64 << 20;

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Extension(const std::string& name) {
  return Folded(fs::path(name).extension().string());
}

// Paths are compared as text, so the spellings of one place must come out alike: without links,
// "/a/x/../b/" becomes "/a/b". weakly_canonical also takes a path whose last parts do not exist,
// as when AddFile is given a deleted file. The root "/" keeps its slash.
std::string Normal(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) p = fs::absolute(path, ec).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

struct Stamp {
  bool regular = false;
  std::int64_t size = 0, mtime = 0;
};

// Anything but a regular file, a missing one included, leaves regular false, which CheckFile takes
// as gone. stat follows links, so a link to a file counts as a file.
Stamp StampOf(const std::string& path) {
  struct stat st {};
  Stamp s;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
  s.regular = true;
  s.size = st.st_size;
  s.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return s;
}

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& out, std::string& why) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    why = SystemErrorText(errno);
    return false;
  }
  out.clear();
  std::uint8_t buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
  // fread gives 0 at the end and on an error alike; only ferror tells them apart. After a failure
  // out may hold part of the file.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) why = "cannot be read";
  return !failed;
}

// Only a master tells the model. A file without one gives "", which RomBankOf does not accept as a
// ROM bank.
std::string ModelOf(const SysExImport& r) {
  if (!r.MasterKind) return "";
  return *r.MasterKind == DumpKind::Matrix1000Master ? "Matrix-1000" : "Matrix-6";
}

// Takes the slots the import filled, leaving out a dump that ContentKey has no key for. The bytes
// are copied because dump only points into r.Image. The model stays empty here; ReadPatchFile sets
// it afterwards.
void TakeEntries(const SysExImport& r, FileReading& out) {
  const std::span<const std::uint8_t> image(r.Image);
  for (int n = 0; n < kPatchCount; ++n) {
    if (!r.PatchPlaced[n]) continue;
    const auto dump = image.subspan(PatchOffset(n), kPatchDumpSize);
    const auto key = ContentKey(dump);
    if (!key) continue;
    IndexEntry e;
    e.slot = n;
    e.kind = EntryKind::Patch;
    PatchName name;
    DecodeName(dump.subspan(kDumpNameOffset), name);
    e.name.assign(name.begin(), name.end());
    e.bytes.assign(dump.begin(), dump.end());
    e.key = *key;
    out.entries.push_back(std::move(e));
  }
  for (int n = 0; n < kSplitCount; ++n) {
    if (!r.SplitPlaced[n]) continue;
    const auto dump = image.subspan(SplitOffset(n), kSplitDumpSize);
    const auto key = ContentKey(dump);
    if (!key) continue;
    IndexEntry e;
    e.slot = n;
    e.kind = EntryKind::Split;
    SplitName name;
    DecodeName(dump.subspan(kDumpNameOffset), name);
    e.name.assign(name.begin(), name.end());
    e.bytes.assign(dump.begin(), dump.end());
    e.key = *key;
    out.entries.push_back(std::move(e));
  }
}

}  // namespace

bool IsPatchFileName(std::string_view name) {
  const std::string ext = Extension(std::string(name));
  return ext == ".tav" || ext == ".tvm" || ext == ".syx" || ext == ".mid" || ext == ".midi" ||
         ext == ".smf";
}

FileReading ReadPatchFile(const std::string& name, std::span<const std::uint8_t> bytes) {
  FileReading out;
  const std::string ext = Extension(name);
  SysExImport r;
  std::string fault;
  if (ext == ".tav") {
    // What a short or foreign library holds whole is still worth finding; it is reported.
    if (const auto why = LibraryImageFault(bytes)) fault = *why;
    else if (bytes.size() != kBankImageSize) fault = "not a library's size";
    // A short library is filled up with zeros and a long one cut, so that each slot keeps its
    // offset. fault is already set in both cases and marks the file as damaged.
    BankImage image{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), kBankImageSize), image.begin());
    r = DescribeLibraryImage(image);
  } else if (ext == ".tvm") {
    r = DescribeMasterRecord(bytes);
  } else {
    r = ReadSysExFile(bytes);
  }
  out.model = ModelOf(r);
  TakeEntries(r, out);
  for (IndexEntry& e : out.entries) e.model = out.model;
  const int damaged = r.Count(ImportFate::Damaged);
  // Both reasons can apply: the fault "cut short" and two bad dumps give "cut short; 2 damaged",
  // the dumps alone "2 damaged". The entries taken above are kept either way.
  if (!fault.empty() || damaged > 0) {
    out.damaged = true;
    out.problem = fault;
    if (damaged > 0)
      out.problem += (fault.empty() ? "" : "; ") + std::to_string(damaged) + " damaged";
  }
  return out;
}

namespace {

// The ROM bank a name is (BANKb.TAV, b = 2..9), -1 for none.
int RomBankByName(const std::string& name) {
  // "BANK4.TAV" folds to nine characters with the digit at index 4, giving 4. BANK0 and BANK1 give
  // -1: they are among the files RomFolder asks for beside a ROM bank.
  const std::string base = Folded(fs::path(name).filename().string());
  if (base.size() != 9 || base.compare(0, 4, "bank") != 0 || base.compare(5, 4, ".tav") != 0)
    return -1;
  const int bank = base[4] - '0';
  return bank >= 2 && bank <= 9 ? bank : -1;
}

// A ROM bank's name in a folder that holds a backup's other files.
bool RomFolder(const std::string& name, const std::set<std::string>& foldedSiblings) {
  if (RomBankByName(name) < 0) return false;
  for (const char* needed : {"bank0.tav", "bank1.tav", "master.tvm"})
    if (!foldedSiblings.count(needed)) return false;
  return true;
}

}  // namespace

// Name and folder only make a file a candidate. It must also be undamaged, hold a patch in every
// slot and name the Matrix-1000 as its model; one empty patch slot is enough for -1.
int RomBankOf(const std::string& name, const FileReading& reading,
              const std::set<std::string>& foldedSiblings) {
  if (!RomFolder(name, foldedSiblings)) return -1;
  const int bank = RomBankByName(name);
  int patches = 0;
  for (const IndexEntry& e : reading.entries) patches += e.kind == EntryKind::Patch;
  if (reading.damaged || patches != kPatchCount || reading.model != "Matrix-1000") return -1;
  return bank;
}

void IndexScanner::AddFolder(const std::string& dir) {
  const std::string root = Normal(dir);
  std::error_code ec;
  // A missing root is reported and gets no sweep, so the rows below it stay in the index.
  if (!fs::is_directory(root, ec)) {
    report_.missingRoots.push_back(dir);
    return;
  }
  folders_.emplace_back(root, root);
  sweeps_.push_back(root);
  seen_[root];
}

void IndexScanner::AddFile(const std::string& path) {
  // The empty root marks a file asked for by itself: it is not counted as seen and brings no
  // sweep.
  files_.push_back({Normal(path), ""});
}

// A folder that ListFolder went through has its names here already; one that only AddFile led to
// is read now. A folder that cannot be opened gives an empty set, so no file in it passes as a ROM
// bank.
const std::set<std::string>& IndexScanner::Siblings(const std::string& dir) {
  auto it = siblings_.find(dir);
  if (it != siblings_.end()) return it->second;
  std::set<std::string>& names = siblings_[dir];
  std::error_code ec;
  for (fs::directory_iterator i(dir, ec), end; !ec && i != end; i.increment(ec))
    names.insert(Folded(i->path().filename().string()));
  return names;
}

void IndexScanner::LoadKnown() {
  if (knownLoaded_) return;
  knownLoaded_ = true;
  for (IndexedFile& f : index_.Files()) {
    std::string path = f.path;
    known_.emplace(std::move(path), std::move(f));
  }
}

void IndexScanner::ListFolder(const std::string& dir, const std::string& root) {
  std::error_code ec;
  std::set<std::string>& names = siblings_[dir];
  for (fs::directory_iterator i(dir, ec), end; !ec && i != end; i.increment(ec)) {
    const std::string name = i->path().filename().string();
    names.insert(Folded(name));
    if (name.empty() || name[0] == '.') continue;  // hidden, as the file lists have them
    std::error_code e2;
    if (i->is_directory(e2)) {
      // Linked folders are not entered, so a link to a parent cannot make the listing go round in
      // circles.
      if (!i->is_symlink(e2)) folders_.emplace_back(i->path().string(), root);
    } else if (IsPatchFileName(name)) {
      files_.push_back({i->path().string(), root});
    }
  }
}

void IndexScanner::CheckFile(const Pending& file) {
  LoadKnown();
  // Taken before the file is read: one rewritten during the reading is stored with the older
  // stamp, so the next scan sees a difference and reads it again.
  const Stamp stamp = StampOf(file.path);
  auto known = known_.find(file.path);
  if (!stamp.regular) {
    // A file changed that is gone now (renamed, deleted) leaves the index.
    if (known != known_.end()) {
      if (index_.ForgetFile(file.path)) ++report_.filesGone;
      known_.erase(known);
    }
    return;
  }
  // Done before the reading can fail, so that Sweep spares a file that is there but unreadable,
  // and its old entries stay.
  if (!file.root.empty()) {
    seen_[file.root].insert(file.path);
    ++report_.filesSeen;
  }
  // A bank file unchanged itself whose folder gained or lost what makes a backup of it is
  // judged again.
  const bool romFolder = RomFolder(file.path, Siblings(fs::path(file.path).parent_path().string()));
  // The last two tests ask that the stored bank and the folder agree. A file stored with -1 is
  // read again once MASTER.TVM appears beside it, and one stored as bank 4 when BANK0.TAV goes.
  if (known != known_.end() && known->second.size == stamp.size &&
      known->second.mtime == stamp.mtime && (known->second.romBank >= 0 || !romFolder) &&
      (known->second.romBank < 0 || romFolder)) {
    // Unchanged, so not read again; its damage is still said.
    if (known->second.damaged) report_.damaged.push_back(file.path + ": " + known->second.problem);
    return;
  }
  IndexedFile row;
  row.path = file.path;
  row.size = stamp.size;
  row.mtime = stamp.mtime;
  FileReading reading;
  std::vector<std::uint8_t> bytes;
  std::string why;
  // Such a file still gets a row, without entries, so that its damage is on record.
  if (stamp.size > kLargestFile) {
    reading.damaged = true;
    reading.problem = "larger than 64 MiB; not read";
  } else if (!ReadWhole(file.path, bytes, why)) {
    report_.unreadable.push_back(file.path + ": " + why);
    return;
  } else {
    reading = ReadPatchFile(file.path, bytes);
  }
  row.damaged = reading.damaged;
  row.problem = reading.problem;
  row.romBank = RomBankOf(file.path, reading, Siblings(fs::path(file.path).parent_path().string()));
  if (row.romBank >= 0)
    for (IndexEntry& e : reading.entries) e.model = "Matrix-1000";
  // When the write fails known_ keeps its old state, so the file is not taken for unchanged later.
  if (!index_.PutFile(row, reading.entries)) return;
  ++report_.filesRead;
  report_.entriesRead += static_cast<int>(reading.entries.size());
  if (reading.damaged) report_.damaged.push_back(file.path + ": " + reading.problem);
  known_[file.path] = row;
}

void IndexScanner::Sweep(const std::string& root) {
  LoadKnown();
  const std::set<std::string>& seen = seen_[root];
  // The slash keeps the root "/music/a" from taking in "/music/ab". known_ is sorted by path, so
  // the rows below the root lie together from lower_bound on.
  const std::string prefix = root == "/" ? root : root + "/";
  for (auto it = known_.lower_bound(prefix); it != known_.end() && it->first.starts_with(prefix);) {
    if (seen.count(it->first)) {
      ++it;
      continue;
    }
    if (index_.ForgetFile(it->first)) ++report_.filesGone;
    it = known_.erase(it);
  }
  seen_.erase(root);
}

bool IndexScanner::Step(const std::function<bool()>& timeUp) {
  if (!Busy()) return false;
  // Nothing has left the queues yet, so after a failed Begin the next Step can try the same work;
  // only damage ends the scan.
  if (!index_.Begin()) return Busy() && !index_.Damaged();
  while (Busy() && !index_.Damaged()) {
    // A sweep relies on seen_ being complete: run while files still wait, it would forget files
    // that exist. Hence folders first, files next, sweeps last. The last branch takes a sweep
    // without asking, so Busy must mean that one of the three queues holds something.
    if (!folders_.empty()) {
      auto [dir, root] = folders_.front();
      folders_.pop_front();
      ListFolder(dir, root);
    } else if (!files_.empty()) {
      Pending file = files_.front();
      files_.pop_front();
      CheckFile(file);
    } else {
      std::string root = sweeps_.front();
      sweeps_.pop_front();
      Sweep(root);
    }
    // Asked after an item, not before, so a Step that enters the loop finishes at least one even
    // when its time is already up.
    if (timeUp && timeUp()) break;
  }
  // The folders are listed afresh the next time: files come and go between scans.
  if (!Busy()) siblings_.clear();
  // The false returned here means that the scan stopped, not that the queues are empty.
  if (index_.Damaged() || !index_.Commit()) {
    index_.Rollback();
    // What was learnt of the files is not on the disk: read them again next time.
    known_.clear();
    knownLoaded_ = false;
    return false;
  }
  return Busy();
}

// Leaves an empty report behind, so the next one counts from zero.
ScanReport IndexScanner::TakeReport() { return std::exchange(report_, {}); }

bool ScanFolders(PatchIndex& index, const std::vector<std::string>& dirs, ScanReport& report) {
  IndexScanner scanner(index);
  for (const std::string& d : dirs) scanner.AddFolder(d);
  // Without a time limit one Step empties the queues, so the loop goes round again only when Begin
  // failed.
  while (scanner.Step(nullptr)) {
  }
  report = scanner.TakeReport();
  return !index.Damaged();
}

}  // namespace talvo
