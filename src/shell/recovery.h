// Unsaved work kept when the program is made to end: the terminal closed (a hang-up),
// SIGTERM, SIGINT or SIGQUIT. The library image goes to a recovery file beside the library,
// and the next start offers to load it.
#pragma once

#include <string>

namespace talvo {

struct Talvo;

// The recovery file of the library libraryName (a blank name: the library that had none):
// beside the library, hidden, a name of its own that no library can have.
std::string RecoveryFileName(const Talvo& t, const std::string& libraryName);

// Writes the edit bank to the recovery file of LibraryName with the atomic save, when there
// are unsaved changes and the image would pass the library load's test; true when it did. Shows nothing and waits for nothing: it runs while
// the program ends.
bool WriteRecoveryFile(Talvo& t);

// At start-up: for each of the libraries named (the command line's, the start-up library's)
// and the unnamed one, a recovery file found is offered with the time it was written. Loaded,
// it becomes the edit bank with unsaved changes under its library's name, and the file goes;
// refused, it is kept beside the library as a library file of its own under a dated name
// ("TAINIT-unsaved-2026-03-04-0506.TAV") and a box says so; unreadable, it is removed.
// Stops after the first one loaded.
void OfferRecovery(Talvo& t, const std::string& commandLineName, const std::string& startUpName);

}  // namespace talvo
