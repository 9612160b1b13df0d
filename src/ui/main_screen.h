// The main screen (drawn here, below the modes, because every mode redraws its title bar or
// side bars): title bar with the library name and channel, side bars, the five-column
// list of the 100 patches with one selected (the function-key bar is drawn from the main
// screen's key table, in shell/startup.cpp).
#pragma once

#include <cstdint>

#include "model/library.h"
#include "model/settings.h"
#include "ui/ui.h"

namespace talvo {

inline constexpr const char* kProductName = "TALVO v4.0";
inline constexpr const char* kMakerLine = "The TALVO project";

void DrawTitleLine(Ui& ui);
void DrawTitleBar(Ui& ui, const LibraryState& library, const SettingsRecord& settings);
void DrawChannel(Ui& ui, const SettingsRecord& settings);
void DrawSideBars(Ui& ui);
void DrawPatchList(Ui& ui, const LibraryState& library, const SettingsRecord& settings);
void DrawSelection(Ui& ui, const LibraryState& library, int current, int previous);
// The new CurrentPatch for a movement key (its scan code); current when the key moves nothing.
int MoveSelection(int current, std::uint8_t scanCode);

}  // namespace talvo
