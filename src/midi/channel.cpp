/*
 * ChangeChannel wraps the number before passing it to SetMidiChannel, which checks no range;
 * channel 16 gives status CFh, and 17 would spill into another message type.
 */
#include "midi/channel.h"

#include <cstdint>

#include "talvo.h"
#include "ui/main_screen.h"

namespace talvo {

void SetMidiChannel(SettingsRecord& settings, MidiState& midi, int channel) {
  settings.MidiChannel = channel;
  midi.ProgramChangeStatus = static_cast<std::uint8_t>(0xC0 + channel - 1);
}

void ChangeChannel(Talvo& t, int step) {
  int channel = t.Settings.MidiChannel + step;
  if (channel > 16) channel = 1;
  if (channel < 1) channel = 16;
  SetMidiChannel(t.Settings, t.midi, channel);
  DrawChannel(t.ui, t.Settings);
}

}  // namespace talvo
