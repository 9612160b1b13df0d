/*
 * Checks the MIDI port before a bulk transfer, then drains typed keys and formats and paints
 * progress.
 */
#include "midi/transfer.h"

#include "talvo.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

bool ReconnectMidi(MidiContext& c) {
  // Without a connection object there is nothing to reopen, which counts as success.
  return !c.connection || c.connection->Reconnect(c.midi.LastRequestUnanswered);
}

bool ReconnectMidi(Talvo& t) { return ReconnectMidi(EditorMidi(t).Context()); }

bool EscTyped(Talvo& t) {
  // The read stands left of ||, so keys after an Esc are still consumed.
  bool esc = false;
  while (t.p.keyboard.KeyPressed()) esc = ReadKeystroke(t.ui).Is(key::Esc) || esc;
  return esc;
}

std::string ProgressText(int done, int total, std::string_view name, std::size_t width) {
  std::string text = " " + std::to_string(done) + " of " + std::to_string(total);
  if (!name.empty()) text += "  " + std::string(name);
  // With width 20, " 37 of 100  NAME" (16 characters) gains four blanks, overwriting leftovers of
  // a longer line.
  text.resize(width, ' ');
  return text;
}

void ShowProgress(Talvo& t, int x, int y, std::uint8_t attr, const std::string& text) {
  Console& con = t.ui.con();
  const std::uint8_t saved = con.TextAttr;
  con.TextAttr = attr;
  WriteAt(t.ui, x, y, text);
  con.TextAttr = saved;
  t.p.clock.Delay(0);
}

}  // namespace talvo
