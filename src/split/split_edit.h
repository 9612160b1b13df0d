// Split edit mode: a cursor over the ten parameters of the selected split, the value keys
// within each parameter's range, every change written into the library at once, and a window
// of 20 patch names beside the box for choosing the low and high patch.
#pragma once

#include <span>

#include "ui/key_bindings.h"

namespace talvo {

struct Talvo;

// What edit mode's key commands work on.
struct SplitEditContext {
  Talvo& t;
  bool done = false;  // a name prompt ended with Esc (Esc itself leaves by its row)
};

// Runs edit mode on the split in SplitBuffer until Esc (or Esc in the name prompt), then
// shows the display again with the box reloaded from the slot.
void SplitEditMode(Talvo& t);
// The window of 20 patch names from PatchWindowStart on.
void ShowPatchWindow(Talvo& t);

std::span<const KeyBinding<SplitEditContext>> SplitEditKeyBindings();
void ShowSplitEditHelp(Talvo& t);

}  // namespace talvo
