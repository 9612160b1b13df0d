#include "disk/disk_text.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/cp437.h"
#include "talvo.h"

namespace talvo::disk {

std::string ShownPath(const Talvo& t, std::string_view name) {
  if (!name.empty() && name.front() == Dos::kSeparator) return std::string(name);
  return t.Settings.LibraryDirectory + std::string(name);
}

std::string ScreenFileName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    if (lead < 0x80) {
      out += lead < 0x20 || lead == 0x7F ? '?' : static_cast<char>(lead);
      ++i;
      continue;
    }
    // A lead byte, then its continuation bytes; a broken sequence is one '?' a byte.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t c = lead & (0x7F >> length);
    bool valid = length > 1 && lead < 0xF8 && i + length <= name.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    const std::optional<std::uint8_t> shown = c >= 0x80 ? UnicodeToCp437(c) : std::nullopt;
    out += shown ? static_cast<char>(*shown) : '?';
    i += length;
  }
  return out;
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
