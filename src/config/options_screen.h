// The options screen (F8 or O on the main screen and in the modes): the settings in one box,
// each changed with one key and in force at once; S writes them to TALVO.CFG.
#pragma once

#include <span>

#include "ui/key_bindings.h"

namespace talvo {

struct Talvo;

// Runs the screen's key loop until Esc. On return LastKey is 0, the title bar shows a new
// channel or directory, and after a switch of display scheme the title and side bars are
// drawn in the new one and RedrawRequested asks the caller to redraw the rest.
void ConfigurationOptions(Talvo& t);

// What one visit of the screen keeps besides the settings.
struct OptionsVisit {
  Talvo& t;
  bool videoChanged = false;
};

// The screen's keys as it dispatches them: first the function key of each setting that the
// settings table puts on the screen, then the plain keys (for the tests that hold them against
// the box and the table).
std::span<const KeyBinding<OptionsVisit>> OptionKeyBindings();

}  // namespace talvo
