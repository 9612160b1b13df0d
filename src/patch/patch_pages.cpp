/*
 * Paints the patch screen from the values and names held in the library, and turns an entry number
 * into its place on a page. A table gives each page its entry range and grid; PageOfEntry searches
 * it, FieldOf does the arithmetic on it, and DrawPage walks the range to write the fields.
 * CurrentPage in the patch state selects what is drawn, and NextPage advances it before
 * repainting. PatchValues must already hold the wanted patch, since nothing here unpacks it.
 */
#include "patch/patch_pages.h"

#include <string>

#include "model/params.h"
#include "platform/glyphs.h"
#include "talvo.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

// Pages 1 to 4 are sections of ten parameters with a heading on row 7; page 5 the matrix.
constexpr PageLayout kPageLayouts[kPageCount] = {
    {0, 29, 9, 18, 3, 0, 2, 26, 20},
    {30, 49, 9, 18, 10, 0, 1, 30, 20},
    {50, 79, 9, 18, 3, 0, 2, 26, 18},
    {80, 99, 9, 18, 10, 0, 1, 30, 20},
    {100, 129, 11, 20, 12, 58, 2, 23, 0},
};
constexpr int kHeadingRow = 7;
constexpr int kMatrixPage = 5;
constexpr int kBusNumberColumn = 10;
constexpr int kMatrixHeadingRow = 9;

std::string NumberAndLabel(int n) { return TwoDigits(n) + " " + std::string(ParamLabels[n]); }

}  // namespace

const PageLayout& PageLayoutOf(int page) {
  // An out-of-range page falls back to page 1, so the table index stays valid.
  if (page < 1 || page > kPageCount) page = 1;
  return kPageLayouts[page - 1];
}

int PageOfEntry(int n) {
  for (int page = 1; page <= kPageCount; ++page) {
    const PageLayout& l = PageLayoutOf(page);
    if (n >= l.FirstParam && n <= l.LastParam) return page;
  }
  return 0;
}

FieldPlace FieldOf(int n) {
  const int page = PageOfEntry(n);
  // The 0,0 returned here lies off the screen, whose cells count from 1.
  if (page == 0) return {};
  const PageLayout& l = PageLayoutOf(page);
  const int i = n - l.FirstParam;
  // The matrix fills row by row, three fields to a bus: the fifth entry (i = 4) is the middle
  // field of the second row.
  if (page == kMatrixPage) return {l.FirstColumn + (i % 3) * l.ColumnWidth, l.FirstRow + i / 3};
  // Other pages fill column by column, ten to a column: i = 14 gives the second column, fifth row.
  return {l.FirstColumn + (i / 10) * l.ColumnWidth, l.FirstRow + i % 10};
}

void PutText(Ui& ui, int column, int row, std::uint8_t attr, std::string_view text) {
  ui.con().TextAttr = attr;
  WriteDirect(ui, column, row, text);
}

void ClearCells(Ui& ui, int first, int last, int row, std::uint8_t attr) {
  // Both ends are cleared, hence the + 1; a reversed range writes nothing.
  if (last >= first) PutText(ui, first, row, attr, std::string(last - first + 1, ' '));
}

void PutValue(Talvo& t, int n, int column, int row, std::uint8_t attr) {
  Console& con = t.ui.con();
  // GotoXY counts from the window's corner, so the full screen is made the window while drawing.
  // Restoring the old one homes the cursor there, and TextAttr stays at attr.
  const Rect window = con.TextWindow();
  con.Window(1, 1, kScreenColumns, kScreenRows);
  con.GotoXY(column, row);
  con.TextAttr = attr;
  DrawParamValue(con, t.library.PatchValues, n);
  con.Window(window.left, window.top, window.right, window.bottom);
}

void DrawAutoUpdateIndicator(Talvo& t) {
  // "On " is padded to the length of "Off", so switching leaves no stale character behind.
  PutText(t.ui, kAutoUpdateColumn, kPatchTitleRow, t.ui.Colour(kCursorAttr),
          glyph::kBullet + std::string("AutoUpdate ") + (t.Settings.AutoUpdate ? "On " : "Off") +
              glyph::kBullet);
}

void ToggleAutoUpdate(Talvo& t) {
  t.Settings.AutoUpdate = !t.Settings.AutoUpdate;
  DrawAutoUpdateIndicator(t);
}

void DrawPatchScreen(Talvo& t) {
  Ui& ui = t.ui;
  // Clearing comes first because it covers row 4, where the indicator and title go.
  for (int row = 2; row <= 23; ++row) ClearCells(ui, 2, 79, row, ui.NormalAttr);
  DrawAutoUpdateIndicator(t);
  DrawPatchTitle(t);
  DrawPage(t);
}

void DrawPatchTitle(Talvo& t) {
  const PatchName& name = t.library.PatchNames[t.library.CurrentPatch];
  PutText(t.ui, kPatchTitleColumn, kPatchTitleRow, t.ui.ColourOrNormal(kPatchTitleAttr),
          "[" + TwoDigits(t.library.CurrentPatch) + "] " + std::string(name.begin(), name.end()));
}

void DrawPage(Talvo& t) {
  Ui& ui = t.ui;
  const std::uint8_t text = ui.NormalAttr;
  const std::uint8_t value = ui.ColourOrNormal(kPageValueAttr);
  // Starts at row 5 to keep the title row intact when only the page changes.
  for (int row = 5; row <= 23; ++row) ClearCells(ui, 2, 79, row, text);
  const int page = t.patch.CurrentPage;
  const PageLayout& l = PageLayoutOf(page);
  if (page == kMatrixPage) {
    PutText(ui, kBusNumberColumn, kHeadingRow, text, "Matrix Modulation");
    PutText(ui, 12, kMatrixHeadingRow, text, "Source");
    PutText(ui, 32, kMatrixHeadingRow, text, "Amount");
    PutText(ui, 58, kMatrixHeadingRow, text, "Destination");
    for (int b = 0; b < kBusCount; ++b) {
      const int row = l.FirstRow + b;
      PutText(ui, kBusNumberColumn, row, text, std::to_string(b));
      for (int k = 0; k < 3; ++k)
        PutValue(t, kFirstBusEntry + 3 * b + k, l.FirstColumn + k * l.ColumnWidth, row, value);
    }
    return;
  }
  for (int n = l.FirstParam; n <= l.LastParam; ++n) {
    const FieldPlace at = FieldOf(n);
    // Every tenth entry starts a column, and its group name becomes that column's heading.
    if ((n - l.FirstParam) % 10 == 0)
      PutText(ui, at.column, kHeadingRow, text, ParamDescriptor(n).Group);
    if (IsUnassignedParam(n)) continue;
    PutText(ui, at.column, at.row, text, NumberAndLabel(n));
    PutValue(t, n, at.column + l.ValueOffset, at.row, value);
  }
}

void NextPage(Talvo& t) {
  // Wraps from the last page to the first: 5 % 5 + 1 = 1.
  t.patch.CurrentPage = t.patch.CurrentPage % kPageCount + 1;
  DrawPage(t);
  // DrawPage stops at row 23, so the digit in the key bar is updated separately.
  PutText(t.ui, kPageDigitColumn, 24, t.ui.Colour(kBarAttr), std::to_string(t.patch.CurrentPage));
}

}  // namespace talvo
