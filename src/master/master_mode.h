// Master mode (F9 and M on the main screen): the master dump of the library shown in the
// Matrix-6 or the Matrix-1000 layout, its views and edit modes, Send Master, and the file
// commands working on master files (".TVM") while it runs.
//
// To add a key: add a row to kMasterKeys in master_mode.cpp; the help window and the key bar
// are drawn from it.
#pragma once

#include <span>

#include "master/master_views.h"
#include "ui/key_bindings.h"

namespace talvo {

struct Talvo;

// Returns on Esc with RedrawRequested set, LastKey 0 and library files as FileKind again.
void MasterMode(Talvo& t);

// The help box (F10, H, ?).
void ShowMasterHelp(Talvo& t);
// The key bar of the view on screen (F4 to F6 follow the view).
void DrawMasterKeyBar(MasterSession& s);

// The key table master mode dispatches by.
std::span<const KeyBinding<MasterSession>> MasterKeyBindings();

}  // namespace talvo
