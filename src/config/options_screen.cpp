#include "config/options_screen.h"

#include <array>
#include <cctype>
#include <string>

#include "config/configuration.h"
#include "disk/file_maintenance.h"
#include "midi/audition.h"
#include "midi/channel.h"
#include "midi/messages.h"
#include "midi/mpu_driver.h"
#include "talvo.h"
#include "ui/information.h"
#include "ui/main_screen.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr int kLeft = 17, kTop = 4, kRight = 63, kBottom = 20;
constexpr int kFirstSettingLine = 4, kFirstCommandLine = 14;

// Fn as the keyboard gives it (F1 to F10 have consecutive scan codes).
constexpr Keystroke FunctionKey(int n) {
  return ExtendedKey(static_cast<std::uint8_t>(scan::F1 + n - 1));
}

std::uint8_t WindowColour(const Ui& ui) { return ui.Colour(kMenuAttr); }
std::uint8_t KeyColour(const Ui& ui) { return ui.Colour(kMenuKeyAttr); }

void OpenOptionsWindow(Ui& ui) {
  OpenWindow(ui, kLeft, kTop, kRight, kBottom, WindowColour(ui), true);
}

// F4: a colour display goes to the monochrome scheme through a fresh colour text mode; the
// monochrome scheme goes back to what the adapter itself shows (a monochrome adapter stays).
void SwitchDisplay(OptionsVisit& v) {
  Ui& ui = v.t.ui;
  Console& con = ui.con();
  CloseWindow(ui);
  ShowCursor(ui);
  if (ui.Mono()) {
    DetectVideo(ui, ForcedMono::kDrop);
  } else {
    con.SetTextMode(Console::kColourTextMode);
    // A fresh text mode sets the snow check as start-up does: off, there being no retrace
    // on this console to wait for.
    v.t.Settings.SnowCheck = false;
    con.TextAttr = kNormalAttr;
    v.t.Settings.VideoMode = kMonochromeVideoMode;
  }
  HideCursor(ui);
  v.videoChanged = true;
  OpenOptionsWindow(ui);
}

void ChangeDirectory(OptionsVisit& v, Keystroke) {
  ChangePath(v.t);
  v.t.shell.RedrawRequested = true;  // the title bar is redrawn on leaving
}

// F1 to F9: the setting of the line, changed as its form in the settings table says.
void ChangeSetting(OptionsVisit& v, Keystroke k) {
  const SettingEntry* entry = FindSettingByFunctionKey(k.code - scan::F1 + 1);
  if (!entry) return;
  Talvo& t = v.t;
  SettingsRecord& s = t.Settings;
  switch (entry->form) {
    case SettingForm::kTrueFalse:
      s.*entry->flag = !(s.*entry->flag);
      // The interface echoes its input only while told to; it is told at once.
      if (entry->flag == &SettingsRecord::MidiThru)
        MpuCommand(t, s.MidiThru ? kMpuThruOn : kMpuThruOff);
      break;
    case SettingForm::kNumber:
    case SettingForm::kChoice: {
      int& n = s.*entry->number;
      n = (n >= entry->max || n < entry->min) ? entry->min : n + 1;
      if (entry->number == &SettingsRecord::MidiChannel) {
        SetMidiChannel(s, t.midi, n);
        t.shell.RedrawRequested = true;
      }
      break;
    }
    case SettingForm::kVideo: SwitchDisplay(v); break;
    case SettingForm::kDirectory: ChangeDirectory(v, k); break;
    case SettingForm::kBlank: break;
  }
}

void Save(OptionsVisit& v, Keystroke) { SaveConfiguration(v.t); }
void Audition(OptionsVisit& v, Keystroke) { AuditionSetup(v.t); }
void Tune(OptionsVisit& v, Keystroke) { SendTuneRequest(v.t); }
void Help(OptionsVisit& v, Keystroke) { ShowMainHelp(v.t.ui); }

// The plain keys are upper-cased before they are looked up. The screen lists the rows with a
// text: the settings' lines by their function keys, then the plain keys with a text.
constexpr KeyBinding<OptionsVisit> kPlainKeys[] = {
    {PlainKey('L'), false, Audition, "    Note Audition Setup"},
    {PlainKey('S'), false, Save, "    Save Configuration File"},
    {PlainKey('P'), false, ChangeDirectory, nullptr},
    {PlainKey('T'), false, Tune, nullptr},
    {PlainKey('?'), false, Help, nullptr},
};

constexpr auto kOptionKeys = [] {
  std::array<KeyBinding<OptionsVisit>, OptionSettingCount() + std::size(kPlainKeys)> rows{};
  std::size_t n = 0;
  for (const SettingEntry& e : kSettingsTable)
    if (e.functionKey) rows[n++] = {FunctionKey(e.functionKey), false, ChangeSetting, e.label};
  for (const KeyBinding<OptionsVisit>& row : kPlainKeys) rows[n++] = row;
  return rows;
}();

std::string ValueText(const SettingEntry& e, const SettingsRecord& s) {
  switch (e.form) {
    case SettingForm::kTrueFalse: return e.shown[s.*e.flag ? 1 : 0];
    case SettingForm::kVideo: return e.shown[s.*e.number == kMonochromeVideoMode ? 1 : 0];
    case SettingForm::kChoice: {
      const int n = s.*e.number;
      return n >= 0 && n < static_cast<int>(e.shown.size()) && e.shown[n] ? e.shown[n] : "";
    }
    case SettingForm::kNumber: return TwoDigits(s.*e.number);
    case SettingForm::kDirectory:
    case SettingForm::kBlank: break;
  }
  return "";
}

void DrawScreen(Ui& ui, const SettingsRecord& s) {
  Console& con = ui.con();
  const std::uint8_t window = WindowColour(ui), keys = KeyColour(ui);
  con.TextAttr = window;
  con.ClrScr();
  WriteAt(ui, 3, 2, "Configuration Options");
  int y = kFirstSettingLine;
  for (const SettingEntry& e : kSettingsTable) {
    if (!e.functionKey) continue;
    const std::string key = "F" + std::to_string(e.functionKey);
    WritePieces(ui, 3, y, {{key, keys}, {e.label, window}});
    if (e.form == SettingForm::kDirectory) {
      // The rest of the line holds the end of a long path behind "...", never a wrap.
      con.ClrEol();
      const int room = con.TextWindow().Width() - con.WhereX() + 1;
      con.Write(FitLeft(s.LibraryDirectory, room > 0 ? static_cast<std::size_t>(room) : 0));
    } else {
      con.Write(ValueText(e, s));
    }
    ++y;
  }
  y = kFirstCommandLine;
  for (const KeyBinding<OptionsVisit>& row : kOptionKeys) {
    if (row.key.extended || !row.help) continue;
    const char name[] = {static_cast<char>(row.key.code), '\0'};
    WritePieces(ui, 3, y++, {{name, keys}, {row.help, window}});
  }
}

}  // namespace

std::span<const KeyBinding<OptionsVisit>> OptionKeyBindings() { return kOptionKeys; }

void ConfigurationOptions(Talvo& t) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  OptionsVisit visit{t};
  OpenOptionsWindow(ui);
  for (;;) {
    DrawScreen(ui, t.Settings);
    const Keystroke k = ReadKeystroke(ui);
    const std::uint8_t code =
        k.extended ? k.code : static_cast<std::uint8_t>(std::toupper(k.code));
    t.shell.LastKey = code;
    if (!k.extended && code == key::Esc) break;
    DispatchKey(OptionKeyBindings(), visit, Keystroke{code, k.extended}, true);
  }
  t.shell.LastKey = 0;
  CloseWindow(ui);
  const Rect window = con.TextWindow();
  const int x = con.WhereX(), y = con.WhereY();
  const std::uint8_t attr = con.TextAttr;
  if (t.shell.RedrawRequested || visit.videoChanged) DrawTitleBar(ui, t.library, t.Settings);
  t.shell.RedrawRequested = false;
  if (visit.videoChanged) {
    DrawSideBars(ui);
    t.shell.RedrawRequested = true;  // the caller draws the rest in the new scheme
  }
  // The caller goes on in the window it had.
  con.Window(window.left, window.top, window.right, window.bottom);
  con.GotoXY(x, y);
  con.TextAttr = attr;
}

}  // namespace talvo
