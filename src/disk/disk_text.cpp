#include "disk/disk_text.h"

#include "talvo.h"

namespace talvo::disk {

std::string ShownPath(const Talvo& t, std::string_view name) {
  return t.Settings.LibraryDirectory + std::string(name);
}

}  // namespace talvo::disk
