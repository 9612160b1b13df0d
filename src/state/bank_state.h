// The state of bank mode: the names of the reference bank (kept for the whole run, like the
// bank itself and its name, which the file commands hold in DiskState), and the window state
// that each visit starts afresh.
#pragma once

#include "model/library.h"

namespace talvo {

enum class BankWindow { Edit, Reference };

struct BankState {
  PatchNameTable ReferencePatchNames{};
  BankWindow SelectedWindow = BankWindow::Edit;
  // The patch shown first in each window and the highlighted one, 0..99. A cursor always
  // lies inside its window: (cursor - start) mod 100 is below 50.
  int EditWindowStart = 0, ReferenceWindowStart = 0;
  int EditCursor = 0, ReferenceCursor = 0;
  bool DualMode = false;
  // Marks, -1 for none: the edit patch a swap starts from, and the range of reference patches
  // to copy (its last end -1 while only the first is marked).
  int SwapMark = -1;
  int RangeFirst = -1, RangeLast = -1;
};

}  // namespace talvo
