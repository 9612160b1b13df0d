// The program on a headless platform for the screen benchmarks: no keys, fake time, no sound,
// no MIDI interface, and a terminal renderer to count what a frame would send. The library is
// a fresh one, its names extracted, with the screen stack set up.
#pragma once

#include <filesystem>

#include "model/library.h"
#include "model/new_library.h"
#include "platform/terminal.h"
#include "talvo.h"
#include "ui/window.h"

namespace talvo {

class NoKeyboard final : public Keyboard {
 public:
  std::uint8_t ReadKey() override { return 0x1B; }
  bool KeyPressed() override { return false; }
};

struct HeadlessProgram {
  Console console;
  NoKeyboard keyboard;
  FakeClock clock;
  SilentSpeaker speaker;
  Dos dos{std::filesystem::temp_directory_path().string()};
  AbsentPorts ports;
  Graphics graphics;
  Platform platform{console, keyboard, clock, speaker, dos, ports, graphics};
  Talvo t{platform};
  Terminal terminal{ColourDepth::k256};

  HeadlessProgram() {
    DetectVideo(t.ui);
    InitScreenStack(t.ui);
    t.library.EditBank = MakeNewLibrary();
    ExtractPatchNames(t.library.EditBank, t.library.PatchNames);
    t.library.LibraryName = "TAINIT.TAV";
  }
};

}  // namespace talvo
