#include "shell/library_argument.h"

#include <algorithm>
#include <cctype>

#include "disk/library_files.h"
#include "platform/dos.h"

namespace talvo {

std::string LibraryBaseName(const std::string& name) {
  const auto slash = name.rfind(Dos::kSeparator);
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string CommandLineLibraryName(const std::string& argument, const std::string& startDirectory) {
  if (argument.empty()) return "";
  const std::string base = LibraryBaseName(argument);
  std::string name = argument;
  if (!base.empty() && base.find('.') == std::string::npos) name += ".TAV";
  if (argument.find(Dos::kSeparator) == std::string::npos && IsDosFileName(name, true)) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
  }
  if (argument.find(Dos::kSeparator) != std::string::npos && name.front() != Dos::kSeparator)
    name = WithSeparator(startDirectory) + name;
  return name;
}

}  // namespace talvo
