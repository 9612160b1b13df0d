// A small program on the real terminal layer, for tests/e2e/tmux_kit.sh: framed boxes in
// colour drawn with the window kit, a line of PC glyphs, and every decoded key echoed as its
// codes ("KEY 00 3B" for F1, "KEY 61" for a). q quits.
#include <cstdio>
#include <string>

#include "model/settings.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/ports.h"
#include "platform/speaker.h"
#include "platform/terminal_keyboard.h"
#include "ui/ui.h"
#include "ui/window.h"

using namespace talvo;

namespace {

void Line(Ui& ui, int row, std::uint8_t attr, const std::string& text) {
  ui.con().TextAttr = attr;
  std::string padded = text;
  padded.resize(kScreenColumns, ' ');
  WriteDirect(ui, 1, row, padded);
}

}  // namespace

int main() {
  Console console;
  RealClock clock;
  SilentSpeaker speaker;
  Dos dos("/");
  AbsentPorts ports;
  TerminalSession session(console, clock, TerminalOptionsFromEnvironment(false));
  std::string error;
  if (!session.Open(error)) {
    std::fprintf(stderr, "talvo_kitdemo: %s\n", error.c_str());
    return 2;
  }
  Graphics graphics;
  Platform platform{console, session.GetKeyboard(), clock, speaker, dos, ports, graphics};
  SettingsRecord settings;
  Ui ui(platform, settings);
  DetectVideo(ui);
  InitScreenStack(ui);
  HideCursor(ui);

  console.TextAttr = 0x07;
  console.ClrScr();
  Line(ui, 1, 0x70, " TALVO terminal kit");
  OpenWindow(ui, 3, 3, 38, 9, 0x1E, true);
  WriteAt(ui, 2, 2, "Yellow on blue");
  OpenWindow(ui, 42, 12, 77, 18, 0x4F, true);
  WriteAt(ui, 2, 2, "White on red");
  WriteAt(ui, 2, 4, "\xAF" "F1" "\xF9" "Help" "\xAE" " \xA8 \xDB \x10 \x18\x19\x1A\x1B");
  Line(ui, 21, 0x07, " READY");

  Keyboard& keys = session.GetKeyboard();
  for (int count = 1;; ++count) {
    std::uint8_t code = keys.ReadKey();
    char text[32];
    if (code == 0)
      std::snprintf(text, sizeof text, " KEY 00 %02X", keys.ReadKey());
    else
      std::snprintf(text, sizeof text, " KEY %02X", code);
    if (code == 'q') break;
    Line(ui, 22, 0x07, text);
    Line(ui, 23, 0x07, " COUNT " + std::to_string(count));
  }
  return 0;
}
