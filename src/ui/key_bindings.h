// A mode's keys as one table: each row binds one keystroke to its command, says whether the
// command needs a loaded library, where the help window lists it and where the key bar shows
// it, and whether the key leaves the mode. The table drives the dispatch, the help window and
// the key bar (ui/mode_kit.h draws them and runs the loop).
//
//   constexpr KeyBinding<Talvo> kKeys[] = {
//       {.key = PlainKey('F'), .action = Files, .help = "F - Files Menu", .helpAt = {5, 13}},
//       {.key = FunctionKey(3), .action = Files, .bar = "Files", .barAt = BarSlot(3)},
//   };
//   DispatchKey(kKeys, t, k, t.library.Loaded());
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "platform/keyboard.h"
#include "ui/prompts.h"

namespace talvo {

// Column and line of a text inside the help window; line 0: the help window does not list it.
struct HelpPlace {
  int column = 0, line = 0;
};

// Column (1..80) and line (1: screen row 24, 2: row 25) of an item on the key bar; line 0:
// the bar does not show it.
struct BarPlace {
  int column = 0, line = 0;
};

template <class Context>
struct KeyBinding {
  // Plain keys as the mode reads them (letters upper-cased where the mode asks for it).
  Keystroke key;
  // Without a loaded library the key is taken and does nothing.
  bool needsLibrary = false;
  // Empty for a key that is taken and does nothing (a command not built yet, a bar slot the
  // mode leaves blank).
  void (*action)(Context&, Keystroke) = nullptr;
  // The help window's line for the key, and where it goes. Twin keys of one command (the four
  // arrows) carry the same text and place; a second key the help does not name has none.
  const char* help = nullptr;
  HelpPlace helpAt{};
  // The key bar's label (what follows the key's name and the separator), and its place; a
  // label that a view changes comes from barLabel instead.
  const char* bar = nullptr;
  BarPlace barAt{};
  std::string (*barLabel)(const Context&) = nullptr;
  // The key's name on the bar when it is not the usual one (F1 .. F10, a letter): an arrow,
  // "PgUp", or one item naming several keys ("F1 + - ").
  const char* barName = nullptr;
  // The loop returns once the command has run (Esc in most modes).
  bool leaves = false;
};

constexpr Keystroke PlainKey(char c) { return {static_cast<std::uint8_t>(c), false}; }
constexpr Keystroke ExtendedKey(std::uint8_t scanCode) { return {scanCode, true}; }
// F1 .. F10 by number.
constexpr Keystroke FunctionKey(int n) {
  return ExtendedKey(static_cast<std::uint8_t>(scan::F1 + n - 1));
}
// The usual slot of Fn on a two-line key bar: odd keys on the first line, even on the second,
// a pair every 16 columns from column 3.
constexpr BarPlace BarSlot(int n) { return {3 + 16 * ((n - 1) / 2), 1 + (n - 1) % 2}; }

// A mode's table as the functions below take it: its row type follows the context argument,
// so a plain array of rows can be passed.
template <class Context>
using KeyTable = std::span<const KeyBinding<std::type_identity_t<Context>>>;

// The row bound to k, or null.
template <class Context>
const KeyBinding<Context>* FindBinding(std::span<const KeyBinding<Context>> table, Keystroke k) {
  for (const KeyBinding<Context>& row : table)
    if (row.key == k) return &row;
  return nullptr;
}

// Runs the command bound to k unless it needs a library and none is loaded. False when no row
// binds k (the mode may then treat the key itself).
template <class Context>
bool DispatchKey(KeyTable<Context> table, Context& context, Keystroke k,
                 bool libraryLoaded) {
  const KeyBinding<Context>* row = FindBinding<Context>(table, k);
  if (!row) return false;
  if (row->action && (libraryLoaded || !row->needsLibrary)) row->action(context, k);
  return true;
}

}  // namespace talvo
