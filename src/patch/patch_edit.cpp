#include "patch/patch_edit.h"

#include <algorithm>
#include <string>

#include "midi/audition.h"
#include "midi/messages.h"
#include "model/library.h"
#include "model/params.h"
#include "patch/graphs.h"
#include "patch/name_patch.h"
#include "patch/patch_mode.h"
#include "patch/patch_pages.h"
#include "state/library_steps.h"
#include "talvo.h"
#include "ui/information.h"
#include "ui/main_screen.h"
#include "ui/mode_kit.h"
#include "ui/notice.h"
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
  const auto onAttrsBackground = [&](std::uint8_t foreground) {
    return ui.Mono() ? attr : static_cast<std::uint8_t>((attr & 0xF0) | foreground);
  };
  const std::uint8_t label = onAttrsBackground(kPageTextAttr);
  const std::uint8_t value = onAttrsBackground(kPageValueAttr);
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
    t.patch.UndoneLast = false;  // U now undoes this edit, with those before it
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

// The F9 item shows the page on view.
std::string PageLabel(const Talvo& t) { return "Page " + std::to_string(t.patch.CurrentPage); }

// Edit mode's keys. To add one: a row with its key (letters in upper case), whether it needs
// a library, its command, and its help line and place or its label and place on the bar (a
// function key's label follows its name after a blank, a letter's after the bullet).
constexpr KeyBinding<Talvo> kEditKeys[] = {
    {.key = FunctionKey(1), .needsLibrary = true, .action = ChangeValue, .bar = "-1",
     .barAt = {31, 1}},
    {.key = FunctionKey(2), .needsLibrary = true, .action = ChangeValue, .bar = "+1",
     .barAt = {31, 2}},
    {.key = FunctionKey(3), .needsLibrary = true, .action = ChangeValue, .bar = "-5",
     .barAt = {40, 1}},
    {.key = FunctionKey(4), .needsLibrary = true, .action = ChangeValue, .bar = "+5",
     .barAt = {40, 2}},
    {.key = FunctionKey(5), .needsLibrary = true, .action = ChangeValue, .bar = "-10",
     .barAt = {49, 1}},
    {.key = FunctionKey(6), .needsLibrary = true, .action = ChangeValue, .bar = "+10",
     .barAt = {49, 2}},
    {.key = FunctionKey(7), .needsLibrary = true, .action = ChangeValue, .bar = "Min",
     .barAt = {58, 1}},
    {.key = FunctionKey(8), .needsLibrary = true, .action = ChangeValue, .bar = "Max",
     .barAt = {58, 2}},
    {.key = FunctionKey(9), .needsLibrary = true, .action = ChangePage, .barAt = {67, 1},
     .barLabel = PageLabel},
    {.key = FunctionKey(10), .needsLibrary = true, .action = ChangeValue, .bar = "Average",
     .barAt = {67, 2}},
    {.key = PlainKey('+'), .needsLibrary = true, .action = ChangeValue, .help = kValueKeysHelp,
     .helpAt = {5, 14}},
    {.key = PlainKey('='), .needsLibrary = true, .action = ChangeValue},
    {.key = PlainKey('-'), .needsLibrary = true, .action = ChangeValue, .help = kValueKeysHelp,
     .helpAt = {5, 14}},
    {.key = PlainKey('0'), .needsLibrary = true, .action = ChangeValue},
    {.key = ExtendedKey(scan::Up), .needsLibrary = true, .action = Move, .help = kCursorKeysHelp,
     .helpAt = {5, 17}},
    {.key = ExtendedKey(scan::Down), .needsLibrary = true, .action = Move,
     .help = kCursorKeysHelp, .helpAt = {5, 17}},
    {.key = ExtendedKey(scan::Left), .needsLibrary = true, .action = Move,
     .help = kCursorKeysHelp, .helpAt = {5, 17}},
    {.key = ExtendedKey(scan::Right), .needsLibrary = true, .action = Move,
     .help = kCursorKeysHelp, .helpAt = {5, 17}},
    {.key = PlainKey(key::Esc), .action = Leave, .help = "<Esc>  Exit Patch Edit Mode",
     .helpAt = {5, 3}, .leaves = true},
    {.key = PlainKey('A'), .action = AutoUpdateKey, .help = "A - Toggle Auto Update switch",
     .helpAt = {5, 5}, .bar = "AutoUpdate", .barAt = {3, 1}},
    {.key = PlainKey('G'), .needsLibrary = true, .action = Graph, .help = "G - Graph Envelopes",
     .helpAt = {5, 6}, .bar = "Graph", .barAt = {3, 2}},
    {.key = PlainKey('H'), .action = Help, .help = "H - Help DIsplay", .helpAt = {5, 7}},
    {.key = PlainKey('?'), .action = Help},
    {.key = PlainKey('I'), .action = Information, .help = "I - Information", .helpAt = {5, 8}},
    {.key = PlainKey('L'), .action = Listen, .help = "L - Listen (Audition)", .helpAt = {5, 9},
     .bar = "Listen", .barAt = {18, 1}},
    {.key = PlainKey('N'), .needsLibrary = true, .action = Name, .help = "N - Name Patch",
     .helpAt = {5, 10}, .bar = "Name", .barAt = {11, 2}},
    {.key = PlainKey('P'), .needsLibrary = true, .action = ChangePage,
     .help = "P - Change Page Display", .helpAt = {5, 11}},
    {.key = PlainKey('S'), .needsLibrary = true, .action = Send,
     .help = "S - Send Patch over MIDI", .helpAt = {5, 12}, .bar = "Send", .barAt = {18, 2}},
    {.key = PlainKey('T'), .action = Tune},  // not in the help window, as in patch mode
};

// The lines that go on from the value and cursor keys' lines, and the title.
constexpr HelpLine kEditHelpLines[] = {
    {"Patch Edit Mode Key Commands", 5, 1},
    {"change Parameter Values.", 5, 15},
    {"screen.", 5, 18},
};

// Before each key the field under the cursor is drawn in the cursor's colour, which the
// commands start from; they write every field at its screen position.
constexpr Mode<Talvo> kEditMode{
    .keys = kEditKeys,
    .help = {.left = 15, .top = 2, .right = 65, .bottom = 23, .lines = kEditHelpLines,
             .cursor = {5, 20}},
    .bar = {.fillAttr = kBarKeyAttr, .keyAttr = kBarKeyAttr, .functionKeySeparator = ' '},
    .libraryLoaded = [](const Talvo& t) { return t.library.Loaded(); },
    .done = [](const Talvo& t) { return t.patch.LeaveEditMode; },
    .beforeKey =
        [](Talvo& t) {
          DrawCurrentParam(t, CursorAttr(t));
          t.ui.con().TextAttr = CursorAttr(t);
        },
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

void SendHeldPatch(Talvo& t) { SendPatchAndTell(t); }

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

void DrawEditKeyBar(Talvo& t) { DrawKeyBar(kEditMode, t, t.ui); }

void ShowEditModeHelp(Talvo& t) { ShowModeHelp(kEditMode, t.ui); }

void PatchEditMode(Talvo& t) {
  Ui& ui = t.ui;
  PatchEditorState& s = t.patch;
  UnpackPatch(t.library, t.library.CurrentPatch);
  // The whole session is one step of the library.
  RecordLibraryStep(t, "edit of patch " + TwoDigits(t.library.CurrentPatch));
  s.UndoneLast = false;  // the unpack made the values shown the ones to come back to
  SendPatchModeSelect(t);
  SendProgramChange(t, t.library.CurrentPatch);
  SetPageLayout(t);
  s.LeaveEditMode = false;
  DrawEditKeyBar(t);
  PutText(ui, kNoticeColumn, kPatchTitleRow, ui.Colour(kAlertAttr), "<Esc> to exit Edit Mode");
  s.EditSessionOpen = true;
  RunKeyLoop(kEditMode, t, {ui, &t.shell.LastKey, &t.shell.ExtendedKey});
  s.EditSessionOpen = false;
  DrawCurrentParam(t, FieldAttr(t));
  ClearCells(ui, kNoticeColumn, 28, kPatchTitleRow, ui.NormalAttr);
  t.shell.LastKey = 0;
  DrawPatchKeyBar(t);
  if (t.library.LibraryModified) DrawTitleBar(ui, t.library, t.Settings);
}

void UndoEdit(Talvo& t) {
  RecordLibraryStep(t, "undo of the edits of patch " + TwoDigits(t.library.PatchBufferSlot));
  PatchValueTable& values = t.library.PatchValues;
  int changes = 0;
  for (ParamEntry& e : values) {
    if (e.Value != e.Saved) ++changes;
    std::swap(e.Value, e.Saved);
  }
  StorePatch(t);
  // Values the slot holds the same way (a byte kept to eight bits) still count as a change.
  if (changes > 0) MarkModified(t);
  if (t.Settings.AutoUpdate) SendPatch(t);
  DrawPage(t);
  // The notice goes over the bar DrawPage leaves; an undo of nothing leaves undo and redo
  // where they were.
  PatchEditorState& s = t.patch;
  if (changes == 0) {
    ShowNotice(t.ui, "Nothing to undo");
  } else if (s.UndoneLast) {
    s.UndoneLast = false;
    ShowNotice(t.ui, "Redone");
  } else {
    s.UndoneLast = true;
    ShowNotice(t.ui, "Undone: " + std::to_string(changes) +
                         (changes == 1 ? " change" : " changes"));
  }
}

}  // namespace talvo
