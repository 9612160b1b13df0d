// The key-binding table: its dispatch (needs a library, commands not built yet, keys it does
// not bind), and the main screen's table held against the help screen and the key bar.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/cp437.h"
#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"
#include "shell/help.h"
#include "shell/startup.h"
#include "ui/key_bindings.h"
#include "ui/mode_kit.h"

namespace talvo {
namespace {

using rig::IsFunctionKey;
using rig::Trim;
using rig::KeyName;

// Runs DispatchKey over a small table of its own, then checks the table of the main screen against
// what the screen really shows. The help box and the key bar are read back as text from a
// simulated screen and compared as whole sets, so an entry missing on either side fails. Function
// keys are checked against the bar and the other listed keys against the help. The last tests look
// for rows without a command and keys bound twice.
struct Counter {
  int runs = 0;
  Keystroke last;
};

void Count(Counter& c, Keystroke k) {
  ++c.runs;
  c.last = k;
}

TEST(KeyBindings, DispatchRunsTheBoundCommandOnlyWhenItMayRun) {
  constexpr KeyBinding<Counter> kTable[] = {
      {PlainKey('A'), false, Count, "A - Any time"},
      {PlainKey('B'), true, Count, "B - With a library"},
      {PlainKey('C'), true, nullptr, "C - Not built"},
      {ExtendedKey(scan::F1), false, Count, "Any time"},
  };
  struct Case {
    const char* name;
    Keystroke key;
    bool loaded, taken;
    int runs;
  };
  // A key in the table counts as taken even when its command may not run, so taken and runs are
  // checked apart. F1's scan code 3Bh is also the character ';', and the plain key must not set
  // off the extended one.
  const Case cases[] = {
      {"free key, no library", PlainKey('A'), false, true, 1},
      {"library key, no library", PlainKey('B'), false, true, 0},
      {"library key, library", PlainKey('B'), true, true, 1},
      {"not built", PlainKey('C'), true, true, 0},
      {"extended", ExtendedKey(scan::F1), false, true, 1},
      {"F1's scan code as a plain key", PlainKey(';'), true, false, 0},
      {"A's code as an extended key", ExtendedKey('A'), true, false, 0},
      {"unbound", PlainKey('Z'), true, false, 0},
  };
  for (const Case& c : cases) {
    Counter counter;
    EXPECT_EQ(DispatchKey(kTable, counter, c.key, c.loaded), c.taken) << c.name;
    EXPECT_EQ(counter.runs, c.runs) << c.name;
    // last is filled in by Count, so it says nothing when no command ran.
    if (c.runs) {
      EXPECT_EQ(counter.last, c.key) << c.name;
    }
  }
}




TEST(KeyBindings, MainTableAgreesWithTheHelpScreen) {
  rig::Rig rig;
  rig.Run([](Talvo& t) { ShowHelp(t); });
  // The help box's lists: lines 4 to 9 across the box, lines 11 to 20 in two columns.
  std::set<std::string> shown;
  for (int line = 4; line <= 9; ++line) shown.insert(Trim(rig.Text(13, 2 + line, 60)));
  for (int line = 11; line <= 20; ++line) {
    shown.insert(Trim(rig.Text(13, 2 + line, 25)));
    shown.insert(Trim(rig.Text(38, 2 + line, 35)));
  }
  // Unused lines of the box trim to an empty string, which is no entry.
  shown.erase("");
  rig.Press(rig::Enter);
  ASSERT_TRUE(rig.Finished());

  std::set<std::string> listed;
  for (const KeyBinding<Talvo>& row : MainKeyBindings()) {
    if (IsFunctionKey(row.key) || !row.help) continue;
    const std::string help = Trim(Cp437ToUtf8(row.help));
    listed.insert(help);
    EXPECT_NE(help.find(KeyName(row.key)), std::string::npos)
        << KeyName(row.key) << " is listed under \"" << help << "\"";
  }
  // Equality works both ways: a help line without a binding fails like a binding without a help
  // line.
  EXPECT_EQ(listed, shown);
}

TEST(KeyBindings, MainTableAgreesWithTheKeyBar) {
  rig::Rig rig;
  rig.WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  rig.Start();
  // Each item of the bar is a key name, F9h (shown as ∙) and its label.
  std::map<std::string, std::string> bar;
  for (int row = 24; row <= 25; ++row) {
    const std::string text = rig.Row(row);
    for (std::size_t at = text.find('F'); at != std::string::npos; at = text.find('F', at + 1)) {
      const std::size_t dot = text.find("∙", at);
      // A key name is at most three bytes, as in F10. An F further from the dot belongs to a
      // label.
      if (dot == std::string::npos || dot - at > 3) continue;
      const std::size_t end = text.find("  ", dot);
      // The dot takes three bytes in UTF-8. For the last label in a row end may be npos, and
      // substr then stops at the end of the text.
      bar[text.substr(at, dot - at)] = text.substr(dot + 3, end - dot - 3);
    }
  }
  std::map<std::string, std::string> listed;
  for (const KeyBinding<Talvo>& row : MainKeyBindings())
    if (IsFunctionKey(row.key)) listed[KeyName(row.key)] = Trim(row.bar ? row.bar : "");
  EXPECT_EQ(listed, bar);
}

// Every key the help screen or the key bar offers does something: no row is left without
// its command.
TEST(KeyBindings, EveryMainKeyHasItsCommand) {
  for (const KeyBinding<Talvo>& row : MainKeyBindings())
    EXPECT_NE(row.action, nullptr) << KeyName(row.key);
}

TEST(KeyBindings, EveryUnlistedKeyIsASecondKeyOfAListedCommand) {
  for (const KeyBinding<Talvo>& row : MainKeyBindings()) {
    // The inner loop meets the row itself too, so a key bound once counts 1.
    int sameKey = 0;
    bool listedTwin = false;
    for (const KeyBinding<Talvo>& other : MainKeyBindings()) {
      if (other.key == row.key) ++sameKey;
      // The twin must share the same command; two rows without any command do not count as twins.
      if ((other.help || IsOnKeyBar(other)) && other.action == row.action && other.action)
        listedTwin = true;
    }
    EXPECT_EQ(sameKey, 1) << KeyName(row.key) << " is bound twice";
    if (!row.help && !IsOnKeyBar(row)) {
      EXPECT_TRUE(listedTwin) << KeyName(row.key) << " is not named by the help";
    }
  }
}

}  // namespace
}  // namespace talvo
