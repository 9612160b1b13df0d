// The whole program state: every record the program keeps, grouped by the subsystem that owns
// it, with the platform it runs on. No globals: several Talvo objects can live side by side.
#pragma once

#include <cstdint>
#include <string>

#include "bank/bank_state.h"
#include "disk/disk_state.h"
#include "midi/midi_state.h"
#include "model/library.h"
#include "model/master_params.h"
#include "model/settings.h"
#include "patch/patch_state.h"
#include "platform/platform.h"
#include "split/split_state.h"
#include "ui/ui.h"

namespace talvo {

struct ShellState {
  bool RedrawRequested = false;
  std::uint8_t LastKey = 0;
  bool ExtendedKey = false;
  std::string CommandLineName;
  std::string StartDirectory;
};

struct Talvo {
  explicit Talvo(Platform& platform) : p(platform), ui(platform, Settings) {}
  Talvo(const Talvo&) = delete;
  Talvo& operator=(const Talvo&) = delete;

  Platform& p;
  SettingsRecord Settings;
  Ui ui;
  ShellState shell;
  LibraryState library;
  MidiState midi;
  DiskState disk;
  SplitState split;
  BankState bank;
  PatchEditorState patch;
  MasterState master;
};

}  // namespace talvo
