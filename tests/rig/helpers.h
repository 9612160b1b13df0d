// Small helpers several test files share: how help screens name keys, trailing blanks, the
// names in a directory, a patterned screen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/keyboard.h"
#include "ui/prompts.h"

namespace talvo::rig {

inline bool IsFunctionKey(Keystroke k) {
  return k.extended && k.code >= scan::F1 && k.code <= scan::F10;
}

// How the help screens name a key.
inline std::string KeyName(Keystroke k) {
  if (!k.extended && k.code < 0x20 && k.code != key::Esc && k.code != key::Enter)
    return std::string("^") + static_cast<char>(k.code + 0x40);  // Ctrl-Z as ^Z
  if (!k.extended) return k.code == key::Esc ? "Esc" : std::string(1, static_cast<char>(k.code));
  static const std::map<std::uint8_t, std::string> names = {
      {scan::Up, "↑"},      {scan::Down, "↓"},  {scan::Left, "←"},    {scan::Right, "→"},
      {scan::Home, "Home"}, {scan::End, "End"}, {scan::PgUp, "PgUp"}, {scan::PgDn, "PgDn"}};
  if (IsFunctionKey(k)) return "F" + std::to_string(k.code - scan::F1 + 1);
  return names.at(k.code);
}

// The text without its trailing blanks.
inline std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Fills the whole screen with a recognisable pattern of characters and attributes, so that a
// test sees every cell a window failed to restore.
inline void PaintPattern(Console& con) {
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      con.PutCell(column, row, static_cast<std::uint8_t>('A' + (row * 7 + column) % 26),
                  static_cast<std::uint8_t>((row + column) & 0x7F));
}

// The names of the entries of a directory.
inline std::set<std::string> Entries(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

}  // namespace talvo::rig
