// The key decoder's bracketed-paste path: any bytes inside and around pastes, at any times.
// Each paste comes out as one event (0 and Pasted) with text of its own, within its bound and
// without controls; nothing pasted reads as a key; every paste ends.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/keys.h"

using namespace talvo;

namespace {

constexpr std::string_view kStart = "\x1b[200~", kEnd = "\x1b[201~";

// Takes what the decoder has produced: codes and pastes must match one for one.
void Drain(KeyDecoder& d) {
  while (d.HasCode()) {
    const std::uint8_t code = d.PopCode();
    if (code != 0) continue;
    if (!d.HasCode()) std::abort();  // an extended key comes whole
    if (d.PopCode() != scan::Pasted) continue;
    if (!d.HasPaste()) std::abort();
    const std::string text = d.PopPaste();
    if (text.size() > Keyboard::kMaxPasteBytes) std::abort();
    for (char c : text)
      if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F) std::abort();
  }
  if (d.HasPaste()) std::abort();  // a paste without its event
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  std::int64_t now = 0;
  decoder.Feed(kStart, now);  // the input starts inside a paste
  for (std::size_t i = 0; i < size; ++i) {
    // Control bytes of the input's own: FE opens a paste, FD ends one, FF and the next byte
    // advance the time (tens of milliseconds: a paste may then time out).
    if (data[i] == 0xFE) {
      decoder.Feed(kStart, now);
    } else if (data[i] == 0xFD) {
      decoder.Feed(kEnd, now);
    } else if (data[i] == 0xFF && i + 1 < size) {
      now += 10 * data[++i];
      decoder.Poll(now);
    } else {
      decoder.Feed(data[i], now);
    }
    if (i % 64 == 0) Drain(decoder);
    if (decoder.CodeCount() > 2 * size + 16) std::abort();
  }
  Drain(decoder);
  // A paste without its end is over once its time-out has passed.
  decoder.Poll(now + KeyDecoder::kPasteTimeoutMs);
  if (decoder.Deadline()) decoder.Poll(*decoder.Deadline());
  if (decoder.Deadline()) std::abort();
  Drain(decoder);
  return 0;
}
