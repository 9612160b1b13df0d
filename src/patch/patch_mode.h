// Patch mode: one patch of the library (the one selected on the main screen) on five pages,
// and the command hub for it: send, receive, files, edit, name, undo, listen, page change.
#pragma once

#include <span>

#include "ui/key_bindings.h"

namespace talvo {

struct Talvo;

// P and F6 on the main screen (quickEdit false) and E (true: straight on into edit mode).
// Returns after Esc with LastKey 0 and RedrawRequested set, or at once when no library is
// loaded (a command inside may have lost it).
void PatchMode(Talvo& t, bool quickEdit);

// The keys of patch mode: the table its loop dispatches by, its help window lists and its key
// bar shows.
std::span<const KeyBinding<Talvo>> PatchModeKeyBindings();
void DrawPatchKeyBar(Talvo& t);
void ShowPatchModeHelp(Talvo& t);

}  // namespace talvo
