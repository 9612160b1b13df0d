// The catalogue of the editor kept in the patch index: names remembered by content key, and
// the files of the library directory brought up to date between keys. Nothing is opened or
// read before the first slice of background work (or the first name asked for), so the
// editor's first frame does not wait for the database.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "index/index_scan.h"
#include "state/catalogue.h"

namespace talvo {

class IndexCatalogue final : public PatchCatalogue {
 public:
  // database: the index file (home/index.sqlite); folders: what the start brings up to date.
  IndexCatalogue(std::string database, std::vector<std::string> folders);
  ~IndexCatalogue() override;

  void RememberName(std::uint64_t contentKey, const PatchName& name) override;
  std::optional<PatchName> KnownName(std::uint64_t contentKey) override;
  void FileChanged(const std::string& path) override;
  std::vector<CatalogueHit> Find(const std::string& text, std::size_t limit) override;

  // A further folder to bring up to date (the library directory once it changed).
  void AddFolder(const std::string& dir);
  // One slice of the background work, returning after about budgetMicros; true while work
  // is left. The first opens the database.
  bool Work(std::int64_t budgetMicros);
  bool Busy() const;
  // What the user should be told once (a damaged index set aside); "" when nothing.
  std::string TakeNotice();
  // The database, opened when it was not yet; nullptr when none can be had.
  PatchIndex* Index();

 private:
  bool Ready();

  std::string database_;
  std::vector<std::string> folders_;
  std::vector<std::string> pendingFiles_;  // changed before the database was open
  std::unique_ptr<PatchIndex> index_;
  std::unique_ptr<IndexScanner> scanner_;
  bool failed_ = false;
  std::string notice_;
};

}  // namespace talvo
