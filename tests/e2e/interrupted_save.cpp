// Saves a library-sized record over and over, for interrupted_save.sh to kill at random.
//   interrupted_save pattern N FILE   writes record N (0 or 1) to FILE with plain stdio
//   interrupted_save loop DIR         saves records 0, 1, 0, ... as DIR/BANK.TAV until killed,
//                                     writing one line to stdout after every completed save
//   interrupted_save once DIR         saves record 0 once
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace {

constexpr std::size_t kRecord = 30404;

std::vector<unsigned char> Record(unsigned n) {
  std::vector<unsigned char> r(kRecord);
  unsigned x = 2463534242u + n * 7919u;
  for (auto& b : r) {  // xorshift: every byte differs between the two records somewhere
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(x);
  }
  r[0] = 0xF0, r[1] = 0x10, r[2] = 0x06;
  return r;
}

int Save(talvo::Dos& dos, unsigned n) {
  auto record = Record(n);
  talvo::RecordFile file;
  if (int rc = dos.Create("BANK.TAV", kRecord, file)) return rc;
  if (int rc = file.Write(record.data())) return rc;
  return file.Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "pattern") == 0) {
    auto record = Record(static_cast<unsigned>(std::atoi(argv[2])));
    std::FILE* f = std::fopen(argv[3], "wb");
    if (f == nullptr || std::fwrite(record.data(), 1, record.size(), f) != record.size()) return 1;
    return std::fclose(f) == 0 ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "once") == 0) {
    talvo::Dos dos(argv[2]);
    return Save(dos, 0) == 0 ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "loop") == 0) {
    talvo::Dos dos(argv[2]);
    for (unsigned n = 0;; n ^= 1) {
      if (int rc = Save(dos, n)) {
        std::fprintf(stderr, "save failed: DOS error %d\n", rc);
        return 1;
      }
      if (write(STDOUT_FILENO, "saved\n", 6) != 6) return 1;
    }
  }
  std::fprintf(stderr, "usage: %s pattern N FILE | loop DIR | once DIR\n", argv[0]);
  return 2;
}
