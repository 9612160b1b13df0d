// The console UI kit's own state: the saved-screen stack, the colour scheme fixed at video
// detection, the saved cursor, and InputCancelled. Every kit function takes this record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/settings.h"
#include "platform/glyphs.h"
#include "platform/platform.h"

namespace talvo {

// The colours the screens share, named by role (PC text attributes: background in the high
// nibble, foreground in the low). Pass them through Ui::Colour or Ui::ColourOrNormal, which
// give the monochrome form.
inline constexpr std::uint8_t kBarAttr = 0x60;         // black on brown: title and key bars
inline constexpr std::uint8_t kBarKeyAttr = 0x6F;      // white on brown: key names on a bar
inline constexpr std::uint8_t kAlertAttr = 0x4F;       // white on red: messages and errors
inline constexpr std::uint8_t kPromptAttr = 0x5F;      // white on magenta: questions, notices
inline constexpr std::uint8_t kSelectionAttr = 0x5F;   // white on magenta: the selected entry
inline constexpr std::uint8_t kMenuAttr = 0x30;        // black on cyan: menus
inline constexpr std::uint8_t kMenuKeyAttr = 0x3F;     // white on cyan: a menu's key letters
inline constexpr std::uint8_t kHelpAttr = 0x1E;        // yellow on blue: help and input boxes
inline constexpr std::uint8_t kCursorAttr = 0x1F;      // white on blue: the line under a cursor
inline constexpr std::uint8_t kFileBoxAttr = 0x20;     // black on green: file questions
inline constexpr std::uint8_t kFileBoxKeyAttr = 0x2F;  // white on green: their key letters
inline constexpr std::uint8_t kFrameAttr = 0x06;       // brown on black: side bars, full frames

struct ScreenSlot {
  ScreenMemory Screen{};
  std::int16_t CursorX = 1, CursorY = 1;
  std::int16_t Left = 1, Top = 1, Right = kScreenColumns, Bottom = kScreenRows;
  std::int16_t Attr = kNormalAttr;
};

struct ScreenStackRecord {
  static constexpr int kMaxDepth = 6;
  int Depth = 0;
  std::vector<ScreenSlot> Slots;  // kMaxDepth + 1 once allocated
};

// Where a one-line notice (ui/notice.h) stands and how long: the cells of one row it may
// cover, where its text starts (0: centred in them), whether it fills them all in its colour
// or writes its text alone, and for how long at most (0: until the next key).
struct NoticePlace {
  int row = kScreenRows - 1;  // the key bar's top row, the same in every mode
  int left = 1, right = kScreenColumns;
  int textColumn = 3;         // where the key bar's first item starts
  std::size_t width = kScreenColumns - 4;
  bool fill = true;
  std::int64_t micros = 3'000'000;
};

struct Ui {
  Ui(Platform& platform, SettingsRecord& settings) : p(platform), Settings(settings) {}

  Platform& p;
  SettingsRecord& Settings;  // SoundEffects and VideoMode live there
  ScreenStackRecord ScreenStack;
  std::uint8_t NormalAttr = kNormalAttr;
  std::uint8_t InverseAttr = kInverseAttr;
  bool InputCancelled = false;
  // The main screen's help box, drawn from the main screen's key table in the shell, which
  // sets it when the program starts; the screens below the shell (options) offer it through
  // ShowMainHelp. Null in a procedure run alone: the help key then does nothing.
  void (*MainHelp)(Ui&) = nullptr;
  std::uint16_t SavedCursorShape = Console::kDefaultCursorShape;
  int SavedCursorColumn = 1, SavedCursorRow = 1;
  std::string PendingNotice;  // shown at the next wait for a key (ui/notice.h)
  NoticePlace PendingNoticePlace;

  Console& con() { return p.console; }
  bool Mono() const { return Settings.VideoMode == kMonochromeVideoMode; }
  // The colour rule: a named colour, or the inverse attribute on a monochrome display.
  std::uint8_t Colour(std::uint8_t attr) const { return Mono() ? InverseAttr : attr; }
  // For elements whose monochrome form is the normal attribute.
  std::uint8_t ColourOrNormal(std::uint8_t attr) const { return Mono() ? NormalAttr : attr; }
};

}  // namespace talvo
