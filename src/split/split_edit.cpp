#include "split/split_edit.h"

#include <cctype>
#include <string>

#include "midi/audition.h"
#include "split/split_dump.h"
#include "split/split_mode.h"
#include "talvo.h"
#include "ui/main_screen.h"
#include "ui/prompts.h"
#include "ui/value_keys.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr int kLineLeft = 19, kLineRight = 44;  // column 45 is the box's right frame line
constexpr int kValueColumn = 33, kFirstParamRow = 13;
constexpr int kPatchWindowLeft = 48, kPatchWindowTop = 12, kPatchWindowRight = 79,
              kPatchWindowBottom = 23;

void WriteCells(Ui& ui, int column, int row, std::string_view text, std::uint8_t attr) {
  ui.con().TextAttr = attr;
  WriteDirect(ui, column, row, text);
}

// The line of the parameter under the cursor: digit, blank and label in light grey, the
// value in yellow, on blue when highlighted.
void DrawCursorLine(Talvo& t, bool highlighted) {
  Ui& ui = t.ui;
  const SplitState& s = t.split;
  const int i = s.SplitCursor;
  std::uint8_t label = 0x07, value = 0x0E;
  if (ui.Mono()) {
    label = value = highlighted ? ui.InverseAttr : ui.NormalAttr;
  } else if (highlighted) {
    label = 0x17, value = kHelpAttr;
  }
  const int row = kFirstParamRow + i;
  std::string text = std::to_string(i) + " " + kSplitParams[i].Label;
  text.resize(kValueColumn - kLineLeft, ' ');
  WriteCells(ui, kLineLeft, row, text, label);
  std::string shown = SplitValueText(i, s.SplitValues[i].Value, t.library.PatchNames);
  shown.resize(kLineRight - kValueColumn + 1, ' ');
  WriteCells(ui, kValueColumn, row, shown, value);
}

void DrawEditKeyBar(Ui& ui) {
  const std::uint8_t key = ui.Colour(kBarKeyAttr), text = ui.Colour(kBarAttr);
  Console& con = ui.con();
  con.Window(1, 24, kScreenColumns, 25);
  con.TextAttr = key;
  con.ClrScr();
  struct Item {
    int column, row;
    const char* key;
    const char* label;
    bool separator;
  };
  static constexpr Item kItems[] = {
      {3, 24, "N", "Name", true},    {3, 25, "S", "Send", true},
      {14, 24, "L", "Listen", true}, {31, 24, "F1", " -1", false},
      {31, 25, "F2", " +1", false},  {40, 24, "F3", " -5", false},
      {40, 25, "F4", " +5", false},  {49, 24, "F5", " -10", false},
      {49, 25, "F6", " +10", false}, {58, 24, "F7", " Min", false},
      {58, 25, "F8", " Max", false}, {67, 25, "F10", " Edit Help", false},
  };
  for (const Item& item : kItems) {
    WriteCells(ui, item.column, item.row, item.key, key);
    const int at = item.column + static_cast<int>(std::string_view(item.key).size());
    WriteCells(ui, at, item.row, std::string(item.separator ? "\xF9" : "") + item.label, text);
  }
}

void CursorUp(SplitEditContext& c, Keystroke) {
  DrawCursorLine(c.t, false);
  int& cursor = c.t.split.SplitCursor;
  cursor = cursor == 0 ? kSplitParamCount - 1 : cursor - 1;
}

void CursorDown(SplitEditContext& c, Keystroke) {
  DrawCursorLine(c.t, false);
  int& cursor = c.t.split.SplitCursor;
  cursor = cursor == kSplitParamCount - 1 ? 0 : cursor + 1;
}

constexpr ValueKeyOptions kSplitValueKeys{.zero = ZeroKey::kIfInRange};

void ChangeValue(SplitEditContext& c, Keystroke k) {
  SplitState& s = c.t.split;
  const SplitEntry& e = s.SplitValues[s.SplitCursor];
  const std::optional<int> v = ApplyValueKey(k, e.Value, e.Min, e.Max, kSplitValueKeys);
  // A key that finds the value already where it aims (F8 at the maximum) stores nothing, so
  // the library is not marked changed when no byte of it changed.
  if (v && *v != e.Value) StoreSplitParam(c.t.library, s, s.SplitCursor, *v);
}

void MovePatchWindow(SplitEditContext& c, Keystroke k) {
  int& start = c.t.split.PatchWindowStart;
  switch (k.code) {
    case scan::Home: start = 0; break;
    case scan::End: start = 80; break;
    case scan::PgDn: start = start + 10 > kPatchCount - 1 ? 0 : start + 10; break;
    case scan::PgUp: start = start - 10 < 0 ? 90 : start - 10; break;
    default: return;
  }
  ShowPatchWindow(c.t);
}

void Help(SplitEditContext& c, Keystroke) { ShowSplitEditHelp(c.t); }
void Send(SplitEditContext& c, Keystroke) { SendSplit(c.t); }
void Listen(SplitEditContext& c, Keystroke) { PlayAudition(c.t); }
void Name(SplitEditContext& c, Keystroke) {
  NameSplit(c.t);
  if (c.t.ui.InputCancelled) c.done = true;
}
void Leave(SplitEditContext& c, Keystroke) { c.done = true; }

constexpr const char* kArrowsHelp = "\x1A \x18 \x1B \x19       Select Split Parameter";
constexpr const char* kValueHelp = "+ -           Increment/Decrement Selected Parameter Value";
constexpr const char* kPageHelp = "PgDn PgUp     Scroll Patch window by +/- 10";

// Edit mode's keys. To add one: a row with its key (letters in upper case), its command and
// its line on the edit help (function keys: their text on the key bar), then the line in
// ShowSplitEditHelp. Every value key runs ChangeValue, which asks ApplyValueKey for the value.
constexpr KeyBinding<SplitEditContext> kSplitEditKeys[] = {
    {ExtendedKey(scan::F1), true, ChangeValue, " -1"},
    {ExtendedKey(scan::F2), true, ChangeValue, " +1"},
    {ExtendedKey(scan::F3), true, ChangeValue, " -5"},
    {ExtendedKey(scan::F4), true, ChangeValue, " +5"},
    {ExtendedKey(scan::F5), true, ChangeValue, " -10"},
    {ExtendedKey(scan::F6), true, ChangeValue, " +10"},
    {ExtendedKey(scan::F7), true, ChangeValue, " Min"},
    {ExtendedKey(scan::F8), true, ChangeValue, " Max"},
    {ExtendedKey(scan::F10), false, Help, " Edit Help"},
    {ExtendedKey(scan::Right), false, CursorDown, kArrowsHelp},
    {ExtendedKey(scan::Up), false, CursorUp, kArrowsHelp},
    {ExtendedKey(scan::Left), false, CursorUp, kArrowsHelp},
    {ExtendedKey(scan::Down), false, CursorDown, kArrowsHelp},
    {ExtendedKey(scan::PgDn), false, MovePatchWindow, kPageHelp},
    {ExtendedKey(scan::PgUp), false, MovePatchWindow, kPageHelp},
    {ExtendedKey(scan::Home), false, MovePatchWindow,
     "Home          Start Patch Window at Patch Number 00"},
    {ExtendedKey(scan::End), false, MovePatchWindow,
     "End           Start Patch Window at Patch Number 80"},
    {PlainKey('+'), true, ChangeValue, kValueHelp},
    {PlainKey('='), true, ChangeValue, nullptr},
    {PlainKey('-'), true, ChangeValue, kValueHelp},
    {PlainKey('0'), true, ChangeValue, nullptr},
    {PlainKey('H'), false, Help, nullptr},
    {PlainKey('S'), true, Send, "S             Send Split"},
    {PlainKey('L'), false, Listen, "L             Listen (Audition)"},
    {PlainKey('N'), true, Name, "N             Name Split"},
    {PlainKey(key::Esc), false, Leave, "<Esc> to exit"},
};

}  // namespace

std::span<const KeyBinding<SplitEditContext>> SplitEditKeyBindings() { return kSplitEditKeys; }

void ShowPatchWindow(Talvo& t) {
  Ui& ui = t.ui;
  DrawFrame(ui, kPatchWindowLeft, kPatchWindowTop, kPatchWindowRight, kPatchWindowBottom,
            ui.ColourOrNormal(0x02));
  const std::uint8_t inside = ui.Colour(kFileBoxKeyAttr);
  const std::string blank(kPatchWindowRight - kPatchWindowLeft - 1, ' ');
  for (int row = kPatchWindowTop + 1; row < kPatchWindowBottom; ++row)
    WriteCells(ui, kPatchWindowLeft + 1, row, blank, inside);
  for (int k = 0; k < 20; ++k) {
    const int n = (t.split.PatchWindowStart + k) % kPatchCount;
    WriteCells(ui, k < 10 ? 50 : 66, kPatchWindowTop + 1 + k % 10,
               TwoDigits(n) + ". " + NameText(t.library.PatchNames[n]), inside);
  }
}

void ShowSplitEditHelp(Talvo& t) {
  Ui& ui = t.ui;
  OpenWindow(ui, 8, 4, 72, 19, ui.Colour(kHelpAttr), true);
  WriteAt(ui, 5, 2, "Split Edit Cursor/Keypad Commands");
  WriteAt(ui, 5, 4, kArrowsHelp);
  WriteAt(ui, 5, 5, kValueHelp);
  WriteAt(ui, 5, 6, kPageHelp);
  WriteAt(ui, 5, 7, "Home          Start Patch Window at Patch Number 00");
  WriteAt(ui, 5, 8, "End           Start Patch Window at Patch Number 80");
  WriteAt(ui, 5, 9, "S             Send Split");
  WriteAt(ui, 5, 10, "L             Listen (Audition)");
  WriteAt(ui, 5, 11, "N             Name Split");
  ui.con().GotoXY(5, 13);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

void SplitEditMode(Talvo& t) {
  Ui& ui = t.ui;
  SplitState& s = t.split;
  if (!t.library.Loaded()) return;
  s.SplitCursor = 0;
  OpenWindow(ui, 3, 13, 15, 14, ui.Colour(kAlertAttr), false);
  WriteAt(ui, 1, 1, "<Esc> to exit");
  WriteAt(ui, 1, 2, "  Edit Mode");
  s.SplitEditActive = true;
  DrawEditKeyBar(ui);
  ShowPatchWindow(t);
  SplitEditContext context{t};
  while (!context.done) {
    DrawCursorLine(t, true);
    const Keystroke k = ReadKeystroke(ui);
    const std::uint8_t code = k.extended ? k.code : static_cast<std::uint8_t>(std::toupper(k.code));
    DispatchKey(SplitEditKeyBindings(), context, Keystroke{code, k.extended}, t.library.Loaded());
  }
  // The window's saved screen is the display as it was, key bar included.
  CloseWindow(ui);
  s.SplitEditActive = false;
  ExtractSplitNames(t.library.EditBank, t.library.SplitNames);
  ShowSplitSelection(t);
  if (t.library.LibraryModified) DrawTitleBar(ui, t.library, t.Settings);
}

}  // namespace talvo
