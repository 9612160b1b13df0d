// The options screen from the main screen: its box, each setting changed by its key, the
// display scheme switched both ways, the directory, saving TALVO.CFG with its question and
// reading it back at the next start, and keys told apart by the extended-key flag.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

#include "config/configuration.h"
#include "config/options_screen.h"
#include "model/settings.h"
#include "rig/banks.h"
#include "rig/rig.h"
#include "sim/simulated_interface.h"
#include "ui/main_screen.h"
#include "ui/prompts.h"

namespace talvo {
namespace {

using rig::Rig;
namespace fs = std::filesystem;

// Line y of the box (inside its frame, columns 18 to 62) as the screen shows it.
std::string Line(const Rig& rig, int y) { return rig.Text(18, 4 + y, 45); }
std::string Padded(std::string s) { return s + std::string(45 - s.size(), ' '); }

std::unique_ptr<Rig> Started(rig::Options options = {}) {
  auto rig = std::make_unique<Rig>(std::move(options));
  rig->WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  rig->Start();
  return rig;
}

std::string WithSlash(const fs::path& p) { return p.string() + "/"; }

std::vector<std::uint8_t> Commands(const Rig& rig) { return rig.Wire().Commands(); }

TEST(OptionsScreen, BoxWithTheSettingsAsTheyStand) {
  auto rig = Started();
  const std::string main = rig->Screen();
  rig->Press(rig::F8);
  // The frame from column 17, row 4 to column 63, row 20.
  EXPECT_EQ(rig->Text(17, 4, 1), "╔");
  EXPECT_EQ(rig->Text(63, 20, 1), "╝");
  EXPECT_EQ(Line(*rig, 2), Padded("  Configuration Options"));
  const std::string dir = WithSlash(rig->Dir());
  const std::vector<std::string> lines = {
      "  F1   AutoUpdate Mode is Off",
      "  F2   Program Changes are Enabled ",
      "  F3   MIDI Thru is On ",
      "  F4   Video is Color     ",
      "  F5   Video Snow Check is Disabled",
      "  F6   MIDI Channel is 01",
      "  F7   Library Directory is " + FitLeft(dir, 17),
      "  F8   Sound Effects are On ",
      "  F9   Receive Option: Off        ",
  };
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Line(*rig, 4 + i), Padded(lines[i])) << i;
  EXPECT_EQ(Line(*rig, 13), Padded(""));
  EXPECT_EQ(Line(*rig, 14), Padded("  L    Note Audition Setup"));
  EXPECT_EQ(Line(*rig, 15), Padded("  S    Save Configuration File"));
  // Key names white on cyan, the rest black on cyan.
  EXPECT_EQ(rig->AttrRuns(8), "1:06 2-16:07 17-19:30 20-21:3F 22-63:30 64-79:07 80:06");
  EXPECT_EQ(rig->AttrRuns(18), "1:06 2-16:07 17-19:30 20:3F 21-63:30 64-79:07 80:06");
  EXPECT_FALSE(rig->CursorVisible());
  // Esc with nothing changed leaves the main screen as it was.
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Screen(), main);
  EXPECT_EQ(rig->State().shell.LastKey, 0);
  EXPECT_FALSE(rig->Finished());
  // O opens it too.
  rig->Press("o");
  EXPECT_EQ(Line(*rig, 2), Padded("  Configuration Options"));
}

struct SettingCase {
  std::string key;
  std::function<bool(const SettingsRecord&)> changed;
  int line;
  std::string shown;  // the whole line after the key
};

TEST(OptionsScreen, EachKeyChangesItsSetting) {
  const std::vector<SettingCase> cases = {
      {rig::F1, [](const SettingsRecord& s) { return s.AutoUpdate; }, 4,
       "  F1   AutoUpdate Mode is On "},
      {rig::F2, [](const SettingsRecord& s) { return !s.ProgramChanges; }, 5,
       "  F2   Program Changes are Disabled"},
      {rig::F3, [](const SettingsRecord& s) { return !s.MidiThru; }, 6, "  F3   MIDI Thru is Off"},
      {rig::F5, [](const SettingsRecord& s) { return s.SnowCheck; }, 8,
       "  F5   Video Snow Check is Enabled "},
      {rig::F6, [](const SettingsRecord& s) { return s.MidiChannel == 2; }, 9,
       "  F6   MIDI Channel is 02"},
      {rig::F8, [](const SettingsRecord& s) { return !s.SoundEffects; }, 11,
       "  F8   Sound Effects are Off"},
      {rig::F9, [](const SettingsRecord& s) { return s.ReceiveOption == 1; }, 12,
       "  F9   Receive Option: Matrix-6(R)"},
  };
  auto fields = [](const SettingsRecord& s) {
    return std::vector<int>{s.AutoUpdate,  s.ProgramChanges, s.MidiThru,     s.SnowCheck,
                            s.MidiChannel, s.SoundEffects,   s.ReceiveOption, s.VideoMode};
  };
  for (const SettingCase& c : cases) {
    auto rig = Started();
    rig->Press(rig::F8);
    const SettingsRecord before = rig->State().Settings;
    rig->Press(c.key);
    const SettingsRecord& after = rig->State().Settings;
    const std::string what = "line " + std::to_string(c.line);
    EXPECT_TRUE(c.changed(after)) << what;
    EXPECT_EQ(Line(*rig, c.line), Padded(c.shown)) << what;
    // One field changed, and only the one.
    const std::vector<int> a = fields(after), b = fields(before);
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    EXPECT_EQ(differing, 1) << what;
    EXPECT_EQ(after.LibraryDirectory, before.LibraryDirectory) << what;
    // Changes stay after Esc, and the file is not touched.
    rig->Press(rig::Esc);
    EXPECT_TRUE(c.changed(rig->State().Settings)) << what;
    EXPECT_FALSE(fs::exists(rig->Dir() / "TALVO.CFG")) << what;
  }
}

TEST(OptionsScreen, MidiThruIsSentToTheInterfaceAtOnce) {
  auto rig = Started();
  rig->Press(rig::F8);
  auto& sim = dynamic_cast<sim::SimulatedInterface&>(rig->Ports());
  ASSERT_TRUE(sim.mpu.MidiThru());
  const std::size_t before = Commands(*rig).size();
  auto since = [&] {
    const std::vector<std::uint8_t> all = Commands(*rig);
    return std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  };
  rig->Press(rig::F3);
  EXPECT_FALSE(sim.mpu.MidiThru());
  EXPECT_EQ(since(), std::vector<std::uint8_t>{0x88});
  rig->Press(rig::F3);
  EXPECT_TRUE(sim.mpu.MidiThru());
  EXPECT_EQ(since(), (std::vector<std::uint8_t>{0x88, 0x89}));
  EXPECT_NE(Line(*rig, 6).find("MIDI Thru is On "), std::string::npos);
}

TEST(OptionsScreen, MidiThruWithoutAnInterfaceIsToggledAllTheSame) {
  rig::Options options;
  options.noInterface = true;
  auto rig = Started(options);
  rig->Press("x");  // the start-up's communications error
  rig->Press(rig::F8);
  const int errors = rig->State().midi.MidiErrorCount;
  rig->ClearTones();
  rig->Press(rig::F3);
  EXPECT_FALSE(rig->State().Settings.MidiThru);
  EXPECT_EQ(Line(*rig, 6), Padded("  F3   MIDI Thru is Off"));
  EXPECT_GT(rig->State().midi.MidiErrorCount, errors);
  ASSERT_FALSE(rig->Tones().empty());
  EXPECT_EQ(rig->Tones().front(), (rig::Tone{5000, 100}));
}

TEST(OptionsScreen, ChannelWrapsAndTheTitleBarFollowsOnLeaving) {
  auto rig = Started();
  rig->Press(rig::F8);
  for (int i = 0; i < 8; ++i) rig->Press(rig::F6);
  EXPECT_EQ(Line(*rig, 9), Padded("  F6   MIDI Channel is 09"));
  EXPECT_EQ(rig->State().midi.ProgramChangeStatus, 0xC8);
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Text(68, 1, 11), "Channel: 09");
  EXPECT_FALSE(rig->State().shell.RedrawRequested);  // only the title bar is redrawn
  EXPECT_EQ(rig->Text(2, 3, 14), "»00. PATCH00 «");
  rig->Press(rig::F8);
  for (int i = 0; i < 8; ++i) rig->Press(rig::F6);
  EXPECT_EQ(rig->State().Settings.MidiChannel, 1);  // 16 wraps to 1
  EXPECT_EQ(rig->State().midi.ProgramChangeStatus, 0xC0);
  rig->Press(rig::F6);
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Text(68, 1, 11), "Channel: 02");
  // The program change of the main screen goes out on the new channel.
  rig->Press(rig::Down);
  auto messages = rig->Wire().SentMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), (std::vector<std::uint8_t>{0xC1, 0x01}));
}

TEST(OptionsScreen, ReceiveOptionCycles) {
  auto rig = Started();
  rig->Press(rig::F8);
  for (const char* shown : {"Matrix-6(R)", "Matrix-1000", "Off        "}) {
    rig->Press(rig::F9);
    EXPECT_EQ(Line(*rig, 12), Padded(std::string("  F9   Receive Option: ") + shown));
  }
  EXPECT_EQ(rig->State().Settings.ReceiveOption, 0);
}

TEST(OptionsScreen, SoundEffectsOffSilencesTheTones) {
  auto rig = Started();
  rig->Press(rig::F8);
  rig->Press(rig::F8);
  rig->ClearTones();
  rig->Press("t");  // the tune request's falling sweep
  EXPECT_TRUE(rig->Tones().empty());
  rig->Press(rig::F8);
  rig->Press("t");
  EXPECT_FALSE(rig->Tones().empty());
}

// Colour -> monochrome -> colour on a colour adapter: the box, then the title and the side
// bars, follow the scheme each way.
TEST(OptionsScreen, DisplaySwitchesToMonochromeAndBack) {
  auto rig = Started();
  rig->Press(rig::F8 + rig::F4);
  EXPECT_EQ(rig->State().Settings.VideoMode, 7);
  EXPECT_EQ(rig->GetConsole().BiosVideoMode(), 3);
  EXPECT_EQ(Line(*rig, 7), Padded("  F4   Video is Monochrome"));
  EXPECT_EQ(rig->Attr(20, 11), 0x70);  // key names in the inverse attribute too
  EXPECT_EQ(rig->Attr(30, 11), 0x70);
  EXPECT_EQ(rig->Text(17, 4, 1), "╔");
  EXPECT_FALSE(rig->CursorVisible());
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->State().shell.LastKey, 0);
  EXPECT_FALSE(rig->Finished());
  EXPECT_EQ(rig->AttrRuns(1), "1-80:70");
  EXPECT_EQ(rig->Text(1, 1, 8), "  TAINIT");
  EXPECT_EQ(rig->AttrRuns(2), "1-80:07");
  EXPECT_EQ(rig->Text(1, 2, 1), "█");
  EXPECT_EQ(rig->AttrRuns(3), "1:07 2-15:70 16-80:07");
  EXPECT_EQ(rig->AttrRuns(24), "1-80:70");

  rig->Press(rig::F8);
  EXPECT_EQ(Line(*rig, 7), Padded("  F4   Video is Monochrome"));
  rig->Press(rig::F4);
  EXPECT_EQ(rig->State().Settings.VideoMode, 3);
  EXPECT_EQ(Line(*rig, 7), Padded("  F4   Video is Color     "));
  EXPECT_EQ(rig->Attr(20, 11), 0x3F);
  EXPECT_EQ(rig->Attr(30, 11), 0x30);
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->AttrRuns(1), "1-54:60 55-64:63 65-80:60");
  EXPECT_EQ(rig->AttrRuns(2), "1:06 2-79:07 80:06");
  EXPECT_EQ(rig->AttrRuns(3), "1:06 2-15:5F 16-79:07 80:06");
  EXPECT_EQ(rig->AttrRuns(24), "1-80:60");
  EXPECT_EQ(rig->Text(2, 3, 14), "»00. PATCH00 «");
}

// The screen around the options box (columns 17-63, rows 4-20), cell by cell: its text, and
// its attributes as hex pairs.
struct Around {
  std::string text, attrs;
  bool operator==(const Around&) const = default;
};
Around AroundTheBox(const Rig& rig) {
  Around a;
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (column >= 17 && column <= 63 && row >= 4 && row <= 20) continue;
      a.text += rig.Text(column, row, 1);
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X ", rig.Attr(column, row));
      a.attrs += hex;
    }
  return a;
}

// The screen behind the box stays in sight through a switch of display scheme: to monochrome
// it is shown at once as the caller draws it in that scheme on leaving; back to colour its
// text stays, and the caller draws it in colour on leaving.
TEST(OptionsScreen, TheScreenBehindTheBoxStaysThroughASwitch) {
  auto rig = Started();
  rig->Press(rig::F8);
  const Around colour = AroundTheBox(*rig);
  rig->Press(rig::F4);
  const Around switched = AroundTheBox(*rig);
  EXPECT_EQ(switched.text, colour.text) << rig->Screen();
  rig->Press(rig::Esc);
  EXPECT_EQ(switched, AroundTheBox(*rig)) << rig->Screen();

  rig->Press(rig::F8 + rig::F4);
  EXPECT_EQ(rig->State().Settings.VideoMode, 3);
  EXPECT_EQ(AroundTheBox(*rig).text, colour.text) << rig->Screen();
  rig->Press(rig::Esc);
  EXPECT_EQ(AroundTheBox(*rig), colour);
}

// The switch to monochrome sets a fresh colour text mode, which sets the snow check as at
// start-up (off: this console has no retrace to wait for); the way back leaves it.
TEST(OptionsScreen, FreshTextModeSetsTheSnowCheckAfresh) {
  auto rig = Started();
  ASSERT_FALSE(rig->State().Settings.SnowCheck);
  rig->Press(rig::F8 + rig::F5);
  ASSERT_TRUE(rig->State().Settings.SnowCheck);
  rig->Press(rig::F4);
  EXPECT_EQ(rig->State().Settings.VideoMode, 7);
  EXPECT_FALSE(rig->State().Settings.SnowCheck);
  EXPECT_EQ(Line(*rig, 8), Padded("  F5   Video Snow Check is Disabled"));
  rig->Press(rig::F5 + rig::F4);
  EXPECT_EQ(rig->State().Settings.VideoMode, 3);
  EXPECT_TRUE(rig->State().Settings.SnowCheck);
  EXPECT_EQ(Line(*rig, 8), Padded("  F5   Video Snow Check is Enabled "));
}

// Any caller (the modes too) gets its title and side bars in the new scheme, and the request
// to redraw the rest; without a switch nothing is requested.
TEST(OptionsScreen, CallerGetsTitleAndSideBarsAfterASwitch) {
  Rig rig;
  bool redraw = true;
  int lastKey = -1;
  rig.Run([&](Talvo& t) {
    t.library.LibraryName = "MINE.TAV";
    DrawTitleBar(t.ui, t.library, t.Settings);
    DrawSideBars(t.ui);
    ConfigurationOptions(t);  // F4 Esc
    redraw = t.shell.RedrawRequested;
    lastKey = t.shell.LastKey;
    ConfigurationOptions(t);  // Esc
    redraw = redraw && !t.shell.RedrawRequested;
  });
  rig.Press(rig::F4 + rig::Esc);
  EXPECT_EQ(rig.Row(1).substr(0, 8), "  MINE  ");
  EXPECT_EQ(rig.AttrRuns(1), "1-80:70");
  // (The second visit's box is open meanwhile.)
  EXPECT_EQ(rig.Text(1, 12, 1) + rig.Text(80, 12, 1), "██");
  EXPECT_EQ(rig.Attr(1, 12), 0x07);
  EXPECT_EQ(lastKey, 0);
  rig.Press(rig::Esc);
  EXPECT_TRUE(redraw);
}

// A monochrome scheme forced by the configuration also goes back to colour.
TEST(OptionsScreen, MonochromeFromTheConfigurationGoesBackToColour) {
  Rig rig;
  rig.WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  SettingsRecord mono;
  SetStartValues(mono);
  mono.VideoMode = 7;
  mono.LibraryDirectory = WithSlash(rig.Dir());
  ConfigRecord record = EncodeConfiguration(mono);
  rig.WriteFile("TALVO.CFG", std::vector<std::uint8_t>(record.begin(), record.end()));
  rig.Start();
  ASSERT_EQ(rig.AttrRuns(1), "1-80:70");
  rig.Press(rig::F8 + rig::F4);
  EXPECT_EQ(rig.State().Settings.VideoMode, 3);
  rig.Press(rig::Esc);
  EXPECT_EQ(rig.AttrRuns(1), "1-54:60 55-64:63 65-80:60");
  EXPECT_EQ(rig.AttrRuns(2), "1:06 2-79:07 80:06");
  EXPECT_EQ(rig.AttrRuns(23), "1:06 2-79:07 80:06");
}

TEST(OptionsScreen, MonochromeAdapterStaysMonochrome) {
  rig::Options options;
  options.biosVideoMode = 7;
  auto rig = Started(options);
  rig->Press(rig::F8);
  EXPECT_EQ(rig->Attr(20, 8), 0x70);
  EXPECT_EQ(Line(*rig, 7), Padded("  F4   Video is Monochrome"));
  rig->Press(rig::F4);
  EXPECT_EQ(rig->State().Settings.VideoMode, 7);
  EXPECT_EQ(rig->GetConsole().BiosVideoMode(), 7);
  EXPECT_EQ(Line(*rig, 7), Padded("  F4   Video is Monochrome"));
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->AttrRuns(1), "1-80:70");
  EXPECT_EQ(rig->AttrRuns(3), "1:07 2-15:70 16-80:07");
}

// The same switch with no library: the caller's not-found screen comes back in the new scheme.
TEST(OptionsScreen, DisplaySwitchWithoutALibrary) {
  Rig rig;
  rig.Start();
  rig.Press("x");  // the not-found message
  rig.Press(rig::F8 + rig::F4 + rig::Esc);
  EXPECT_EQ(rig.Text(22, 11, 22), "Invalid file format or");
  EXPECT_EQ(rig.Attr(22, 11), 0x70);
  rig.Press("x");
  EXPECT_EQ(rig.AttrRuns(1), "1-80:70");
  EXPECT_EQ(rig.Row(2), "█" + std::string(78, ' ') + "█");
  EXPECT_EQ(rig.AttrRuns(2), "1-80:07");
  EXPECT_EQ(rig.AttrRuns(24), "1-80:70");
}

TEST(OptionsScreen, DirectoryChangedThroughF7OrPAndShownByItsEnd) {
  for (const std::string& key : {rig::F7, std::string("P"), std::string("p")}) {
    auto rig = Started();
    const fs::path deep = rig->Dir() / "a-rather-long-folder-name" / "banks";
    fs::create_directories(deep);
    rig->Press(rig::F8 + key);
    EXPECT_NE(rig->Screen().find("Enter New Path: "), std::string::npos) << key;
    rig->Press("a-rather-long-folder-name/banks" + rig::Enter);
    EXPECT_EQ(rig->State().Settings.LibraryDirectory, WithSlash(deep)) << key;
    EXPECT_EQ(Line(*rig, 10), "  F7   Library Directory is " + FitLeft(WithSlash(deep), 17))
        << key;
    // The 17 cells after the text end with the path's end.
    EXPECT_EQ(Line(*rig, 10).substr(28), "...er-name/banks/") << key;
    // The line does not run over the next.
    EXPECT_EQ(Line(*rig, 11), Padded("  F8   Sound Effects are On ")) << key;
    rig->Press(rig::Esc);
    EXPECT_EQ(rig->State().p.dos.CurrentDirectory(), deep.string()) << key;
    EXPECT_FALSE(rig->State().shell.RedrawRequested) << key;
  }
}

TEST(OptionsScreen, ADirectoryThatDoesNotExistChangesNothing) {
  auto rig = Started();
  const std::string before = rig->State().Settings.LibraryDirectory;
  rig->Press(rig::F8 + rig::F7);
  rig->Press((rig->Dir() / "nowhere").string() + rig::Enter);
  EXPECT_NE(rig->Screen().find("Path not found."), std::string::npos);
  rig->Press("x");
  EXPECT_EQ(rig->State().Settings.LibraryDirectory, before);
  EXPECT_EQ(Line(*rig, 2), Padded("  Configuration Options"));
}

// The record as the file must hold it, built here slot by slot.
std::vector<std::uint8_t> Record(const std::vector<std::string>& texts) {
  std::vector<std::uint8_t> bytes(530, 0x20);
  for (int slot = 1; slot <= 10; ++slot) {
    std::size_t at = 53 * (slot - 1);
    bytes[at] = static_cast<std::uint8_t>(slot);
    bytes[at + 1] = 0;
    const std::string& text = texts[slot - 1];
    bytes[at + 2] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) bytes[at + 3 + i] = text[i];
  }
  return bytes;
}

TEST(OptionsScreen, SavedFileHoldsEverySettingAndIsReadAtTheNextStart) {
  auto rig = Started();
  const fs::path banks = rig->Dir() / "banks";
  fs::create_directories(banks);
  fs::copy_file(rig->Dir() / "TAINIT.TAV", banks / "TAINIT.TAV");
  rig->Press(rig::F8);
  // Every setting away from its start value.
  rig->Press(rig::F1 + rig::F2 + rig::F3 + rig::F4 + rig::F5);
  for (int i = 0; i < 11; ++i) rig->Press(rig::F6);
  rig->Press(rig::F7 + banks.string() + rig::Enter);
  rig->Press(rig::F8 + rig::F9 + rig::F9);
  rig->Press("s");
  EXPECT_EQ(rig->ReadFile(rig->Dir() / "TALVO.CFG"),
            Record({"TRUE", "FALSE", "FALSE", "MONO", "TRUE", "12", banks.string(), "FALSE",
                    "2", " "}));
  EXPECT_EQ(rig->State().shell.LastKey, 0);
  EXPECT_EQ(Line(*rig, 2), Padded("  Configuration Options"));  // the screen stays

  // Quit and start again on the same directories with the settings a fresh program has.
  rig->Press(rig::Esc + rig::Esc + "y");
  ASSERT_TRUE(rig->Finished());
  rig->State().Settings = SettingsRecord{};
  rig->GetConsole().SetTextMode(3);
  rig->Start();
  const SettingsRecord& s = rig->State().Settings;
  EXPECT_TRUE(s.AutoUpdate);
  EXPECT_FALSE(s.ProgramChanges);
  EXPECT_FALSE(s.MidiThru);
  EXPECT_EQ(s.VideoMode, 7);
  EXPECT_TRUE(s.SnowCheck);
  EXPECT_EQ(s.MidiChannel, 12);
  EXPECT_EQ(rig->State().midi.ProgramChangeStatus, 0xCB);
  EXPECT_EQ(s.LibraryDirectory, WithSlash(banks));
  EXPECT_EQ(rig->State().p.dos.CurrentDirectory(), banks.string());
  EXPECT_FALSE(s.SoundEffects);
  EXPECT_EQ(s.ReceiveOption, 2);
  EXPECT_EQ(rig->Text(68, 1, 11), "Channel: 12");
  EXPECT_EQ(rig->AttrRuns(1), "1-80:70");
}

TEST(OptionsScreen, OverwriteQuestionOnEverySaveOnceTheFileExists) {
  auto rig = Started();
  rig->Press(rig::F8 + "S");
  const fs::path file = rig->Dir() / "TALVO.CFG";
  const std::vector<std::uint8_t> first = rig->ReadFile(file);
  ASSERT_EQ(first.size(), 530u);
  rig->Press(rig::F6 + "S");
  EXPECT_NE(rig->Screen().find("File already exists!  Overwrite? (Y/N) N"), std::string::npos);
  EXPECT_TRUE(rig->CursorVisible());
  rig->Press("n");
  EXPECT_EQ(rig->ReadFile(file), first);
  EXPECT_EQ(Line(*rig, 2), Padded("  Configuration Options"));
  rig->Press("S");
  EXPECT_NE(rig->Screen().find("File already exists!  Overwrite? (Y/N) N"), std::string::npos);
  rig->Press("Y");
  const std::vector<std::uint8_t> second = rig->ReadFile(file);
  ASSERT_EQ(second.size(), 530u);
  // Slot 6: the channel, now 2.
  EXPECT_EQ(second[53 * 5 + 2], 1);
  EXPECT_EQ(second[53 * 5 + 3], '2');
  EXPECT_FALSE(rig->CursorVisible());
}

// A write that fails is reported; the old file and the settings in memory stay, and so does
// the screen.
TEST(OptionsScreen, FailedSaveKeepsTheOldFile) {
  for (DosFault fault : {DosFault::Write, DosFault::Rename}) {
    auto rig = Started();
    rig->Press(rig::F8 + "S");
    const fs::path file = rig->Dir() / "TALVO.CFG";
    const std::vector<std::uint8_t> old = rig->ReadFile(file);
    rig->Press(rig::F6);
    rig->GetDos().InjectFault(fault, fault == DosFault::Write ? ENOSPC : EIO);
    rig->Press("Sy");
    rig->GetDos().ClearFaults();
    EXPECT_NE(rig->Screen().find("Configuration File not saved!"), std::string::npos)
        << int(fault);
    rig->Press("x");
    EXPECT_EQ(rig->ReadFile(file), old) << int(fault);
    EXPECT_EQ(rig->State().Settings.MidiChannel, 2) << int(fault);
    EXPECT_EQ(Line(*rig, 2), Padded("  Configuration Options")) << int(fault);
  }
}

// A directory that the file's 50 characters cannot hold would come back cut, naming another
// directory: the save is refused and the old file stays.
TEST(OptionsScreen, TooLongADirectoryIsNotSaved) {
  auto rig = Started();
  rig->Press(rig::F8 + "S");
  const fs::path file = rig->Dir() / "TALVO.CFG";
  const std::vector<std::uint8_t> old = rig->ReadFile(file);
  fs::path deep = rig->Dir(), typed;
  while (deep.string().size() <= 50) deep /= "folder", typed /= "folder";
  fs::create_directories(deep);
  ASSERT_LT(typed.string().size(), 48u);
  rig->Press(rig::F7 + typed.string() + rig::Enter);
  ASSERT_EQ(rig->State().Settings.LibraryDirectory, WithSlash(deep));
  rig->Press("S");
  EXPECT_NE(rig->Screen().find("Library Directory is too long!"), std::string::npos);
  EXPECT_NE(rig->Screen().find("Configuration File not saved!"), std::string::npos);
  EXPECT_EQ(rig->Screen().find("Overwrite?"), std::string::npos);
  rig->Press("x");
  EXPECT_EQ(rig->ReadFile(file), old);
  EXPECT_EQ(Line(*rig, 2), Padded("  Configuration Options"));
  // Without an old file none is made.
  fs::remove(file);
  rig->Press("S");
  rig->Press("x");
  EXPECT_FALSE(fs::exists(file));
  // 50 characters exactly still fit.
  SettingsRecord s;
  s.LibraryDirectory = std::string(50, 'd') + "/";
  EXPECT_TRUE(FitsConfiguration(s));
  s.LibraryDirectory = std::string(51, 'd') + "/";
  EXPECT_FALSE(FitsConfiguration(s));
}

TEST(OptionsScreen, AuditionTuneRequestAndHelp) {
  auto rig = Started();
  rig->Press(rig::F8 + "l");
  EXPECT_EQ(rig->Text(48, 14, 19), "Note Audition Setup");
  rig->Press(rig::Esc);
  EXPECT_EQ(Line(*rig, 2), Padded("  Configuration Options"));
  rig->Press(rig::Down);  // not P: nothing opens
  EXPECT_EQ(rig->Screen().find("Enter New Path"), std::string::npos);
  const auto before = rig->Wire().SentMessages().size();
  rig->Press("T");
  auto messages = rig->Wire().SentMessages();
  ASSERT_EQ(messages.size(), before + 1);
  EXPECT_EQ(messages.back(), (std::vector<std::uint8_t>{0xF6, 0xF7}));
  rig->Press("?");
  EXPECT_NE(rig->Screen().find("O - Configuration Options"), std::string::npos);
  rig->Press("x");
  EXPECT_EQ(Line(*rig, 2), Padded("  Configuration Options"));
  EXPECT_EQ(rig->Screen().find("O - Configuration Options"), std::string::npos);
}

// Extended keys whose scan codes are the codes of the plain keys, and plain keys whose codes
// are scan codes of function keys, do not stand in for each other.
TEST(OptionsScreen, KeysAreToldApartByTheExtendedFlag) {
  auto rig = Started();
  rig->Press(rig::F8);
  const std::string screen = rig->Screen();
  const SettingsRecord before = rig->State().Settings;
  const std::size_t sent = rig->Wire().SentMessages().size();
  // Down (50h, "P"), Del (53h, "S"), keypad 5 (4Ch, "L"), Shift-F1 (54h, "T"), F5 (3Fh, "?").
  for (const std::string& keys : {rig::Down, rig::Ext(0x53), rig::Ext(0x4C), rig::Ext(0x54),
                                  rig::F10, rig::End}) {
    rig->Press(keys);
    EXPECT_EQ(rig->Screen(), screen);
  }
  // ";" to "C" are the scan codes of F1 to F9.
  rig->Press(";<=>@ABC");
  EXPECT_EQ(rig->Screen(), screen);
  EXPECT_EQ(rig->State().Settings.AutoUpdate, before.AutoUpdate);
  EXPECT_EQ(rig->State().Settings.MidiChannel, before.MidiChannel);
  EXPECT_EQ(rig->State().Settings.ReceiveOption, before.ReceiveOption);
  EXPECT_EQ(rig->State().Settings.VideoMode, before.VideoMode);
  EXPECT_EQ(rig->Wire().SentMessages().size(), sent);
  EXPECT_FALSE(fs::exists(rig->Dir() / "TALVO.CFG"));
  // F5 is the snow check, "?" the help.
  rig->Press(rig::F5);
  EXPECT_TRUE(rig->State().Settings.SnowCheck);
  EXPECT_EQ(rig->Screen().find("O - Configuration Options"), std::string::npos);
}

// The screen's lines, its keys and the settings table agree: each setting but the blank entry
// has one line and one function key of its own, bound to change it, and every key the screen
// names is bound.
TEST(OptionsScreen, LinesKeysAndSettingsTableAgree) {
  std::multiset<int> listed;
  for (const SettingEntry& e : kSettingsTable) {
    if (e.form == SettingForm::kBlank) {
      EXPECT_EQ(e.functionKey, 0);
      continue;
    }
    ASSERT_GE(e.functionKey, 1) << e.name;
    ASSERT_LE(e.functionKey, 10) << e.name;
    listed.insert(e.functionKey);
    ASSERT_EQ(FindSettingByFunctionKey(e.functionKey), &e) << e.name;
    const auto* row = FindBinding(
        OptionKeyBindings(), ExtendedKey(static_cast<std::uint8_t>(0x3B + e.functionKey - 1)));
    ASSERT_NE(row, nullptr) << e.label;
    EXPECT_STREQ(row->help, e.label);
  }
  for (int n : listed) EXPECT_EQ(listed.count(n), 1u) << "F" << n;
  EXPECT_EQ(listed.size(), std::size(kSettingsTable) - 1);
  // The box shows every key row with a text.
  auto rig = Started();
  rig->Press(rig::F8);
  std::string box;
  for (int y = 1; y <= 15; ++y) box += Line(*rig, y) + "\n";
  std::set<std::pair<bool, std::uint8_t>> seen;
  for (const KeyBinding<OptionsVisit>& row : OptionKeyBindings()) {
    EXPECT_TRUE(seen.insert({row.key.extended, row.key.code}).second) << "bound twice";
    if (!row.help) continue;
    const std::string name = row.key.extended
                                 ? "F" + std::to_string(row.key.code - 0x3B + 1)
                                 : std::string(1, static_cast<char>(row.key.code));
    EXPECT_NE(box.find("  " + name + row.help), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace talvo
