// The escape sequences the terminal layer writes and reads, by name, in one place (as tmux
// names terminfo's capabilities: TTYC_SMCUP, TTYC_CIVIS, ...), so that no output is built
// from a bare "\x1b[". The bytes are xterm's, which every terminal we present on accepts.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace talvo::esc {

inline constexpr char kEscape = '\x1b';

// Introducers and the terminator of strings.
inline constexpr std::string_view kCsi = "\x1b[";            // control sequence introducer
inline constexpr std::string_view kSs3 = "\x1bO";            // single shift 3: cursor-key mode
inline constexpr std::string_view kLinuxFunction = "\x1b[[";  // the Linux console's F1-F5
inline constexpr std::string_view kDcs = "\x1bP";            // device control string: sixel
inline constexpr std::string_view kKittyGraphics = "\x1b_G";  // APC G: kitty graphics
inline constexpr std::string_view kStringTerminator = "\x1b\\";

// Whole sequences, each with the name of its terminfo capability where it has one.
inline constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";  // smcup
inline constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";  // rmcup
inline constexpr std::string_view kAutoWrapOff = "\x1b[?7l";              // rmam
inline constexpr std::string_view kAutoWrapOn = "\x1b[?7h";               // smam
inline constexpr std::string_view kHideCursor = "\x1b[?25l";              // civis
inline constexpr std::string_view kShowCursor = "\x1b[?25h";              // cnorm
// Pasted text arrives between ESC [200~ and ESC [201~, told apart from typing.
inline constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";
inline constexpr std::string_view kResetAttributes = "\x1b[0m";           // sgr0
inline constexpr std::string_view kCursorHome = "\x1b[H";                 // home
inline constexpr std::string_view kEraseScreen = "\x1b[2J";               // ED 2; the cursor stays

// Queries: xterm's window operations (16: the cell in pixels, 14: the text area in pixels,
// 18: the text area in cells) and the primary device attributes (DA1).
inline constexpr std::string_view kQueryCellPixels = "\x1b[16t";
inline constexpr std::string_view kQueryWindowPixels = "\x1b[14t";
inline constexpr std::string_view kQueryTextCells = "\x1b[18t";
inline constexpr std::string_view kQueryDeviceAttributes = "\x1b[c";

// Final bytes of the CSI sequences that carry numbers: CSI row;column H, CSI n A, CSI p;... m.
inline constexpr char kCursorPosition = 'H';  // cup
inline constexpr char kCursorUp = 'A';        // cuu
inline constexpr char kCursorDown = 'B';      // cud
inline constexpr char kCursorForward = 'C';   // cuf
inline constexpr char kCursorBack = 'D';      // cub
inline constexpr char kGraphicRendition = 'm';  // SGR
// The final byte of a DCS that carries a sixel image: DCS P1;P2;P3 q.
inline constexpr char kSixelImage = 'q';

namespace detail {

template <const std::string_view&... Parts>
struct Joined {
  static constexpr std::size_t kSize = (Parts.size() + ... + 0);
  static constexpr std::array<char, kSize + 1> kBytes = [] {
    std::array<char, kSize + 1> out{};
    std::size_t i = 0;
    for (std::string_view part : {Parts...})
      for (char c : part) out[i++] = c;
    return out;
  }();
};

}  // namespace detail

// Named sequences written one after another, as one sequence made at compile time:
//   constexpr std::string_view kClear = Join<kResetAttributes, kCursorHome, kEraseScreen>;
template <const std::string_view&... Parts>
inline constexpr std::string_view Join{detail::Joined<Parts...>::kBytes.data(),
                                       detail::Joined<Parts...>::kSize};

}  // namespace talvo::esc
