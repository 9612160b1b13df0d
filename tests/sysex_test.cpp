// The SysEx module: the splitter that cuts byte streams into messages and the checker of dumps,
// on made dumps and on captures of a real Matrix-1000.
#include "model/sysex.h"

#include <gtest/gtest.h>

#include <random>

#include "midi_test_support.h"

namespace talvo {
namespace {

using miditest::Bytes;

Bytes Patch(int n) { return miditest::LibraryPatch(n); }
Bytes Split(int n) { return miditest::LibrarySplit(n); }
Bytes Master6() { return miditest::LibraryMaster6(); }
Bytes Master1000() { return miditest::MakeDump(0x03, 0x03, Bytes(172, 5)); }

// Takes its bytes by value, so the caller's dump stays whole. Nothing else is adjusted, neither
// the stored checksum nor the length, and at must lie inside the message because the index is not
// checked.
Bytes With(Bytes b, std::size_t at, std::uint8_t value) {
  b[at] = value;
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each row pairs a message with the one defect the checker must name, the byte it must point at
// and the kind it could still read from the header. A message can break several rules at once, so
// the table also pins which defect wins.
TEST(SysExCheck, TableOfDumps) {
  struct Case {
    const char* name;
    Bytes message;
    DumpDefect defect;
    std::size_t offset;
    std::optional<DumpKind> kind;
  };
  Bytes badSum = Patch(7);
  // A patch is 5 header bytes, 134 data bytes sent as 268 nibbles, the checksum and F7, 275 in
  // all. The checksum therefore sits at 5 + 268 = 273 and F7 at 274. Flipping the lowest bit
  // always changes the value without making it a status byte.
  badSum[273] ^= 0x01;
  Bytes early = Patch(7);  // an F7 in the middle of a whole-length message
  early[100] = 0xF7;
  Bytes shortPatch = Patch(7);
  // Dropping one data byte leaves 274 bytes that still begin with the header and end in F7, so
  // only the length gives it away. The expected offset 274 is the message's own size, where it ran
  // out.
  shortPatch.erase(shortPatch.begin() + 140);
  Bytes sensing = Patch(7);  // a real-time byte the splitter would have removed
  // The insertion also makes the message 276 bytes long, yet the table expects StatusInside at 50
  // and not WrongLength: a status byte in the body is reported ahead of the length.
  sensing.insert(sensing.begin() + 50, 0xFE);
  const Bytes otherMaker = {0xF0, 0x43, 0x10, 0x01, 0x02, 0xF7};  // another maker's message
  // The kind is empty where the header names no dump, and is still given for a dump that is merely
  // damaged. Byte 4 tells the two masters apart: setting it to 3 makes a Matrix-6 master a
  // Matrix-1000 one, whose length is 5 + 2 * 172 + 2 = 351. The message does not have that length,
  // and the offset is 351, the required length. An empty message counts as WrongLength, not as
  // NotSysEx.
  const Case cases[] = {
      {"good patch", Patch(7), DumpDefect::None, 0, DumpKind::Patch},
      {"good split", Split(49), DumpDefect::None, 0, DumpKind::Split},
      {"good Matrix-6 master", Master6(), DumpDefect::None, 0, DumpKind::Matrix6Master},
      {"good Matrix-1000 master", Master1000(), DumpDefect::None, 0, DumpKind::Matrix1000Master},
      {"wrong checksum", badSum, DumpDefect::BadChecksum, 273, DumpKind::Patch},
      {"nibble above 0F", With(Patch(7), 30, 0x10), DumpDefect::BadNibble, 30, DumpKind::Patch},
      {"F7 in the middle", early, DumpDefect::StatusInside, 100, DumpKind::Patch},
      {"real-time byte inside", sensing, DumpDefect::StatusInside, 50, DumpKind::Patch},
      {"truncated patch", shortPatch, DumpDefect::WrongLength, 274, DumpKind::Patch},
      {"no F7 at the end", With(Patch(7), 274, 0x00), DumpDefect::NoEnd, 274, DumpKind::Patch},
      {"patch number 100", With(Patch(7), 4, 100), DumpDefect::NumberOutOfRange, 4,
       DumpKind::Patch},
      {"split number 50", With(Split(3), 4, 50), DumpDefect::NumberOutOfRange, 4, DumpKind::Split},
      {"master format 05", With(Master6(), 4, 5), DumpDefect::NumberOutOfRange, 4,
       DumpKind::Matrix6Master},
      {"Matrix-1000 master at the Matrix-6 size", With(Master6(), 4, 3), DumpDefect::WrongLength,
       351, DumpKind::Matrix1000Master},
      {"another maker", otherMaker, DumpDefect::OtherMaker, 1, std::nullopt},
      {"another device", With(Patch(7), 2, 0x02), DumpDefect::OtherDevice, 2, std::nullopt},
      {"a dump request", {0xF0, 0x10, 0x06, 0x04, 0x01, 0x07, 0xF7}, DumpDefect::NotADump, 3,
       std::nullopt},
      {"a program change", {0xC0, 0x05}, DumpDefect::NotSysEx, 0, std::nullopt},
      {"header only", {0xF0, 0x10, 0x06}, DumpDefect::WrongLength, 3, std::nullopt},
      {"nothing", {}, DumpDefect::WrongLength, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DumpCheck r = CheckDump(c.message);
    EXPECT_EQ(r.defect, c.defect) << DefectText(r.defect) << " at " << r.offset;
    EXPECT_EQ(r.Ok(), c.defect == DumpDefect::None);
    // The 0 in the rows of good dumps is only a filler, so the offset is compared just where there
    // is a defect to point at.
    if (c.defect != DumpDefect::None) {
      EXPECT_EQ(r.offset, c.offset);
    }
    EXPECT_EQ(r.kind, c.kind);
  }
}

TEST(SysExCheck, ChecksumIsTheDataSumWithBit7Cleared) {
  // 134 data bytes of 0xFF sum to 134 * 255 = 34170; mod 256 = 122 (7Ah), bit 7 already clear.
  // 134 of 0x01 plus one 0x7F: 134 + 126 = 260 -> 4.
  Bytes ones = miditest::MakeDump(0x01, 0, Bytes(134, 0xFF));
  EXPECT_EQ(DumpChecksum(ones), 0x7A);
  Bytes data(134, 0x01);
  data[0] = 0x7F;
  EXPECT_EQ(DumpChecksum(miditest::MakeDump(0x01, 0, data)), 4);
  Bytes high(134, 0);
  high[0] = 0xC8;  // 200: bit 7 of the sum is set and cleared in the checksum
  // 200 & 7Fh is 72. A checksum sent with bit 7 set would read as a status byte inside the
  // message, which is why the bit has to go.
  EXPECT_EQ(DumpChecksum(miditest::MakeDump(0x01, 0, high)), 200 & 0x7F);
  EXPECT_TRUE(CheckDump(miditest::MakeDump(0x01, 0, high)).Ok());
}

// The checksum taken eight bytes at a time equals the plain sum of the pairs for every
// length, start and byte value, past the batch of 256 words too.
TEST(SysExCheck, NibbleChecksumIsThePlainSumOfItsPairs) {
  std::uint32_t seed = 12345;
  // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on each run and platform.
  // The byte comes from bits 16 to 23 because the low bits of such a generator repeat after very
  // few steps.
  auto next = [&] { return static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
  // The buffer gets 9 bytes more than the listed size, so even size 0 leaves pairs to sum: 4 from
  // start 0 and 2 from start 5. Size 5000 gives 5009 bytes, 2504 pairs or 626 words of eight
  // bytes, well past one batch of 256.
  for (std::size_t size : {std::size_t{0}, std::size_t{7}, std::size_t{275}, std::size_t{479},
                           std::size_t{5000}}) {
    Bytes bytes(size + 9);
    // The values are left unmasked, above 0F too, so the high bits of each byte must be carried
    // into the sum correctly and not assumed to be zero.
    for (std::uint8_t& b : bytes) b = next();
    // Odd starts put the eight-byte reads off any alignment and change how many pairs are left
    // over after the last full word.
    for (std::size_t first : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
      // An odd byte at the end belongs to no pair and is left out: 16 bytes from start 1 leave 15,
      // which makes 7 pairs.
      const int count = static_cast<int>((bytes.size() - first) / 2);
      unsigned sum = 0;
      for (int j = 0; j < count; ++j)
        sum += bytes[first + 2 * static_cast<std::size_t>(j)] +
               16u * bytes[first + 2 * static_cast<std::size_t>(j) + 1];
      // The remainder is taken before the mask, so this reads as (sum % 256) & 7Fh, the low seven
      // bits of the plain sum.
      EXPECT_EQ(NibbleChecksum(bytes, first, count), sum % 256 & 0x7F) << size << " " << first;
    }
  }
}

// Offsets count bytes of the raw stream, real-time bytes included, while sizes count the bytes
// kept in the message. In the running status row the second message has size 2, because the status
// is put back in front of 06, but its offset is 2, where 06 itself stands. F6 then cancels running
// status, so the 07 after it yields nothing.
TEST(SysExSplit, TableOfStreams) {
  struct Expect {
    std::size_t size;
    MessageEnd end;
    std::size_t offset;
  };
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<Expect> messages;
  };
  const Bytes p = Patch(1), s = Split(2);
  // The patch starts at 1, after the clock byte. The two insertions below stretch it to 277 raw
  // bytes, 1 to 277, then FE stands at 278 and the split begins at 279, as the table expects.
  Bytes interleaved = Cat({{0xF8}, p, {0xFE}, s});
  interleaved.insert(interleaved.begin() + 10, 0xF8);  // clock inside the patch
  interleaved.insert(interleaved.begin() + 200, 0xFE);  // active sensing inside it
  Bytes cut = p;
  // 100 bytes of a patch with no F7: what ends this message depends on what follows it, an F0, a
  // channel status or the end of the stream.
  cut.resize(100);
  const Case cases[] = {
      {"two dumps", Cat({p, s}), {{275, MessageEnd::Complete, 0}, {43, MessageEnd::Complete, 275}}},
      {"real-time bytes inside and between", interleaved,
       {{275, MessageEnd::Complete, 1}, {43, MessageEnd::Complete, 279}}},
      {"F0 ends an unterminated message", Cat({cut, s}),
       {{100, MessageEnd::Interrupted, 0}, {43, MessageEnd::Complete, 100}}},
      {"a channel status ends one too", Cat({cut, {0xC0, 0x05}, s}),
       {{100, MessageEnd::Interrupted, 0}, {2, MessageEnd::Complete, 100},
        {43, MessageEnd::Complete, 102}}},
      {"the stream ends in a message", cut, {{100, MessageEnd::Unfinished, 0}}},
      {"bytes between messages belong to nothing", Cat({{0x01, 0x02}, s, {0x03, 0xF7}, s}),
       {{43, MessageEnd::Complete, 2}, {43, MessageEnd::Complete, 47}}},
      {"running status", {0xC0, 0x05, 0x06, 0xF6, 0x07},
       {{2, MessageEnd::Complete, 0}, {2, MessageEnd::Complete, 2}, {1, MessageEnd::Complete, 3}}},
      {"another maker's message", Cat({{0xF0, 0x43, 0x10, 0x01, 0xF7}, s}),
       {{5, MessageEnd::Complete, 0}, {43, MessageEnd::Complete, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<StreamMessage> got = SplitStream(c.stream);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.messages.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].bytes.size(), c.messages[i].size);
      EXPECT_EQ(got[i].end, c.messages[i].end);
      EXPECT_EQ(got[i].Truncated(), c.messages[i].end != MessageEnd::Complete);
      EXPECT_EQ(got[i].offset, c.messages[i].offset);
      for (std::uint8_t b : got[i].bytes) EXPECT_FALSE(IsRealTime(b));
    }
  }
  // The interleaved dumps come out whole and good, as they were before the clock bytes.
  const std::vector<StreamMessage> got = SplitStream(interleaved);
  EXPECT_EQ(got[0].bytes, p);
  EXPECT_EQ(got[0].rawLength, 277u);  // the two real-time bytes inside it
  EXPECT_TRUE(CheckDump(got[0].bytes).Ok());
  EXPECT_EQ(got[1].bytes, s);
}

// The noise is 51 bytes with its F0 and the limit is a split's 43, so 43 are kept and the other 8
// and the F7 vanish without forming a message. The split after it is exactly as long as the limit
// and passes whole, so the limit is inclusive.
TEST(SysExSplit, LimitCutsOverlongMessagesAndDropsTheirRest) {
  Bytes noise{0xF0};
  noise.insert(noise.end(), 50, 0x01);
  const Bytes s = Split(4);
  const std::vector<StreamMessage> got = SplitStream(Cat({noise, {0xF7}, s}), kSplitDumpSize);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].end, MessageEnd::TooLong);
  EXPECT_EQ(got[0].bytes.size(), kSplitDumpSize);
  EXPECT_EQ(got[1].bytes, s);
}

TEST(SysExSplit, FedByteByByteItGivesEachMessageAsItEnds) {
  MessageSplitter splitter;
  const Bytes p = Patch(9);
  // Stops one byte short of the F7, so that each Take in the loop must come back empty.
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    splitter.Feed(p[i]);
    EXPECT_FALSE(splitter.Take().has_value()) << i;
  }
  splitter.Feed(p.back());
  auto m = splitter.Take();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->bytes, p);
  // A message is handed out once; a second Take finds nothing.
  EXPECT_FALSE(splitter.Take().has_value());
}

TEST(SysExSplit, BuffersGivenBackHoldNothingOfTheirLastMessage) {
  // A long message, then shorter ones of every kind, each built in the buffer of the one
  // before: nothing of a longer message may show through in a shorter one.
  const Bytes p = Patch(3), s = Split(7);
  Bytes cut = p;
  cut.resize(60);
  // Long and short messages alternate on purpose: a split after a patch, a running status message,
  // a cut dump ended by the 90 after it, the two-byte F0 F7, and then a full patch again in
  // whatever buffer is left.
  const Bytes stream = Cat({p, s, {0xC0, 0x05, 0x06}, cut, {0x90, 0x40, 0x7F}, Master6(), s,
                            {0xF0, 0x43, 0x01, 0xF7}, {0xF0, 0xF7}, p});
  const std::vector<StreamMessage> fresh = SplitStream(stream);
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
    SCOPED_TRACE(piece);
    MessageSplitter splitter;
    std::vector<StreamMessage> got;
    auto takeAll = [&] {
      while (auto m = splitter.Take()) {
        // This has to be a copy: the next line moves the bytes back to the splitter, which may
        // overwrite them with the next message.
        got.push_back(*m);
        splitter.Recycle(std::move(m->bytes));
      }
    };
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      // The last piece may be shorter than the others, and a subspan reaching past the end of the
      // stream is undefined behaviour, hence the min.
      splitter.Feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
      takeAll();
    }
    splitter.Finish();
    takeAll();
    ASSERT_EQ(got.size(), fresh.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].bytes, fresh[i].bytes) << i;
      EXPECT_EQ(got[i].end, fresh[i].end) << i;
    }
  }
}

TEST(SysExSplit, WholeMessagesInAPieceComeOutAsByteByByte) {
  // Streams of whole and broken messages, real-time bytes inside and between them, stray
  // bytes, running status: fed in one piece (whole messages taken at once) and byte by byte,
  // every message is the same, its bytes, offset, raw length and end, with and without a limit
  // (one exactly a patch dump's length among them) and with stray runs reported or not.
  std::mt19937 random(23);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // The altered patches each break in their own way: F8 in place of a data byte is filtered out
  // and leaves the dump one byte short, 90 interrupts it and starts a channel message, and F7 ends
  // it early so that its remaining bytes belong to nothing.
  const std::vector<Bytes> parts = {
      Patch(1), Split(2), Master6(), Master1000(), With(Patch(5), 100, 0xF8),
      With(Patch(6), 80, 0x90), With(Patch(7), 200, 0xF7), {0xF0, 0xF7}, {0xF0},
      {0xF0, 0x43, 0x10, 0x01, 0xF7}, {0xF7}, {0x12, 0x34}, {0xFE}, {0x90, 0x40, 0x7F, 0x41, 0x7F},
      {0xC0, 0x05}, {0xF8, 0xF0, 0x10, 0xF8, 0x06, 0xF7}, {0xF1, 0x20}, {0xF6, 0xF7}};
  for (int round = 0; round < 200; ++round) {
    Bytes stream;
    for (int n = pick(12) + 1; n > 0; --n) {
      const Bytes& part = parts[static_cast<std::size_t>(pick(static_cast<int>(parts.size())))];
      // Now and then cut short, as a message is when the next one comes too early.
      const std::size_t keep = pick(4) == 0 && part.size() > 1
                                   ? static_cast<std::size_t>(pick(static_cast<int>(part.size())))
                                   : part.size();
      stream.insert(stream.end(), part.begin(), part.begin() + static_cast<long>(keep));
    }
    for (std::size_t longest : {std::size_t{0}, std::size_t{4}, kSplitDumpSize, kPatchDumpSize}) {
      for (bool stray : {false, true}) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", limit " << longest
                                        << (stray ? ", stray reported" : ""));
        // Builds a new splitter for each run, so no running status or half-read message leaks from
        // one piece size into the other.
        auto run = [&](std::size_t piece) {
          MessageSplitter splitter(longest, stray);
          std::vector<StreamMessage> got;
          for (std::size_t at = 0; at < stream.size(); at += piece) {
            splitter.Feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
            while (auto m = splitter.Take()) got.push_back(std::move(*m));
          }
          // A stream often stops inside a message here. Finish closes it, and only the Takes that
          // follow can fetch it; without them that last message would go uncompared.
          splitter.Finish();
          while (auto m = splitter.Take()) got.push_back(std::move(*m));
          return got;
        };
        // A piece one longer than the stream feeds everything in a single call.
        const std::vector<StreamMessage> byByte = run(1), whole = run(stream.size() + 1);
        ASSERT_EQ(whole.size(), byByte.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
          SCOPED_TRACE(i);
          EXPECT_EQ(whole[i].bytes, byByte[i].bytes);
          EXPECT_EQ(whole[i].offset, byByte[i].offset);
          EXPECT_EQ(whole[i].rawLength, byByte[i].rawLength);
          EXPECT_EQ(whole[i].end, byByte[i].end);
        }
      }
    }
  }
}

TEST(SysExFixtures, RequestAllCaptureIsPatchesSplitSizedMessagesAndTheMaster) {
  if (!miditest::HaveFixtures()) GTEST_SKIP() << "the captures in ../shared/fixtures are not here";
  const Bytes capture = miditest::ReadFixture("m1000-request-all.syx");
  // 100 patches of 275 bytes, 80 messages of 43 and one master of 351: 27500 + 3440 + 351 = 31291.
  // That leaves no room for stray bytes between the messages.
  ASSERT_EQ(capture.size(), 31291u);
  const std::vector<StreamMessage> messages = SplitStream(capture);
  ASSERT_EQ(messages.size(), 181u);
  for (int n = 0; n < 100; ++n) {
    SCOPED_TRACE(n);
    const DumpCheck r = CheckDump(messages[n].bytes);
    EXPECT_TRUE(r.Ok()) << DefectText(r.defect) << " at " << r.offset;
    EXPECT_EQ(r.kind, DumpKind::Patch);
    EXPECT_EQ(messages[n].bytes[kDumpNumberOffset], n);
  }
  // 80 messages of a split's size, numbered 79 down to 0: the numbers above 49 name no split.
  for (int i = 0; i < 80; ++i) {
    SCOPED_TRACE(i);
    const Bytes& m = messages[100 + i].bytes;
    EXPECT_EQ(m.size(), kSplitDumpSize);
    EXPECT_EQ(KindOfHeader(m), DumpKind::Split);
    const DumpCheck r = CheckDump(m);
    const int number = 79 - i;
    EXPECT_EQ(m[kDumpNumberOffset], number);
    EXPECT_EQ(r.defect, number > 49 ? DumpDefect::NumberOutOfRange : DumpDefect::None)
        << DefectText(r.defect) << " at " << r.offset;
  }
  const DumpCheck master = CheckDump(messages[180].bytes);
  EXPECT_TRUE(master.Ok()) << DefectText(master.defect) << " at " << master.offset;
  EXPECT_EQ(master.kind, DumpKind::Matrix1000Master);
  // Complete for each message shows the splitter closed them all on their own F7, not on the start
  // of the next one or the end of the file.
  for (const StreamMessage& m : messages) EXPECT_EQ(m.end, MessageEnd::Complete);
}

TEST(SysExFixtures, SingleCaptures) {
  if (!miditest::HaveFixtures()) GTEST_SKIP() << "the captures in ../shared/fixtures are not here";
  struct Case {
    const char* file;
    std::size_t messages;
    DumpDefect defect;  // of every message
    DumpKind kind;
  };
  const Case cases[] = {
      {"m1000-bank0.syx", 100, DumpDefect::None, DumpKind::Patch},
      {"m1000-master.syx", 1, DumpDefect::None, DumpKind::Matrix1000Master},
      {"m1000-patch-truncated.syx", 1, DumpDefect::WrongLength, DumpKind::Patch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<StreamMessage> messages = SplitStream(miditest::ReadFixture(c.file));
    // The count must be checked first: with no messages at all the loop below would pass without
    // testing anything.
    ASSERT_EQ(messages.size(), c.messages);
    for (const StreamMessage& m : messages) {
      const DumpCheck r = CheckDump(m.bytes);
      EXPECT_EQ(r.defect, c.defect) << DefectText(r.defect) << " at " << r.offset;
      // The truncated patch must still be known as a patch, since its header survives and only the
      // length is wrong.
      EXPECT_EQ(r.kind, c.kind);
    }
  }
}

}  // namespace
}  // namespace talvo
