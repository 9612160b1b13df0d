// The PC's graphics screen as the program draws on it: a framebuffer of colour indices at the
// adapter's resolution, the drawing operations of a small graphics library (lines of width 1
// and 3, a current point, rectangles, a clipping viewport, a stroked font), and result codes
// with their texts. Pure: no I/O. Whoever shows the picture (a terminal presenter, a PNG
// file, a test) reads the framebuffer and the texts drawn on it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo {

enum class AdapterKind { kCga, kMcga, kEga, kVga, kHercules, kNone };

// "cga", "mcga", "ega", "vga", "herc" or "none".
std::optional<AdapterKind> AdapterKindFromName(std::string_view name);
std::string_view AdapterKindName(AdapterKind kind);

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};
// The standard 16 colours.
extern const std::array<Rgb8, 16> kGraphicsPalette;

struct Framebuffer {
  int width = 0, height = 0;
  bool mono = false;  // a Hercules screen: every colour but black shows as white
  std::vector<std::uint8_t> pixels;  // row by row, one colour index a pixel

  std::uint8_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  // The colour a pixel shows in.
  Rgb8 RgbAt(int x, int y) const {
    std::uint8_t c = At(x, y);
    return kGraphicsPalette[mono && c != 0 ? 15 : c & 0x0F];
  }
};

// A text drawn on the screen, in screen pixels: its top-left corner, size and colour. Text
// presenters write these as characters, where a picture of strokes would be unreadable.
struct GraphicsText {
  int x = 0, y = 0;
  int size = 4;
  std::uint8_t colour = 15;
  std::string text;
  bool operator==(const GraphicsText&) const = default;
};

// Result codes of the library; 0 is success.
namespace graph_result {
inline constexpr int kOk = 0;
inline constexpr int kNoInitGraph = -1;
inline constexpr int kNotDetected = -2;
inline constexpr int kInvalidDriver = -4;
inline constexpr int kInvalidFont = -13;
}  // namespace graph_result
std::string_view GraphErrorText(int code);

class Graphics;

// Shows the graphics screen while it exists (the terminal presenter; none in tests).
class GraphicsOutput {
 public:
  virtual ~GraphicsOutput() = default;
  virtual void Begin(const Graphics& graphics) = 0;
  virtual void End() = 0;
};

class Graphics {
 public:
  // The adapter the machine has; kNone when it has no graphics.
  explicit Graphics(AdapterKind adapter = AdapterKind::kVga) : adapter_(adapter) {}

  void SetOutput(GraphicsOutput* output) { output_ = output; }
  AdapterKind Adapter() const { return adapter_; }

  // Registers a driver or font linked into the program ("CGA", "EGA/VGA", "Herc", "Small").
  // False, with the result code set, for a name the library does not have.
  bool Register(std::string_view name);
  // Starts graphics on the adapter found, in its highest mode (CGA 640 x 200). The result
  // code tells whether it worked.
  void Start();
  // The result code of the last operation; reading it resets it to 0.
  int Result();
  bool Active() const { return active_; }
  // Ends graphics; the text screen returns. The last picture stays readable.
  void End();

  int MaxX() const { return screen_.width - 1; }
  int MaxY() const { return screen_.height - 1; }

  void SetColour(std::uint8_t colour) { colour_ = colour & 0x0F; }
  std::uint8_t Colour() const { return colour_; }
  void SetLineWidth(int width) { thick_ = width >= 3; }
  void MoveTo(int x, int y) { cx_ = x, cy_ = y; }
  void LineTo(int x, int y);
  void LineRel(int dx, int dy) { LineTo(cx_ + dx, cy_ + dy); }
  void Line(int x1, int y1, int x2, int y2);
  void Rectangle(int x1, int y1, int x2, int y2);
  int CurrentX() const { return cx_; }
  int CurrentY() const { return cy_; }

  // Later coordinates are relative to (x1, y1); with clip, nothing is drawn outside.
  void SetViewport(int x1, int y1, int x2, int y2, bool clip);
  // Clears the viewport to colour 0 and puts the current point at its corner.
  void ClearViewport();

  void SetTextSize(int size) { textSize_ = size < 1 ? 1 : size > 10 ? 10 : size; }
  // Writes text with its top-left corner at (x, y), in the stroked font.
  void WriteText(int x, int y, std::string_view text);
  int TextHeight() const;
  int TextWidth(std::string_view text) const;

  const Framebuffer& Screen() const { return screen_; }
  const std::vector<GraphicsText>& Texts() const { return texts_; }
  // Counts the changes to the picture, so that a presenter knows when to send it again.
  std::uint64_t Version() const { return version_; }

 private:
  void Plot(int x, int y);  // viewport coordinates; clipped
  void ThinLine(int x1, int y1, int x2, int y2);
  void StrokeLine(int x1, int y1, int x2, int y2, bool thick);

  AdapterKind adapter_;
  GraphicsOutput* output_ = nullptr;
  bool active_ = false;
  int result_ = graph_result::kOk;
  Framebuffer screen_;
  std::vector<GraphicsText> texts_;
  std::uint8_t colour_ = 15;
  bool thick_ = false;
  int cx_ = 0, cy_ = 0;
  int vx1_ = 0, vy1_ = 0, vx2_ = 0, vy2_ = 0;
  bool clip_ = true;
  int textSize_ = 4;
  std::uint64_t version_ = 0;
};

// The strokes of a character of the font, in units of a 5 x 9 grid (x 0..4 right, y 0..8
// down, the baseline at 6); each stroke is a polyline. Characters it lacks get a box.
struct FontPoint {
  int x, y;
};
const std::vector<std::vector<FontPoint>>& GlyphStrokes(char ch);
inline constexpr int kFontAdvance = 6;  // grid units from one character to the next
inline constexpr int kFontHeight = 9;   // grid units from the top to below the descenders
// The pixels a text covers at a size.
int TextPixelWidth(int size, std::size_t characters);
int TextPixelHeight(int size);

// The framebuffer as a PNG image in its palette colours; empty when encoding fails.
std::vector<std::uint8_t> EncodePng(const Framebuffer& fb);
bool WritePngFile(const Framebuffer& fb, const std::string& path, std::string& error);
// Reads a PNG back into colours, row by row; false when it is no PNG.
bool DecodePng(const std::vector<std::uint8_t>& png, int& width, int& height,
               std::vector<Rgb8>& pixels);

}  // namespace talvo
