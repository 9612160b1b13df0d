// Libraries as text on the command line: `talvo convert` to and from a .txt file (the text of
// model/library_text.h), and the one reader of every library input that `talvo diff` takes.
// Messages go to stderr as "talvo COMMAND: ...", a text's faults with their line numbers.
#pragma once

#include <string>

#include "app/sysex_cli.h"
#include "model/sysex_file.h"

namespace talvo {

// True for a name ending in .txt (any case): a library as text.
bool IsLibraryTextName(const std::string& path);

// Reads a library text ("-": stdin) into a report and image as an import of the same library
// image would give them; false with the reason (FILE:LINE: ...) on stderr.
bool ReadLibraryTextFile(const std::string& path, SysExImport& out, const char* command);

// `talvo convert IN OUT.txt`: the library that IN holds (any input convert takes, or a text)
// written as text; choosing: a part was asked for (--patches, --master, --patch), which a
// text does not take. Returns the exit status.
int ConvertToLibraryText(const std::string& in, const std::string& out, bool force, bool choosing,
                         const char* command);

// Any library input: a text by its name, else whatever ReadImport takes (.TAV, .TVM, .syx,
// .mid). asImage: the input was a library image (a .TAV or a text), kept whole, damaged places
// included, rather than the dumps a stream placed. False with the reason on stderr.
bool ReadAnyLibrary(const std::string& path, SysExImport& out, bool& asImage, const char* command);

}  // namespace talvo
