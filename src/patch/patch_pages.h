// The five pages of patch mode: the patch screen (title, AutoUpdate indicator, page) and the
// page painter; the key bars and help windows come from the modes' key tables. All fields are
// written at absolute screen positions, so a box or prompt that moved the text window cannot
// shift them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/console.h"
#include "state/patch_state.h"

namespace talvo {

struct Talvo;
struct Ui;

// Colours of the pages (PC text attributes).
inline constexpr std::uint8_t kPageTextAttr = kNormalAttr;  // headings, numbers, labels
inline constexpr std::uint8_t kPageValueAttr = 0x0E;   // values
inline constexpr std::uint8_t kPatchTitleAttr = 0x0D;  // "[nn] NAME" on row 4
inline constexpr std::uint8_t kFieldCursorAttr = 0x1E;  // the field under the edit cursor

// Row 4: the patch title, the AutoUpdate indicator and (in edit mode) the notice.
inline constexpr int kPatchTitleRow = 4;
inline constexpr int kPatchTitleColumn = 33;
inline constexpr int kAutoUpdateColumn = 62;
inline constexpr int kPageDigitColumn = 75;  // on row 24, in both key bars

// The parameter numbers no parameter has: their rows stay blank.
constexpr bool IsUnassignedParam(int n) { return n == 39 || n == 49 || n == 89 || n == 99; }

// The geometry of page 1..5.
const PageLayout& PageLayoutOf(int page);
// The page that shows entry n (0..129), 0 for none.
int PageOfEntry(int n);
// Where entry n's field starts on its page (column, row).
struct FieldPlace {
  int column = 0, row = 0;
};
FieldPlace FieldOf(int n);

// Writes text at a screen cell in attr, whatever window a called procedure left behind.
void PutText(Ui& ui, int column, int row, std::uint8_t attr, std::string_view text);
// Clears columns first..last of row in attr.
void ClearCells(Ui& ui, int first, int last, int row, std::uint8_t attr);
// Writes the display text of entry n at a screen cell in attr.
void PutValue(Talvo& t, int n, int column, int row, std::uint8_t attr);

void DrawPatchScreen(Talvo& t);
// "[nn] NAME" on row 4, from PatchNames.
void DrawPatchTitle(Talvo& t);
void DrawPage(Talvo& t);
void NextPage(Talvo& t);
void DrawAutoUpdateIndicator(Talvo& t);
void ToggleAutoUpdate(Talvo& t);

}  // namespace talvo
