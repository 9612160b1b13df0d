// Framed windows over a stack of saved screens, video detection and the colour rule, and the
// hardware cursor. Every box, menu and prompt of the program is an OpenWindow/CloseWindow pair.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/ui.h"

namespace talvo {

// Whether video detection keeps a monochrome scheme that the configuration forced on a colour
// adapter (start-up), or goes back to the adapter's own mode (the options screen's switch).
enum class ForcedMono { kKeep, kDrop };
// Reads the BIOS display mode into VideoMode (kept at kMonochromeVideoMode when monochrome
// was forced and `forced` says kKeep) and fixes the normal and inverse attributes.
void DetectVideo(Ui& ui, ForcedMono forced = ForcedMono::kKeep);
// Obtains the seven slots of the saved-screen stack; false when memory cannot be had (the
// caller reports it and ends the program).
bool InitScreenStack(Ui& ui);
void OpenWindow(Ui& ui, int x1, int y1, int x2, int y2, std::uint8_t attr, bool framed);
void CloseWindow(Ui& ui);
void DrawFrame(Ui& ui, int x1, int y1, int x2, int y2, std::uint8_t attr);
void WriteDirect(Ui& ui, int column, int row, std::string_view text);
void HideCursor(Ui& ui);
void ShowCursor(Ui& ui);

// Writes text at column x, line y of the current text window.
void WriteAt(Ui& ui, int x, int y, std::string_view text);

}  // namespace talvo
