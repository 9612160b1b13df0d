#include "bank/bank_screen.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "midi/messages.h"
#include "platform/glyphs.h"
#include "talvo.h"
#include "ui/main_screen.h"
#include "ui/prompts.h"

namespace talvo {

namespace {

constexpr int kEditTitleRow = 1;
constexpr int kReferenceTitleRow = 13;  // the bar covers rows 12 and 13; its text is on 13
constexpr int kWindowEntries = 50;
constexpr int kWindowRows = 10;
constexpr std::uint8_t kNormal = kNormalAttr;
constexpr std::uint8_t kEditCursorAttr = 0x1F;       // white on blue
constexpr std::uint8_t kReferenceCursorAttr = 0x4F;  // white on red
constexpr std::uint8_t kEditLabelAttr = 0x69;        // light blue on brown
constexpr std::uint8_t kReferenceLabelAttr = 0x6C;   // light red on brown
constexpr std::uint8_t kClearedMarkerAttr = 0x67;    // light grey on brown
constexpr std::uint8_t kBlink = 0x80;
constexpr char kMarker = glyph::kMarkRight, kLeftMarker = glyph::kMarkLeft;
constexpr std::uint8_t kMarkedAttr = kPromptAttr;  // a patch marked for a swap or a range copy

// Whether patch is marked in window: the edit patch a swap starts from, or one of the range of
// reference patches marked for a copy.
bool IsMarked(const BankState& b, BankWindow window, int patch) {
  if (window == BankWindow::Edit) return patch == b.SwapMark;
  if (b.RangeFirst < 0) return false;
  const int last = b.RangeLast < 0 ? b.RangeFirst : b.RangeLast;
  return patch >= std::min(b.RangeFirst, last) && patch <= std::max(b.RangeFirst, last);
}

// Writes text from a screen cell on, in attr, without touching the text window.
void PutText(Console& con, int column, int row, std::string_view text, std::uint8_t attr) {
  for (char c : text) con.PutCell(column++, row, static_cast<std::uint8_t>(c), attr);
}

int TopRow(BankWindow window) { return window == BankWindow::Edit ? 2 : 14; }
int Start(const BankState& b, BankWindow window) {
  return window == BankWindow::Edit ? b.EditWindowStart : b.ReferenceWindowStart;
}
int Cursor(const BankState& b, BankWindow window) {
  return window == BankWindow::Edit ? b.EditCursor : b.ReferenceCursor;
}
const PatchName& NameIn(const Talvo& t, BankWindow window, int patch) {
  return window == BankWindow::Edit ? t.library.PatchNames[patch]
                                    : t.bank.ReferencePatchNames[patch];
}

// A name up to, not including, its first dot.
std::string BaseName(const std::string& name) { return name.substr(0, name.find('.')); }

constexpr int kTitleNameColumn = 3;

// A title's name as it fits before its label, a blank kept between: a longer one (a deep path)
// keeps its end, the part that names the file, behind "...", and the mark of unsaved changes
// stays in sight beside it.
std::string FitTitle(const std::string& name, std::string_view mark, int labelColumn) {
  const std::size_t room = static_cast<std::size_t>(labelColumn - 1 - kTitleNameColumn);
  return FitLeft(name, room - mark.size()) + std::string(mark);
}

// Clears a title bar's row in the bar colour and writes its name at column 3 and its label.
void DrawTitleRow(Talvo& t, int row, const std::string& name, int labelColumn,
                  std::string_view label, std::uint8_t labelAttr) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  con.Window(1, row, kScreenColumns, row);
  con.TextAttr = ui.Colour(kBarAttr);
  con.ClrScr();
  PutText(con, kTitleNameColumn, row, name, ui.Colour(kBarAttr));
  PutText(con, labelColumn, row,
          std::string(1, static_cast<char>(kLeftMarker)) + std::string(label) +
              static_cast<char>(kMarker),
          ui.Colour(labelAttr));
}

}  // namespace

bool HasReference(const Talvo& t) { return t.disk.ReferenceName != " " && t.disk.ReferenceBank; }

void DrawBankEntry(Talvo& t, BankWindow window, int patch, bool highlighted) {
  Ui& ui = t.ui;
  const BankState& b = t.bank;
  const int position = (patch - Start(b, window) + kPatchCount) % kPatchCount;
  const int column = 2 + 16 * (position / kWindowRows);
  const int row = TopRow(window) + position % kWindowRows;
  const PatchName& name = NameIn(t, window, patch);
  const std::string text = TwoDigits(patch) + ". " + std::string(name.begin(), name.end());
  if (highlighted) {
    const std::uint8_t attr =
        ui.Colour(window == BankWindow::Edit ? kEditCursorAttr : kReferenceCursorAttr);
    PutText(ui.con(), column, row, kMarker + text + kLeftMarker, attr);
    if (window == BankWindow::Edit) SendSelectedProgram(t, patch);
  } else {
    // The plain form covers the marker cells too, so that no » « of a highlight is left over.
    PutText(ui.con(), column, row, " " + text + " ",
            IsMarked(b, window, patch) ? ui.Colour(kMarkedAttr) : kNormal);
  }
}

void DrawBankEntries(Talvo& t, BankWindow window) {
  const int start = Start(t.bank, window);
  for (int p = 0; p < kWindowEntries; ++p)
    DrawBankEntry(t, window, (start + p) % kPatchCount, false);
}

void DrawBankWindow(Talvo& t, BankWindow window) {
  Console& con = t.ui.con();
  con.Window(2, TopRow(window), kScreenColumns - 1, TopRow(window) + kWindowRows - 1);
  con.TextAttr = kNormal;
  con.ClrScr();
  DrawBankEntries(t, window);
  DrawBankEntry(t, window, Cursor(t.bank, window), true);
}

void DrawEditTitle(Talvo& t) {
  const LibraryState& lib = t.library;
  constexpr int kLabelColumn = 33;
  const std::string name = lib.LibraryModified
                               ? FitTitle(lib.LibraryName, " *", kLabelColumn)
                               : FitTitle(BaseName(lib.LibraryName), "", kLabelColumn);
  DrawTitleRow(t, kEditTitleRow, name, kLabelColumn, "Edit", kEditLabelAttr);
  DrawChannel(t.ui, t.Settings);
  DrawWindowMarker(t);
}

void DrawReferenceTitle(Talvo& t) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  con.Window(1, kReferenceTitleRow - 1, kScreenColumns, kReferenceTitleRow - 1);
  con.TextAttr = ui.Colour(kBarAttr);
  con.ClrScr();
  constexpr int kLabelColumn = 31;
  const std::string& name = t.disk.ReferenceName;
  DrawTitleRow(t, kReferenceTitleRow,
               name == " " ? std::string() : FitTitle(BaseName(name), "", kLabelColumn),
               kLabelColumn, "Reference", kReferenceLabelAttr);
  con.TextAttr = kNormal;
  DrawWindowMarker(t);
}

void DrawWindowMarker(Talvo& t) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  const bool edit = t.bank.SelectedWindow == BankWindow::Edit;
  const int selectedRow = edit ? kEditTitleRow : kReferenceTitleRow;
  const int otherRow = edit ? kReferenceTitleRow : kEditTitleRow;
  const std::uint8_t cleared = ui.Colour(kClearedMarkerAttr);
  PutText(con, 1, otherRow, "  ", cleared);
  const std::uint8_t marker = ui.Mono() ? static_cast<std::uint8_t>(ui.InverseAttr | kBlink)
                              : edit    ? static_cast<std::uint8_t>(kEditLabelAttr | kBlink)
                                        : static_cast<std::uint8_t>(kReferenceLabelAttr | kBlink);
  con.PutCell(1, selectedRow, static_cast<std::uint8_t>(kMarker), marker);
}

}  // namespace talvo
