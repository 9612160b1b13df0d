// Import and Export of the File Commands menu: SysEx files (.syx, .mid) as other editors and
// patch collections keep them. Import shows what a file holds before asking where it goes
// (the whole library, the patches into the edit bank, or one patch into the selected slot)
// and changes nothing unless the user confirms; Export writes the library, its patches, the
// selected patch or the master, and says what it wrote, where and how many dumps, or why it
// could not. A library image is never written under a .syx or .mid name:
// after an import, Quick Save asks for a .TAV name.
#pragma once

#include <string>
#include <string_view>

namespace talvo {

struct Talvo;

// The browser's patterns while an import lists its files.
inline constexpr const char* kSysExFilePatterns = "*.SYX;*.MID";

// True for a name that ends in .SYX or .MID, whatever its case.
bool IsSysExFileName(std::string_view name);

// I in the File Commands menu: browse the .SYX and .MID files, then ImportSysExFile.
void ImportCommand(Talvo& t);
// Reads name (in the current directory, or a path), shows the report and imports on the
// user's word. True when the library changed.
bool ImportSysExFile(Talvo& t, const std::string& name);

// E in the File Commands menu.
void ExportCommand(Talvo& t);

}  // namespace talvo
