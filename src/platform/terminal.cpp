#include "platform/terminal.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/cp437.h"

namespace talvo {

namespace {

struct Rgb {
  int r, g, b;
};

// The 16 colours of a VGA text screen.
constexpr std::array<Rgb, 16> kVga = {{{0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00},
                                      {0x00, 0xAA, 0xAA}, {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA},
                                      {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55},
                                      {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                                      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55},
                                      {0xFF, 0xFF, 0xFF}}};

// The nearest entries of the xterm 256-colour palette, taken from its 6x6x6 cube (levels 0,
// 95, 135, 175, 215, 255) and its grey ramp (8 + 10n), never from the first 16, which users
// re-theme: AAh is nearest 175, 55h nearest 95; the two greys are nearer the ramp (168, 88).
constexpr std::array<int, 16> kXterm256 = {16, 19, 34, 37, 124, 127, 130, 248,
                                           240, 63, 83, 87, 203, 207, 227, 231};

// ANSI numbers colours red=1, green=2, blue=4; the PC blue=1, green=2, red=4.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A run of unchanged cells this short is cheaper to write again than to move over.
constexpr int kMaxRewrite = 4;

// A blank tty in the default colours with the cursor home: where a full frame starts, so
// that the margins of a larger tty are blank; the notice also hides the cursor.
constexpr std::string_view kClearInDefaultColours =
    esc::Join<esc::kResetAttributes, esc::kCursorHome, esc::kEraseScreen>;
constexpr std::string_view kClearHidden =
    esc::Join<esc::kResetAttributes, esc::kHideCursor, esc::kCursorHome, esc::kEraseScreen>;

}  // namespace

namespace {

// Numbers separated by ';'; false when anything else is there.
bool SplitNumbers(std::string_view text, std::vector<int>& out) {
  out.clear();
  std::size_t pos = 0;
  for (;;) {
    std::size_t end = text.find(';', pos);
    std::string_view part = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (part.empty() || part.size() > 6) return false;
    int n = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    out.push_back(n);
    if (end == std::string_view::npos) return true;
    pos = end + 1;
  }
}

}  // namespace

bool TerminalCapabilities::Take(const TerminalReply& reply) {
  std::vector<int> n;
  switch (reply.kind) {
    case TerminalReply::Kind::kApc: {
      // "G" then the keys of the query, ';', and "OK" or an error.
      std::string_view body = reply.body;
      std::size_t semi = body.find(';');
      if (body.empty() || body[0] != 'G' || semi == std::string_view::npos) break;
      std::string_view keys = body.substr(1, semi - 1);
      bool ours = false;
      std::size_t pos = 0;
      for (;;) {
        std::size_t end = keys.find(',', pos);
        if (keys.substr(pos, end == std::string_view::npos ? end : end - pos) ==
            "i=" + std::to_string(kKittyQueryId))
          ours = true;
        if (end == std::string_view::npos) break;
        pos = end + 1;
      }
      if (ours) kittyGraphics = body.substr(semi + 1) == "OK";
      break;
    }
    case TerminalReply::Kind::kDeviceAttributes:
      answered = true;
      // "?class;feature;feature...": sixel graphics is feature 4.
      if (SplitNumbers(std::string_view(reply.body).substr(1), n))
        for (std::size_t i = 1; i < n.size(); ++i) sixel = sixel || n[i] == 4;
      break;
    case TerminalReply::Kind::kWindowReport:
      if (!SplitNumbers(reply.body, n) || n.size() != 3 || n[1] <= 0 || n[2] <= 0) break;
      if (n[0] == 6) cellHeight = n[1], cellWidth = n[2];
      if (n[0] == 4) windowHeight = n[1], windowWidth = n[2];
      if (n[0] == 8) textRows = n[1], textColumns = n[2];
      break;
    default:
      break;
  }
  // A terminal that gives no cell size may still give both sizes of its text area.
  if (answered && cellWidth == 0 && windowWidth > 0 && textColumns > 0 && textRows > 0) {
    cellWidth = windowWidth / textColumns;
    cellHeight = windowHeight / textRows;
  }
  return answered;
}

void TerminalCapabilities::CellSize(int& width, int& height) const {
  if (cellWidth > 0 && cellHeight > 0) {
    width = cellWidth, height = cellHeight;
    return;
  }
  // The ioctl's pixels may take in the terminal's inner border (xterm: 2 pixels a side);
  // whole pixels of a cell leave it out.
  if (tty.columns > 0 && tty.rows > 0 && tty.width >= tty.columns && tty.height >= tty.rows) {
    width = tty.width / tty.columns, height = tty.height / tty.rows;
    return;
  }
  width = height = 0;
}

ColourDepth ColourDepthFor(std::string_view term, std::string_view colorterm) {
  if (colorterm == "truecolor" || colorterm == "24bit") return ColourDepth::kTrueColour;
  if (Contains(term, "256color")) return ColourDepth::k256;
  return ColourDepth::kAnsi16;
}

void Terminal::Resize(int columns, int rows) {
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  Invalidate();
}

void Terminal::Invalidate() {
  valid_ = false;
  noticeShown_ = false;
  styleKnown_ = false;
  cursorX_ = cursorY_ = 0;
  cursor_ = CursorState::kUnknown;
}

Terminal::Style Terminal::StyleOf(std::uint8_t attr, bool mono) const {
  Style s;
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  s.blink = (attr & 0x80) != 0;
  if (mono) {
    if ((attr & 0x77) == 0) return Style{};  // shows nothing (see GlyphOf)
    // As on a monochrome adapter: intensity is bold, foreground 1 on black underlines; any
    // background is shown inverse (70h is the inverse attribute).
    s.bold = (fg & 0x08) != 0;
    if (bg != 0)
      s.inverse = true;
    else
      s.underline = (fg & 0x07) == 1;
    return s;
  }
  s.bg = bg;
  if (depth_ == ColourDepth::kAnsi16) {
    // Eight colours; brightness is bold.
    s.fg = fg & 0x07;
    s.bold = fg >= 8;
  } else {
    s.fg = fg;
  }
  return s;
}

std::string_view Terminal::GlyphOf(std::uint8_t ch, std::uint8_t attr, bool mono) const {
  // Monochrome adapters show nothing for black on black (00h, 08h, 80h, 88h).
  if (mono && (attr & 0x77) == 0) return " ";
  return Cp437Utf8(ch);
}

void Terminal::AppendColour(std::string& params, int colour, bool background) const {
  if (!params.empty()) params += ';';
  switch (depth_) {
    case ColourDepth::kTrueColour: {
      const Rgb& c = kVga[colour];
      params += background ? "48;2;" : "38;2;";
      AppendNumber(params, c.r);
      params += ';';
      AppendNumber(params, c.g);
      params += ';';
      AppendNumber(params, c.b);
      break;
    }
    case ColourDepth::k256:
      params += background ? "48;5;" : "38;5;";
      AppendNumber(params, kXterm256[colour]);
      break;
    case ColourDepth::kAnsi16:
      AppendNumber(params, (background ? 40 : 30) + kAnsiOfPc[colour & 7]);
      break;
  }
}

void Terminal::SetStyle(std::string& out, const Style& next) {
  if (styleKnown_ && next == style_) return;
  std::string params;
  Style from = style_;
  // Turning an attribute off, or going back to a default colour, is a reset and a fresh
  // start; everything else adds only what differs.
  bool reset = !styleKnown_ || (from.bold && !next.bold) || (from.underline && !next.underline) ||
               (from.blink && !next.blink) || (from.inverse && !next.inverse) ||
               (from.fg >= 0 && next.fg < 0) || (from.bg >= 0 && next.bg < 0);
  if (reset) {
    params = "0";
    from = Style{};
  }
  auto flag = [&](bool was, bool now, const char* code) {
    if (now && !was) {
      if (!params.empty()) params += ';';
      params += code;
    }
  };
  flag(from.bold, next.bold, "1");
  flag(from.underline, next.underline, "4");
  flag(from.blink, next.blink, "5");
  flag(from.inverse, next.inverse, "7");
  if (next.fg >= 0 && next.fg != from.fg) AppendColour(params, next.fg, false);
  if (next.bg >= 0 && next.bg != from.bg) AppendColour(params, next.bg, true);
  out += esc::kCsi;
  out += params;
  out += esc::kGraphicRendition;
  style_ = next;
  styleKnown_ = true;
}

std::string Terminal::CursorMove(int x, int y) const {
  // Absolute: CSI row;col H, with the parameters that default to 1 left out.
  std::string best(esc::kCsi);
  if (x != 1 || y != 1) {
    AppendNumber(best, y);
    if (x != 1) {
      best += ';';
      AppendNumber(best, x);
    }
  }
  best += esc::kCursorPosition;
  if (cursorX_ == 0) return best;

  // Relative: a vertical and a horizontal part, each the shortest of its kind. A line feed
  // moves straight down because the tty's output processing is off.
  std::string rel;
  int dy = y - cursorY_;
  if (dy == 1) {
    rel += '\n';
  } else if (dy != 0) {
    rel += esc::kCsi;
    if (dy > 1 || dy < -1) AppendNumber(rel, dy > 0 ? dy : -dy);
    rel += dy > 0 ? esc::kCursorDown : esc::kCursorUp;
  }
  int dx = x - cursorX_;
  if (dx != 0) {
    std::string h;
    if (x == 1) {
      h = "\r";
    } else if (dx < 0 && dx >= -3) {
      h.assign(static_cast<std::size_t>(-dx), '\b');
    } else {
      h = esc::kCsi;
      if (dx > 1 || dx < -1) AppendNumber(h, dx > 0 ? dx : -dx);
      h += dx > 0 ? esc::kCursorForward : esc::kCursorBack;
      // From the left edge: CR and a forward move can be shorter than a long move back.
      std::string fromEdge = "\r";
      fromEdge += esc::kCsi;
      if (x - 1 > 1) AppendNumber(fromEdge, x - 1);
      fromEdge += esc::kCursorForward;
      if (fromEdge.size() < h.size()) h = fromEdge;
    }
    rel += h;
  }
  return rel.size() < best.size() ? rel : best;
}

std::string Terminal::SmallNotice() const {
  return "TALVO needs a terminal of at least 80 x 25 characters; this one is " +
         std::to_string(columns_) + " x " + std::to_string(rows_) + ". Please enlarge it.";
}

std::string Terminal::RenderNotice() {
  std::string out(kClearHidden);
  // Word-wrapped to the tty's width, as many lines as fit.
  std::string text = SmallNotice();
  int row = 1;
  std::size_t pos = 0;
  while (pos < text.size() && row <= rows_ && columns_ > 0) {
    std::size_t width = static_cast<std::size_t>(columns_);
    std::size_t end = pos + width;
    if (end >= text.size()) {
      end = text.size();
    } else {
      std::size_t space = text.rfind(' ', end);
      if (space != std::string::npos && space > pos) end = space;
    }
    if (row > 1) out += "\r\n";
    out.append(text, pos, end - pos);
    pos = end;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    ++row;
  }
  style_ = Style{};
  styleKnown_ = true;
  cursorX_ = cursorY_ = 0;
  cursor_ = CursorState::kHidden;
  noticeShown_ = true;
  valid_ = false;  // the screen is painted afresh once the tty is large enough
  return out;
}

void Terminal::SetOverlay(ImageOverlay* overlay) {
  if (overlay == overlay_) return;
  if (overlay_ != nullptr) {
    if (overlayShown_) pendingRemoval_ += overlay_->Removal();
    // The picture covered cells the terminal no longer knows: all of them are written again.
    Invalidate();
  }
  overlay_ = overlay;
  overlayShown_ = false;
}

std::string Terminal::Render(const Console& console, bool mono) {
  std::string removal = std::move(pendingRemoval_);
  pendingRemoval_.clear();
  if (TooSmall()) {
    overlayShown_ = false;
    return removal + (noticeShown_ ? std::string() : RenderNotice());
  }

  const ScreenMemory& mem = console.Memory();
  std::string body;
  bool full = !valid_ || mono != shownMono_;
  if (full) {
    body = kClearInDefaultColours;
    style_ = Style{};
    styleKnown_ = true;
    cursorX_ = cursorY_ = 1;
  }
  const int left = LeftMargin(), top = TopMargin();
  constexpr std::size_t kRowBytes = kScreenColumns * 2;
  for (int row = 0; row < kScreenRows; ++row) {
    std::size_t rowStart = static_cast<std::size_t>(row) * kRowBytes;
    if (!full && std::memcmp(&mem[rowStart], &shown_[rowStart], kRowBytes) == 0) continue;
    for (int col = 0; col < kScreenColumns; ++col) {
      int i = (row * kScreenColumns + col) * 2;
      if (!full && mem[i] == shown_[i] && mem[i + 1] == shown_[i + 1]) continue;
      int x = left + col + 1, y = top + row + 1;
      if (cursorX_ != x || cursorY_ != y) {
        std::string move = CursorMove(x, y);
        // Writing a few unchanged cells again can be cheaper than moving over them.
        int gap = x - cursorX_;
        if (cursorY_ == y && gap > 0 && gap <= kMaxRewrite && gap <= col) {
          std::string rewrite;
          bool same = styleKnown_;
          for (int c = col - gap; c < col && same; ++c) {
            int j = (row * kScreenColumns + c) * 2;
            same = StyleOf(mem[j + 1], mono) == style_;
            rewrite += GlyphOf(mem[j], mem[j + 1], mono);
          }
          if (same && rewrite.size() <= move.size()) move = rewrite;
        }
        body += move;
      }
      SetStyle(body, StyleOf(mem[i + 1], mono));
      body += GlyphOf(mem[i], mem[i + 1], mono);
      // At the tty's last column the cursor stays or waits to wrap: not known any more.
      if (x >= columns_)
        cursorX_ = cursorY_ = 0;
      else
        cursorX_ = x + 1, cursorY_ = y;
    }
  }
  std::memcpy(shown_.data(), mem.data(), mem.size());
  valid_ = true;
  shownMono_ = mono;

  std::string out = std::move(removal);
  bool drawOverlay =
      overlay_ != nullptr && (!overlayShown_ || !body.empty() || overlay_->Changed());
  // The cursor is hidden while cells and pictures are written, so that it does not run
  // across them.
  if ((!body.empty() || drawOverlay) && cursor_ != CursorState::kHidden) {
    out += esc::kHideCursor;
    cursor_ = CursorState::kHidden;
  }
  out += body;
  if (drawOverlay) {
    overlay_->Draw(out, OverlayPlace{left + 1, top + 1});
    overlayShown_ = true;
    cursorX_ = cursorY_ = 0;
    styleKnown_ = false;
  }
  int cc = console.CursorColumn(), cr = console.CursorRow();
  bool want = overlay_ == nullptr && console.CursorVisible() && cc >= 1 && cc <= kScreenColumns && cr >= 1 &&
              cr <= kScreenRows;
  if (want) {
    int x = left + cc, y = top + cr;
    if (cursorX_ != x || cursorY_ != y) {
      out += CursorMove(x, y);
      cursorX_ = x;
      cursorY_ = y;
    }
    if (cursor_ != CursorState::kShown) {
      out += esc::kShowCursor;
      cursor_ = CursorState::kShown;
    }
  } else if (cursor_ != CursorState::kHidden) {
    out += esc::kHideCursor;
    cursor_ = CursorState::kHidden;
  }
  return out;
}

}  // namespace talvo
