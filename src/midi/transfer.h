// What every bulk transfer (the Send menu's series, receiving everything) shares: the keys
// typed while it runs, and the line that shows how far it has come.
#pragma once

#include <string>
#include <string_view>

#include "midi/midi_context.h"

namespace talvo {

struct Talvo;

// Before a bulk transfer: a MIDI port pair that went away and has come back under its name is
// opened again (also when the last request got no answer). False while it is gone.
bool ReconnectMidi(MidiContext& c);
bool ReconnectMidi(Talvo& t);

// Reads every keystroke typed so far, without waiting: true when one of them was Esc, which
// asks the transfer to stop. The others are dropped, so that nothing typed blind runs
// afterwards. (EditorMidi's EscTyped; a context reaches it through its feedback.)
bool EscTyped(Talvo& t);

// " 37 of 100  NAME": dumps done of the total and the name of the last one, padded with blanks
// (or cut) to width.
std::string ProgressText(int done, int total, std::string_view name, std::size_t width);

// Writes text at column x of line y of the current window in attr, then shows the screen: a
// transfer waits neither for a key nor for a delay while it runs.
void ShowProgress(Talvo& t, int x, int y, std::uint8_t attr, const std::string& text);

}  // namespace talvo
