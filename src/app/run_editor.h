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
  std::string graphics = "vga";   // the adapter the graphs are drawn for, or none
  std::string graphicsOutput;     // kitty, sixel or text; empty: what the terminal answers
};

int RunEditor(const EditorOptions& options);

}  // namespace talvo
