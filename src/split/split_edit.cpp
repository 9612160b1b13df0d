#include "split/split_edit.h"

#include <string>

#include "midi/audition.h"
#include "platform/glyphs.h"
#include "split/split_dump.h"
#include "split/split_mode.h"
#include "state/library_steps.h"
#include "talvo.h"
#include "ui/main_screen.h"
#include "ui/mode_kit.h"
#include "ui/prompts.h"
#include "ui/value_keys.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr int kLineLeft = 19, kLineRight = 44;  // column 45 is the box's right frame line
constexpr int kValueColumn = 33, kFirstParamRow = 13;
constexpr int kPatchWindowLeft = 48, kPatchWindowTop = 12, kPatchWindowRight = 79,
              kPatchWindowBottom = 23;
constexpr std::uint8_t kValueAttr = 0x0E;             // yellow on black: a value
constexpr std::uint8_t kCursorLabelAttr = 0x17;       // light grey on blue: a label under the cursor
constexpr std::uint8_t kPatchWindowFrameAttr = 0x02;  // green on black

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
  std::uint8_t label = kNormalAttr, value = kValueAttr;
  if (ui.Mono()) {
    label = value = highlighted ? ui.InverseAttr : ui.NormalAttr;
  } else if (highlighted) {
    label = kCursorLabelAttr, value = kHelpAttr;
  }
  const int row = kFirstParamRow + i;
  std::string text = std::to_string(i) + " " + kSplitParams[i].Label;
  text.resize(kValueColumn - kLineLeft, ' ');
  WriteCells(ui, kLineLeft, row, text, label);
  std::string shown = SplitValueText(i, s.SplitValues[i].Value, t.library.PatchNames);
  shown.resize(kLineRight - kValueColumn + 1, ' ');
  WriteCells(ui, kValueColumn, row, shown, value);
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

constexpr const char* kArrowsHelp = Cp437<"→ ↑ ← ↓       Select Split Parameter">.c_str();
constexpr const char* kValueHelp = "+ -           Increment/Decrement Selected Parameter Value";
constexpr const char* kPageHelp = "PgDn PgUp     Scroll Patch window by +/- 10";
constexpr const char* kExitText = "<Esc> to exit";

// A value key's row: its label follows the key's name on the bar without a separator.
constexpr KeyBinding<SplitEditContext> ValueKey(int f, const char* label) {
  return {.key = FunctionKey(f), .needsLibrary = true, .action = ChangeValue, .bar = label,
          .barAt = {31 + 9 * ((f - 1) / 2), 1 + (f - 1) % 2}};
}

// Edit mode's keys. To add one: a row with its key (letters in upper case), its command and
// its help line and place, and its label and place on the bar. Every value key runs
// ChangeValue, which asks ApplyValueKey for the value. Esc's text is the one the box beside
// the parameters shows.
constexpr KeyBinding<SplitEditContext> kSplitEditKeys[] = {
    ValueKey(1, " -1"),
    ValueKey(2, " +1"),
    ValueKey(3, " -5"),
    ValueKey(4, " +5"),
    ValueKey(5, " -10"),
    ValueKey(6, " +10"),
    ValueKey(7, " Min"),
    ValueKey(8, " Max"),
    {.key = FunctionKey(10), .action = Help, .bar = " Edit Help", .barAt = {67, 2}},
    {.key = ExtendedKey(scan::Right), .action = CursorDown, .help = kArrowsHelp, .helpAt = {5, 4}},
    {.key = ExtendedKey(scan::Up), .action = CursorUp, .help = kArrowsHelp, .helpAt = {5, 4}},
    {.key = ExtendedKey(scan::Left), .action = CursorUp, .help = kArrowsHelp, .helpAt = {5, 4}},
    {.key = ExtendedKey(scan::Down), .action = CursorDown, .help = kArrowsHelp, .helpAt = {5, 4}},
    {.key = ExtendedKey(scan::PgDn), .action = MovePatchWindow, .help = kPageHelp,
     .helpAt = {5, 6}},
    {.key = ExtendedKey(scan::PgUp), .action = MovePatchWindow, .help = kPageHelp,
     .helpAt = {5, 6}},
    {.key = ExtendedKey(scan::Home), .action = MovePatchWindow,
     .help = "Home          Start Patch Window at Patch Number 00", .helpAt = {5, 7}},
    {.key = ExtendedKey(scan::End), .action = MovePatchWindow,
     .help = "End           Start Patch Window at Patch Number 80", .helpAt = {5, 8}},
    {.key = PlainKey('+'), .needsLibrary = true, .action = ChangeValue, .help = kValueHelp,
     .helpAt = {5, 5}},
    {.key = PlainKey('='), .needsLibrary = true, .action = ChangeValue},
    {.key = PlainKey('-'), .needsLibrary = true, .action = ChangeValue, .help = kValueHelp,
     .helpAt = {5, 5}},
    {.key = PlainKey('0'), .needsLibrary = true, .action = ChangeValue},
    {.key = PlainKey('H'), .action = Help},
    {.key = PlainKey('S'), .needsLibrary = true, .action = Send,
     .help = "S             Send Split", .helpAt = {5, 9}, .bar = "Send", .barAt = {3, 2}},
    {.key = PlainKey('L'), .action = Listen, .help = "L             Listen (Audition)",
     .helpAt = {5, 10}, .bar = "Listen", .barAt = {14, 1}},
    {.key = PlainKey('N'), .needsLibrary = true, .action = Name,
     .help = "N             Name Split", .helpAt = {5, 11}, .bar = "Name", .barAt = {3, 1}},
    {.key = PlainKey(key::Esc), .help = kExitText, .leaves = true},
};

constexpr HelpLine kSplitEditHelpLines[] = {{"Split Edit Cursor/Keypad Commands", 5, 2}};

// The bar: rows cleared in the key names' colour, value keys' labels right after their names,
// letters' after a bullet, written through the bar's window as the display's bar is. The
// cursor line is lit while a key is awaited.
constexpr Mode<SplitEditContext> kSplitEditMode{
    .keys = kSplitEditKeys,
    .help = {.left = 8, .top = 4, .right = 72, .bottom = 19, .lines = kSplitEditHelpLines,
             .cursor = {5, 13}},
    .bar = {.fillAttr = kBarKeyAttr,
            .keyAttr = kBarKeyAttr,
            .labelAttr = kBarAttr,
            .functionKeySeparator = 0,
            .throughWindow = true},
    .libraryLoaded = [](const SplitEditContext& c) { return c.t.library.Loaded(); },
    .done = [](const SplitEditContext& c) { return c.done; },
    .beforeKey = [](SplitEditContext& c) { DrawCursorLine(c.t, true); },
};

}  // namespace

std::span<const KeyBinding<SplitEditContext>> SplitEditKeyBindings() { return kSplitEditKeys; }

void ShowPatchWindow(Talvo& t) {
  Ui& ui = t.ui;
  DrawFrame(ui, kPatchWindowLeft, kPatchWindowTop, kPatchWindowRight, kPatchWindowBottom,
            ui.ColourOrNormal(kPatchWindowFrameAttr));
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

void ShowSplitEditHelp(Talvo& t) { ShowModeHelp(kSplitEditMode, t.ui); }

void SplitEditMode(Talvo& t) {
  Ui& ui = t.ui;
  SplitState& s = t.split;
  if (!t.library.Loaded()) return;
  s.SplitCursor = 0;
  RecordLibraryStep(t, "edit of split " + TwoDigits(s.SelectedSplit));
  OpenWindow(ui, 3, 13, 15, 14, ui.Colour(kAlertAttr), false);
  WriteAt(ui, 1, 1, kExitText);
  WriteAt(ui, 1, 2, "  Edit Mode");
  s.SplitEditActive = true;
  SplitEditContext context{t};
  DrawKeyBar(kSplitEditMode, context, ui);
  ShowPatchWindow(t);
  // Edit mode's keys are not the program's last key: Esc here must not end split mode too.
  RunKeyLoop(kSplitEditMode, context, {ui});
  // The window's saved screen is the display as it was, key bar included.
  CloseWindow(ui);
  s.SplitEditActive = false;
  ExtractSplitNames(t.library.EditBank, t.library.SplitNames);
  ShowSplitSelection(t);
  if (t.library.LibraryModified) DrawTitleBar(ui, t.library, t.Settings);
}

}  // namespace talvo
