#include "model/library_history.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace talvo {

namespace {

// The parts of the library a step covers, one after another as one run of bytes: the image,
// the names decoded from it (kept too, since a step may name a patch without its dump, and a
// receive files names by number) and the master editor's working copy.
std::array<std::span<std::uint8_t>, 4> Areas(LibraryState& lib) {
  return {std::span<std::uint8_t>(lib.EditBank),
          std::span<std::uint8_t>(lib.PatchNames.front().data(), sizeof lib.PatchNames),
          std::span<std::uint8_t>(lib.SplitNames.front().data(), sizeof lib.SplitNames),
          std::span<std::uint8_t>(lib.MasterImage)};
}

std::array<std::span<const std::uint8_t>, 4> Areas(const LibraryState& lib) {
  auto areas = Areas(const_cast<LibraryState&>(lib));
  return {areas[0], areas[1], areas[2], areas[3]};
}

constexpr std::size_t kTotal = sizeof(BankImage) + sizeof(PatchNameTable) +
                               sizeof(SplitNameTable) + sizeof(MasterDump);
static_assert(sizeof(PatchNameTable) == kPatchCount * kPatchNameLength);
static_assert(sizeof(SplitNameTable) == kSplitCount * kSplitNameLength);

// Runs of equal bytes shorter than this are kept inside a piece: a piece costs more than a
// few bytes of its own (a patch copied over another keeps its header, say).
constexpr std::size_t kGapKept = 16;

}  // namespace

void LibraryHistory::Clear(bool savedNow) {
  done_.clear();
  undone_.clear();
  open_.reset();
  openDescription_.clear();
  current_ = 0;
  next_ = 1;
  saved_ = savedNow ? 0 : kNeverSaved;
}

void LibraryHistory::Record(const LibraryState& library, std::string description) {
  Seal(library);
  if (!open_) open_ = std::make_unique<std::vector<std::uint8_t>>(kTotal);
  auto at = open_->begin();
  for (std::span<const std::uint8_t> area : Areas(library))
    at = std::copy(area.begin(), area.end(), at);
  openName_ = library.LibraryName;
  openDescription_ = description.empty() ? std::string("change") : std::move(description);
}

void LibraryHistory::Seal(const LibraryState& library) {
  if (!open_ || openDescription_.empty()) return;
  Step step;
  std::size_t base = 0;
  for (std::span<const std::uint8_t> area : Areas(library)) {
    const std::uint8_t* was = open_->data() + base;
    std::size_t i = 0;
    while (i < area.size()) {
      if (area[i] == was[i]) {
        ++i;
        continue;
      }
      // A piece from i to the last difference not followed closely by another.
      std::size_t end = i + 1, lastDiff = i;
      while (end < area.size() && end - lastDiff <= kGapKept) {
        if (area[end] != was[end]) lastDiff = end;
        ++end;
      }
      step.pieces.push_back({static_cast<std::uint32_t>(base + i),
                             std::vector<std::uint8_t>(was + i, was + lastDiff + 1)});
      i = lastDiff + 1;
    }
    base += area.size();
  }
  if (library.LibraryName != openName_) step.otherName = openName_;
  openDescription_.swap(step.description);
  openDescription_.clear();
  if (step.pieces.empty() && !step.otherName) return;  // nothing changed: no step (the noted image is kept for reuse)
  step.before = current_;
  step.after = current_ = next_++;
  done_.push_back(std::move(step));
  undone_.clear();
  while (done_.size() > kDepth) done_.pop_front();
}

void LibraryHistory::Swap(Step& step, LibraryState& library) {
  const auto areas = Areas(library);
  for (Piece& piece : step.pieces) {
    std::size_t offset = piece.offset, a = 0;
    while (offset >= areas[a].size()) offset -= areas[a++].size();
    std::swap_ranges(piece.bytes.begin(), piece.bytes.end(),
                     areas[a].begin() + static_cast<long>(offset));
  }
  if (step.otherName) std::swap(*step.otherName, library.LibraryName);
}

void LibraryHistory::SetModified(LibraryState& library) const {
  library.LibraryModified = current_ != saved_;
}

std::optional<std::string> LibraryHistory::Undo(LibraryState& library) {
  Seal(library);
  if (done_.empty()) return std::nullopt;
  Step step = std::move(done_.back());
  done_.pop_back();
  Swap(step, library);
  current_ = step.before;
  SetModified(library);
  std::string description = step.description;
  undone_.push_back(std::move(step));
  return description;
}

std::optional<std::string> LibraryHistory::Redo(LibraryState& library) {
  Seal(library);
  if (undone_.empty()) return std::nullopt;
  Step step = std::move(undone_.back());
  undone_.pop_back();
  Swap(step, library);
  current_ = step.after;
  SetModified(library);
  std::string description = step.description;
  done_.push_back(std::move(step));
  return description;
}

void LibraryHistory::MarkSaved(const LibraryState& library) {
  Seal(library);
  saved_ = current_;
}

std::size_t LibraryHistory::MemoryBytes() const {
  std::size_t bytes = sizeof *this + (open_ ? open_->capacity() : 0);
  for (const std::deque<Step>* steps : {&done_, &undone_})
    for (const Step& step : *steps) {
      bytes += sizeof step + step.description.capacity() + step.pieces.capacity() * sizeof(Piece);
      if (step.otherName) bytes += step.otherName->capacity();
      for (const Piece& piece : step.pieces) bytes += piece.bytes.capacity();
    }
  return bytes;
}

}  // namespace talvo
