// The file browser: the current directory's library, master or .SYX/.MID files, sorted, in six
// columns under their real names (one cut by its column is shown whole below while highlighted),
// with the drive's size and free space, and a highlight moved by the arrow keys.
#pragma once

#include <cstdint>
#include <string>

#include "state/disk_state.h"

namespace talvo {

struct Talvo;

// "*.TAV" for library files, "*.TVM" for master files.
std::string FilePatternFor(FileKindValue kind);

// Lets the user pick a file from the list: SelectedFile becomes its full name as the
// directory spells it, or a single blank on Esc or when there is none.
void BrowseFiles(Talvo& t);

// Draws the directory, the disk space and the sorted list (at most 96 files, with a warning
// when there are more); fills FileList and puts the highlight on entry 1.
void ListFiles(Talvo& t);

// Moves the highlight for an arrow key (its scan code); other keys leave it where it is.
void MoveFileCursor(Talvo& t, std::uint8_t scanCode);

// The name as the list shows it before its column cuts it, in the screen's characters: without
// its ending (from the last dot on) unless withEnding.
std::string ListedName(const std::string& fileName, bool withEnding);

}  // namespace talvo
