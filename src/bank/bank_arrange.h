// Bank mode's commands that arrange the edit bank and take changes back: swapping the edit
// cursor's patch with another edit slot (W, W), marking a range of reference patches (M at
// its first patch, M at its last) and copying it over the edit bank from the edit cursor (K),
// and undo and redo of library steps (Ctrl-Z, Ctrl-Y).
#pragma once

#include "ui/key_bindings.h"

namespace talvo {

struct Talvo;

void BankSwapKey(Talvo& t, Keystroke k);
void BankMarkRangeKey(Talvo& t, Keystroke k);
void BankCopyRangeKey(Talvo& t, Keystroke k);
void BankUndoKey(Talvo& t, Keystroke k);
void BankRedoKey(Talvo& t, Keystroke k);
// Forgets the marks (a new visit, a load into either bank).
void ClearBankMarks(Talvo& t);

}  // namespace talvo
