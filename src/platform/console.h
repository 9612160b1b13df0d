// The PC text screen as the program sees it: 80 x 25 cells of (CP437 character, attribute),
// a text window, a cursor, a current attribute and the BIOS cursor shape and video mode.
// A pure model: no I/O. The terminal layer presents it; tests read it back.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace talvo {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;  // 4000

using ScreenMemory = std::array<std::uint8_t, kScreenBytes>;

struct Rect {
  int left = 1, top = 1, right = kScreenColumns, bottom = kScreenRows;  // 1-based, inclusive
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  bool operator==(const Rect&) const = default;
};

// The PC's plain text attribute (light grey on black), its inverse, and the BIOS text modes
// the program tells apart: 7 is the monochrome adapter's, 3 the colour one's.
inline constexpr std::uint8_t kNormalAttr = 0x07;
inline constexpr std::uint8_t kInverseAttr = 0x70;
inline constexpr std::uint8_t kColourVideoMode = 3;
inline constexpr std::uint8_t kMonochromeVideoMode = 7;

class Console {
 public:
  static constexpr std::uint16_t kDefaultCursorShape = 0x0607;  // underline, as the BIOS sets it
  static constexpr std::uint8_t kColourTextMode = 3;

  Console();

  // Display memory, row by row, two bytes a cell (character, attribute).
  ScreenMemory& Memory() { return memory_; }
  const ScreenMemory& Memory() const { return memory_; }
  std::uint8_t CharAt(int column, int row) const;
  std::uint8_t AttrAt(int column, int row) const;
  void PutCell(int column, int row, std::uint8_t ch, std::uint8_t attr);

  // Text window. An invalid rectangle is ignored, as on the PC; a valid one homes the cursor.
  void Window(int left, int top, int right, int bottom);
  const Rect& TextWindow() const { return window_; }

  // Cursor relative to the text window; a position outside the window is ignored.
  void GotoXY(int x, int y);
  int WhereX() const { return cursorColumn_ - window_.left + 1; }
  int WhereY() const { return cursorRow_ - window_.top + 1; }

  std::uint8_t TextAttr = kNormalAttr;

  // Writes at the cursor in TextAttr: wraps at the window's right edge and scrolls the window
  // up when the cursor passes its bottom. CR, LF, BS and BEL act as on the PC console.
  void Write(std::string_view cp437);
  void Write(char ch) { Write(std::string_view(&ch, 1)); }
  void ClrScr();  // clears the window in TextAttr and homes the cursor
  void ClrEol();  // clears from the cursor to the window's right edge in TextAttr

  // BIOS services: absolute cursor position (interrupt 10h functions 02h/03h), cursor shape
  // (function 01h; bit 13 of the shape turns the cursor off), video-mode byte at 0040h:0049h.
  void SetCursorPosition(int column, int row);
  int CursorColumn() const { return cursorColumn_; }
  int CursorRow() const { return cursorRow_; }
  void SetCursorShape(std::uint16_t shape) { cursorShape_ = shape; }
  std::uint16_t CursorShape() const { return cursorShape_; }
  bool CursorVisible() const { return (cursorShape_ & 0x2000) == 0; }
  std::uint8_t BiosVideoMode() const { return videoMode_; }
  // Sets a text mode: clears the screen and resets the window, as the BIOS does.
  void SetTextMode(std::uint8_t mode);

 private:
  void ScrollUp();
  void NewLine();

  ScreenMemory memory_{};
  Rect window_{};
  int cursorColumn_ = 1, cursorRow_ = 1;  // absolute screen position
  std::uint16_t cursorShape_ = kDefaultCursorShape;
  std::uint8_t videoMode_ = kColourTextMode;
};

}  // namespace talvo
