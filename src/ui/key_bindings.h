// A mode's keys as one table: each row binds one keystroke to its command, says whether the
// command needs a loaded library, and names the line of the help screen (or the key bar) that
// lists it. The table drives the dispatch, and a test holds it against what the help shows.
//
//   constexpr KeyBinding<Talvo> kKeys[] = {
//       {PlainKey('F'), false, [](Talvo& t, Keystroke) { FileCommands(t); }, "F - Files Menu"},
//   };
//   DispatchKey(kKeys, t, k, t.library.Loaded());
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include "ui/prompts.h"

namespace talvo {

template <class Context>
struct KeyBinding {
  // Plain keys as the mode reads them (the main screen upper-cases letters first).
  Keystroke key;
  // Without a loaded library the key is taken and does nothing.
  bool needsLibrary = false;
  // Empty for a command not built yet: the key is taken and does nothing.
  void (*action)(Context&, Keystroke) = nullptr;
  // The text that lists the key on the help screen or the key bar; empty for a second key of
  // a command listed under another key (= beside +), which the help does not name.
  const char* help = nullptr;
};

constexpr Keystroke PlainKey(char c) { return {static_cast<std::uint8_t>(c), false}; }
constexpr Keystroke ExtendedKey(std::uint8_t scanCode) { return {scanCode, true}; }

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
