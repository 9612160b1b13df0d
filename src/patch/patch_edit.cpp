#include "patch/patch_edit.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "midi/audition.h"
#include "midi/messages.h"
#include "model/library.h"
#include "model/params.h"
#include "patch/graphs.h"
#include "patch/name_patch.h"
#include "patch/patch_pages.h"
#include "talvo.h"
#include "ui/information.h"
#include "ui/main_screen.h"
#include "ui/value_keys.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr int kNoticeColumn = 5;

// The value keys of patch edit: the plain set, F10 for the middle of the range, and 0 where
// the range holds it.
constexpr ValueKeyOptions kPatchValueKeys{.zero = ZeroKey::kIfInRange, .average = true};

// Marks the library modified and shows it in the title at once, not only when edit mode ends.
void MarkModified(Talvo& t) {
  if (t.library.LibraryModified) return;
  t.library.LibraryModified = true;
  DrawTitleBar(t.ui, t.library, t.Settings);
}

// Draws the field under the cursor in attr (the cursor colour or the page's): a light grey
// number and label and a yellow value on attr's background; on a monochrome display all of it
// in attr.
void DrawCurrentParam(Talvo& t, std::uint8_t attr) {
  Ui& ui = t.ui;
  PatchEditorState& s = t.patch;
  const ParamEntry& e = t.library.PatchValues[s.CurrentParam];
  s.ParamChanged = e.Value != s.ArrivalValue;
  if (s.ParamChanged) MarkModified(t);
  const int last = s.CursorColumn + s.Layout.ColumnWidth - 2;
  ClearCells(ui, s.CursorColumn, last, s.CursorRow, attr);
  if (IsUnassignedParam(s.CurrentParam)) return;
  const std::uint8_t label = ui.Mono() ? attr : static_cast<std::uint8_t>((attr & 0xF0) | 0x07);
  const std::uint8_t value = ui.Mono() ? attr : static_cast<std::uint8_t>((attr & 0xF0) | 0x0E);
  if (s.CurrentParam < kFirstBusEntry)
    PutText(ui, s.CursorColumn, s.CursorRow, label,
            TwoDigits(s.CurrentParam) + " " + std::string(ParamLabels[s.CurrentParam]));
  ClearCells(ui, s.CursorColumn + s.Layout.ValueOffset, last, s.CursorRow, label);
  PutValue(t, s.CurrentParam, s.CursorColumn + s.Layout.ValueOffset, s.CursorRow, value);
}

std::uint8_t CursorAttr(const Talvo& t) { return t.ui.Colour(kFieldCursorAttr); }
std::uint8_t FieldAttr(const Talvo& t) { return t.ui.ColourOrNormal(kPageValueAttr); }

void SendIfChanged(Talvo& t) {
  if (t.Settings.AutoUpdate && t.patch.ParamChanged) SendPatch(t);
}

// --- The commands of the edit keys --------------------------------------------------------

void ChangeValue(Talvo& t, Keystroke k) {
  ParamEntry& e = t.library.PatchValues[t.patch.CurrentParam];
  const std::optional<int> v = ApplyValueKey(k, e.Value, e.Min, e.Max, kPatchValueKeys);
  // Only a value that really changed is stored: merely visiting a field leaves the slot as
  // it is, so entering edit mode does not rewrite the library.
  if (v && *v != e.Value) {
    e.Value = static_cast<std::int16_t>(*v);
    StorePatch(t);
  }
  DrawCurrentParam(t, CursorAttr(t));
}

void ChangePage(Talvo& t, Keystroke) {
  SendIfChanged(t);
  NextPage(t);
  SetPageLayout(t);
}

void Move(Talvo& t, Keystroke k) {
  DrawCurrentParam(t, FieldAttr(t));
  MoveCursor(t.patch, k.code);
  SendIfChanged(t);
  t.patch.ArrivalValue = t.library.PatchValues[t.patch.CurrentParam].Value;
}

void AutoUpdateKey(Talvo& t, Keystroke) { ToggleAutoUpdate(t); }
void Help(Talvo& t, Keystroke) { ShowEditModeHelp(t); }
void Information(Talvo& t, Keystroke) { ShowInformation(t.ui); }
void Listen(Talvo& t, Keystroke) { PlayAudition(t); }
void Send(Talvo& t, Keystroke) { SendHeldPatch(t); }
void Tune(Talvo& t, Keystroke) { SendTuneRequest(t); }
void Leave(Talvo& t, Keystroke) { t.patch.LeaveEditMode = true; }
void Graph(Talvo& t, Keystroke) { ShowGraph(t, t.patch.CurrentPage == 2); }

void Name(Talvo& t, Keystroke) {
  NamePatch(t, true);
  if (t.ui.InputCancelled) t.patch.LeaveEditMode = true;
}

constexpr const char* kValueKeysHelp = "Use the Function Keys or + and - keys to ";
constexpr const char* kCursorKeysHelp = "Use the Cursor Keys to move around the ";

// Edit mode's keys. To add one: a row with its key (letters in upper case), whether it needs
// a library, its command and the text of the help window or key bar that lists it.
constexpr KeyBinding<Talvo> kEditKeys[] = {
    {ExtendedKey(scan::F1), true, ChangeValue, "F1 -1"},
    {ExtendedKey(scan::F2), true, ChangeValue, "F2 +1"},
    {ExtendedKey(scan::F3), true, ChangeValue, "F3 -5"},
    {ExtendedKey(scan::F4), true, ChangeValue, "F4 +5"},
    {ExtendedKey(scan::F5), true, ChangeValue, "F5 -10"},
    {ExtendedKey(scan::F6), true, ChangeValue, "F6 +10"},
    {ExtendedKey(scan::F7), true, ChangeValue, "F7 Min"},
    {ExtendedKey(scan::F8), true, ChangeValue, "F8 Max"},
    {ExtendedKey(scan::F9), true, ChangePage, "F9 Page "},
    {ExtendedKey(scan::F10), true, ChangeValue, "F10 Average"},
    {PlainKey('+'), true, ChangeValue, kValueKeysHelp},
    {PlainKey('='), true, ChangeValue, nullptr},
    {PlainKey('-'), true, ChangeValue, kValueKeysHelp},
    {PlainKey('0'), true, ChangeValue, nullptr},
    {ExtendedKey(scan::Up), true, Move, kCursorKeysHelp},
    {ExtendedKey(scan::Down), true, Move, kCursorKeysHelp},
    {ExtendedKey(scan::Left), true, Move, kCursorKeysHelp},
    {ExtendedKey(scan::Right), true, Move, kCursorKeysHelp},
    {PlainKey(key::Esc), false, Leave, "<Esc>  Exit Patch Edit Mode"},
    {PlainKey('A'), false, AutoUpdateKey, "A - Toggle Auto Update switch"},
    {PlainKey('G'), true, Graph, "G - Graph Envelopes"},
    {PlainKey('H'), false, Help, "H - Help DIsplay"},
    {PlainKey('?'), false, Help, nullptr},
    {PlainKey('I'), false, Information, "I - Information"},
    {PlainKey('L'), false, Listen, "L - Listen (Audition)"},
    {PlainKey('N'), true, Name, "N - Name Patch"},
    {PlainKey('P'), true, ChangePage, "P - Change Page Display"},
    {PlainKey('S'), true, Send, "S - Send Patch over MIDI"},
    {PlainKey('T'), false, Tune, nullptr},  // not in the help window, as in patch mode
};

}  // namespace

std::span<const KeyBinding<Talvo>> EditModeKeyBindings() { return kEditKeys; }

bool StorePatch(Talvo& t) {
  LibraryState& lib = t.library;
  const int slot = lib.PatchBufferSlot;
  const auto at = lib.EditBank.begin() + static_cast<std::ptrdiff_t>(PatchOffset(slot));
  PatchDump before;
  std::copy_n(at, kPatchDumpSize, before.begin());
  const bool newHeader =
      lib.PatchBuffer[0] != kSysExStart || lib.PatchBuffer[kDumpNumberOffset] != slot;
  PackPatch(lib);
  const bool changed = !std::equal(before.begin(), before.end(), at);
  if (newHeader) {
    // The slot now names itself: its name (and that of the patch its old number byte named)
    // changes, on row 4 as in the tables.
    ExtractPatchNames(lib.EditBank, lib.PatchNames);
    DrawPatchTitle(t);
  }
  if (changed) MarkModified(t);
  return changed;
}

void SendHeldPatch(Talvo& t) {
  if (t.library.PatchBuffer[0] != kSysExStart) StorePatch(t);
  SendPatch(t);
}

void SetPageLayout(Talvo& t) {
  PatchEditorState& s = t.patch;
  s.Layout = PageLayoutOf(s.CurrentPage);
  s.CurrentParam = s.Layout.FirstParam;
  s.CursorRow = s.Layout.FirstRow;
  s.CursorColumn = s.Layout.FirstColumn;
  s.ArrivalValue = t.library.PatchValues[s.CurrentParam].Value;
}

void MoveCursor(PatchEditorState& s, std::uint8_t scanCode) {
  const PageLayout& l = s.Layout;
  const int across = l.ColumnSpan * l.ColumnWidth;  // from the first column to the last
  if (s.CurrentParam == l.LastParam &&
      (scanCode == scan::Down || (scanCode == scan::Right && l.FirstParam == kFirstBusEntry))) {
    s.CurrentParam = l.FirstParam;
    s.CursorRow = l.FirstRow;
    s.CursorColumn = l.FirstColumn;
    return;
  }
  if (s.CurrentParam == l.FirstParam &&
      (scanCode == scan::Up || (scanCode == scan::Left && l.FirstParam == kFirstBusEntry))) {
    s.CurrentParam = l.LastParam;
    s.CursorRow = l.LastRow;
    s.CursorColumn = l.FirstColumn + across;
    return;
  }
  if (l.FirstParam == kFirstBusEntry) {  // the matrix: fields in reading order
    switch (scanCode) {
      case scan::Up:
        if (s.CursorRow > l.FirstRow) {
          --s.CursorRow;
          s.CurrentParam -= 3;
        } else {
          s.CursorRow = l.LastRow;
          s.CursorColumn -= l.ColumnWidth;
          s.CurrentParam += 26;
        }
        break;
      case scan::Down:
        if (s.CursorRow < l.LastRow) {
          ++s.CursorRow;
          s.CurrentParam += 3;
        } else {
          s.CursorRow = l.FirstRow;
          s.CursorColumn += l.ColumnWidth;
          s.CurrentParam -= 26;
        }
        break;
      case scan::Left:
        --s.CurrentParam;
        s.CursorColumn -= l.ColumnWidth;
        if (s.CursorColumn < l.FirstColumn) {
          --s.CursorRow;
          s.CursorColumn = l.LastColumn;
        }
        break;
      case scan::Right:
        ++s.CurrentParam;
        s.CursorColumn += l.ColumnWidth;
        if (s.CursorColumn > l.LastColumn) {
          ++s.CursorRow;
          s.CursorColumn = l.FirstColumn;
        }
        break;
      default: break;
    }
    return;
  }
  switch (scanCode) {  // pages 1 to 4: columns of ten rows
    case scan::Up:
      --s.CurrentParam;
      if (s.CursorRow > l.FirstRow) {
        --s.CursorRow;
      } else {
        s.CursorRow = l.LastRow;
        s.CursorColumn -= l.ColumnWidth;
      }
      break;
    case scan::Down:
      ++s.CurrentParam;
      if (s.CursorRow < l.LastRow) {
        ++s.CursorRow;
      } else {
        s.CursorRow = l.FirstRow;
        s.CursorColumn += l.ColumnWidth;
      }
      break;
    case scan::Right:
      if (s.CurrentParam + 10 <= l.LastParam) {
        s.CurrentParam += 10;
        s.CursorColumn += l.ColumnWidth;
      } else {
        s.CursorColumn -= across;
        s.CursorRow = s.CursorRow < l.LastRow ? s.CursorRow + 1 : l.FirstRow;
        s.CurrentParam = s.CurrentParam == l.LastParam ? l.FirstParam
                                                       : s.CurrentParam - l.ColumnSpan * 10 + 1;
      }
      break;
    case scan::Left:
      if (s.CurrentParam - 10 >= l.FirstParam) {
        s.CurrentParam -= 10;
        s.CursorColumn -= l.ColumnWidth;
      } else {
        s.CursorColumn += across;
        s.CursorRow = s.CursorRow > l.FirstRow ? s.CursorRow - 1 : l.LastRow;
        s.CurrentParam = s.CurrentParam == l.FirstParam ? l.LastParam
                                                        : s.CurrentParam + l.ColumnSpan * 10 - 1;
      }
      break;
    default: break;
  }
}

void DrawEditKeyBar(Talvo& t) {
  struct Item {
    int column, row;
    const char* key;
    const char* legend;
  };
  static constexpr Item kItems[] = {
      {3, 24, "A", "\xF9" "AutoUpdate"}, {18, 24, "L", "\xF9Listen"}, {31, 24, "F1", " -1"},
      {40, 24, "F3", " -5"},  {49, 24, "F5", " -10"}, {58, 24, "F7", " Min"},
      {67, 24, "F9", " Page "}, {3, 25, "G", "\xF9Graph"},   {11, 25, "N", "\xF9Name"},
      {18, 25, "S", "\xF9Send"}, {31, 25, "F2", " +1"},  {40, 25, "F4", " +5"},
      {49, 25, "F6", " +10"}, {58, 25, "F8", " Max"}, {67, 25, "F10", " Average"},
  };
  Ui& ui = t.ui;
  const std::uint8_t key = ui.Colour(kBarKeyAttr), legend = ui.Colour(kBarAttr);
  for (int row : {24, 25}) ClearCells(ui, 1, kScreenColumns, row, key);
  for (const Item& item : kItems) {
    PutText(ui, item.column, item.row, key, item.key);
    PutText(ui, item.column + static_cast<int>(std::string_view(item.key).size()), item.row,
            legend, item.legend);
  }
  PutText(ui, kPageDigitColumn, 24, legend, std::to_string(t.patch.CurrentPage));
}

void ShowEditModeHelp(Talvo& t) {
  struct Line {
    int row;
    const char* text;
  };
  static constexpr Line kLines[] = {
      {1, "Patch Edit Mode Key Commands"},
      {3, "<Esc>  Exit Patch Edit Mode"},
      {5, "A - Toggle Auto Update switch"},
      {6, "G - Graph Envelopes"},
      {7, "H - Help DIsplay"},
      {8, "I - Information"},
      {9, "L - Listen (Audition)"},
      {10, "N - Name Patch"},
      {11, "P - Change Page Display"},
      {12, "S - Send Patch over MIDI"},
      {14, kValueKeysHelp},
      {15, "change Parameter Values."},
      {17, kCursorKeysHelp},
      {18, "screen."},
  };
  Ui& ui = t.ui;
  OpenWindow(ui, 15, 2, 65, 23, ui.Colour(kHelpAttr), true);
  for (const Line& line : kLines) WriteAt(ui, 5, line.row, line.text);
  ui.con().GotoXY(5, 20);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

void PatchEditMode(Talvo& t) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  PatchEditorState& s = t.patch;
  UnpackPatch(t.library, t.library.CurrentPatch);
  SendPatchModeSelect(t);
  SendProgramChange(t, t.library.CurrentPatch);
  SetPageLayout(t);
  s.LeaveEditMode = false;
  DrawEditKeyBar(t);
  PutText(ui, kNoticeColumn, kPatchTitleRow, ui.Colour(kAlertAttr), "<Esc> to exit Edit Mode");
  while (!s.LeaveEditMode) {
    DrawCurrentParam(t, CursorAttr(t));
    const Keystroke read = ReadKeystroke(ui);
    const Keystroke k{read.extended ? read.code
                                    : static_cast<std::uint8_t>(std::toupper(read.code)),
                      read.extended};
    t.shell.ExtendedKey = k.extended;
    t.shell.LastKey = k.code;
    // Boxes and prompts leave their own window and colour behind; every field is written at
    // its screen position, and the loop starts each command from the same state.
    const Rect window = con.TextWindow();
    con.TextAttr = CursorAttr(t);
    DispatchKey(EditModeKeyBindings(), t, k, t.library.Loaded());
    con.Window(window.left, window.top, window.right, window.bottom);
  }
  DrawCurrentParam(t, FieldAttr(t));
  ClearCells(ui, kNoticeColumn, 28, kPatchTitleRow, ui.NormalAttr);
  t.shell.LastKey = 0;
  DrawPatchKeyBar(t);
  if (t.library.LibraryModified) DrawTitleBar(ui, t.library, t.Settings);
}

void UndoEdit(Talvo& t) {
  PatchValueTable& values = t.library.PatchValues;
  bool changed = false;
  for (ParamEntry& e : values) {
    changed = changed || e.Value != e.Saved;
    std::swap(e.Value, e.Saved);
  }
  StorePatch(t);
  // Values the slot holds the same way (a byte kept to eight bits) still count as a change.
  if (changed) MarkModified(t);
  if (t.Settings.AutoUpdate) SendPatch(t);
  DrawPage(t);
}

}  // namespace talvo
