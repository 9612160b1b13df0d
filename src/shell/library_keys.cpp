#include "shell/library_keys.h"

#include <cctype>
#include <string>

#include "model/library_arrange.h"
#include "platform/glyphs.h"
#include "state/library_steps.h"
#include "talvo.h"
#include "ui/main_screen.h"
#include "ui/notice.h"
#include "ui/prompts.h"

namespace talvo {

namespace {

// The line under the patch list that says what the keys do while a patch is marked.
constexpr int kHintRow = 23;

void PutCells(Console& con, int column, int row, std::string_view text, std::uint8_t attr) {
  for (char c : text) con.PutCell(column++, row, static_cast<std::uint8_t>(c), attr);
}

// The marked entry: pointers in place of the selection's » «, in the selection colour's
// opposite, so it stands out while the bar travels.
void DrawMark(Talvo& t, int marked) {
  const PatchName& name = t.library.PatchNames[marked];
  std::string text = Cp437<"►">.c_str() + TwoDigits(marked) + ". " +
                     std::string(name.begin(), name.end()) + Cp437<"◄">.c_str();
  PutCells(t.ui.con(), 2 + 16 * (marked / 20), 3 + marked % 20, text, t.ui.Colour(kAlertAttr));
}

void DrawHint(Talvo& t, const std::string& text) {
  std::string line = text.substr(0, 78);
  line.resize(78, ' ');
  PutCells(t.ui.con(), 2, kHintRow, line, text.empty() ? kNormalAttr : t.ui.Colour(kPromptAttr));
}

// The patch list again after the library changed under it, selection and title included.
void RedrawList(Talvo& t) {
  DrawPatchList(t.ui, t.library, t.Settings);
  DrawSelection(t.ui, t.library, t.library.CurrentPatch, t.library.CurrentPatch);
}

// Runs the marking: true when the user chose a slot (now CurrentPatch) with `again` or Enter.
bool ChooseSlot(Talvo& t, int marked, char again, const std::string& hint) {
  LibraryState& lib = t.library;
  DrawHint(t, hint);
  for (;;) {
    if (lib.CurrentPatch != marked) DrawMark(t, marked);
    const Keystroke k = ReadKeystroke(t.ui);
    if (k.extended) {
      const int moved = MoveSelection(lib.CurrentPatch, k.code);
      if (moved == lib.CurrentPatch) continue;
      lib.PreviousPatch = lib.CurrentPatch;
      lib.CurrentPatch = moved;
      DrawSelection(t.ui, lib, lib.CurrentPatch, lib.PreviousPatch);
      continue;
    }
    const bool chosen = k.code == key::Enter || std::toupper(k.code) == again;
    if (chosen || k.code == key::Esc) {
      DrawHint(t, "");
      return chosen;
    }
  }
}

void Arrange(Talvo& t, bool swap) {
  LibraryState& lib = t.library;
  const int marked = lib.CurrentPatch;
  const std::string from = TwoDigits(marked);
  const std::string hint =
      swap ? " Swap patch " + from + " with: arrows choose, W or Enter swaps, Esc cancels"
           : " Move patch " + from + " to: arrows choose, V or Enter moves it there, Esc cancels";
  const bool chosen = ChooseSlot(t, marked, swap ? 'W' : 'V', hint);
  if (!chosen) {
    lib.CurrentPatch = marked;
  } else if (lib.CurrentPatch != marked) {
    const std::string to = TwoDigits(lib.CurrentPatch);
    RecordLibraryStep(t, swap ? "swap of patches " + from + " and " + to
                              : "move of patch " + from + " to " + to);
    if (swap)
      SwapPatches(lib.EditBank, marked, lib.CurrentPatch);
    else
      MovePatch(lib.EditBank, marked, lib.CurrentPatch);
    ExtractPatchNames(lib.EditBank, lib.PatchNames);
    lib.LibraryModified = true;
  }
  lib.PreviousPatch = lib.CurrentPatch;
  RedrawList(t);
}

void Step(Talvo& t, bool undo) {
  const std::string said = undo ? UndoLibraryStep(t) : RedoLibraryStep(t);
  RedrawList(t);
  ShowNotice(t.ui, said);
}

}  // namespace

void UndoLibraryKey(Talvo& t, Keystroke) { Step(t, true); }
void RedoLibraryKey(Talvo& t, Keystroke) { Step(t, false); }
void MovePatchKey(Talvo& t, Keystroke) { Arrange(t, false); }
void SwapPatchKey(Talvo& t, Keystroke) { Arrange(t, true); }

}  // namespace talvo
