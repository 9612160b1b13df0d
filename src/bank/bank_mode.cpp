#include "bank/bank_mode.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <set>
#include <string>

#include "bank/bank_screen.h"
#include "config/options_screen.h"
#include "disk/file_commands.h"
#include "disk/library_files.h"
#include "midi/audition.h"
#include "midi/matrix1000_commands.h"
#include "midi/messages.h"
#include "talvo.h"
#include "ui/information.h"
#include "ui/main_screen.h"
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
  if (d.LoadTarget == LoadTargetValue::EditBank) {
    if (LoadBankFile(t, lib.EditBank, lib.LibraryName)) {
      ExtractPatchNames(lib.EditBank, lib.PatchNames);
      ExtractSplitNames(lib.EditBank, lib.SplitNames);
      lib.LibraryModified = false;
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

void SendEditPatch(Talvo& t, Keystroke) {
  UnpackPatch(t.library, t.bank.EditCursor);
  SendPatch(t);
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
void Leave(Talvo& t, Keystroke) { t.bank.Leaving = true; }

constexpr const char* kArrows = "\x1A \x18 \x1B \x19     Select Patch";
constexpr const char* kScrollOne = "+ -         Scroll selected window by +/- 1";
constexpr const char* kScrollTen = "PgDn PgUp   Scroll selected window by +/- 10";

// Bank mode's keys. To add one: a row with its key (letters in upper case), whether it needs
// a loaded library, its command and its help: the key bar's label for a function key, the
// help window's line for any other key (cursor keys first, then the letters; a second key of
// a command already listed, or one the help does not list, has none). F5 is left unbound: it
// does nothing here. Copying and sending need a library: after a load that left none, the
// edit bank holds nothing to keep.
constexpr KeyBinding<Talvo> kBankKeys[] = {
    {ExtendedKey(scan::F1), false, SelectEdit, "Select Edit"},
    {ExtendedKey(scan::F2), false, SelectReference, "Select Ref."},
    {ExtendedKey(scan::F3), false, Files, "Files"},
    {ExtendedKey(scan::F4), true, SendEditPatch, "Send Patch"},
    {ExtendedKey(scan::F6), true, Copy, "Copy Patch"},
    {ExtendedKey(scan::F7), false, Listen, "Listen"},
    {ExtendedKey(scan::F8), false, Options, "Options"},
    {ExtendedKey(scan::F9), false, ToggleDual, "Dual"},
    {ExtendedKey(scan::F10), false, Help, "Help"},
    {ExtendedKey(scan::Right), false, MoveCursors, kArrows},
    {ExtendedKey(scan::Up), false, MoveCursors, kArrows},
    {ExtendedKey(scan::Left), false, MoveCursors, kArrows},
    {ExtendedKey(scan::Down), false, MoveCursors, kArrows},
    {PlainKey('+'), false, ScrollWindows, kScrollOne},
    {PlainKey('='), false, ScrollWindows, nullptr},
    {PlainKey('-'), false, ScrollWindows, kScrollOne},
    {ExtendedKey(scan::PgDn), false, ScrollWindows, kScrollTen},
    {ExtendedKey(scan::PgUp), false, ScrollWindows, kScrollTen},
    {ExtendedKey(scan::Home), false, ScrollWindows,
     "Home        Start selected window at patch number 00"},
    {ExtendedKey(scan::End), false, ScrollWindows,
     "End         Start selected window at patch number 50"},
    {PlainKey(key::Esc), false, Leave, "<Esc>       Return to Main Screen"},
    {PlainKey('C'), true, Copy, "C - Copy patch from reference bank to edit bank"},
    {PlainKey('D'), false, ToggleDual, "D - Toggle Dual Mode"},
    {PlainKey('E'), false, SelectEdit, "E - Select edit bank"},
    {PlainKey('F'), false, Files, "F - File Menu"},
    {PlainKey('I'), false, Information, "I - Information"},
    {PlainKey('L'), false, Listen, "L - Listen (Audition)"},
    {PlainKey('O'), false, Options, "O - Options Menu"},
    {PlainKey('R'), false, SelectReference, "R - Select reference bank"},
    {PlainKey('S'), true, SendEditPatch, "S - Send edit patch"},
    {PlainKey('X'), false, Matrix1000, "X - Matrix-1000 Commands"},
    {PlainKey('H'), false, Help, nullptr},
    {PlainKey('?'), false, Help, nullptr},
    {PlainKey('T'), false, TuneRequest, nullptr},
};

bool IsFunctionKey(Keystroke k) { return k.extended && k.code >= scan::F1 && k.code <= scan::F10; }
bool IsLetterKey(Keystroke k) { return !k.extended && k.code >= 'A' && k.code <= 'Z'; }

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
  b.Leaving = false;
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
  const Keystroke key =
      k.extended ? k : Keystroke{static_cast<std::uint8_t>(std::toupper(k.code)), false};
  DispatchKey(BankKeyBindings(), t, key, t.library.Loaded());
}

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
  while (!t.bank.Leaving) BankModeKey(t, ReadKeystroke(t.ui));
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
    return;
  }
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

// The help window lists the table's rows: the cursor keys from line 3, the letters from
// line 10, each text once.
void ShowBankHelp(Talvo& t) {
  Ui& ui = t.ui;
  OpenWindow(ui, 7, 1, 73, 23, ui.Colour(kHelpAttr), true);
  WriteAt(ui, 5, 1, "Bank Edit Cursor/Keypad Commands");
  int cursorLine = 3, letterLine = 10;
  std::set<std::string> written;
  for (const KeyBinding<Talvo>& row : kBankKeys) {
    if (!row.help || IsFunctionKey(row.key) || !written.insert(row.help).second) continue;
    int& line = IsLetterKey(row.key) ? letterLine : cursorLine;
    WriteAt(ui, 5, line++, row.help);
  }
  ui.con().GotoXY(5, 21);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

}  // namespace talvo
