/*
 * Models the text screen in memory, with a text window, a cursor and a current attribute. The
 * cursor is kept in absolute screen cells, while GotoXY takes window coordinates and converts
 * them. Write, ClrScr, ClrEol and ScrollUp change cells through PutCell, which drops positions off
 * the screen. Setting a valid window moves the cursor, so a caller positions it after calling
 * Window.
 */
#include "platform/console.h"

#include <cassert>

namespace talvo {

namespace {
// Byte offset of a 1-based cell: (1, 1) gives 0 and (80, 25) gives 3998, with the attribute in the
// byte after.
int Offset(int column, int row) { return 2 * (kScreenColumns * (row - 1) + column - 1); }
bool OnScreen(int column, int row) {
  return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
}
}  // namespace

Console::Console() {
  for (int i = 0; i < kScreenBytes; i += 2) {
    memory_[i] = ' ';
    memory_[i + 1] = 0x07;
  }
}

std::uint8_t Console::CharAt(int column, int row) const {
  assert(OnScreen(column, row));
  return memory_[Offset(column, row)];
}

std::uint8_t Console::AttrAt(int column, int row) const {
  assert(OnScreen(column, row));
  return memory_[Offset(column, row) + 1];
}

void Console::PutCell(int column, int row, std::uint8_t ch, std::uint8_t attr) {
  if (!OnScreen(column, row)) return;  // display memory ends at the last cell
  memory_[Offset(column, row)] = ch;
  memory_[Offset(column, row) + 1] = attr;
}

void Console::Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom)
    return;
  window_ = Rect{left, top, right, bottom};
  cursorColumn_ = left;
  cursorRow_ = top;
}

void Console::GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > window_.Width() || y > window_.Height()) return;
  cursorColumn_ = window_.left + x - 1;
  cursorRow_ = window_.top + y - 1;
}

void Console::ScrollUp() {
  // Goes from the top down, so each row is copied before it is overwritten.
  for (int row = window_.top; row < window_.bottom; ++row)
    for (int column = window_.left; column <= window_.right; ++column)
      PutCell(column, row, CharAt(column, row + 1), AttrAt(column, row + 1));
  for (int column = window_.left; column <= window_.right; ++column)
    PutCell(column, window_.bottom, ' ', TextAttr);
}

void Console::NewLine() {
  // The column is kept; only CR or a wrap returns it to the left edge.
  if (cursorRow_ >= window_.bottom) {
    ScrollUp();
    cursorRow_ = window_.bottom;
  } else {
    ++cursorRow_;
  }
}

void Console::Write(std::string_view cp437) {
  // The cursor may have been left outside the window by a BIOS call; bring it back in first.
  if (cursorColumn_ < window_.left || cursorColumn_ > window_.right ||
      cursorRow_ < window_.top || cursorRow_ > window_.bottom) {
    cursorColumn_ = window_.left;
    cursorRow_ = window_.top;
  }
  for (char c : cp437) {
    auto ch = static_cast<std::uint8_t>(c);
    switch (ch) {
      case 0x07:  // bell: the speaker is not ours to sound from here
        break;
      case 0x08:
        // Backspace moves the cursor without erasing, and stops at the window's left edge.
        if (cursorColumn_ > window_.left) --cursorColumn_;
        break;
      case 0x0A:
        NewLine();
        break;
      case 0x0D:
        cursorColumn_ = window_.left;
        break;
      default:
        PutCell(cursorColumn_, cursorRow_, ch, TextAttr);
        // The wrap happens as soon as the last column is filled, so a character in the window's
        // bottom right cell scrolls it at once.
        if (++cursorColumn_ > window_.right) {
          cursorColumn_ = window_.left;
          NewLine();
        }
    }
  }
}

void Console::ClrScr() {
  for (int row = window_.top; row <= window_.bottom; ++row)
    for (int column = window_.left; column <= window_.right; ++column)
      PutCell(column, row, ' ', TextAttr);
  cursorColumn_ = window_.left;
  cursorRow_ = window_.top;
}

void Console::ClrEol() {
  for (int column = cursorColumn_; column <= window_.right; ++column)
    PutCell(column, cursorRow_, ' ', TextAttr);
}

void Console::SetCursorPosition(int column, int row) {
  // Checked against the screen, not the window, so the cursor may end up outside the window.
  if (!OnScreen(column, row)) return;
  cursorColumn_ = column;
  cursorRow_ = row;
}

void Console::SetTextMode(std::uint8_t mode) {
  videoMode_ = mode;
  // Window and attribute are reset before ClrScr, which uses both; otherwise only the old window
  // would be cleared.
  window_ = Rect{};
  TextAttr = 0x07;
  ClrScr();
}

}  // namespace talvo
