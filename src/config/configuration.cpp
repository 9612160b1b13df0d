#include "config/configuration.h"

#include <string>
#include <string_view>

#include "midi/channel.h"
#include "talvo.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {

// Each setting is written to the slot its tag names, so every tag must name a slot.
constexpr bool EveryTagNamesASlot() {
  for (const SettingEntry& e : kSettingsTable)
    if (e.key < 1 || e.key > kConfigSlots) return false;
  return true;
}
static_assert(EveryTagNamesASlot());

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
  const SettingEntry* entry = FindSetting(key);
  if (!entry) return;  // unknown keys are ignored
  if (entry->form == SettingForm::kDirectory) {
    if (!text.empty()) t.p.dos.ChangeDirectory(text);
    t.Settings.LibraryDirectory = WithSeparator(t.p.dos.CurrentDirectory());
    return;
  }
  if (ReadSettingText(*entry, text, t.Settings) && entry->number == &SettingsRecord::MidiChannel)
    SetMidiChannel(t.Settings, t.midi, t.Settings.MidiChannel);
}

}  // namespace

ConfigRecord EncodeConfiguration(const SettingsRecord& s) {
  ConfigRecord record;
  record.fill(0x20);
  for (const SettingEntry& e : kSettingsTable) {
    std::string text = SettingText(e, s);
    // A directory cut to the slot would name another directory (its parent, or one that is
    // not there): it is left out, and the files are then where the program starts.
    if (e.form == SettingForm::kDirectory && text.size() > kConfigTextSize) text.clear();
    PutSlot(record, e.key, e.key, text);
  }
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
  for (int slot = 1; slot <= kConfigSlots; ++slot) Apply(t, SlotKey(record, slot), SlotText(record, slot));
  return true;
}

bool FitsConfiguration(const SettingsRecord& s) {
  for (const SettingEntry& e : kSettingsTable)
    if (SettingText(e, s).size() > kConfigTextSize) return false;
  return true;
}

bool SaveConfiguration(Talvo& t) {
  Ui& ui = t.ui;
  // A cut directory would name another directory at the next start: nothing is written, and
  // a file already there stays as it was.
  if (!FitsConfiguration(t.Settings)) {
    ShowMessage(ui, "Library Directory is too long!", "TALVO.CFG holds 50 characters.",
                "Configuration File not saved!");
    t.shell.LastKey = 0;
    return false;
  }
  ConfigRecord record = EncodeConfiguration(t.Settings);
  std::string path = WithSeparator(t.shell.StartDirectory) + "TALVO.CFG";
  if (t.p.dos.Exists(path)) {
    ShowCursor(ui);
    PlayTone(ui, 700, 150, 1);
    OpenWindow(ui, 10, 19, 65, 22, ui.Colour(kFileBoxAttr), true);
    WriteAt(ui, 2, 1, FitLeft(path, 53));
    const bool yes = AskYesNo(ui, 2, 2, "File already exists!  Overwrite? (Y/N) ", "N");
    CloseWindow(ui);
    if (!yes) return false;
  }
  RecordFile file;
  int rc = t.p.dos.Create(path, kConfigFileSize, file);
  if (rc != dos_error::Ok) {
    ReportIoError(ui, rc, path);
    return false;
  }
  rc = file.Write(record.data());
  if (rc == dos_error::Ok) rc = file.Close();
  if (rc != dos_error::Ok) ReportIoError(ui, rc, "Configuration File not saved!");
  else if (t.Settings.LibraryDirectory.size() > kConfigTextSize + 1)
    ShowMessage(ui, "Library directory too long", "for TALVO.CFG: not saved in it.", " ");
  t.shell.LastKey = 0;
  return rc == dos_error::Ok;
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

std::string StartLibraryDirectory(Dos& dos) {
  auto read = [&dos](ConfigRecord& record) {
    RecordFile file;
    return dos.OpenRead("talvo.cfg", kConfigFileSize, file) == dos_error::Ok &&
           file.Read(record.data()) == dos_error::Ok;
  };
  ConfigRecord record;
  bool found = read(record);
  if (!found) {
    dos.ChangeDirectory(dos.ProgramHome());
    found = read(record);
  }
  for (int slot = 1; found && slot <= kConfigSlots; ++slot) {
    const SettingEntry* entry = FindSetting(SlotKey(record, slot));
    const std::string text = SlotText(record, slot);
    if (entry && entry->form == SettingForm::kDirectory && !text.empty()) dos.ChangeDirectory(text);
  }
  return dos.CurrentDirectory();
}

}  // namespace talvo
