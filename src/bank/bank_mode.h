// Bank mode (F5 or B on the main screen): the library being edited above a second, reference
// library, each in a window of 50 patch names with its own start and cursor, and copying a
// patch from the reference bank into the edit bank. Either bank can be loaded from disk here.
#pragma once

#include <cstdint>
#include <span>

#include "ui/key_bindings.h"

namespace talvo {

struct Talvo;

// Entry, key loop until Esc, exit; the main screen is redrawn afterwards.
void BankMode(Talvo& t);

// The three stages of BankMode, for callers that feed keys themselves (benchmarks).
// EnterBankMode obtains the reference bank's memory on the first visit and draws the screen;
// false when the memory cannot be had (the error box has been shown, nothing changed).
bool EnterBankMode(Talvo& t);
// One key of the loop (plain keys as read; they are upper-cased here).
void BankModeKey(Talvo& t, Keystroke k);
void LeaveBankMode(Talvo& t);
// The whole bank screen as it stands: both windows, their titles, the key bar. For a command
// that leaves the screen changed behind it (the options screen, when it changes the display).
void DrawBankScreen(Talvo& t);

// Copies the reference patch at its cursor over the edit patch at its cursor (F6, C).
void CopyReferencePatch(Talvo& t);

// True when slot holds a whole, well-formed patch dump filed under number: the only kind of
// source a copy takes.
bool IsCopyablePatch(std::span<const std::uint8_t> slot, int number);

// The keys of bank mode: the table its loop dispatches by, its help window lists and its key
// bar shows.
std::span<const KeyBinding<Talvo>> BankKeyBindings();
void ShowBankHelp(Talvo& t);
void DrawBankKeyBar(Talvo& t);
// The Dual item of the bar, after the switch changed.
void DrawDualState(Talvo& t);

}  // namespace talvo
