// The PC character set shown as Unicode, and back: the screen's CP437 bytes become UTF-8 for
// the terminal and the test rig, and characters typed on a UTF-8 terminal become CP437 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvo {

// The glyph the PC shows for a byte; 00h-1Fh and 7Fh are the PC's symbols, not controls.
char32_t Cp437ToUnicode(std::uint8_t ch);
// The PC byte that shows c, if any.
std::optional<std::uint8_t> UnicodeToCp437(char32_t c);
// The UTF-8 form of a byte's glyph (1 to 3 bytes), from a table built once.
std::string_view Cp437Utf8(std::uint8_t ch);
std::string Cp437ToUtf8(std::string_view cp437);
// Appends the UTF-8 encoding of c; a code point that UTF-8 cannot carry becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace talvo
