/*
 * Puts the patch index behind the editor's catalogue interface and feeds it in short slices. The
 * calls that need the database go through Ready, which opens it on first use and builds the
 * scanner over the known folders. Work hands over the files queued until then, lets the scanner
 * run until its time is up, and starts over with a new index when damage shows. A failure is kept
 * in failed_, and its text waits in notice_ until TakeNotice.
 */
#include "index/index_catalogue.h"

#include <chrono>
#include <ctime>
#include <utility>

#include "index/index_query.h"

namespace talvo {

namespace {
// A slice between keys never waits long for a command line writing the same index.
constexpr int kPatienceMillis = 20;
}  // namespace

IndexCatalogue::IndexCatalogue(std::string database, std::vector<std::string> folders)
    : database_(std::move(database)), folders_(std::move(folders)) {}

IndexCatalogue::~IndexCatalogue() = default;

// A failed open is tried once only: failed_ keeps later slices and name lookups from running into
// the same error again. Folders added before this point are still in folders_ and reach the
// scanner here.
bool IndexCatalogue::Ready() {
  if (index_) return true;
  if (failed_ || database_.empty()) return false;
  std::string notice, error;
  index_ = PatchIndex::Open(database_, &notice, &error);
  if (!index_) {
    failed_ = true;
    notice_ = error;
    return false;
  }
  if (!notice.empty()) notice_ = notice;
  index_->SetPatience(kPatienceMillis);
  scanner_ = std::make_unique<IndexScanner>(*index_);
  for (const std::string& dir : folders_) scanner_->AddFolder(dir);
  return true;
}

PatchIndex* IndexCatalogue::Index() { return Ready() ? index_.get() : nullptr; }

void IndexCatalogue::RememberName(std::uint64_t contentKey, const PatchName& name) {
  if (!Ready()) return;
  index_->RememberName(contentKey, name, static_cast<std::int64_t>(std::time(nullptr)));
}

std::optional<PatchName> IndexCatalogue::KnownName(std::uint64_t contentKey) {
  if (!Ready()) return std::nullopt;
  return index_->KnownName(contentKey);
}

void IndexCatalogue::FileChanged(const std::string& path) {
  // Queued even before the database is open: the first slice takes it with the folders.
  if (!scanner_) {
    pendingFiles_.push_back(path);
    return;
  }
  scanner_->AddFile(path);
}

std::vector<CatalogueHit> IndexCatalogue::Find(const std::string& text, std::size_t limit) {
  std::vector<CatalogueHit> out;
  if (!Ready()) return out;
  for (SearchResult& r : Search(*index_, text, {}, limit)) {
    CatalogueHit h;
    h.path = std::move(r.hit.path);
    h.slot = r.hit.slot;
    h.split = r.hit.kind == EntryKind::Split;
    h.name = std::move(r.hit.name);
    h.bytes = std::move(r.hit.bytes);
    h.rom = std::move(r.rom);
    out.push_back(std::move(h));
  }
  return out;
}

// Kept in folders_ even when a scanner runs, because the scanner made after a rebuild gets its
// folders from that list.
void IndexCatalogue::AddFolder(const std::string& dir) {
  folders_.push_back(dir);
  if (scanner_) scanner_->AddFolder(dir);
}

bool IndexCatalogue::Busy() const {
  if (failed_) return false;
  return !scanner_ || scanner_->Busy() || !pendingFiles_.empty();
}

bool IndexCatalogue::Work(std::int64_t budgetMicros) {
  using Clock = std::chrono::steady_clock;
  // Taken before Ready, so the time spent opening the database counts against the first slice.
  const auto until = Clock::now() + std::chrono::microseconds(budgetMicros);
  if (!Ready()) return false;
  for (std::string& path : pendingFiles_) scanner_->AddFile(path);
  pendingFiles_.clear();
  const bool more = scanner_->Step([&] { return Clock::now() >= until; });
  if (index_->Damaged()) {
    // Met while scanning: set aside, made anew, and everything read again.
    std::string notice;
    if (!index_->Rebuild(&notice)) {
      failed_ = true;
      notice_ = index_->Path() + ": damaged, and cannot be made anew";
      // The scanner was made on *index_, so it goes first.
      scanner_.reset();
      index_.reset();
      return false;
    }
    notice_ = notice;
    // The rebuilt index is empty, so whatever the old scanner had finished must be read again.
    scanner_ = std::make_unique<IndexScanner>(*index_);
    for (const std::string& dir : folders_) scanner_->AddFolder(dir);
    return true;
  }
  return more;
}

std::string IndexCatalogue::TakeNotice() { return std::exchange(notice_, {}); }

}  // namespace talvo
