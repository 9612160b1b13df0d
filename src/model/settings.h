// The user's settings (kept in TALVO.CFG) and the display mode they may force.
#pragma once

#include <string>

namespace talvo {

struct SettingsRecord {
  bool AutoUpdate = false;
  bool ProgramChanges = true;
  bool MidiThru = true;
  bool SnowCheck = false;
  int MidiChannel = 1;           // 1..16
  std::string LibraryDirectory;  // always ends in a separator once set
  bool SoundEffects = true;
  int ReceiveOption = 0;  // 0 ask, 1 Matrix-6, 2 Matrix-1000
  int VideoMode = 3;      // BIOS display mode; 7 selects the monochrome scheme
};

}  // namespace talvo
