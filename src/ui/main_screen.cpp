/*
 * Paints the main screen and works out where a key moves the highlight in its list. The list
 * painter, the highlight painter and the key arithmetic share one grid, patch n in column n / 20
 * and row n % 20, so a change to its shape must reach all three. Bars and frames are written
 * through the text window and leave it changed, while list entries go straight to screen cells.
 */
#include "ui/main_screen.h"

#include <cstdio>
#include <string>

#include "platform/glyphs.h"
#include "platform/keyboard.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr std::uint8_t kProductNameAttr = 0x63;  // cyan on brown: the name on the title bar

// Writes text from a screen cell on, in attr, without touching the text window.
void PutText(Console& con, int column, int row, std::string_view text, std::uint8_t attr) {
  for (char c : text) con.PutCell(column++, row, static_cast<std::uint8_t>(c), attr);
}

std::string EntryName(const LibraryState& library, int n) {
  const PatchName& name = library.PatchNames[n];
  return std::string(name.begin(), name.end());
}

}  // namespace

void DrawTitleLine(Ui& ui) {
  Console& con = ui.con();
  con.Window(1, 1, kScreenColumns, 1);
  con.TextAttr = ui.Colour(kBarAttr);
  con.ClrScr();
  con.GotoXY(15, 1);
  con.Write(std::string(kProductName) + std::string(17, ' ') + kMakerLine);
  // Leaves the window between the side columns for whatever is written next.
  con.Window(2, 1, 79, kScreenRows);
}

void DrawTitleBar(Ui& ui, const LibraryState& library, const SettingsRecord& settings) {
  Console& con = ui.con();
  // A library named by a path (from the command line) shows its file's name; a long name is
  // cut so that the mark of unsaved changes stays in sight.
  const std::string& path = library.LibraryName;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  const std::string name = path.substr(path.rfind('/') + 1);
  std::size_t dot = name.find('.');
  std::string text = dot == std::string::npos ? std::string() : name.substr(0, dot);
  // Ten characters plus " *" fill the same twelve columns, 3 to 14, as an unmodified name.
  text = text.substr(0, library.LibraryModified ? 10 : 12);
  if (library.LibraryModified) text += " *";
  con.Window(1, 1, kScreenColumns, 1);
  con.TextAttr = ui.Colour(kBarAttr);
  con.ClrScr();
  con.GotoXY(3, 1);
  con.Write(text);
  DrawChannel(ui, settings);
}

// Clears nothing, so it can run alone after a channel change: the two digits overwrite the old
// ones in place.
void DrawChannel(Ui& ui, const SettingsRecord& settings) {
  Console& con = ui.con();
  con.Window(1, 1, 79, 1);
  con.TextAttr = ui.Colour(kBarAttr);
  con.GotoXY(68, 1);
  con.Write("Channel: " + TwoDigits(settings.MidiChannel));
  con.TextAttr = ui.Colour(kProductNameAttr);
  con.GotoXY(55, 1);
  con.Write(kProductName);
  con.TextAttr = kNormalAttr;
}

void DrawSideBars(Ui& ui) {
  Console& con = ui.con();
  // The window is one column wide, so each block wraps to the next row; 22 blocks in 23 rows leave
  // the last row free, which avoids a scroll.
  const std::string bar(22, glyph::kFullBlock);
  con.TextAttr = ui.ColourOrNormal(kFrameAttr);
  for (int column : {1, kScreenColumns}) {
    con.Window(column, 2, column, 24);
    con.Write(bar);
  }
}

void DrawPatchList(Ui& ui, const LibraryState& library, const SettingsRecord& settings) {
  Console& con = ui.con();
  DrawTitleBar(ui, library, settings);
  con.Window(2, 2, 79, 23);
  con.TextAttr = kNormalAttr;
  con.ClrScr();
  for (int n = 0; n < kPatchCount; ++n)
    PutText(con, 3 + 16 * (n / 20), 3 + n % 20, TwoDigits(n) + ". " + EntryName(library, n), kNormalAttr);
}

void DrawSelection(Ui& ui, const LibraryState& library, int current, int previous) {
  Console& con = ui.con();
  auto entry = [&](int n, bool selected) {
    std::string text = TwoDigits(n) + ". " + EntryName(library, n);
    text = (selected ? glyph::kMarkRight : ' ') + text + (selected ? glyph::kMarkLeft : ' ');
    PutText(con, 2 + 16 * (n / 20), 3 + n % 20, text,
            selected ? ui.Colour(kSelectionAttr) : kNormalAttr);
  };
  // The old entry goes first, so when both numbers are equal the highlight stays.
  entry(previous, false);
  entry(current, true);
}

int MoveSelection(int current, std::uint8_t scanCode) {
  switch (scanCode) {
    case scan::Down: return current == 99 ? 0 : current + 1;
    case scan::Up: return current == 0 ? 99 : current - 1;
    case scan::Right: return current >= 80 ? current - 80 : current + 20;
    case scan::Left: return current < 20 ? current + 80 : current - 20;
    case scan::Home: return 0;
    case scan::End: return 99;
    // Integer division finds the column's top: from 47, PgUp gives 40 and PgDn 59.
    case scan::PgUp: return current / 20 * 20;
    case scan::PgDn: return current / 20 * 20 + 19;
    default: return current;
  }
}

}  // namespace talvo
