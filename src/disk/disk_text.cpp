#include "disk/disk_text.h"

#include <cerrno>
#include <cstring>

#include "talvo.h"

namespace talvo::disk {

std::string ShownPath(const Talvo& t, std::string_view name) {
  if (!name.empty() && name.front() == Dos::kSeparator) return std::string(name);
  return t.Settings.LibraryDirectory + std::string(name);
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
