// The mode kit: a mode is a state record, a draw function and one binding table (see
// ui/key_bindings.h). One key loop runs every mode, and its help window and key bar are drawn
// from the table, so a key is declared once: its command, help line and bar label together.
//
// Usage. Declare the rows, then the mode, in the mode's .cpp:
//   constexpr HelpLine kHelpTitle[] = {{"Bank Edit Cursor/Keypad Commands", 5, 1}};
//   constexpr KeyBinding<Talvo> kKeys[] = {
//       {.key = FunctionKey(3), .action = Files, .bar = "Files", .barAt = BarSlot(3)},
//       {.key = PlainKey('F'), .action = Files, .help = "F - File Menu", .helpAt = {5, 13}},
//       {.key = PlainKey(key::Esc), .help = "<Esc>  Return", .helpAt = {5, 8}, .leaves = true},
//   };
//   constexpr Mode<Talvo> kMode{
//       .keys = kKeys,
//       .help = {.left = 7, .top = 1, .right = 73, .bottom = 23, .lines = kHelpTitle,
//                .cursor = {5, 21}},
//       .bar = {},               // KeyBarLook: attributes, separators, how it is written
//       .draw = DrawMyScreen,    // void(Talvo&)
//       .libraryLoaded = [](const Talvo& t) { return t.library.Loaded(); },
//   };
// and run it:  RunMode(kMode, t, {t.ui, &t.shell.LastKey, &t.shell.ExtendedKey});
// (or draw it yourself and call RunKeyLoop). Help key: ShowModeHelp(kMode, t.ui); the key
// bar: DrawKeyBar(kMode, t, t.ui); one item again after its label changed: DrawKeyBarItem.
// A row's .barName names its key on the bar when the usual name does not fit (an arrow, one
// item for several keys); .afterKey runs between reading a key and its command.
// Leaving: a row with .leaves = true ends the loop after its command; an action that decides
// to leave (a question answered) sets the mode's state, which .done reports.
// Places: a help line's .helpAt is (column, line) inside the framed help box, as WriteAt takes
// it; twin keys (the four arrows) repeat the same text and place. A bar item's .barAt is
// (column, line 1 or 2 of the two bottom rows); BarSlot(n) is the usual place of Fn. A label
// that a view changes comes from .barLabel (std::string(const Talvo&)) instead of .bar; after
// a change, DrawKeyBarItem writes that item again. A row with an empty .bar ("") shows the
// key's name alone; a row without .bar or .barLabel is not on the bar.
// Hooks: .beforeKey runs before each read; .otherKey takes keys no row binds. Around every
// command the loop saves the text window and attribute and puts them back afterwards.
// Menu boxes: a box whose line reads "(L)oad   (S)ave   <Esc> to quit" gives each row its
// piece of the line as .bar and its place in the box as .barAt (column 0: right after the
// piece before); DrawMenuItems writes them, the first ( ) or < > of each in the key colour.
#pragma once

#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/glyphs.h"
#include "ui/key_bindings.h"
#include "ui/prompts.h"
#include "ui/ui.h"
#include "ui/window.h"

namespace talvo {

// A text of the help window that no key row carries: its title, a note.
struct HelpLine {
  const char* text = nullptr;
  int column = 0, line = 0;
};

// The help window: a framed box in the help colours at a screen rectangle, its own lines, and
// where the cursor waits (the any-key prompt is written there).
struct HelpWindow {
  int left = 0, top = 0, right = 0, bottom = 0;
  std::span<const HelpLine> lines{};
  HelpPlace cursor{};
};

// How a mode's key bar looks: the two bottom rows filled in fillAttr, each item the key's name
// in keyAttr, then a separator and the label in labelAttr (all through Ui::Colour). A
// separator of 0: none, the label follows the name directly ("F1 -1").
struct KeyBarLook {
  std::uint8_t fillAttr = kBarAttr, keyAttr = kBarAttr, labelAttr = kBarAttr;
  char functionKeySeparator = glyph::kBullet;
  char letterSeparator = glyph::kBullet;
  // Written through a text window over the two rows, which stays the current window with the
  // label attribute (the main screen's way); otherwise cell by cell, leaving the window alone.
  bool throughWindow = false;
};

template <class Context>
struct Mode {
  std::span<const KeyBinding<Context>> keys{};
  HelpWindow help{};
  KeyBarLook bar{};
  // Letters are upper-cased before the table is searched.
  bool upperCase = true;
  // Draws the whole screen of the mode (RunMode calls it before the first key).
  void (*draw)(Context&) = nullptr;
  // Null: always. A key that needs a library does nothing without one.
  bool (*libraryLoaded)(const Context&) = nullptr;
  // Checked before each key: true ends the loop (a command decided to leave, a redraw is due).
  bool (*done)(const Context&) = nullptr;
  // Run before each key is read (a cursor drawn, the text attribute set for the commands).
  void (*beforeKey)(Context&) = nullptr;
  // Run once a key is read, before its command (a cursor taken down before it moves).
  void (*afterKey)(Context&) = nullptr;
  // For a key no row binds.
  void (*otherKey)(Context&, Keystroke) = nullptr;
};

// What the loop needs from outside the mode: the kit's state, and where the key just read is
// recorded for the program (LastKey and whether it was extended); null: not recorded.
struct KeyLoopPlace {
  Ui& ui;
  std::uint8_t* lastKey = nullptr;
  bool* extendedKey = nullptr;
};

// The name of a key as the bar and the help show it: F1 .. F10, a letter as itself.
std::string KeyBarName(Keystroke k);
// Writes one bar item from screen column `column` of the bar's line (1 or 2).
void PutKeyBarItem(Ui& ui, const KeyBarLook& look, Keystroke k, std::string_view label,
                   BarPlace at);
// The same with the key's name as given (a row's barName).
void PutKeyBarItem(Ui& ui, const KeyBarLook& look, Keystroke k, std::string_view name,
                   std::string_view label, BarPlace at);
// Clears the bar's two rows (and, through the window, makes them the text window).
void ClearKeyBar(Ui& ui, const KeyBarLook& look);
// Opens the help box and writes its own lines; then the rows' lines, then WaitHelpWindow.
void OpenHelpWindow(Ui& ui, const HelpWindow& help);
void WaitHelpWindow(Ui& ui, const HelpWindow& help);

// A key as the table is searched: letters upper-cased where the mode asks.
inline Keystroke TableKey(Keystroke k, bool upperCase) {
  if (k.extended || !upperCase) return k;
  return {static_cast<std::uint8_t>(std::toupper(k.code)), false};
}

template <class Context>
std::string BarLabelOf(const KeyBinding<Context>& row, const Context& context) {
  if (row.barLabel) return row.barLabel(context);
  return row.bar ? row.bar : "";
}

template <class Context>
std::string BarNameOf(const KeyBinding<Context>& row) {
  return row.barName ? row.barName : KeyBarName(row.key);
}

template <class Context>
bool IsOnKeyBar(const KeyBinding<Context>& row) {
  return row.barAt.line != 0 && (row.bar || row.barLabel);
}

// The mode's key bar, every item from its row.
template <class Context>
void DrawKeyBar(const Mode<Context>& mode, const Context& context, Ui& ui) {
  ClearKeyBar(ui, mode.bar);
  for (const KeyBinding<Context>& row : mode.keys)
    if (IsOnKeyBar(row))
      PutKeyBarItem(ui, mode.bar, row.key, BarNameOf(row), BarLabelOf(row, context), row.barAt);
}

// The bar item of key k again (its label changed), cell by cell whatever the bar's look.
template <class Context>
void DrawKeyBarItem(const Mode<Context>& mode, const Context& context, Ui& ui, Keystroke k) {
  const KeyBinding<Context>* row = FindBinding<Context>(mode.keys, k);
  if (!row || !IsOnKeyBar(*row)) return;
  KeyBarLook look = mode.bar;
  look.throughWindow = false;
  PutKeyBarItem(ui, look, row->key, BarNameOf(*row), BarLabelOf(*row, context), row->barAt);
}

// Writes one menu piece at the cursor: plain, but the text inside its first ( ) or < > in key.
void PutMenuPiece(Ui& ui, std::string_view piece, std::uint8_t plain, std::uint8_t key);

// A menu box's items, every row's .bar (or .barLabel) at its .barAt, read as column and line
// of the current text window; a column of 0 continues after the piece before. Leaves the
// cursor after the last piece and the text attribute plain.
template <class Context>
void DrawMenuItems(const Mode<Context>& mode, const Context& context, Ui& ui, std::uint8_t plain,
                   std::uint8_t key) {
  for (const KeyBinding<Context>& row : mode.keys) {
    if (!IsOnKeyBar(row)) continue;
    if (row.barAt.column != 0) ui.con().GotoXY(row.barAt.column, row.barAt.line);
    PutMenuPiece(ui, BarLabelOf(row, context), plain, key);
  }
  ui.con().TextAttr = plain;
}

// The mode's help window: its own lines and every row's help line, until a key is pressed.
template <class Context>
void ShowModeHelp(const Mode<Context>& mode, Ui& ui) {
  OpenHelpWindow(ui, mode.help);
  for (const KeyBinding<Context>& row : mode.keys)
    if (row.help && row.helpAt.line != 0) WriteAt(ui, row.helpAt.column, row.helpAt.line, row.help);
  WaitHelpWindow(ui, mode.help);
}

// The one key loop: reads a key, upper-cases it where the mode asks, records it, runs its
// row's command (or the mode's otherKey), and puts the text window and attribute back as they
// were before the command, since boxes and prompts leave theirs behind. Returns after a row
// marked as leaving, or when the mode's state says it is done; gives the last key read.
template <class Context>
Keystroke RunKeyLoop(const Mode<Context>& mode, Context& context, const KeyLoopPlace& place) {
  Console& con = place.ui.con();
  Keystroke k;
  while (!(mode.done && mode.done(context))) {
    if (mode.beforeKey) mode.beforeKey(context);
    k = TableKey(ReadKeystroke(place.ui), mode.upperCase);
    if (place.extendedKey) *place.extendedKey = k.extended;
    if (place.lastKey) *place.lastKey = k.code;
    if (mode.afterKey) mode.afterKey(context);
    const Rect window = con.TextWindow();
    const std::uint8_t attr = con.TextAttr;
    const KeyBinding<Context>* row = FindBinding<Context>(mode.keys, k);
    if (row) {
      const bool loaded = !mode.libraryLoaded || mode.libraryLoaded(context);
      if (row->action && (loaded || !row->needsLibrary)) row->action(context, k);
    } else if (mode.otherKey) {
      mode.otherKey(context, k);
    }
    con.Window(window.left, window.top, window.right, window.bottom);
    con.TextAttr = attr;
    if (row && row->leaves) break;
  }
  return k;
}

// Draws the mode and runs its loop.
template <class Context>
Keystroke RunMode(const Mode<Context>& mode, Context& context, const KeyLoopPlace& place) {
  if (mode.draw) mode.draw(context);
  return RunKeyLoop(mode, context, place);
}

}  // namespace talvo
