/*
 * Finds the patch index and the library folder from the current directory through Dos, and looks
 * patches up in that index. Both ways of opening share one path, but only the one that may create
 * the index makes its folder first and reports on stderr. The caller owns the index it gets and
 * passes it back in for the ROM lookup.
 */
#include "app/index_cli.h"

#include <cstdio>
#include <filesystem>

#include "config/configuration.h"
#include "index/index_query.h"
#include "model/content_key.h"
#include "platform/dos.h"

namespace talvo {

namespace {

std::string HomeIndexPath() {
  std::error_code ec;
  const Dos dos(std::filesystem::current_path(ec).string());
  return PatchIndex::PathIn(dos.ProgramHome());
}

}  // namespace

std::unique_ptr<PatchIndex> OpenHomeIndex(const char* command) {
  const std::string path = HomeIndexPath();
  if (path.empty()) {
    std::fprintf(stderr, "talvo %s: no program home (set TALVO_HOME or HOME)\n", command);
    return nullptr;
  }
  // Asked for on the command line, the index may make the program home; the editor (which
  // would then start its files there) never does.
  std::error_code ec;
  // The result in ec is not looked at: if the folder cannot be made, the open below has to report
  // it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string notice, error;
  std::unique_ptr<PatchIndex> index = PatchIndex::Open(path, &notice, &error);
  // A notice is printed whether or not an index came back, so it can accompany a success.
  if (!notice.empty()) std::fprintf(stderr, "talvo %s: %s\n", command, notice.c_str());
  if (!index) std::fprintf(stderr, "talvo %s: %s\n", command, error.c_str());
  return index;
}

std::unique_ptr<PatchIndex> OpenHomeIndexToRead() {
  return PatchIndex::OpenExisting(HomeIndexPath());
}

std::string DefaultLibraryFolder() {
  std::error_code ec;
  Dos dos(std::filesystem::current_path(ec).string());
  return StartLibraryDirectory(dos);
}

std::string RomCopiesText(PatchIndex& index, const SysExImport& r) {
  std::string out;
  const std::span<const std::uint8_t> image(r.Image);
  for (int n = 0; n < kPatchCount; ++n) {
    // Slots are passed over when the import placed no patch there, when the dump yields no key, or
    // when the index knows no ROM place for it.
    if (!r.PatchPlaced[n]) continue;
    const auto key = ContentKey(image.subspan(PatchOffset(n), kPatchDumpSize));
    if (!key) continue;
    const std::string rom = RomPlaceOf(index, *key);
    if (rom.empty()) continue;
    out += (out.empty() ? "slot " : ", slot ") + std::to_string(n) + " = " + rom;
  }
  return out;
}

}  // namespace talvo
