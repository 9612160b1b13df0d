// The mode kit: a small mode, declared here as one table and one draw function, runs in the
// program through the one key loop; its key bar and help window are drawn from the table, its
// keys are upper-cased and recorded, a key that needs a library waits for one, the text window
// and attribute are put back after each command, and the leaving row ends the loop; the two
// looks of a key bar.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "rig/helpers.h"
#include "rig/rig.h"
#include "ui/mode_kit.h"

namespace talvo {
namespace {

using rig::Trim;

struct Counter {
  Ui& ui;
  int presses = 0;
  bool loaded = false;
};

void DrawCounter(Counter& c);
void Add(Counter& c, Keystroke);
void Load(Counter& c, Keystroke) { c.loaded = true; }
void Reset(Counter& c, Keystroke) { c.presses = 0; }
void Help(Counter& c, Keystroke);
std::string CountLabel(const Counter& c) { return "Count " + std::to_string(c.presses); }

constexpr KeyBinding<Counter> kCounterKeys[] = {
    {.key = FunctionKey(1), .action = Add, .bar = "Add", .barAt = BarSlot(1)},
    {.key = FunctionKey(2), .barAt = BarSlot(2), .barLabel = CountLabel},
    {.key = FunctionKey(10), .action = Help, .bar = "Help", .barAt = BarSlot(10)},
    {.key = PlainKey('A'), .action = Add, .help = "A - Add one", .helpAt = {5, 3}},
    {.key = PlainKey('Z'), .needsLibrary = true, .action = Reset,
     .help = "Z - Start again (with a library)", .helpAt = {5, 4}},
    {.key = PlainKey('L'), .action = Load, .help = "L - Load", .helpAt = {5, 5}},
    {.key = PlainKey(key::Esc), .help = "<Esc>  Leave", .helpAt = {5, 7}, .leaves = true},
};
constexpr HelpLine kCounterHelpLines[] = {{"Counter Keys", 5, 1}};

constexpr Mode<Counter> kCounterMode{
    .keys = kCounterKeys,
    .help = {.left = 20, .top = 5, .right = 60, .bottom = 16, .lines = kCounterHelpLines,
             .cursor = {5, 9}},
    .draw = DrawCounter,
    .libraryLoaded = [](const Counter& c) { return c.loaded; },
};

void DrawCounter(Counter& c) {
  Console& con = c.ui.con();
  con.Window(1, 1, kScreenColumns, 23);
  con.TextAttr = kNormalAttr;
  con.ClrScr();
  WriteAt(c.ui, 3, 2, "The counter");
  DrawKeyBar(kCounterMode, c, c.ui);
}

// Leaves a window and a colour of its own behind, as a box would.
void Add(Counter& c, Keystroke) {
  ++c.presses;
  DrawKeyBarItem(kCounterMode, c, c.ui, FunctionKey(2));
  c.ui.con().Window(30, 10, 40, 12);
  c.ui.con().TextAttr = kAlertAttr;
}

void Help(Counter& c, Keystroke) { ShowModeHelp(kCounterMode, c.ui); }

// Starts the mode in the program and returns when it waits for its first key.
void StartCounter(rig::Rig& rig, int& presses) {
  rig.Run([&presses](Talvo& t) {
    Counter c{t.ui};
    RunMode(kCounterMode, c, {t.ui, &t.shell.LastKey, &t.shell.ExtendedKey});
    presses = c.presses;
  });
}

// Each row on the bar shows its key's name, the bullet and its label at its place, in the
// bar's colour; the help window lists each row's line at its place inside the frame.
void ExpectDrawnFromTheTable(rig::Rig& rig, int presses) {
  const Counter shown{rig.State().ui, presses};
  for (const KeyBinding<Counter>& row : kCounterKeys) {
    if (!IsOnKeyBar(row)) continue;
    const std::string item = KeyBarName(row.key) + "∙" + BarLabelOf(row, shown);
    const int screenRow = kScreenRows - 2 + row.barAt.line;
    EXPECT_EQ(rig.Text(row.barAt.column, screenRow, static_cast<int>(item.size()) - 2), item)
        << KeyBarName(row.key);
  }
  for (int screenRow : {24, 25}) EXPECT_EQ(rig.AttrRuns(screenRow), "1-80:60") << screenRow;
}

TEST(ModeKit, ASmallModeRunsFromItsTableAndDrawFunction) {
  rig::Rig rig;
  int presses = -1;
  StartCounter(rig, presses);
  EXPECT_EQ(Trim(rig.Row(2)), "  The counter");
  EXPECT_EQ(Trim(rig.Row(24)), "  F1∙Add");
  EXPECT_EQ(Trim(rig.Row(25)), "  F2∙Count 0" + std::string(54, ' ') + "F10∙Help");
  ExpectDrawnFromTheTable(rig, 0);

  // Letters are upper-cased and recorded; the command's window and colour do not outlive it.
  const Console& con = rig.GetConsole();
  const Rect window = con.TextWindow();
  const std::uint8_t attr = con.TextAttr;
  rig.Press("a");
  EXPECT_EQ(rig.State().shell.LastKey, 'A');
  EXPECT_FALSE(rig.State().shell.ExtendedKey);
  EXPECT_EQ(con.TextWindow(), window);
  EXPECT_EQ(con.TextAttr, attr);
  rig.Press(rig::F1);
  EXPECT_EQ(rig.State().shell.LastKey, scan::F1);
  EXPECT_TRUE(rig.State().shell.ExtendedKey);
  ExpectDrawnFromTheTable(rig, 2);
  EXPECT_EQ(rig.Text(3, 25, 10), "F2∙Count 2");

  // Z needs a library: taken and ignored without one, run once L has loaded one.
  rig.Press("z");
  rig.Press(rig::F2);  // a bar item without a command does nothing
  rig.Press("A");
  EXPECT_EQ(rig.Text(3, 25, 10), "F2∙Count 3");
  rig.Press("lz" + rig::F1);
  EXPECT_EQ(rig.Text(3, 25, 10), "F2∙Count 1");

  rig.Press(rig::Esc);
  ASSERT_TRUE(rig.Finished());
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(rig.State().shell.LastKey, key::Esc);
}

TEST(ModeKit, TheHelpWindowListsEveryRowAtItsPlace) {
  rig::Rig rig;
  int presses = 0;
  StartCounter(rig, presses);
  const std::string screen = rig.Screen();
  rig.Press(rig::F10);
  // The frame is at the window's rectangle; a line at (column, line) of the window is on
  // screen column left + column, row top + line.
  const HelpWindow& help = kCounterMode.help;
  EXPECT_EQ(rig.Text(help.left, help.top, 1), "╔");
  EXPECT_EQ(rig.Text(help.right, help.bottom, 1), "╝");
  int listed = 0;
  for (const HelpLine& line : help.lines)
    EXPECT_EQ(Trim(rig.Text(help.left + line.column, help.top + line.line, 30)), line.text);
  for (const KeyBinding<Counter>& row : kCounterKeys) {
    if (!row.help) continue;
    ++listed;
    EXPECT_EQ(Trim(rig.Text(help.left + row.helpAt.column, help.top + row.helpAt.line, 34)),
              Cp437ToUtf8(row.help));
  }
  EXPECT_EQ(listed, 4);
  EXPECT_EQ(Trim(rig.Text(help.left + help.cursor.column, help.top + help.cursor.line, 30)),
            "Any key to continue ►");
  EXPECT_EQ(rig.Attr(help.left + 5, help.top + 3), kHelpAttr);
  rig.Press(" ");
  EXPECT_EQ(rig.Screen(), screen);
  rig.Press(rig::Esc);
  EXPECT_TRUE(rig.Finished());
}

// The two ways a bar is written: through the bar's own text window, which stays current with
// the label colour (the main screen's commands start from it), or cell by cell, leaving the
// window and colour alone; the key name, the separator and the label each in their colour.
TEST(ModeKit, KeyBarLooks) {
  static constexpr KeyBinding<Counter> kBar[] = {
      {.key = FunctionKey(1), .bar = "Down", .barAt = {31, 1}},
      {.key = PlainKey('S'), .bar = "Send", .barAt = {18, 2}},
  };
  struct Case {
    const char* name;
    KeyBarLook look;
    const char* line1;     // from column 31 of row 24
    const char* line2;     // from column 18 of row 25
    const char* attrs24;   // the colours of row 24
    bool windowIsTheBar;
  };
  const Case cases[] = {
      {"through the window", {.throughWindow = true}, "F1∙Down", "S∙Send", "1-80:60", true},
      {"cell by cell, keys in their own colour",
       {.fillAttr = kBarKeyAttr, .keyAttr = kBarKeyAttr, .functionKeySeparator = ' '},
       "F1 Down", "S∙Send", "1-32:6F 33-37:60 38-80:6F", false},
  };
  for (const Case& c : cases) {
    rig::Rig rig;
    Rect window{};
    std::uint8_t attr = 0;
    rig.Run([&](Talvo& t) {
      const Mode<Counter> mode{.keys = kBar, .bar = c.look};
      Counter counter{t.ui};
      t.ui.con().Window(5, 5, 20, 10);
      t.ui.con().TextAttr = kAlertAttr;
      DrawKeyBar(mode, counter, t.ui);
      window = t.ui.con().TextWindow();
      attr = t.ui.con().TextAttr;
    });
    EXPECT_EQ(rig.Text(31, 24, 7), c.line1) << c.name;
    EXPECT_EQ(rig.Text(18, 25, 6), c.line2) << c.name;
    EXPECT_EQ(rig.AttrRuns(24), c.attrs24) << c.name;
    EXPECT_EQ(rig.Attr(19, 25), kBarAttr) << c.name;  // the bullet goes with the label
    if (c.windowIsTheBar) {
      EXPECT_EQ(window, (Rect{1, 24, kScreenColumns, kScreenRows})) << c.name;
      EXPECT_EQ(attr, kBarAttr) << c.name;
    } else {
      EXPECT_EQ(window, (Rect{5, 5, 20, 10})) << c.name;
      EXPECT_EQ(attr, kAlertAttr) << c.name;
    }
  }
}

}  // namespace
}  // namespace talvo
