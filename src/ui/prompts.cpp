/*
 * Reads keys and runs the small dialogs built on them: messages, yes/no questions, text input and
 * a chooser for two numbers. The dialogs take their keys through ReadKeystroke, so a pending
 * notice appears before each read; DropKeyBurst goes to the keyboard directly because it throws
 * its keys away. A message box opens its window, waits for a key and closes it again, while
 * ShowWorking leaves its window open. Both text readers report Esc through ui.InputCancelled,
 * which the next reader clears, so callers must check it first.
 */
#include "ui/prompts.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/glyphs.h"
#include "ui/notice.h"
#include "ui/value_keys.h"
#include "ui/window.h"

namespace talvo {
namespace {

// The answer to a yes/no question: everything but Y (either case) is no.
bool IsYes(const Keystroke& k) { return !k.extended && (k.code == 'Y' || k.code == 'y'); }

}  // namespace

Keystroke ReadKeystroke(Ui& ui) {
  Keystroke k;
  PresentNotice(ui);
  ui.p.clock.AnnounceWait();  // the keyboard presents the screen; the listeners are told here
  k.code = ui.p.keyboard.ReadKey();
  // An extended key arrives as two reads, a zero and then its scan code. Both are taken here, or
  // the scan code would be read next as an ordinary character.
  if (k.code == 0) {
    k.extended = true;
    k.code = ui.p.keyboard.ReadKey();
  }
  return k;
}

// Keeps the end of the text, where a path has its file name. "ABCDEFGH" in width 6 becomes
// "...FGH"; in width 3 there is no room for dots beside text, so it becomes "FGH".
std::string FitLeft(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  if (width <= 3) return std::string(text.substr(text.size() - width));
  return "..." + std::string(text.substr(text.size() - (width - 3)));
}

// Pads but never cuts: 7 gives "07", 100 gives "100".
std::string TwoDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Only the first piece is positioned; the others follow at the cursor. The text attribute stays
// that of the last piece.
void WritePieces(Ui& ui, int x, int y, std::initializer_list<TextPiece> pieces) {
  ui.con().GotoXY(x, y);
  for (const TextPiece& piece : pieces) {
    ui.con().TextAttr = piece.attr;
    ui.con().Write(piece.text);
  }
}

void PlayTone(Ui& ui, unsigned hz, unsigned ms, unsigned pause) {
  // With sound off the delays are skipped too, so callers cannot rely on a tone to pass time.
  if (!ui.Settings.SoundEffects) return;
  ui.p.speaker.Sound(hz);
  ui.p.clock.Delay(ms);
  ui.p.speaker.NoSound();
  ui.p.clock.Delay(pause);
}

void ErrorSweep(Ui& ui) {
  // 70 steps of 2 ms each, about 140 ms in all, during which no key is read.
  for (unsigned hz = 3000; hz <= 9900; hz += 100) PlayTone(ui, hz, 2, 0);
}

void ShowMessage(Ui& ui, std::string_view line1, std::string_view line2,
                 std::string_view line3) {
  // Columns 20 to 60 are 41 cells; the frame takes two and text starts at column 2, which leaves
  // the 38 characters the lines are cut to.
  OpenWindow(ui, 20, 10, 60, 15, ui.Colour(kAlertAttr), true);
  PlayTone(ui, 1000, 15, 0);
  // Lines run from column 2 to the last column of the box.
  WriteAt(ui, 2, 1, FitLeft(line1, 38));
  WriteAt(ui, 2, 2, FitLeft(line2, 38));
  WriteAt(ui, 2, 3, FitLeft(line3, 38));
  ui.con().GotoXY(2, 4);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

void ShowMessage(Ui& ui, std::string_view line1, std::string_view line2, std::string_view line3,
                 std::string_view line4) {
  OpenWindow(ui, 20, 10, 60, 16, ui.Colour(kAlertAttr), true);
  PlayTone(ui, 1000, 15, 0);
  WriteAt(ui, 2, 1, FitLeft(line1, 38));
  WriteAt(ui, 2, 2, FitLeft(line2, 38));
  WriteAt(ui, 2, 3, FitLeft(line3, 38));
  WriteAt(ui, 2, 4, FitLeft(line4, 38));
  ui.con().GotoXY(2, 5);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

std::string IoErrorText(int code) {
  static const std::map<int, std::string> texts = {
      {0, "No error."},
      {2, "Invalid file/File not found."},
      {3, "Path not found."},
      {4, "Too many files open."},
      {5, "File access denied."},
      {6, "Invalid file handle."},
      {8, "Not enough memory."},
      {10, "Invalid environment."},
      {11, "Invalid format."},
      {12, "Invalid file access code."},
      {15, "Invalid drive number."},
      {16, "Cannot remove current directory."},
      {17, "Cannot rename across drives."},
      {18, "No more files."},
      {100, "Disk read error."},
      {101, "Disk write error."},
      {102, "File not assigned."},
      {103, "File not open."},
      {104, "File not open for input."},
      {105, "File not open for output."},
      {106, "Invalid numeric format."},
  };
  auto it = texts.find(code);
  // Codes missing from the table still show their number: 7 gives "Unknown error number: 7".
  return it != texts.end() ? it->second : "Unknown error number: " + std::to_string(code);
}

void ReportIoError(Ui& ui, int code, std::string_view text, std::string_view cause) {
  std::string message = IoErrorText(code);
  OpenWindow(ui, 15, 5, 65, 10, ui.Colour(kAlertAttr), true);
  ErrorSweep(ui);
  PlayTone(ui, 2000, 70, 0);
  WriteAt(ui, 2, 1, "DOS error: " + message);
  WriteAt(ui, 2, 2, FitLeft(text, 48));
  if (!cause.empty()) WriteAt(ui, 2, 3, FitLeft(cause, 48));
  // Code 8 is the out-of-memory error, so the third line gives the free memory and the largest
  // free block.
  if (code == 8)
    WriteAt(ui, 2, 3,
            std::to_string(ui.p.dos.FreeMemory()) + " " +
                std::to_string(ui.p.dos.LargestFreeBlock()));
  ui.con().GotoXY(2, 4);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

Keystroke WaitAnyKey(Ui& ui) {
  ui.con().Write(Cp437<"Any key to continue ►">.c_str());
  Console& con = ui.con();
  // The position is taken after the prompt is written and set again once the cursor is visible, so
  // it waits just behind the prompt. These are screen coordinates, independent of the text window.
  int column = con.CursorColumn(), row = con.CursorRow();
  ShowCursor(ui);
  con.SetCursorPosition(column, row);
  const Keystroke k = ReadKeystroke(ui);
  HideCursor(ui);
  return k;
}

bool AskYesNo(Ui& ui, int x, int y, std::string_view question, std::string_view shownAnswer) {
  WriteAt(ui, x, y, question);
  ui.con().Write(shownAnswer);
  ShowCursor(ui);
  // Puts the cursor back on the first character of shownAnswer. That text is display only: Enter
  // does not accept it, and only Y gives true.
  ui.con().GotoXY(x + static_cast<int>(question.size()), y);
  const bool yes = IsYes(ReadKeystroke(ui));
  HideCursor(ui);
  return yes;
}

bool AskYesNo(Ui& ui) {
  Console& con = ui.con();
  const int column = con.CursorColumn(), row = con.CursorRow();
  ShowCursor(ui);
  con.SetCursorPosition(column, row);
  const bool yes = IsYes(ReadKeystroke(ui));
  HideCursor(ui);
  return yes;
}

// Ends on Enter, on Esc, or by itself once maxLen characters are in; a maxLen of 0 returns an
// empty text at once. Letters are stored and shown in upper case. After Esc the text typed so far
// is still returned, so only InputCancelled tells the two endings apart.
std::string ReadLine(Ui& ui, int maxLen) {
  Console& con = ui.con();
  ui.InputCancelled = false;
  int startX = con.WhereX();
  const int y = con.WhereY();
  ShowCursor(ui);
  std::string text;
  auto type = [&](std::uint8_t c) {
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    text += static_cast<char>(c);
    con.Write(static_cast<char>(c));
  };
  // A paste is text here, as if typed, cut to what the line takes; anywhere else it is dropped.
  PasteScope pastes(ui.p.keyboard);
  while (static_cast<int>(text.size()) < maxLen) {
    con.GotoXY(startX + static_cast<int>(text.size()), y);
    Keystroke k = ReadKeystroke(ui);
    if (k.extended && k.code == scan::Pasted) {
      for (char ch : ui.p.keyboard.TakePaste()) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (static_cast<int>(text.size()) >= maxLen) break;
        // Control characters in a paste are skipped, so a line break inside it does not end the
        // input.
        if (c >= 0x20 && c <= 0x7E) type(c);
      }
      continue;
    }
    if (k.extended) continue;
    std::uint8_t c = k.code;
    if (c == key::Enter) break;
    if (c == key::Esc) {
      ui.InputCancelled = true;
      break;
    }
    if (c >= 0x20 && c <= 0x7E) {
      type(c);
    } else if (c == key::Backspace) {
      if (!text.empty()) {
        text.pop_back();
        con.GotoXY(startX + static_cast<int>(text.size()), y);
        con.ClrEol();
      }
    } else if (c == key::CtrlU) {
      text.clear();
      // Erases the whole window line, including a prompt to the left of the input, which is why
      // typing then restarts at column 1.
      con.GotoXY(1, y);
      con.ClrEol();
      startX = 1;
    }
  }
  HideCursor(ui);
  // A full line ended without Enter, so the user may still be typing; the surplus keys would
  // otherwise answer the next prompt.
  if (static_cast<int>(text.size()) >= maxLen) DropKeyBurst(ui);
  return text;
}

void DropKeyBurst(Ui& ui) {
  // Polled: the keyboard has no wait with a time-out, and KeyPressed never blocks.
  constexpr std::int64_t kPollMicros = 10'000;
  Keyboard& keyboard = ui.p.keyboard;
  Clock& clock = ui.p.clock;
  std::int64_t last = clock.NowMicros();
  // Each dropped key restarts the gap, so this returns only after kKeyBurstGapMs without a key and
  // lasts as long as keys keep coming.
  while (clock.NowMicros() - last < std::int64_t{kKeyBurstGapMs} * 1000) {
    if (keyboard.KeyPressed()) {
      keyboard.ReadKey();
      last = clock.NowMicros();
    } else {
      clock.SleepMicros(kPollMicros);
    }
  }
}

// Unlike ReadLine it keeps the case of letters and does not end when full. The text may be longer
// than the visible field, which then shows its tail.
std::string ReadFileName(Ui& ui, int maxLen) {
  Console& con = ui.con();
  ui.InputCancelled = false;
  const int startX = con.WhereX();
  const int y = con.WhereY();
  // The window's last column stays empty: a character there would wrap the line.
  const int room = std::max(1, con.TextWindow().Width() - startX);
  std::string text;
  auto show = [&] {
    con.GotoXY(startX, y);
    const int size = static_cast<int>(text.size());
    if (size <= room) {
      con.Write(text);
    } else {
      con.Write(glyph::kMarkLeft);
      // The mark takes one cell, leaving room - 1 for text. With room 30 and 35 characters, the
      // first 6 are hidden and the last 29 shown.
      con.Write(std::string_view(text).substr(static_cast<std::size_t>(size - (room - 1))));
    }
    // Removes what a longer text left behind after Backspace or Ctrl-U.
    con.ClrEol();
  };
  ShowCursor(ui);
  for (;;) {
    // Once the text fills the field the cursor rests in the empty last column and goes no further.
    con.GotoXY(startX + std::min(static_cast<int>(text.size()), room), y);
    const Keystroke k = ReadKeystroke(ui);
    if (k.extended) continue;
    const std::uint8_t c = k.code;
    if (c == key::Enter) break;
    if (c == key::Esc) {
      ui.InputCancelled = true;
      break;
    }
    if (c >= 0x20 && c <= 0x7E) {
      if (static_cast<int>(text.size()) >= maxLen) continue;  // full: only Enter ends it
      text += static_cast<char>(c);
    } else if (c == key::Backspace) {
      if (text.empty()) continue;
      text.pop_back();
    } else if (c == key::CtrlU) {
      text.clear();
    } else {
      continue;
    }
    show();
  }
  HideCursor(ui);
  return text;
}

// Returns with the window open and current, so the caller must close it when the work is done.
void ShowWorking(Ui& ui) {
  OpenWindow(ui, 57, 3, 78, 5, ui.Colour(kAlertAttr), true);
  // 0x80 is the blink bit of a text-mode attribute.
  ui.con().TextAttr = static_cast<std::uint8_t>(ui.con().TextAttr + 0x80);
  ui.con().Write(Cp437<" ∙∙∙∙∙Working∙∙∙∙∙∙">.c_str());
}

void ShowMidiError(Ui& ui) {
  OpenWindow(ui, 10, 12, 57, 15, ui.Colour(kAlertAttr), true);
  WriteAt(ui, 2, 1, "MIDI Communications Error, please try again!");
  ErrorSweep(ui);
  PlayTone(ui, 2000, 50, 0);
  ui.con().GotoXY(2, 2);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

namespace {

// Slot numbers run round: one below the first is the last.
constexpr ValueKeyOptions kNumberKeys{.zero = ZeroKey::kAlways, .outOfRange = OutOfRange::kWrap};

}  // namespace

// Returns true on Enter and false on Esc. The two results are changed directly while the user
// edits, so after false they hold whatever was last shown and must not be used. Equal numbers are
// accepted.
bool SelectSourceDestination(Ui& ui, int initial, int highest, int& source, int& destination,
                             int initialDestination) {
  Console& con = ui.con();
  const std::uint8_t text = ui.Colour(0x50), bright = ui.Colour(kPromptAttr);
  const std::uint8_t marker = ui.Mono() ? static_cast<std::uint8_t>(ui.InverseAttr | 0x80) : 0xDF;
  source = destination = initial;
  // A negative initialDestination means none was given, and both numbers start at initial.
  if (initialDestination >= 0) destination = initialDestination;
  OpenWindow(ui, 5, 18, 75, 21, text, true);
  WriteAt(ui, 2, 1, std::string(1, glyph::kArrowUp));
  WriteAt(ui, 2, 2, std::string(1, glyph::kArrowDown));
  WritePieces(ui, 25, 1, {{"<", text}, {"Return", bright}, {"> when ready.     <", text},
                         {"Esc", bright}, {"> to exit", text}});
  con.TextAttr = text;
  WriteAt(ui, 25, 2, "Use function keys or +/- to change values.");
  int row = 1;
  Keystroke k;
  for (;;) {
    con.TextAttr = marker;
    WriteAt(ui, 3, row, std::string(2, glyph::kMarkRight));
    con.TextAttr = text;
    WriteAt(ui, 5, 1, "Source      " + TwoDigits(source));
    WriteAt(ui, 5, 2, "Destination " + TwoDigits(destination));
    k = ReadKeystroke(ui);
    // A reference to the number on the marked row, so the same key handling changes either one;
    // the next pass redraws both.
    int& value = row == 1 ? source : destination;
    if (auto changed = ApplyValueKey(k, value, 0, highest, kNumberKeys)) {
      value = *changed;
    } else if (k.extended && (k.code == scan::Up || k.code == scan::Down ||
                              k.code == scan::Left || k.code == scan::Right)) {
      con.TextAttr = text;
      WriteAt(ui, 3, row, "  ");
      // Swaps 1 and 2. With only two rows, all four arrows do the same, and the old marker is
      // blanked first.
      row = 3 - row;
    }
    if (!k.extended && (k.code == key::Enter || k.code == key::Esc)) break;
  }
  CloseWindow(ui);
  // The code alone is enough here, because the loop ends only on a plain Enter or Esc.
  return k.code != key::Esc;
}


}  // namespace talvo
