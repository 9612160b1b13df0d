#include "patch/graphs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "model/new_library.h"
#include "platform/graphics.h"
#include "platform/graphics_present.h"
#include "rig/rig.h"

namespace talvo {
namespace {

// A patch with values chosen so that every segment has its own length.
PatchValueTable KnownPatch() {
  LibraryState lib;
  lib.EditBank = MakeNewLibrary();
  UnpackPatch(lib, 0);
  PatchValueTable v = lib.PatchValues;
  const std::map<int, int> values = {
      {50, 10}, {51, 20}, {52, 15}, {53, 32}, {54, 40}, {55, 50}, {22, -20},  // envelope 1
      {60, 0},  {61, 0},  {62, 0},  {63, 63}, {64, 63}, {65, 63}, {29, 7},    // envelope 2
      {70, 5},  {71, 30}, {72, 12}, {73, 0},  {74, 8},  {75, 0},  {31, 63},   // envelope 3
      {34, 0},  {35, 10}, {36, 20}, {37, 40}, {38, 63},                       // tracking
  };
  for (auto [entry, value] : values) v[entry].Value = static_cast<std::int16_t>(value);
  return v;
}

Graphics Drawn(AdapterKind kind, const PatchValueTable& v, bool tracking) {
  Graphics g(kind);
  std::string error;
  EXPECT_TRUE(DrawGraphPicture(g, v, tracking, error)) << error;
  return g;
}

// True when some pixel within one pixel of (x, y) has the colour: thick lines and the
// rounding of a line's ends may put a pixel next to its computed place.
bool Near(const Framebuffer& fb, int x, int y, std::uint8_t colour) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (fb.At(x + dx, y + dy) == colour) return true;
  return false;
}

bool HasText(const Graphics& g, int x, int y, std::uint8_t colour, const std::string& text) {
  for (const GraphicsText& t : g.Texts())
    if (t.x == x && t.y == y && t.colour == colour && t.text == text) return true;
  return false;
}

TEST(SustainLevel, AsTheFormulaGivesIt) {
  struct Case {
    int sustain, peak, level;
  };
  const Case cases[] = {
      {63, 63, 63}, {32, 63, 31}, {0, 63, 0}, {32, 50, 25}, {1, 63, 0},
      {63, 0, 0},   {62, 63, 61}, {10, 40, 6},
      // Out of range: 16 bits would overflow at 328 x 100; 32 bits do not.
      {400, 63, 399}, {-63, 63, -63}, {127, 127, 255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SustainLevel(c.sustain, c.peak), c.level) << c.sustain << " " << c.peak;
  // For every valid value, the same as 16-bit arithmetic.
  for (int s = 0; s <= 63; ++s)
    for (int p = 0; p <= 63; ++p) {
      std::int16_t a = static_cast<std::int16_t>(s * 100);
      a = static_cast<std::int16_t>(a / 63);
      a = static_cast<std::int16_t>(a * p);
      ASSERT_EQ(SustainLevel(s, p), a / 100) << s << " " << p;
    }
}

TEST(EnvelopeGraph, FramePixelsAxesAndCurvesOnEveryAdapter) {
  const PatchValueTable v = KnownPatch();
  struct Case {
    AdapterKind kind;
    int width, height;
  };
  const Case cases[] = {{AdapterKind::kVga, 640, 480},
                        {AdapterKind::kEga, 640, 350},
                        {AdapterKind::kMcga, 640, 480},
                        {AdapterKind::kHercules, 720, 348}};
  for (const Case& c : cases) {
    SCOPED_TRACE(AdapterKindName(c.kind));
    Graphics g = Drawn(c.kind, v, false);
    const Framebuffer& fb = g.Screen();
    ASSERT_EQ(fb.width, c.width);
    ASSERT_EQ(fb.height, c.height);
    // The thick brown frame around the whole screen.
    for (auto [x, y] : {std::pair{0, 0}, {c.width - 1, c.height - 1}, {c.width / 2, 1},
                        {1, c.height / 2}})
      EXPECT_EQ(fb.At(x, y), 6) << x << "," << y;
    EXPECT_EQ(fb.At(c.width / 2, 3), 0);  // three pixels wide, no more
    const int origins[] = {10, 120, 230};
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE(n);
      EnvelopeValues e = EnvelopeOf(v, n);
      int x0 = 20, y0 = origins[n - 1];
      EXPECT_EQ(fb.At(x0 + 300, y0 + 85), 8) << "time axis";
      EXPECT_EQ(fb.At(x0 + 175, y0 + 40), 8) << "amplitude axis";
      EXPECT_TRUE(HasText(g, x0, y0, 12, "Envelope " + std::string(e.number)));
      EXPECT_TRUE(HasText(g, x0, y0 + 50, 9, "Release:  " + std::to_string(e.release)));
      EXPECT_TRUE(HasText(g, x0, y0 + 60, 3, "Amplitude: " + std::to_string(e.amplitude)));
      EXPECT_TRUE(HasText(g, x0, y0 + 70, 9,
                          std::string(e.label) + ": " + std::to_string(e.amount)));
      // The red full-scale shape: the top of the attack and the sustain's middle.
      int x = x0 + 180 + e.delay + e.attack, y = y0 + 80 - 63;
      EXPECT_TRUE(Near(fb, x, y, 4)) << "red peak";
      int level = SustainLevel(e.sustain, 63);
      EXPECT_TRUE(Near(fb, x + e.decay + e.sustain / 2, y0 + 80 - level, 4)) << "red sustain";
      // The cyan shape at the amplitude, three pixels thick where red does not cover it.
      if (e.amplitude > 0 && e.amplitude < 60) {
        int cx = x0 + 180 + e.delay + e.attack + e.decay + e.sustain / 2;
        int cy = y0 + 80 - SustainLevel(e.sustain, e.amplitude);
        EXPECT_EQ(fb.At(cx, cy), 3);
        EXPECT_EQ(fb.At(cx, cy - 1), 3);
        EXPECT_EQ(fb.At(cx, cy + 1), 3);
      }
    }
    // The exit hint, except on an MCGA.
    bool hint = HasText(g, 240, 335, 13, "<Escape> to exit...");
    EXPECT_EQ(hint, c.kind != AdapterKind::kMcga);
  }
  // Hercules is monochrome: every colour shows white.
  Graphics herc = Drawn(AdapterKind::kHercules, v, false);
  EXPECT_EQ(herc.Screen().RgbAt(0, 0), (Rgb8{255, 255, 255}));
}

TEST(EnvelopeGraph, FlatAmplitudeAndReleaseAsTheValuesSay) {
  PatchValueTable v = KnownPatch();
  Graphics g = Drawn(AdapterKind::kVga, v, false);
  const Framebuffer& fb = g.Screen();
  // Envelope 3 has amplitude 0: cyan lies on the baseline under the red rise.
  int x0 = 20, y0 = 230;
  EXPECT_EQ(fb.At(x0 + 180 + 2, y0 + 81), 3);
  // Envelope 3 has sustain 0: the red release is flat, 16 pixels on the baseline.
  int releaseStart = x0 + 180 + 5 + 30 + 12 + 0;
  EXPECT_EQ(fb.At(releaseStart + 8, y0 + 80), 4);
  // Envelope 2, release 63: drawn 126 pixels wide, labelled with its value.
  EXPECT_TRUE(HasText(g, 20, 120 + 50, 9, "Release:  63"));
  int start = 20 + 180 + 63;  // after delay 0, attack 0, decay 0, sustain 63
  EXPECT_TRUE(Near(Drawn(AdapterKind::kVga, v, false).Screen(), start + 126, 120 + 80, 4));
  EXPECT_EQ(fb.At(start + 140, 120 + 80), 0);
}

TEST(EnvelopeGraph, CgaShowsOneEnvelopeAtATimeInsideItsViewport) {
  PatchValueTable v = KnownPatch();
  Graphics g(AdapterKind::kCga);
  ASSERT_EQ(PrepareGraphicsScreen(g), 0);
  int waits = 0;
  std::vector<std::string> shownBeforeWait;
  DrawEnvelopes(g, v, [&] {
    ++waits;
    std::string texts;
    for (const GraphicsText& t : g.Texts()) texts += t.text + "|";
    shownBeforeWait.push_back(texts);
  });
  EXPECT_EQ(waits, 2);
  ASSERT_EQ(shownBeforeWait.size(), 2u);
  EXPECT_NE(shownBeforeWait[0].find("Envelope 1|"), std::string::npos);
  EXPECT_NE(shownBeforeWait[0].find("Press any key for next envelope...|"), std::string::npos);
  EXPECT_EQ(shownBeforeWait[1].find("Envelope 1|"), std::string::npos);
  const Framebuffer& fb = g.Screen();
  EXPECT_EQ(fb.height, 200);
  // Envelope 3 at (20, 10) of the viewport, that is (30, 20) of the screen.
  EXPECT_TRUE(HasText(g, 30, 20, 12, "Envelope 3"));
  EXPECT_TRUE(HasText(g, 260, 170, 4, "<Escape> to exit..."));  // in the colour last set
  EXPECT_EQ(fb.At(10 + 20 + 300, 10 + 10 + 85), 8);
  EXPECT_EQ(fb.At(0, 0), 6);
  EXPECT_EQ(fb.At(639, 199), 6);
  // Between the frame and the viewport nothing is drawn.
  for (int x = 3; x < 637; ++x) EXPECT_EQ(fb.At(x, 195), 0) << x;
}

TEST(TrackingGraph, CurveMarkersAndTextsOnEveryAdapter) {
  const PatchValueTable v = KnownPatch();
  const int p[5] = {0, 10, 20, 40, 63};
  for (AdapterKind kind : {AdapterKind::kVga, AdapterKind::kMcga, AdapterKind::kCga}) {
    SCOPED_TRACE(AdapterKindName(kind));
    Graphics g = Drawn(kind, v, true);
    const Framebuffer& fb = g.Screen();
    int off = kind == AdapterKind::kCga ? 10 : 0;  // the CGA viewport's corner
    EXPECT_EQ(fb.At(off + 200, off + 155), 8);
    EXPECT_EQ(fb.At(off + 95, off + 100), 8);
    for (int k = 1; k < 5; ++k) {
      // Halfway along each segment of the cyan curve.
      int x = off + 100 + 40 * k - 20, y = off + 150 - (p[k] + p[k - 1]) / 2;
      EXPECT_TRUE(Near(fb, x, y, 3)) << k;
    }
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(HasText(g, off + 100 + 40 * k, off + 145 - p[k], 4, "*"));
    bool small = kind != AdapterKind::kVga;
    int tx = off + (small ? 400 : 100), ty = off + (small ? 0 : 145);
    EXPECT_TRUE(HasText(g, tx, ty + 50, 12, "Tracking Generator"));
    EXPECT_TRUE(HasText(g, tx, ty + 110, 9, "Track Point 5:  63"));
    if (kind == AdapterKind::kCga) {
      // Raised by a glyph: wholly inside the viewport, so it shows.
      int y = 10 + 180 - g.TextHeight();
      ASSERT_TRUE(HasText(g, 250, y, 9, "<Escape> to exit..."));
      bool drawn = false;
      for (int yy = y; yy <= 190; ++yy)
        for (int x = 250; x < 380; ++x) drawn = drawn || fb.At(x, yy) == 9;
      EXPECT_TRUE(drawn);
      EXPECT_LE(y + g.TextHeight(), 191);
    } else if (kind == AdapterKind::kMcga) {
      EXPECT_TRUE(HasText(g, 240, 180, 9, "<Escape> to exit..."));
    }
  }
}

TEST(Graphs, OutOfRangeValuesDrawNothingOutsideThePicture) {
  PatchValueTable v = KnownPatch();
  for (int e : {50, 60, 70})
    for (int k = 0; k < 6; ++k) v[e + k].Value = k % 2 ? 127 : -128;
  v[51].Value = 127;
  v[34].Value = -1;  // read as 255
  v[38].Value = 32767;
  for (AdapterKind kind : {AdapterKind::kCga, AdapterKind::kVga, AdapterKind::kHercules}) {
    for (bool tracking : {false, true}) {
      Graphics g = Drawn(kind, v, tracking);
      const Framebuffer& fb = g.Screen();
      ASSERT_EQ(fb.pixels.size(), static_cast<std::size_t>(fb.width) * fb.height);
      if (kind == AdapterKind::kCga) {
        // Only the frame lies outside the viewport.
        for (int y = 0; y < fb.height; ++y)
          for (int x = 0; x < fb.width; ++x)
            if (x >= 3 && x < 637 && y >= 3 && y < 197 && (x < 10 || x > 630 || y < 10 || y > 190)) {
              ASSERT_EQ(fb.At(x, y), 0) << x << "," << y;
            }
      }
    }
  }
  // Track point -1 is 255 as an unsigned byte.
  Graphics g = Drawn(AdapterKind::kVga, v, true);
  EXPECT_TRUE(HasText(g, 100, 145 + 70, 9, "Track Point 1:  255"));
}

TEST(GraphicsLibrary, ClippingResultCodesAndTexts) {
  Graphics none(AdapterKind::kNone);
  EXPECT_EQ(PrepareGraphicsScreen(none), graph_result::kNotDetected);
  EXPECT_EQ(GraphErrorText(graph_result::kNotDetected), "Graphics hardware not detected");
  EXPECT_FALSE(none.Active());
  EXPECT_FALSE(none.Register("VESA"));
  EXPECT_EQ(none.Result(), graph_result::kInvalidDriver);
  EXPECT_EQ(none.Result(), graph_result::kOk);  // read once
  for (const char* item : {"CGA", "EGA/VGA", "Herc", "Small"}) EXPECT_TRUE(none.Register(item));

  Graphics g(AdapterKind::kEga);
  g.Start();
  ASSERT_EQ(g.Result(), 0);
  g.SetColour(14);
  g.SetViewport(100, 100, 199, 149, true);
  g.Line(-50000, 20, 50000, 20);  // far out of the screen both ways
  g.Line(50, -3000, 50, 3000);
  const Framebuffer& fb = g.Screen();
  int inside = 0, outside = 0;
  for (int y = 0; y < fb.height; ++y)
    for (int x = 0; x < fb.width; ++x)
      if (fb.At(x, y) == 14) (x >= 100 && x <= 199 && y >= 100 && y <= 149 ? inside : outside)++;
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(inside, 100 + 50 - 1);
  EXPECT_EQ(fb.At(150, 120), 14);
  g.ClearViewport();
  EXPECT_EQ(fb.At(150, 120), 0);
  // Relative moves and the current point.
  g.SetViewport(0, 0, g.MaxX(), g.MaxY(), true);
  g.MoveTo(10, 10);
  g.LineRel(5, 0);
  g.LineRel(0, 5);
  EXPECT_EQ(g.CurrentX(), 15);
  EXPECT_EQ(g.CurrentY(), 15);
  EXPECT_EQ(fb.At(12, 10), 14);
  EXPECT_EQ(fb.At(15, 13), 14);
  // Thick lines are three pixels across.
  g.SetLineWidth(3);
  g.Line(300, 300, 340, 300);
  EXPECT_EQ(fb.At(320, 299), 14);
  EXPECT_EQ(fb.At(320, 301), 14);
  EXPECT_EQ(fb.At(320, 302), 0);
  // Text: recorded at its screen position and drawn in strokes in its colour.
  g.WriteText(400, 200, "Envelope 1");
  EXPECT_EQ(g.Texts().back(), (GraphicsText{400, 200, 4, 14, "Envelope 1"}));
  int lit = 0;
  for (int y = 200; y < 200 + g.TextHeight(); ++y)
    for (int x = 400; x < 400 + g.TextWidth("Envelope 1"); ++x) lit += fb.At(x, y) == 14;
  EXPECT_GT(lit, 40);
  EXPECT_LE(g.TextHeight(), 10);  // lines ten pixels apart do not touch
  g.End();
  EXPECT_FALSE(g.Active());
  g.Line(0, 0, 10, 10);  // nothing is drawn once graphics have ended
  EXPECT_EQ(fb.At(5, 5), 0);
}

// --- Presenters, decoded back ---------------------------------------------------------

std::vector<std::uint8_t> FromBase64(std::string_view s) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) continue;
    acc = acc << 6 | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

TEST(GraphPresenters, KittyPayloadIsThePictureInChunks) {
  Graphics g = Drawn(AdapterKind::kEga, KnownPatch(), false);
  std::string out = KittyTransmit(g.Screen(), OverlayPlace{3, 2});
  EXPECT_TRUE(out.starts_with("\x1b[2;3H\x1b_Ga=T,f=100,i=7310,p=1,c=80,r=25,C=1,q=2,"));
  // Chunks of at most 4096 bytes, every one but the last marked m=1.
  std::string data;
  std::size_t pos = 0;
  int chunks = 0;
  bool last = false;
  while ((pos = out.find("\x1b_G", pos)) != std::string::npos) {
    std::size_t semi = out.find(';', pos), end = out.find("\x1b\\", pos);
    ASSERT_NE(end, std::string::npos);
    std::string keys = out.substr(pos + 3, semi - pos - 3);
    std::string chunk = out.substr(semi + 1, end - semi - 1);
    EXPECT_LE(chunk.size(), 4096u);
    EXPECT_FALSE(last) << "nothing after the last chunk";
    last = keys.ends_with("m=0");
    if (!last) {
      EXPECT_TRUE(keys.ends_with("m=1"));
    }
    data += chunk;
    ++chunks;
    pos = end;
  }
  EXPECT_TRUE(last);
  int w = 0, h = 0;
  std::vector<Rgb8> rgb;
  ASSERT_TRUE(DecodePng(FromBase64(data), w, h, rgb));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 350);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(rgb[static_cast<std::size_t>(y * w + x)], g.Screen().RgbAt(x, y)) << x << "," << y;
  EXPECT_EQ(KittyPlace(OverlayPlace{1, 1}), "\x1b[1;1H\x1b_Ga=p,i=7310,p=1,c=80,r=25,C=1,q=2\x1b\\");
  EXPECT_EQ(KittyDelete(), "\x1b_Ga=d,d=I,i=7310,q=2\x1b\\");
}

// A sixel decoder of the kind a terminal has: colour registers, bands, repeats, CR, LF.
bool DecodeSixel(std::string_view s, int& w, int& h, std::vector<Rgb8>& px) {
  std::size_t q = s.find('q');
  if (!s.starts_with("\x1bP") || q == std::string_view::npos || !s.ends_with("\x1b\\")) return false;
  std::size_t i = q + 1;
  auto number = [&]() {
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
    return n;
  };
  if (s[i] != '"') return false;
  ++i;
  number(), ++i, number(), ++i;
  w = number(), ++i;
  h = number();
  px.assign(static_cast<std::size_t>(w) * h, Rgb8{1, 2, 3});  // unset pixels are visible
  std::array<Rgb8, 256> regs{};
  int colour = 0, x = 0, band = 0;
  while (i < s.size() - 2) {
    char c = s[i];
    if (c == '#') {
      ++i;
      colour = number();
      if (s[i] == ';') {
        ++i;
        number(), ++i;
        int r = number();
        ++i;
        int g = number();
        ++i;
        int b = number();
        regs[static_cast<std::size_t>(colour)] = Rgb8{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
      }
    } else if (c == '$') {
      x = 0, ++i;
    } else if (c == '-') {
      x = 0, band += 6, ++i;
    } else {
      int repeat = 1;
      if (c == '!') {
        ++i;
        repeat = number();
        c = s[i];
      }
      if (c < 0x3F || c > 0x7E) return false;
      int bits = c - 0x3F;
      for (int r = 0; r < repeat; ++r, ++x)
        for (int k = 0; k < 6; ++k)
          if (bits & (1 << k) && x < w && band + k < h)
            px[static_cast<std::size_t>((band + k) * w + x)] = regs[static_cast<std::size_t>(colour)];
      ++i;
    }
  }
  return true;
}

TEST(GraphPresenters, SixelIsThePictureScaledToTheCellsAndKeptOnTheScreen) {
  Graphics g = Drawn(AdapterKind::kVga, KnownPatch(), false);
  TerminalCapabilities caps;
  caps.cellWidth = 9, caps.cellHeight = 17;
  int w = 0, h = 0;
  SixelSize(caps, w, h);
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 408);  // 24 rows of 17 pixels, a whole number of six-pixel bands
  EXPECT_LE(h, 24 * 17);
  EXPECT_EQ(h % 6, 0);
  Framebuffer scaled = ScaleFramebuffer(g.Screen(), 720, 408);
  std::string out = SixelImage(scaled, OverlayPlace{1, 1});
  ASSERT_TRUE(out.starts_with("\x1b[1;1H"));
  int dw = 0, dh = 0;
  std::vector<Rgb8> px;
  ASSERT_TRUE(DecodeSixel(out.substr(6), dw, dh, px));
  ASSERT_EQ(dw, 720);
  ASSERT_EQ(dh, 408);
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      Rgb8 want = scaled.RgbAt(x, y);
      Rgb8 pct{static_cast<std::uint8_t>(want.r * 100 / 255), static_cast<std::uint8_t>(want.g * 100 / 255),
               static_cast<std::uint8_t>(want.b * 100 / 255)};
      ASSERT_EQ(px[static_cast<std::size_t>(y * dw + x)], pct) << x << "," << y;
    }
  // The scaling itself: the frame's corners stay corners, the middle of a line stays on it.
  EXPECT_EQ(scaled.At(0, 0), 6);
  EXPECT_EQ(scaled.At(719, 407), 6);
}

// The sixel picture's cell: what the terminal answered wins; a terminal that answers no size
// query (xterm as installed) is measured by the window-size ioctl's pixels, its inner border
// left out; with neither, the picture is made for the smallest cell, so that it still lies
// within the 24 rows above the last and the 80 columns of every usual font. Past xterm's
// largest picture it is made smaller in the same shape, or xterm would show none of it.
TEST(GraphPresenters, SixelSizeFromTheAnswersElseTheIoctlElseTheSmallestCell) {
  using K = TerminalReply::Kind;
  struct Case {
    const char* terminal;
    std::vector<TerminalReply> replies;
    TtySize tty;
    int width, height;  // the picture
  };
  const Case cases[] = {
      // 80 cells of 6 pixels; 24 rows of 13, 312, a whole number of six-pixel bands.
      {"xterm, default font", {{K::kDeviceAttributes, "?63;1;2;4;6;9;15;16;22;28"}},
       {80, 25, 484, 329}, 480, 312},
      {"xterm, larger font", {{K::kDeviceAttributes, "?63;1;2;4;6"}}, {80, 25, 964, 604}, 960, 576},
      {"xterm on a larger tty", {{K::kDeviceAttributes, "?63;4"}}, {120, 40, 724, 524}, 480, 312},
      {"cell size answered", {{K::kWindowReport, "6;16;8"}, {K::kDeviceAttributes, "?63;4"}},
       {80, 25, 484, 329}, 640, 384},
      {"text area answered", {{K::kWindowReport, "4;450;720"}, {K::kWindowReport, "8;25;80"},
        {K::kDeviceAttributes, "?62;4"}}, {80, 25, 964, 604}, 720, 432},
      // The smallest cell, 5 x 7: 400 x 168.
      {"no answer, no pixels", {{K::kDeviceAttributes, "?63;4"}}, {80, 25, 0, 0}, 400, 168},
      {"nothing at all", {}, {}, 400, 168},
      {"pixels fewer than cells", {}, {80, 25, 40, 20}, 400, 168},
      // 17 x 33 cells would make 1360 x 792: 1000 wide, 582 high (792 * 1000 / 1360).
      {"xterm, very large font", {{K::kDeviceAttributes, "?63;4"}}, {80, 25, 1364, 829}, 1000, 582},
      // 12 x 48 cells would make 960 x 1152: 833 wide, 1000 high, 996 in whole bands.
      {"tall cells", {{K::kWindowReport, "6;48;12"}, {K::kDeviceAttributes, "?63;4"}}, {}, 833, 996},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    TerminalCapabilities caps;
    for (const TerminalReply& r : c.replies) caps.Take(r);
    caps.tty = c.tty;
    int w = 0, h = 0;
    SixelSize(caps, w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  // The smallest cell's picture scrolls no usual font: its height is within 24 rows and its
  // width within 80 columns of every fixed font from 5 x 7 up.
  int w = 0, h = 0;
  SixelSize(TerminalCapabilities{}, w, h);
  for (auto [cw, ch] : {std::pair{5, 7}, {5, 8}, {6, 10}, {6, 13}, {8, 16}, {10, 20}}) {
    EXPECT_LE(w, 80 * cw) << cw << "x" << ch;
    EXPECT_LE(h, 24 * ch) << cw << "x" << ch;
  }
}

// A picture made smaller for the terminal keeps its one-pixel lines: every row and column
// of the picture falls into some pixel of the smaller one, and a lit pixel wins over black.
TEST(GraphPresenters, ScalingDownKeepsThinLines) {
  struct Case {
    int width, height;  // the sixel picture for some cell sizes (8 x 16, 6 x 12)
  };
  for (const Case& c : {Case{640, 384}, Case{480, 288}, Case{720, 408}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Graphics g = Drawn(AdapterKind::kVga, KnownPatch(), false);
    const Framebuffer& fb = g.Screen();
    Framebuffer scaled = ScaleFramebuffer(fb, c.width, c.height);
    // Each source row that holds red (the thin full-scale line) shows red where it maps to.
    for (int y = 0; y < fb.height; ++y) {
      bool red = false;
      for (int x = 0; x < fb.width && !red; ++x) red = fb.At(x, y) == 4;
      if (!red) continue;
      const int row = y * c.height / fb.height;
      bool shown = false;
      for (int r = row - 1; r <= row + 1; ++r)
        for (int x = 0; x < scaled.width && !shown; ++x) shown = scaled.At(x, r) == 4;
      EXPECT_TRUE(shown) << "source row " << y;
    }
    // The envelope 1 red sustain line, one pixel high, as a run across the scaled picture.
    const int y = 10 + 80 - SustainLevel(32, 63);
    const int row = y * c.height / fb.height;
    const int from = (20 + 180 + 10 + 20 + 15 + 4) * c.width / fb.width;
    const int to = (20 + 180 + 10 + 20 + 15 + 28) * c.width / fb.width;
    for (int x = from; x <= to; ++x) EXPECT_EQ(scaled.At(x, row), 4) << x;
    // Black stays black where nothing is drawn.
    EXPECT_EQ(scaled.At(c.width / 2, c.height - 10), 0);
  }
}

TEST(GraphPresenters, BrailleCellsAreThePicturesDotsWithItsTextsAsCharacters) {
  Graphics g = Drawn(AdapterKind::kVga, KnownPatch(), false);
  const Framebuffer& fb = g.Screen();
  std::string out = BrailleCells(fb, g.Texts(), OverlayPlace{1, 1});
  // Read back: cursor moves, colours, characters.
  std::vector<std::string> rows(25);
  std::vector<std::vector<char32_t>> cells(25, std::vector<char32_t>(80, 0));
  int row = 0, col = 0;
  for (std::size_t i = 0; i < out.size();) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B) {
      std::size_t end = out.find_first_of("Hm", i);
      ASSERT_NE(end, std::string::npos);
      if (out[end] == 'H') {
        row = std::atoi(out.c_str() + i + 2) - 1;
        col = std::atoi(out.c_str() + out.find(';', i) + 1) - 1;
      }
      i = end + 1;
      continue;
    }
    char32_t ch = c;
    std::size_t len = 1;
    if (c >= 0xE0) {
      ch = (c & 0x0F) << 12 | (out[i + 1] & 0x3F) << 6 | (out[i + 2] & 0x3F);
      len = 3;
    }
    ASSERT_LT(col, 80) << "nothing is written past the screen";
    cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = ch;
    rows[static_cast<std::size_t>(row)] += ch < 0x80 ? static_cast<char>(ch) : '#';
    ++col;
    i += len;
  }
  for (const auto& r : cells)
    for (char32_t ch : r) ASSERT_NE(ch, 0u) << "every cell is written";
  // The texts as characters.
  std::string all;
  for (const std::string& r : rows) all += r + "\n";
  for (const char* text : {"Envelope 1", "Envelope 2", "Envelope 3", "Delay:    10",
                           "Release:  40", "Amplitude: 50", "Freq Mod by ENV1: -20",
                           "<Escape> to exit..."})
    EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;
  // Braille cells: a dot where any pixel under it is lit.
  int checked = 0;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      char32_t ch = cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      if (ch < 0x2800 || ch > 0x28FF) continue;
      int bits = static_cast<int>(ch - 0x2800);
      const int bitOf[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
      for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 4; ++dy) {
          int gx = c * 2 + dx, gy = r * 4 + dy;
          bool lit = false;
          for (int y = gy * 480 / 100; y < (gy + 1) * 480 / 100; ++y)
            for (int x = gx * 640 / 160; x < (gx + 1) * 640 / 160; ++x) lit = lit || fb.At(x, y) != 0;
          ASSERT_EQ((bits & bitOf[dx][dy]) != 0, lit) << c << "," << r;
          ++checked;
        }
    }
  EXPECT_GT(checked, 400);
}

TEST(GraphPresenters, ChosenFromWhatTheTerminalAnswers) {
  using K = TerminalReply::Kind;
  struct Case {
    const char* terminal;
    std::vector<TerminalReply> replies;
    std::optional<PresenterKind> forced;
    PresenterKind want;
  };
  const Case cases[] = {
      {"kitty", {{K::kApc, "Gi=31;OK"}, {K::kWindowReport, "6;20;10"}, {K::kDeviceAttributes, "?62;22"}},
       std::nullopt, PresenterKind::kKitty},
      {"xterm with sixel", {{K::kWindowReport, "6;16;8"}, {K::kDeviceAttributes, "?63;1;2;4;6"}},
       std::nullopt, PresenterKind::kSixel},
      {"xterm without sixel", {{K::kDeviceAttributes, "?63;1;2;6"}}, std::nullopt,
       PresenterKind::kText},
      {"tmux", {{K::kDeviceAttributes, "?1;2"}}, std::nullopt, PresenterKind::kText},
      {"silent", {}, std::nullopt, PresenterKind::kText},
      {"kitty, forced to text", {{K::kApc, "Gi=31;OK"}, {K::kDeviceAttributes, "?62"}},
       PresenterKind::kText, PresenterKind::kText},
      {"silent, forced to sixel", {}, PresenterKind::kSixel, PresenterKind::kSixel},
  };
  for (const Case& c : cases) {
    TerminalCapabilities caps;
    for (const TerminalReply& r : c.replies) caps.Take(r);
    EXPECT_EQ(ChoosePresenter(caps, c.forced), c.want) << c.terminal;
  }
  EXPECT_EQ(PresenterKindFromName("sixel"), PresenterKind::kSixel);
  EXPECT_EQ(PresenterKindFromName("png"), std::nullopt);
}

TEST(GraphPicture, PngFileIsTheFramebuffer) {
  for (AdapterKind kind : {AdapterKind::kVga, AdapterKind::kCga, AdapterKind::kHercules}) {
    Graphics g = Drawn(kind, KnownPatch(), kind == AdapterKind::kCga);
    auto path = std::filesystem::temp_directory_path() /
                ("talvo_graph_" + std::to_string(::getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(WritePngFile(g.Screen(), path.string(), error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    int w = 0, h = 0;
    std::vector<Rgb8> rgb;
    ASSERT_TRUE(DecodePng(bytes, w, h, rgb));
    ASSERT_EQ(w, g.Screen().width);
    ASSERT_EQ(h, g.Screen().height);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(rgb[static_cast<std::size_t>(y * w + x)], g.Screen().RgbAt(x, y));
  }
  std::string error;
  Graphics g = Drawn(AdapterKind::kVga, KnownPatch(), false);
  EXPECT_FALSE(WritePngFile(g.Screen(), "/nonexistent-dir/x.png", error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

// --- Through the program --------------------------------------------------------------

// A screen with something in every cell, so that a restore that misses one shows.
void PaintScreen(Console& con) {
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      con.PutCell(col, row, static_cast<std::uint8_t>('A' + (row + col) % 26),
                  static_cast<std::uint8_t>(row * 5 + col));
}

void Prepare(Talvo& t) {
  t.library.EditBank = MakeNewLibrary();
  UnpackPatch(t.library, 0);
  t.library.PatchValues = KnownPatch();
  PaintScreen(t.p.console);
  t.p.console.SetCursorShape(0x2000);
}

TEST(ShowGraph, EscRestoresEveryCellAndOtherKeysDoNothing) {
  for (bool tracking : {false, true}) {
    SCOPED_TRACE(tracking);
    rig::Rig rig;
    ScreenMemory before{};
    rig.Run([&](Talvo& t) {
      Prepare(t);
      before = t.p.console.Memory();
      ShowGraph(t, tracking);
      t.p.console.Write("!");  // the mode goes on after it
      t.p.keyboard.ReadKey();
    });
    Graphics& g = rig.GetGraphics();
    ASSERT_TRUE(g.Active());
    EXPECT_EQ(g.Screen().At(0, 0), 6);
    bool envelopeText = false;
    for (const GraphicsText& t : g.Texts())
      envelopeText = envelopeText || t.text == (tracking ? "Tracking Generator" : "Envelope 1");
    EXPECT_TRUE(envelopeText);
    rig.Press("x" + rig::F1 + rig::Enter + "q");
    EXPECT_TRUE(g.Active()) << "only Esc ends the graph";
    EXPECT_EQ(rig.State().shell.LastKey, 'Q');
    rig.Press(rig::Esc);
    EXPECT_FALSE(g.Active());
    EXPECT_EQ(rig.State().shell.LastKey, 0);
    EXPECT_FALSE(rig.CursorVisible());
    ScreenMemory after = rig.GetConsole().Memory();
    // The "!" the caller wrote afterwards is the only change.
    int differences = 0;
    for (std::size_t i = 0; i < after.size(); ++i) differences += after[i] != before[i];
    EXPECT_LE(differences, 2);
    after[0] = before[0], after[1] = before[1];
    for (std::size_t i = 2; i < after.size(); ++i) ASSERT_EQ(after[i], before[i]) << i;
  }
}

TEST(ShowGraph, ValuesOutOfTheirRangeAreDrawnClippedAndTheScreenComesBack) {
  for (AdapterKind kind : {AdapterKind::kCga, AdapterKind::kEga}) {
    for (bool tracking : {false, true}) {
      rig::Options options;
      options.adapter = kind;
      rig::Rig rig(options);
      ScreenMemory before{};
      rig.Run([&](Talvo& t) {
        Prepare(t);
        for (int entry = 50; entry <= 75; ++entry) t.library.PatchValues[entry].Value = 127;
        t.library.PatchValues[53].Value = 32767;
        t.library.PatchValues[34].Value = -1;
        t.library.PatchValues[38].Value = -32768;
        before = t.p.console.Memory();
        ShowGraph(t, tracking);
      });
      while (!rig.Finished()) rig.Press(rig::Esc);
      const Framebuffer& fb = rig.GetGraphics().Screen();
      EXPECT_EQ(fb.pixels.size(), static_cast<std::size_t>(fb.width) * fb.height);
      EXPECT_EQ(fb.At(0, 0), 6);
      EXPECT_EQ(rig.GetConsole().Memory(), before);
    }
  }
}

TEST(ShowGraph, CgaWaitsForAKeyBeforeEachFurtherEnvelope) {
  rig::Options options;
  options.adapter = AdapterKind::kCga;
  rig::Rig rig(options);
  ScreenMemory before{};
  rig.Run([&](Talvo& t) {
    Prepare(t);
    before = t.p.console.Memory();
    ShowEnvelopes(t);
  });
  Graphics& g = rig.GetGraphics();
  auto shows = [&](const std::string& text) {
    for (const GraphicsText& t : g.Texts())
      if (t.text == text) return true;
    return false;
  };
  EXPECT_TRUE(shows("Envelope 1"));
  EXPECT_FALSE(shows("Envelope 2"));
  rig.Press(rig::Esc);  // at the prompt, Esc only goes on to the next envelope
  EXPECT_TRUE(g.Active());
  EXPECT_TRUE(shows("Envelope 2"));
  EXPECT_FALSE(shows("Envelope 1"));
  rig.Press(rig::F2);
  EXPECT_TRUE(shows("Envelope 3"));
  EXPECT_TRUE(shows("<Escape> to exit..."));
  rig.Press(rig::Esc);
  EXPECT_TRUE(rig.Finished());
  EXPECT_FALSE(g.Active());
  EXPECT_EQ(rig.GetConsole().Memory(), before);
}

TEST(ShowGraph, NoGraphicsShowsTheErrorBoxAndRestoresTheScreen) {
  rig::Options options;
  options.adapter = AdapterKind::kNone;
  rig::Rig rig(options);
  ScreenMemory before{};
  rig.Run([&](Talvo& t) {
    Prepare(t);
    before = t.p.console.Memory();
    ShowGraph(t, false);
  });
  EXPECT_FALSE(rig.GetGraphics().Active());
  EXPECT_NE(rig.Row(11).find("Graphics error: "), std::string::npos) << rig.Screen();
  EXPECT_NE(rig.Row(12).find("Graphics hardware not detected"), std::string::npos);
  EXPECT_NE(rig.Row(13).find("Program aborted..."), std::string::npos);
  rig.Press(" ");
  EXPECT_TRUE(rig.Finished());
  EXPECT_EQ(rig.GetConsole().Memory(), before);
}

// The envelope page and the graph opened from it give each release the same number: the
// patch's value. Only the drawing doubles it, as its time scale.
TEST(ShowGraph, ReleaseLabelsAreThePatchsValuesAsThePageShowsThem) {
  struct Case {
    int entry;   // the envelope's release
    int value;
    int y0;      // the envelope's origin in the picture
  };
  const Case cases[] = {{54, 21, 10}, {64, 1, 120}, {74, 63, 230}};
  LibraryState lib;
  lib.EditBank = rig::NumberedBank();
  UnpackPatch(lib, 0);
  for (const Case& c : cases) lib.PatchValues[c.entry].Value = static_cast<std::int16_t>(c.value);
  // Envelope 1's release starts after delay 10, attack 20, decay 15 and sustain 32.
  for (auto [entry, value] : {std::pair{50, 10}, {51, 20}, {52, 15}, {53, 32}})
    lib.PatchValues[entry].Value = static_cast<std::int16_t>(value);
  PackPatch(lib);
  rig::Rig rig;
  rig.WriteFile("TAINIT.TAV", rig::Bytes(lib.EditBank));
  rig.Start();
  rig.Press("p" + rig::F9 + rig::F9);
  // The page lists the three releases on one row, each as the patch holds it.
  const std::string releases = rig.Row(13);
  EXPECT_TRUE(std::regex_search(releases, std::regex("54 Release +21 .*64 Release +1 .*74 Release +63 ")))
      << rig.Screen();
  const std::string page = rig.Screen();
  rig.Press("g");
  Graphics& g = rig.GetGraphics();
  ASSERT_TRUE(g.Active()) << rig.Screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_TRUE(HasText(g, 20, c.y0 + 50, 9, "Release:  " + std::to_string(c.value)));
  }
  // The red full-scale shape falls for twice the release, 42 pixels, to the baseline.
  const Framebuffer& fb = g.Screen();
  const int releaseEnd = 20 + 180 + 10 + 20 + 15 + 32 + 2 * 21;
  EXPECT_TRUE(Near(fb, releaseEnd, 10 + 80, 4));
  EXPECT_FALSE(Near(fb, releaseEnd + 6, 10 + 80, 4));
  rig.Press(rig::Esc);
  EXPECT_FALSE(g.Active());
  EXPECT_EQ(rig.Screen(), page);
}

}  // namespace
}  // namespace talvo
