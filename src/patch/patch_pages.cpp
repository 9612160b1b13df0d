#include "patch/patch_pages.h"

#include <string>

#include "model/params.h"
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
  if (page == 0) return {};
  const PageLayout& l = PageLayoutOf(page);
  const int i = n - l.FirstParam;
  if (page == kMatrixPage) return {l.FirstColumn + (i % 3) * l.ColumnWidth, l.FirstRow + i / 3};
  return {l.FirstColumn + (i / 10) * l.ColumnWidth, l.FirstRow + i % 10};
}

void PutText(Ui& ui, int column, int row, std::uint8_t attr, std::string_view text) {
  ui.con().TextAttr = attr;
  WriteDirect(ui, column, row, text);
}

void ClearCells(Ui& ui, int first, int last, int row, std::uint8_t attr) {
  if (last >= first) PutText(ui, first, row, attr, std::string(last - first + 1, ' '));
}

void PutValue(Talvo& t, int n, int column, int row, std::uint8_t attr) {
  Console& con = t.ui.con();
  const Rect window = con.TextWindow();
  con.Window(1, 1, kScreenColumns, kScreenRows);
  con.GotoXY(column, row);
  con.TextAttr = attr;
  DrawParamValue(con, t.library.PatchValues, n);
  con.Window(window.left, window.top, window.right, window.bottom);
}

void DrawAutoUpdateIndicator(Talvo& t) {
  PutText(t.ui, kAutoUpdateColumn, kPatchTitleRow, t.ui.Colour(kCursorAttr),
          std::string("\xF9" "AutoUpdate ") + (t.Settings.AutoUpdate ? "On " : "Off") + "\xF9");
}

void ToggleAutoUpdate(Talvo& t) {
  t.Settings.AutoUpdate = !t.Settings.AutoUpdate;
  DrawAutoUpdateIndicator(t);
}

void DrawPatchScreen(Talvo& t) {
  Ui& ui = t.ui;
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
    if ((n - l.FirstParam) % 10 == 0)
      PutText(ui, at.column, kHeadingRow, text, ParamDescriptor(n).Group);
    if (IsUnassignedParam(n)) continue;
    PutText(ui, at.column, at.row, text, NumberAndLabel(n));
    PutValue(t, n, at.column + l.ValueOffset, at.row, value);
  }
}

void NextPage(Talvo& t) {
  t.patch.CurrentPage = t.patch.CurrentPage % kPageCount + 1;
  DrawPage(t);
  PutText(t.ui, kPageDigitColumn, 24, t.ui.Colour(kBarAttr), std::to_string(t.patch.CurrentPage));
}

void DrawPatchKeyBar(Talvo& t) {
  struct Item {
    int column, row;
    const char* text;
  };
  static constexpr Item kItems[] = {
      {3, 24, "F1\xF9Send Patch"}, {19, 24, "F3\xF9" "Files"},  {35, 24, "F5\xF9Name Patch"},
      {51, 24, "F7\xF9Listen"},    {67, 24, "F9\xF9Page "},   {3, 25, "F2\xF9Receive"},
      {19, 25, "F4\xF9" "Edit Patch"}, {35, 25, "F6\xF9Undo Edit"}, {51, 25, "F8\xF9Options"},
      {67, 25, "F10\xF9Help"},
  };
  Ui& ui = t.ui;
  const std::uint8_t bar = ui.Colour(kBarAttr);
  for (int row : {24, 25}) ClearCells(ui, 1, kScreenColumns, row, bar);
  for (const Item& item : kItems) PutText(ui, item.column, item.row, bar, item.text);
  PutText(ui, kPageDigitColumn, 24, bar, std::to_string(t.patch.CurrentPage));
}

void ShowPatchModeHelp(Talvo& t) {
  struct Line {
    int row;
    const char* text;
  };
  static constexpr Line kLines[] = {
      {1, "Patch Mode Key Commands"},
      {3, "+/-    Change MIDI channel"},
      {4, "<Esc>  Return to Main Screen"},
      {6, "A - Toggle Auto Update switch"},
      {7, "E - Edit Patch"},
      {8, "F - Files Menu"},
      {9, "G - Graph Envelopes"},
      {10, "H - Help DIsplay"},
      {11, "I - Information"},
      {12, "L - Listen (Audition)"},
      {13, "N - Name Patch"},
      {14, "O - Options Menu"},
      {15, "P - Change Page Display"},
      {16, "R - Receive MIDI data "},
      {17, "S - Send Patch over MIDI"},
      {18, "U - Undo last edit"},
      {19, "X - Matrix-1000 Commands"},
  };
  Ui& ui = t.ui;
  OpenWindow(ui, 15, 2, 65, 24, ui.Colour(kHelpAttr), true);
  for (const Line& line : kLines) WriteAt(ui, 5, line.row, line.text);
  ui.con().GotoXY(5, 21);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

}  // namespace talvo
