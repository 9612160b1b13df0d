#include "disk/file_browser.h"

#include <algorithm>
#include <string_view>

#include "disk/disk_text.h"
#include "disk/sysex_files.h"
#include "platform/glyphs.h"
#include "talvo.h"
#include "ui/mode_kit.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr int kFirstColumn = 7, kColumnStep = 12, kLastColumn = 67, kFirstRow = 4;
constexpr int kEntryWidth = 8;  // what fits between the markers of an entry

// A list of one kind of file shows names without their extension; a list of .SYX and .MID
// files keeps it, shortening the name before it, so BANK.SYX and BANK.MID stay apart.
std::string ShownEntry(const DiskState& d, const std::string& fileName) {
  if (!d.ListingSysEx) return ListedName(fileName);
  const std::size_t dot = fileName.rfind('.');
  if (fileName.size() <= kEntryWidth || dot == std::string::npos) return ListedName(fileName);
  const std::string ext = fileName.substr(dot);
  const std::size_t room = kEntryWidth > ext.size() + 1 ? kEntryWidth - ext.size() - 1 : 1;
  return ListedName(fileName.substr(0, std::min(dot, room))) + "~" + ext;
}


// Writes text from a screen cell on, in attr, without touching the text window: a name can
// then never wrap into the next entry.
void PutText(Console& con, int column, int row, std::string_view text, std::uint8_t attr) {
  for (char c : text) con.PutCell(column++, row, static_cast<std::uint8_t>(c), attr);
}

// Draws the entry under the file cursor, highlighted or plain.
void DrawFileEntry(Talvo& t, bool highlighted) {
  Console& con = t.p.console;
  const DiskState& d = t.disk;
  const FileCursorRecord& c = d.FileCursor;
  if (c.Entry < 1 || c.Entry > static_cast<int>(d.FileList.size())) return;
  PutText(con, c.Column - 1, c.Row, std::string(kEntryWidth + 3, ' '), kNormalAttr);
  const std::string name = ShownEntry(d, d.FileList[c.Entry - 1]);
  if (highlighted)
    PutText(con, c.Column - 1, c.Row, glyph::kMarkRight + name + glyph::kMarkLeft,
            t.ui.Colour(kCursorAttr));
  else
    PutText(con, c.Column - 1, c.Row, " " + name + " ", kNormalAttr);
}

void WarnTooManyFiles(Ui& ui) {
  PlayTone(ui, 800, 20, 0);
  PlayTone(ui, 900, 20, 0);
  PlayTone(ui, 700, 20, 0);
  OpenWindow(ui, 5, 10, 75, 15, ui.Colour(kAlertAttr), true);
  WriteAt(ui, 3, 1, "All files in this directory will not display!");
  WriteAt(ui, 3, 2, "Create another directory and limit number of files to 96.");
  ui.con().GotoXY(3, 4);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

}  // namespace

std::string FilePatternFor(FileKindValue kind) {
  return kind == FileKindValue::Master ? "*.TVM" : "*.TAV";
}

std::string ListedName(const std::string& fileName) {
  std::string name = fileName.substr(0, fileName.find('.'));
  // Names longer than DOS allows are cut, marked as DOS marks a shortened name.
  if (name.size() > kEntryWidth) name = name.substr(0, kEntryWidth - 1) + "~";
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return name;
}

void ListFiles(Talvo& t) {
  Ui& ui = t.ui;
  Console& con = t.p.console;
  Dos& dos = t.p.dos;
  DiskState& d = t.disk;
  d.FilePattern = d.ListingSysEx ? kSysExFilePatterns : FilePatternFor(d.FileKind);

  con.Window(2, 2, 79, 20);
  con.TextAttr = kNormalAttr;
  con.ClrScr();
  con.TextAttr = ui.Mono() ? kNormalAttr : 0x05;
  std::string space;
  if (std::uint64_t total = 0, free = 0; dos.DiskSpace(total, free))
    space = std::to_string(total / 1024) + "K Total   " + std::to_string(free / 1024) +
            "K Available";
  // Huge drives push the figures left rather than off the line; the path gives way to them.
  const int spaceColumn = std::min(40, con.TextWindow().Width() + 1 - static_cast<int>(space.size()));
  WriteAt(ui, 6, 1, FitLeft(dos.CurrentDirectory(), static_cast<std::size_t>(std::max(0, spaceColumn - 7))));
  if (!space.empty()) WriteAt(ui, spaceColumn, 1, space);

  std::vector<FoundFile> found;
  // Several patterns are separated by ';'. An unreadable directory lists as an empty one.
  for (std::size_t from = 0; from <= d.FilePattern.size();) {
    std::size_t end = d.FilePattern.find(';', from);
    if (end == std::string::npos) end = d.FilePattern.size();
    std::vector<FoundFile> more;
    dos.FindFiles(d.FilePattern.substr(from, end - from), more);
    found.insert(found.end(), more.begin(), more.end());
    from = end + 1;
  }
  if (found.empty()) {
    con.TextAttr = kNormalAttr;
    WriteAt(ui, 6, 3, "No files found!");
  }
  d.FileList.clear();
  for (const FoundFile& f : found) d.FileList.push_back(f.name);
  // By character code, whole names, a prefix first: the order of std::string.
  std::sort(d.FileList.begin(), d.FileList.end());
  // Sorting all before cutting shows the same 96 whatever order the directory keeps.
  if (d.FileList.size() > DiskState::kMaxFiles) {
    d.FileList.resize(DiskState::kMaxFiles);
    WarnTooManyFiles(ui);
  }
  con.TextAttr = kNormalAttr;
  d.FileCursor = FileCursorRecord{};
  const int count = static_cast<int>(d.FileList.size());
  d.RowsPerColumn = (count + 5) / 6;
  if (count == 0) return;
  const int rows = d.RowsPerColumn;
  for (int k = 1; k <= count; ++k)
    PutText(con, kFirstColumn + kColumnStep * ((k - 1) / rows), kFirstRow + (k - 1) % rows,
            ShownEntry(d, d.FileList[k - 1]), kNormalAttr);
  DrawFileEntry(t, true);
}

void MoveFileCursor(Talvo& t, std::uint8_t scanCode) {
  DiskState& d = t.disk;
  FileCursorRecord& c = d.FileCursor;
  const int count = static_cast<int>(d.FileList.size());
  const int rows = d.RowsPerColumn;
  DrawFileEntry(t, false);
  switch (scanCode) {
    case scan::Down:
      if (c.Entry == count) {
        c = FileCursorRecord{};
        break;
      }
      if (c.Row - (kFirstRow - 1) == rows) {
        c.Row = kFirstRow;
        c.Column += kColumnStep;
      } else {
        ++c.Row;
      }
      ++c.Entry;
      break;
    case scan::Up:
      if (c.Row > kFirstRow) {
        --c.Row;
        --c.Entry;
      }
      break;
    case scan::Right:
      if (c.Column < kLastColumn && c.Entry + rows <= count) {
        c.Entry += rows;
        c.Column += kColumnStep;
      }
      break;
    case scan::Left:
      if (c.Column > kFirstColumn) {
        c.Entry -= rows;
        c.Column -= kColumnStep;
      }
      break;
    default: break;
  }
  DrawFileEntry(t, true);
}

namespace {

void MoveHighlight(Talvo& t, Keystroke k) {
  if (!t.disk.FileList.empty()) MoveFileCursor(t, k.code);
}

// Enter and Esc are taken as typed: the browser has no letter keys.
constexpr KeyBinding<Talvo> kBrowserKeys[] = {
    {.key = ExtendedKey(scan::Up), .action = MoveHighlight,
     .bar = "Use cursor keys to select a file, ", .barAt = {3, 1}},
    {.key = ExtendedKey(scan::Down), .action = MoveHighlight},
    {.key = ExtendedKey(scan::Left), .action = MoveHighlight},
    {.key = ExtendedKey(scan::Right), .action = MoveHighlight},
    {.key = PlainKey(key::Enter), .bar = "<Enter> to load file, ", .barAt = {0, 1},
     .leaves = true},
    {.key = PlainKey(key::Esc), .bar = "<Esc> to exit.", .barAt = {0, 1}, .leaves = true},
};

constexpr Mode<Talvo> kBrowser{.keys = kBrowserKeys, .upperCase = false};

}  // namespace

void BrowseFiles(Talvo& t) {
  Ui& ui = t.ui;
  DiskState& d = t.disk;
  ListFiles(t);
  OpenWindow(ui, 3, 22, 78, 24, ui.Colour(kBarAttr), true);
  const std::uint8_t plain = ui.con().TextAttr, key = disk::KeyLetterAttr(ui, kBarKeyAttr);
  DrawMenuItems(kBrowser, t, ui, plain, key);
  const Keystroke k = RunKeyLoop(kBrowser, t, {ui, &t.shell.LastKey, &t.shell.ExtendedKey});
  CloseWindow(ui);
  if (k.Is(key::Enter) && !d.FileList.empty())
    d.SelectedFile = d.FileList[d.FileCursor.Entry - 1];
  else
    d.SelectedFile = " ";
  t.shell.LastKey = 0;
}

}  // namespace talvo
