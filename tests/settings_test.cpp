// The settings table: each entry's text form read back, unrecognised texts, the values of a
// fresh record and the start values, and what the options screen needs of each entry.
#include <gtest/gtest.h>

#include "model/settings.h"

namespace talvo {
namespace {

TEST(SettingsTable, EntriesAreTaggedOneToTenInSlotOrder) {
  int key = 0;
  for (const SettingEntry& e : kSettingsTable) EXPECT_EQ(e.key, ++key) << e.name;
  EXPECT_EQ(key, 10);
  EXPECT_EQ(FindSetting(0), nullptr);
  EXPECT_EQ(FindSetting(11), nullptr);
  EXPECT_EQ(FindSetting(6)->number, &SettingsRecord::MidiChannel);
}

TEST(SettingsTable, TextsAsTheFileHoldsThem) {
  SettingsRecord s;
  s.AutoUpdate = true;
  s.ProgramChanges = false;
  s.VideoMode = 7;
  s.MidiChannel = 16;
  s.LibraryDirectory = "C:\\BANKS\\";
  s.ReceiveOption = 2;
  const char* const expected[] = {"TRUE", "FALSE", "TRUE",     "MONO", "FALSE",
                                  "16",   "C:\\BANKS", "TRUE", "2",    " "};
  for (const SettingEntry& e : kSettingsTable)
    EXPECT_EQ(SettingText(e, s), expected[e.key - 1]) << e.name;
  s.VideoMode = 3;
  s.LibraryDirectory = "C:\\";
  EXPECT_EQ(SettingText(*FindSetting(4), s), "COLOR");
  EXPECT_EQ(SettingText(*FindSetting(7), s), "C:");  // the root keeps nothing but its drive
}

TEST(SettingsTable, ReadingTexts) {
  struct Case {
    int key;
    const char* text;
    bool taken;
    int value;  // the field afterwards, flags as 0 or 1
  };
  const Case cases[] = {
      {1, "TRUE", true, 1},   {1, "True", true, 0},  {1, "true", true, 0}, {1, "", true, 0},
      {6, "12", true, 12},    {6, "0", false, 5},    {6, "17", false, 5},  {6, "x", false, 5},
      {6, "12x", false, 5},   {9, "1", true, 1},     {9, "2", true, 2},    {9, "3", true, 0},
      {9, "01", true, 0},     {4, "MONO", true, 7},  {4, "COLOR", false, 3},
  };
  for (const Case& c : cases) {
    SettingsRecord s;
    s.AutoUpdate = true;
    s.MidiChannel = 5;
    s.ReceiveOption = 2;
    const SettingEntry& e = *FindSetting(c.key);
    EXPECT_EQ(ReadSettingText(e, c.text, s), c.taken) << c.key << " " << c.text;
    const int value = e.flag ? (s.*e.flag ? 1 : 0) : s.*e.number;
    EXPECT_EQ(value, c.value) << c.key << " " << c.text;
  }
}

TEST(SettingsTable, FreshRecord) {
  const SettingsRecord s;
  EXPECT_FALSE(s.AutoUpdate);
  EXPECT_TRUE(s.ProgramChanges);
  EXPECT_TRUE(s.MidiThru);
  EXPECT_FALSE(s.SnowCheck);
  EXPECT_EQ(s.MidiChannel, 1);
  EXPECT_EQ(s.LibraryDirectory, "");
  EXPECT_TRUE(s.SoundEffects);
  EXPECT_EQ(s.ReceiveOption, 0);
  EXPECT_EQ(s.VideoMode, 3);
}

// Each setting on the options screen has a label and a text for every value its form can
// take, so no line is drawn short or from a null text.
TEST(SettingsTable, EveryScreenValueHasItsText) {
  for (const SettingEntry& e : kSettingsTable) {
    if (!e.functionKey) continue;
    ASSERT_NE(e.label, nullptr) << e.name;
    EXPECT_GT(std::string(e.label).size(), 0u) << e.name;
    int texts = 0;  // how many values the form shows through the table
    if (e.form == SettingForm::kTrueFalse || e.form == SettingForm::kVideo) texts = 2;
    if (e.form == SettingForm::kChoice) texts = e.max + 1;
    ASSERT_LE(texts, static_cast<int>(e.shown.size())) << e.name;
    for (int i = 0; i < texts; ++i) EXPECT_NE(e.shown[i], nullptr) << e.name << " " << i;
    // The texts of one line are of one width, so a shorter one leaves no rest of a longer.
    for (int i = 1; i < texts; ++i)
      EXPECT_EQ(std::string(e.shown[i]).size(), std::string(e.shown[0]).size()) << e.name;
    if (e.form == SettingForm::kChoice) {
      EXPECT_EQ(e.min, 0) << e.name;  // the texts are indexed by value
    }
  }
}

TEST(SettingsTable, StartValues) {
  SettingsRecord s;
  s.AutoUpdate = true;
  s.ProgramChanges = s.MidiThru = s.SoundEffects = false;
  s.MidiChannel = 9;
  s.ReceiveOption = 2;
  s.SnowCheck = true;  // set by the display, not by the table
  s.VideoMode = 7;
  SetStartValues(s);
  EXPECT_FALSE(s.AutoUpdate);
  EXPECT_TRUE(s.ProgramChanges);
  EXPECT_TRUE(s.MidiThru);
  EXPECT_TRUE(s.SoundEffects);
  EXPECT_EQ(s.MidiChannel, 1);
  EXPECT_EQ(s.ReceiveOption, 0);
  EXPECT_TRUE(s.SnowCheck);
  EXPECT_EQ(s.VideoMode, 7);
}

}  // namespace
}  // namespace talvo
