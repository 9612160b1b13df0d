/*
 * Plays a run of notes through the interface and edits the three settings that shape it. The
 * settings live in t.midi, so a change made in the box is what the next PlayAudition uses, whether
 * it is started by L or from elsewhere. The box is driven by its key table: DrawSettings repaints
 * the rows before a key is read, and the key actions change the selection or a value and then
 * clamp all the settings.
 */
#include "midi/audition.h"

#include <algorithm>
#include <cstdio>

#include "midi/messages.h"
#include "talvo.h"
#include "ui/mode_kit.h"
#include "ui/prompts.h"
#include "ui/value_keys.h"
#include "ui/window.h"

namespace talvo {
namespace {

// The run includes both ends, so it has at most 25 notes: from 60 it goes up to 84, while from 120
// it ends at 127 after 8.
constexpr int kRunLength = 24;  // semitones above the first note

// The member pointer lets the same code show, change and clamp each setting. DrawSettings treats
// row 0 as the note, so that row must stay first.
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
    // The note is ended before the keyboard is looked at, so stopping the run leaves no note
    // sounding. A key pressed during a note takes effect once its duration has passed.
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

namespace {

// The setup box while it is open: the setting the arrows have selected.
struct AuditionBox {
  Talvo& t;
  int selected = 0;
};

void DrawSettings(AuditionBox& b) {
  Ui& ui = b.t.ui;
  for (int i = 0; i < 3; ++i) {
    const Setting& s = kSettings[i];
    char value[8];
    // Padding to four columns lets 990 fully overwrite 1000; the note name is also four characters
    // wide.
    std::snprintf(value, sizeof value, "%4d", b.t.midi.*s.value);
    ui.con().TextAttr = i == b.selected ? ui.Colour(kCursorAttr) : kNormalAttr;
    WriteAt(ui, 3, 4 + i,
            std::string(s.label) + " " + (i == 0 ? NoteName(b.t.midi.*s.value) : value));
  }
}

// After every key but Esc each setting is brought back into its range.
void Clamp(AuditionBox& b, Keystroke = {}) {
  for (const Setting& each : kSettings)
    b.t.midi.*each.value = std::clamp(b.t.midi.*each.value, each.min, each.max);
}

void Previous(AuditionBox& b, Keystroke) {
  // Adding 2 modulo 3 steps back without going negative: 0 becomes 2. The 3 here, in Next and in
  // DrawSettings must match the number of settings.
  b.selected = (b.selected + 2) % 3;
  Clamp(b);
}
void Next(AuditionBox& b, Keystroke) {
  b.selected = (b.selected + 1) % 3;
  Clamp(b);
}
void Change(AuditionBox& b, Keystroke k) {
  const Setting& s = kSettings[b.selected];
  // An empty result leaves the setting as it was. Function keys are turned off here, and the step
  // comes from the row, so + and - move the velocity by 2 and the duration by 10.
  if (auto changed = ApplyValueKey(k, b.t.midi.*s.value, s.min, s.max,
                                   {.functionKeys = false, .plusMinusStep = s.step}))
    b.t.midi.*s.value = *changed;
  Clamp(b);
}
void Listen(AuditionBox& b, Keystroke) {
  PlayAudition(b.t);
  Clamp(b);
}

constexpr KeyBinding<AuditionBox> kAuditionKeys[] = {
    {.key = ExtendedKey(scan::Up), .action = Previous},
    {.key = ExtendedKey(scan::Left), .action = Previous},
    {.key = ExtendedKey(scan::Home), .action = Previous},
    {.key = ExtendedKey(scan::PgUp), .action = Previous},
    {.key = ExtendedKey(scan::Down), .action = Next},
    {.key = ExtendedKey(scan::Right), .action = Next},
    {.key = ExtendedKey(scan::End), .action = Next},
    {.key = ExtendedKey(scan::PgDn), .action = Next},
    {.key = PlainKey('+'), .action = Change},
    {.key = PlainKey('='), .action = Change},
    {.key = PlainKey('-'), .action = Change},
    {.key = PlainKey('L'), .action = Listen, .bar = "L - Listen", .barAt = {3, 9}},
    {.key = PlainKey(key::Esc), .leaves = true},
};

// Clamp takes a defaulted keystroke so that it can serve here as the action for keys outside the
// table and also be called directly by the other actions.
constexpr Mode<AuditionBox> kAuditionBox{
    .keys = kAuditionKeys, .beforeKey = DrawSettings, .otherKey = Clamp};

}  // namespace

void AuditionSetup(Talvo& t) {
  Ui& ui = t.ui;
  OpenWindow(ui, 45, 12, 70, 22, ui.ColourOrNormal(0x0C), true);
  ui.con().TextAttr = kNormalAttr;
  WriteAt(ui, 3, 2, "Note Audition Setup");
  AuditionBox box{t};
  DrawMenuItems(kAuditionBox, box, ui, kNormalAttr, kNormalAttr);
  // The box leaves LastKey to the screen that opened it.
  RunKeyLoop(kAuditionBox, box, {ui});
  CloseWindow(ui);
}

}  // namespace talvo
