/*
 * Paints the master data on the text screen in four layouts and sends the stored dump. A Show
 * function clears the view area, records the view in the session, then draws headings and items
 * plain; a cursor is put on or taken off one item by calling its Draw function again. The values
 * drawn come from the decoded tables in t.master, while ShowHeldView and SendMaster read the raw
 * bytes in EditBank, so the tables must be decoded before a view is shown.
 */
#include "master/master_views.h"

#include <algorithm>

#include "midi/mpu_driver.h"
#include "platform/glyphs.h"
#include "talvo.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr std::uint8_t kValueAttr = 0x0E;       // yellow on black: values
constexpr std::uint8_t kLineCursorAttr = 0x17;  // light grey on blue: the label under a cursor
constexpr std::uint8_t kMarkAttr = 0x14;        // red on blue: the double angles of the map cursor

// These lists hold value table indexes in screen order, so the position in a list gives the row
// and gaps in the numbers are entries without a line. Index 12 stands eleventh here and is drawn
// on row 6 + 10 = 16.
constexpr std::uint8_t kMaster6Left[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 17, 18};
constexpr std::uint8_t kMaster6Right[] = {30, 31, 32, 33, 34, 35, 36, 40,
                                          41, 42, 43, 44, 53, 55, 56, 57};
constexpr std::uint8_t kGlobalLeft[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 17, 18};
constexpr std::uint8_t kGlobalRight[] = {19,  20,  32,  34,  35,  164, 165,
                                         166, 167, 168, 169, 170, 171};

// The spans point into the constant arrays above, which live as long as the program, so the
// references handed out by Master6Lines and GlobalLines stay valid.
constexpr MasterLines kMaster6Lines{
    MasterView::Master6, 6, {{{3, 31, kMaster6Left}, {40, 68, kMaster6Right}}}};
constexpr MasterLines kGlobalLines{
    MasterView::Global, 7, {{{3, 32, kGlobalLeft}, {40, 69, kGlobalRight}}}};

// The width of a value on a line: the cursor spans 8 columns past the value column.
constexpr int kValueWidth = 9;

void Put(Ui& ui, int x, int y, std::string_view text, std::uint8_t attr) {
  ui.con().TextAttr = attr;
  WriteDirect(ui, x, y, text);
}

// Pads but never shortens: the blanks wipe what a longer text left behind, and a text that must
// not overrun has to be cut by the caller.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

std::uint8_t Plain(Ui& ui) { return ui.NormalAttr; }
std::uint8_t Value(Ui& ui) { return ui.ColourOrNormal(kValueAttr); }

// Columns 2 to 79 of rows 2 to 23, where every view is drawn.
void ClearViewArea(MasterSession& s, MasterView view) {
  Ui& ui = s.t.ui;
  Console& con = ui.con();
  // The window is narrowed so that the clear leaves the outermost rows and columns alone, then
  // widened again so that later console output is not confined to the view area.
  con.Window(2, 2, 79, 23);
  con.TextAttr = Plain(ui);
  con.ClrScr();
  con.Window(1, 1, kScreenColumns, kScreenRows);
  s.View = view;
}

void ShowLines(MasterSession& s, const MasterLines& lines) {
  for (int c = 0; c < 2; ++c)
    for (int l = 0; l < static_cast<int>(lines.columns[c].items.size()); ++l)
      DrawMasterLine(s, lines, c, l, false);
}

std::string PatchNumberText(int patch) {
  return std::to_string(patch / 100) + TwoDigits(patch % 100);
}

}  // namespace

const MasterLines& Master6Lines() { return kMaster6Lines; }
const MasterLines& GlobalLines() { return kGlobalLines; }

// The table is chosen by lines.view, not by the view in the session. Column and line are not
// checked and must lie within the lists.
void DrawMasterLine(MasterSession& s, const MasterLines& lines, int column, int line,
                    bool highlighted) {
  Ui& ui = s.t.ui;
  const MasterLineColumn& col = lines.columns[column];
  const int item = col.items[line];
  const int y = lines.firstRow + line;
  std::string label, value;
  if (lines.view == MasterView::Master6) {
    label = TwoDigits(item) + " " + std::string(Master6Descriptor(item).Label);
    value = Master6ValueText(s.t.master.Master6Values, item);
  } else {
    label = "   " + std::string(Master1000Descriptor(item).Label);
    value = Master1000ValueText(s.t.master.Master1000Values, item);
  }
  const auto labelWidth = static_cast<std::size_t>(col.valueX - col.x);
  // A long label is cut where the value begins: for x 3 and valueX 31 that leaves 28 cells.
  label = label.substr(0, labelWidth);
  if (highlighted) {
    // The whole line takes the cursor's colour; only the label's own cells are light grey.
    Put(ui, col.x, y, std::string(labelWidth, ' '), ui.Colour(kHelpAttr));
    Put(ui, col.x, y, label, ui.Colour(kLineCursorAttr));
  } else {
    Put(ui, col.x, y, Padded(label, labelWidth), Plain(ui));
  }
  Put(ui, col.valueX, y, Padded(value, kValueWidth),
      highlighted ? ui.Colour(kHelpAttr) : Value(ui));
}

// Row 45 falls in block 2: x = 3 + 32 = 35, y = 3 + 5 = 8, with In at column 39 and Out at 43.
// Both cells of a row redraw the shared row number, so when the cursor moves between them the old
// cell must be drawn plain before the new one is highlighted.
void DrawPatchMapCell(MasterSession& s, int row, bool out, bool highlighted) {
  Ui& ui = s.t.ui;
  const int x = 3 + 16 * (row / 20), y = 3 + row % 20;
  const int vx = x + (out ? 8 : 4);
  const int entry = out ? PatchMapOutEntry(row) : PatchMapInEntry(row);
  const std::string value = Master6ValueText(s.t.master.Master6Values, entry);
  const std::string number = TwoDigits(row);
  if (highlighted) {
    Put(ui, x - 1, y, " " + number + " ", ui.Colour(kLineCursorAttr));
    Put(ui, vx - 1, y, std::string(1, glyph::kMarkRight), ui.Colour(kMarkAttr));
    Put(ui, vx, y, value, ui.Colour(kHelpAttr));
    Put(ui, vx + static_cast<int>(value.size()), y, std::string(1, glyph::kMarkLeft),
        ui.Colour(kMarkAttr));
  } else {
    Put(ui, x - 1, y, " " + number + " ", Plain(ui));
    Put(ui, vx - 1, y, " ", Plain(ui));
    Put(ui, vx, y, value, Value(ui));
    // The blank lands on the closing mark only if the value text is as long as it was when
    // highlighted.
    Put(ui, vx + static_cast<int>(value.size()), y, " ", Plain(ui));
  }
}

void DrawGroupCell(MasterSession& s, int cell, bool highlighted) {
  Ui& ui = s.t.ui;
  // Cells run down a column first: cell 45 is in column 2, at x = 5 + 18 = 23 and y = 3 + 5 = 8.
  const int x = 5 + 9 * (cell / kGroupColumnCells), y = 3 + cell % kGroupColumnCells;
  const int patch = GroupPageFirstPatch(s.GroupPageStart) + cell;
  const std::string_view flag = GroupFlagText(GroupFlag(s.t.master.Master1000Values, patch));
  if (highlighted) {
    Put(ui, x, y, PatchNumberText(patch) + " " + std::string(flag), ui.Colour(kHelpAttr));
  } else {
    Put(ui, x, y, PatchNumberText(patch) + " ", Plain(ui));
    Put(ui, x + 4, y, flag, Value(ui));
  }
}

void ShowMaster6View(MasterSession& s) {
  ClearViewArea(s, MasterView::Master6);
  Put(s.t.ui, 3, 4, "Master  (Matrix-6(R) Format)", Plain(s.t.ui));
  ShowLines(s, kMaster6Lines);
}

void ShowGlobalView(MasterSession& s) {
  ClearViewArea(s, MasterView::Global);
  Put(s.t.ui, 6, 5, "Master/Global  (Matrix-1000 Format)", Plain(s.t.ui));
  // A value out of its range is shown, and kept, as the nearest value in range.
  Master1000Table& values = s.t.master.Master1000Values;
  // Writing each value back through its setter applies the range. This touches the value table
  // only, and just the entries this view lists, and must come before the lines are drawn.
  for (const MasterLineColumn& col : kGlobalLines.columns)
    for (std::uint8_t i : col.items) SetMasterValue(values[i], values[i].Value);
  ShowLines(s, kGlobalLines);
}

void ShowPatchMapView(MasterSession& s) {
  ClearViewArea(s, MasterView::PatchMap);
  for (int b = 0; b < 5; ++b) Put(s.t.ui, 3 + 16 * b, 2, " #  In  Out", Plain(s.t.ui));
  for (int row = 0; row < kPatchMapRows; ++row) {
    DrawPatchMapCell(s, row, false, false);
    DrawPatchMapCell(s, row, true, false);
  }
}

void ShowGroupView(MasterSession& s) {
  // The page start is normalised first because the patch count and each cell's patch number are
  // both derived from it.
  s.GroupPageStart = GroupPageStartOf(s.GroupPageStart);
  ClearViewArea(s, MasterView::Group);
  const int cells = GroupPagePatchCount(s.GroupPageStart);
  // A heading appears only over a column that has cells: 50 cells give three headings, the last
  // over 10 cells.
  for (int c = 0; c * kGroupColumnCells < cells; ++c)
    Put(s.t.ui, 5 + 9 * c, 2, " # Group", Plain(s.t.ui));
  for (int cell = 0; cell < cells; ++cell) DrawGroupCell(s, cell, false);
}

void ShowHeldView(MasterSession& s) {
  if (s.t.library.EditBank[kMasterOffset + kMasterFormatOffset] == kMatrix1000MasterFormat)
    ShowGlobalView(s);
  else
    ShowMaster6View(s);
}

MasterLayout HeldMasterOrExplain(Talvo& t, const char* what) {
  const MasterLayout layout = HeldMasterLayout(MasterArea(t.library.EditBank));
  if (layout == MasterLayout::None)
    ShowMessage(t.ui, std::string("No master data to ") + what + "!", "Receive a master or load a",
                "master file (.TVM) first.");
  return layout;
}

void SendMaster(Talvo& t) {
  const MasterLayout layout = HeldMasterOrExplain(t, "send");
  if (layout == MasterLayout::None) return;
  // The bytes come from EditBank as they stand, so a change present only in the value tables is
  // not sent.
  const auto area = MasterArea(t.library.EditBank);
  if (MpuSendSystem(t, std::span<const std::uint8_t>(area.data(), MasterDumpSize(layout))))
    PlayTone(t.ui, 200, 200, 0);
  else
    ShowMidiError(t.ui);
}

std::string DefaultMasterFileName(const std::string& libraryName) {
  // Without a dot, find gives npos and substr keeps the whole name. "LONGLIBRARY.X" becomes
  // "LONGLIBR.TVM", and an empty name gives just ".TVM".
  std::string name = libraryName.substr(0, libraryName.find('.'));
  if (name.size() > 8) name.resize(8);
  return name + ".TVM";
}

}  // namespace talvo
