// The user's settings (kept in TALVO.CFG) and the display mode they may force, with the one
// table that says, for each setting, its entry in the file, how it is written and read there,
// and its value before any file is read. The configuration reader and writer, the start-up
// defaults and the options screen all go by the table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace talvo {

struct SettingsRecord {
  bool AutoUpdate = false;
  bool ProgramChanges = true;
  bool MidiThru = true;
  bool SnowCheck = false;
  int MidiChannel = 1;           // 1..16
  std::string LibraryDirectory;  // always ends in a separator once set
  bool SoundEffects = true;
  int ReceiveOption = 0;  // 0 ask, 1 Matrix-6, 2 Matrix-1000
  int VideoMode = kColourVideoMode;  // BIOS display mode; kMonochromeVideoMode: monochrome scheme
};

// How a setting is written in the file and read back.
enum class SettingForm {
  kTrueFalse,  // "TRUE" or "FALSE"; any other text (even "true") reads as false
  kNumber,     // decimal; a text that is no number in [min, max] leaves the value
  kChoice,     // one of "min".."max" exactly; any other text reads as the start value
  kVideo,      // "MONO" for kMonochromeVideoMode, else "COLOR"; only "MONO" is read (sets it)
  kDirectory,  // LibraryDirectory without its final separator; the reader changes into it
  kBlank,      // " ", holds nothing
};

struct SettingEntry {
  int key;           // the entry's tag in the file, and the slot it is written to
  const char* name;  // the field's name
  SettingForm form;
  bool SettingsRecord::*flag = nullptr;   // kTrueFalse
  int SettingsRecord::*number = nullptr;  // kNumber, kChoice, kVideo
  int min = 0, max = 0;                   // kNumber, kChoice
  // The value set before the file is read (0 or 1 for a flag); none for the settings that
  // come from the display or from the start-up directory search.
  std::optional<int> start = std::nullopt;
};

inline constexpr SettingEntry kSettingsTable[] = {
    {1, "AutoUpdate", SettingForm::kTrueFalse, &SettingsRecord::AutoUpdate, nullptr, 0, 1, 0},
    {2, "ProgramChanges", SettingForm::kTrueFalse, &SettingsRecord::ProgramChanges, nullptr,
     0, 1, 1},
    {3, "MidiThru", SettingForm::kTrueFalse, &SettingsRecord::MidiThru, nullptr, 0, 1, 1},
    {4, "VideoMode", SettingForm::kVideo, nullptr, &SettingsRecord::VideoMode},
    {5, "SnowCheck", SettingForm::kTrueFalse, &SettingsRecord::SnowCheck, nullptr, 0, 1},
    {6, "MidiChannel", SettingForm::kNumber, nullptr, &SettingsRecord::MidiChannel, 1, 16, 1},
    {7, "LibraryDirectory", SettingForm::kDirectory},
    {8, "SoundEffects", SettingForm::kTrueFalse, &SettingsRecord::SoundEffects, nullptr, 0, 1,
     1},
    {9, "ReceiveOption", SettingForm::kChoice, nullptr, &SettingsRecord::ReceiveOption, 0, 2,
     0},
    {10, "", SettingForm::kBlank},
};

// The entry tagged key, or null (keys outside the table are ignored when reading).
const SettingEntry* FindSetting(int key);
// The text of entry e for settings s, as the file holds it.
std::string SettingText(const SettingEntry& e, const SettingsRecord& s);
// Applies the file's text of entry e to s. True when the text was taken as a value (for a
// kNumber, only a number in range); a kDirectory entry is left to the caller and gives false.
bool ReadSettingText(const SettingEntry& e, std::string_view text, SettingsRecord& s);
// Gives every setting that has one its start value.
void SetStartValues(SettingsRecord& s);

}  // namespace talvo
