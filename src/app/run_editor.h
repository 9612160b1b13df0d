// Wires the real platform (terminal, clock, speaker, files, MIDI) and runs the program on it.
#pragma once

#include <string>

#include "midi/midi_link.h"

namespace talvo {

struct EditorOptions {
  std::string library;
  bool mono = false;
  bool noSound = false;
  MidiOptions midi;
};

int RunEditor(const EditorOptions& options);

}  // namespace talvo
