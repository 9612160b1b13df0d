// The program: start-up in its fixed order, the main loop with its key dispatch, shut-down.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "ui/key_bindings.h"

namespace talvo {

struct Talvo;

// Runs TALVO on the platform of t: args is the command line after the program name.
// Returns the exit code (always 0).
int RunTalvo(Talvo& t, const std::vector<std::string>& args);

// The main screen's keys: the table its loop dispatches by.
std::span<const KeyBinding<Talvo>> MainKeyBindings();

// Gives every table and shared variable its first value and reads the configuration.
void InitTables(Talvo& t);

}  // namespace talvo
