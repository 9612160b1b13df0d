#include "midi/audition.h"

#include <algorithm>
#include <cstdio>

#include "midi/messages.h"
#include "talvo.h"
#include "ui/prompts.h"
#include "ui/value_keys.h"
#include "ui/window.h"

namespace talvo {
namespace {

constexpr int kRunLength = 24;  // semitones above the first note

struct Setting {
  const char* label;
  int MidiState::*value;
  int min, max, step;
};
constexpr Setting kSettings[] = {
    {"Note      ", &MidiState::AuditionNote, 0, 127, 1},
    {"Velocity  ", &MidiState::AuditionVelocity, 1, 127, 2},
    {"Duration  ", &MidiState::AuditionDuration, 10, 9000, 10},
};

}  // namespace

std::string NoteName(int note) {
  static const char* const kNames[] = {"C ", "C#", "D ", "D#", "E ", "F ",
                                       "F#", "G ", "G#", "A ", "A#", "B "};
  note = std::clamp(note, 0, 127);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%2d", kNames[note % 12], note / 12);
  return buf;
}

void PlayAudition(Talvo& t) {
  Ui& ui = t.ui;
  OpenWindow(ui, 25, 11, 55, 14, ui.Colour(0x5E), true);
  WriteAt(ui, 3, 1, "Note Audition");
  WriteAt(ui, 3, 2, "Press any key to stop");
  const int first = t.midi.AuditionNote;
  bool keyed = false;
  for (int note = first;; ++note) {
    SendNoteOn(t, note, t.midi.AuditionVelocity);
    t.p.clock.Delay(static_cast<unsigned>(t.midi.AuditionDuration));
    SendNoteOff(t, note);
    if (t.p.keyboard.KeyPressed()) {
      keyed = true;
      break;
    }
    if (note >= first + kRunLength || note >= 127) break;
  }
  if (keyed) ReadKeystroke(ui);  // the key that stopped the run acts on nothing else
  CloseWindow(ui);
}

void AuditionSetup(Talvo& t) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  OpenWindow(ui, 45, 12, 70, 22, ui.ColourOrNormal(0x0C), true);
  con.TextAttr = kNormalAttr;
  WriteAt(ui, 3, 2, "Note Audition Setup");
  WriteAt(ui, 3, 9, "L - Listen");
  int selected = 0;
  for (;;) {
    for (int i = 0; i < 3; ++i) {
      const Setting& s = kSettings[i];
      char value[8];
      std::snprintf(value, sizeof value, "%4d", t.midi.*s.value);
      con.TextAttr = i == selected ? ui.Colour(kCursorAttr) : kNormalAttr;
      WriteAt(ui, 3, 4 + i,
              std::string(s.label) + " " + (i == 0 ? NoteName(t.midi.*s.value) : value));
    }
    const Keystroke k = ReadKeystroke(ui);
    const Setting& s = kSettings[selected];
    if (k.extended) {
      switch (k.code) {
        case scan::Up: case scan::Left: case scan::Home: case scan::PgUp:
          selected = (selected + 2) % 3;
          break;
        case scan::Down: case scan::Right: case scan::End: case scan::PgDn:
          selected = (selected + 1) % 3;
          break;
        default: break;
      }
    } else if (auto changed = ApplyValueKey(k, t.midi.*s.value, s.min, s.max,
                                            {.functionKeys = false, .plusMinusStep = s.step})) {
      t.midi.*s.value = *changed;
    } else if (k.code == 'L' || k.code == 'l') {
      PlayAudition(t);
    } else if (k.code == key::Esc) {
      break;
    }
    for (const Setting& each : kSettings)
      t.midi.*each.value = std::clamp(t.midi.*each.value, each.min, each.max);
  }
  CloseWindow(ui);
}

}  // namespace talvo
