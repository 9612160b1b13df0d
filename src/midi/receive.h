// Fetching data from the synthesizer into EditBank: one patch, one split, the master data or
// everything, from a Matrix-6 or a Matrix-1000, through the receive menus. Every transfer
// puts the interface in UART mode, requests the dump, stores what arrives in its place, and
// ends with a reset of the interface. What the screens above decide comes in ReceiveTargets.
#pragma once

#include <functional>

namespace talvo {

struct Talvo;

// What a receive takes from the screen it is started from: the split a single split is
// fetched into by default, and the question asked before a receive of everything replaces a
// library with unsaved changes (false: it does not go ahead; empty: nothing is asked).
struct ReceiveTargets {
  int split = 0;
  std::function<bool(Talvo&)> offerToSave;
};

// The receive menu the settings choose (Matrix-6, Matrix-1000, or the chooser of the two).
// The screens call it through ReceiveCommand (commands/receive_command.h).
void ReceiveMenu(Talvo& t, const ReceiveTargets& targets);
void ReceiveChooser(Talvo& t, const ReceiveTargets& targets);
void Matrix6ReceiveMenu(Talvo& t, bool closeCaller, const ReceiveTargets& targets);
void Matrix1000ReceiveMenu(Talvo& t, bool closeCaller, const ReceiveTargets& targets);

// The instrument a receive asks, as its menu says.
enum class Instrument { kMatrix6, kMatrix1000 };

// kind: 'P' patch, 'S' split, 'M' Matrix-6 master, 'N' Matrix-1000 master. True when the
// transfer stored data (complete or not).
bool ReceiveOne(Talvo& t, int number, char kind, Instrument asked = Instrument::kMatrix6);
// offerToSave as in ReceiveTargets.
bool ReceiveAllMatrix6(Talvo& t, const std::function<bool(Talvo&)>& offerToSave = {});
bool ReceiveAllMatrix1000(Talvo& t, const std::function<bool(Talvo&)>& offerToSave = {});
// The box after a time-out: the instrument asked does not answer, or the MIDI port has gone;
// a key tries again. False when that key was Esc, which ends the receive.
bool ShowNotResponding(Talvo& t, Instrument asked);

}  // namespace talvo
