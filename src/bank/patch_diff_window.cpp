// The comparison window of bank mode: one modal loop over a list of differing parameters.
#include "bank/patch_diff_window.h"

#include <algorithm>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "bank/bank_mode.h"
#include "bank/bank_screen.h"
#include "model/patch_text.h"
#include "platform/glyphs.h"
#include "platform/keyboard.h"
#include "talvo.h"
#include "ui/notice.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {
namespace {

// One line of the list with its texts ready to draw. RowsOf fills the members by position, so
// their order must stay label, edit, reference.
struct DiffRow {
  std::string label, edit, reference;
};

// Builds the list once for the whole visit. A differing name comes first as a row of its own but
// is left out of `differing`: a new name and three changed parameters give four rows and a count
// of 3.
std::vector<DiffRow> RowsOf(std::span<const std::uint8_t> edit,
                            std::span<const std::uint8_t> reference, int& differing) {
  std::vector<DiffRow> rows;
  if (PatchNamesDiffer(edit, reference))
    rows.push_back({"Name", PatchDumpName(edit), PatchDumpName(reference)});
  // The edit patch goes in first, and the rows below put `a` in the edit column and `b` in the
  // reference column, so swapping the arguments would swap the columns.
  const std::vector<ParamDifference> differences = DiffPatches(edit, reference);
  differing = static_cast<int>(differences.size());
  for (const ParamDifference& d : differences)
    rows.push_back(
        {ParamTextLabel(d.entry), ParamTextValue(d.entry, d.a), ParamTextValue(d.entry, d.b)});
  return rows;
}

// The visible part of the list, from row `top`, over blank lines.
void DrawRows(Ui& ui, const std::vector<DiffRow>& rows, int top) {
  Console& con = ui.con();
  const std::uint8_t text = ui.ColourOrNormal(kDiffWindowAttr);
  const std::uint8_t value = ui.Colour(kDiffValueAttr);
  for (int i = 0; i < kDiffListLines; ++i) {
    const int line = kDiffFirstListLine + i;
    // ClrEol fills with the current attribute, so the window's colour is set again on each line
    // before clearing.
    con.TextAttr = text;
    con.GotoXY(1, line);
    con.ClrEol();
    const int r = top + i;
    // Goes on rather than stopping, so that the lines below a short list are blanked too.
    if (r >= static_cast<int>(rows.size())) continue;
    WritePieces(ui, kDiffLabelColumn, line, {{rows[r].label, text}});
    WritePieces(ui, kDiffEditColumn, line, {{rows[r].edit, value}});
    WritePieces(ui, kDiffReferenceColumn, line, {{rows[r].reference, value}});
  }
  con.TextAttr = text;
}

}  // namespace

void ShowPatchDifferences(Talvo& t) {
  // This also guards the dereference of ReferenceBank below.
  if (!HasReference(t)) return;
  Ui& ui = t.ui;
  const BankState& b = t.bank;
  const auto edit = std::span<const std::uint8_t>(t.library.EditBank)
                        .subspan(PatchOffset(b.EditCursor), kPatchDumpSize);
  const auto reference = std::span<const std::uint8_t>(*t.disk.ReferenceBank)
                             .subspan(PatchOffset(b.ReferenceCursor), kPatchDumpSize);
  // Both slots are checked before anything is decoded or any window opened. The edit slot comes
  // first, so when both fail only that one is reported.
  for (const auto& [slot, name, number] :
       {std::tuple{edit, "Edit ", b.EditCursor},
        std::tuple{reference, "Reference ", b.ReferenceCursor}}) {
    if (!IsCopyablePatch(slot, number)) {
      ErrorSweep(ui);
      PlayTone(ui, 3000, 10, 0);
      ShowNotice(ui, std::string(name) + TwoDigits(number) + " holds no whole patch dump");
      return;
    }
  }
  int differing = 0;
  const std::vector<DiffRow> rows = RowsOf(edit, reference, differing);
  const std::uint8_t text = ui.ColourOrNormal(kDiffWindowAttr);
  OpenWindow(ui, kDiffWindowLeft, kDiffWindowTop, kDiffWindowRight, kDiffWindowBottom, text, true);
  WriteAt(ui, kDiffLabelColumn, 1,
          "Edit " + TwoDigits(b.EditCursor) + " " + PatchDumpName(edit) + "  against  Reference " +
              TwoDigits(b.ReferenceCursor) + " " + PatchDumpName(reference));
  WriteAt(ui, kDiffLabelColumn, 3, "Parameter");
  WriteAt(ui, kDiffEditColumn, 3, "Edit");
  WriteAt(ui, kDiffReferenceColumn, 3, "Reference");
  std::string footer =
      std::to_string(differing) + " of " + std::to_string(kPatchParameterCount) + " differ";
  // Tests the rows, not the count: patches that differ in name alone show "0 of" the total without
  // being called equal.
  if (rows.empty()) footer = "The two patches are equal: " + footer;
  // The highest `top` that still fills the window: 20 rows give 6, showing rows 6 to 19; 14 rows
  // or fewer give 0, and the footer then leaves out the scroll keys.
  const int last = std::max(0, static_cast<int>(rows.size()) - kDiffListLines);
  if (last > 0) footer += Cp437<"   ↑↓ PgUp PgDn">.c_str();
  footer += "   <Esc> Close";
  WriteAt(ui, kDiffLabelColumn, kDiffFooterLine, footer);
  int top = 0;
  for (;;) {
    DrawRows(ui, rows, top);
    const Keystroke k = ReadKeystroke(ui);
    if (k.Is(key::Esc)) break;
    if (!k.extended) continue;
    switch (k.code) {
      case scan::Up:
        top -= 1;
        break;
      case scan::Down:
        top += 1;
        break;
      case scan::PgUp:
        top -= kDiffListLines;
        break;
      case scan::PgDn:
        top += kDiffListLines;
        break;
      default:
        break;
    }
    // The steps above may overshoot either end: with `last` 6, PgDn from 3 gives 17 and is cut to
    // 6, PgUp gives -11 and becomes 0. DrawRows relies on this, as it checks only the upper end of
    // its index.
    top = std::clamp(top, 0, last);
  }
  CloseWindow(ui);
}

}  // namespace talvo
