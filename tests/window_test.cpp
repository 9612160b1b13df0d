// The window kit driven on the program thread through the rig: windows over the screen stack,
// frames, the colour rule and video detection, direct writes and the cursor.
#include <gtest/gtest.h>

#include "rig/helpers.h"
#include "rig/rig.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {
namespace {

using rig::PaintPattern;
using rig::Rig;

TEST(Windows, FramedWindowDrawsFrameAndClearsInnerArea) {
  Rig rig;
  Rect inner;
  rig.Run([&](Talvo& t) {
    OpenWindow(t.ui, 20, 10, 60, 15, 0x1E, true);
    inner = t.p.console.TextWindow();
  });
  // The text window is the frame drawn in by one cell on each side: columns 20..60 become 21..59
  // and rows 10..15 become 11..14.
  EXPECT_EQ(inner, (Rect{21, 11, 59, 14}));
  // Columns 20 to 60 are 41 cells: two corners and 39 bars.
  EXPECT_EQ(rig.Text(20, 10, 41), "╔" + [] { std::string s; for (int i = 0; i < 39; ++i) s += "═"; return s; }() + "╗");
  EXPECT_EQ(rig.Text(20, 12, 1), "║");
  EXPECT_EQ(rig.Text(60, 12, 1), "║");
  EXPECT_EQ(rig.Text(20, 15, 1), "╚");
  EXPECT_EQ(rig.Text(60, 15, 1), "╝");
  EXPECT_EQ(rig.Text(21, 11, 39), std::string(39, ' '));
  // The frame and the cleared inside share the window's attribute, and the cells on either side
  // keep theirs.
  EXPECT_EQ(rig.AttrRuns(12), "1-19:07 20-60:1E 61-80:07");
  EXPECT_EQ(rig.Attr(19, 10), 0x07);
}

TEST(Windows, CloseRestoresEveryCellIncludingWritesOutsideTheWindow) {
  Rig rig;
  ScreenMemory before{}, afterOuterClose{}, afterInnerClose{};
  ScreenMemory withOuterOpen{};
  Rect window{};
  rig.Run([&](Talvo& t) {
    Console& con = t.p.console;
    PaintPattern(con);
    con.Window(3, 3, 30, 8);
    con.GotoXY(4, 2);
    con.TextAttr = 0x2A;
    // Taken before the first window opens; the screen must come back to exactly this after both
    // are closed.
    before = con.Memory();
    OpenWindow(t.ui, 10, 5, 50, 12, 0x4F, true);
    con.Write("outer");
    withOuterOpen = con.Memory();
    OpenWindow(t.ui, 30, 8, 70, 20, 0x1E, false);
    // Cell 1,1 lies outside both windows. It comes back only because closing restores the whole
    // screen, not just the area of the window.
    con.PutCell(1, 1, 'X', 0x11);  // the caller writes outside its window meanwhile
    CloseWindow(t.ui);
    afterInnerClose = con.Memory();
    CloseWindow(t.ui);
    afterOuterClose = con.Memory();
    window = con.TextWindow();
  });
  EXPECT_EQ(afterInnerClose, withOuterOpen);
  // The 3,3,30,8 window set before the first open isn't brought back, so a caller that needs it
  // has to set it again.
  EXPECT_EQ(afterOuterClose, before);
  // Back at depth 0 the window is the full screen.
  EXPECT_EQ(window, (Rect{1, 1, 80, 25}));
}

TEST(Windows, ClosingRestoresCursorAttributeAndInnerWindowOfTheWindowBelow) {
  Rig rig;
  Rect window{};
  int x = 0, y = 0;
  std::uint8_t attr = 0;
  rig.Run([&](Talvo& t) {
    Console& con = t.p.console;
    OpenWindow(t.ui, 1, 1, 80, 25, 0x07, false);  // as start-up does
    // Row 23 is chosen to differ from the 24 expected at the end. Closing works the inner area out
    // from the box below, 1,1,80,25 drawn in by one, and doesn't bring back a window set by hand.
    con.Window(2, 2, 79, 23);
    OpenWindow(t.ui, 10, 5, 50, 12, 0x4F, true);
    con.GotoXY(5, 3);
    OpenWindow(t.ui, 20, 8, 40, 10, 0x1E, true);
    CloseWindow(t.ui);
    // Read after the third window has closed and while the second is still open, so these must be
    // the second one's cursor and attribute.
    x = con.WhereX(), y = con.WhereY(), attr = con.TextAttr;
    CloseWindow(t.ui);
    window = con.TextWindow();
  });
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(attr, 0x4F);
  // Closing the last box above the start-up window leaves the inner area of the full screen.
  EXPECT_EQ(window, (Rect{2, 2, 79, 24}));
}

TEST(Windows, SeventhWindowLeavesScreenUntouchedAndItsCloseClosesTheSixth) {
  Rig rig;
  ScreenMemory atSix{}, afterSeventh{}, afterClose{}, atFive{};
  int depth = 0;
  rig.Run([&](Talvo& t) {
    Console& con = t.p.console;
    for (int i = 0; i < 6; ++i) {
      // The screen just before the sixth window opens, which is what closing the sixth must bring
      // back.
      if (i == 5) atFive = con.Memory();
      OpenWindow(t.ui, 2 + i, 2 + i, 40 + i, 10 + i, static_cast<std::uint8_t>(0x10 * i + 0xF), true);
    }
    atSix = con.Memory();
    // Full screen and framed, so that anything it drew would show in the comparison with atSix.
    OpenWindow(t.ui, 1, 1, 80, 25, 0x4F, true);
    afterSeventh = con.Memory();
    depth = t.ui.ScreenStack.Depth;
    // The refused open left nothing on the stack, so this close takes away the sixth window. A
    // caller that pairs every open with a close loses a window below once the stack is full.
    CloseWindow(t.ui);
    afterClose = con.Memory();
  });
  EXPECT_EQ(depth, 6);
  EXPECT_EQ(afterSeventh, atSix);
  EXPECT_EQ(afterClose, atFive);
}

TEST(Windows, CloseAtDepthZeroOnlyResetsTheWindow) {
  Rig rig;
  Rect window{};
  ScreenMemory before{}, after{};
  rig.Run([&](Talvo& t) {
    PaintPattern(t.p.console);
    // A small window, so that the reset to the full screen can be seen although no saved screen is
    // there to restore.
    t.p.console.Window(5, 5, 10, 10);
    before = t.p.console.Memory();
    CloseWindow(t.ui);
    after = t.p.console.Memory();
    window = t.p.console.TextWindow();
  });
  EXPECT_EQ(after, before);
  EXPECT_EQ(window, (Rect{1, 1, 80, 25}));
}

TEST(Windows, MonochromeForcedOnColourAdapterUsesInverseAndKeepsTheColourMode) {
  Rig rig;
  std::uint8_t bios = 0;
  int videoMode = 0;
  rig.Run([](Talvo& t) {
    // Start-up has already looked at the adapter, so a forced mode takes effect only through
    // another DetectVideo.
    t.Settings.VideoMode = 7;  // as the configuration forces it
    DetectVideo(t.ui);
    ShowMessage(t.ui, "one", "two", "three");
  });
  EXPECT_EQ(rig.Attr(20, 10), 0x70);
  EXPECT_EQ(rig.Attr(30, 12), 0x70);
  rig.Press("x");
  rig.Run([&](Talvo& t) {
    bios = t.p.console.BiosVideoMode();
    videoMode = t.Settings.VideoMode;
  });
  EXPECT_EQ(bios, 3);  // the adapter is still the colour one
  EXPECT_EQ(videoMode, 7);
}

TEST(Windows, MonochromeAdapterAndFortyColumnModes) {
  struct Case {
    std::uint8_t bios;
    std::uint8_t modeAfter;
    int videoMode;
    bool mono;
  };
  // The 40-column modes 0 and 1 are switched to their 80-column partners 2 and 3, while the
  // setting keeps the mode that was found. Only mode 7 counts as monochrome.
  for (Case c : {Case{7, 7, 7, true}, Case{0, 2, 0, false}, Case{1, 3, 1, false},
                 Case{3, 3, 3, false}}) {
    rig::Options options;
    options.biosVideoMode = c.bios;
    // The adapter's mode is an option of the rig, so each case needs a new one. The detection has
    // been done by start-up; the test doesn't call it.
    Rig rig(options);
    int videoMode = -1;
    // Starts as the opposite of what is expected, so the check can't pass unless the program
    // thread sets it.
    bool mono = !c.mono;
    std::uint8_t bios = 0;
    rig.Run([&](Talvo& t) {
      videoMode = t.Settings.VideoMode;
      mono = t.ui.Mono();
      bios = t.p.console.BiosVideoMode();
    });
    EXPECT_EQ(videoMode, c.videoMode) << int(c.bios);
    EXPECT_EQ(mono, c.mono) << int(c.bios);
    EXPECT_EQ(bios, c.modeAfter) << int(c.bios);
  }
}

TEST(Windows, WriteDirectIgnoresWindowAndCursorAndStopsAtScreenEnd) {
  Rig rig;
  int x = 0, y = 0;
  rig.Run([&](Talvo& t) {
    Console& con = t.p.console;
    con.Window(10, 10, 20, 12);
    con.GotoXY(2, 2);
    con.TextAttr = 0x3C;
    // Columns 75 to 80 take "abcdef", and "gh" goes to the first two cells of row 4.
    WriteDirect(t.ui, 75, 3, "abcdefgh");  // runs on into row 4 as display memory does
    // Only three cells are left from column 78 of row 25, so "xyz" is written and "12" is dropped.
    WriteDirect(t.ui, 78, 25, "xyz12");   // the last cell is the end of display memory
    x = con.WhereX(), y = con.WhereY();
  });
  EXPECT_EQ(rig.Text(75, 3, 6), "abcdef");
  EXPECT_EQ(rig.Text(1, 4, 2), "gh");
  EXPECT_EQ(rig.Attr(1, 4), 0x3C);
  EXPECT_EQ(rig.Text(78, 25, 3), "xyz");
  // The cursor is given relative to the window, so 2,2 is where GotoXY put it before the two
  // writes.
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 2);
}

TEST(Windows, HideAndShowCursorRestoreShapeAndPosition) {
  Rig rig;
  // Both start with the wrong answer, so neither check passes by default.
  bool hidden = true, shown = false;
  rig.Run([&](Talvo& t) {
    Console& con = t.p.console;
    con.SetCursorPosition(12, 7);
    HideCursor(t.ui);
    // If this second call saved the hidden shape over the first one, ShowCursor would bring back
    // an invisible cursor.
    HideCursor(t.ui);  // twice must not lose the shape
    hidden = con.CursorVisible();
    // Moves the cursor away while it is hidden. ShowCursor must return it to 12,7, where it stood
    // when it was hidden, and not leave it at 1,1.
    con.SetCursorPosition(1, 1);
    ShowCursor(t.ui);
    shown = con.CursorVisible();
  });
  EXPECT_FALSE(hidden);
  EXPECT_TRUE(shown);
  EXPECT_EQ(rig.CursorColumn(), 12);
  EXPECT_EQ(rig.CursorRow(), 7);
}

}  // namespace
}  // namespace talvo
