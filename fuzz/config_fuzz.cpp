// TALVO.CFG of any content read at start-up, and each setting's text parsed on its own.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "config/configuration.h"
#include "fuzz_machine.h"
#include "model/settings.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Machine machine;
  Talvo& t = machine.T();
  machine.GetDos().ChangeDirectory(fuzz::WorkDirectory());
  SetStartValues(t.Settings);
  fuzz::WriteInput("talvo.cfg", std::span<const std::uint8_t>(data, size));
  LoadConfiguration(t);
  // The record the settings make reads back as the same settings.
  const ConfigRecord written = EncodeConfiguration(t.Settings);
  fuzz::WriteInput("talvo.cfg", written);
  machine.GetDos().ChangeDirectory(fuzz::WorkDirectory());
  LoadConfiguration(t);
  ConfigRecord again = EncodeConfiguration(t.Settings);
  // A directory left out (too long for its slot) reads back as the directory we are in.
  const SettingEntry* directory = nullptr;
  for (const SettingEntry& e : kSettingsTable)
    if (e.form == SettingForm::kDirectory) directory = &e;
  if (directory) {
    const std::size_t at = kConfigSlotSize * (directory->key - 1);
    if (written[at + 2] == 0)
      std::copy_n(written.begin() + at, kConfigSlotSize, again.begin() + at);
  }
  if (again != written) {
    for (std::size_t i = 0; i < written.size(); ++i)
      if (again[i] != written[i])
        std::fprintf(stderr, "byte %zu (slot %zu): written %02X, read back as %02X\n", i,
                     i / kConfigSlotSize + 1, written[i], again[i]);
    for (std::size_t i = 0; i < written.size(); i += kConfigSlotSize)
      std::fprintf(stderr, "slot %zu written: [%.*s]\n         read:    [%.*s]\n",
                   i / kConfigSlotSize + 1, static_cast<int>(kConfigSlotSize),
                   reinterpret_cast<const char*>(written.data() + i),
                   static_cast<int>(kConfigSlotSize), reinterpret_cast<const char*>(again.data() + i));
    std::abort();
  }
  return 0;
}
