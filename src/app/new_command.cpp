// `talvo new FILE[.TAV] [--force]`: writes a fresh, valid library for a first start (".TAV" is
// added to a name without an extension); refuses to replace an existing file unless --force is
// given, and refuses a .syx or .mid name, which `talvo convert` makes from a library.
#include <cstdio>
#include <filesystem>

#include "app/command.h"
#include "app/sysex_cli.h"
#include "model/new_library.h"
#include "platform/dos.h"

namespace talvo {
namespace {

struct NewArgs {
  std::string file;
  bool force = false;
};

void NewOptions(CLI::App& sub, NewArgs& a) {
  sub.add_option("file", a.file,
                 "Library file to write, e.g. TAINIT.TAV (\".TAV\" is added to a name without an "
                 "extension)")
      ->required();
  sub.add_flag("--force", a.force, "Replace the file if it exists");
}

int NewRun(NewArgs& a, CLI::App&) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = fs::absolute(a.file, ec);
  if (ec || target.filename().empty() || target.filename() == "." ||
      target.filename() == "..") {
    std::fprintf(stderr, "talvo new: '%s' is not a file name\n", a.file.c_str());
    return 2;
  }
  // A library is what this writes; the other formats are made from one.
  if (const std::optional<FileFormat> f = FormatByName(a.file);
      f && (*f == FileFormat::Syx || *f == FileFormat::Mid)) {
    const fs::path library = fs::path(a.file).replace_extension(".TAV");
    std::fprintf(stderr, "talvo new: writes a library (.TAV), not a %s; make one with\n"
                 "  talvo new %s && talvo convert %s %s\n", FormatText(*f), library.c_str(),
                 library.c_str(), a.file.c_str());
    return 2;
  }
  if (!target.has_extension()) target += ".TAV";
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
