// Patch edit mode: a cursor over the fields of the page patch mode shows, the value keys on
// the parameter under it, every change written straight back into the library slot, the
// patch sent on leaving a changed parameter when AutoUpdate is on, and Undo.
#pragma once

#include <cstdint>
#include <span>

#include "ui/key_bindings.h"

namespace talvo {

struct Talvo;
struct PatchEditorState;

// E and F4 in patch mode, and quick edit. Returns after Esc with the patch-mode key bar
// drawn again and LastKey 0.
void PatchEditMode(Talvo& t);
// U and F6 in patch mode: exchanges every Value with its Saved copy, stores the patch, sends
// it when AutoUpdate is on, redraws the page and says what it did ("Undone: 3 changes", then
// "Redone" for the next U).
void UndoEdit(Talvo& t);

// Packs PatchValues into the slot of the patch held and marks the library modified when the
// slot's bytes changed; rebuilds the names (and redraws the title on row 4) when the slot's
// header had to be written anew.
// True when the slot changed.
bool StorePatch(Talvo& t);

// S in both modes and F1 in patch mode: sends the patch held. A slot that holds no dump at
// all (a zero-filled one) is refused as the main screen refuses it ("Patch 03 not sent"):
// sending is no edit, and the slot and the library stay as they were.
void SendHeldPatch(Talvo& t);

// The edit cursor on CurrentPage: SetPageLayout puts it on the page's first field; MoveCursor
// moves it by an arrow key (its scan code), wrapping round the page.
void SetPageLayout(Talvo& t);
void MoveCursor(PatchEditorState& s, std::uint8_t scanCode);

void DrawEditKeyBar(Talvo& t);
void ShowEditModeHelp(Talvo& t);

// The keys of edit mode, the table its loop dispatches by.
std::span<const KeyBinding<Talvo>> EditModeKeyBindings();

}  // namespace talvo
