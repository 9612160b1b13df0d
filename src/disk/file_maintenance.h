// File maintenance: deleting, copying and renaming the files of the list, and changing the
// library directory. The file operations are carried out by the DOS services themselves;
// no command interpreter or shell is ever started.
#pragma once

namespace talvo {

struct Talvo;

// The Delete / Copy / Rename / Path screen over the file list; returns on Esc.
void FileMaintenance(Talvo& t);

// Shows the library directory and changes to a typed path; on success LibraryDirectory is
// the new current directory. The caller redraws what shows the directory.
void ChangePath(Talvo& t);

}  // namespace talvo
