// The split editor's own state: the split being worked on as a 43-byte dump with its ten
// decoded values, the selection, and the cursor and patch window of edit mode. SelectedSplit
// is also where a receive puts a single split by default (the screens pass it to receive).
#pragma once

#include <array>
#include <cstdint>

#include "model/library.h"
#include "model/new_library.h"

namespace talvo {

inline constexpr int kSplitParamCount = 10;

// How a split parameter is shown in the parameter box.
enum class SplitForm : std::uint8_t { Number, OnOff, VoiceZone, Patch };

struct SplitParam {
  const char* Label;  // 12 characters, padded with blanks
  std::int16_t Min, Max;
  SplitForm Form;
};

// The ten parameters in the order their data bytes follow the name in a split dump. To add a
// form of display, give SplitForm a member and SplitValueText its text.
inline constexpr std::array<SplitParam, kSplitParamCount> kSplitParams{{
    {"Left Limit  ", 0, 127, SplitForm::Number},
    {"Left Trans  ", -36, 24, SplitForm::Number},
    {"Left MIDI   ", 0, 1, SplitForm::OnOff},
    {"Right Limit ", 0, 127, SplitForm::Number},
    {"Right Trans ", -36, 24, SplitForm::Number},
    {"Right MIDI  ", 0, 1, SplitForm::OnOff},
    {"Balance     ", -31, 31, SplitForm::Number},
    {"Voice Zone  ", 0, 3, SplitForm::VoiceZone},
    {"Low Patch   ", 0, 99, SplitForm::Patch},
    {"High Patch  ", 0, 99, SplitForm::Patch},
}};

inline constexpr std::array<const char*, 4> kVoiceZoneTexts{"2/4", "4/2", "6/0", "0/6"};

struct SplitEntry {
  std::int16_t Min = 0;
  std::int16_t Value = 0;
  std::int16_t Max = 0;
};
using SplitValueTable = std::array<SplitEntry, kSplitParamCount>;

constexpr SplitValueTable InitialSplitValues() {
  SplitValueTable values{};
  for (int i = 0; i < kSplitParamCount; ++i) {
    values[i].Min = kSplitParams[i].Min;
    values[i].Max = kSplitParams[i].Max;
  }
  return values;
}

struct SplitState {
  SplitDump SplitBuffer{};
  // The slot SplitBuffer was copied from; it goes back there, whatever its number byte says.
  int SplitBufferSlot = 0;
  SplitValueTable SplitValues = InitialSplitValues();
  int SelectedSplit = 0;
  int PreviousSplit = 0;
  bool SplitEditActive = false;
  int SplitCursor = 0;       // edit mode: the parameter under the cursor
  int PatchWindowStart = 0;  // edit mode: 0, 10, ..., 90
};

}  // namespace talvo
