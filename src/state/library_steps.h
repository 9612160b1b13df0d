// Undo and redo of the library, as every command that changes it calls them: a step is
// recorded just before a change, with a line saying what the change is; a load or a new
// library forgets them all, and a save marks where the library file stands.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "talvo.h"

namespace talvo {

// Call just before changing the library (its dumps, names or master), with what the change is
// in a few words that read after "Undone: " ("copy of reference 12 to 40", "names given
// back"). Everything changed from here until the next step, undo or save is one step; a
// command that ends changing nothing leaves no step behind.
inline void RecordLibraryStep(Talvo& t, std::string description) {
  t.libraryHistory.Record(t.library, std::move(description));
}

// After a library has been loaded, made afresh or recovered: no step goes back past it. Its
// LibraryModified says whether it is what the library file holds.
inline void ForgetLibrarySteps(Talvo& t) {
  t.libraryHistory.Clear(!t.library.LibraryModified);
}

// After the library was written to its file.
inline void MarkLibrarySaved(Talvo& t) { t.libraryHistory.MarkSaved(t.library); }

// Takes the last step back (or does the last undone one again) and gives the line saying so,
// "Undone: ..." or "Redone: ...", or what there was not. The caller redraws; the names of
// patches and splits are restored with the bytes.
inline std::string UndoLibraryStep(Talvo& t) {
  const std::optional<std::string> what = t.libraryHistory.Undo(t.library);
  return what ? "Undone: " + *what : std::string("Nothing to undo");
}
inline std::string RedoLibraryStep(Talvo& t) {
  const std::optional<std::string> what = t.libraryHistory.Redo(t.library);
  return what ? "Redone: " + *what : std::string("Nothing to redo");
}

}  // namespace talvo
