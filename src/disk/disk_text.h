// Small text helpers shared by the file screens: paths as the messages show them, and lines
// whose key letters stand out in a colour of their own.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "ui/prompts.h"
#include "ui/ui.h"
#include "ui/window.h"

namespace talvo {
struct Talvo;
}  // namespace talvo

namespace talvo::disk {

// LibraryDirectory followed by name, as every file message shows a file.
std::string ShownPath(const Talvo& t, std::string_view name);

// One piece of a menu line; key pieces are drawn in the key colour on a colour display.
struct Piece {
  std::string_view text;
  bool key = false;
};

// Writes the pieces in turn from column x of line y of the current window: plain pieces in
// the window's attribute, key pieces in keyAttr (on a monochrome display in the window's
// attribute too).
inline void WritePieces(Ui& ui, int x, int y, std::uint8_t keyAttr,
                        std::initializer_list<Piece> pieces) {
  Console& con = ui.con();
  const std::uint8_t plain = con.TextAttr;
  con.GotoXY(x, y);
  for (const Piece& p : pieces) {
    con.TextAttr = p.key && !ui.Mono() ? keyAttr : plain;
    con.Write(p.text);
  }
  con.TextAttr = plain;
}

// Writes prefix, path and suffix at column x of line y of the current window without
// reaching its last column, where the console would wrap (and a one-line box scroll the line
// away): a long path keeps its end, the part that names the file, behind "...".
inline void WritePathLine(Ui& ui, int x, int y, std::string_view prefix, std::string_view path,
                          std::string_view suffix) {
  const int room = ui.con().TextWindow().Width() - x - static_cast<int>(prefix.size()) -
                   static_cast<int>(suffix.size());
  WriteAt(ui, x, y,
          std::string(prefix) + FitLeft(path, room > 0 ? static_cast<std::size_t>(room) : 0) +
              std::string(suffix));
}

}  // namespace talvo::disk
