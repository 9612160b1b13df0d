#include "disk/disk_text.h"

#include "talvo.h"

namespace talvo::disk {

std::string ShownPath(const Talvo& t, std::string_view name) {
  if (!name.empty() && name.front() == Dos::kSeparator) return std::string(name);
  return t.Settings.LibraryDirectory + std::string(name);
}

std::string FailureCauseText(int systemError, bool writing) {
  return SystemErrorText(systemError, writing);
}

}  // namespace talvo::disk
