// The main screen's commands that arrange the library and take changes back: undo and redo
// of library steps (Ctrl-Z, Ctrl-Y), moving the selected patch to another slot (V) and
// swapping it with another (W). The rows binding them are in the main key table.
#pragma once

#include "ui/key_bindings.h"

namespace talvo {

struct Talvo;

void UndoLibraryKey(Talvo& t, Keystroke k);
void RedoLibraryKey(Talvo& t, Keystroke k);
// Marks the selected patch; the arrows choose a slot, the same key again (or Enter) moves the
// patch there (V: the patches between shift; W: the two change places), Esc leaves all as it
// was. Nothing is sent meanwhile.
void MovePatchKey(Talvo& t, Keystroke k);
void SwapPatchKey(Talvo& t, Keystroke k);

}  // namespace talvo
