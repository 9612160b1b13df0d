// The envelope and tracking-generator graphs of the patch being edited: a picture on the
// graphics screen with the values as text, Esc back to the text screen exactly as it was.
// They only read PatchValues.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/library.h"
#include "platform/graphics.h"

namespace talvo {

struct Talvo;

// G of patch mode and edit mode: the tracking generator (page 2) or the three envelopes.
// Returns after Esc with the text screen restored and LastKey 0.
void ShowGraph(Talvo& t, bool tracking);
void ShowEnvelopes(Talvo& t);
void ShowTrackingGenerator(Talvo& t);

// Starts graphics and draws the frame, the CGA viewport, the exit hint and the text style.
// On failure reports it with boxes and returns false, graphics ended.
bool StartGraphics(Talvo& t);

// The sustain level in pixels for a peak: ((sustain x 100) div 63) x peak div 100, every
// division truncating. In 32 bits, so that no value can overflow; the same as 16 bits for
// every valid value.
std::int32_t SustainLevel(std::int32_t sustain, std::int32_t peak);

struct EnvelopeValues {
  std::int16_t delay = 0, attack = 0, decay = 0, sustain = 0, release = 0, amplitude = 0;
  std::int16_t amount = 0;
  std::string_view label;
  std::string_view number;  // "1", "2" or "3"
};
// Envelope n (1..3) of a patch's values.
EnvelopeValues EnvelopeOf(const PatchValueTable& values, int n);

// The drawing itself, on any graphics screen. waitKey is called where a CGA shows one
// envelope at a time ("Press any key for next envelope...").
void DrawEnvelope(Graphics& g, const EnvelopeValues& e, int x0, int y0,
                  const std::function<void()>& waitKey);
void DrawEnvelopes(Graphics& g, const PatchValueTable& values,
                   const std::function<void()>& waitKey);
void DrawTrackingGenerator(Graphics& g, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3,
                           std::uint8_t p4, std::uint8_t p5);

// The part of StartGraphics after the registrations: starts graphics on g and prepares the
// screen. 0 or the library's result code.
int PrepareGraphicsScreen(Graphics& g);

// The graph as a picture without the editor (talvo graph): the screen as it stands when
// the graph is complete (on a CGA the last envelope). False with the reason on failure.
bool DrawGraphPicture(Graphics& g, const PatchValueTable& values, bool tracking,
                      std::string& error);

}  // namespace talvo
