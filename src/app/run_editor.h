// Wires the real platform (terminal, clock, speaker, files, MIDI) and runs the program on it:
// what `talvo` without a subcommand does, with the options of the command line's top level.
#pragma once

#include <string>

#include "midi/midi_link.h"

namespace CLI {
class App;
}

namespace talvo {

struct EditorOptions {
  std::string library;
  bool mono = false;
  bool noSound = false;
  MidiOptions midi;
  std::string graphics = "vga";   // the adapter the graphs are drawn for, or none
  std::string graphicsOutput;     // kitty, sixel or text; empty: what the terminal answers
  bool listMidi = false;          // list the MIDI ports instead
};

// The editor's options, on the command line's top level.
void DeclareEditorOptions(CLI::App& app, EditorOptions& options);

// The editor, or the list of MIDI ports when asked for; returns the exit status.
int RunEditor(const EditorOptions& options);

}  // namespace talvo
