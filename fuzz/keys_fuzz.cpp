// The terminal's key decoder fed any bytes at any times: keys and replies come out, the
// queues stay bounded, and every wait has an end.
#include <cstdint>
#include <cstdlib>

#include "platform/keys.h"
#include "platform/terminal.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  std::int64_t now = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // A byte 0xFF followed by another advances the time instead: sequences then time out in
    // the middle.
    if (data[i] == 0xFF && i + 1 < size) {
      now += data[++i];
      decoder.Poll(now);
      continue;
    }
    decoder.Feed(data[i], now);
    if (i % 7 == 0) {
      while (decoder.HasCode()) decoder.PopCode();
    }
    if (decoder.CodeCount() > 2 * size + 16) std::abort();
  }
  if (auto deadline = decoder.Deadline()) decoder.Poll(*deadline);
  if (decoder.Deadline() && *decoder.Deadline() > now + 1000000) std::abort();
  decoder.Poll(now + 1000000);
  if (decoder.Deadline()) std::abort();  // nothing waits for ever
  std::size_t replies = 0;
  TerminalCapabilities caps;
  while (auto reply = decoder.PopReply()) {
    ++replies;
    caps.Take(*reply);
  }
  if (replies > KeyDecoder::kMaxReplies) std::abort();
  return 0;
}
