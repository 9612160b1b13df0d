/*
 * Turns the graphics framebuffer into terminal output in one of three forms: a PNG sent by the
 * kitty protocol, a sixel image, or coloured braille characters with the drawn texts as real
 * characters. The builder functions only return strings and keep no state. TerminalGraphics ties
 * them to a session: Begin registers it as the session's overlay, Draw appends the form chosen by
 * its kind, and End unregisters it. It remembers the picture version last drawn, which tells
 * Changed whether there is news and lets kitty place an image again without resending it.
 */
#include "platform/graphics_present.h"

#include <algorithm>
#include <array>

#include "platform/escapes.h"
#include "platform/terminal_keyboard.h"

namespace talvo {

namespace {

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and writes them as four 6-bit characters, with = for the bytes
// lacking at the end. The single byte 0x4D gives 19, 16 and two pads: TQ==.
std::string Base64(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[v & 63] : '=';
  }
  return out;
}

// The terminal takes the row before the column, the reverse of OverlayPlace's order of left and
// top.
std::string MoveTo(const OverlayPlace& place) {
  return std::string(esc::kCsi) + std::to_string(place.top) + ";" + std::to_string(place.left) +
         esc::kCursorPosition;
}

// Writes at most three bytes, enough up to 0xFFFF; the braille characters passed here lie between
// 0x2801 and 0x28FF. 0x2801 becomes E2 A0 81.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The colour index a pixel shows as (Hercules shows every colour but black as white).
std::uint8_t Shown(const Framebuffer& fb, int x, int y) {
  std::uint8_t c = fb.At(x, y) & 0x0F;
  return fb.mono && c != 0 ? 15 : c;
}

}  // namespace

std::optional<PresenterKind> PresenterKindFromName(std::string_view name) {
  if (name == "kitty") return PresenterKind::kKitty;
  if (name == "sixel") return PresenterKind::kSixel;
  if (name == "text") return PresenterKind::kText;
  return std::nullopt;
}

std::string_view PresenterKindName(PresenterKind kind) {
  switch (kind) {
    case PresenterKind::kKitty: return "kitty";
    case PresenterKind::kSixel: return "sixel";
    case PresenterKind::kText: return "text";
  }
  return "";
}

// A forced kind wins even if the terminal does not report it. Otherwise kitty goes before sixel,
// and text is the fallback that needs neither.
PresenterKind ChoosePresenter(const TerminalCapabilities& caps,
                              std::optional<PresenterKind> forced) {
  if (forced) return *forced;
  if (caps.kittyGraphics) return PresenterKind::kKitty;
  if (caps.sixel) return PresenterKind::kSixel;
  return PresenterKind::kText;
}

Framebuffer ScaleFramebuffer(const Framebuffer& fb, int width, int height) {
  Framebuffer out;
  out.width = std::max(width, 0);
  out.height = std::max(height, 0);
  out.mono = fb.mono;
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  if (fb.width <= 0 || fb.height <= 0) return out;
  // Each pixel takes the colour most of the source pixels under it have, black only where
  // all are: picking one source pixel would drop whole rows of one-pixel lines.
  auto from = [](int i, int source, int scaled) {
    // Multiplies in 64 bits so that large sizes do not overflow. Shrinking 350 rows to 200, output
    // row 1 covers source rows 1 and 2, as from gives 1 and then 3.
    return static_cast<int>(static_cast<std::int64_t>(i) * source / scaled);
  };
  for (int y = 0; y < out.height; ++y) {
    const int sy0 = from(y, fb.height, out.height);
    // When enlarging, both ends can fall on the same source row; the extra 1 keeps at least one
    // row to count.
    const int sy1 = std::max(from(y + 1, fb.height, out.height), sy0 + 1);
    for (int x = 0; x < out.width; ++x) {
      const int sx0 = from(x, fb.width, out.width);
      const int sx1 = std::max(from(x + 1, fb.width, out.width), sx0 + 1);
      std::array<int, 16> count{};
      for (int sy = sy0; sy < sy1; ++sy)
        for (int sx = sx0; sx < sx1; ++sx) ++count[fb.At(sx, sy) & 0x0F];
      // Black is left out of the vote, so one coloured pixel beats any number of black ones. Among
      // equal counts the lowest index wins.
      std::uint8_t colour = 0;
      for (std::uint8_t c = 1; c < 16; ++c)
        if (count[c] > 0 && (colour == 0 || count[c] > count[colour])) colour = c;
      out.pixels[static_cast<std::size_t>(y) * out.width + x] = colour;
    }
  }
  return out;
}

std::string KittyTransmit(const Framebuffer& fb, const OverlayPlace& place) {
  std::string data = Base64(EncodePng(fb));
  // The protocol allows at most 4096 bytes of payload in one escape. 10000 characters go out as
  // 4096, 4096 and 1808, with m=1, m=1 and m=0.
  constexpr std::size_t kChunk = 4096;
  std::string out = MoveTo(place);
  std::size_t pos = 0;
  bool first = true;
  do {
    std::size_t n = std::min(kChunk, data.size() - pos);
    bool more = pos + n < data.size();
    out += esc::kKittyGraphics;
    // Only the first chunk carries the image's keys. The fixed image and placement ids make a new
    // picture replace the old one, C=1 leaves the cursor where it is, and q=2 stops replies that
    // would arrive as keyboard input.
    if (first)
      out += "a=T,f=100,i=" + std::to_string(kKittyImageId) + ",p=1,c=80,r=25,C=1,q=2,";
    out += more ? "m=1;" : "m=0;";
    out.append(data, pos, n);
    out += esc::kStringTerminator;
    pos += n;
    first = false;
  } while (pos < data.size());
  return out;
}

// Shows the image the terminal already holds, without its pixels, so KittyTransmit must have come
// first. Using the same placement id moves the picture rather than adding a second.
std::string KittyPlace(const OverlayPlace& place) {
  return MoveTo(place) + std::string(esc::kKittyGraphics) + "a=p,i=" +
         std::to_string(kKittyImageId) + ",p=1,c=80,r=25,C=1,q=2" +
         std::string(esc::kStringTerminator);
}

std::string KittyDelete() {
  return std::string(esc::kKittyGraphics) + "a=d,d=I,i=" + std::to_string(kKittyImageId) +
         ",q=2" + std::string(esc::kStringTerminator);
}

void SixelSize(const TerminalCapabilities& caps, int& width, int& height) {
  int cw = 0, ch = 0;
  caps.CellSize(cw, ch);
  // If either measure is unknown both are replaced, so a real width is never paired with an
  // assumed height.
  if (cw <= 0 || ch <= 0) cw = kSmallestCellWidth, ch = kSmallestCellHeight;
  width = kScreenColumns * cw;
  height = (kScreenRows - 1) * ch;
  // Each limit shrinks the other side in proportion, and must do so before its own side is
  // overwritten. With a limit of 1000, 1200 by 600 would become 1000 by 500.
  if (width > kSixelMaxWidth) height = height * kSixelMaxWidth / width, width = kSixelMaxWidth;
  if (height > kSixelMaxHeight) width = width * kSixelMaxHeight / height, height = kSixelMaxHeight;
  // Sixels come in bands of six rows, so the height is cut to whole bands: 500 becomes 498.
  height = height / 6 * 6;
}

// Draws the framebuffer pixel for pixel, so the caller scales it first. Each band of six rows is
// written once for every colour in it, one pass over the other.
std::string SixelImage(const Framebuffer& fb, const OverlayPlace& place) {
  std::string out = MoveTo(place);
  // Pixels a colour leaves unset stay as they are (P2 = 1); every pixel is set by one colour.
  out += esc::kDcs;
  out += "0;1;0";
  out += esc::kSixelImage;
  out += "\"1;1;" + std::to_string(fb.width) + ";" + std::to_string(fb.height);
  for (int i = 0; i < 16; ++i) {
    const Rgb8& c = kGraphicsPalette[static_cast<std::size_t>(i)];
    // Sixel colours are percentages, rounded down here: a component of 170 becomes 66.
    out += "#" + std::to_string(i) + ";2;" + std::to_string(c.r * 100 / 255) + ";" +
           std::to_string(c.g * 100 / 255) + ";" + std::to_string(c.b * 100 / 255);
  }
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(fb.width));
  for (int band = 0; band < fb.height; band += 6) {
    std::array<bool, 16> used{};
    for (int y = band; y < std::min(band + 6, fb.height); ++y)
      for (int x = 0; x < fb.width; ++x) used[Shown(fb, x, y)] = true;
    bool firstColour = true;
    for (int c = 0; c < 16; ++c) {
      if (!used[static_cast<std::size_t>(c)]) continue;
      // The dollar sign returns to the left edge of the same band, so it goes between colours but
      // not before the first.
      if (!firstColour) out += '$';
      firstColour = false;
      out += "#" + std::to_string(c);
      for (int x = 0; x < fb.width; ++x) {
        std::uint8_t b = 0;
        // Bit 0 is the top row of the band. The second condition stops at the picture's bottom
        // when the last band is short.
        for (int k = 0; k < 6 && band + k < fb.height; ++k)
          if (Shown(fb, x, band + k) == c) b |= static_cast<std::uint8_t>(1 << k);
        bits[static_cast<std::size_t>(x)] = b;
      }
      // Runs of one sixel as "!count" and the character.
      for (int x = 0; x < fb.width;) {
        int run = 1;
        while (x + run < fb.width && bits[static_cast<std::size_t>(x + run)] == bits[static_cast<std::size_t>(x)]) ++run;
        // The six bits are offset into printable characters: no pixel gives a question mark, all
        // six give a tilde.
        char ch = static_cast<char>(0x3F + bits[static_cast<std::size_t>(x)]);
        // A repeat costs at least three characters, so it is shorter than the plain run only from
        // four on.
        if (run > 3)
          out += "!" + std::to_string(run) + ch;
        else
          out.append(static_cast<std::size_t>(run), ch);
        x += run;
      }
    }
    if (band + 6 < fb.height) out += '-';
  }
  out += esc::kStringTerminator;
  return out;
}

// Builds a grid of cells in memory, first dots, then texts over them, and writes it out row by
// row. A picture without area gives a blank grid.
std::string BrailleCells(const Framebuffer& fb, const std::vector<GraphicsText>& texts,
                         const OverlayPlace& place) {
  constexpr int kDotsX = kScreenColumns * 2, kDotsY = kScreenRows * 4;
  // The bit of each dot of a cell, by column and row of the dot.
  constexpr std::uint8_t kBit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
  struct Cell {
    std::uint8_t dots = 0;
    std::uint8_t colour = 0;
    char text = 0;
    std::uint8_t textColour = 0;
  };
  std::vector<Cell> cells(kScreenColumns * kScreenRows);
  if (fb.width > 0 && fb.height > 0) {
    for (int row = 0; row < kScreenRows; ++row)
      for (int col = 0; col < kScreenColumns; ++col) {
        std::array<int, 16> count{};
        Cell& cell = cells[static_cast<std::size_t>(row * kScreenColumns + col)];
        for (int dy = 0; dy < 4; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            int gx = col * 2 + dx, gy = row * 4 + dy;
            // Maps a dot to the source pixels under it. On a grid 160 dots wide, a 640-pixel
            // picture gives dot 1 the columns 4 to 7.
            int x0 = gx * fb.width / kDotsX, x1 = (gx + 1) * fb.width / kDotsX;
            int y0 = gy * fb.height / kDotsY, y1 = (gy + 1) * fb.height / kDotsY;
            // A single lit pixel lights the dot, so thin lines survive the reduction.
            bool on = false;
            for (int y = y0; y < std::max(y1, y0 + 1); ++y)
              for (int x = x0; x < std::max(x1, x0 + 1); ++x) {
                std::uint8_t c = Shown(fb, x, y);
                if (c != 0) on = true, ++count[c];
              }
            if (on) cell.dots |= kBit[dx][dy];
          }
        // A cell has one colour for all its dots: the commonest in it apart from black, the lowest
        // index on a tie. A cell with nothing lit gets 1, which does not show because it prints as
        // a space.
        cell.colour = static_cast<std::uint8_t>(
            std::max_element(count.begin() + 1, count.end()) - count.begin());
      }
    // Where a text's strokes were drawn, its characters say it better: those cells lose
    // their dots.
    for (const GraphicsText& t : texts) {
      // x1 and y1 are the last pixels covered, not one past them, which keeps a text ending at a
      // cell's edge from clearing the next cell.
      int x1 = t.x + TextPixelWidth(t.size, t.text.size()) - 1, y1 = t.y + TextPixelHeight(t.size) - 1;
      int c0 = std::max(0, t.x * kScreenColumns / fb.width);
      int c1 = std::min(kScreenColumns - 1, x1 * kScreenColumns / fb.width);
      int r0 = std::max(0, t.y * kScreenRows / fb.height);
      int r1 = std::min(kScreenRows - 1, y1 * kScreenRows / fb.height);
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) cells[static_cast<std::size_t>(r * kScreenColumns + c)].dots = 0;
    }
    // Texts: each on the row its top falls in, or the next row free where it stands.
    std::vector<std::vector<std::pair<int, int>>> taken(kScreenRows);
    for (const GraphicsText& t : texts) {
      int col = std::clamp(t.x * kScreenColumns / fb.width, 0, kScreenColumns - 1);
      int row = std::clamp(t.y * kScreenRows / fb.height, 0, kScreenRows - 1);
      int end = std::min(col + static_cast<int>(t.text.size()), kScreenColumns);
      // Column ranges exclude their end, so a text in columns 10 to 14 and one starting at 15
      // share a row.
      auto freeAt = [&](int r) {
        for (auto [a, b] : taken[static_cast<std::size_t>(r)])
          if (col < b && a < end) return false;
        return true;
      };
      while (row < kScreenRows - 1 && !freeAt(row)) ++row;
      // The search stops at the last row even if that is taken; there a later text overwrites the
      // earlier one.
      taken[static_cast<std::size_t>(row)].push_back({col, end});
      for (int i = 0; col + i < end; ++i) {
        Cell& cell = cells[static_cast<std::size_t>(row * kScreenColumns + col + i)];
        cell.text = t.text[static_cast<std::size_t>(i)];
        cell.textColour = fb.mono && t.colour != 0 ? 15 : t.colour & 0x0F;
      }
    }
  }
  std::string out;
  // No colour has index -1, so the first cell always sends its colour. After that a colour is sent
  // only when it changes, also across rows.
  int current = -1;
  for (int row = 0; row < kScreenRows; ++row) {
    out += MoveTo(OverlayPlace{place.left, place.top + row});
    for (int col = 0; col < kScreenColumns; ++col) {
      const Cell& cell = cells[static_cast<std::size_t>(row * kScreenColumns + col)];
      int colour = cell.text ? cell.textColour : cell.colour;
      if (colour != current) {
        const Rgb8& c = kGraphicsPalette[static_cast<std::size_t>(colour)];
        out += std::string(esc::kCsi) + "0;38;2;" + std::to_string(c.r) + ";" +
               std::to_string(c.g) + ";" + std::to_string(c.b) + ";48;2;0;0;0" +
               esc::kGraphicRendition;
        current = colour;
      }
      // Bytes outside printable ASCII become a space, so each cell stays one column wide and no
      // control byte reaches the terminal.
      if (cell.text)
        out += static_cast<unsigned char>(cell.text) >= 0x20 &&
                       static_cast<unsigned char>(cell.text) < 0x7F
                   ? cell.text
                   : ' ';
      else if (cell.dots == 0)
        out += ' ';
      else
        AppendUtf8(out, 0x2800 + cell.dots);
    }
  }
  out += esc::kResetAttributes;
  return out;
}

// Unregisters only between Begin and End, so that the session is not left with a pointer to a
// destroyed overlay. The session must outlive this object.
TerminalGraphics::~TerminalGraphics() {
  if (graphics_) session_.SetOverlay(nullptr);
}

// Keeps a pointer, so graphics must stay alive until End. It is set before the overlay is
// registered, ready for a Draw, and clearing sent_ makes the first kitty Draw transmit the
// picture.
void TerminalGraphics::Begin(const Graphics& graphics) {
  graphics_ = &graphics;
  sent_ = false;
  session_.SetOverlay(this);
}

void TerminalGraphics::End() {
  session_.SetOverlay(nullptr);
  graphics_ = nullptr;
}

bool TerminalGraphics::Changed() const {
  return graphics_ != nullptr && graphics_->Version() != drawn_;
}

std::string TerminalGraphics::Removal() const {
  return kind_ == PresenterKind::kKitty ? KittyDelete() : std::string();
}

void TerminalGraphics::Draw(std::string& out, const OverlayPlace& place) {
  if (!graphics_) return;
  const Framebuffer& fb = graphics_->Screen();
  switch (kind_) {
    case PresenterKind::kKitty:
      // An unchanged picture is only placed again, as after a move; a new version needs its pixels
      // sent.
      if (sent_ && drawn_ == graphics_->Version())
        out += KittyPlace(place);
      else
        out += KittyTransmit(fb, place);
      sent_ = true;
      break;
    case PresenterKind::kSixel: {
      // The ioctl as it is now: a terminal's font can change while the program runs.
      TerminalCapabilities caps = caps_;
      // Updates the copy only, leaving caps_ as it was given.
      caps.tty = session_.GetTtySize();
      int w = 0, h = 0;
      SixelSize(caps, w, h);
      out += SixelImage(ScaleFramebuffer(fb, w, h), place);
      break;
    }
    case PresenterKind::kText:
      out += BrailleCells(fb, graphics_->Texts(), place);
      break;
  }
  // Recorded for all three kinds, so Changed stays false until the picture's version moves on.
  drawn_ = graphics_->Version();
}

}  // namespace talvo
