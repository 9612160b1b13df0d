// Split mode: the 50 Matrix-6 splits of the library in five columns, the ten parameters of the
// selected one in a box, and the commands on it (name, send, edit) beside the shared ones
// (send menu, receive, files, audition, channel, help). Entered from the main screen (F7, D).
#pragma once

#include <span>

#include "ui/key_bindings.h"

namespace talvo {

struct Talvo;

// Runs split mode until Esc; then the main screen is to be redrawn and LastKey is 0.
void SplitMode(Talvo& t);
// Redraws PreviousSplit plain and SelectedSplit highlighted, sends the program change for it
// when program changes are on, and reloads the box unless edit mode holds the split.
void ShowSplitSelection(Talvo& t);
// Copies the selected split's slot into SplitBuffer and shows its values in the box.
void LoadSplit(Talvo& t);
// The value column of the parameter box (all ten lines).
void ShowSplitValues(Talvo& t);
// The name prompt; Esc (ui.InputCancelled) changes nothing.
void NameSplit(Talvo& t);
// Split mode select, program change, the dump held in SplitBuffer when it is a well-formed
// split dump, program change again.
void SendSplit(Talvo& t);

std::span<const KeyBinding<Talvo>> SplitKeyBindings();
void ShowSplitHelp(Talvo& t);

}  // namespace talvo
