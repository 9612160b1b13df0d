// The steps of the library: every change to the image (its dumps, the names decoded from them
// and the master being edited) can be taken back and done again, 100 steps deep. A step keeps
// only the bytes that changed, so that a hundred of them fit in a few megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/library.h"

namespace talvo {

class LibraryHistory {
 public:
  static constexpr std::size_t kDepth = 100;

  // Forgets every step: a library was loaded or made afresh. savedNow: what is in memory is
  // what the library file holds (so an undo back to here leaves the library unchanged).
  void Clear(bool savedNow);
  // A change is about to be made, described in a line ("copy of reference 12 to 40"): the
  // library as it is now is noted. What changes from here until the next step, undo or save
  // is that step; a step that changed nothing is forgotten.
  void Record(const LibraryState& library, std::string description);
  // Takes the last step back (or does the last undone one again), restores LibraryModified
  // as it was at that point, and the library's name when the step changed it; gives the step's
  // description, nullopt when there is none.
  std::optional<std::string> Undo(LibraryState& library);
  std::optional<std::string> Redo(LibraryState& library);
  // The library in memory was written to its file.
  void MarkSaved(const LibraryState& library);

  std::size_t UndoCount() const { return done_.size(); }
  std::size_t RedoCount() const { return undone_.size(); }
  // The memory the steps hold, the noted image of a step still open included.
  std::size_t MemoryBytes() const;

 private:
  // Changed bytes at an offset of the library's areas taken as one run (see library_history.cpp);
  // they hold the other state's bytes, which an undo or redo swaps with the library's. The
  // data of a dump travels as nibbles (00h..0Fh), so a run of mostly nibbles is kept two to a
  // byte, with the few other bytes (a checksum, a header) listed after it: about half the
  // memory for what most steps change.
  struct Piece {
    std::uint32_t offset = 0, length = 0;
    std::uint32_t at = 0;          // where its bytes start in the step's data
    std::uint16_t others = 0;      // packed: how many bytes that are no nibble follow
    bool packed = false;
  };
  struct Step {
    std::string description;
    std::vector<Piece> pieces;
    std::vector<std::uint8_t> data;  // the pieces' bytes, one after another
    // The library's name, when the step changed it (a library received whole is named anew);
    // swapped as the pieces are.
    std::optional<std::string> otherName;
    std::uint64_t before = 0, after = 0;  // the states it goes between
  };

  // Closes the step still open: its changes become a step, or it is dropped when none.
  void Seal(const LibraryState& library);
  static void Swap(Step& step, LibraryState& library);
  // Takes the last step of from (an undo when back, else a redo) and puts it on to.
  std::optional<std::string> Travel(std::deque<Step>& from, std::deque<Step>& to,
                                    LibraryState& library, bool back);
  // Appends run to data as piece's bytes, packed when that takes less room.
  static void Keep(Piece& piece, std::span<const std::uint8_t> run,
                   std::vector<std::uint8_t>& data);
  static void Give(const Piece& piece, const std::vector<std::uint8_t>& data,
                   std::span<std::uint8_t> run);
  void SetModified(LibraryState& library) const;

  static constexpr std::uint64_t kNeverSaved = ~std::uint64_t{0};
  std::deque<Step> done_, undone_;
  std::unique_ptr<std::vector<std::uint8_t>> open_;  // the library when the open step began
  std::string openDescription_, openName_;
  std::uint64_t current_ = 0, saved_ = 0, next_ = 1;
};

}  // namespace talvo
