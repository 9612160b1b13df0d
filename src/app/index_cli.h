// What the index commands (`talvo index`, `search`) and `talvo info` share: the index of the
// program home opened for a command (its notices on stderr), the library directory the editor
// would use, and the ROM places of the patches of a file.
#pragma once

#include <memory>
#include <string>

#include "index/index_database.h"
#include "model/sysex_file.h"

namespace talvo {

// The index in the program home, made when missing; nullptr (with the reason on stderr) when
// there is no home or no database can be had. A damaged one is set aside, said on stderr.
std::unique_ptr<PatchIndex> OpenHomeIndex(const char* command);
// The same, but only an index that is already there, for reading; nullptr when none.
std::unique_ptr<PatchIndex> OpenHomeIndexToRead();
// The editor's library directory: TALVO.CFG's, else the program home, else here.
std::string DefaultLibraryFolder();
// "slot 12 = ROM 4/45, slot 13 = ROM 4/46" for the patches of r that are ROM sounds; "" for none.
std::string RomCopiesText(PatchIndex& index, const SysExImport& r);

}  // namespace talvo
