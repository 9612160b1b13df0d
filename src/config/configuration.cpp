#include "config/configuration.h"

#include <charconv>
#include <string>
#include <string_view>

#include "midi/channel.h"
#include "talvo.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

std::string_view Bool(bool b) { return b ? "TRUE" : "FALSE"; }

void PutSlot(ConfigRecord& record, int slot, int key, std::string_view text) {
  std::size_t at = kConfigSlotSize * (slot - 1);
  auto k = static_cast<std::uint16_t>(static_cast<std::int16_t>(key));
  record[at] = static_cast<std::uint8_t>(k & 0xFF);
  record[at + 1] = static_cast<std::uint8_t>(k >> 8);
  // A text longer than the slot (a very long directory) is cut, never spilled into the next.
  std::size_t length = std::min(text.size(), kConfigTextSize);
  record[at + 2] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 0; i < length; ++i) record[at + 3 + i] = static_cast<std::uint8_t>(text[i]);
}

// The text of a slot; a length byte above 50 is read as 50 so a bad file cannot make us read
// past its slot.
std::string SlotText(const ConfigRecord& record, int slot) {
  std::size_t at = kConfigSlotSize * (slot - 1);
  std::size_t length = std::min<std::size_t>(record[at + 2], kConfigTextSize);
  return std::string(reinterpret_cast<const char*>(&record[at + 3]), length);
}

int SlotKey(const ConfigRecord& record, int slot) {
  std::size_t at = kConfigSlotSize * (slot - 1);
  return static_cast<std::int16_t>(record[at] | (record[at + 1] << 8));
}

void Apply(Talvo& t, int key, const std::string& text) {
  SettingsRecord& s = t.Settings;
  switch (key) {
    case 1: s.AutoUpdate = text == "TRUE"; break;
    case 2: s.ProgramChanges = text == "TRUE"; break;
    case 3: s.MidiThru = text == "TRUE"; break;
    case 4:
      if (text == "MONO") s.VideoMode = 7;
      break;
    case 5: s.SnowCheck = text == "TRUE"; break;
    case 6: {
      int channel = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), channel);
      if (ec == std::errc() && end == text.data() + text.size() && channel >= 1 &&
          channel <= 16) {
        SetMidiChannel(s, t.midi, channel);
      }
      break;
    }
    case 7:
      if (!text.empty()) t.p.dos.ChangeDirectory(text);
      s.LibraryDirectory = WithSeparator(t.p.dos.CurrentDirectory());
      break;
    case 8: s.SoundEffects = text == "TRUE"; break;
    case 9: s.ReceiveOption = text == "1" ? 1 : text == "2" ? 2 : 0; break;
    default: break;  // unknown keys are ignored
  }
}

}  // namespace

ConfigRecord EncodeConfiguration(const SettingsRecord& s) {
  ConfigRecord record;
  record.fill(0x20);
  std::string dir = s.LibraryDirectory;
  // Only the one final separator is dropped; the root keeps its one, or it would read back
  // as no directory at all.
  if (dir.size() > 1) dir.pop_back();
  PutSlot(record, 1, 1, Bool(s.AutoUpdate));
  PutSlot(record, 2, 2, Bool(s.ProgramChanges));
  PutSlot(record, 3, 3, Bool(s.MidiThru));
  PutSlot(record, 4, 4, s.VideoMode == 7 ? "MONO" : "COLOR");
  PutSlot(record, 5, 5, Bool(s.SnowCheck));
  PutSlot(record, 6, 6, std::to_string(s.MidiChannel));
  PutSlot(record, 7, 7, dir);
  PutSlot(record, 8, 8, Bool(s.SoundEffects));
  PutSlot(record, 9, 9, std::to_string(s.ReceiveOption));
  PutSlot(record, 10, 10, " ");
  return record;
}

bool LoadConfiguration(Talvo& t) {
  ConfigRecord record;
  {
    RecordFile file;
    if (t.p.dos.OpenRead("talvo.cfg", kConfigFileSize, file) != dos_error::Ok) return false;
    if (file.Read(record.data()) != dos_error::Ok) return false;
    file.Close();
  }
  for (int slot = 1; slot <= 10; ++slot) Apply(t, SlotKey(record, slot), SlotText(record, slot));
  return true;
}

void SaveConfiguration(Talvo& t) {
  Ui& ui = t.ui;
  ConfigRecord record = EncodeConfiguration(t.Settings);
  std::string path = WithSeparator(t.shell.StartDirectory) + "TALVO.CFG";
  if (t.p.dos.Exists(path)) {
    ShowCursor(ui);
    PlayTone(ui, 700, 150, 1);
    OpenWindow(ui, 10, 19, 65, 22, ui.Colour(0x20), true);
    WriteAt(ui, 2, 1, FitLeft(path, 53));
    WriteAt(ui, 2, 2, "File already exists!  Overwrite? (Y/N) N");
    ui.con().GotoXY(41, 2);
    Keystroke answer = ReadKeystroke(ui);
    HideCursor(ui);
    CloseWindow(ui);
    if (!answer.IsYes()) return;
  }
  RecordFile file;
  int rc = t.p.dos.Create(path, kConfigFileSize, file);
  if (rc != dos_error::Ok) {
    ReportIoError(ui, rc, path);
    return;
  }
  rc = file.Write(record.data());
  if (rc == dos_error::Ok) rc = file.Close();
  if (rc != dos_error::Ok) ReportIoError(ui, rc, "Configuration File not saved!");
  t.shell.LastKey = 0;
}

void ConfigurationStartUp(Talvo& t) {
  Dos& dos = t.p.dos;
  t.shell.StartDirectory = dos.CurrentDirectory();
  if (!LoadConfiguration(t)) {
    dos.ChangeDirectory(dos.ProgramHome());  // a missing home leaves us where we are
    t.Settings.LibraryDirectory = WithSeparator(dos.CurrentDirectory());
    LoadConfiguration(t);
  }
  // A file without a directory entry leaves the library directory unset; the files are then
  // where we are.
  if (t.Settings.LibraryDirectory.empty())
    t.Settings.LibraryDirectory = WithSeparator(dos.CurrentDirectory());
}

}  // namespace talvo
