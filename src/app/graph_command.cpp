#include "app/graph_command.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "model/library.h"
#include "patch/graphs.h"
#include "platform/graphics.h"

namespace talvo {

int RunGraphCommand(const GraphCommandOptions& options) {
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "talvo graph: %s\n", message.c_str());
    return 1;
  };
  std::optional<AdapterKind> adapter = AdapterKindFromName(options.adapter);
  if (!adapter) return fail("unknown adapter " + options.adapter);
  if (options.patch < 0 || options.patch >= kPatchCount)
    return fail("the patch number must be 0 to 99");
  std::ifstream in(options.library, std::ios::binary);
  if (!in) return fail("cannot read " + options.library);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (bytes.size() != kBankImageSize)
    return fail(options.library + " is no library (" + std::to_string(bytes.size()) +
                " bytes, a library has " + std::to_string(kBankImageSize) + ")");
  LibraryState library;
  std::copy(bytes.begin(), bytes.end(), library.EditBank.begin());
  UnpackPatch(library, options.patch);
  Graphics graphics(*adapter);
  std::string error;
  if (!DrawGraphPicture(graphics, library.PatchValues, options.tracking, error))
    return fail("graphics error: " + error);
  if (!WritePngFile(graphics.Screen(), options.output, error)) return fail(error);
  return 0;
}

}  // namespace talvo
