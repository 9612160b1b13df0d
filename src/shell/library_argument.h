// The library named on the command line.
#pragma once

#include <string>

namespace talvo {

// The file a command-line argument names. A plain DOS name (up to eight characters, a dot and
// up to three more) is upper-cased as DOS names are and gets ".TAV" when it has no dot; it is
// looked up in the library directory. Any other name, a longer one or a path, is kept as
// given, never cut, and gets ".TAV" only when its last part has no dot; a relative path is
// taken from startDirectory, where the user typed it, and becomes absolute, so that saves go
// back to the same file wherever the library directory is.
std::string CommandLineLibraryName(const std::string& argument, const std::string& startDirectory);

// The name without its directory: what the title bar and the messages show of a path.
std::string LibraryBaseName(const std::string& name);

}  // namespace talvo
