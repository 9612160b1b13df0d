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
constexpr std::uint8_t kNibbleMax = 0x0F;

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
      Piece piece;
      piece.offset = static_cast<std::uint32_t>(base + i);
      Keep(piece, std::span(was + i, lastDiff + 1 - i), step.data);
      step.pieces.push_back(piece);
      i = lastDiff + 1;
    }
    base += area.size();
  }
  if (library.LibraryName != openName_) step.otherName = openName_;
  openDescription_.swap(step.description);
  openDescription_.clear();
  if (step.pieces.empty() && !step.otherName) return;
  step.pieces.shrink_to_fit();
  step.data.shrink_to_fit();  // nothing changed: no step (the noted image is kept for reuse)
  step.before = current_;
  step.after = current_ = next_++;
  done_.push_back(std::move(step));
  undone_.clear();
  while (done_.size() > kDepth) done_.pop_front();
}

// Packed: the nibble pairs (low nibble first; a byte that is no nibble counts as 0), then
// for each such byte its place in the run (two bytes, low first) and its value.
void LibraryHistory::Keep(Piece& piece, std::span<const std::uint8_t> run,
                          std::vector<std::uint8_t>& data) {
  static_assert(kBankImageSize <= 0xFFFF, "a place in a run takes two bytes");
  piece.length = static_cast<std::uint32_t>(run.size());
  piece.at = static_cast<std::uint32_t>(data.size());
  const std::size_t others = static_cast<std::size_t>(
      std::count_if(run.begin(), run.end(), [](std::uint8_t b) { return b > kNibbleMax; }));
  piece.packed = (run.size() + 1) / 2 + 3 * others < run.size();
  piece.others = piece.packed ? static_cast<std::uint16_t>(others) : 0;
  if (!piece.packed) {
    data.insert(data.end(), run.begin(), run.end());
    return;
  }
  auto nibble = [](std::uint8_t b) { return b <= kNibbleMax ? b : std::uint8_t{0}; };
  const std::size_t pairs = (run.size() + 1) / 2;
  data.resize(piece.at + pairs + 3 * others);
  std::uint8_t* to = data.data() + piece.at;
  for (std::size_t k = 0; k + 1 < run.size(); k += 2)
    *to++ = static_cast<std::uint8_t>(nibble(run[k]) | nibble(run[k + 1]) << 4);
  if (run.size() % 2) *to++ = nibble(run.back());
  for (std::size_t k = 0; k < run.size(); ++k) {
    if (run[k] <= kNibbleMax) continue;
    *to++ = static_cast<std::uint8_t>(k & 0xFF);
    *to++ = static_cast<std::uint8_t>(k >> 8);
    *to++ = run[k];
  }
}

void LibraryHistory::Give(const Piece& piece, const std::vector<std::uint8_t>& data,
                          std::span<std::uint8_t> run) {
  const std::uint8_t* from = data.data() + piece.at;
  if (!piece.packed) {
    std::copy(from, from + run.size(), run.begin());
    return;
  }
  for (std::size_t k = 0; k + 1 < run.size(); k += 2) {
    run[k] = from[k / 2] & kNibbleMax;
    run[k + 1] = static_cast<std::uint8_t>(from[k / 2] >> 4);
  }
  if (run.size() % 2) run[run.size() - 1] = from[run.size() / 2] & kNibbleMax;
  const std::uint8_t* other = from + (run.size() + 1) / 2;
  for (int n = 0; n < piece.others; ++n, other += 3)
    run[static_cast<std::size_t>(other[0] | other[1] << 8)] = other[2];
}

// The step's bytes and the library's change places: what the library held goes into a new
// data buffer (packed as it allows), what the step held into the library.
void LibraryHistory::Swap(Step& step, LibraryState& library) {
  const auto areas = Areas(library);
  std::vector<std::uint8_t> data;
  data.reserve(step.data.size());
  std::vector<std::uint8_t> held;
  for (Piece& piece : step.pieces) {
    std::size_t offset = piece.offset, a = 0;
    while (offset >= areas[a].size()) offset -= areas[a++].size();
    const std::span<std::uint8_t> run = areas[a].subspan(offset, piece.length);
    held.assign(run.begin(), run.end());
    Give(piece, step.data, run);
    Keep(piece, held, data);
  }
  data.shrink_to_fit();
  step.data = std::move(data);
  if (step.otherName) std::swap(*step.otherName, library.LibraryName);
}

void LibraryHistory::SetModified(LibraryState& library) const {
  library.LibraryModified = current_ != saved_;
}

std::optional<std::string> LibraryHistory::Undo(LibraryState& library) {
  return Travel(done_, undone_, library, true);
}

std::optional<std::string> LibraryHistory::Redo(LibraryState& library) {
  return Travel(undone_, done_, library, false);
}

std::optional<std::string> LibraryHistory::Travel(std::deque<Step>& from, std::deque<Step>& to,
                                                  LibraryState& library, bool back) {
  Seal(library);
  if (from.empty()) return std::nullopt;
  Step step = std::move(from.back());
  from.pop_back();
  Swap(step, library);
  current_ = back ? step.before : step.after;
  SetModified(library);
  std::string description = step.description;
  to.push_back(std::move(step));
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
      bytes += sizeof step + step.description.capacity() + step.pieces.capacity() * sizeof(Piece) +
               step.data.capacity();
      if (step.otherName) bytes += step.otherName->capacity();
    }
  return bytes;
}

}  // namespace talvo
