// The main screen (drawn here, below the modes, because every mode redraws its title bar or
// side bars): title bar with the library name and channel, side bars, the five-column
// list of the 100 patches with one selected, and the function-key bar.
#pragma once

#include "talvo.h"

namespace talvo {

inline constexpr const char* kProductName = "TALVO v4.0";
inline constexpr const char* kMakerLine = "The TALVO project";

void DrawTitleLine(Talvo& t);
void DrawTitleBar(Talvo& t);
void DrawChannel(Talvo& t);
void DrawSideBars(Talvo& t);
void DrawPatchList(Talvo& t);
void DrawSelection(Talvo& t, int current, int previous);
void ChangeChannel(Talvo& t, int step);
void DrawFunctionKeyBar(Talvo& t);
// The new CurrentPatch for a movement key (its scan code); current when the key moves nothing.
int MoveSelection(int current, std::uint8_t scanCode);

}  // namespace talvo
