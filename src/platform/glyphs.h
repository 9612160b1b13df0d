// The PC glyphs the screens use, by name, and screen texts written in UTF-8 in the source and
// stored as the PC's CP437 bytes at compile time, so no text hides a glyph in a byte escape:
//   constexpr const char* kArrows = Cp437<"→ ↑ ← ↓     Select Patch">.c_str();
//   WriteAt(ui, 5, 3, kArrows);
// A character the table below does not know fails the build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talvo {

namespace glyph {
inline constexpr char kPointerRight = '\x10';  // ►, the "any key" prompt's pointer
inline constexpr char kPointerLeft = '\x11';   // ◄
inline constexpr char kArrowUp = '\x18';       // ↑
inline constexpr char kArrowDown = '\x19';     // ↓
inline constexpr char kArrowRight = '\x1A';    // →
inline constexpr char kArrowLeft = '\x1B';     // ←
inline constexpr char kMarkLeft = '\xAE';      // «, closes a selected entry
inline constexpr char kMarkRight = '\xAF';     // », opens a selected entry
inline constexpr char kFullBlock = '\xDB';     // █
inline constexpr char kBullet = '\xF9';        // ∙, between a key and its label
// The double line round every framed window.
inline constexpr char kFrameHorizontal = '\xCD';   // ═
inline constexpr char kFrameVertical = '\xBA';     // ║
inline constexpr char kFrameTopLeft = '\xC9';      // ╔
inline constexpr char kFrameTopRight = '\xBB';     // ╗
inline constexpr char kFrameBottomLeft = '\xC8';   // ╚
inline constexpr char kFrameBottomRight = '\xBC';  // ╝
}  // namespace glyph

namespace glyph_detail {

struct Mapping {
  char32_t unicode;
  char cp437;
};

inline constexpr Mapping kTable[] = {
    {U'►', glyph::kPointerRight}, {U'◄', glyph::kPointerLeft},  {U'↑', glyph::kArrowUp},     {U'↓', glyph::kArrowDown},
    {U'→', glyph::kArrowRight},   {U'←', glyph::kArrowLeft},   {U'«', glyph::kMarkLeft},
    {U'»', glyph::kMarkRight},    {U'█', glyph::kFullBlock},   {U'∙', glyph::kBullet},
    {U'═', glyph::kFrameHorizontal},  {U'║', glyph::kFrameVertical},
    {U'╔', glyph::kFrameTopLeft},     {U'╗', glyph::kFrameTopRight},
    {U'╚', glyph::kFrameBottomLeft},  {U'╝', glyph::kFrameBottomRight},
};

// Decodes the UTF-8 sequence at text[i], moving i past it.
consteval char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return text[i++];
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t c = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
  i += length;
  return c;
}

consteval char ToCp437(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  for (const Mapping& m : kTable)
    if (m.unicode == c) return m.cp437;
  throw "a glyph with no entry in the CP437 table";  // not a constant: the build stops here
}

consteval std::size_t Cp437Length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) NextCodePoint(text, i);
  return n;
}

}  // namespace glyph_detail

// A screen text as the PC stores it: N CP437 bytes and a terminating zero.
template <std::size_t N>
struct Cp437String {
  std::array<char, N + 1> bytes{};
  constexpr const char* c_str() const { return bytes.data(); }
  constexpr std::string_view view() const { return {bytes.data(), N}; }
  constexpr operator std::string_view() const { return view(); }
};

// A string literal as a template argument.
template <std::size_t L>
struct Utf8Literal {
  char text[L];
  consteval Utf8Literal(const char (&s)[L]) {
    for (std::size_t i = 0; i < L; ++i) text[i] = s[i];
  }
  consteval std::string_view view() const { return {text, L - 1}; }
};

template <Utf8Literal S>
consteval auto MakeCp437() {
  constexpr std::size_t n = glyph_detail::Cp437Length(S.view());
  Cp437String<n> out{};
  std::size_t i = 0;
  for (std::size_t k = 0; k < n; ++k)
    out.bytes[k] = glyph_detail::ToCp437(glyph_detail::NextCodePoint(S.view(), i));
  return out;
}

// Cp437<"→ Select">: the literal's characters as CP437 bytes, in an object that lives for the
// whole program, so its c_str() may be kept in a table.
template <Utf8Literal S>
inline constexpr auto Cp437 = MakeCp437<S>();

}  // namespace talvo
