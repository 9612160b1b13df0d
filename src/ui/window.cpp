/*
 * Keeps a stack of screens in which the slot at Depth describes the window on top. Opening a
 * window first copies display memory and the cursor into the current slot and then moves up one;
 * closing moves down and puts that copy back. InitScreenStack has to succeed first, because
 * OpenWindow does nothing while there are no slots. Drawing and clearing change the shared
 * console's window and attribute, so the order of the calls matters.
 */
#include "ui/window.h"

#include <new>

namespace talvo {

void DetectVideo(Ui& ui, ForcedMono forced) {
  Console& con = ui.con();
  std::uint8_t mode = con.BiosVideoMode();
  // 40-column modes are widened to their 80-column twins; the mode read is what we keep.
  if (mode == 0) con.SetTextMode(2);
  if (mode == 1) con.SetTextMode(3);
  // The stored mode is the one read above, so a widened mode 0 is kept as 0 and not as 2. With
  // kKeep, a monochrome setting already in VideoMode survives.
  if (forced == ForcedMono::kDrop || ui.Settings.VideoMode != kMonochromeVideoMode)
    ui.Settings.VideoMode = mode;
  ui.NormalAttr = kNormalAttr;
  ui.InverseAttr = kInverseAttr;
}

bool InitScreenStack(Ui& ui) {
  try {
    // One slot more than kMaxDepth, because slot 0 stands for the bare screen below the first
    // window.
    ui.ScreenStack.Slots.assign(ScreenStackRecord::kMaxDepth + 1, ScreenSlot{});
  } catch (const std::bad_alloc&) {
    return false;
  }
  ui.ScreenStack.Depth = 0;
  ScreenSlot& bare = ui.ScreenStack.Slots[0];
  bare.Left = 1, bare.Top = 1, bare.Right = kScreenColumns, bare.Bottom = kScreenRows;
  bare.Attr = ui.con().TextAttr;
  bare.CursorX = 1, bare.CursorY = 1;
  return true;
}

void OpenWindow(Ui& ui, int x1, int y1, int x2, int y2, std::uint8_t attr, bool framed) {
  ScreenStackRecord& stack = ui.ScreenStack;
  if (stack.Slots.empty() || stack.Depth >= ScreenStackRecord::kMaxDepth) return;
  Console& con = ui.con();
  // The picture goes into the slot of the screen being covered, not into the new window's slot;
  // CloseWindow reads it back from there after lowering Depth.
  ScreenSlot& saved = stack.Slots[stack.Depth];
  saved.Screen = con.Memory();
  saved.CursorX = static_cast<std::int16_t>(con.WhereX());
  saved.CursorY = static_cast<std::int16_t>(con.WhereY());
  ++stack.Depth;
  ScreenSlot& top = stack.Slots[stack.Depth];
  top.Left = static_cast<std::int16_t>(x1), top.Top = static_cast<std::int16_t>(y1);
  top.Right = static_cast<std::int16_t>(x2), top.Bottom = static_cast<std::int16_t>(y2);
  top.Attr = attr;
  top.CursorX = 1, top.CursorY = 1;
  con.Window(x1, y1, x2, y2);
  if (framed) {
    DrawFrame(ui, x1, y1, x2, y2, attr);
    // Has to follow DrawFrame, which leaves the window at full screen; the text area is then one
    // cell inside the frame on every side.
    con.Window(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  }
  con.TextAttr = attr;
  con.ClrScr();
}

void CloseWindow(Ui& ui) {
  ScreenStackRecord& stack = ui.ScreenStack;
  Console& con = ui.con();
  if (stack.Depth > 0) {
    ScreenSlot& top = stack.Slots[stack.Depth];
    top.CursorX = static_cast<std::int16_t>(con.WhereX());
    top.CursorY = static_cast<std::int16_t>(con.WhereY());
    --stack.Depth;
    const ScreenSlot& below = stack.Slots[stack.Depth];
    con.Memory() = below.Screen;
    con.Window(below.Left + 1, below.Top + 1, below.Right - 1, below.Bottom - 1);
    con.GotoXY(below.CursorX, below.CursorY);
    con.TextAttr = static_cast<std::uint8_t>(below.Attr);
  }
  // At the bare screen there is no frame to stay inside, so the whole screen becomes the window
  // again.
  if (stack.Depth == 0) con.Window(1, 1, kScreenColumns, kScreenRows);
}

void DrawFrame(Ui& ui, int x1, int y1, int x2, int y2, std::uint8_t attr) {
  Console& con = ui.con();
  con.TextAttr = attr;
  con.Window(1, 1, kScreenColumns, kScreenRows);
  for (int x = x1 + 1; x <= x2 - 1; ++x) {
    con.PutCell(x, y1, glyph::kFrameHorizontal, attr);
    con.PutCell(x, y2, glyph::kFrameHorizontal, attr);
  }
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    con.PutCell(x1, y, glyph::kFrameVertical, attr);
    con.PutCell(x2, y, glyph::kFrameVertical, attr);
  }
  con.PutCell(x1, y1, glyph::kFrameTopLeft, attr);
  con.PutCell(x2, y1, glyph::kFrameTopRight, attr);
  con.PutCell(x1, y2, glyph::kFrameBottomLeft, attr);
  con.PutCell(x2, y2, glyph::kFrameBottomRight, attr);
}

void WriteDirect(Ui& ui, int column, int row, std::string_view text) {
  Console& con = ui.con();
  // Two bytes a cell, character then attribute: with 80 columns, column 3 of row 2 starts at 2 *
  // (80 + 2) = 164.
  int offset = 2 * (kScreenColumns * (row - 1) + column - 1);
  for (char c : text) {
    if (offset < 0 || offset + 1 >= kScreenBytes) break;  // never past display memory
    con.Memory()[offset] = static_cast<std::uint8_t>(c);
    con.Memory()[offset + 1] = con.TextAttr;
    offset += 2;
  }
}

void HideCursor(Ui& ui) {
  Console& con = ui.con();
  ui.SavedCursorColumn = con.CursorColumn();
  ui.SavedCursorRow = con.CursorRow();
  ui.SavedCursorShape = con.CursorShape();
  // Hiding twice must not lose the shape to restore.
  if (ui.SavedCursorShape == 0xFFFF) ui.SavedCursorShape = Console::kDefaultCursorShape;
  con.SetCursorShape(0xFFFF);
}

void ShowCursor(Ui& ui) {
  Console& con = ui.con();
  // Goes back to the place saved by HideCursor, wherever output has moved the cursor since.
  con.SetCursorPosition(ui.SavedCursorColumn, ui.SavedCursorRow);
  con.SetCursorShape(ui.SavedCursorShape);
}

void WriteAt(Ui& ui, int x, int y, std::string_view text) {
  ui.con().GotoXY(x, y);
  ui.con().Write(text);
}

}  // namespace talvo
