// The program: start-up in its fixed order, the main loop with its key dispatch, shut-down.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "ui/key_bindings.h"

namespace talvo {

struct Talvo;
struct Ui;

// Runs TALVO on the platform of t: args is the command line after the program name.
// Returns the exit code (always 0).
int RunTalvo(Talvo& t, const std::vector<std::string>& args);

// The main screen's keys: the table its loop dispatches by, its help box lists and its key
// bar shows.
std::span<const KeyBinding<Talvo>> MainKeyBindings();
// The function-key bar at the foot of the main screen.
void DrawMainKeyBar(Talvo& t);
// The main screen's help box (F10, H, ?), drawn from the same table; RunTalvo makes it the
// Ui's MainHelp, which the options screen offers.
void ShowMainKeysHelp(Ui& ui);

// Gives every table and shared variable its first value and reads the configuration.
void InitTables(Talvo& t);

}  // namespace talvo
