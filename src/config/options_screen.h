// The options screen (F8 or O on the main screen and in the modes): the settings in one box,
// each changed with one key and in force at once; S writes them to TALVO.CFG.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "ui/key_bindings.h"

namespace talvo {

struct Talvo;

// Runs the screen's key loop until Esc. On return LastKey is 0, the title bar shows a new
// channel or directory, and after a switch of display scheme the title and side bars are
// drawn in the new one and RedrawRequested asks the caller to redraw the rest.
void ConfigurationOptions(Talvo& t);

// One line of the screen: the function key that changes a setting of the settings table,
// what the line says, and the texts of its values (a switch: off, on; a choice: by value;
// the display: colour, monochrome). The channel and the directory are shown as they are.
struct OptionLine {
  std::uint8_t scanCode;
  int setting;  // its key in kSettingsTable
  const char* label;
  std::array<const char*, 3> shown{};
};

// What one visit of the screen keeps besides the settings.
struct OptionsVisit {
  Talvo& t;
  bool videoChanged = false;
};

// The screen's lines and keys, as it draws and dispatches them (for the tests that hold them
// against each other and the settings table).
std::span<const OptionLine> OptionLines();
std::span<const KeyBinding<OptionsVisit>> OptionKeyBindings();

}  // namespace talvo
