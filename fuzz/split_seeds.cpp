// Not a fuzz target: cuts SysEx files into their messages, one seed file each, so that a
// target that takes messages starts from small whole ones instead of 30 KB streams.
//   split_seeds OUTDIR FILE...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/sysex.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: split_seeds OUTDIR FILE...\n");
    return 2;
  }
  const std::string out = argv[1];
  int written = 0;
  for (int a = 2; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    int n = 0;
    for (const talvo::StreamMessage& m : talvo::SplitStream(bytes)) {
      const std::string name = out + "/" + std::to_string(a - 1) + "-" + std::to_string(n++);
      std::ofstream f(name, std::ios::binary);
      f.write(reinterpret_cast<const char*>(m.bytes.data()),
              static_cast<std::streamsize>(m.bytes.size()));
      written += f ? 1 : 0;
    }
  }
  std::printf("%d seeds\n", written);
  return 0;
}
