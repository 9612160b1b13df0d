#include "bank/bank_mode.h"

#include <algorithm>
#include <new>
#include <string>

#include "bank/bank_arrange.h"
#include "bank/bank_screen.h"
#include "bank/patch_diff_window.h"
#include "config/options_screen.h"
#include "disk/file_commands.h"
#include "disk/library_files.h"
#include "midi/audition.h"
#include "midi/matrix1000_commands.h"
#include "midi/messages.h"
#include "platform/glyphs.h"
#include "state/library_steps.h"
#include "talvo.h"
#include "ui/information.h"
#include "ui/main_screen.h"
#include "ui/mode_kit.h"
#include "ui/notice.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr int kWindowEntries = 50;

int& StartOf(BankState& b, BankWindow w) {
  return w == BankWindow::Edit ? b.EditWindowStart : b.ReferenceWindowStart;
}
int& CursorOf(BankState& b, BankWindow w) {
  return w == BankWindow::Edit ? b.EditCursor : b.ReferenceCursor;
}

// Whether a cursor or scroll key acts on window w: the selected one, or both in dual mode.
// The reference window takes no keys while there is no reference bank to show.
bool KeysActOn(const Talvo& t, BankWindow w) {
  if (w == BankWindow::Reference && !HasReference(t)) return false;
  return t.bank.SelectedWindow == w || t.bank.DualMode;
}

// Moves the cursor by step positions within its window: positions run 0 to 49 down the
// columns and wrap, so Down from the foot of a column goes to the head of the next, and Left
// and Right wrap between the first and the fifth column.
void MoveCursor(Talvo& t, BankWindow w, int step) {
  BankState& b = t.bank;
  int& cursor = CursorOf(b, w);
  const int start = StartOf(b, w);
  DrawBankEntry(t, w, cursor, false);
  const int position = (cursor - start + kPatchCount) % kPatchCount;
  const int moved = ((position + step) % kWindowEntries + kWindowEntries) % kWindowEntries;
  cursor = (start + moved) % kPatchCount;
  DrawBankEntry(t, w, cursor, true);
}

// Scrolls window w to a new start (a step, or Home and End's fixed starts) and puts the
// cursor on its first entry.
void ScrollWindow(Talvo& t, BankWindow w, std::uint8_t scanOrKey, bool extended) {
  BankState& b = t.bank;
  int& start = StartOf(b, w);
  int& cursor = CursorOf(b, w);
  DrawBankEntry(t, w, cursor, false);
  int step = 0;
  if (extended) {
    switch (scanOrKey) {
      case scan::Home: start = 0; break;
      case scan::End: start = 50; break;
      case scan::PgDn: step = 10; break;
      case scan::PgUp: step = -10; break;
      default: break;
    }
  } else {
    step = scanOrKey == '-' ? -1 : 1;  // + and =
  }
  start = ((start + step) % kPatchCount + kPatchCount) % kPatchCount;
  DrawBankEntries(t, w);
  cursor = start;
  DrawBankEntry(t, w, cursor, true);
}

void MoveCursors(Talvo& t, Keystroke k) {
  int step = 0;
  switch (k.code) {
    case scan::Up: step = -1; break;
    case scan::Down: step = 1; break;
    case scan::Left: step = -10; break;
    case scan::Right: step = 10; break;
    default: return;
  }
  for (BankWindow w : {BankWindow::Edit, BankWindow::Reference})
    if (KeysActOn(t, w)) MoveCursor(t, w, step);
}

void ScrollWindows(Talvo& t, Keystroke k) {
  for (BankWindow w : {BankWindow::Edit, BankWindow::Reference})
    if (KeysActOn(t, w)) ScrollWindow(t, w, k.code, k.extended);
}

void SelectEdit(Talvo& t, Keystroke) {
  t.bank.SelectedWindow = BankWindow::Edit;
  DrawWindowMarker(t);
}

void SelectReference(Talvo& t, Keystroke) {
  if (!HasReference(t)) return;
  t.bank.SelectedWindow = BankWindow::Reference;
  DrawWindowMarker(t);
}

void ToggleDual(Talvo& t, Keystroke) {
  t.bank.DualMode = !t.bank.DualMode;
  DrawDualState(t);
}

// Redraws what a load may have changed: both windows when a target was chosen, the edit
// title always (the file menu leaves the main title bar behind).
void RedrawAfterFiles(Talvo& t, bool targetChosen) {
  if (targetChosen) {
    DrawBankWindow(t, BankWindow::Edit);
    if (HasReference(t)) DrawBankWindow(t, BankWindow::Reference);
    DrawReferenceTitle(t);
  }
  DrawEditTitle(t);
}

void Files(Talvo& t, Keystroke) {
  DiskState& d = t.disk;
  LibraryState& lib = t.library;
  BankState& b = t.bank;
  d.LoadTarget = LoadTargetValue::Ask;
  FileCommands(t);
  t.shell.RedrawRequested = true;
  ClearBankMarks(t);
  if (d.LoadTarget == LoadTargetValue::EditBank) {
    if (LoadBankFile(t, lib.EditBank, lib.LibraryName)) {
      ExtractPatchNames(lib.EditBank, lib.PatchNames);
      ExtractSplitNames(lib.EditBank, lib.SplitNames);
      lib.LibraryModified = false;
      ForgetLibrarySteps(t);
      b.EditWindowStart = b.EditCursor = 0;
    }
  } else if (d.LoadTarget == LoadTargetValue::ReferenceBank) {
    if (LoadBankFile(t, *d.ReferenceBank, d.ReferenceName)) {
      ExtractPatchNames(*d.ReferenceBank, b.ReferencePatchNames);
      b.ReferenceWindowStart = b.ReferenceCursor = 0;
    }
    // A reference load that cost the reference bank its name leaves nothing to select.
    if (!HasReference(t)) b.SelectedWindow = BankWindow::Edit;
  }
  RedrawAfterFiles(t, d.LoadTarget != LoadTargetValue::Ask);
}

void Copy(Talvo& t, Keystroke) { CopyReferencePatch(t); }
void Differences(Talvo& t, Keystroke) { ShowPatchDifferences(t); }

void SendEditPatch(Talvo& t, Keystroke) {
  UnpackPatch(t.library, t.bank.EditCursor);
  SendPatchAndTell(t);
}

void Listen(Talvo& t, Keystroke) { PlayAudition(t); }
void Help(Talvo& t, Keystroke) { ShowBankHelp(t); }
void Information(Talvo& t, Keystroke) { ShowInformation(t.ui); }
void TuneRequest(Talvo& t, Keystroke) { SendTuneRequest(t); }
// The options may switch the display or change the channel: the whole bank screen follows.
void Options(Talvo& t, Keystroke) {
  ConfigurationOptions(t);
  DrawBankScreen(t);
}
void Matrix1000(Talvo& t, Keystroke) { Matrix1000Commands(t); }

constexpr const char* kArrows = Cp437<"→ ↑ ← ↓     Select Patch">.c_str();
constexpr const char* kScrollOne = "+ -         Scroll selected window by +/- 1";
constexpr const char* kUndoHelp = "^Z ^Y - Undo/Redo library change";
constexpr const char* kScrollTen = "PgDn PgUp   Scroll selected window by +/- 10";

// The Dual item shows the switch's state.
std::string DualLabel(const Talvo& t) { return t.bank.DualMode ? "Dual On " : "Dual Off"; }

// Bank mode's keys. To add one: a row with its key (letters in upper case), whether it needs
// a loaded library, its command, and its help line and place (cursor keys from line 3, letters
// from line 10) or, for a function key, its label on the bar. F5 is taken and does nothing;
// its slot on the bar stays blank. Copying and sending need a library: after a load that left
// none, the edit bank holds nothing to keep. The bar's Files, Send Patch and Options stand
// where the main screen has them.
constexpr KeyBinding<Talvo> kBankKeys[] = {
    {.key = FunctionKey(1), .action = SelectEdit, .bar = "Select Edit", .barAt = BarSlot(1)},
    {.key = FunctionKey(2), .action = SelectReference, .bar = "Select Ref.", .barAt = BarSlot(2)},
    {.key = FunctionKey(3), .action = Files, .bar = "Files        ", .barAt = BarSlot(3)},
    {.key = FunctionKey(4), .needsLibrary = true, .action = SendEditPatch, .bar = "Send Patch   ",
     .barAt = BarSlot(4)},
    {.key = FunctionKey(5), .bar = "", .barAt = BarSlot(5)},
    {.key = FunctionKey(6), .needsLibrary = true, .action = Copy, .bar = "Copy Patch ",
     .barAt = BarSlot(6)},
    {.key = FunctionKey(7), .action = Listen, .bar = "Listen     ", .barAt = BarSlot(7)},
    {.key = FunctionKey(8), .action = Options, .bar = "Options      ", .barAt = BarSlot(8)},
    {.key = FunctionKey(9), .action = ToggleDual, .barAt = BarSlot(9), .barLabel = DualLabel},
    {.key = FunctionKey(10), .action = Help, .bar = "Help     ", .barAt = BarSlot(10)},
    {.key = ExtendedKey(scan::Right), .action = MoveCursors, .help = kArrows, .helpAt = {5, 3}},
    {.key = ExtendedKey(scan::Up), .action = MoveCursors, .help = kArrows, .helpAt = {5, 3}},
    {.key = ExtendedKey(scan::Left), .action = MoveCursors, .help = kArrows, .helpAt = {5, 3}},
    {.key = ExtendedKey(scan::Down), .action = MoveCursors, .help = kArrows, .helpAt = {5, 3}},
    {.key = PlainKey('+'), .action = ScrollWindows, .help = kScrollOne, .helpAt = {5, 4}},
    {.key = PlainKey('='), .action = ScrollWindows},
    {.key = PlainKey('-'), .action = ScrollWindows, .help = kScrollOne, .helpAt = {5, 4}},
    {.key = ExtendedKey(scan::PgDn), .action = ScrollWindows, .help = kScrollTen,
     .helpAt = {5, 5}},
    {.key = ExtendedKey(scan::PgUp), .action = ScrollWindows, .help = kScrollTen,
     .helpAt = {5, 5}},
    {.key = ExtendedKey(scan::Home), .action = ScrollWindows,
     .help = "Home        Start selected window at patch number 00", .helpAt = {5, 6}},
    {.key = ExtendedKey(scan::End), .action = ScrollWindows,
     .help = "End         Start selected window at patch number 50", .helpAt = {5, 7}},
    {.key = PlainKey(key::Esc), .help = "<Esc>       Return to Main Screen", .helpAt = {5, 8},
     .leaves = true},
    {.key = PlainKey('V'), .needsLibrary = true, .action = Differences,
     .help = "V - View differences from the reference patch", .helpAt = {5, 9}},
    {.key = PlainKey('C'), .needsLibrary = true, .action = Copy,
     .help = "C - Copy patch from reference bank to edit bank", .helpAt = {5, 10}},
    {.key = PlainKey('D'), .action = ToggleDual, .help = "D - Toggle Dual Mode", .helpAt = {5, 11}},
    {.key = PlainKey('E'), .action = SelectEdit, .help = "E - Select edit bank", .helpAt = {5, 12}},
    {.key = PlainKey('F'), .action = Files, .help = "F - File Menu", .helpAt = {5, 13}},
    {.key = PlainKey('I'), .action = Information, .help = "I - Information", .helpAt = {5, 14}},
    {.key = PlainKey('L'), .action = Listen, .help = "L - Listen (Audition)", .helpAt = {5, 15}},
    {.key = PlainKey('O'), .action = Options, .help = "O - Options Menu", .helpAt = {5, 16}},
    {.key = PlainKey('R'), .action = SelectReference, .help = "R - Select reference bank",
     .helpAt = {5, 17}},
    {.key = PlainKey('S'), .needsLibrary = true, .action = SendEditPatch,
     .help = "S - Send edit patch", .helpAt = {5, 18}},
    {.key = PlainKey('X'), .action = Matrix1000, .help = "X - Matrix-1000 Commands",
     .helpAt = {5, 19}},
    {.key = PlainKey('H'), .action = Help},
    {.key = PlainKey('?'), .action = Help},
    {.key = PlainKey('T'), .action = TuneRequest},
    {.key = PlainKey('W'), .needsLibrary = true, .action = BankSwapKey,
     .help = "W - Swap edit patch with another slot", .helpAt = {5, 20}},
    {.key = PlainKey('M'), .needsLibrary = true, .action = BankMarkRangeKey,
     .help = "M - Mark reference range (M first, M last)", .helpAt = {5, 21}},
    {.key = PlainKey('K'), .needsLibrary = true, .action = BankCopyRangeKey,
     .help = "K - Copy range", .helpAt = {48, 21}},
    {.key = Keystroke{key::CtrlZ, false}, .needsLibrary = true, .action = BankUndoKey,
     .help = kUndoHelp, .helpAt = {5, 22}},
    {.key = Keystroke{key::CtrlY, false}, .needsLibrary = true, .action = BankRedoKey,
     .help = kUndoHelp, .helpAt = {5, 22}},
};

constexpr HelpLine kBankHelpLines[] = {{"Bank Edit Cursor/Keypad Commands", 5, 1}};

// The bar is written as the main screen's is, through its window.
constexpr Mode<Talvo> kBankMode{
    .keys = kBankKeys,
    .help = {.left = 7, .top = 1, .right = 73, .bottom = 25, .lines = kBankHelpLines,
             .cursor = {5, 23}},
    .bar = {.throughWindow = true},
    .draw = DrawBankScreen,
    .libraryLoaded = [](const Talvo& t) { return t.library.Loaded(); },
};

}  // namespace

std::span<const KeyBinding<Talvo>> BankKeyBindings() { return kBankKeys; }

bool IsCopyablePatch(std::span<const std::uint8_t> slot, int number) {
  const DumpCheck check = CheckDump(slot);
  return check.Ok() && check.kind == DumpKind::Patch && slot[kDumpNumberOffset] == number;
}

bool EnterBankMode(Talvo& t) {
  DiskState& d = t.disk;
  BankState& b = t.bank;
  LibraryState& lib = t.library;
  // The reference bank is obtained on the first visit and kept for the run, so that it is
  // still there on the next one.
  if (!d.ReferenceBank) {
    if (t.p.dos.LargestFreeBlock() >= kBankImageSize)
      d.ReferenceBank.reset(new (std::nothrow) BankImage{});
    if (!d.ReferenceBank) {
      ReportIoError(t.ui, dos_error::NotEnoughMemory, "Additional 30K required.");
      return false;
    }
  }
  d.LoadTarget = LoadTargetValue::Ask;
  b.SelectedWindow = BankWindow::Edit;
  b.EditWindowStart = b.ReferenceWindowStart = b.EditCursor = b.ReferenceCursor = 0;
  b.DualMode = false;
  ClearBankMarks(t);
  if (d.ReferenceName == " ") {
    d.ReferenceName = lib.LibraryName;
    *d.ReferenceBank = lib.EditBank;
    ExtractPatchNames(*d.ReferenceBank, b.ReferencePatchNames);
  }
  DrawBankScreen(t);
  return true;
}

void DrawBankScreen(Talvo& t) {
  DrawBankWindow(t, BankWindow::Edit);
  DrawEditTitle(t);
  if (HasReference(t)) DrawBankWindow(t, BankWindow::Reference);
  DrawReferenceTitle(t);
  DrawChannel(t.ui, t.Settings);
  DrawBankKeyBar(t);
}

void BankModeKey(Talvo& t, Keystroke k) {
  DispatchKey(BankKeyBindings(), t, TableKey(k, kBankMode.upperCase), t.library.Loaded());
}

void DrawBankKeyBar(Talvo& t) { DrawKeyBar(kBankMode, t, t.ui); }

void DrawDualState(Talvo& t) { DrawKeyBarItem(kBankMode, t, t.ui, FunctionKey(9)); }

void LeaveBankMode(Talvo& t) {
  t.shell.LastKey = 0;
  t.bank.SelectedWindow = BankWindow::Edit;
  t.disk.LoadTarget = LoadTargetValue::EditBank;
  t.shell.RedrawRequested = true;
  // The reference title bar ran across the side bars; the main screen's redraw leaves them.
  DrawSideBars(t.ui);
}

void BankMode(Talvo& t) {
  if (!EnterBankMode(t)) return;
  RunKeyLoop(kBankMode, t, {t.ui, &t.shell.LastKey, &t.shell.ExtendedKey});
  LeaveBankMode(t);
}

// A copy takes only a well-formed dump of the reference slot's own number: a zero-filled
// slot, one with a nibble above 0Fh, without its header or F7, or filed under another number
// would put a non-dump into a good slot. The target keeps its header and number byte when
// they are its own; otherwise it is written as a whole dump of its number, as naming does.
void CopyReferencePatch(Talvo& t) {
  if (!HasReference(t)) return;
  LibraryState& lib = t.library;
  const BankState& b = t.bank;
  const auto source = std::span<const std::uint8_t>(*t.disk.ReferenceBank)
                          .subspan(PatchOffset(b.ReferenceCursor), kPatchDumpSize);
  if (!IsCopyablePatch(source, b.ReferenceCursor)) {
    ErrorSweep(t.ui);
    PlayTone(t.ui, 3000, 10, 0);
    ShowNotice(t.ui, "Reference " + TwoDigits(b.ReferenceCursor) + " holds no whole patch dump");
    return;
  }
  RecordLibraryStep(t, "copy of reference " + TwoDigits(b.ReferenceCursor) + " to " +
                           TwoDigits(b.EditCursor));
  const auto target = std::span(lib.EditBank).subspan(PatchOffset(b.EditCursor), kPatchDumpSize);
  if (!std::equal(kPatchDumpHeader.begin(), kPatchDumpHeader.end(), target.begin()) ||
      target[kDumpNumberOffset] != b.EditCursor || target[kPatchEndOffset] != kSysExEnd) {
    std::copy(kPatchDumpHeader.begin(), kPatchDumpHeader.end(), target.begin());
    target[kDumpNumberOffset] = static_cast<std::uint8_t>(b.EditCursor);
    target[kPatchEndOffset] = kSysExEnd;
  }
  std::copy(source.begin() + kDumpDataOffset, source.begin() + kPatchEndOffset,
            target.begin() + kDumpDataOffset);
  ExtractPatchNames(lib.EditBank, lib.PatchNames);
  lib.LibraryModified = true;
  DrawBankEntry(t, BankWindow::Edit, b.EditCursor, true);
  DrawEditTitle(t);
}

void ShowBankHelp(Talvo& t) { ShowModeHelp(kBankMode, t.ui); }

}  // namespace talvo
