#include "ui/main_screen.h"

#include <cstdio>
#include <string>

#include "platform/keyboard.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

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
  con.Window(2, 1, 79, kScreenRows);
}

void DrawTitleBar(Ui& ui, const LibraryState& library, const SettingsRecord& settings) {
  Console& con = ui.con();
  // A library named by a path (from the command line) shows its file's name; a long name is
  // cut so that the mark of unsaved changes stays in sight.
  const std::string& path = library.LibraryName;
  const std::string name = path.substr(path.rfind('/') + 1);
  std::size_t dot = name.find('.');
  std::string text = dot == std::string::npos ? std::string() : name.substr(0, dot);
  text = text.substr(0, library.LibraryModified ? 10 : 12);
  if (library.LibraryModified) text += " *";
  con.Window(1, 1, kScreenColumns, 1);
  con.TextAttr = ui.Colour(kBarAttr);
  con.ClrScr();
  con.GotoXY(3, 1);
  con.Write(text);
  DrawChannel(ui, settings);
}

void DrawChannel(Ui& ui, const SettingsRecord& settings) {
  Console& con = ui.con();
  con.Window(1, 1, 79, 1);
  con.TextAttr = ui.Colour(kBarAttr);
  con.GotoXY(68, 1);
  con.Write("Channel: " + TwoDigits(settings.MidiChannel));
  con.TextAttr = ui.Colour(0x63);
  con.GotoXY(55, 1);
  con.Write(kProductName);
  con.TextAttr = 0x07;
}

void DrawSideBars(Ui& ui) {
  Console& con = ui.con();
  const std::string bar(22, '\xDB');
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
  con.TextAttr = 0x07;
  con.ClrScr();
  for (int n = 0; n < kPatchCount; ++n)
    PutText(con, 3 + 16 * (n / 20), 3 + n % 20, TwoDigits(n) + ". " + EntryName(library, n), 0x07);
}

void DrawSelection(Ui& ui, const LibraryState& library, int current, int previous) {
  Console& con = ui.con();
  auto entry = [&](int n, bool selected) {
    std::string text = TwoDigits(n) + ". " + EntryName(library, n);
    text = (selected ? "\xAF" : " ") + text + (selected ? "\xAE" : " ");
    PutText(con, 2 + 16 * (n / 20), 3 + n % 20, text,
            selected ? ui.Colour(kSelectionAttr) : 0x07);
  };
  entry(previous, false);
  entry(current, true);
}

void DrawFunctionKeyBar(Ui& ui) {
  struct Item {
    int column, line;
    const char* key;
    const char* label;
  };
  static constexpr Item kItems[] = {
      {3, 1, "F1", "Send MIDI    "},  {19, 1, "F3", "Files        "},
      {35, 1, "F5", "Bank Mode    "}, {51, 1, "F7", "Split Mode   "},
      {67, 1, "F9", "Master       "}, {3, 2, "F2", "Receive      "},
      {19, 2, "F4", "Send Patch   "}, {35, 2, "F6", "Patch Mode   "},
      {51, 2, "F8", "Options      "}, {67, 2, "F10", "Help     "},
  };
  Console& con = ui.con();
  con.Window(1, 24, kScreenColumns, 25);
  con.TextAttr = ui.Colour(kBarAttr);
  con.ClrScr();
  for (const Item& item : kItems) {
    con.GotoXY(item.column, item.line);
    con.Write(std::string(item.key) + "\xF9" + item.label);
  }
}

int MoveSelection(int current, std::uint8_t scanCode) {
  switch (scanCode) {
    case scan::Down: return current == 99 ? 0 : current + 1;
    case scan::Up: return current == 0 ? 99 : current - 1;
    case scan::Right: return current >= 80 ? current - 80 : current + 20;
    case scan::Left: return current < 20 ? current + 80 : current - 20;
    case scan::Home: return 0;
    case scan::End: return 99;
    case scan::PgUp: return current / 20 * 20;
    case scan::PgDn: return current / 20 * 20 + 19;
    default: return current;
  }
}

}  // namespace talvo
