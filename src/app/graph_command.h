// `talvo graph LIBRARY.TAV --patch N [--tracking] [--adapter KIND] -o FILE.png`: the
// envelope or tracking graph of one patch as a PNG image.
#pragma once

#include <string>

namespace talvo {

struct GraphCommandOptions {
  std::string library;
  int patch = 0;
  bool tracking = false;
  std::string adapter = "vga";
  std::string output;
};

// Returns the process exit code; errors are written to stderr.
int RunGraphCommand(const GraphCommandOptions& options);

}  // namespace talvo
