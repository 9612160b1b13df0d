// The fixed boxes and sounds the program talks to the user with: message and error boxes,
// the any-key prompt, line input, the Working box, the MIDI error box and speaker tones.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ui/ui.h"

namespace talvo {

// One whole keystroke: an extended key is read as both its codes.
struct Keystroke {
  std::uint8_t code = 0;  // the character, or the scan code of an extended key
  bool extended = false;
  bool Is(char c) const { return !extended && code == static_cast<std::uint8_t>(c); }
  bool operator==(const Keystroke&) const = default;
};
Keystroke ReadKeystroke(Ui& ui);

// Text for a box line of the given width: a longer one (a deep directory path) keeps its end,
// the part that names the file, behind "...", instead of wrapping over the box's next line.
std::string FitLeft(std::string_view text, std::size_t width);

// n as at least two digits, with a leading zero below 10 (patch numbers, the channel).
std::string TwoDigits(int n);

// One piece of a line and its attribute.
struct TextPiece {
  std::string_view text;
  std::uint8_t attr;
};
// Writes the pieces in turn from column x of line y of the current window, each in its own
// attribute; the text attribute is left at the last piece's.
void WritePieces(Ui& ui, int x, int y, std::initializer_list<TextPiece> pieces);

void PlayTone(Ui& ui, unsigned hz, unsigned ms, unsigned pause);
// 3000 Hz up to 9900 Hz in 100 Hz steps of 2 ms, the sound of every error box.
void ErrorSweep(Ui& ui);

void ShowMessage(Ui& ui, std::string_view line1, std::string_view line2, std::string_view line3);
// The same box one line taller, line4 (the cause of a failure) under the three.
void ShowMessage(Ui& ui, std::string_view line1, std::string_view line2, std::string_view line3,
                 std::string_view line4);
std::string IoErrorText(int code);
// The DOS error box: the code's text, then text (the file), then cause when there is one.
void ReportIoError(Ui& ui, int code, std::string_view text, std::string_view cause = {});
// Writes the any-key prompt at the cursor and waits; gives the key (a box may treat Esc apart).
Keystroke WaitAnyKey(Ui& ui);
// A one-keystroke question: writes `question` and then `shownAnswer` (the answer taken when
// the user types anything but Y, "N" in most boxes, or nothing) from column x of line y of the
// current window, and waits with the cursor shown on the shown answer. True only for Y or y.
bool AskYesNo(Ui& ui, int x, int y, std::string_view question, std::string_view shownAnswer);
// The same for a question already written: waits with the cursor shown where it stands.
bool AskYesNo(Ui& ui);
// Reads up to maxLen characters at the cursor, letters upper-cased; Esc sets
// ui.InputCancelled. It ends on Enter, on Esc, or by itself with the maxLen-th character (the
// fixed-length names of patches and splits); then the rest of the keys typed in the same burst
// are dropped (DropKeyBurst), so that the tail of a longer name is not run as commands.
std::string ReadLine(Ui& ui, int maxLen);

// Keys that follow each other (and the end of a prompt) closer than this belong to one burst:
// a paste, or a name typed on past the end of its prompt.
inline constexpr int kKeyBurstGapMs = 500;
// Reads and drops the keys that are waiting and those that arrive within kKeyBurstGapMs of
// the last one (or of the call), by the platform clock; returns once that much time passed
// without a key.
void DropKeyBurst(Ui& ui);

// The longest name or path the file prompts take.
inline constexpr int kFileNameLength = 100;
// Reads a file or directory name at the cursor, as typed (case kept), up to maxLen
// characters; it ends only on Enter, or on Esc (ui.InputCancelled). The text runs from the
// cursor to the column before the window's right edge (the cursor may stand in that last
// column); a longer line scrolls within it, showing its end behind a mark at its start.
std::string ReadFileName(Ui& ui, int maxLen = kFileNameLength);
void ShowWorking(Ui& ui);
void ShowMidiError(Ui& ui);

// The source and destination box of a receive or an import: two slot numbers from 0 to
// highest, both starting at initial, changed with the value keys (running round) and switched
// with the arrows. False when it ended with Esc, true on Return.
// initialDestination: where the destination starts when it differs from the source (an
// import into the selected slot); -1 starts both on initial.
bool SelectSourceDestination(Ui& ui, int initial, int highest, int& source, int& destination,
                             int initialDestination = -1);

}  // namespace talvo
