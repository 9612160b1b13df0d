/*
 * Connects the byte driver's feedback calls to the editor's screen and keyboard; the context
 * refers back to the object that holds it, so it must not outlive that object.
 */
#include "midi/midi_context.h"

#include "midi/transfer.h"
#include "talvo.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

EditorMidi::EditorMidi(Talvo& t)
    : ui_(t.ui), t_(t), context_{t.p.ports, t.p.clock, t.midi, *this, t.p.midi} {}

void EditorMidi::Tone(unsigned hz, unsigned ms, unsigned pause) { PlayTone(ui_, hz, ms, pause); }
void EditorMidi::ShowMidiError() { talvo::ShowMidiError(ui_); }
void EditorMidi::ShowWorking() { talvo::ShowWorking(ui_); }
void EditorMidi::CloseWorking() { CloseWindow(ui_); }
bool EditorMidi::EscTyped() { return talvo::EscTyped(t_); }

}  // namespace talvo
