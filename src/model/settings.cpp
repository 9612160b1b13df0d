/*
 * Turns settings into configuration text and back, and gives them their initial values, by walking
 * kSettingsTable and reaching each field through the row's member pointer. The row's form picks
 * the conversion, so writing and reading must stay matched case by case.
 */
#include "model/settings.h"

#include <charconv>

namespace talvo {

namespace {

// Directory and blank rows have neither pointer, so they pass through untouched; LibraryDirectory
// therefore survives SetStartValues.
void SetInitial(const SettingEntry& e, SettingsRecord& s) {
  if (e.flag) s.*e.flag = e.initial != 0;
  if (e.number) s.*e.number = e.initial;
}

}  // namespace

SettingsRecord::SettingsRecord() {
  for (const SettingEntry& e : kSettingsTable) SetInitial(e, *this);
}

const SettingEntry* FindSetting(int key) {
  for (const SettingEntry& e : kSettingsTable)
    if (e.key == key) return &e;
  return nullptr;
}

const SettingEntry* FindSettingByFunctionKey(int n) {
  // The blank row has function key 0 and would otherwise match.
  if (n == 0) return nullptr;
  for (const SettingEntry& e : kSettingsTable)
    if (e.functionKey == n) return &e;
  return nullptr;
}

std::string SettingText(const SettingEntry& e, const SettingsRecord& s) {
  switch (e.form) {
    case SettingForm::kTrueFalse: return s.*e.flag ? "TRUE" : "FALSE";
    case SettingForm::kNumber:
    case SettingForm::kChoice: return std::to_string(s.*e.number);
    case SettingForm::kVideo: return s.*e.number == kMonochromeVideoMode ? "MONO" : "COLOR";
    case SettingForm::kDirectory: {
      // Only the one final separator is dropped; the root keeps its one, or it would read
      // back as no directory at all.
      std::string dir = s.LibraryDirectory;
      if (dir.size() > 1) dir.pop_back();
      return dir;
    }
    case SettingForm::kBlank: break;
  }
  return " ";
}

bool ReadSettingText(const SettingEntry& e, std::string_view text, SettingsRecord& s) {
  switch (e.form) {
    case SettingForm::kTrueFalse:
      s.*e.flag = text == "TRUE";
      return true;
    case SettingForm::kNumber: {
      int n = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      // The whole text must be digits: for the MIDI channel "16" is stored, while "17", "12x" and
      // an empty text return false with the old value kept.
      if (ec != std::errc() || end != text.data() + text.size() || n < e.min || n > e.max)
        return false;
      s.*e.number = n;
      return true;
    }
    case SettingForm::kChoice:
      // Set first, so a text that matches nothing, such as "3" or "01" for 0..2, ends as the
      // initial value and still returns true.
      s.*e.number = e.initial;
      for (int n = e.min; n <= e.max; ++n)
        if (text == std::to_string(n)) s.*e.number = n;
      return true;
    case SettingForm::kVideo:
      // "COLOR" also returns false and leaves the mode as it was.
      if (text != "MONO") return false;
      s.*e.number = kMonochromeVideoMode;
      return true;
    case SettingForm::kDirectory:
    case SettingForm::kBlank: break;
  }
  return false;
}

void SetStartValues(SettingsRecord& s) {
  for (const SettingEntry& e : kSettingsTable)
    if (!e.setByDisplay) SetInitial(e, s);
}

}  // namespace talvo
