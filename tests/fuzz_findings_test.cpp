// Faults the fuzz targets (fuzz/) found, each kept as a regular test.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/configuration.h"
#include "model/settings.h"
#include "rig/rig.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// config_fuzz: a library directory longer than the 50 characters of its slot was written
// cut, so the next start went to another directory (here its parent).
TEST(FuzzFindings, LibraryDirectoryTooLongForItsSlotIsLeftOutNotCut) {
  rig::Rig first;
  const std::string base = first.Dir().string();
  if (base.size() + 3 > kConfigTextSize) GTEST_SKIP() << "temporary directory too long: " << base;
  const fs::path cutHere = first.Dir() / std::string(kConfigTextSize - base.size() - 2, 'x');
  const fs::path deep = cutHere / "deeper-than-the-slot";
  fs::create_directories(deep);
  SettingsRecord settings;
  SetStartValues(settings);
  settings.LibraryDirectory = deep.string() + "/";
  const ConfigRecord record = EncodeConfiguration(settings);
  rig::Rig second;
  second.WriteFile("TALVO.CFG", std::vector<std::uint8_t>(record.begin(), record.end()));
  second.Start();
  EXPECT_NE(second.State().Settings.LibraryDirectory, cutHere.string() + "/");
  EXPECT_EQ(second.State().Settings.LibraryDirectory, second.Dir().string() + "/");
  // The other settings are read as ever.
  EXPECT_EQ(second.State().Settings.MidiChannel, settings.MidiChannel);
}

}  // namespace
}  // namespace talvo
