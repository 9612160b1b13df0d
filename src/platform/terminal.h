// Presents the console on a character terminal. Pure: it turns the 80 x 25 cells and the
// cursor into the escape output for what changed since the last frame, remembering what it
// sent (cells, attributes, cursor) so that each frame costs only its changes. The tty itself
// (raw mode, writes, signals) is in terminal_keyboard.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/escapes.h"
#include "platform/keys.h"

namespace talvo {

// Where the 80 x 25 screen lies on the tty (it is centred on a larger one).
struct OverlayPlace {
  int left = 1, top = 1;  // the tty cell, 1-based, of the screen's top-left corner
};

// A picture drawn over the cells (a graph in kitty or sixel graphics, or in text). The
// terminal calls it after each frame that wrote cells, so that the picture stays on top, and
// keeps the text cursor hidden while it shows.
class ImageOverlay {
 public:
  virtual ~ImageOverlay() = default;
  // Appends the output that shows the picture. It may move the cursor and change the
  // colours; the terminal knows neither afterwards.
  virtual void Draw(std::string& out, const OverlayPlace& place) = 0;
  // What takes the picture off the tty when the overlay is removed, before every cell is
  // written again (kitty images live apart from the cells and must be deleted; pictures
  // made of cells or sixels are covered by the repaint and need nothing).
  virtual std::string Removal() const { return {}; }
  // True when the picture changed since it was last drawn: the next frame draws it again.
  virtual bool Changed() const { return false; }
};

// The tty's size as the window-size ioctl gives it: cells, and pixels where the terminal
// fills them in (0 where it does not).
struct TtySize {
  int columns = 0, rows = 0;
  int width = 0, height = 0;
};

// What the terminal answered to the capability query. Pure: fed the replies one by one.
struct TerminalCapabilities {
  bool answered = false;       // the device attributes came, which every terminal sends last
  bool kittyGraphics = false;  // the kitty graphics query was answered OK
  bool sixel = false;          // the device attributes list sixel graphics (4)
  int cellWidth = 0, cellHeight = 0;      // pixels; 0 while unknown
  int windowWidth = 0, windowHeight = 0;  // the text area in pixels; 0 while unknown
  int textColumns = 0, textRows = 0;      // the text area in cells; 0 while unknown
  // What the window-size ioctl says, for a terminal that answers no size query (xterm
  // in its default configuration answers none, but fills in the pixels).
  TtySize tty;

  // Takes one reply. True once the query is complete (the device attributes are in).
  bool Take(const TerminalReply& reply);
  // The cell size in pixels: as the terminal answered, else the ioctl's pixels over its
  // cells; 0 x 0 when neither gives one.
  void CellSize(int& width, int& height) const;
};

// The image id of the kitty graphics query; its answer names it.
inline constexpr int kKittyQueryId = 31;
// The kitty query: image 31 (kKittyQueryId), one pixel of RGB sent directly, only asked about.
inline constexpr std::string_view kKittyQueryImage = "i=31,s=1,v=1,a=q,t=d,f=24;AAAA";
// Asks, in this order: kitty graphics (a one-pixel query image that is never stored), the
// cell size, the text area in pixels and in cells, and the primary device attributes last.
// Terminals answer in order, and every terminal answers the last, so its answer ends the
// wait; a terminal that does not know a query ignores it.
inline constexpr std::string_view kCapabilityQuery =
    esc::Join<esc::kKittyGraphics, kKittyQueryImage, esc::kStringTerminator,
              esc::kQueryCellPixels, esc::kQueryWindowPixels, esc::kQueryTextCells,
              esc::kQueryDeviceAttributes>;
// How long to wait for the answers before taking the terminal as one that gives none.
inline constexpr int kCapabilityWaitMs = 200;

// How many colours the terminal takes: the 16 ANSI ones (bright by bold), the 256-colour
// palette, or 24-bit colour.
enum class ColourDepth { kAnsi16, k256, kTrueColour };

// From $TERM and $COLORTERM: "truecolor"/"24bit" -> true colour, a TERM with "256color" ->
// 256 colours, else 16.
ColourDepth ColourDepthFor(std::string_view term, std::string_view colorterm);

class Terminal {
 public:
  // Enters the alternate screen, turns off auto-wrap and the cursor, marks pastes, clears.
  static constexpr std::string_view kEnterSequence =
      esc::Join<esc::kEnterAlternateScreen, esc::kAutoWrapOff, esc::kHideCursor,
                esc::kBracketedPasteOn, esc::kResetAttributes, esc::kCursorHome,
                esc::kEraseScreen>;
  // Undoes all of it, leaving the user's screen as it was before.
  static constexpr std::string_view kLeaveSequence =
      esc::Join<esc::kResetAttributes, esc::kBracketedPasteOff, esc::kAutoWrapOn,
                esc::kShowCursor, esc::kLeaveAlternateScreen>;

  explicit Terminal(ColourDepth depth = ColourDepth::kTrueColour) : depth_(depth) {}

  // The tty's size in cells; a change repaints everything on the next frame.
  void Resize(int columns, int rows);
  // The tty's contents are no longer what was sent (resized, stopped and continued,
  // written by someone else): the next frame repaints everything.
  void Invalidate();

  // The escape output that makes the tty show the console: its cells, and its cursor when
  // visible. Monochrome maps attributes as a monochrome display adapter does. Empty when
  // nothing changed.
  std::string Render(const Console& console, bool mono);

  // Puts a picture over the cells from the next frame on, or (nullptr) takes it away: the
  // next frame then removes it and writes every cell again. The overlay must live until it
  // is replaced or removed.
  void SetOverlay(ImageOverlay* overlay);
  ImageOverlay* Overlay() const { return overlay_; }

  bool TooSmall() const { return columns_ < kScreenColumns || rows_ < kScreenRows; }
  // Cells left of and above the screen when the tty is larger (it is centred).
  int LeftMargin() const { return TooSmall() ? 0 : (columns_ - kScreenColumns) / 2; }
  int TopMargin() const { return TooSmall() ? 0 : (rows_ - kScreenRows) / 2; }
  // The text shown while the tty is too small.
  std::string SmallNotice() const;

 private:
  struct Style {
    int fg = -1, bg = -1;  // PC colour 0-15, or -1 for the terminal's default
    bool bold = false, underline = false, blink = false, inverse = false;
    bool operator==(const Style&) const = default;
  };
  enum class CursorState { kUnknown, kHidden, kShown };

  Style StyleOf(std::uint8_t attr, bool mono) const;
  std::string_view GlyphOf(std::uint8_t ch, std::uint8_t attr, bool mono) const;
  void SetStyle(std::string& out, const Style& next);
  void AppendColour(std::string& params, int colour, bool background) const;
  std::string CursorMove(int x, int y) const;
  std::string RenderNotice();

  ColourDepth depth_;
  int columns_ = kScreenColumns, rows_ = kScreenRows;
  bool valid_ = false;      // shown_ is what the tty holds
  bool noticeShown_ = false;
  bool shownMono_ = false;
  ScreenMemory shown_{};
  int cursorX_ = 0, cursorY_ = 0;  // the tty's cursor, 1-based; 0 when not known
  bool styleKnown_ = false;
  Style style_;
  CursorState cursor_ = CursorState::kUnknown;
  ImageOverlay* overlay_ = nullptr;
  bool overlayShown_ = false;
  std::string pendingRemoval_;  // written at the start of the next frame
};

}  // namespace talvo
