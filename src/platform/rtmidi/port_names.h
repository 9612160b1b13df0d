// Choosing a port by name, shared by the back end's port kinds.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace talvo {

inline std::string LowerPortName(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The index of the port whose name is `want` or, failing that, the first that contains it
// (case does not matter); -1 when none does.
inline int FindPort(const std::vector<std::string>& names, const std::string& want) {
  const std::string w = LowerPortName(want);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (LowerPortName(names[i]) == w) return static_cast<int>(i);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (LowerPortName(names[i]).find(w) != std::string::npos) return static_cast<int>(i);
  return -1;
}

}  // namespace talvo
