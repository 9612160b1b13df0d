// Unsaved work kept when the program is made to end or crashes: the library image goes to a
// recovery file beside the library (else in the program home, else in the temporary
// directory), always as a new private file, never through a link, and the next start offers
// to load it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace talvo {

struct Talvo;

// The recovery file of the library libraryName (a blank name: the library that had none):
// beside the library, hidden, a name of its own that no library can have.
std::string RecoveryFileName(const Talvo& t, const std::string& libraryName);

// Every place the recovery file of libraryName may be, in the order a write tries them:
// RecoveryFileName, then a name of the library's own in the program home and in the
// temporary directory (for a library directory that takes no file, or where a link or
// another user's file is in the way).
std::vector<std::string> RecoveryPlaces(const Talvo& t, const std::string& libraryName);

// A copy of the unsaved work kept ready for a signal handler to write (see PreparedFile).
class RecoveryKeeper {
 public:
  RecoveryKeeper() : file_(std::make_unique<PreparedFile>()) {}
  // Brings the copy up to date with the edit bank: called at each wait for a key, cheap when
  // nothing changed. Without unsaved changes there is nothing to keep.
  void Refresh(const Talvo& t);
  PreparedFile& File() { return *file_; }

 private:
  std::unique_ptr<PreparedFile> file_;
  std::string name_, directory_;  // what places_ were found for
  std::vector<std::string> places_;
};

// Writes the edit bank to the first place of LibraryName's recovery file that takes it, when
// there are unsaved changes and the image would pass the library load's test; true when it did (keeper.File() tells where, or why not). Shows
// nothing and waits for nothing: it runs while the program ends.
bool WriteRecoveryFile(Talvo& t, RecoveryKeeper& keeper);
bool WriteRecoveryFile(Talvo& t);

// At start-up: for each of the libraries named (the command line's, the start-up library's)
// and the unnamed one, a recovery file found in any of its places (only the user's own
// regular file: nothing else there is read or removed) is offered with the time it was
// written, and where it is when that is not beside the library. Loaded, it becomes the edit
// bank with unsaved changes under its library's name, and the file goes; refused, it is kept
// beside the library as a library file of its own under a dated name
// ("TAINIT-unsaved-2026-03-04-0506.TAV") and a box says so; unreadable, it is removed.
// Stops after the first one loaded.
void OfferRecovery(Talvo& t, const std::string& commandLineName, const std::string& startUpName);

}  // namespace talvo
