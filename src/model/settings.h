// The user's settings (kept in TALVO.CFG) and the display mode they may force, with the one
// table that declares each setting: its entry in the file and how it is written and read
// there, its value in a fresh record and at start-up, and its line on the options screen.
// The record, the start-up defaults, the configuration reader and writer and the options
// screen all go by the table. To add a setting: a field here, a row in kSettingsTable.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace talvo {

struct SettingsRecord {
  // Every field that kSettingsTable names starts at the table's initial value.
  SettingsRecord();

  bool AutoUpdate{};
  bool ProgramChanges{};
  bool MidiThru{};
  bool SnowCheck{};
  int MidiChannel{};             // 1..16
  std::string LibraryDirectory;  // always ends in a separator once set
  bool SoundEffects{};
  int ReceiveOption{};  // 0 ask, 1 Matrix-6, 2 Matrix-1000
  int VideoMode{};      // BIOS display mode; kMonochromeVideoMode selects the monochrome scheme
};

// How a setting is written in the file and read back, and how the options screen changes it.
enum class SettingForm {
  kTrueFalse,  // "TRUE" or "FALSE"; any other text (even "true") reads as false. Toggled.
  kNumber,     // decimal; a text that is no number in [min, max] leaves the value. Counts up
               // from min to max and round again.
  kChoice,     // one of "min".."max" exactly; any other text reads as the initial value.
               // Cycles as a number does.
  kVideo,      // "MONO" when VideoMode is monochrome, else "COLOR"; only "MONO" is read.
               // Switches the display scheme.
  kDirectory,  // LibraryDirectory without its final separator; the reader changes into it.
               // Asks for a new path.
  kBlank,      // " ", holds nothing
};

struct SettingEntry {
  int key;           // the entry's tag in the file, and the slot it is written to
  const char* name;  // the field's name
  SettingForm form;
  bool SettingsRecord::*flag = nullptr;   // kTrueFalse
  int SettingsRecord::*number = nullptr;  // kNumber, kChoice, kVideo
  int min = 0, max = 0;                   // kNumber, kChoice
  int initial = 0;                        // in a fresh record and after SetStartValues (flags 0, 1)
  // The snow check and the display mode come from the display found at start-up, which
  // SetStartValues must not undo; they keep their initial value only in a fresh record.
  bool setByDisplay = false;
  // The options screen: Fn changes the setting (0: not on the screen; the lines follow the
  // table's order), the line says label, then the value's text: a switch off, on; a choice by
  // value; the display colour, monochrome. A number and the directory are shown as they are.
  int functionKey = 0;
  const char* label = nullptr;
  std::array<const char*, 3> shown{};
};

// The file's order is the screen's: entry n is in slot n and changed by Fn.
inline constexpr SettingEntry kSettingsTable[] = {
    {.key = 1, .name = "AutoUpdate", .form = SettingForm::kTrueFalse,
     .flag = &SettingsRecord::AutoUpdate, .initial = 0,
     .functionKey = 1, .label = "   AutoUpdate Mode is ", .shown = {"Off", "On "}},
    {.key = 2, .name = "ProgramChanges", .form = SettingForm::kTrueFalse,
     .flag = &SettingsRecord::ProgramChanges, .initial = 1,
     .functionKey = 2, .label = "   Program Changes are ", .shown = {"Disabled", "Enabled "}},
    {.key = 3, .name = "MidiThru", .form = SettingForm::kTrueFalse,
     .flag = &SettingsRecord::MidiThru, .initial = 1,
     .functionKey = 3, .label = "   MIDI Thru is ", .shown = {"Off", "On "}},
    {.key = 4, .name = "VideoMode", .form = SettingForm::kVideo,
     .number = &SettingsRecord::VideoMode, .initial = Console::kColourTextMode,
     .setByDisplay = true,
     .functionKey = 4, .label = "   Video is ", .shown = {"Color     ", "Monochrome"}},
    {.key = 5, .name = "SnowCheck", .form = SettingForm::kTrueFalse,
     .flag = &SettingsRecord::SnowCheck, .initial = 0, .setByDisplay = true,
     .functionKey = 5, .label = "   Video Snow Check is ", .shown = {"Disabled", "Enabled "}},
    {.key = 6, .name = "MidiChannel", .form = SettingForm::kNumber,
     .number = &SettingsRecord::MidiChannel, .min = 1, .max = 16, .initial = 1,
     .functionKey = 6, .label = "   MIDI Channel is "},
    {.key = 7, .name = "LibraryDirectory", .form = SettingForm::kDirectory,
     .functionKey = 7, .label = "   Library Directory is "},
    {.key = 8, .name = "SoundEffects", .form = SettingForm::kTrueFalse,
     .flag = &SettingsRecord::SoundEffects, .initial = 1,
     .functionKey = 8, .label = "   Sound Effects are ", .shown = {"Off", "On "}},
    {.key = 9, .name = "ReceiveOption", .form = SettingForm::kChoice,
     .number = &SettingsRecord::ReceiveOption, .min = 0, .max = 2, .initial = 0,
     .functionKey = 9, .label = "   Receive Option: ",
     .shown = {"Off        ", "Matrix-6(R)", "Matrix-1000"}},
    {.key = 10, .name = "", .form = SettingForm::kBlank},
};

// The entry tagged key, or null (keys outside the table are ignored when reading).
const SettingEntry* FindSetting(int key);
// The entry that Fn changes on the options screen, or null.
const SettingEntry* FindSettingByFunctionKey(int n);
// The text of entry e for settings s, as the file holds it.
std::string SettingText(const SettingEntry& e, const SettingsRecord& s);
// Applies the file's text of entry e to s. True when the text was taken as a value (for a
// kNumber, only a number in range); a kDirectory entry is left to the caller and gives false.
bool ReadSettingText(const SettingEntry& e, std::string_view text, SettingsRecord& s);
// Gives every setting that the display does not set its initial value.
void SetStartValues(SettingsRecord& s);

// How many settings the options screen lists (those with a function key).
constexpr std::size_t OptionSettingCount() {
  std::size_t n = 0;
  for (const SettingEntry& e : kSettingsTable) n += e.functionKey != 0;
  return n;
}

}  // namespace talvo
