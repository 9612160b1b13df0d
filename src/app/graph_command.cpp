// `talvo graph LIBRARY.TAV --patch N [--tracking] [--adapter KIND] -o FILE.png`: the
// envelope or tracking graph of one patch as a PNG image.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/command.h"
#include "model/library.h"
#include "patch/graphs.h"
#include "platform/graphics.h"

namespace talvo {
namespace {

struct GraphArgs {
  std::string library;
  // The option is required, so this 0 is only a starting value and does not act as a default
  // patch.
  int patch = 0;
  bool tracking = false;
  std::string adapter = "vga";
  std::string output;
};

void GraphOptions(CLI::App& sub, GraphArgs& a) {
  sub.add_option("library", a.library, "Library file (.TAV)")->required();
  sub.add_option("--patch", a.patch, "Patch number, 0 to 99")
      ->required()
      ->check(CLI::Range(0, 99));
  sub.add_flag("--tracking", a.tracking, "The tracking generator instead of the envelopes");
  sub.add_option("--adapter", a.adapter,
                 "Adapter whose screen is drawn: vga (the default), ega, cga, mcga, herc")
      ->check(CLI::IsMember(kAdapterOptionNames));
  sub.add_option("-o,--output", a.output, "PNG file to write")->required();
}

// Data goes from the file's bytes to the library's bank, then to the unpacked patch values, the
// adapter's screen and last the PNG. Each failure ends the run at once with status 1, and since
// the PNG comes last, a bad input or a failed drawing leaves the output path untouched.
int GraphRun(GraphArgs& a, CLI::App&) {
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "talvo graph: %s\n", message.c_str());
    return 1;
  };
  std::optional<AdapterKind> adapter = AdapterKindFromName(a.adapter);
  if (!adapter) return fail("unknown adapter " + a.adapter);
  // The parser already holds --patch to 0..99; this ties the number to kPatchCount before it
  // selects a patch in the bank.
  if (a.patch < 0 || a.patch >= kPatchCount) return fail("the patch number must be 0 to 99");
  std::ifstream in(a.library, std::ios::binary);
  if (!in) return fail("cannot read " + a.library);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // The copy below has no bound of its own, so this exact match fixes how much goes into EditBank;
  // an empty, short or longer file stops here.
  if (bytes.size() != kBankImageSize)
    return fail(a.library + " is no library (" + std::to_string(bytes.size()) +
                " bytes, a library has " + std::to_string(kBankImageSize) + ")");
  LibraryState library;
  std::copy(bytes.begin(), bytes.end(), library.EditBank.begin());
  // Must follow the copy, as it works on the bank, and precede the drawing, which is handed
  // PatchValues and not the bank.
  UnpackPatch(library, a.patch);
  Graphics graphics(*adapter);
  std::string error;
  if (!DrawGraphPicture(graphics, library.PatchValues, a.tracking, error))
    return fail("graphics error: " + error);
  if (!WritePngFile(graphics.Screen(), a.output, error)) return fail(error);
  return 0;
}

}  // namespace

CommandEntry GraphCommand() {
  return MakeCommand<GraphArgs>("graph", "Write the envelope or tracking graph of a patch as a PNG",
                                GraphOptions, GraphRun);
}

}  // namespace talvo
