// The PC the program runs on: every service it takes from the machine, by reference.
// The app wires the real ones; the test rig wires fakes.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/midi_connection.h"
#include "platform/ports.h"
#include "platform/speaker.h"

namespace talvo {

struct Platform {
  Console& console;
  Keyboard& keyboard;
  Clock& clock;
  Speaker& speaker;
  Dos& dos;
  IoPorts& ports;
  Graphics& graphics;
  // What the ports are connected to, for the information screen; null: nothing to name.
  MidiConnection* midi = nullptr;
};

}  // namespace talvo
