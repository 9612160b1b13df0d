/*
 * Draws the parts of a mode that do not depend on its context type, for the header's templates to
 * call. ClearKeyBar has to run before the items, since it blanks both rows and, in the window
 * form, sets the text window that PutKeyBarItem's coordinates count from. OpenHelpWindow and
 * WaitHelpWindow are a pair: the first opens the window that the second closes, and the rows' help
 * lines are written between them.
 */
#include "ui/mode_kit.h"

namespace talvo {

namespace {
constexpr int kBarFirstRow = kScreenRows - 1;  // line 1 of the bar
}  // namespace

std::string KeyBarName(Keystroke k) {
  // The scan codes of F1 to F10 are consecutive: F3 is F1 + 2, which gives "F3". Other keys become
  // their code as a single character.
  if (k.extended && k.code >= scan::F1 && k.code <= scan::F10)
    return "F" + std::to_string(k.code - scan::F1 + 1);
  return std::string(1, static_cast<char>(k.code));
}

void ClearKeyBar(Ui& ui, const KeyBarLook& look) {
  Console& con = ui.con();
  if (look.throughWindow) {
    con.Window(1, kBarFirstRow, kScreenColumns, kScreenRows);
    con.TextAttr = ui.Colour(look.fillAttr);
    con.ClrScr();
    return;
  }
  for (int row = kBarFirstRow; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      con.PutCell(column, row, ' ', ui.Colour(look.fillAttr));
}

void PutKeyBarItem(Ui& ui, const KeyBarLook& look, Keystroke k, std::string_view label,
                   BarPlace at) {
  PutKeyBarItem(ui, look, k, KeyBarName(k), label, at);
}

void PutKeyBarItem(Ui& ui, const KeyBarLook& look, Keystroke k, std::string_view name,
                   std::string_view label, BarPlace at) {
  Console& con = ui.con();
  const char separator = k.extended ? look.functionKeySeparator : look.letterSeparator;
  std::string rest = separator ? std::string(1, separator) : std::string();
  rest += label;
  const std::uint8_t keyAttr = ui.Colour(look.keyAttr), labelAttr = ui.Colour(look.labelAttr);
  if (look.throughWindow) {
    con.GotoXY(at.column, at.line);
    con.TextAttr = keyAttr;
    con.Write(name);
    con.TextAttr = labelAttr;
    con.Write(rest);
    return;
  }
  int column = at.column;
  const int row = kBarFirstRow + at.line - 1;
  for (char c : name) con.PutCell(column++, row, static_cast<std::uint8_t>(c), keyAttr);
  for (char c : rest) con.PutCell(column++, row, static_cast<std::uint8_t>(c), labelAttr);
}

void PutMenuPiece(Ui& ui, std::string_view piece, std::uint8_t plain, std::uint8_t key) {
  Console& con = ui.con();
  std::size_t open = piece.find_first_of("(<"), close = std::string_view::npos;
  if (open != std::string_view::npos) close = piece.find(piece[open] == '(' ? ')' : '>', open);
  // With no bracket, or one that is never closed, both ends move past the text and the whole piece
  // is written plain. For "(L)oad" open is 0 and close is 2: "(" plain, "L" in the key colour,
  // ")oad" plain.
  if (close == std::string_view::npos) open = close = piece.size();
  con.TextAttr = plain;
  con.Write(piece.substr(0, open + (open < piece.size() ? 1 : 0)));
  if (open >= piece.size()) return;
  con.TextAttr = key;
  con.Write(piece.substr(open + 1, close - open - 1));
  con.TextAttr = plain;
  con.Write(piece.substr(close));
}

void OpenHelpWindow(Ui& ui, const HelpWindow& help) {
  OpenWindow(ui, help.left, help.top, help.right, help.bottom, ui.Colour(kHelpAttr), true);
  for (const HelpLine& line : help.lines) WriteAt(ui, line.column, line.line, line.text);
}

void WaitHelpWindow(Ui& ui, const HelpWindow& help) {
  ui.con().GotoXY(help.cursor.column, help.cursor.line);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

}  // namespace talvo
