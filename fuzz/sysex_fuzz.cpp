// The SysEx splitter and checker: any stream cut into messages whole and byte by byte with the
// same result (bytes, place and end), every message judged, and the messages' bytes taken from the stream.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "model/sysex.h"

using namespace talvo;

// Longer inputs are cut here: a few of the longest messages (479 bytes) find every path, and
// a 30 KB stream took 40 ms an execution. scripts/fuzz passes the same -max_len.
constexpr std::size_t kMaxInput = 2048;

bool Same(const StreamMessage& a, const StreamMessage& b) {
  return a.bytes == b.bytes && a.offset == b.offset && a.rawLength == b.rawLength &&
         a.end == b.end;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  size = std::min(size, kMaxInput);
  std::span<const std::uint8_t> stream(data, size);
  const std::size_t longest = size > 0 ? data[0] * 4u : 0;
  std::vector<StreamMessage> whole = SplitStream(stream, longest);
  MessageSplitter splitter(longest);
  std::size_t taken = 0;
  // Byte by byte, each message's buffer given back for the next ones to be built in.
  for (std::uint8_t b : stream) {
    splitter.Feed(b);
    while (auto m = splitter.Take()) {
      if (taken >= whole.size() || !Same(*m, whole[taken])) std::abort();
      ++taken;
      splitter.Recycle(std::move(m->bytes));
    }
  }
  splitter.Finish();
  while (auto m = splitter.Take()) {
    if (taken >= whole.size() || !Same(*m, whole[taken])) std::abort();
    ++taken;
  }
  if (taken != whole.size()) std::abort();
  for (const StreamMessage& m : whole) {
    if (m.offset > size || m.rawLength > size - m.offset) std::abort();
    DumpCheck check = CheckDump(m.bytes);
    DefectText(check.defect);
    KindOfHeader(m.bytes);
    HasMatrixHeader(m.bytes);
    if (check.kind && m.bytes.size() == DumpSize(*check.kind)) DumpChecksum(m.bytes);
  }
  CheckDump(stream);
  return 0;
}
