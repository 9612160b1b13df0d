// `talvo index [DIR...]`: brings the patch index of the program home up to date with the
// .TAV, .TVM, .syx and .mid files under the folders (the library directory by default) and
// says what it did; exit status 1 when a file was damaged or could not be read.
#include <cstdio>

#include "app/command.h"
#include "app/index_cli.h"
#include "index/index_scan.h"

namespace talvo {
namespace {

struct IndexArgs {
  std::vector<std::string> dirs;
};

void IndexOptions(CLI::App& sub, IndexArgs& a) {
  sub.add_option("dirs", a.dirs,
                 "Folders to index, with their subfolders (default: the library directory)");
}

int IndexRun(IndexArgs& a, CLI::App&) {
  const char* command = "index";
  std::unique_ptr<PatchIndex> index = OpenHomeIndex(command);
  if (!index) return 1;
  std::vector<std::string> dirs = a.dirs;
  if (dirs.empty()) dirs.push_back(DefaultLibraryFolder());
  ScanReport report;
  if (!ScanFolders(*index, dirs, report)) {
    // Damage met while reading it: set aside, made anew, and everything read into the new one.
    std::string notice;
    if (!index->Rebuild(&notice)) {
      std::fprintf(stderr, "talvo index: %s: damaged, and cannot be made anew\n",
                   index->Path().c_str());
      return 1;
    }
    std::fprintf(stderr, "talvo index: %s\n", notice.c_str());
    if (!ScanFolders(*index, dirs, report)) {
      std::fprintf(stderr, "talvo index: %s: cannot be written\n", index->Path().c_str());
      return 1;
    }
  }
  int status = 0;
  for (const std::string& d : report.missingRoots) {
    std::fprintf(stderr, "talvo index: %s: no such folder\n", d.c_str());
    status = 1;
  }
  for (const std::string& d : report.damaged) {
    std::fprintf(stderr, "talvo index: %s\n", d.c_str());
    status = 1;
  }
  for (const std::string& u : report.unreadable) {
    std::fprintf(stderr, "talvo index: %s\n", u.c_str());
    status = 1;
  }
  std::printf("%d file(s) found, %d read, %d gone from the index; %d patch(es) and split(s) "
              "read; %d damaged\n",
              report.filesSeen, report.filesRead, report.filesGone, report.entriesRead,
              static_cast<int>(report.damaged.size()));
  std::printf("%s holds %d patch(es) and split(s)\n", index->Path().c_str(),
              index->EntryCount());
  return status;
}

}  // namespace

CommandEntry IndexCommand() {
  return MakeCommand<IndexArgs>(
      "index",
      "Bring the patch index up to date with the patch files under folders (default: the "
      "library directory)",
      IndexOptions, IndexRun);
}

}  // namespace talvo
