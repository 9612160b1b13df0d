// `talvo new FILE.TAV`: writes a fresh, valid library for a first start.
#pragma once

#include <string>

namespace talvo {

// Returns the process exit code; refuses to replace an existing file unless force is set.
int WriteNewLibraryFile(const std::string& path, bool force);

}  // namespace talvo
