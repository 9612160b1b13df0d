/*
 * Carries out the bank mode keys that rearrange the edit bank: swapping two slots, copying a
 * marked range of reference patches over it, and undoing or redoing library steps. The marks live
 * in t.bank between key presses, and the swap and range keys tell from them which press this is. A
 * swap or copy records its library step while the edit bank is still unchanged, then alters it,
 * extracts the patch names again and sets LibraryModified. Marks are bare slot numbers, so
 * bank_mode.cpp clears them on entry and after the file menu.
 */
#include "bank/bank_arrange.h"

#include <algorithm>
#include <string>

#include "bank/bank_mode.h"
#include "bank/bank_screen.h"
#include "model/library_arrange.h"
#include "state/library_steps.h"
#include "talvo.h"
#include "ui/notice.h"
#include "ui/prompts.h"

namespace talvo {

namespace {

std::string Patches(int n) { return std::to_string(n) + (n == 1 ? " patch" : " patches"); }

// The edit window and its title after the edit bank changed under them.
void RedrawEdit(Talvo& t) {
  DrawBankWindow(t, BankWindow::Edit);
  DrawEditTitle(t);
}

void RedrawReference(Talvo& t) {
  if (HasReference(t)) DrawBankWindow(t, BankWindow::Reference);
}

void Step(Talvo& t, bool undo) {
  const std::string said = undo ? UndoLibraryStep(t) : RedoLibraryStep(t);
  RedrawEdit(t);
  ShowNotice(t.ui, said);
}

}  // namespace

void ClearBankMarks(Talvo& t) {
  t.bank.SwapMark = t.bank.RangeFirst = t.bank.RangeLast = -1;
}

void BankSwapKey(Talvo& t, Keystroke) {
  BankState& b = t.bank;
  LibraryState& lib = t.library;
  if (b.SwapMark < 0) {
    b.SwapMark = b.EditCursor;
    ShowNotice(t.ui, "Patch " + TwoDigits(b.SwapMark) +
                         " marked: move the edit cursor to the other, then W swaps them");
    return;
  }
  const int a = b.SwapMark, c = b.EditCursor;
  // Dropped before the slots are compared: W twice on one slot just cancels the mark, with no step
  // recorded.
  b.SwapMark = -1;
  if (a != c) {
    RecordLibraryStep(t, "swap of patches " + TwoDigits(a) + " and " + TwoDigits(c));
    SwapPatches(lib.EditBank, a, c);
    ExtractPatchNames(lib.EditBank, lib.PatchNames);
    lib.LibraryModified = true;
    ShowNotice(t.ui, "Patches " + TwoDigits(a) + " and " + TwoDigits(c) + " swapped");
  }
  RedrawEdit(t);
}

void BankMarkRangeKey(Talvo& t, Keystroke) {
  BankState& b = t.bank;
  if (!HasReference(t)) return;
  // Starts afresh with no mark or a complete range: M at 12 and M at 15 mark 12-15, then M at 30
  // begins a new range there.
  if (b.RangeFirst < 0 || b.RangeLast >= 0) {
    b.RangeFirst = b.ReferenceCursor;
    b.RangeLast = -1;
    ShowNotice(t.ui, "Range from reference " + TwoDigits(b.RangeFirst) +
                         ": move the reference cursor to its last patch, then M");
  } else {
    b.RangeLast = b.ReferenceCursor;
    const int first = std::min(b.RangeFirst, b.RangeLast);
    const int last = std::max(b.RangeFirst, b.RangeLast);
    ShowNotice(t.ui, "Reference " + TwoDigits(first) + "-" + TwoDigits(last) +
                         " marked: K copies them over the edit bank from the edit cursor");
  }
  RedrawReference(t);
}

void BankCopyRangeKey(Talvo& t, Keystroke) {
  BankState& b = t.bank;
  LibraryState& lib = t.library;
  if (!HasReference(t)) return;
  if (b.RangeFirst < 0) {
    ShowNotice(t.ui, "No range marked: M at its first reference patch, M at its last");
    return;
  }
  // A single M counts as a range of one patch. Marks are kept in the order pressed, so 19 then 10
  // is sorted to 10-19 below.
  const int last = b.RangeLast < 0 ? b.RangeFirst : b.RangeLast;
  const int first = std::min(b.RangeFirst, last), end = std::max(b.RangeFirst, last);
  const int at = b.EditCursor;
  // Used only in the step's text: 10-19 copied to 95 would end at 95 + 19 - 10 = 104, so the text
  // says 95-99.
  const int lastTarget = std::min(kPatchCount - 1, at + end - first);
  RecordLibraryStep(t, "copy of reference " + TwoDigits(first) + "-" + TwoDigits(end) + " to " +
                           TwoDigits(at) + "-" + TwoDigits(lastTarget));
  // IsCopyablePatch accepts only a well-formed patch dump that carries its own slot's number.
  const RangeCopy done = CopyPatchRange(*t.disk.ReferenceBank, first, end, lib.EditBank, at,
                                        IsCopyablePatch);
  if (done.copied > 0) {
    ExtractPatchNames(lib.EditBank, lib.PatchNames);
    lib.LibraryModified = true;
  }
  std::string said = "Copied " + Patches(done.copied);
  if (done.skipped > 0)
    said += ", skipped " + std::to_string(done.skipped) + " without a whole dump";
  if (done.cutOff > 0) said += ", " + std::to_string(done.cutOff) + " past patch 99 left out";
  ClearBankMarks(t);
  RedrawEdit(t);
  RedrawReference(t);
  ShowNotice(t.ui, said);
}

void BankUndoKey(Talvo& t, Keystroke) { Step(t, true); }
void BankRedoKey(Talvo& t, Keystroke) { Step(t, false); }

}  // namespace talvo
