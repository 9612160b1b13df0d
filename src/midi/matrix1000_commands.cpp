/*
 * Runs a box in which three numbers are set and then used by single-key commands. The Menu object
 * carries the numbers and the selected row between keys; Select and Step change them and repaint
 * only the rows concerned. One key table both dispatches the keys and supplies the command texts
 * that DrawMenu writes, so the two cannot drift apart. DrawMenu opens the window, and
 * Matrix1000Commands closes it after the key loop has ended.
 */
#include "midi/matrix1000_commands.h"

#include <string>

#include "midi/messages.h"
#include "midi/unit_screens.h"
#include "platform/glyphs.h"
#include "talvo.h"
#include "ui/mode_kit.h"
#include "ui/notice.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {
namespace {

// The order of the rows is fixed by their use: value 0 is sent as the bank, values 1 and 2 as the
// two group mode numbers, and the commands are listed on the matching lines.
struct Field {
  const char* text;
  int min, max, start;
};
constexpr Field kFields[] = {
    {"                   Bank Number ", 0, 9, 0},
    {"Total Number of Units in Group ", 2, 6, 2},
    {"    Unit Number (Master/Slave) ", 0, 5, 0},
};
// The texts are padded to 31 characters and start at column 25, so the value follows directly at
// 25 + 31 = 56.
constexpr int kValueColumn = 56;

// S: the unit goes to the bank and stays there; the notice says so, as the tone alone
// does not reach a user without sound.
void SetBankAndLock(Talvo& t, int bank) {
  const bool took = SendBankSelectLock(t, bank);
  PlayTone(t.ui, 4000, 5, 0);
  if (took) ShowNotice(t.ui, "Bank " + std::to_string(bank) + " selected and locked");
}

// The menu while it is open: the three values and the one the arrows have selected.
struct Menu {
  Talvo& t;
  Ui& ui;
  int values[3] = {kFields[0].start, kFields[1].start, kFields[2].start};
  int selected = 0;
};

void Put(Menu& m, int x, int y, const std::string& text, std::uint8_t attr) {
  m.ui.con().TextAttr = m.ui.Colour(attr);
  WriteAt(m.ui, x, y, text);
}

void DrawValue(Menu& m, int i, bool marked) {
  Ui& ui = m.ui;
  const std::string value = std::to_string(m.values[i]);
  if (marked) {
    ui.con().TextAttr = ui.Mono() ? 0x0F : 0x1E;
    WriteAt(ui, kValueColumn, 4 + i, value);
    ui.con().TextAttr = ui.Colour(0x6E);
    // The mark is written at the position the console was left in after the value. The limits keep
    // each value to one digit, so the blank in the plain case falls on the same cell and erases
    // it.
    ui.con().Write(glyph::kMarkLeft);
  } else {
    Put(m, kValueColumn, 4 + i, value, 0x0E);
    ui.con().TextAttr = ui.Colour(kBarAttr);
    ui.con().Write(" ");
  }
}

void Select(Menu& m, int i) {
  // The old row must be repainted before selected changes, since that is the only record of where
  // the mark stands.
  DrawValue(m, m.selected, false);
  m.selected = i;
  DrawValue(m, m.selected, true);
}

void Previous(Menu& m, Keystroke) { Select(m, (m.selected + 2) % 3); }
void Next(Menu& m, Keystroke) { Select(m, (m.selected + 1) % 3); }

// Values wrap at both ends: bank 9 plus 1 gives 0, and 2 units minus 1 gives 6. A step larger than
// 1 would also land on the far limit, not carry the remainder over.
void Step(Menu& m, int step) {
  const Field& f = kFields[m.selected];
  int v = m.values[m.selected] + step;
  if (v > f.max) v = f.min;
  if (v < f.min) v = f.max;
  m.values[m.selected] = v;
  DrawValue(m, m.selected, true);
}

void Up(Menu& m, Keystroke) { Step(m, +1); }
void Down(Menu& m, Keystroke) { Step(m, -1); }

void SetBankLock(Menu& m, Keystroke) { SetBankAndLock(m.t, m.values[0]); }
void Unlock(Menu& m, Keystroke) {
  SendBankUnlock(m.t);
  PlayTone(m.ui, 4000, 5, 0);
}
void GroupMode(Menu& m, Keystroke) {
  SendGroupModeSet(m.t, m.values[1], m.values[2]);
  PlayTone(m.ui, 4000, 5, 0);
}
// The three unit screens receive only the program state, so the bank number chosen in this menu is
// not handed to them.
void Backup(Menu& m, Keystroke) { UnitBackupScreen(m.t); }
void Verify(Menu& m, Keystroke) { UnitVerifyScreen(m.t); }
void Restore(Menu& m, Keystroke) { UnitRestoreScreen(m.t); }

// The three commands are listed in the box at their .barAt, beside the value they send.
constexpr KeyBinding<Menu> kMenuKeys[] = {
    {.key = ExtendedKey(scan::Up), .action = Previous},
    {.key = ExtendedKey(scan::Left), .action = Previous},
    {.key = ExtendedKey(scan::Down), .action = Next},
    {.key = ExtendedKey(scan::Right), .action = Next},
    {.key = PlainKey('+'), .action = Up},
    {.key = PlainKey('='), .action = Up},
    {.key = PlainKey('-'), .action = Down},
    {.key = PlainKey('S'), .action = SetBankLock, .bar = "Set Bank & Lock", .barAt = {5, 4}},
    {.key = PlainKey('U'), .action = Unlock, .bar = "Unlock Bank", .barAt = {5, 5}},
    {.key = PlainKey('G'), .action = GroupMode, .bar = "Set Group Mode", .barAt = {5, 6}},
    // The whole unit, bank by bank, as `talvo backup`, `verify` and `restore` do it.
    {.key = PlainKey('B'), .action = Backup, .bar = "Backup Whole Unit", .barAt = {5, 8}},
    {.key = PlainKey('V'), .action = Verify, .bar = "Verify Against Unit", .barAt = {5, 9}},
    {.key = PlainKey('R'), .action = Restore, .bar = "Restore Bank", .barAt = {5, 10}},
    {.key = PlainKey(key::Esc), .leaves = true},
};

void DrawMenu(Menu& m);

constexpr Mode<Menu> kMenu{.keys = kMenuKeys, .draw = DrawMenu};

void DrawMenu(Menu& m) {
  Ui& ui = m.ui;
  OpenWindow(ui, 10, 8, 70, 20, ui.Colour(kBarAttr), true);
  for (int i = 0; i < 3; ++i) {
    Put(m, 25, 4 + i, kFields[i].text, kBarAttr);
    DrawValue(m, i, false);
  }
  // The loop above draws all rows plain, so the selected one is drawn again to get its mark.
  DrawValue(m, m.selected, true);
  Put(m, 5, 2, "Matrix-1000 Commands", kBarAttr);
  for (const KeyBinding<Menu>& row : kMenuKeys) {
    if (!IsOnKeyBar(row)) continue;
    // The key name is written in its own colour, and the bullet and text continue from where it
    // ended, so the attribute has to be switched in between.
    Put(m, row.barAt.column, row.barAt.line, KeyBarName(row.key), kBarKeyAttr);
    ui.con().TextAttr = ui.Colour(kBarAttr);
    ui.con().Write(glyph::kBullet + std::string(row.bar));
  }
}

}  // namespace

// The box leaves LastKey to the screen that opened it.
void Matrix1000Commands(Talvo& t) {
  Menu menu{t, t.ui};
  RunMode(kMenu, menu, {t.ui});
  CloseWindow(t.ui);
}

}  // namespace talvo
