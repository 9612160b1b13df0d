// The MIDI channel: the one place that sets it, so that the program-change status byte always
// follows it, and the channel keys every mode shares.
#pragma once

#include "state/midi_state.h"
#include "model/settings.h"

namespace talvo {

struct Talvo;

// Sets Settings.MidiChannel (1..16) and the program-change status byte C0h + channel - 1.
void SetMidiChannel(SettingsRecord& settings, MidiState& midi, int channel);

// The channel one step (+1 or -1) on, 16 wrapping to 1 and 1 to 16, shown in the title bar.
void ChangeChannel(Talvo& t, int step);

}  // namespace talvo
