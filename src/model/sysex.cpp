#include "model/sysex.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvo {

bool HasMatrixHeader(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kMatrixHeader.size() &&
         std::equal(kMatrixHeader.begin(), kMatrixHeader.end(), bytes.begin());
}

std::optional<DumpKind> KindOfHeader(std::span<const std::uint8_t> m) {
  if (m.size() <= 3 || !HasMatrixHeader(m)) return std::nullopt;
  // Kinds that share an opcode (the two masters) differ in the number byte; when that names
  // neither, the length decides, and failing that the first row of the opcode.
  const DumpFormat* byOpcode = nullptr;
  const DumpFormat* byLength = nullptr;
  for (const DumpFormat& f : kDumpFormats) {
    if (f.opcode != m[3]) continue;
    if (!byOpcode) byOpcode = &f;
    if (!byLength && f.size == m.size()) byLength = &f;
    if (m.size() > kDumpNumberOffset && m[kDumpNumberOffset] >= f.lowestNumber &&
        m[kDumpNumberOffset] <= f.highestNumber)
      return f.kind;
  }
  if (byLength) return byLength->kind;
  if (byOpcode) return byOpcode->kind;
  return std::nullopt;
}

std::uint8_t NibbleChecksum(std::span<const std::uint8_t> dump, std::size_t first, int count) {
  assert(first + 2 * static_cast<std::size_t>(count) <= dump.size());
  // Eight bytes at a time: the low nibbles (even bytes) and the high ones (odd bytes) are
  // summed in four 16-bit lanes each; batches of at most 256 words keep a lane from carrying
  // into the next (256 x FFh < 10000h).
  constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFu;
  const std::size_t end = first + 2 * static_cast<std::size_t>(count);
  std::size_t at = first;
  unsigned sum = 0;
  while (at + 8 <= end) {
    std::uint64_t lows = 0, highs = 0;
    for (int words = 0; words < 256 && at + 8 <= end; ++words, at += 8) {
      std::uint64_t w;
      std::memcpy(&w, dump.data() + at, 8);
      lows += w & kEvenBytes;
      highs += (w >> 8) & kEvenBytes;
    }
    for (int lane = 0; lane < 4; ++lane)
      sum += static_cast<unsigned>((lows >> (16 * lane)) & 0xFFFF) +
             16u * static_cast<unsigned>((highs >> (16 * lane)) & 0xFFFF);
  }
  for (; at < end; at += 2) sum += dump[at] + 16u * dump[at + 1];
  return static_cast<std::uint8_t>(sum % 256 & 0x7F);
}

std::uint8_t DumpChecksum(std::span<const std::uint8_t> dump) {
  // Every pair between the number byte and the last two bytes (checksum, F7).
  const int pairs = dump.size() < kDumpDataOffset + 2
                        ? 0
                        : static_cast<int>((dump.size() - kDumpDataOffset - 2) / 2);
  return NibbleChecksum(dump, kDumpDataOffset, pairs);
}

namespace {

// The first position in [from, to) of a byte with any of mask's bits set, else `to`. The usual
// case, none, is one branch-free pass that the compiler vectorises.
std::size_t FirstWithBits(std::span<const std::uint8_t> m, std::size_t from, std::size_t to,
                          std::uint8_t mask) {
  std::uint64_t words = 0;
  std::size_t i = from;
  for (; i + 8 <= to; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, m.data() + i, 8);
    words |= w;
  }
  std::uint8_t any = 0;
  for (int k = 0; k < 8; ++k) any |= static_cast<std::uint8_t>(words >> (8 * k));
  for (; i < to; ++i) any |= m[i];
  if ((any & mask) == 0) return to;
  for (std::size_t k = from; k < to; ++k)
    if (m[k] & mask) return k;
  return to;
}

// The bytes of [from, to) ORed together, and their nibble checksum (as NibbleChecksum), in
// one pass: what the checker needs of a dump's data.
struct DataScan {
  std::uint8_t bits = 0;
  std::uint8_t checksum = 0;
};
DataScan ScanData(std::span<const std::uint8_t> m, std::size_t from, std::size_t to) {
  constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFu;
  std::uint64_t words = 0;
  std::size_t at = from;
  unsigned sum = 0;  // modulo 2^32, which keeps it modulo 256
#if defined(__SSE2__)
  // Sixteen bytes at a time: PSADBW sums the even bytes, and the odd ones shifted down, into
  // 64-bit lanes that cannot overflow.
  {
    const __m128i zero = _mm_setzero_si128(), even = _mm_set1_epi16(0x00FF);
    __m128i lows = zero, highs = zero, bits = zero;
    for (; at + 16 <= to; at += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data() + at));
      bits = _mm_or_si128(bits, v);
      lows = _mm_add_epi64(lows, _mm_sad_epu8(_mm_and_si128(v, even), zero));
      highs = _mm_add_epi64(highs, _mm_sad_epu8(_mm_srli_epi16(v, 8), zero));
    }
    auto total = [](__m128i lanes) {
      return static_cast<unsigned>(static_cast<std::uint64_t>(_mm_cvtsi128_si64(lanes)) +
                                   static_cast<std::uint64_t>(
                                       _mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes))));
    };
    sum += total(lows) + 16u * total(highs);
    bits = _mm_or_si128(bits, _mm_unpackhi_epi64(bits, bits));
    words |= static_cast<std::uint64_t>(_mm_cvtsi128_si64(bits));
  }
#endif
  while (at + 8 <= to) {
    std::uint64_t lows = 0, highs = 0;
    for (int n = 0; n < 256 && at + 8 <= to; ++n, at += 8) {  // as in NibbleChecksum
      std::uint64_t w;
      std::memcpy(&w, m.data() + at, 8);
      words |= w;
      lows += w & kEvenBytes;
      highs += (w >> 8) & kEvenBytes;
    }
    for (int lane = 0; lane < 4; ++lane)
      sum += static_cast<unsigned>((lows >> (16 * lane)) & 0xFFFF) +
             16u * static_cast<unsigned>((highs >> (16 * lane)) & 0xFFFF);
  }
  std::uint8_t bits = 0;
  for (int k = 0; k < 8; ++k) bits |= static_cast<std::uint8_t>(words >> (8 * k));
  for (; at + 1 < to; at += 2) {
    bits = static_cast<std::uint8_t>(bits | m[at] | m[at + 1]);
    sum += m[at] + 16u * m[at + 1];
  }
  if (at < to) bits |= m[at];  // an odd byte out belongs to no pair
  return {bits, static_cast<std::uint8_t>(sum % 256 & 0x7F)};
}

}  // namespace

DumpCheck CheckDump(std::span<const std::uint8_t> m) {
  DumpCheck r;
  auto fail = [&](DumpDefect defect, std::size_t offset) {
    r.defect = defect;
    r.offset = offset;
    return r;
  };
  if (m.empty()) return fail(DumpDefect::WrongLength, 0);
  if (m[0] != kSysExStart) return fail(DumpDefect::NotSysEx, 0);
  if (m.size() > 1 && m[1] != kOberheimId) return fail(DumpDefect::OtherMaker, 1);
  if (m.size() > 2 && m[2] != kMatrixDevice) return fail(DumpDefect::OtherDevice, 2);
  r.kind = KindOfHeader(m);
  if (m.size() > 3 && !r.kind) return fail(DumpDefect::NotADump, 3);
  // The usual message, a dump of its kind's length, is judged in one pass over its data: when
  // they are all nibbles, no status byte is inside them either, and the checksum comes along.
  const bool fullLength = r.kind && m.size() == FormatOf(*r.kind).size;
  std::optional<DataScan> data;
  if (fullLength && m.size() > kDumpDataOffset + 2)
    data = ScanData(m, kDumpDataOffset, m.size() - 2);
  const bool statusFree = data && (data->bits & 0xF0) == 0 &&
                          ((m[1] | m[2] | m[3] | m[4] | m[m.size() - 2]) & 0x80) == 0;
  if (m.size() > 2 && !statusFree) {
    if (const std::size_t i = FirstWithBits(m, 1, m.size() - 1, 0x80); i < m.size() - 1)
      return fail(DumpDefect::StatusInside, i);
  }
  if (!fullLength)
    return fail(DumpDefect::WrongLength, std::min(m.size(), r.kind ? FormatOf(*r.kind).size : 4));
  const DumpFormat& f = FormatOf(*r.kind);
  if (m.back() != kSysExEnd) return fail(DumpDefect::NoEnd, m.size() - 1);
  if (m[kDumpNumberOffset] < f.lowestNumber || m[kDumpNumberOffset] > f.highestNumber)
    return fail(DumpDefect::NumberOutOfRange, kDumpNumberOffset);
  if (data && (data->bits & 0xF0) != 0)
    return fail(DumpDefect::BadNibble, FirstWithBits(m, kDumpDataOffset, m.size() - 2, 0xF0));
  if (m[m.size() - 2] != (data ? data->checksum : DumpChecksum(m)))
    return fail(DumpDefect::BadChecksum, m.size() - 2);
  return r;
}

std::string_view DefectText(DumpDefect defect) {
  switch (defect) {
    case DumpDefect::None: return "good";
    case DumpDefect::NotSysEx: return "not System Exclusive";
    case DumpDefect::OtherMaker: return "another maker's message";
    case DumpDefect::OtherDevice: return "not for a Matrix-6 or Matrix-1000";
    case DumpDefect::NotADump: return "not a dump";
    case DumpDefect::StatusInside: return "status byte inside the message";
    case DumpDefect::WrongLength: return "wrong length";
    case DumpDefect::NoEnd: return "no F7 at the end";
    case DumpDefect::NumberOutOfRange: return "number out of range";
    case DumpDefect::BadNibble: return "data byte above 0Fh";
    case DumpDefect::BadChecksum: return "wrong checksum";
  }
  return "?";
}

void MessageSplitter::Emit(MessageEnd end) {
  assert(open_);
  open_->end = end;
  open_->rawLength = last_ - open_->offset + 1;
  done_.push_back(std::move(*open_));
  open_.reset();
}

void MessageSplitter::Drop(std::size_t at) {
  if (!reportStray_) return;
  if (strayCount_++ == 0) strayFirst_ = at;
}

void MessageSplitter::EndStrayRun() {
  if (strayCount_ == 0) return;
  done_.push_back(StreamMessage{.bytes = {}, .offset = strayFirst_, .rawLength = strayCount_,
                                .end = MessageEnd::Stray});
  strayCount_ = 0;
}

void MessageSplitter::Feed(std::uint8_t b) {
  const std::size_t at = position_++;
  if (IsRealTime(b)) return;
  if (IsStatus(b)) {
    dropping_ = false;
    if (b == kSysExEnd) {
      // F7 ends System Exclusive; anywhere else it ends nothing and belongs to nothing.
      running_ = 0;
      if (!open_) return Drop(at);
      if (open_->IsSysEx()) {
        open_->bytes.push_back(b);
        last_ = at;
        Emit(MessageEnd::Complete);
      } else {
        Emit(MessageEnd::Interrupted);
        Drop(at);
      }
      return;
    }
    if (open_) Emit(MessageEnd::Interrupted);
    EndStrayRun();
    open_ = StreamMessage{.bytes = FreshBuffer(), .offset = at};
    // A System Exclusive message is most often a dump: room for a patch at once.
    if (b == kSysExStart) open_->bytes.reserve(kPatchDumpSize);
    open_->bytes.push_back(b);
    last_ = at;
    running_ = b < kSysExStart ? b : 0;  // system messages cancel running status
    if (MessageLength(b) == 1) Emit(MessageEnd::Complete);
    return;
  }
  if (dropping_) return Drop(at);
  if (!open_) {
    if (running_ == 0) return Drop(at);  // belongs to no message
    EndStrayRun();
    open_ = StreamMessage{.bytes = FreshBuffer(), .offset = at};
    open_->bytes.push_back(running_);
  }
  open_->bytes.push_back(b);
  last_ = at;
  const std::size_t length = MessageLength(open_->bytes.front());
  if (length == 0) {
    if (longest_ != 0 && open_->bytes.size() >= longest_) {
      Emit(MessageEnd::TooLong);
      dropping_ = true;
    }
  } else if (open_->bytes.size() >= length) {
    Emit(MessageEnd::Complete);
  }
}

namespace {

// The first position from `from` on of a byte with its top bit set (a status byte), else the
// end of bytes.
std::size_t DataRunEnd(std::span<const std::uint8_t> bytes, std::size_t from) {
  std::size_t end = from;
#if defined(__SSE2__)
  while (end + 16 <= bytes.size() &&
         _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + end))) ==
             0)
    end += 16;
#endif
  for (std::uint64_t w; end + 8 <= bytes.size(); end += 8) {
    std::memcpy(&w, bytes.data() + end, 8);
    if (w & 0x8080808080808080u) break;
  }
  while (end < bytes.size() && bytes[end] < 0x80) ++end;
  return end;
}

}  // namespace

void MessageSplitter::Feed(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (!open_ && bytes[i] == kSysExStart) {
      // A whole System Exclusive message within the piece, F0 to F7 with nothing between that
      // needs a look of its own (the usual message of a file): taken in one go, as the bytes
      // one at a time would take it.
      const std::size_t end = DataRunEnd(bytes, i + 1);
      const std::size_t length = end + 1 - i;
      if (end < bytes.size() && bytes[end] == kSysExEnd && (longest_ == 0 || length <= longest_)) {
        EndStrayRun();
        dropping_ = false;
        running_ = 0;
        std::vector<std::uint8_t> message = FreshBuffer();
        message.assign(bytes.begin() + static_cast<long>(i),
                       bytes.begin() + static_cast<long>(end + 1));
        done_.push_back(StreamMessage{.bytes = std::move(message),
                                      .offset = position_,
                                      .rawLength = length,
                                      .end = MessageEnd::Complete});
        position_ += length;
        last_ = position_ - 1;
        i = end + 1;
        continue;
      }
    }
    if (open_ && open_->IsSysEx() && bytes[i] < 0x80) {
      // A run of data bytes inside System Exclusive, up to the limit if there is one.
      std::size_t end = DataRunEnd(bytes, i);
      if (longest_ != 0)
        end = std::min(end, i + (longest_ - 1 - std::min(open_->bytes.size(), longest_ - 1)));
      if (end > i) {
        open_->bytes.insert(open_->bytes.end(), bytes.begin() + static_cast<long>(i),
                            bytes.begin() + static_cast<long>(end));
        position_ += end - i;
        last_ = position_ - 1;
        i = end;
        continue;
      }
    }
    Feed(bytes[i++]);
  }
}

void MessageSplitter::Finish() {
  if (open_) Emit(MessageEnd::Unfinished);
  EndStrayRun();
  running_ = 0;
  dropping_ = false;
}

std::optional<StreamMessage> MessageSplitter::Take() {
  if (next_ == done_.size()) return std::nullopt;
  StreamMessage m = std::move(done_[next_++]);
  if (next_ == done_.size()) {
    // All taken: the queue starts again at the front, in the room it already has.
    done_.clear();
    next_ = 0;
  }
  return m;
}

void MessageSplitter::Recycle(std::vector<std::uint8_t>&& bytes) {
  // A few are enough: a reader gives each message back before it takes many more; a buffer
  // grown for a long message is let go.
  constexpr std::size_t kMostSpare = 16, kLargestKept = 4096;
  if (bytes.capacity() == 0 || bytes.capacity() > kLargestKept || spare_.size() >= kMostSpare)
    return;
  bytes.clear();
  spare_.push_back(std::move(bytes));
}

std::vector<std::uint8_t> MessageSplitter::FreshBuffer() {
  if (spare_.empty()) return {};
  std::vector<std::uint8_t> b = std::move(spare_.back());
  spare_.pop_back();
  return b;
}

std::vector<StreamMessage> SplitStream(std::span<const std::uint8_t> stream, std::size_t longest) {
  MessageSplitter splitter(longest);
  std::vector<StreamMessage> out;
  splitter.Feed(stream);
  while (auto m = splitter.Take()) out.push_back(std::move(*m));
  splitter.Finish();
  while (auto m = splitter.Take()) out.push_back(std::move(*m));
  return out;
}

}  // namespace talvo
