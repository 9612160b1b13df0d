/*
 * Draws a patch's three envelopes or its tracking generator as line graphs with the values in text
 * beside them. The editor's entry points go through ShowGraphScreen, which opens a full-screen
 * text window, starts graphics, draws and then waits for Esc; DrawGraphPicture uses the same
 * drawing routines without a key loop. PrepareGraphicsScreen must run before either drawing,
 * because it sets the frame, the viewport and the text size they rely on. The layout depends on
 * the adapter: a CGA shows one envelope at a time, other adapters show all three on one screen.
 */
#include "patch/graphs.h"

#include "model/params.h"
#include "talvo.h"
#include "ui/mode_kit.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr std::string_view kExitHint = "<Escape> to exit...";

bool IsCga(const Graphics& g) { return g.Adapter() == AdapterKind::kCga; }
bool IsCgaOrMcga(const Graphics& g) {
  return g.Adapter() == AdapterKind::kCga || g.Adapter() == AdapterKind::kMcga;
}

std::string Number(int n) { return std::to_string(n); }

// Where one envelope lies in PatchValueTable: six entries in a row from first, and amount on its
// own. Envelope 2 takes entries 60 to 65 and entry 29, which also picks its label from
// ParamLabels.
struct EnvelopeEntries {
  int first;  // delay; attack, decay, sustain, release and amplitude follow
  int amount;
  std::string_view number;
};
constexpr EnvelopeEntries kEnvelopes[] = {{50, 22, "1"}, {60, 29, "2"}, {70, 31, "3"}};

// The five segments from the baseline for a peak.
void DrawShape(Graphics& g, const EnvelopeValues& e, int x0, int y0, std::int32_t peak) {
  // The vertical moves cancel out (-peak, then peak - level, then level), so the outline ends on
  // the baseline it started from. Screen y grows downwards, hence the negative attack.
  std::int32_t level = SustainLevel(e.sustain, peak);
  g.MoveTo(x0 + 180, y0 + 80);
  g.LineRel(e.delay, 0);
  g.LineRel(e.attack, static_cast<int>(-peak));
  g.LineRel(e.decay, static_cast<int>(peak - level));
  // The sustain value sets both the height of this segment and its length.
  g.LineRel(e.sustain, 0);
  g.LineRel(2 * e.release, static_cast<int>(level));
}

}  // namespace

std::int32_t SustainLevel(std::int32_t sustain, std::int32_t peak) {
  // The order of the operations matters, since each division truncates: sustain 40 and peak 50
  // give 4000 / 63 = 63, then 3150 / 100 = 31.
  return sustain * 100 / 63 * peak / 100;
}

EnvelopeValues EnvelopeOf(const PatchValueTable& values, int n) {
  // An n out of range is clamped, below 1 to the first envelope and above 3 to the third, so the
  // table is never read outside its three rows.
  const EnvelopeEntries& k = kEnvelopes[n < 1 ? 0 : n > 3 ? 2 : n - 1];
  auto v = [&](int entry) { return values[static_cast<std::size_t>(entry)].Value; };
  EnvelopeValues e;
  e.delay = v(k.first);
  e.attack = v(k.first + 1);
  e.decay = v(k.first + 2);
  e.sustain = v(k.first + 3);
  e.release = v(k.first + 4);
  e.amplitude = v(k.first + 5);
  e.amount = v(k.amount);
  e.label = ParamLabels[static_cast<std::size_t>(k.amount)];
  e.number = k.number;
  return e;
}

void DrawEnvelope(Graphics& g, const EnvelopeValues& e, int x0, int y0,
                  const std::function<void()>& waitKey) {
  // The CGA viewport is only 180 pixels high, so the origins at 120 and 230 cannot be used: the
  // screen is cleared and the envelope drawn at the top. Without a waitKey the previous envelope
  // is wiped at once and only the third remains.
  if (IsCga(g) && e.number != "1") {
    g.WriteText(200, 160, "Press any key for next envelope...");
    if (waitKey) waitKey();
    g.ClearViewport();
    x0 = 20;
    y0 = 10;
  }
  if (IsCga(g) && e.number == "3") g.WriteText(250, 160, kExitHint);

  g.SetColour(12);
  g.WriteText(x0, y0, "Envelope " + std::string(e.number));
  g.SetColour(9);
  g.WriteText(x0, y0 + 10, "Delay:    " + Number(e.delay));
  g.WriteText(x0, y0 + 20, "Attack:   " + Number(e.attack));
  g.WriteText(x0, y0 + 30, "Decay:    " + Number(e.decay));
  g.WriteText(x0, y0 + 40, "Sustain:  " + Number(e.sustain));
  // The patch's value, as its page shows it; only the drawing doubles it (its time scale).
  g.WriteText(x0, y0 + 50, "Release:  " + Number(e.release));
  g.SetColour(3);
  g.WriteText(x0, y0 + 60, "Amplitude: " + Number(e.amplitude));
  g.SetColour(9);
  g.WriteText(x0, y0 + 70, std::string(e.label) + ": " + Number(e.amount));

  g.SetColour(8);
  g.SetLineWidth(1);
  g.Line(x0 + 170, y0 + 85, x0 + 580, y0 + 85);
  g.Line(x0 + 175, y0 + 90, x0 + 175, y0 + 5);
  g.WriteText(x0 + 565, y0 + 88, "time");
  g.WriteText(x0 + 165, y0 - 5, "amp.");

  g.SetColour(3);
  g.SetLineWidth(3);
  // The thick outline peaks at the envelope's own amplitude; the thin one drawn over it peaks at
  // 63, for comparison. At amplitude 63 the two coincide.
  DrawShape(g, e, x0, y0, e.amplitude);
  g.SetColour(4);
  g.SetLineWidth(1);
  DrawShape(g, e, x0, y0, 63);
}

void DrawEnvelopes(Graphics& g, const PatchValueTable& values,
                   const std::function<void()>& waitKey) {
  const int origins[] = {10, 120, 230};
  for (int n = 1; n <= 3; ++n) DrawEnvelope(g, EnvelopeOf(values, n), 20, origins[n - 1], waitKey);
}

void DrawTrackingGenerator(Graphics& g, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3,
                           std::uint8_t p4, std::uint8_t p5) {
  const int p[5] = {p1, p2, p3, p4, p5};
  int x = 100, y = 150;
  g.SetColour(8);
  g.SetLineWidth(1);
  g.Line(x - 10, y + 5, x + 300, y + 5);
  g.Line(x - 5, y + 10, x - 5, y - 85);
  g.WriteText(x + 285, y + 8, "time");
  g.WriteText(x - 15, y - 95, "amp.");

  g.SetColour(3);
  g.SetLineWidth(3);
  g.MoveTo(x, y);
  // Points stand 40 pixels apart, one pixel up per unit: a value of 63 in the third point lands at
  // (180, 87).
  for (int k = 0; k < 5; ++k) g.LineTo(x + 40 * k, y - p[k]);

  g.SetColour(4);
  y -= 5;
  for (int k = 0; k < 5; ++k) g.WriteText(x + 40 * k, y - p[k], "*");

  // Beside the plot on these adapters, with the title at y 50; elsewhere below it, at 145 + 50 =
  // 195, as y was already raised by 5 for the stars.
  if (IsCgaOrMcga(g)) x = 400, y = 0;
  g.SetColour(12);
  g.SetTextSize(5);
  g.WriteText(x, y + 50, "Tracking Generator");
  g.SetColour(9);
  g.SetTextSize(4);
  for (int k = 0; k < 5; ++k)
    g.WriteText(x, y + 70 + 10 * k, "Track Point " + Number(k + 1) + ":  " + Number(p[k]));
  if (IsCgaOrMcga(g)) {
    // On a CGA the hint's row is the viewport's last: raised by a glyph so that it shows.
    g.WriteText(240, IsCga(g) ? 180 - g.TextHeight() : 180, kExitHint);
  }
}

int PrepareGraphicsScreen(Graphics& g) {
  g.Start();
  int result = g.Result();
  if (result != graph_result::kOk) return result;
  g.SetColour(6);
  g.SetLineWidth(3);
  g.Rectangle(0, 0, g.MaxX(), g.MaxY());
  // Set after the frame, which needs full-screen coordinates; later drawing counts from the
  // viewport's corner.
  if (IsCga(g)) g.SetViewport(10, 10, 630, 190, true);
  g.SetColour(13);
  if (!IsCgaOrMcga(g)) g.WriteText(240, 335, kExitHint);
  g.SetTextSize(4);
  g.SetLineWidth(1);
  return graph_result::kOk;
}

bool StartGraphics(Talvo& t) {
  Graphics& g = t.p.graphics;
  bool refused = false;
  for (std::string_view item : {"CGA", "EGA/VGA", "Herc", "Small"}) {
    if (g.Register(item)) continue;
    ShowMessage(t.ui, item, ": ", GraphErrorText(g.Result()));
    refused = true;
  }
  int result = PrepareGraphicsScreen(g);
  // A refused driver or font fails the start even when the screen itself came up.
  if (result == graph_result::kOk && !refused) return true;
  // The box is on the text screen: graphics end first, or it could not be seen.
  g.End();
  ShowMessage(t.ui, "Graphics error: ", GraphErrorText(result), "Program aborted...");
  return false;
}

namespace {

// The picture takes no key but Esc, which ends it.
constexpr KeyBinding<Talvo> kGraphKeys[] = {{.key = PlainKey(key::Esc), .leaves = true}};
constexpr Mode<Talvo> kGraphMode{.keys = kGraphKeys};

void ShowGraphScreen(Talvo& t, bool tracking) {
  ShowCursor(t.ui);
  OpenWindow(t.ui, 1, 1, kScreenColumns, kScreenRows, t.ui.NormalAttr, false);
  if (StartGraphics(t)) {
    Graphics& g = t.p.graphics;
    const PatchValueTable& v = t.library.PatchValues;
    if (tracking) {
      auto point = [&](int entry) {
        // Keeps the low eight bits, so a value of 300 would be plotted as 44.
        return static_cast<std::uint8_t>(v[static_cast<std::size_t>(entry)].Value & 0xFF);
      };
      DrawTrackingGenerator(g, point(34), point(35), point(36), point(37), point(38));
    } else {
      // The key that moves on to the next envelope is read and dropped, so Esc here does not end
      // the picture.
      DrawEnvelopes(g, v, [&] { ReadKeystroke(t.ui); });
    }
    RunKeyLoop(kGraphMode, t, {t.ui, &t.shell.LastKey, &t.shell.ExtendedKey});
    // The closing Esc is wiped from the shared LastKey, so the calling mode does not find it
    // there.
    t.shell.LastKey = 0;
    g.End();
  }
  CloseWindow(t.ui);
  HideCursor(t.ui);
}

}  // namespace

void ShowEnvelopes(Talvo& t) { ShowGraphScreen(t, false); }
void ShowTrackingGenerator(Talvo& t) { ShowGraphScreen(t, true); }
void ShowGraph(Talvo& t, bool tracking) { ShowGraphScreen(t, tracking); }

bool DrawGraphPicture(Graphics& g, const PatchValueTable& values, bool tracking,
                      std::string& error) {
  int result = PrepareGraphicsScreen(g);
  if (result != graph_result::kOk) {
    error = std::string(GraphErrorText(result));
    return false;
  }
  if (tracking) {
    auto point = [&](int entry) {
      return static_cast<std::uint8_t>(values[static_cast<std::size_t>(entry)].Value & 0xFF);
    };
    DrawTrackingGenerator(g, point(34), point(35), point(36), point(37), point(38));
  } else {
    DrawEnvelopes(g, values, nullptr);
  }
  g.End();
  return true;
}

}  // namespace talvo
