/*
 * Tests the renderer that turns a console into terminal output, and the session that runs it on a
 * live terminal. Renderer tests compare the written bytes exactly, or feed them to a small
 * emulator whose cells, colours and cursor are then compared with the console. Session tests hold
 * the master side of a pseudo-terminal, type into it, read what comes out, and compare the
 * terminal modes before and after. Tests of signals, crashes and stops fork a child that opens the
 * session, shows one known letter as its ready mark, and then ends or stops while the parent
 * watches.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/graphics_present.h"
#include "platform/terminal_keyboard.h"

namespace talvo {
namespace {

// A small terminal of the kind the renderer writes for: it understands exactly the controls a
// VT100/xterm-class terminal gives, and fails the test on anything else, so that garbage in
// the output cannot go unnoticed.
class TestTty {
 public:
  // A colour keeps the form in which it was sent, so the same blue written as 48;2;0;0;170 and as
  // 48;5;19 gives "rgb 0,0,170" and "256 19", which compare unequal. A renderer that uses the
  // wrong colour depth therefore fails even where the colour would look right.
  struct Sgr {
    std::string fg, bg;  // "" the default, else "rgb r,g,b", "256 n" or "ansi n"
    bool bold = false, underline = false, blink = false, inverse = false;
    bool operator==(const Sgr&) const = default;
    // GoogleTest finds this by argument-dependent lookup and uses it to print both sides of a
    // failed comparison; without it a mismatch would be shown less readably.
    friend void PrintTo(const Sgr& s, std::ostream* os) {
      *os << "{fg '" << s.fg << "' bg '" << s.bg << "'" << (s.bold ? " bold" : "")
          << (s.underline ? " underline" : "") << (s.blink ? " blink" : "")
          << (s.inverse ? " inverse" : "") << "}";
    }
  };
  struct Cell {
    std::string glyph = " ";
    Sgr sgr;
  };

  // Coordinates are 1-based throughout, as in the cursor sequences, while the cells lie row by row
  // in one vector.
  TestTty(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

  // State carries over from one call to the next, so a frame that relies on the cursor or colours
  // left by the previous frame is interpreted as a terminal would. A sequence must not be split
  // between two calls: Escape reports one that the end of the text cuts short.
  void Apply(std::string_view out) {
    std::size_t i = 0;
    while (i < out.size()) {
      unsigned char c = static_cast<unsigned char>(out[i]);
      if (c == 0x1B) {
        i = Escape(out, i);
      } else if (c == '\r') {
        x_ = 1, ++i;
      } else if (c == '\n') {
        // A line feed keeps the column, as it does on a terminal with output processing off. The
        // fatal assertion returns from Apply, so the rest of that output is dropped; the test that
        // called goes on until it checks for failures itself.
        ASSERT_LT(y_, rows_) << "line feed on the last row scrolls";
        ++y_, ++i;
      } else if (c == '\b') {
        if (x_ > 1) --x_;
        ++i;
      } else if (c < 0x20 || c == 0x7F) {
        ADD_FAILURE() << "control byte " << int(c) << " written";
        ++i;
      } else {
        // The lead byte of a UTF-8 character gives its length: the box corner E2 95 94 starts with
        // a byte of at least E0h and below F0h, so 3 bytes are taken. However many bytes it has,
        // one character fills one cell.
        std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        Put(std::string(out.substr(i, len)));
        i += len;
      }
    }
  }

  // Turns a 1-based position into an index: column 11 of row 3 on a 100-column terminal is 2 * 100
  // + 11 - 1 = 210. The range is not checked here, so callers must stay within the size the
  // terminal was built with.
  const Cell& At(int x, int y) const {
    return cells_[static_cast<std::size_t>((y - 1) * columns_ + x - 1)];
  }
  int CursorX() const { return x_; }
  int CursorY() const { return y_; }
  bool CursorVisible() const { return cursorVisible_; }
  bool BracketedPaste() const { return bracketedPaste_; }
  std::string RowText(int y) const {
    std::string s;
    for (int x = 1; x <= columns_; ++x) s += At(x, y).glyph;
    return s;
  }

 private:
  Cell& Mut(int x, int y) { return cells_[static_cast<std::size_t>((y - 1) * columns_ + x - 1)]; }

  // Replaces the whole cell, glyph and look together, with the attributes in force now. The fatal
  // assertion returns from Put alone, so Apply goes on with the next character after a failure.
  void Put(const std::string& glyph) {
    ASSERT_TRUE(x_ >= 1 && x_ <= columns_ && y_ >= 1 && y_ <= rows_) << x_ << "," << y_;
    Mut(x_, y_) = Cell{glyph, sgr_};
    if (x_ < columns_) ++x_;  // auto-wrap is off: the last column is overwritten in place
  }

  // Splits the parameters at semicolons and marks an empty one as -1, so that the reader can tell
  // "left out" from a written 0. The result has at least one element: "" gives {-1}, and "5;10"
  // gives {5, 10}.
  static std::vector<int> Numbers(std::string_view params) {
    std::vector<int> n;
    std::size_t pos = 0;
    while (true) {
      std::size_t end = params.find(';', pos);
      std::string_view p = params.substr(pos, end == std::string_view::npos ? end : end - pos);
      // std::stoi throws on text that does not start with a number, so a malformed parameter such
      // as "<" ends the test with an exception instead of passing unseen.
      n.push_back(p.empty() ? -1 : std::stoi(std::string(p)));
      if (end == std::string_view::npos) break;
      pos = end + 1;
    }
    return n;
  }

  // Reads one control sequence that starts at i and returns the index just past it. For
  // "\x1b[5;10H" at 0, j runs from 2 to the H at 6, the parameters are "5;10" and 7 is returned.
  // The failure paths return a larger index too, so the loop in Apply comes to an end.
  std::size_t Escape(std::string_view out, std::size_t i) {
    if (i + 1 >= out.size() || out[i + 1] != '[') {
      ADD_FAILURE() << "unexpected escape at " << i;
      return i + 1;
    }
    // Bytes from 20h to 3Fh are parameters and intermediates; the first byte outside that range is
    // the final one, which names the function.
    std::size_t j = i + 2;
    while (j < out.size() && out[j] >= 0x20 && out[j] <= 0x3F) ++j;
    if (j >= out.size()) {
      ADD_FAILURE() << "sequence cut short";
      return j;
    }
    std::string_view params = out.substr(i + 2, j - i - 2);
    char final = out[j];
    // Private modes are switched on by h and off by l. The mode text is compared as a whole, so
    // two modes combined in one sequence, such as ?25;7, would be reported as unknown.
    if (!params.empty() && params[0] == '?') {
      std::string_view mode = params.substr(1);
      bool set = final == 'h';
      if (final != 'h' && final != 'l') ADD_FAILURE() << "private mode " << final;
      if (mode == "25") cursorVisible_ = set;
      else if (mode == "1049") alternate_ = set;
      else if (mode == "7") autowrap_ = set;
      else if (mode == "2004") bracketedPaste_ = set;
      else ADD_FAILURE() << "unknown mode " << mode;
      return j + 1;
    }
    std::vector<int> n = Numbers(params);
    // Gives the default for a parameter that is missing or empty, so "\x1b[2H" means row 2, column
    // 1, and "\x1b[C" means one column forward.
    auto arg = [&](std::size_t k, int def) {
      return k < n.size() && n[k] >= 0 ? n[k] : def;
    };
    switch (final) {
      // The row comes first and the column second, the reverse of the (x, y) order used by the
      // methods here. Zero passes this check, but the next character written there fails the range
      // assertion in Put.
      case 'H':
        y_ = arg(0, 1), x_ = arg(1, 1);
        EXPECT_TRUE(x_ <= columns_ && y_ <= rows_) << "cursor placed outside";
        break;
      // The four relative moves stop at the edge, as they do on a terminal, and do not scroll or
      // wrap.
      case 'A': y_ = std::max(1, y_ - arg(0, 1)); break;
      case 'B': y_ = std::min(rows_, y_ + arg(0, 1)); break;
      case 'C': x_ = std::min(columns_, x_ + arg(0, 1)); break;
      case 'D': x_ = std::max(1, x_ - arg(0, 1)); break;
      // Erasing fills the cells with the attributes in force and leaves the cursor where it is. A
      // renderer that clears before resetting its colours would thus leave coloured margins, which
      // the margin tests would notice.
      case 'J':
        EXPECT_EQ(arg(0, 0), 2);
        for (Cell& c : cells_) c = Cell{" ", sgr_};
        break;
      case 'm': ApplySgr(n); break;
      default: ADD_FAILURE() << "unknown sequence final " << final;
    }
    return j + 1;
  }

  // Works from left to right, as a terminal does, so a 0 clears what came before it and the rest
  // builds on the default look: 0;1;33;44 ends as bold, "ansi 3" on "ansi 4". The codes that
  // switch off a single attribute are reported as unexpected, which leaves a reset as the way to
  // drop one.
  void ApplySgr(const std::vector<int>& n) {
    for (std::size_t k = 0; k < n.size(); ++k) {
      int p = n[k] < 0 ? 0 : n[k];
      if (p == 0) sgr_ = {};
      else if (p == 1) sgr_.bold = true;
      else if (p == 4) sgr_.underline = true;
      else if (p == 5) sgr_.blink = true;
      else if (p == 7) sgr_.inverse = true;
      else if (p >= 30 && p <= 37) sgr_.fg = "ansi " + std::to_string(p - 30);
      else if (p >= 40 && p <= 47) sgr_.bg = "ansi " + std::to_string(p - 40);
      else if ((p == 38 || p == 48) && k + 1 < n.size()) {
        // An extended colour takes up several parameters, and k is moved past them. In
        // 38;2;255;255;85;48;2;0;0;170 the 38 at index 0 adds 4, the loop adds 1, and index 5 is
        // the 48. Without the skip, the colour values would be read as attributes of their own.
        std::string& target = p == 38 ? sgr_.fg : sgr_.bg;
        if (n[k + 1] == 2 && k + 4 < n.size()) {
          target = "rgb " + std::to_string(n[k + 2]) + "," + std::to_string(n[k + 3]) + "," +
                   std::to_string(n[k + 4]);
          k += 4;
        } else if (n[k + 1] == 5 && k + 2 < n.size()) {
          target = "256 " + std::to_string(n[k + 2]);
          k += 2;
        } else {
          // Just the introducer is skipped after this failure; what follows is read as ordinary
          // parameters and may add failures of its own.
          ADD_FAILURE() << "bad extended colour";
        }
      } else {
        ADD_FAILURE() << "unexpected SGR " << p;
      }
    }
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  // The cursor starts at the top left corner with the default look, which is what a freshly
  // cleared terminal shows before the first frame.
  int x_ = 1, y_ = 1;
  Sgr sgr_;
  bool cursorVisible_ = true, alternate_ = false, autowrap_ = true;
  bool bracketedPaste_ = false;
};

// What a PC attribute must look like, from the VGA palette and the ANSI colour order.
TestTty::Sgr Expected(std::uint8_t attr, ColourDepth depth) {
  // Indexed by the PC colour number, whose bit 3 is brightness. Colour 6 breaks the pattern: it is
  // brown, 170,85,0, with half the green that a plain dark yellow would have.
  static const int rgb[16][3] = {{0, 0, 0},       {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                 {170, 0, 0},     {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                 {85, 85, 85},    {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                 {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  // Entries of the xterm 256-colour palette, where the colour cube is 16 + 36r + 6g + b with
  // levels from 0 to 5. Brown is 130 = 16 + 36*3 + 6*1 + 0; the two greys, 248 and 240, come from
  // the grey ramp instead.
  static const int xterm[16] = {16,  19,  34, 37, 124, 127, 130, 248,
                                240, 63, 83, 87, 203, 207, 227, 231};
  static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC blue=1 red=4, ANSI red=1 blue=4
  auto colour = [&](int c) -> std::string {
    switch (depth) {
      case ColourDepth::kTrueColour:
        return "rgb " + std::to_string(rgb[c][0]) + "," + std::to_string(rgb[c][1]) + "," +
               std::to_string(rgb[c][2]);
      case ColourDepth::k256: return "256 " + std::to_string(xterm[c]);
      // The eight ANSI colours have no bright half, so bit 3 is masked off here and comes back as
      // bold at the end of the function.
      case ColourDepth::kAnsi16: return "ansi " + std::to_string(ansi[c & 7]);
    }
    return "";
  };
  TestTty::Sgr s;
  s.fg = colour(attr & 0x0F);
  // The background has three bits, because the top bit of the attribute is blink. 9Eh splits into
  // foreground 14, background 1 and blink.
  s.bg = colour((attr >> 4) & 7);
  s.blink = (attr & 0x80) != 0;
  // Bold stands for brightness in the 16-colour depth alone. 1Eh is bold "ansi 3" there, but "rgb
  // 255,255,85" without bold in true colour, where the colour itself is already the bright one.
  s.bold = depth == ColourDepth::kAnsi16 && (attr & 0x08);
  return s;
}

// With the cursor off, a frame holds no sequences for showing, hiding or placing it, so tests can
// compare the output byte for byte.
Console BlankConsole() {
  Console con;
  con.SetCursorShape(0x2000);  // cursor off, as the program keeps it most of the time
  return con;
}

// Renders the first frame, so that the next one shows only differences.
Terminal Painted(const Console& con, ColourDepth depth = ColourDepth::kTrueColour,
                 bool mono = false) {
  // The first output is thrown away; what matters is that the Terminal now takes the console's
  // content as shown. The mono flag must be the one used for the next Render, since a change of it
  // repaints the whole screen.
  Terminal t(depth);
  t.Render(con, mono);
  return t;
}

TEST(Terminal, UnchangedFrameWritesNothing) {
  Console con = BlankConsole();
  con.PutCell(3, 3, 'A', 0x1E);
  Terminal t = Painted(con);
  EXPECT_EQ(t.Render(con, false), "");
  con.SetCursorShape(Console::kDefaultCursorShape);
  con.SetCursorPosition(10, 10);
  // Turning the cursor on is a change in itself, although no cell differs; the second call with
  // the same state must be silent again.
  EXPECT_NE(t.Render(con, false), "");
  EXPECT_EQ(t.Render(con, false), "");
}

// PutCell takes the column first and the sequence takes the row first, so cell (10, 5) is reached
// by 5;10H. No colour is sent, because the painted frame left 07h in force.
TEST(Terminal, OneChangedCellIsAMoveAndTheCharacter) {
  Console con = BlankConsole();
  Terminal t = Painted(con);
  con.PutCell(10, 5, 'X', 0x07);
  EXPECT_EQ(t.Render(con, false), "\x1b[5;10HX");
  con.PutCell(10, 5, 0xC9, 0x07);
  // The cursor stands just after the X: one step back.
  EXPECT_EQ(t.Render(con, false), "\b╔");
  // A change of attribute alone is a change.
  con.PutCell(10, 5, 0xC9, 0x70);
  // Going from 07h to 70h swaps the two colours, so both are sent, while the character itself is
  // the same as before.
  EXPECT_EQ(t.Render(con, false), "\b\x1b[38;2;0;0;0;48;2;170;170;170m╔");
}

// After the X the cursor stands one column to its right, and the expected text is the shortest way
// from there to the Y. From column 11 to 30 a forward move takes 5 bytes, an absolute one 7 and
// rewriting the blanks 19; from 11 to 13, two blanks beat a 4-byte move.
TEST(Terminal, CheapestCursorMoves) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    std::string between;  // written after the first X, before the second
  };
  // The moves downwards rely on a line feed that keeps the column. From (10, 5) to (8, 6) the
  // cursor goes from column 11 straight down and then three back. After column 80 the place of the
  // cursor differs between terminals, so an absolute move is expected there.
  const Case cases[] = {
      {"short gap: the unchanged blanks again", 10, 5, 13, 5, "  "},
      {"long gap: forward", 10, 5, 30, 5, "\x1b[19C"},
      {"gap of one: forward", 10, 5, 12, 5, " "},
      {"straight down one: line feed", 10, 5, 11, 6, "\n"},
      {"down one to the left edge", 10, 5, 1, 6, "\n\r"},
      {"down one, a little left", 10, 5, 8, 6, "\n\b\b\b"},
      {"down one, far left", 70, 15, 2, 16, "\n\r\x1b[C"},
      {"down several", 10, 5, 11, 9, "\x1b[4B"},
      {"down several, elsewhere", 10, 5, 50, 20, "\x1b[20;50H"},
      {"after the last column the position is not known", 80, 5, 1, 6, "\x1b[6H"},
  };
  for (const Case& c : cases) {
    Console con = BlankConsole();
    Terminal t = Painted(con);
    con.PutCell(c.x1, c.y1, 'X', 0x07);
    con.PutCell(c.x2, c.y2, 'Y', 0x07);
    // The first move has nothing to build on but the end of the full frame, so an absolute
    // position is expected in each case.
    std::string first = "\x1b[" + std::to_string(c.y1) + ";" + std::to_string(c.x1) + "HX";
    EXPECT_EQ(t.Render(con, false), first + c.between + "Y") << c.name;
  }
}

// Writing the unchanged 'a' again would take a switch to 1Eh and another back to 07h, so the
// 3-byte move past it is shorter although the gap is a single cell.
TEST(Terminal, ShortGapOfAnotherAttributeIsMovedOver) {
  Console con = BlankConsole();
  con.PutCell(11, 5, 'a', 0x1E);
  Terminal t = Painted(con);
  con.PutCell(10, 5, 'X', 0x07);
  con.PutCell(12, 5, 'Y', 0x07);
  EXPECT_EQ(t.Render(con, false), "\x1b[5;10HX\x1b[CY");
}

// Two cells with the same attribute follow each other, so the expected colour sequence must come
// once, before the first. A half that already matches 07h is left out: 17h sends the background
// alone, and 87h in the 16-colour depth sends just blink.
TEST(Terminal, AttributesToSgrOnlyWhenTheyChange) {
  struct Case {
    ColourDepth depth;
    std::uint8_t attr;
    std::string sgr;  // going from 07h
  };
  // In the 16-colour depth 4Fh is 1;41: bright white is the ANSI white already in force plus bold,
  // so no foreground code is needed.
  const Case cases[] = {
      {ColourDepth::kTrueColour, 0x1E, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
      {ColourDepth::kTrueColour, 0x4F, "\x1b[38;2;255;255;255;48;2;170;0;0m"},
      {ColourDepth::kTrueColour, 0x60, "\x1b[38;2;0;0;0;48;2;170;85;0m"},
      {ColourDepth::kTrueColour, 0x06, "\x1b[38;2;170;85;0m"},  // background unchanged
      {ColourDepth::kTrueColour, 0x17, "\x1b[48;2;0;0;170m"},   // foreground unchanged
      {ColourDepth::kTrueColour, 0xCE, "\x1b[5;38;2;255;255;85;48;2;170;0;0m"},
      {ColourDepth::k256, 0x1E, "\x1b[38;5;227;48;5;19m"},
      {ColourDepth::k256, 0x5F, "\x1b[38;5;231;48;5;127m"},
      {ColourDepth::k256, 0x08, "\x1b[38;5;240m"},
      {ColourDepth::kAnsi16, 0x1E, "\x1b[1;33;44m"},
      {ColourDepth::kAnsi16, 0x4F, "\x1b[1;41m"},
      {ColourDepth::kAnsi16, 0x01, "\x1b[34m"},
      {ColourDepth::kAnsi16, 0x60, "\x1b[30;43m"},
      {ColourDepth::kAnsi16, 0x87, "\x1b[5m"},
  };
  for (const Case& c : cases) {
    Console con = BlankConsole();
    Terminal t = Painted(con, c.depth);
    con.PutCell(1, 2, 'a', c.attr);
    con.PutCell(2, 2, 'b', c.attr);
    EXPECT_EQ(t.Render(con, false), "\x1b[2H" + c.sgr + "ab") << int(c.attr);
  }
}

// Bold and blink are dropped by a full reset, which loses the colours too, so they must be sent
// again. From 1Fh to 17h the colours are equal, yet 37;44 has to follow the 0.
TEST(Terminal, TurningAnAttributeOffResetsAndSetsWhatStays) {
  struct Case {
    ColourDepth depth;
    std::uint8_t from, to;
    std::string sgr;
  };
  const Case cases[] = {
      {ColourDepth::kAnsi16, 0x1F, 0x17, "\x1b[0;37;44m"},  // bright to normal: bold off
      {ColourDepth::kAnsi16, 0x9E, 0x1E, "\x1b[0;1;33;44m"},  // blink off
      {ColourDepth::kTrueColour, 0xF0, 0x70, "\x1b[0;38;2;0;0;0;48;2;170;170;170m"},
      {ColourDepth::kAnsi16, 0x17, 0x1F, "\x1b[1m"},  // bold on: only that
  };
  for (const Case& c : cases) {
    Console con = BlankConsole();
    con.PutCell(1, 2, 'a', c.from);
    Terminal t = Painted(con, c.depth);
    con.PutCell(2, 2, 'b', c.from);
    con.PutCell(3, 2, 'c', c.to);
    // Row 1 ends in 07h; the first cell of row 2 is unchanged, so the frame starts there.
    std::string out = t.Render(con, false);
    // The opening move "\x1b[2;2H" is 6 bytes long, and what stands between it and the 'b' is the
    // change from 07h to the first attribute. That part is copied from the output itself, so the
    // comparison tests the step from the first attribute to the second.
    std::string start = "\x1b[2;2H" + std::string(out.substr(6, out.find('b') - 6));
    EXPECT_EQ(out, start + "b" + c.sgr + "c") << int(c.from) << "->" << int(c.to);
  }
}

// True colour is asked for, yet no colour code may appear: in monochrome the look is built from
// bold, underline, blink and inverse alone.
TEST(Terminal, MonochromeAsOnAMonochromeAdapter) {
  struct Case {
    std::uint8_t attr;
    std::string sgr;  // going from 07h, the terminal's default look
    const char* glyph;
  };
  // A foreground of 1 shows as underline, as on the monochrome adapter. The attributes with
  // nothing to see are written as a plain blank without a sequence, even 88h with its blink bit,
  // since a blinking or bright blank looks the same as any other.
  const Case cases[] = {
      {0x07, "", "X"},
      {0x70, "\x1b[7m", "X"},
      {0x0F, "\x1b[1m", "X"},
      {0x01, "\x1b[4m", "X"},
      {0x09, "\x1b[1;4m", "X"},
      {0x87, "\x1b[5m", "X"},
      {0xF0, "\x1b[5;7m", "X"},
      {0x1E, "\x1b[1;7m", "X"},  // a colour attribute: its background shows as inverse
      {0x00, "", " "},           // black on black shows nothing
      {0x08, "", " "},
      {0x88, "", " "},
  };
  for (const Case& c : cases) {
    Console con = BlankConsole();
    Terminal t = Painted(con, ColourDepth::kTrueColour, true);
    con.PutCell(1, 2, 'X', c.attr);
    EXPECT_EQ(t.Render(con, true), "\x1b[2H" + c.sgr + c.glyph) << int(c.attr);
  }
  // And back to normal.
  Console con = BlankConsole();
  Terminal t = Painted(con, ColourDepth::kTrueColour, true);
  con.PutCell(1, 2, 'X', 0x70);
  con.PutCell(2, 2, 'Y', 0x07);
  // No colours were set, so the reset alone brings back 07h, with nothing to send after it.
  EXPECT_EQ(t.Render(con, true), "\x1b[2H\x1b[7mX\x1b[0mY");
}

// The emulator is new and has not seen the first frame, so the M can appear on it just because the
// change of mode makes the renderer write that cell again.
TEST(Terminal, SwitchingToMonochromeRepaintsEverything) {
  Console con = BlankConsole();
  con.PutCell(5, 5, 'M', 0x1E);
  Terminal t = Painted(con);
  TestTty tty(80, 25);
  tty.Apply(t.Render(con, true));
  EXPECT_EQ(tty.At(5, 5).glyph, "M");
  EXPECT_TRUE(tty.At(5, 5).sgr.inverse);
  EXPECT_EQ(tty.At(5, 5).sgr.fg, "");
  EXPECT_EQ(tty.At(6, 5).sgr, TestTty::Sgr{});
}

TEST(Terminal, FirstFrameShowsEveryCellWithItsColours) {
  for (ColourDepth depth : {ColourDepth::kTrueColour, ColourDepth::k256, ColourDepth::kAnsi16}) {
    // The characters are the running numbers 81 to 2080 cut to a byte, so all 256 codes occur,
    // control codes included; these must go out as their CP437 pictures, or Apply reports a
    // control byte. The attributes run from 4 to 265 and so cover all 256 values as well.
    Console con = BlankConsole();
    for (int row = 1; row <= kScreenRows; ++row)
      for (int col = 1; col <= kScreenColumns; ++col)
        con.PutCell(col, row, static_cast<std::uint8_t>(row * 80 + col),
                    static_cast<std::uint8_t>(col * 3 + row));
    Terminal t(depth);
    TestTty tty(80, 25);
    tty.Apply(t.Render(con, false));
    for (int row = 1; row <= kScreenRows; ++row)
      for (int col = 1; col <= kScreenColumns; ++col) {
        SCOPED_TRACE(testing::Message() << col << "," << row << " depth " << int(depth));
        ASSERT_EQ(tty.At(col, row).glyph, Cp437Utf8(con.CharAt(col, row)));
        ASSERT_EQ(tty.At(col, row).sgr, Expected(con.AttrAt(col, row), depth));
      }
  }
}

// Applies random changes frame after frame; the terminal must always show the console.
void CheckRandomFrames(int columns, int rows, ColourDepth depth, unsigned seed) {
  // A fixed seed makes a failing run repeatable with the same standard library, and the frame
  // number in the message tells where to look.
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Console con;
  Terminal t(depth);
  t.Resize(columns, rows);
  TestTty tty(columns, rows);
  const std::uint8_t attrs[] = {0x07, 0x1E, 0x4F, 0x70, 0x60, 0x9F, 0x0F, 0x17};
  for (int frame = 0; frame < 150; ++frame) {
    // About one frame in four changes hundreds of runs, which favours long stretches of output;
    // the others change from none to 12 places, which exercises the cursor moves.
    int changes = pick(0, 3) == 0 ? pick(100, 2000) : pick(0, 12);
    for (int k = 0; k < changes; ++k) {
      int col = pick(1, 80), row = pick(1, 25);
      int run = pick(1, 6);
      std::uint8_t attr = attrs[pick(0, 7)];
      // Writes run + 1 cells at most, cut at the right edge: from column 78 with a run of 6, the
      // cells 78, 79 and 80 change.
      for (int c = col; c <= std::min(80, col + run); ++c)
        con.PutCell(c, row, static_cast<std::uint8_t>(pick(0, 255)), attr);
    }
    if (pick(0, 2) == 0) con.SetCursorShape(pick(0, 1) ? 0x2000 : Console::kDefaultCursorShape);
    if (pick(0, 2) == 0) con.SetCursorPosition(pick(1, 80), pick(1, 25));
    // The same emulator is used for all frames, so a wrong belief of the renderer about the cursor
    // or the colours stays in it and shows up in a later frame.
    tty.Apply(t.Render(con, false));
    // Failures inside Apply do not stop this function, so it checks for them here. The check
    // covers the whole test: once one run has failed, the runs after it stop at frame 0, and the
    // first message is the one to follow.
    ASSERT_FALSE(testing::Test::HasFailure()) << "frame " << frame;
    int left = t.LeftMargin(), top = t.TopMargin();
    for (int row = 1; row <= kScreenRows; ++row)
      for (int col = 1; col <= kScreenColumns; ++col) {
        const TestTty::Cell& cell = tty.At(left + col, top + row);
        ASSERT_EQ(cell.glyph, Cp437Utf8(con.CharAt(col, row)))
            << "frame " << frame << " cell " << col << "," << row;
        ASSERT_EQ(cell.sgr, Expected(con.AttrAt(col, row), depth))
            << "frame " << frame << " cell " << col << "," << row;
      }
    ASSERT_EQ(tty.CursorVisible(), con.CursorVisible()) << "frame " << frame;
    // A hidden cursor may be left wherever the last write ended, so its place is compared just
    // when it can be seen.
    if (con.CursorVisible()) {
      ASSERT_EQ(tty.CursorX(), left + con.CursorColumn()) << "frame " << frame;
      ASSERT_EQ(tty.CursorY(), top + con.CursorRow()) << "frame " << frame;
    }
  }
}

// The sizes cover no margins, even margins, a single spare row and column, and wide margins,
// spread over the three colour depths.
TEST(Terminal, RandomFramesAlwaysShowTheConsole) {
  CheckRandomFrames(80, 25, ColourDepth::kTrueColour, 1);
  CheckRandomFrames(80, 25, ColourDepth::kAnsi16, 2);
  CheckRandomFrames(100, 30, ColourDepth::k256, 3);
  CheckRandomFrames(81, 26, ColourDepth::kTrueColour, 4);
  CheckRandomFrames(132, 50, ColourDepth::kAnsi16, 5);
}

TEST(Terminal, LargerTerminalShowsTheScreenCentredWithBlankMargins) {
  Console con = BlankConsole();
  con.PutCell(1, 1, 0xC9, 0x1E);
  con.PutCell(80, 25, 0xBC, 0x1E);
  Terminal t;
  t.Resize(100, 30);
  // The margins are half of the spare space: (100 - 80) / 2 = 10 columns and (30 - 25) / 2 = 2
  // rows, rounded down. Console cell (1, 1) is therefore at (11, 3) and cell (80, 25) at (90, 27).
  EXPECT_EQ(t.LeftMargin(), 10);
  EXPECT_EQ(t.TopMargin(), 2);
  TestTty tty(100, 30);
  tty.Apply(t.Render(con, false));
  EXPECT_EQ(tty.At(11, 3).glyph, "╔");
  EXPECT_EQ(tty.At(90, 27).glyph, "╝");
  EXPECT_EQ(tty.At(10, 3).sgr, TestTty::Sgr{});  // the margin keeps the terminal's colours
  EXPECT_EQ(tty.At(91, 27).sgr, TestTty::Sgr{});
  EXPECT_EQ(tty.At(11, 2).sgr, TestTty::Sgr{});
  // A change lands at its place inside the margins.
  con.PutCell(1, 1, 'Q', 0x1E);
  EXPECT_EQ(t.Render(con, false), "\x1b[3;11HQ");

  Terminal odd;
  odd.Resize(81, 26);
  // One spare column or row halves to 0, so the screen stays at the top left and the spare space
  // lies to the right and below.
  EXPECT_EQ(odd.LeftMargin(), 0);
  EXPECT_EQ(odd.TopMargin(), 0);
}

TEST(Terminal, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  Console con = BlankConsole();
  con.PutCell(40, 12, 'Z', 0x4F);
  Terminal t;
  t.Resize(30, 10);
  ASSERT_TRUE(t.TooSmall());
  TestTty small(30, 10);
  small.Apply(t.Render(con, false));
  // Joins the rows that hold text, without their trailing blanks, so that the wording can be
  // compared without fixing where its lines break. Leading blanks would be kept, so the notice has
  // to start at the left edge.
  std::string text;
  for (int y = 1; y <= 10; ++y) {
    std::string row = small.RowText(y);
    if (row.find_first_not_of(' ') == std::string::npos) continue;
    text += row.substr(0, row.find_last_not_of(' ') + 1) + " ";
  }
  EXPECT_EQ(text,
            "TALVO needs a terminal of at least 80 x 25 characters; this one is 30 x 10. Please "
            "enlarge it. ");
  EXPECT_FALSE(small.CursorVisible());
  EXPECT_EQ(t.Render(con, false), "");  // shown once
  // The change to the console must not disturb the notice, but it must not be lost either: the Y
  // has to be there once the terminal is large enough.
  con.PutCell(1, 1, 'Y', 0x07);
  EXPECT_EQ(t.Render(con, false), "");

  t.Resize(80, 25);
  TestTty tty(80, 25);
  tty.Apply(t.Render(con, false));
  EXPECT_EQ(tty.At(40, 12).glyph, "Z");
  EXPECT_EQ(tty.At(1, 1).glyph, "Y");
  EXPECT_EQ(tty.At(2, 1).glyph, " ");  // the notice is gone
}

TEST(Terminal, NoticeWordsNeverRunPastANarrowTerminal) {
  Terminal t;
  t.Resize(12, 40);
  TestTty tty(12, 40);
  tty.Apply(t.Render(BlankConsole(), false));
  // Eleven letters and blanks fit in 12 columns, and "TALVO needs a" would need 13, so the "a"
  // starts the next row; there " of" would again reach 13.
  EXPECT_EQ(tty.RowText(1), "TALVO needs ");
  EXPECT_EQ(tty.RowText(2), "a terminal  ");
}

TEST(Terminal, VisibleCursorIsShownAtItsPlaceAndHiddenWhileCellsAreWritten) {
  Console con = BlankConsole();
  Terminal t = Painted(con);
  con.SetCursorShape(Console::kDefaultCursorShape);
  con.SetCursorPosition(20, 10);
  // The cursor is moved first and shown afterwards, so that it does not flash at its former place.
  EXPECT_EQ(t.Render(con, false), "\x1b[10;20H\x1b[?25h");
  con.PutCell(20, 10, 'k', 0x07);
  con.SetCursorPosition(21, 10);
  // Writing 'k' leaves the terminal's cursor where the console's is.
  EXPECT_EQ(t.Render(con, false), "\x1b[?25lk\x1b[?25h");
  con.SetCursorPosition(2, 10);
  // From column 21 back to 2 a carriage return and one step forward take 4 bytes against 7 for an
  // absolute move. No hiding is expected, because no cell is written.
  EXPECT_EQ(t.Render(con, false), "\r\x1b[C");
  con.SetCursorShape(0x2000);
  EXPECT_EQ(t.Render(con, false), "\x1b[?25l");
}

TEST(Terminal, InvalidateRepaintsEverything) {
  Console con = BlankConsole();
  con.PutCell(7, 7, 'R', 0x1E);
  Terminal t = Painted(con);
  t.Invalidate();
  // The emulator starts empty, so what it shows comes from the repaint after Invalidate. The check
  // of cell (1, 1) also proves that blanks are painted, since their true-colour look differs from
  // the emulator's default.
  TestTty tty(80, 25);
  tty.Apply(t.Render(con, false));
  EXPECT_EQ(tty.At(7, 7).glyph, "R");
  EXPECT_EQ(tty.At(7, 7).sgr, Expected(0x1E, ColourDepth::kTrueColour));
  EXPECT_EQ(tty.At(1, 1).sgr, Expected(0x07, ColourDepth::kTrueColour));
}

TEST(Terminal, EnterAndLeaveUndoEachOther) {
  TestTty tty(80, 25);
  tty.Apply(Terminal::kEnterSequence);
  EXPECT_FALSE(tty.CursorVisible());
  EXPECT_TRUE(tty.BracketedPaste());  // a paste is told apart from typing while we run
  tty.Apply(Terminal::kLeaveSequence);
  EXPECT_TRUE(tty.CursorVisible());
  EXPECT_FALSE(tty.BracketedPaste());
  // The alternate screen and auto-wrap have no accessor on the emulator, so the sequences are
  // looked for in the text.
  EXPECT_NE(Terminal::kEnterSequence.find("\x1b[?1049h"), std::string_view::npos);
  EXPECT_NE(Terminal::kLeaveSequence.find("\x1b[?1049l"), std::string_view::npos);
  EXPECT_NE(Terminal::kLeaveSequence.find("\x1b[?7h"), std::string_view::npos);
}

TEST(Terminal, ColourDepthFromTheEnvironment) {
  struct Case {
    const char* term;
    const char* colorterm;
    ColourDepth depth;
  };
  // COLORTERM decides first, but just for the two values that promise true colour: "yes" changes
  // nothing, and the 256 in the terminal's name counts instead. Names without it fall back to 16
  // colours.
  const Case cases[] = {
      {"xterm-256color", "truecolor", ColourDepth::kTrueColour},
      {"xterm", "24bit", ColourDepth::kTrueColour},
      {"tmux-256color", "", ColourDepth::k256},
      {"screen-256color", "yes", ColourDepth::k256},
      {"screen", "", ColourDepth::kAnsi16},
      {"linux", "", ColourDepth::kAnsi16},
      {"", "", ColourDepth::kAnsi16},
  };
  for (const Case& c : cases) EXPECT_EQ(ColourDepthFor(c.term, c.colorterm), c.depth) << c.term;
}

// A picture as a sixel or text overlay makes it: written over the cells, here as letters at
// the screen's corner, so that the test terminal shows what it covered.
class ScribbleOverlay final : public ImageOverlay {
 public:
  explicit ScribbleOverlay(std::string removal = "") : removal_(std::move(removal)) {}
  // Leaves the cursor five columns further on and inverse switched on. That is what makes the
  // tests meaningful: a renderer that trusted its own earlier idea of cursor and colours would
  // then write cells in the wrong place or look.
  void Draw(std::string& out, const OverlayPlace& place) override {
    ++draws;
    lastPlace = place;
    out += "\x1b[" + std::to_string(place.top) + ";" + std::to_string(place.left) + "H";
    out += "\x1b[0;7mIMAGE";
  }
  std::string Removal() const override { return removal_; }
  int draws = 0;
  OverlayPlace lastPlace;

 private:
  std::string removal_;
};

// Works for the true-colour depth alone, and the margins shift console cells to their place on the
// tty. Its fatal assertions return from this helper, not from the test that calls it.
void ExpectShowsConsole(const TestTty& tty, const Console& con, int left = 0, int top = 0) {
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenColumns; ++col) {
      SCOPED_TRACE(testing::Message() << col << "," << row);
      ASSERT_EQ(tty.At(left + col, top + row).glyph, Cp437Utf8(con.CharAt(col, row)));
      ASSERT_EQ(tty.At(left + col, top + row).sgr,
                Expected(con.AttrAt(col, row), ColourDepth::kTrueColour));
    }
}

TEST(Terminal, OverlayIsDrawnAfterTheCellsOfEveryFrameThatWroteCells) {
  Console con = BlankConsole();
  // Row 1 is filled with letters so that the picture at the corner covers something that differs
  // from it.
  for (int col = 1; col <= 80; ++col) con.PutCell(col, 1, static_cast<std::uint8_t>('a' + col % 26), 0x1E);
  Terminal t = Painted(con);
  ScribbleOverlay overlay;
  t.SetOverlay(&overlay);
  EXPECT_EQ(t.Overlay(), &overlay);
  // Nothing changed in the cells, but the picture is new.
  std::string out = t.Render(con, false);
  EXPECT_EQ(overlay.draws, 1);
  EXPECT_TRUE(out.ends_with("IMAGE")) << out;
  EXPECT_EQ(t.Render(con, false), "");
  EXPECT_EQ(overlay.draws, 1);
  // A cell written may have covered part of the picture: cells first, then the picture.
  con.PutCell(40, 12, 'Z', 0x4F);
  out = t.Render(con, false);
  EXPECT_EQ(overlay.draws, 2);
  std::size_t z = out.find('Z'), image = out.find("IMAGE");
  ASSERT_NE(z, std::string::npos);
  EXPECT_LT(z, image);
  // The overlay moved the cursor and changed the colours: the terminal assumes neither.
  TestTty tty(80, 25);
  // The emulator has seen none of the earlier output, so the renderer must send the whole frame
  // again, followed by the picture.
  t.Invalidate();
  tty.Apply(t.Render(con, false));
  EXPECT_EQ(tty.RowText(1).substr(0, 5), "IMAGE");
  con.PutCell(41, 12, 'Y', 0x1E);
  tty.Apply(t.Render(con, false));
  EXPECT_EQ(tty.At(41, 12).glyph, "Y");
  EXPECT_EQ(tty.At(41, 12).sgr, Expected(0x1E, ColourDepth::kTrueColour));
  // The text cursor never shows over the picture; it comes back with the cells.
  con.SetCursorShape(Console::kDefaultCursorShape);
  con.SetCursorPosition(30, 20);
  tty.Apply(t.Render(con, false));
  // The console wants its cursor shown, yet it stays hidden as long as an overlay is set; taking
  // the overlay away is enough to bring it back at the console's position.
  EXPECT_FALSE(tty.CursorVisible());
  t.SetOverlay(nullptr);
  tty.Apply(t.Render(con, false));
  EXPECT_TRUE(tty.CursorVisible());
  EXPECT_EQ(tty.CursorX(), 30);
  EXPECT_EQ(tty.CursorY(), 20);
}

// An overlay whose picture changes is drawn again although no cell changed.
TEST(Terminal, ChangedOverlayIsDrawnAgain) {
  // Reports a change through a flag that Draw clears. If Draw left the flag set, the picture would
  // be sent again with each frame and the second Render below could not be empty.
  struct Changing final : ImageOverlay {
    void Draw(std::string& out, const OverlayPlace&) override {
      out += "<pic>";
      changed = false;
    }
    bool Changed() const override { return changed; }
    // Starts as false, so the first drawing is owed to the overlay being new and not to a reported
    // change.
    bool changed = false;
  } overlay;
  Console con = BlankConsole();
  Terminal t = Painted(con);
  t.SetOverlay(&overlay);
  EXPECT_EQ(t.Render(con, false), "<pic>");
  EXPECT_EQ(t.Render(con, false), "");
  overlay.changed = true;
  EXPECT_EQ(t.Render(con, false), "<pic>");
  t.SetOverlay(nullptr);
}

TEST(Terminal, RemovedOverlayLeavesEveryCellExactlyAsTheConsoleHasIt) {
  Console con = BlankConsole();
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenColumns; ++col)
      con.PutCell(col, row, static_cast<std::uint8_t>(row * 7 + col), static_cast<std::uint8_t>(col + row));
  // The width of 100 goes with 31 rows, which gives margins of 10 and 3, so a picture or a repaint
  // that ignores the margins lands in the wrong cells.
  for (int size : {80, 100}) {
    SCOPED_TRACE(size);
    Terminal t;
    t.Resize(size, size == 80 ? 25 : 31);
    TestTty tty(size, size == 80 ? 25 : 31);
    tty.Apply(t.Render(con, false));
    // The removal text is a reset, which the emulator understands; a made-up marker would be drawn
    // as letters and spoil the comparison of the cells.
    ScribbleOverlay overlay("\x1b[0m");
    t.SetOverlay(&overlay);
    tty.Apply(t.Render(con, false));
    // Placed at the screen's corner, wherever the screen lies on the tty.
    EXPECT_EQ(overlay.lastPlace.left, t.LeftMargin() + 1);
    EXPECT_EQ(overlay.lastPlace.top, t.TopMargin() + 1);
    EXPECT_EQ(tty.At(t.LeftMargin() + 1, t.TopMargin() + 1).glyph, "I");
    t.SetOverlay(nullptr);
    std::string out = t.Render(con, false);
    EXPECT_TRUE(out.starts_with("\x1b[0m")) << "the overlay's removal comes first";
    tty.Apply(out);
    ExpectShowsConsole(tty, con, t.LeftMargin(), t.TopMargin());
    EXPECT_EQ(overlay.draws, 1);
    EXPECT_EQ(t.Render(con, false), "");
  }
  // Replacing one overlay by another also removes the first.
  Terminal t = Painted(con);
  ScribbleOverlay first("<gone>"), second;
  t.SetOverlay(&first);
  t.Render(con, false);
  // The swap has no frame in between, so the one Render that follows has to remove the first
  // picture, restore the cells and draw the second, in that order.
  t.SetOverlay(&second);
  std::string out = t.Render(con, false);
  EXPECT_TRUE(out.starts_with("<gone>"));
  EXPECT_TRUE(out.ends_with("IMAGE"));
  EXPECT_EQ(first.draws, 1);
  EXPECT_EQ(second.draws, 1);
  // An overlay never drawn leaves nothing to remove.
  ScribbleOverlay unseen("<never>");
  // No Render happens between setting and clearing this overlay, so its removal text must not be
  // sent for a picture that was never on the screen.
  t.SetOverlay(&unseen);
  t.SetOverlay(nullptr);
  EXPECT_EQ(t.Render(con, false).find("<never>"), std::string::npos);
}

TEST(Terminal, OverlayWaitsWhileTheTerminalIsTooSmall) {
  Console con = BlankConsole();
  Terminal t = Painted(con);
  ScribbleOverlay overlay;
  t.SetOverlay(&overlay);
  t.Resize(40, 10);
  EXPECT_EQ(t.Render(con, false).find("IMAGE"), std::string::npos);
  EXPECT_EQ(overlay.draws, 0);
  t.Resize(80, 25);
  EXPECT_NE(t.Render(con, false).find("IMAGE"), std::string::npos);
  EXPECT_EQ(overlay.draws, 1);
}

TEST(TerminalCapabilities, WhatTheAnswersSay) {
  using K = TerminalReply::Kind;
  struct Case {
    const char* name;
    std::vector<TerminalReply> replies;
    TerminalCapabilities want;
  };
  // Builds the expected answer for a terminal that has completed its replies; the window and text
  // sizes keep their defaults unless they are set afterwards.
  auto caps = [](bool kitty, bool sixel, int cw, int ch) {
    TerminalCapabilities c;
    c.answered = true;
    c.kittyGraphics = kitty;
    c.sixel = sixel;
    c.cellWidth = cw;
    c.cellHeight = ch;
    return c;
  };
  TerminalCapabilities kittyFull = caps(true, false, 10, 21);
  kittyFull.windowWidth = 800, kittyFull.windowHeight = 525;
  kittyFull.textColumns = 80, kittyFull.textRows = 25;
  TerminalCapabilities derived = caps(false, true, 9, 18);
  derived.windowWidth = 720, derived.windowHeight = 450;
  derived.textColumns = 80, derived.textRows = 25;
  // The size reports give the height before the width: "6;21;10" is a cell 10 wide and 21 high.
  // Where no cell size is reported, it is worked out from the text area: 720 / 80 = 9 and 450 / 25
  // = 18. In the device attributes a 4 after the first number means sixel graphics.
  const Case cases[] = {
      {"kitty",
       {{K::kApc, "Gi=31;OK"}, {K::kWindowReport, "6;21;10"}, {K::kWindowReport, "4;525;800"},
        {K::kWindowReport, "8;25;80"}, {K::kDeviceAttributes, "?62;22"}},
       kittyFull},
      {"xterm with sixel", {{K::kWindowReport, "6;16;8"}, {K::kDeviceAttributes, "?63;1;2;4;6;9"}},
       caps(false, true, 8, 16)},
      {"cell size from the text area", {{K::kWindowReport, "4;450;720"}, {K::kWindowReport, "8;25;80"},
        {K::kDeviceAttributes, "?62;4"}}, derived},
      {"kitty graphics refused", {{K::kApc, "Gi=31;ENOTSUPPORTED:no"}, {K::kDeviceAttributes, "?62"}},
       caps(false, false, 0, 0)},
      {"another image's answer", {{K::kApc, "Gi=7;OK"}, {K::kDeviceAttributes, "?62"}},
       caps(false, false, 0, 0)},
      // The class comes first: a VT132 (class 4) has no sixels for saying so.
      {"class 4 is no sixel", {{K::kDeviceAttributes, "?4;6"}}, caps(false, false, 0, 0)},
      {"nonsense is ignored",
       {{K::kWindowReport, "6;0;0"}, {K::kOsc, "Gi=31;OK"}, {K::kDcs, "x"}, {K::kDeviceAttributes, "?1;2"}},
       caps(false, false, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalCapabilities got;
    // Each row ends with the device attributes, the reply at which Take must return true; for the
    // replies before it Take returns false, which tells the caller to go on reading.
    for (std::size_t i = 0; i < c.replies.size(); ++i)
      EXPECT_EQ(got.Take(c.replies[i]), i + 1 == c.replies.size()) << "done only at the DA1";
    EXPECT_EQ(got.answered, c.want.answered);
    EXPECT_EQ(got.kittyGraphics, c.want.kittyGraphics);
    EXPECT_EQ(got.sixel, c.want.sixel);
    EXPECT_EQ(got.cellWidth, c.want.cellWidth);
    EXPECT_EQ(got.cellHeight, c.want.cellHeight);
    EXPECT_EQ(got.windowWidth, c.want.windowWidth);
    EXPECT_EQ(got.windowHeight, c.want.windowHeight);
    EXPECT_EQ(got.textColumns, c.want.textColumns);
    EXPECT_EQ(got.textRows, c.want.textRows);
  }
}

// The session on a real pseudo-terminal: the test holds the terminal's side (master) and
// sees exactly what a terminal emulator would.

struct Pty {
  int master = -1, slave = -1;
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  // A failed step leaves a descriptor at -1, which Ok reports and the destructor skips. The object
  // owns both descriptors, so it must be handed on by reference.
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    Resize(80, 25);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  bool Ok() const { return master >= 0 && slave >= 0; }
  // Pixels as a terminal emulator fills them in; 0 where it does not.
  void Resize(int columns, int rows, int width = 0, int height = 0) const {
    // This sets the size but brings no SIGWINCH to the tests, because the pseudo-terminal is not
    // their controlling terminal; a test that wants an open session to notice raises the signal
    // itself.
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_xpixel = static_cast<unsigned short>(width);
    ws.ws_ypixel = static_cast<unsigned short>(height);
    ::ioctl(master, TIOCSWINSZ, &ws);
  }
  // What is written to the master arrives as input on the slave and passes through the modes in
  // force at that moment. Keys meant for the program are therefore typed after the session has
  // switched to its own modes.
  void Type(std::string_view keys) const {
    ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Reads the terminal's output until it contains needle. The limit only keeps a broken
  // build from hanging the suite.
  std::string ReadUntil(std::string_view needle) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Searches all that has been read since seen was last cleared, so text from earlier output
    // ends the wait at once. The text returned may also run on past the needle, since a read takes
    // whatever is there.
    while (seen.find(needle) == std::string::npos && std::chrono::steady_clock::now() < limit) {
      pollfd p{master, POLLIN, 0};
      // The short time-out brings the loop back to its limit check even when the terminal stays
      // silent.
      if (::poll(&p, 1, 100) > 0) {
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
        if (n <= 0) break;
      }
    }
    EXPECT_NE(seen.find(needle), std::string::npos)
        << "terminal never showed " << testing::PrintToString(std::string(needle)) << "; it showed "
        << testing::PrintToString(seen.substr(0, 400));
    return seen;
  }
  // Grows with each read. Clear it before waiting for something that has been shown before, and
  // before checking how the next output starts.
  std::string seen;
};

// The depth is fixed, so the expected colour sequences do not depend on the environment in which
// the tests run.
TerminalOptions OnPty(const Pty& pty) {
  TerminalOptions o;
  o.inputFd = o.outputFd = pty.slave;
  o.depth = ColourDepth::kTrueColour;
  return o;
}

// Compares the flag words and control characters one by one; a comparison of the raw structures
// could also trip over padding bytes.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

TEST(TerminalSession, OpenTakesTheTerminalAndCloseGivesItBackAsFound) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  Console con;
  RealClock clock;
  {
    TerminalSession session(con, clock, OnPty(pty));
    std::string error;
    ASSERT_TRUE(session.Open(error)) << error;
    // The hook on the clock is how a wait gets to present the screen. Close must take it away
    // again, or the clock would be left calling into a session that is gone.
    EXPECT_TRUE(clock.OnWait != nullptr);
    pty.ReadUntil(Terminal::kEnterSequence);
    termios raw{};
    // Modes belong to the terminal and not to a descriptor, so the test can read through the slave
    // what the session has set.
    ASSERT_EQ(::tcgetattr(pty.slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    session.Close();
    EXPECT_TRUE(clock.OnWait == nullptr);
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(SameModes(before, after));
    std::string out = pty.ReadUntil(Terminal::kLeaveSequence);
    EXPECT_TRUE(out.ends_with(Terminal::kLeaveSequence));
  }  // the destructor after Close changes nothing more
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(SameModes(before, after));
}

// A pipe has no terminal modes to read or change. A refused Open must also leave no trace, hence
// the check that the clock has no hook.
TEST(TerminalSession, OpenRefusesWhatIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Console con;
  RealClock clock;
  TerminalOptions o;
  o.inputFd = fds[0];
  o.outputFd = fds[1];
  TerminalSession session(con, clock, o);
  std::string error;
  EXPECT_FALSE(session.Open(error));
  EXPECT_NE(error.find("needs a terminal"), std::string::npos) << error;
  EXPECT_FALSE(session.IsOpen());
  EXPECT_TRUE(clock.OnWait == nullptr);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(TerminalSession, OnlyOneSessionHoldsTheTerminal) {
  Pty a, b;
  ASSERT_TRUE(a.Ok() && b.Ok());
  Console con;
  RealClock clock;
  // The two sessions use different pseudo-terminals, so the refusal is not about a busy device:
  // one process can hold one open session at a time, and Close frees the place for the next.
  TerminalSession first(con, clock, OnPty(a)), second(con, clock, OnPty(b));
  std::string error;
  ASSERT_TRUE(first.Open(error));
  EXPECT_FALSE(second.Open(error));
  first.Close();
  EXPECT_TRUE(second.Open(error)) << error;
}

TEST(TerminalSession, KeysTypedOnTheTerminalArriveDecoded) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console con;
  RealClock clock;
  TerminalSession session(con, clock, OnPty(pty));
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  Keyboard& kb = session.GetKeyboard();
  EXPECT_FALSE(kb.KeyPressed());
  // Holds F5, a, cursor up, Enter and Backspace. A function key arrives as 0 followed by its scan
  // code in two reads, F5 as 0 and 3Fh and cursor up as 0 and 48h; the 7Fh that terminals send for
  // Backspace becomes 08h.
  pty.Type("\x1b[15~a\x1bOA\r\x7f");
  EXPECT_EQ(kb.ReadKey(), 0);
  EXPECT_TRUE(kb.KeyPressed());  // the scan code waits
  EXPECT_EQ(kb.ReadKey(), 0x3F);
  EXPECT_EQ(kb.ReadKey(), 'a');
  EXPECT_EQ(kb.ReadKey(), 0);
  EXPECT_EQ(kb.ReadKey(), 0x48);
  EXPECT_EQ(kb.ReadKey(), 0x0D);
  EXPECT_EQ(kb.ReadKey(), 0x08);
  // A lone Esc arrives once its time-out has passed, whatever the real time is.
  pty.Type("\x1b");
  EXPECT_EQ(kb.ReadKey(), 0x1B);
  EXPECT_FALSE(kb.KeyPressed());
}

// A wait for a key with a time limit (a notice on screen) shows the screen, ends at its time
// when nothing is typed, and at once for a key, a lone Esc after its own time-out; nothing is
// read.
TEST(TerminalSession, AWaitForAKeyEndsAtItsTimeOrAtTheKey) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console con;
  RealClock clock;
  TerminalSession session(con, clock, OnPty(pty));
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  Keyboard& kb = session.GetKeyboard();
  con.Write("notice here");
  // The clock counts in microseconds, so this is 50 ms from now. No key is typed, so the wait has
  // to last at least that long.
  const std::int64_t until = clock.NowMicros() + 50'000;
  EXPECT_FALSE(kb.WaitForKey(clock, until));
  EXPECT_GE(clock.NowMicros(), until);
  pty.ReadUntil("notice here");
  pty.Type("a");
  // The limit is a minute away: if the key did not end the wait, the test would visibly hang here
  // before the time ran out.
  EXPECT_TRUE(kb.WaitForKey(clock, clock.NowMicros() + 60'000'000));
  EXPECT_TRUE(kb.KeyPressed());  // still there to be read
  EXPECT_EQ(kb.ReadKey(), 'a');
  pty.Type("\x1b");
  EXPECT_TRUE(kb.WaitForKey(clock, clock.NowMicros() + 60'000'000));
  EXPECT_EQ(kb.ReadKey(), 0x1B);
}

TEST(TerminalSession, CapabilityAnswersAreCollectedAndKeysAroundThemStayKeys) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console con;
  RealClock clock;
  TerminalSession session(con, clock, OnPty(pty));
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  // The user typed while the terminal answered.
  pty.Type("a\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1bOPb\x1b[?62;4;22cc");
  // The replies already lie in the input when the question is asked, mixed with keys: a, the
  // graphics answer, the cell size, F1, b, the device attributes and c. The query has to pick out
  // the answers and put the rest aside in order.
  TerminalCapabilities caps = session.QueryCapabilities();
  pty.ReadUntil(kCapabilityQuery);
  EXPECT_TRUE(caps.answered);
  EXPECT_TRUE(caps.kittyGraphics);
  EXPECT_TRUE(caps.sixel);
  EXPECT_EQ(caps.cellWidth, 10);
  EXPECT_EQ(caps.cellHeight, 20);
  Keyboard& kb = session.GetKeyboard();
  // F1 gives the pair 0 and 3Bh. The final c is the one typed after the device attributes, whose
  // own last letter is also a c.
  const int keys[] = {'a', 0, 0x3B, 'b', 'c'};
  for (int k : keys) EXPECT_EQ(kb.ReadKey(), k);
  EXPECT_FALSE(kb.KeyPressed());
}

TEST(TerminalSession, SilentTerminalEndsTheQueryAtItsDeadlineAndLateAnswersAreNoKeys) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console con;
  RealClock clock;
  TerminalSession session(con, clock, OnPty(pty));
  std::string error;
  EXPECT_FALSE(session.QueryCapabilities().answered);  // not open: nothing is asked
  ASSERT_TRUE(session.Open(error)) << error;
  // The terminal says nothing at all, so the call must come back by its time limit, with the
  // fields at their unanswered values.
  TerminalCapabilities caps = session.QueryCapabilities(50);
  EXPECT_FALSE(caps.answered);
  EXPECT_FALSE(caps.kittyGraphics);
  EXPECT_EQ(caps.cellWidth, 0);
  // Answers after the deadline are dropped, never read as keys.
  pty.Type("\x1b_Gi=31;OK\x1b\\\x1b[?62c" "z");
  EXPECT_EQ(session.GetKeyboard().ReadKey(), 'z');
  // A later query starts afresh.
  pty.Type("\x1b[?62;4c");
  // The late graphics answer read above must not count for this query: the new result has sixel
  // from its own reply and no kitty graphics.
  caps = session.QueryCapabilities();
  EXPECT_TRUE(caps.answered);
  EXPECT_TRUE(caps.sixel);
  EXPECT_FALSE(caps.kittyGraphics);
}

TEST(TerminalSession, OverlayIsPresentedAndRemovedOnTheTerminal) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console con;
  con.SetCursorShape(0x2000);
  RealClock clock;
  TerminalSession session(con, clock, OnPty(pty));
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  con.PutCell(5, 5, 'Q', 0x1E);
  session.Present();
  pty.ReadUntil("Q");
  ScribbleOverlay overlay("<delete>");
  session.SetOverlay(&overlay);
  session.Present();
  pty.ReadUntil("IMAGE");
  // Cleared so that the Q awaited below is a repaint. The picture covers columns 1 to 5 of row 1
  // and the Q stands at (5, 5), so its return shows that cells beyond the covered ones are written
  // again too.
  pty.seen.clear();
  session.SetOverlay(nullptr);
  session.Present();
  std::string out = pty.ReadUntil("Q");
  EXPECT_TRUE(out.starts_with("<delete>"));
  EXPECT_EQ(out.find("IMAGE"), std::string::npos);
}

TEST(TerminalSession, GraphicsScreenShowsWhileGraphicsAreOnAndTheCellsComeBackAfter) {
  for (PresenterKind kind : {PresenterKind::kText, PresenterKind::kKitty, PresenterKind::kSixel}) {
    SCOPED_TRACE(PresenterKindName(kind));
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    Console con;
    RealClock clock;
    TerminalSession session(con, clock, OnPty(pty));
    std::string error;
    ASSERT_TRUE(session.Open(error)) << error;
    con.PutCell(3, 3, 'K', 0x1E);
    session.Present();
    pty.ReadUntil("K");
    // The kind is given directly and the capabilities are left empty, so each presenter is tested
    // without a terminal that answers queries.
    TerminalGraphics presenter(session, kind, TerminalCapabilities{});
    Graphics g(AdapterKind::kVga);
    g.SetOutput(&presenter);
    g.Start();
    g.SetColour(12);
    g.WriteText(20, 10, "Envelope 1");
    session.Present();
    // Each kind leaves its own trace: the text presenter writes the words as characters, kitty
    // starts a transmission of a PNG picture, and sixel opens a device control string.
    const char* shown = kind == PresenterKind::kText    ? "Envelope 1"
                        : kind == PresenterKind::kKitty ? "\x1b_Ga=T,f=100"
                                                        : "\x1bP0;1;0q";
    pty.ReadUntil(shown);
    // A change to the picture is shown at the next frame, though no cell changed.
    pty.seen.clear();
    g.Line(0, 0, 100, 100);
    session.Present();
    // For the text presenter these are the first two bytes of a braille character in UTF-8, U+2800
    // to U+283F, with which the line is drawn in dots.
    pty.ReadUntil(kind == PresenterKind::kKitty ? "\x1b_Ga=T" : kind == PresenterKind::kSixel ? "\x1bP" : "\xe2\xa0");
    pty.seen.clear();
    g.End();
    session.Present();
    std::string out = pty.ReadUntil("K");
    if (kind == PresenterKind::kKitty) {
      EXPECT_TRUE(out.starts_with(KittyDelete()));
    }
    // Ending the graphics must detach the overlay from the session's terminal, since the presenter
    // goes out of scope at the end of this round.
    EXPECT_EQ(session.GetTerminal().Overlay(), nullptr);
  }
}

// A terminal that answers no size query (xterm in its default configuration) gets a sixel
// picture sized from the pixels the window-size ioctl gives, as they are when it is drawn.
TEST(TerminalSession, SixelPictureIsSizedByTheIoctlWhenTheQueriesGoUnanswered) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  pty.Resize(80, 25, 484, 329);  // xterm's 6 x 13 font and its 2-pixel inner border
  Console con;
  RealClock clock;
  TerminalSession session(con, clock, OnPty(pty));
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  pty.Type("\x1b[?63;1;2;4;6;9;15;16;22;28c");
  TerminalCapabilities caps = session.QueryCapabilities();
  ASSERT_TRUE(caps.sixel);
  // No reply gave a size, so the picture has to use the pixels of the window: 484 / 80 gives 6 and
  // 329 / 25 gives 13, both rounded down, which drops the border. 24 rows of 13 are 312 pixels, or
  // 52 bands of six.
  EXPECT_EQ(caps.cellWidth, 0);
  TerminalGraphics presenter(session, ChoosePresenter(caps), caps);
  Graphics g(AdapterKind::kVga);
  g.SetOutput(&presenter);
  g.Start();
  g.Line(0, 0, 639, 479);
  session.Present();
  // 80 columns of 6 pixels; 24 rows of 13, in whole six-pixel bands.
  pty.ReadUntil("\x1bP0;1;0q\"1;1;480;312#");
  g.End();
  session.Present();
}

TEST(TerminalSession, WaitingForAKeyOrADelayPresentsTheScreen) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console con;
  RealClock clock;
  TerminalSession session(con, clock, OnPty(pty));
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  con.PutCell(1, 1, 0xC9, 0x1E);
  pty.Type("q");
  // There is no call to Present before this: reading the key has to show the changed cell by
  // itself, even though the key is already waiting.
  EXPECT_EQ(session.GetKeyboard().ReadKey(), 'q');
  pty.ReadUntil("\x1b[38;2;255;255;85;48;2;0;0;170m╔");
  pty.seen.clear();
  con.PutCell(2, 1, 0xBB, 0x1E);
  // A delay of no length still counts as a wait and shows the screen. The neighbouring cell was
  // last painted in 07h, so a colour sequence ending in m is expected directly before the corner.
  clock.Delay(0);
  pty.ReadUntil("m╗");
  // A monochrome text mode is shown in monochrome.
  con.SetTextMode(7);
  con.PutCell(1, 1, 'M', 0x70);
  session.Present();
  pty.ReadUntil("\x1b[7mM");
}

TEST(TerminalSession, ResizeRepaintsTheWholeScreenCentred) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console con;
  con.SetCursorShape(0x2000);
  RealClock clock;
  TerminalSession session(con, clock, OnPty(pty));
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  con.PutCell(1, 1, 'W', 0x07);
  session.Present();
  pty.ReadUntil("W");
  pty.seen.clear();
  pty.Resize(100, 30);
  // Stands in for the signal a terminal sends on a change of size. The session is expected to take
  // up the new size at its next Present.
  std::raise(SIGWINCH);
  session.Present();
  std::string out = pty.ReadUntil("\x1b[3;11H");
  // The picture moves by the new margins, so the old cells are cleared away first; 3;11 is console
  // cell (1, 1) behind margins of 2 and 10.
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(session.GetTerminal().LeftMargin(), 10);
  EXPECT_EQ(session.GetTerminal().TopMargin(), 2);
  pty.seen.clear();
  pty.Resize(60, 20);
  std::raise(SIGWINCH);
  session.Present();
  pty.ReadUntil("at least 80 x 25");
}

TEST(TerminalSession, MonochromeFromNoColorOrTheOption) {
  const char* saved = std::getenv("NO_COLOR");
  // The value is copied because setenv may invalidate the pointer from getenv. From here on the
  // pointer just tells whether the variable was set, so that it can be put back or removed at the
  // end.
  std::string keep = saved ? saved : "";
  ::setenv("NO_COLOR", "1", 1);
  EXPECT_TRUE(TerminalOptionsFromEnvironment(false).mono);
  ::setenv("NO_COLOR", "", 1);  // set but empty does not count
  EXPECT_FALSE(TerminalOptionsFromEnvironment(false).mono);
  EXPECT_TRUE(TerminalOptionsFromEnvironment(true).mono);
  if (saved)
    ::setenv("NO_COLOR", keep.c_str(), 1);
  else
    ::unsetenv("NO_COLOR");
}

// Runs body in a child process holding a session on the pty; returns its wait status.
int InChild(Pty& pty, const std::function<void(TerminalSession&)>& body,
            const std::function<void()>& onceStarted = {}) {
  // Text still in the buffers would be duplicated by the fork and could be printed twice, once by
  // each process.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pty.master);  // the terminal's side is the parent's alone
    // As a freshly started program: what earlier tests in this process left ignored or
    // blocked (the port libraries do so with SIGPIPE) does not carry over.
    for (int sig = 1; sig < NSIG; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) std::signal(sig, SIG_DFL);
    sigset_t nothingBlocked;
    sigemptyset(&nothingBlocked);
    ::sigprocmask(SIG_SETMASK, &nothingBlocked, nullptr);
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);  // crashes below are on purpose
    Console con;
    con.PutCell(1, 1, 'C', 0x1E);
    RealClock clock;
    TerminalSession session(con, clock, OnPty(pty));
    std::string error;
    // Status 100 means that the session could not open and 101 that the body came back without
    // ending the process, so both can be told from the results the tests expect.
    if (!session.Open(error)) ::_exit(100);
    session.Present();
    body(session);
    ::_exit(101);
  }
  int status = 0;
  // The letter C is the child's sign that its session is open and painted. Waiting for it also
  // keeps onceStarted from running too early.
  pty.ReadUntil("C");
  if (onceStarted) onceStarted();
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(TerminalSession, TerminalIsRestoredOnEveryWayOut) {
  struct Case {
    const char* name;
    std::function<void(TerminalSession&)> body;
    // The value -1 marks the real-time signal, whose number is worked out when the result is
    // compared. It is not 0, so it still takes the branch for signals.
    int signal;  // or 0 for an exit
    int exitCode;
  };
  // A body that raises a signal must not come back: if the process survived, InChild would end it
  // with 101 and the check for a signal would fail. The signal must also be the reported cause of
  // death, so a handler may not turn it into an ordinary exit.
  const Case cases[] = {
      {"return", [](TerminalSession& s) { s.Close(); ::_exit(0); }, 0, 0},
      {"exit()", [](TerminalSession&) { std::exit(3); }, 0, 3},
      {"SIGINT", [](TerminalSession&) { std::raise(SIGINT); }, SIGINT, 0},
      {"SIGTERM", [](TerminalSession&) { std::raise(SIGTERM); }, SIGTERM, 0},
      {"SIGHUP", [](TerminalSession&) { std::raise(SIGHUP); }, SIGHUP, 0},
      {"SIGQUIT", [](TerminalSession&) { std::raise(SIGQUIT); }, SIGQUIT, 0},
      {"abort()", [](TerminalSession&) { std::abort(); }, SIGABRT, 0},
      {"SIGBUS", [](TerminalSession&) { std::raise(SIGBUS); }, SIGBUS, 0},
      {"SIGFPE", [](TerminalSession&) { std::raise(SIGFPE); }, SIGFPE, 0},
      {"a real crash", [](TerminalSession&) { *static_cast<volatile int*>(nullptr) = 1; },
       SIGSEGV, 0},
      // Every other signal that ends a process by default.
      {"SIGUSR1", [](TerminalSession&) { std::raise(SIGUSR1); }, SIGUSR1, 0},
      {"SIGUSR2", [](TerminalSession&) { std::raise(SIGUSR2); }, SIGUSR2, 0},
      {"SIGALRM", [](TerminalSession&) { ::alarm(1); ::pause(); }, SIGALRM, 0},
      {"SIGXCPU", [](TerminalSession&) { std::raise(SIGXCPU); }, SIGXCPU, 0},
      {"SIGPIPE", [](TerminalSession&) { std::raise(SIGPIPE); }, SIGPIPE, 0},
      {"SIGVTALRM", [](TerminalSession&) { std::raise(SIGVTALRM); }, SIGVTALRM, 0},
      {"SIGTRAP", [](TerminalSession&) { std::raise(SIGTRAP); }, SIGTRAP, 0},
      {"SIGPROF", [](TerminalSession&) { std::raise(SIGPROF); }, SIGPROF, 0},
      {"SIGSYS", [](TerminalSession&) { std::raise(SIGSYS); }, SIGSYS, 0},
      {"SIGIO", [](TerminalSession&) { std::raise(SIGIO); }, SIGIO, 0},
      {"a real-time signal", [](TerminalSession&) { std::raise(SIGRTMIN + 3); }, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
    int status = InChild(pty, c.body);
    if (c.signal) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.signal == -1 ? SIGRTMIN + 3 : c.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    }
    termios after{};
    // The parent still holds the slave open, so the terminal outlives the child and shows the
    // modes the child left behind.
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(SameModes(before, after));
    std::string out = pty.ReadUntil(Terminal::kLeaveSequence);
    EXPECT_TRUE(out.ends_with(Terminal::kLeaveSequence));
  }
}

// Every signal that ends the program writes the work prepared for a crash (contents and
// places made ready before) from its handler, as a new private file, after restoring the
// terminal, and says on stderr where it went.
TEST(TerminalSession, EverySignalThatEndsTheProgramKeepsThePreparedWork) {
  const std::pair<const char*, int> signals[] = {
      {"abort()", SIGABRT}, {"a real crash", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGFPE", SIGFPE},
      {"SIGILL", SIGILL},   {"SIGTRAP", SIGTRAP},      {"SIGSYS", SIGSYS}, {"SIGPIPE", SIGPIPE},
      {"SIGALRM", SIGALRM}, {"SIGUSR1", SIGUSR1},      {"SIGUSR2", SIGUSR2},
      {"SIGXCPU", SIGXCPU}, {"SIGVTALRM", SIGVTALRM},  {"SIGPROF", SIGPROF}, {"SIGIO", SIGIO}};
  // mkdtemp replaces the X characters in place, so the string must be writable and holds the real
  // name of the directory just after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "talvo-kept-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string target = (dir / "kept").string(), said = (dir / "stderr").string();
  const std::string work(3000, 'w');
  for (const auto& [name, sig] : signals) {
    SCOPED_TRACE(name);
    // A file left from the previous signal would let the next round pass without anything having
    // been written.
    std::filesystem::remove(target);
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
    const int crash = sig;
    const int status = InChild(pty, [&](TerminalSession& s) {
      ::dup2(::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      // Static, because the session is handed its address and the signal handler uses it at the
      // moment of the crash; it must not end with the lambda.
      static PreparedFile kept;
      // A first place that cannot be: the next one is taken.
      kept.Prepare({(dir / "missing" / "kept").string(), target}, work.data(), work.size());
      s.SetKeptWork(&kept);
      // The first two signals are brought about as a program would meet them, by a bad write and
      // by abort; the others are raised.
      if (crash == SIGSEGV) *static_cast<volatile int*>(nullptr) = 1;
      if (crash == SIGABRT) std::abort();
      std::raise(crash);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(SameModes(before, after));
    EXPECT_TRUE(pty.ReadUntil(Terminal::kLeaveSequence).ends_with(Terminal::kLeaveSequence));
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), work);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The file may be read and written by its owner alone, since it holds unsaved work.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::ifstream err(said);
    // The message names the second place, which proves that the first, in a directory that does
    // not exist, was passed over.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}),
              "talvo: the unsaved changes were kept in " + target + "\n");
  }
  std::filesystem::remove_all(dir);
}

TEST(TerminalSession, EndOfInputEndsTheProgram) {
  // The user's terminal goes away while the program waits for a key: no key can come, so the
  // program must end rather than spin or hang.
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  int status = InChild(
      pty,
      [](TerminalSession& s) {
        ::dup2(::open("/dev/null", O_WRONLY), 2);  // its last words are expected
        s.GetKeyboard().ReadKey();
      },
      [&] {
        ::close(pty.master);
        // Marks the descriptor as closed, so that the destructor does not close the same number
        // again. The child closed its own copy at the start; had it kept one, the terminal would
        // not have gone away for it.
        pty.master = -1;
      });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Asked to end while it waits for a key (the usual case), the program keeps its work first
// (the hook runs on the program's own thread, at its wait), then restores the terminal and
// ends of the signal. Without a hook the signal ends it at once, as before.
TEST(TerminalSession, RequestToEndRunsTheEndingHookAtTheWaitThenEnds) {
  // The hook runs in the child, whose memory the parent cannot see, so a file carries the news.
  // The process number keeps test runs side by side from sharing it.
  const std::string marker =
      (std::filesystem::temp_directory_path() / ("talvo-hook-" + std::to_string(::getpid())))
          .string();
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    ::unlink(marker.c_str());
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
    pid_t child = 0;
    std::fflush(nullptr);
    // Forks here and not through InChild, because the signal has to come from outside while the
    // child sits in ReadKey.
    child = ::fork();
    if (child == 0) {
      ::close(pty.master);
      rlimit none{0, 0};
      ::setrlimit(RLIMIT_CORE, &none);
      Console con;
      con.PutCell(1, 1, 'W', 0x1E);
      RealClock clock;
      TerminalSession session(con, clock, OnPty(pty));
      std::string error;
      if (!session.Open(error)) ::_exit(100);
      // The hook sees the terminal still in the program's modes, and may wait (a save
      // beeps): the wait does not end the program from inside the hook.
      session.SetEndingHook([&] {
        clock.Delay(1);
        int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT, 0644);
        ::close(fd);
      });
      session.Present();
      session.GetKeyboard().ReadKey();
      ::_exit(101);  // a key came instead of the signal
    }
    pty.ReadUntil("W");
    ::usleep(50000);  // into its wait for a key
    ::kill(child, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The child must die of the signal itself and not exit with a status, so that whoever started
    // the program sees why it ended.
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(::access(marker.c_str(), F_OK), 0) << "the hook did not run";
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(SameModes(before, after));
    std::string out = pty.ReadUntil(Terminal::kLeaveSequence);
    EXPECT_TRUE(out.ends_with(Terminal::kLeaveSequence));
  }
  ::unlink(marker.c_str());
}

// A hook that never ends does not keep the program alive: a second request ends it at once.
TEST(TerminalSession, SecondRequestToEndEndsAtOnce) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pty.master);
    Console con;
    con.PutCell(1, 1, 'S', 0x1E);
    RealClock clock;
    TerminalSession session(con, clock, OnPty(pty));
    std::string error;
    if (!session.Open(error)) ::_exit(100);
    session.SetEndingHook([] {
      // pause returns after each handled signal, so the loop is needed to make the hook truly
      // endless.
      for (;;) ::pause();
    });
    session.Present();
    session.GetKeyboard().ReadKey();
    ::_exit(101);
  }
  pty.ReadUntil("S");
  ::usleep(50000);
  ::kill(child, SIGTERM);
  ::usleep(100000);
  // The time is taken after the first request has had 100 ms to enter the hook, so it measures how
  // fast the second one works. The limit of 3 seconds leaves room for a slow machine.
  const auto sent = std::chrono::steady_clock::now();
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3));
  pty.ReadUntil(Terminal::kLeaveSequence);
}

// While the "too small" notice covers the screen, keys typed are held: the program sees
// them only once the screen can be seen again.
TEST(TerminalSession, KeysWaitWhileTheTerminalIsTooSmall) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console con;
  RealClock clock;
  TerminalSession session(con, clock, OnPty(pty));
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  session.Present();
  pty.Resize(60, 20);
  std::raise(SIGWINCH);
  session.Present();
  pty.ReadUntil("at least 80 x 25");
  pty.Type("y");
  // Asks for about 100 ms, so the key has had time to arrive and must have been held back, not
  // just missed.
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(session.GetKeyboard().KeyPressed());
    ::usleep(5000);
  }
  pty.Resize(80, 25);
  std::raise(SIGWINCH);
  bool pressed = false;
  // No Present is called after the terminal has grown: asking for a key must itself notice the new
  // size and release the held key. The loop allows about a second for that.
  for (int i = 0; i < 200 && !pressed; ++i) {
    pressed = session.GetKeyboard().KeyPressed();
    if (!pressed) ::usleep(5000);
  }
  ASSERT_TRUE(pressed);
  EXPECT_EQ(session.GetKeyboard().ReadKey(), 'y');
}

// Starts a program on the pty that shows mark, raises SIGTSTP, then ends with status 0 once
// it reads an "x". detach runs first in the child and decides whether the stop can happen.
pid_t StopInChild(Pty& pty, char mark, void (*detach)()) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pty.master);
    // Must come before the session opens and the stop is raised, because the process group the
    // child is in then decides whether the system carries out or discards the stop.
    detach();
    Console con;
    con.PutCell(1, 1, static_cast<std::uint8_t>(mark), 0x07);
    RealClock clock;
    TerminalSession session(con, clock, OnPty(pty));
    std::string error;
    if (!session.Open(error)) ::_exit(100);
    session.Present();
    // The session's handling is expected to give the terminal back before the process stops, and
    // to take it again afterwards, whether or not a stop took place.
    std::raise(SIGTSTP);
    // Continued, or never stopped: the screen comes back when the program next waits.
    std::uint8_t key = session.GetKeyboard().ReadKey();
    session.Close();
    ::_exit(key == 'x' ? 0 : 102);
  }
  return pid;
}

TEST(TerminalSession, StoppedProgramGivesTheTerminalBackAndTakesItAgainWhenContinued) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  // A group of its own whose parent is in the session, so that the stop is not discarded
  // when the tests themselves run in an orphaned group.
  pid_t pid = StopInChild(pty, 'S', [] { ::setpgid(0, 0); });
  pty.ReadUntil("S");
  int status = 0;
  // WUNTRACED makes waitpid report a child that has stopped; without it the call would wait for an
  // end that does not come.
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  termios stopped{};
  ASSERT_EQ(::tcgetattr(pty.slave, &stopped), 0);
  EXPECT_TRUE(SameModes(before, stopped));
  EXPECT_TRUE(pty.ReadUntil(Terminal::kLeaveSequence).ends_with(Terminal::kLeaveSequence));
  // The child is stopped and writes nothing now, so clearing loses no output, and what follows has
  // to begin with the enter sequence.
  pty.seen.clear();
  ::kill(pid, SIGCONT);
  std::string out = pty.ReadUntil("S");  // repainted in full
  EXPECT_TRUE(out.starts_with(Terminal::kEnterSequence));
  termios raw{};
  ASSERT_EQ(::tcgetattr(pty.slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & ICANON, 0u);
  pty.Type("x");
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(SameModes(before, after));
}

TEST(TerminalSession, StopThatTheSystemDiscardsLeavesTheProgramOnItsScreen) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  // A new session: its group is orphaned, so the stop signal is discarded.
  pid_t pid = StopInChild(pty, 'D', [] { ::setsid(); });
  // The program gave the terminal back, found it was not stopped, and took it again.
  std::string out = pty.ReadUntil(Terminal::kLeaveSequence);
  std::size_t left = out.find(Terminal::kLeaveSequence);
  ASSERT_NE(left, std::string::npos);
  // Unlike a stopped child, this one runs on and may already have written its next screen. So just
  // the part up to the end of the leave sequence is dropped; clearing everything could lose the
  // start of the repaint.
  pty.seen.erase(0, left + Terminal::kLeaveSequence.size());
  out = pty.ReadUntil("D");  // repainted in full
  EXPECT_TRUE(out.starts_with(Terminal::kEnterSequence));
  termios raw{};
  ASSERT_EQ(::tcgetattr(pty.slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & ICANON, 0u);
  pty.Type("x");
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace talvo
