// State of the patch editor: the page shown, the geometry of its fields, and the edit-mode
// cursor with the value its parameter had when the cursor arrived.
#pragma once

#include <array>
#include <string_view>

namespace talvo {

inline constexpr int kPageCount = 5;

// One page's geometry, read by the page painter and by the edit-mode cursor alike. To add a
// page: add its row to kPageLayouts (patch_pages.cpp) and raise kPageCount. On pages 1 to 4
// parameter n stands in grid column (n - FirstParam) / 10, row FirstRow + (n - FirstParam) % 10;
// on page 5 bus entry 100 + 3b + k stands on row FirstRow + b at FirstColumn + k * ColumnWidth.
struct PageLayout {
  int FirstParam = 0, LastParam = 0;
  int FirstRow = 0, LastRow = 0;
  int FirstColumn = 0, LastColumn = 0;  // LastColumn: page 5 only
  int ColumnSpan = 0;                   // columns of fields on the page, minus one
  int ColumnWidth = 0;                  // from one column of fields to the next
  int ValueOffset = 0;                  // from a field's start to its value
};

struct PatchEditorState {
  int CurrentPage = 1;
  PageLayout Layout{};
  int CurrentParam = 0;
  int CursorRow = 0, CursorColumn = 0;
  int ArrivalValue = 0;
  bool ParamChanged = false;
  bool LeaveEditMode = false;   // the edit loop runs while it is clear
  bool LeavePatchMode = false;  // set by Esc in patch mode
  bool UndoneLast = false;      // the last U undid edits: the next one redoes them
  bool EditSessionOpen = false;  // edit mode runs: what it changes is one library step
};

}  // namespace talvo
