/*
 * Draws lines, rectangles and stroked text into a pixel array in memory, one colour number per
 * pixel, sized for the chosen adapter. Start must succeed first, since the drawing calls change no
 * pixels while the mode is inactive. Shapes and glyph strokes go through StrokeLine, which bounds
 * coordinates, then ThinLine, which picks the points, then Plot, which shifts them by the viewport
 * origin and clips. Drawing raises version_, and failures wait in result_ until Result collects
 * them.
 */
#include "platform/graphics.h"

#include <algorithm>
#include <cstdlib>

namespace talvo {

// Bits 0, 1 and 2 of an index add 0xAA of blue, green and red, and bit 3 adds 0x55 to all three.
// Index 6 departs from this: its green is 0x55, which makes brown instead of dark yellow.
const std::array<Rgb8, 16> kGraphicsPalette = {{{0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA},
                                                {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
                                                {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA},
                                                {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
                                                {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF},
                                                {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                                                {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF},
                                                {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}}};

namespace {

struct AdapterInfo {
  AdapterKind kind;
  std::string_view name;
  int width, height;
};
// A width of 0 marks an adapter without graphics, which Start refuses as not detected.
constexpr AdapterInfo kAdapters[] = {
    {AdapterKind::kCga, "cga", 640, 200},       {AdapterKind::kMcga, "mcga", 640, 480},
    {AdapterKind::kEga, "ega", 640, 350},       {AdapterKind::kVga, "vga", 640, 480},
    {AdapterKind::kHercules, "herc", 720, 348}, {AdapterKind::kNone, "none", 0, 0},
};

}  // namespace

// The match is exact, case included: "vga" is found, "VGA" gives nullopt. "none" is a valid name
// and gives kNone.
std::optional<AdapterKind> AdapterKindFromName(std::string_view name) {
  for (const AdapterInfo& a : kAdapters)
    if (a.name == name) return a.kind;
  return std::nullopt;
}

std::string_view AdapterKindName(AdapterKind kind) {
  for (const AdapterInfo& a : kAdapters)
    if (a.kind == kind) return a.name;
  return "";
}

std::string_view GraphErrorText(int code) {
  switch (code) {
    case graph_result::kOk: return "No error";
    case graph_result::kNoInitGraph: return "Graphics not initialized";
    case graph_result::kNotDetected: return "Graphics hardware not detected";
    case graph_result::kInvalidDriver: return "Invalid device driver file";
    case graph_result::kInvalidFont: return "Invalid font file";
    default: return "Graphics error";
  }
}

// Success leaves result_ alone, so an earlier error still waits for Result.
bool Graphics::Register(std::string_view name) {
  // Every driver and the one font are linked in.
  if (name == "CGA" || name == "EGA/VGA" || name == "Herc" || name == "Small") return true;
  result_ = graph_result::kInvalidDriver;
  return false;
}

// Does nothing while already active, so the picture and viewport survive a second call. A refused
// adapter changes only result_.
void Graphics::Start() {
  if (active_) return;
  const AdapterInfo* info = nullptr;
  for (const AdapterInfo& a : kAdapters)
    if (a.kind == adapter_) info = &a;
  if (info == nullptr || info->width == 0) {
    result_ = graph_result::kNotDetected;
    return;
  }
  screen_.width = info->width;
  screen_.height = info->height;
  screen_.mono = adapter_ == AdapterKind::kHercules;
  screen_.pixels.assign(static_cast<std::size_t>(info->width) * info->height, 0);
  texts_.clear();
  colour_ = 15;
  thick_ = false;
  cx_ = cy_ = 0;
  vx1_ = vy1_ = 0;
  vx2_ = MaxX();
  vy2_ = MaxY();
  clip_ = true;
  textSize_ = 4;
  active_ = true;
  result_ = graph_result::kOk;
  ++version_;
  // Comes last, so that the output is handed a screen already sized and cleared.
  if (output_) output_->Begin(*this);
}

// Reading clears the code: a second call in a row returns kOk.
int Graphics::Result() {
  int r = result_;
  result_ = graph_result::kOk;
  return r;
}

// Pixels and texts stay as they are until the next Start clears them.
void Graphics::End() {
  if (!active_) return;
  active_ = false;
  if (output_) output_->End();
}

void Graphics::Plot(int x, int y) {
  if (!active_) return;
  x += vx1_;
  y += vy1_;
  if (clip_ && (x < vx1_ || x > vx2_ || y < vy1_ || y > vy2_)) return;
  // Still needed with clipping off, when a point may leave the viewport: it keeps the index inside
  // the array.
  if (x < 0 || y < 0 || x >= screen_.width || y >= screen_.height) return;
  screen_.pixels[static_cast<std::size_t>(y) * screen_.width + x] = colour_;
}

void Graphics::ThinLine(int x1, int y1, int x2, int y2) {
  // Bresenham; long lines far outside the screen are cut to a box around it first, so that
  // no value walks millions of steps.
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  // StrokeLine bounds coordinates to ±4096, so the longest line spans 8192 steps, or 8193 points,
  // exactly what this loop allows.
  for (int steps = 0; steps <= 8192; ++steps) {
    Plot(x1, y1);
    if (x1 == x2 && y1 == y2) break;
    // Both tests use this one value, so a pass may step in x and y together. From (0,0) to (2,1),
    // err starts at 1 and the points are (0,0), (1,1), (2,1).
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x1 += sx;
    if (e2 <= dx) err += dx, y1 += sy;
  }
}

void Graphics::StrokeLine(int x1, int y1, int x2, int y2, bool thick) {
  if (!active_) return;
  // Coordinates beyond this cannot reach the screen from a value of a patch; they are kept
  // in range so that the arithmetic cannot overflow.
  auto bound = [](int v) { return std::clamp(v, -4096, 4096); };
  x1 = bound(x1), y1 = bound(y1), x2 = bound(x2), y2 = bound(y2);
  if (!thick) {
    ThinLine(x1, y1, x2, y2);
  } else if (std::abs(x2 - x1) >= std::abs(y2 - y1)) {
    // Three pixels wide across the line's main direction.
    for (int d = -1; d <= 1; ++d) ThinLine(x1, y1 + d, x2, y2 + d);
  } else {
    for (int d = -1; d <= 1; ++d) ThinLine(x1 + d, y1, x2 + d, y2);
  }
  ++version_;
}

void Graphics::LineTo(int x, int y) {
  StrokeLine(cx_, cy_, x, y, thick_);
  cx_ = x;
  cy_ = y;
}

void Graphics::Line(int x1, int y1, int x2, int y2) { StrokeLine(x1, y1, x2, y2, thick_); }

void Graphics::Rectangle(int x1, int y1, int x2, int y2) {
  StrokeLine(x1, y1, x2, y1, thick_);
  StrokeLine(x2, y1, x2, y2, thick_);
  StrokeLine(x2, y2, x1, y2, thick_);
  StrokeLine(x1, y2, x1, y1, thick_);
}

// Corners are inclusive screen coordinates, not relative to the previous viewport. Bad bounds
// leave the old viewport in force and set no error.
void Graphics::SetViewport(int x1, int y1, int x2, int y2, bool clip) {
  if (!active_) return;
  if (x1 < 0 || y1 < 0 || x2 > MaxX() || y2 > MaxY() || x1 > x2 || y1 > y2) return;
  vx1_ = x1, vy1_ = y1, vx2_ = x2, vy2_ = y2;
  clip_ = clip;
  cx_ = cy_ = 0;
}

void Graphics::ClearViewport() {
  if (!active_) return;
  for (int y = vy1_; y <= vy2_; ++y)
    std::fill_n(screen_.pixels.begin() + static_cast<std::ptrdiff_t>(y) * screen_.width + vx1_,
                vx2_ - vx1_ + 1, 0);
  // A text goes by its starting point alone, compared in screen coordinates as WriteText stored
  // it.
  std::erase_if(texts_, [&](const GraphicsText& t) {
    return t.x >= vx1_ && t.x <= vx2_ && t.y >= vy1_ && t.y <= vy2_;
  });
  cx_ = cy_ = 0;
  ++version_;
}

namespace {

// Grid units to pixels at a text size: size 4 is about 9 pixels from the top of a capital
// to below a descender, so that lines 10 pixels apart do not touch.
int Scaled(int units, int size) { return (units * size * 2 + 3) / 7; }

}  // namespace

// Scales the whole run once, because rounding each advance would drift: at size 4, 5 units give 6
// pixels, but 10 give 11, not 12.
int TextPixelWidth(int size, std::size_t characters) {
  return Scaled(kFontAdvance * static_cast<int>(characters), size);
}
int TextPixelHeight(int size) { return Scaled(kFontHeight, size); }

int Graphics::TextHeight() const { return TextPixelHeight(textSize_); }

int Graphics::TextWidth(std::string_view text) const {
  return TextPixelWidth(textSize_, text.size());
}

void Graphics::WriteText(int x, int y, std::string_view text) {
  if (!active_) return;
  // Stored in screen coordinates, whereas the strokes below stay relative to the viewport because
  // Plot adds its origin.
  texts_.push_back(GraphicsText{x + vx1_, y + vy1_, textSize_, colour_, std::string(text)});
  int origin = 0;
  for (char ch : text) {
    for (const auto& stroke : GlyphStrokes(ch)) {
      int px = x + Scaled(origin + stroke[0].x, textSize_), py = y + Scaled(stroke[0].y, textSize_);
      // A stroke of one point has no segment to draw, so it becomes a dot.
      if (stroke.size() == 1) StrokeLine(px, py, px, py, false);
      for (std::size_t i = 1; i < stroke.size(); ++i) {
        int qx = x + Scaled(origin + stroke[i].x, textSize_), qy = y + Scaled(stroke[i].y, textSize_);
        StrokeLine(px, py, qx, qy, false);
        px = qx, py = qy;
      }
    }
    // Kept in grid units and scaled together with each point, so rounding errors do not add up
    // along the text.
    origin += kFontAdvance;
  }
  ++version_;
}

}  // namespace talvo
