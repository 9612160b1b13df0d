// TALVO.CFG: ten tagged 53-byte text slots holding the settings, read at start-up from the
// start directory or the program home, written into the start directory on request.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/settings.h"
#include "platform/dos.h"

namespace talvo {

struct Talvo;

inline constexpr int kConfigSlots = 10;
inline constexpr std::size_t kConfigSlotSize = 53;
inline constexpr std::size_t kConfigFileSize = kConfigSlots * kConfigSlotSize;  // 530
inline constexpr std::size_t kConfigTextSize = 50;
using ConfigRecord = std::array<std::uint8_t, kConfigFileSize>;

// The record SaveConfiguration writes for the current settings.
ConfigRecord EncodeConfiguration(const SettingsRecord& settings);

// Reads "talvo.cfg" from the current directory and applies it; false when it could not be
// read (no file, unreadable, shorter than 530 bytes): then nothing changes.
bool LoadConfiguration(Talvo& t);
// False when a setting's text is longer than its slot holds (a deep library directory).
bool FitsConfiguration(const SettingsRecord& settings);
// Writes TALVO.CFG into the start directory, asking before it replaces a file. Settings that
// do not fit are refused with a message, and nothing is written. True when it was written.
bool SaveConfiguration(Talvo& t);
// The start-up sequence: note the start directory, read the configuration, and fall back to
// the program home when the start directory has none.
void ConfigurationStartUp(Talvo& t);
// The library directory the editor would start with, found as ConfigurationStartUp finds it,
// for the command line (which has no Talvo); dos's current directory is left there.
std::string StartLibraryDirectory(Dos& dos);

}  // namespace talvo
