#include "config/options_screen.h"

#include <array>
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
#include "ui/mode_kit.h"
#include "ui/notice.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

constexpr int kLeft = 17, kTop = 4, kRight = 63, kBottom = 20;
// The settings' lines start at line 4 of the box, in the table's order; the other keys follow
// from line 14.
constexpr int kFirstSettingLine = 4, kKeyColumn = 3;

std::uint8_t WindowColour(const Ui& ui) { return ui.Colour(kMenuAttr); }
std::uint8_t KeyColour(const Ui& ui) { return ui.Colour(kMenuKeyAttr); }

void OpenOptionsWindow(Ui& ui) {
  OpenWindow(ui, kLeft, kTop, kRight, kBottom, WindowColour(ui), true);
}

// A cell of a colour screen as the monochrome scheme draws it: whatever stands on a coloured
// background (bars, the selection, boxes) in the inverse attribute, the rest in the normal one.
std::uint8_t MonochromeAttr(const Ui& ui, std::uint8_t attr) {
  return (attr & 0x70) != 0 ? ui.InverseAttr : ui.NormalAttr;
}

// F4: a colour display goes to the monochrome scheme through a fresh colour text mode; the
// monochrome scheme goes back to what the adapter itself shows (a monochrome adapter stays).
// The fresh mode clears the screen, and the screen behind the box is only drawn anew when the
// box has gone: until then its cells are put back, in the monochrome scheme.
void SwitchDisplay(OptionsVisit& v) {
  Ui& ui = v.t.ui;
  Console& con = ui.con();
  CloseWindow(ui);
  ShowCursor(ui);
  if (ui.Mono()) {
    DetectVideo(ui, ForcedMono::kDrop);
  } else {
    const Console behind = con;  // its cells as they stand
    con.SetTextMode(Console::kColourTextMode);
    for (int row = 1; row <= kScreenRows; ++row)
      for (int column = 1; column <= kScreenColumns; ++column)
        con.PutCell(column, row, behind.CharAt(column, row),
                    MonochromeAttr(ui, behind.AttrAt(column, row)));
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

// The setting that key k changes, or null.
const SettingEntry* SettingOfKey(Keystroke k) {
  return k.extended ? FindSettingByFunctionKey(k.code - scan::F1 + 1) : nullptr;
}

// F1 to F9: the setting of the line, changed as its form in the settings table says.
void ChangeSetting(OptionsVisit& v, Keystroke k) {
  const SettingEntry* entry = SettingOfKey(k);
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

void Save(OptionsVisit& v, Keystroke) {
  Talvo& t = v.t;
  if (SaveConfiguration(t))
    ShowNotice(t.ui, "Configuration saved: " +
                         FitLeft(WithSeparator(t.shell.StartDirectory) + "TALVO.CFG", 54));
}
void Audition(OptionsVisit& v, Keystroke) { AuditionSetup(v.t); }
void Tune(OptionsVisit& v, Keystroke) { SendTuneRequest(v.t); }
void Help(OptionsVisit& v, Keystroke) { ShowMainHelp(v.t.ui); }

// The keys besides the settings' function keys; the box lists those with a text.
constexpr KeyBinding<OptionsVisit> kPlainKeys[] = {
    {.key = PlainKey('L'), .action = Audition, .help = "    Note Audition Setup",
     .helpAt = {kKeyColumn, 14}},
    {.key = PlainKey('S'), .action = Save, .help = "    Save Configuration File",
     .helpAt = {kKeyColumn, 15}},
    {.key = PlainKey('P'), .action = ChangeDirectory},
    {.key = PlainKey('T'), .action = Tune},
    {.key = PlainKey('?'), .action = Help},
    {.key = PlainKey(key::Esc), .leaves = true},
};

// The screen's table: a row for each setting that the settings table gives a function key,
// on its line of the box with the setting's label, then the other keys.
constexpr auto kOptionKeys = [] {
  std::array<KeyBinding<OptionsVisit>, OptionSettingCount() + std::size(kPlainKeys)> rows{};
  std::size_t n = 0;
  for (const SettingEntry& e : kSettingsTable) {
    if (!e.functionKey) continue;
    rows[n] = {.key = FunctionKey(e.functionKey), .action = ChangeSetting, .help = e.label,
               .helpAt = {kKeyColumn, kFirstSettingLine + static_cast<int>(n)}};
    ++n;
  }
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

// The box: its title, and each row with a text on its line, the key's name in the key colour;
// a setting's line goes on with its value.
void DrawScreen(OptionsVisit& v) {
  Ui& ui = v.t.ui;
  const SettingsRecord& s = v.t.Settings;
  Console& con = ui.con();
  const std::uint8_t window = WindowColour(ui), keys = KeyColour(ui);
  con.TextAttr = window;
  con.ClrScr();
  WriteAt(ui, 3, 2, "Configuration Options");
  for (const KeyBinding<OptionsVisit>& row : kOptionKeys) {
    if (!row.help || row.helpAt.line == 0) continue;
    WritePieces(ui, row.helpAt.column, row.helpAt.line,
                {{KeyBarName(row.key), keys}, {row.help, window}});
    const SettingEntry* e = SettingOfKey(row.key);
    if (!e) continue;
    if (e->form == SettingForm::kDirectory) {
      // The rest of the line holds the end of a long path behind "...", never a wrap.
      con.ClrEol();
      const int room = con.TextWindow().Width() - con.WhereX() + 1;
      con.Write(FitLeft(s.LibraryDirectory, room > 0 ? static_cast<std::size_t>(room) : 0));
    } else {
      con.Write(ValueText(*e, s));
    }
  }
}

// Letters are upper-cased; the box is drawn afresh before each key, every change showing at
// once. Esc leaves.
constexpr Mode<OptionsVisit> kOptionsMode{
    .keys = kOptionKeys,
    .beforeKey = DrawScreen,
};

}  // namespace

std::span<const KeyBinding<OptionsVisit>> OptionKeyBindings() { return kOptionKeys; }

void ConfigurationOptions(Talvo& t) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  OptionsVisit visit{t};
  OpenOptionsWindow(ui);
  // The key is recorded as LastKey only: the caller's ExtendedKey is its own key's.
  RunKeyLoop(kOptionsMode, visit, {ui, &t.shell.LastKey});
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
