// Wires the real platform (terminal, clock, speaker, files, MIDI) and runs the program on it.
#pragma once

#include <string>

namespace talvo {

struct EditorOptions {
  std::string library;
  bool mono = false;
  bool noSound = false;
};

int RunEditor(const EditorOptions& options);

}  // namespace talvo
