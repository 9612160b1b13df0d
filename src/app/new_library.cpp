/*
 * Makes the contents of a new library in memory and writes them to the given path as a file,
 * returning 2 when the path names no file and 1 when a file is in the way or a write step fails.
 */
#include "app/new_library.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "model/new_library.h"
#include "platform/dos.h"

namespace talvo {

int WriteNewLibraryFile(const std::string& path, bool force) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = fs::absolute(path, ec);
  if (ec || target.filename().empty()) {
    std::fprintf(stderr, "talvo new: '%s' is not a file name\n", path.c_str());
    return 2;
  }
  if (!force && fs::exists(target, ec)) {
    std::fprintf(stderr, "talvo new: %s already exists (use --force to replace it)\n",
                 target.c_str());
    return 1;
  }
  Dos dos(target.parent_path().string());
  const BankImage bank = MakeNewLibrary();
  RecordFile file;
  int rc = dos.Create(target.filename().string(), bank.size(), file);
  // Each step runs only while rc is still Ok, so the first failure skips the rest and its code is
  // the one reported.
  if (rc == dos_error::Ok) rc = file.Write(bank.data());
  if (rc == dos_error::Ok) rc = file.Close();
  if (rc != dos_error::Ok) {
    std::fprintf(stderr, "talvo new: cannot write %s (DOS error %d)\n", target.c_str(), rc);
    return 1;
  }
  std::printf("Wrote a new library of 100 patches to %s\n", target.c_str());
  return 0;
}

}  // namespace talvo
