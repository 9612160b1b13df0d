// The console UI kit's own state: the saved-screen stack, the colour scheme fixed at video
// detection, the saved cursor, and InputCancelled. Every kit function takes this record.
#pragma once

#include <cstdint>
#include <vector>

#include "model/settings.h"
#include "platform/platform.h"

namespace talvo {

struct ScreenSlot {
  ScreenMemory Screen{};
  std::int16_t CursorX = 1, CursorY = 1;
  std::int16_t Left = 1, Top = 1, Right = kScreenColumns, Bottom = kScreenRows;
  std::int16_t Attr = 0x07;
};

struct ScreenStackRecord {
  static constexpr int kMaxDepth = 6;
  int Depth = 0;
  std::vector<ScreenSlot> Slots;  // kMaxDepth + 1 once allocated
};

struct Ui {
  Ui(Platform& platform, SettingsRecord& settings) : p(platform), Settings(settings) {}

  Platform& p;
  SettingsRecord& Settings;  // SoundEffects and VideoMode live there
  ScreenStackRecord ScreenStack;
  std::uint8_t NormalAttr = 0x07;
  std::uint8_t InverseAttr = 0x70;
  std::uint16_t DisplaySegment = 0xB800;
  bool InputCancelled = false;
  std::uint16_t SavedCursorShape = Console::kDefaultCursorShape;
  int SavedCursorColumn = 1, SavedCursorRow = 1;

  Console& con() { return p.console; }
  bool Mono() const { return Settings.VideoMode == 7; }
  // The colour rule: a named colour, or the inverse attribute on a monochrome display.
  std::uint8_t Colour(std::uint8_t attr) const { return Mono() ? InverseAttr : attr; }
  // For elements whose monochrome form is the normal attribute.
  std::uint8_t ColourOrNormal(std::uint8_t attr) const { return Mono() ? NormalAttr : attr; }
};

}  // namespace talvo
