// TALVO.CFG: the record as written, reading it back, the start-up search through the start
// directory and the program home, bad files, and the overwrite question.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/configuration.h"
#include "rig/rig.h"

namespace talvo {
namespace {

using rig::Rig;
namespace fs = std::filesystem;

// A hand-made configuration record: every slot blank with key 0, then the given slots.
struct Slot {
  // One-based, and it must stay within 1 to 10: ConfigFile subtracts 1 and turns it into an offset
  // without checking it.
  int index;
  // Stored as two bytes, low byte first, so 99 becomes 63 00 in hex and -1 becomes FF FF.
  int key;
  std::string text;
  int length = -1;  // the length byte; -1: the text's length
};
// Lays out ten slots of 53 bytes: two for the key, one for the length, fifty for the text. Slot 7,
// for instance, starts at 53 * 6 = 318, with its length at 320 and its text from 321.
std::vector<std::uint8_t> ConfigFile(const std::vector<Slot>& slots, std::size_t size = 530) {
  std::vector<std::uint8_t> bytes(530, 0x20);
  // Without this the blank fill would give an unused slot the key 0x2020 and a length of 32.
  for (int i = 0; i < 10; ++i) bytes[53 * i] = bytes[53 * i + 1] = bytes[53 * i + 2] = 0;
  for (const Slot& s : slots) {
    std::size_t at = 53 * (s.index - 1);
    bytes[at] = static_cast<std::uint8_t>(s.key & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>((s.key >> 8) & 0xFF);
    // An explicit length goes in as given, even when it disagrees with the text; that is how a
    // test makes a slot claim more than it holds.
    bytes[at + 2] = static_cast<std::uint8_t>(s.length >= 0 ? s.length : s.text.size());
    // Stopping at 50 keeps a long text from running into the key of the next slot.
    for (std::size_t i = 0; i < s.text.size() && i < 50; ++i) bytes[at + 3 + i] = s.text[i];
  }
  // Cutting comes last, so the slots are always placed in a full record first: 529 loses just the
  // final blank, 0 leaves an empty file.
  bytes.resize(size, 0x20);
  return bytes;
}

// Runs the start-up sequence with the rig's directories.
SettingsRecord StartUp(Rig& rig, std::string* current = nullptr) {
  SettingsRecord settings;
  rig.Run([&](Talvo& t) {
    ConfigurationStartUp(t);
    settings = t.Settings;
    if (current) *current = t.p.dos.CurrentDirectory();
  });
  return settings;
}

// LibraryDirectory is expected with a closing slash, the current directory without one, so tests
// that check both need the two forms.
std::string WithSlash(const fs::path& p) { return p.string() + "/"; }

TEST(Configuration, RecordAsWritten) {
  SettingsRecord s;
  s.AutoUpdate = true;
  s.MidiChannel = 12;
  s.LibraryDirectory = "/home/user/banks/";
  s.ReceiveOption = 2;
  s.VideoMode = 7;
  ConfigRecord r = EncodeConfiguration(s);
  auto text = [&](int slot) {
    std::size_t at = 53 * (slot - 1);
    return std::string(reinterpret_cast<const char*>(&r[at + 3]), r[at + 2]);
  };
  // In slot order, which is also key order. VideoMode 7 comes out as MONO, and the library
  // directory loses its closing slash.
  const std::vector<std::string> expected = {"TRUE", "TRUE", "TRUE",  "MONO", "FALSE",
                                             "12",   "/home/user/banks", "TRUE", "2", " "};
  for (int slot = 1; slot <= 10; ++slot) {
    EXPECT_EQ(r[53 * (slot - 1)], slot);
    EXPECT_EQ(r[53 * (slot - 1) + 1], 0);
    EXPECT_EQ(text(slot), expected[slot - 1]) << slot;
  }
  // The rest of every slot is blanks.
  EXPECT_EQ(r[3 + 4], 0x20);
  // Offset 529 is 53 * 9 + 52, the last byte of slot 10, far past its one-character text.
  EXPECT_EQ(r[529], 0x20);
}

// The root is the exception to dropping the closing slash: without it the text would be empty and
// no directory would be left to read back.
TEST(Configuration, RootDirectoryIsWrittenWithItsSeparatorAndReadBack) {
  SettingsRecord s;
  s.LibraryDirectory = "/";
  ConfigRecord r = EncodeConfiguration(s);
  EXPECT_EQ(r[53 * 6 + 2], 1);
  EXPECT_EQ(r[53 * 6 + 3], '/');
  Rig rig;
  rig.WriteFile("TALVO.CFG", std::vector<std::uint8_t>(r.begin(), r.end()));
  std::string current;
  EXPECT_EQ(StartUp(rig, &current).LibraryDirectory, "/");
  EXPECT_EQ(current, "/");
}

TEST(Configuration, SavedFileReadsBackToTheSameSettings) {
  Rig rig;
  fs::create_directories(rig.Dir() / "banks");
  rig.Run([&](Talvo& t) {
    ConfigurationStartUp(t);
    t.Settings.AutoUpdate = true;
    t.Settings.ProgramChanges = false;
    t.Settings.MidiThru = false;
    t.Settings.SoundEffects = false;
    t.Settings.MidiChannel = 16;
    t.Settings.ReceiveOption = 1;
    t.Settings.LibraryDirectory = WithSlash(rig.Dir() / "banks");
    SaveConfiguration(t);
  });
  ASSERT_TRUE(rig.Finished());
  ASSERT_EQ(rig.ReadFile("TALVO.CFG").size(), 530u);

  Rig again;
  again.WriteFile("TALVO.CFG", rig.ReadFile("TALVO.CFG"));
  fs::create_directories(again.Dir() / "banks");
  // The saved directory is the first rig's; point the copy at the second rig's own.
  auto bytes = again.ReadFile("TALVO.CFG");
  std::string dir = (again.Dir() / "banks").string();
  // Only the length and text of slot 7 change; its key stays. The new path may be at most 50
  // characters, or the copy would run into slot 8. If it is shorter than the old one, the old tail
  // remains beyond the new length.
  bytes[53 * 6 + 2] = static_cast<std::uint8_t>(dir.size());
  std::copy(dir.begin(), dir.end(), bytes.begin() + 53 * 6 + 3);
  again.WriteFile("TALVO.CFG", bytes);
  std::string current;
  SettingsRecord s = StartUp(again, &current);
  EXPECT_TRUE(s.AutoUpdate);
  EXPECT_FALSE(s.ProgramChanges);
  EXPECT_FALSE(s.MidiThru);
  EXPECT_FALSE(s.SoundEffects);
  EXPECT_EQ(s.MidiChannel, 16);
  EXPECT_EQ(s.ReceiveOption, 1);
  EXPECT_EQ(s.LibraryDirectory, WithSlash(again.Dir() / "banks"));
  EXPECT_EQ(current, (again.Dir() / "banks").string());
}

// The entry sits in slot 1 but carries key 6, so this also shows that the key, not the position,
// decides which setting a slot feeds.
TEST(Configuration, OnlyChannelSlotSetsChannelAndLeavesDefaults) {
  Rig rig;
  rig.WriteFile("TALVO.CFG", ConfigFile({{1, 6, "12"}}));
  std::uint8_t status = 0;
  SettingsRecord s;
  rig.Run([&](Talvo& t) {
    ConfigurationStartUp(t);
    s = t.Settings;
    status = t.midi.ProgramChangeStatus;
  });
  EXPECT_EQ(s.MidiChannel, 12);
  // A MIDI program change is 0xC0 plus the channel counted from zero: channel 12 gives 0xC0 + 11 =
  // 0xCB.
  EXPECT_EQ(status, 0xCB);
  EXPECT_FALSE(s.AutoUpdate);
  EXPECT_TRUE(s.ProgramChanges);
  EXPECT_TRUE(s.MidiThru);
  EXPECT_TRUE(s.SoundEffects);
  EXPECT_EQ(s.ReceiveOption, 0);
  EXPECT_EQ(s.VideoMode, 3);
  // No directory entry: the files are where we are.
  EXPECT_EQ(s.LibraryDirectory, WithSlash(rig.Dir()));
}

TEST(Configuration, TextsThatAreNotExactlyRecognised) {
  struct Case {
    int key;
    std::string text;
    bool (*check)(const SettingsRecord&);
  };
  // For the switches anything but the exact TRUE counts as false, which shows because keys 2, 3
  // and 8 default to true. The "3" for key 9 must give 0 although slot 1 has already set 2, so an
  // unknown option resets the setting instead of being skipped.
  const Case cases[] = {
      {2, "True", [](const SettingsRecord& s) { return !s.ProgramChanges; }},
      {3, "true", [](const SettingsRecord& s) { return !s.MidiThru; }},
      {8, "TRUE ", [](const SettingsRecord& s) { return !s.SoundEffects; }},
      {6, "0", [](const SettingsRecord& s) { return s.MidiChannel == 1; }},
      {6, "17", [](const SettingsRecord& s) { return s.MidiChannel == 1; }},
      {6, "x", [](const SettingsRecord& s) { return s.MidiChannel == 1; }},
      {6, "", [](const SettingsRecord& s) { return s.MidiChannel == 1; }},
      {9, "3", [](const SettingsRecord& s) { return s.ReceiveOption == 0; }},
      {4, "mono", [](const SettingsRecord& s) { return s.VideoMode == 3; }},
      {4, "COLOR", [](const SettingsRecord& s) { return s.VideoMode == 3; }},
      {4, "MONO", [](const SettingsRecord& s) { return s.VideoMode == 7; }},
      {1, "TRUE", [](const SettingsRecord& s) { return s.AutoUpdate; }},
  };
  for (const Case& c : cases) {
    Rig rig;
    // Slot 1 sets the receive option to 2, away from its default of 0. Several cases expect a
    // default value and would pass even if the file had not been read; this entry tells the two
    // apart.
    rig.WriteFile("TALVO.CFG", ConfigFile({{1, 9, "2"}, {3, c.key, c.text}}));
    SettingsRecord s = StartUp(rig);
    EXPECT_TRUE(c.check(s)) << c.key << " '" << c.text << "'";
    if (c.key != 9) {
      EXPECT_EQ(s.ReceiveOption, 2);  // the file was read
    }
  }
}

TEST(Configuration, LaterSlotWinsAndUnknownKeysAreIgnored) {
  Rig rig;
  rig.WriteFile("TALVO.CFG",
                ConfigFile({{1, 6, "3"}, {2, 99, "TRUE"}, {3, -1, "x"}, {7, 6, "9"}}));
  // Slots are applied in order, so the 9 in slot 7 replaces the 3 from slot 1.
  EXPECT_EQ(StartUp(rig).MidiChannel, 9);
}

TEST(Configuration, BadFilesNeverReadOutsideTheirSlot) {
  // Length bytes of 255 and 51 are read as the 50 characters of the slot.
  Rig rig;
  // Exactly fills the slot's text, so a length of 255 cut to 50 yields this folder's name and
  // nothing from slot 2.
  std::string longDir(50, 'd');
  fs::create_directories(rig.Dir() / longDir);
  rig.WriteFile("TALVO.CFG", ConfigFile({{1, 7, longDir, 255}, {2, 6, "12", 51}}));
  SettingsRecord s = StartUp(rig);
  EXPECT_EQ(s.LibraryDirectory, WithSlash(rig.Dir() / longDir));
  EXPECT_EQ(s.MidiChannel, 1);  // "12" followed by 48 blanks is not a number
}

TEST(Configuration, ShortOrMissingFileFallsBackToProgramHome) {
  struct Case {
    const char* name;
    std::size_t size;  // 0: no file in the start directory
    bool homeExists;
    bool homeHasFile;
  };
  for (Case c : {Case{"short", 529, true, true}, Case{"none", 0, true, true},
                 Case{"none-empty-home", 0, true, false}, Case{"none-no-home", 0, false, false},
                 Case{"empty", 1, true, true}}) {
    Rig rig;
    // Since 0 already means no file, a size of 1 stands for a file that exists but is empty.
    if (c.size) rig.WriteFile("talvo.cfg", ConfigFile({{1, 6, "5"}}, c.size == 1 ? 0 : c.size));
    if (c.homeExists) fs::create_directories(rig.Home());
    if (c.homeHasFile) rig.WriteFile(rig.Home() / "TALVO.CFG", ConfigFile({{1, 6, "7"}}));
    std::string current;
    SettingsRecord s = StartUp(rig, &current);
    // An existing home becomes the directory even when it holds no file, as in none-empty-home;
    // only without a home does the start directory remain.
    fs::path expectedDir = c.homeExists ? rig.Home() : rig.Dir();
    // The 5 from the short file must never appear: one byte under 530 is enough for the whole file
    // to be passed over.
    EXPECT_EQ(s.MidiChannel, c.homeHasFile ? 7 : 1) << c.name;
    EXPECT_EQ(s.LibraryDirectory, WithSlash(expectedDir)) << c.name;
    EXPECT_EQ(current, expectedDir.string()) << c.name;
  }
}

TEST(Configuration, GarbageFilesAreSurvivedAndNeverRewritten) {
  // Random bytes in every slot: whatever keys they hold, nothing crashes, the channel and the
  // receive option stay in their ranges, and the file is left exactly as it was.
  std::uint32_t x = 7;
  for (int round = 0; round < 50; ++round) {
    std::vector<std::uint8_t> bytes(530);
    // The fixed seed and unsigned wrap-around give the same fifty files on each run, so a failure
    // can be repeated. The top byte is used because the low bits of such a generator repeat
    // quickly.
    for (auto& b : bytes) b = static_cast<std::uint8_t>((x = x * 1664525 + 1013904223) >> 24);
    for (int slot = 0; slot < 10; ++slot) {  // keys 1..10, so every slot is acted on
      // Maps the random byte to a key, 255 for instance to 1 + 5 = 6. Length and text stay random,
      // so lengths over 50 occur too.
      bytes[53 * slot] = static_cast<std::uint8_t>(1 + (bytes[53 * slot] % 10));
      bytes[53 * slot + 1] = 0;
    }
    Rig rig;
    rig.WriteFile("TALVO.CFG", bytes);
    SettingsRecord s = StartUp(rig);
    EXPECT_GE(s.MidiChannel, 1);
    EXPECT_LE(s.MidiChannel, 16);
    EXPECT_GE(s.ReceiveOption, 0);
    EXPECT_LE(s.ReceiveOption, 2);
    EXPECT_FALSE(s.LibraryDirectory.empty());
    EXPECT_EQ(rig.ReadFile("TALVO.CFG"), bytes);
  }
}

TEST(Configuration, DirectoryThatDoesNotExistLeavesCurrentDirectory) {
  Rig rig;
  rig.WriteFile("TALVO.CFG", ConfigFile({{1, 7, "/no/such/directory"}}));
  std::string current;
  SettingsRecord s = StartUp(rig, &current);
  EXPECT_EQ(current, rig.Dir().string());
  EXPECT_EQ(s.LibraryDirectory, WithSlash(rig.Dir()));
}

TEST(Configuration, LowerCaseFileNameIsFound) {
  Rig rig;
  rig.WriteFile("talvo.cfg", ConfigFile({{1, 6, "4"}}));
  EXPECT_EQ(StartUp(rig).MidiChannel, 4);
}

TEST(Configuration, SaveAsksBeforeReplacingAndWritesIntoStartDirectory) {
  Rig rig;
  fs::create_directories(rig.Home());
  rig.WriteFile(rig.Home() / "TALVO.CFG", ConfigFile({{1, 6, "7"}}));
  // Settings come from the home; a save writes into the start directory, which then wins.
  rig.Run([](Talvo& t) {
    ConfigurationStartUp(t);
    t.Settings.MidiChannel = 3;
    // Asks nothing: the home has a file, but the start directory, where the save goes, does not
    // yet.
    SaveConfiguration(t);
    SaveConfiguration(t);  // now the file exists: the question is asked
  });
  const std::string path = (rig.Dir() / "TALVO.CFG").string();
  EXPECT_EQ(rig.Text(12, 20, static_cast<int>(path.size())), path);
  EXPECT_EQ(rig.Text(12, 21, 40), "File already exists!  Overwrite? (Y/N) N");
  EXPECT_EQ(rig.Attr(10, 19), 0x20);
  // The offered N is the 40th character of a text starting at column 12, so the cursor stands on
  // it at 12 + 39 = 51.
  EXPECT_EQ(rig.CursorColumn(), 51);
  EXPECT_EQ(rig.Tones().back(), (rig::Tone{700, 150}));
  // Taken while the question is still open, so it holds what the first save wrote and can show
  // that a no changes nothing.
  auto first = rig.ReadFile("TALVO.CFG");
  rig.Press(rig::Down);  // an arrow is a no
  ASSERT_TRUE(rig.Finished());
  EXPECT_EQ(rig.ReadFile("TALVO.CFG"), first);
  EXPECT_EQ(first[53 * 5 + 3], '3');

  Rig next;
  next.WriteFile("TALVO.CFG", first);
  fs::create_directories(next.Home());
  next.WriteFile(next.Home() / "TALVO.CFG", ConfigFile({{1, 6, "7"}}));
  // Both directories now hold a full file; 3 instead of 7 shows that the start directory is
  // searched first.
  EXPECT_EQ(StartUp(next).MidiChannel, 3);
}

TEST(Configuration, SaveAnsweredYesReplacesTheFile) {
  Rig rig;
  rig.WriteFile("TALVO.CFG", ConfigFile({{1, 6, "7"}}));
  rig.Run([](Talvo& t) {
    ConfigurationStartUp(t);
    t.Settings.MidiChannel = 10;
    SaveConfiguration(t);
  });
  // The file was there from the start, so the single save is already waiting at the question; a
  // lower-case y is accepted as yes.
  rig.Press("y");
  ASSERT_TRUE(rig.Finished());
  auto bytes = rig.ReadFile("TALVO.CFG");
  ASSERT_EQ(bytes.size(), 530u);
  EXPECT_EQ(std::string(bytes.begin() + 53 * 5 + 3, bytes.begin() + 53 * 5 + 5), "10");
}

}  // namespace
}  // namespace talvo
