// Bank mode's comparison (V): a framed window listing the parameters in which the patch under
// the edit cursor and the one under the reference cursor differ -- label, edit value,
// reference value, the values marked -- and how many of the parameters differ. Up, Down, PgUp
// and PgDn scroll a list longer than the window; Esc closes it and leaves the screen as it was.
#pragma once

#include <cstdint>

namespace talvo {

struct Talvo;

// The window's place on the screen (framed), and the colours of its text and of the values.
inline constexpr int kDiffWindowLeft = 5, kDiffWindowTop = 2;
inline constexpr int kDiffWindowRight = 76, kDiffWindowBottom = 23;
inline constexpr std::uint8_t kDiffWindowAttr = 0x1E;  // the help boxes' yellow on blue
inline constexpr std::uint8_t kDiffValueAttr = 0x1F;   // bright white on blue: a differing value
// The columns (of the window's text) of the label, the edit value and the reference value.
inline constexpr int kDiffLabelColumn = 2, kDiffEditColumn = 30, kDiffReferenceColumn = 50;
inline constexpr int kDiffFirstListLine = 4;  // lines 1-3: title, blank, column headings
inline constexpr int kDiffListLines = 14;     // rows of differences shown at once
inline constexpr int kDiffFooterLine = 20;    // the count and the keys

// Opens the window over bank mode and runs its keys until Esc. When either slot holds no
// whole patch dump, says so in a notice instead (with the error sound), as a copy does.
void ShowPatchDifferences(Talvo& t);

}  // namespace talvo
