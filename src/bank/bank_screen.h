// The screen of bank mode: the edit window (rows 2 to 11) under its title on row 1, the
// reference window (rows 14 to 23) under its title on rows 12 and 13, the blinking marker of
// the selected window (the key bar is drawn from the key table, in bank_mode.cpp).
#pragma once

#include "state/bank_state.h"

namespace talvo {

struct Talvo;

// True while there is a reference bank to show (ReferenceName is not a single blank).
bool HasReference(const Talvo& t);

// One entry of a window, plain or highlighted. Drawing the edit cursor highlighted sends a
// program change when program changes are enabled; the reference window sends nothing.
void DrawBankEntry(Talvo& t, BankWindow window, int patch, bool highlighted);
// The 50 entries from the window's start, plain, without clearing first.
void DrawBankEntries(Talvo& t, BankWindow window);
// The whole window: its rows cleared, the 50 entries, the cursor highlighted.
void DrawBankWindow(Talvo& t, BankWindow window);

void DrawEditTitle(Talvo& t);
void DrawReferenceTitle(Talvo& t);
// The blinking marker beside the selected window's title; the other title's marker cells
// cleared.
void DrawWindowMarker(Talvo& t);

}  // namespace talvo
