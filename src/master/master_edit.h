// The edit modes of the four master views: a cursor on one item, the value keys on it, and
// every change packed at once into the master area in the layout of the view, with a fresh
// checksum. A view of the other model's layout (or an area with no master dump) takes no
// edit: packing it would corrupt the message held.
//
// To add a key to an edit mode: add a row to its table in master_edit.cpp (its key, its
// command, and its label and place on the edit key bar); the bar is drawn from the table.
#pragma once

#include <span>

#include "master/master_views.h"
#include "ui/key_bindings.h"

namespace talvo {

struct LineEditState;
struct MapEditState;
struct GroupEditState;

// Each draws its view and returns on Esc with the view and the master key bar on screen.
// An area with no master dump is refused before the view is touched.
void Master6Edit(MasterSession& s);
void GlobalEdit(MasterSession& s);
void PatchMapEdit(MasterSession& s);
void GroupEdit(MasterSession& s);

// The key tables, for the tests that hold them against the key bars.
std::span<const KeyBinding<LineEditState>> Master6EditKeyBindings();
std::span<const KeyBinding<LineEditState>> GlobalEditKeyBindings();
std::span<const KeyBinding<MapEditState>> PatchMapEditKeyBindings();
std::span<const KeyBinding<GroupEditState>> GroupEditKeyBindings();

}  // namespace talvo
