// The whole program state: every record the program keeps, grouped by the subsystem that owns
// it, with the platform it runs on. No globals: several Talvo objects can live side by side.
// It stands below the services and the modes, so it holds their records from state/ and model/.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "model/library.h"
#include "model/library_history.h"
#include "model/master_params.h"
#include "model/settings.h"
#include "platform/platform.h"
#include "state/bank_state.h"
#include "state/catalogue.h"
#include "state/disk_state.h"
#include "state/midi_state.h"
#include "state/patch_state.h"
#include "state/split_state.h"
#include "ui/ui.h"

namespace talvo {

struct ShellState {
  bool RedrawRequested = false;
  std::uint8_t LastKey = 0;
  bool ExtendedKey = false;
  std::string CommandLineName;
  std::string StartDirectory;
  // A line the first screen shows until the next key (which MIDI port was chosen for the
  // user); "" for none, and once it has been shown.
  std::string StartNotice;
  std::string ExitMessage;  // why the program ended before its screen; printed after it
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
  LibraryHistory libraryHistory;  // the steps undo and redo go through (state/library_steps.h)
  MidiState midi;
  DiskState disk;
  SplitState split;
  BankState bank;
  PatchEditorState patch;
  MasterState master;
  PatchCatalogue* catalogue = nullptr;  // names and the index; none without a program home
};

}  // namespace talvo
