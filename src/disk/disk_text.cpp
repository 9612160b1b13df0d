#include "disk/disk_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "talvo.h"

namespace talvo::disk {

std::string ShownPath(const Talvo& t, std::string_view name) {
  if (!name.empty() && name.front() == Dos::kSeparator) return std::string(name);
  return t.Settings.LibraryDirectory + std::string(name);
}

namespace {

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         std::equal(ending.begin(), ending.end(), name.end() - static_cast<long>(ending.size()),
                    [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) ==
                                                std::toupper(static_cast<unsigned char>(b)); });
}

}  // namespace

std::optional<std::string> TypedFileName(std::string_view typed,
                                         std::initializer_list<std::string_view> accepted,
                                         std::string_view added) {
  const auto first = typed.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view name = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
  // The name must stay a plain name in the library directory: no path, no wildcard.
  if (name.front() == '.' || name.find_first_of("/\\*?") != std::string_view::npos)
    return std::nullopt;
  for (std::string_view ending : accepted)
    if (EndsWithIgnoringCase(name, ending)) return std::string(name);
  // A file of one kind is never written under another kind's name.
  for (std::string_view ending : {".TAV", ".TVM", ".SYX", ".MID"})
    if (EndsWithIgnoringCase(name, ending)) return std::nullopt;
  return std::string(name) + std::string(added);
}

std::string FailureCauseText(int systemError, bool writing) {
  switch (systemError) {
    case 0: return "";
    case EACCES:
    case EPERM: return writing ? "Read-only: no permission to write." : "Permission denied.";
    case EROFS: return "Read-only file system.";
    case ENOSPC: return "No space left on the disk.";
    case EDQUOT: return "Disk quota reached.";
    case EFBIG: return "File size limit reached.";
    case EISDIR: return "It is a directory.";
    case EINVAL: return "Not a regular file.";
    case ENOENT: return "No such file or directory.";
    case ENOTDIR: return "A part of the path is no directory.";
    case ENAMETOOLONG: return "The name is too long.";
    case EIO: return "Input/output error.";
    default: return std::strerror(systemError);
  }
}

}  // namespace talvo::disk
