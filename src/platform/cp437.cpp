/*
 * Converts between CP437 bytes and Unicode in both directions. Byte to code point is a direct
 * index into two glyph arrays, with printable ASCII passing through unchanged. Two tables are
 * derived from those arrays on first use: the UTF-8 form of all 256 bytes, and a list sorted by
 * code point for the reverse search. Both are function-local statics, so their construction is
 * thread-safe and they are only read afterwards.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace talvo {

namespace {
// 00h shows as a blank on the PC; FFh is a non-breaking space, shown as a plain blank so
// that the terminal and the rig's row text never carry an invisible odd character.
constexpr char32_t kLow[32] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};
constexpr char32_t kHigh[128] = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U' '};

struct Utf8Table {
  // Not null-terminated by contract; length says how many of the four bytes count.
  std::array<char, 4> bytes[256];
  std::uint8_t length[256];
};

const Utf8Table& Table() {
  static const Utf8Table table = [] {
    Utf8Table t{};
    for (int b = 0; b < 256; ++b) {
      std::string s;
      AppendUtf8(s, Cp437ToUnicode(static_cast<std::uint8_t>(b)));
      std::copy(s.begin(), s.end(), t.bytes[b].begin());
      t.length[b] = static_cast<std::uint8_t>(s.size());
    }
    return t;
  }();
  return table;
}

// Code points above 7Fh sorted, for the reverse look-up. 00h and FFh are left out: a typed
// blank is 20h.
const std::array<std::pair<char32_t, std::uint8_t>, 160>& Reverse() {
  static const auto table = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 160> r{};
    std::size_t n = 0;
    for (int b = 1; b < 32; ++b) r[n++] = {kLow[b], static_cast<std::uint8_t>(b)};
    r[n++] = {U'⌂', 0x7F};
    for (int b = 0x80; b < 0xFF; ++b) r[n++] = {kHigh[b - 0x80], static_cast<std::uint8_t>(b)};
    // Sorted before the filler goes in: 31 low glyphs, 7Fh and 127 high ones make 159 entries,
    // leaving one slot. The filler exceeds every Unicode code point, so the whole array stays
    // ordered for the binary search.
    std::sort(r.begin(), r.begin() + n);
    while (n < r.size()) r[n++] = {0x10FFFF + 1, 0};  // never matched
    return r;
  }();
  return table;
}
}  // namespace

char32_t Cp437ToUnicode(std::uint8_t ch) {
  if (ch < 0x20) return kLow[ch];
  if (ch == 0x7F) return U'⌂';
  if (ch < 0x80) return ch;
  return kHigh[ch - 0x80];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t c) {
  // Control characters and U+007F miss this range and the table too, so they give nullopt.
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  const auto& r = Reverse();
  // Byte 0 sorts before any real entry with the same code point, so the search lands on that
  // entry, not past it.
  auto it = std::lower_bound(r.begin(), r.end(), std::pair<char32_t, std::uint8_t>{c, 0});
  if (it != r.end() && it->first == c) return it->second;
  return std::nullopt;
}

// The view points into the static table, so it stays valid after the call.
std::string_view Cp437Utf8(std::uint8_t ch) {
  const Utf8Table& t = Table();
  return std::string_view(t.bytes[ch].data(), t.length[ch]);
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 3);
  // Through uint8_t, since a signed char would make bytes from 80h negative.
  for (char c : cp437) out += Cp437Utf8(static_cast<std::uint8_t>(c));
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+263A gives E2 98 BA: 2, then 18h, then 3Ah under the marker bits.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace talvo
