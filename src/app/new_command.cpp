// `talvo new FILE.TAV [--force]`: writes a fresh, valid library for a first start; refuses to
// replace an existing file unless --force is given.
#include <cstdio>
#include <filesystem>

#include "app/command.h"
#include "model/new_library.h"
#include "platform/dos.h"

namespace talvo {
namespace {

struct NewArgs {
  std::string file;
  bool force = false;
};

void NewOptions(CLI::App& sub, NewArgs& a) {
  sub.add_option("file", a.file, "Library file to write, e.g. TAINIT.TAV")->required();
  sub.add_flag("--force", a.force, "Replace the file if it exists");
}

int NewRun(NewArgs& a, CLI::App&) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = fs::absolute(a.file, ec);
  if (ec || target.filename().empty()) {
    std::fprintf(stderr, "talvo new: '%s' is not a file name\n", a.file.c_str());
    return 2;
  }
  if (!a.force && fs::exists(target, ec)) {
    std::fprintf(stderr, "talvo new: %s already exists (use --force to replace it)\n",
                 target.c_str());
    return 1;
  }
  // Through Dos, so the name meets an existing file as the editor's own save would.
  Dos dos(target.parent_path().string());
  const BankImage bank = MakeNewLibrary();
  if (const auto fault = LibraryImageFault(bank)) {
    std::fprintf(stderr, "talvo new: no library written: %s\n", fault->c_str());
    return 1;
  }
  const WriteResult written{dos.WriteFile(target.filename().string(), bank.data(), bank.size()),
                            dos.LastSystemError()};
  if (!written.Ok()) {
    std::fprintf(stderr, "talvo new: cannot write %s: %s\n", target.c_str(),
                 written.Cause().c_str());
    return 1;
  }
  std::printf("Wrote a new library of 100 patches to %s\n", target.c_str());
  return 0;
}

}  // namespace

CommandEntry NewCommand() {
  return MakeCommand<NewArgs>("new", "Write a fresh library of 100 playable patches",
                              NewOptions, NewRun);
}

}  // namespace talvo
