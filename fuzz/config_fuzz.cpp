// TALVO.CFG of any content read at start-up, and each setting's text parsed on its own.
#include <cstdint>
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
  if (EncodeConfiguration(t.Settings) != written) __builtin_trap();
  return 0;
}
