// The simulated Matrix-6 and Matrix-1000, driven byte by byte as a cable would.
#include "sim/matrix_sim.h"

#include <gtest/gtest.h>

#include "rig/fixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace talvo::sim {
namespace {

using rig::HaveFixtures;
using rig::ReadFixture;

// Plays a message into the instrument at wire speed, starting at `at`; returns its end.
std::int64_t Play(MatrixSimulator& sim, const Bytes& message, std::int64_t at) {
  // The time advances before the send, so a byte is stamped with the moment it has fully arrived,
  // and the value returned is the arrival time of the last byte. An empty message returns `at`
  // unchanged.
  for (std::uint8_t b : message) sim.Send(b, at += kMidiByteMicros);
  return at;
}

// `micros` is the polling time at which Collect picked the byte up, so it is a multiple of 10 µs
// after the start time.
struct Timed {
  std::int64_t micros;
  std::uint8_t byte;
};

// Everything the instrument sends until it falls silent, with arrival times.
std::vector<Timed> Collect(MatrixSimulator& sim, std::int64_t from) {
  std::vector<Timed> out;
  // The 10 µs step is fine enough to see single bytes at MIDI's 320 µs spacing, and the inner loop
  // drains whatever is due at that moment. The loop ends only when Answering() turns false; if no
  // answer is pending, the result is empty.
  for (std::int64_t t = from; sim.Answering(); t += 10)
    while (auto b = sim.Receive(t)) out.push_back({t, *b});
  return out;
}

Bytes BytesOf(const std::vector<Timed>& timed) {
  Bytes out;
  for (const Timed& t : timed) out.push_back(t.byte);
  return out;
}

// The tests below use type 0 for everything, 1 for one patch, 2 for one split and 3 for the
// master. The number picks the patch or split.
Bytes Request(int type, int number) {
  return {0xF0, 0x10, 0x06, 0x04, static_cast<std::uint8_t>(type),
          static_cast<std::uint8_t>(number), 0xF7};
}

Bytes Flatten(const std::vector<Bytes>& messages) {
  Bytes out;
  for (const Bytes& m : messages) out.insert(out.end(), m.begin(), m.end());
  return out;
}

// A well-formed patch dump with the given name character repeated and a fresh checksum.
// The dump with another name (8 characters) and its checksum made anew.
Bytes Renamed(Bytes dump, const std::string& name) {
  // The name must have at least 8 characters, as they are indexed without a check. A character
  // keeps its low 6 bits and is stored as two nibbles, low one first: 'R' is 0x52, masked to 0x12,
  // stored as 2 then 1.
  for (int i = 0; i < 8; ++i) {
    const auto c = static_cast<std::uint8_t>(name[static_cast<std::size_t>(i)] & 0x3F);
    dump[5 + 2 * i] = c & 0x0F;
    dump[6 + 2 * i] = static_cast<std::uint8_t>(c >> 4);
  }
  // The checksum is the byte before the final F7. It has to be computed after the name is written,
  // or it would belong to the old name.
  dump[dump.size() - 2] = DumpChecksum(dump);
  return dump;
}

// Builds 5 header bytes, 16 name nibbles, 252 parameter nibbles, a checksum and F7, which makes
// 275 bytes. The name is encoded as in Renamed, so the two helpers can be compared byte for byte.
Bytes MakePatch(int number, char nameChar) {
  Bytes d{0xF0, 0x10, 0x06, 0x01, static_cast<std::uint8_t>(number)};
  for (int i = 0; i < 8; ++i) {
    d.push_back(static_cast<std::uint8_t>(nameChar & 0x0F));
    d.push_back(static_cast<std::uint8_t>((nameChar >> 4) & 0x03));
  }
  // The parameter values cycle through 0 to 15, so the high nibble is 0 throughout: k = 17 gives
  // 1, 0.
  for (int k = 0; k < 126; ++k) {
    d.push_back(static_cast<std::uint8_t>(k % 16));
    d.push_back(0);
  }
  // A placeholder keeps the message at full length while the checksum is computed; index 273 = 5 +
  // 16 + 252 is then overwritten.
  d.push_back(0);
  d.push_back(0xF7);
  d[273] = DumpChecksum(d);
  return d;
}

TEST(SimTest, AnswersASinglePatchAtWireSpeedAfterItsDelay) {
  MatrixSimulator sim(Model::Matrix1000);
  const std::int64_t end = Play(sim, Request(1, 7), 0);
  const auto answer = Collect(sim, end);
  // This must be an ASSERT, since the checks below index up to byte 273.
  ASSERT_EQ(answer.size(), 275u);
  EXPECT_EQ(BytesOf(answer), sim.Patch(7));
  // The delay counts from the end of the request's F7, and one more byte time passes before the
  // first answer byte has fully arrived.
  EXPECT_EQ(answer[0].micros, end + TimingOf(Model::Matrix1000).AnswerDelay + kMidiByteMicros);
  for (std::size_t i = 1; i < answer.size(); ++i)
    EXPECT_EQ(answer[i].micros - answer[i - 1].micros, kMidiByteMicros) << i;
  EXPECT_EQ(answer[4].byte, 7);
  EXPECT_EQ(answer[273].byte, DumpChecksum(sim.Patch(7)));
}

TEST(SimTest, EveryRequestTypeOfBothModels) {
  struct Case {
    Model model;
    int type, number;
    std::vector<std::size_t> sizes;  // message sizes of the answer
  };
  // Sizes follow from the nibble pairs between 5 header bytes and 2 closing ones: 43 holds 18
  // values, 275 holds 134, 351 holds 172 and 479 holds 236. The Matrix-1000 sends 80 splits in its
  // full answer, the Matrix-6 sends 50.
  std::vector<std::size_t> m1000All(100, 275), m6All(100, 275);
  m1000All.insert(m1000All.end(), 80, 43);
  m1000All.push_back(351);
  m6All.insert(m6All.end(), 50, 43);
  m6All.push_back(479);
  // An empty size list means the request gets no answer: a single split asked of the Matrix-1000,
  // or patch 100, which is past the last number, 99.
  const Case cases[] = {
      {Model::Matrix1000, 0, 0, m1000All}, {Model::Matrix1000, 1, 99, {275}},
      {Model::Matrix1000, 2, 3, {}},       {Model::Matrix1000, 3, 0, {351}},
      {Model::Matrix6, 0, 0, m6All},       {Model::Matrix6, 1, 0, {275}},
      {Model::Matrix6, 2, 49, {43}},       {Model::Matrix6, 3, 0, {479}},
      {Model::Matrix6, 1, 100, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " type " << c.type);
    MatrixSimulator sim(c.model);
    const std::vector<Bytes> messages = SplitMessages(BytesOf(Collect(sim, Play(sim, Request(c.type, c.number), 0))));
    std::vector<std::size_t> sizes;
    for (const Bytes& m : messages) {
      sizes.push_back(m.size());
      EXPECT_EQ(m.back(), 0xF7);
      EXPECT_EQ(m[m.size() - 2], DumpChecksum(m));
    }
    EXPECT_EQ(sizes, c.sizes);
  }
}

TEST(SimTest, Matrix1000EverythingIsPatchesDummySplitsAndMasterWithItsPauses) {
  MatrixSimulator sim(Model::Matrix1000);
  const auto answer = Collect(sim, Play(sim, Request(0, 0), 0));
  // 100 × 275 + 80 × 43 + 351 = 31291 bytes, in 100 + 80 + 1 = 181 messages.
  EXPECT_EQ(answer.size(), 31291u);
  const std::vector<Bytes> messages = SplitMessages(BytesOf(answer));
  ASSERT_EQ(messages.size(), 181u);
  for (int n = 0; n < 100; ++n) EXPECT_EQ(messages[n][4], n);
  // The splits come in falling order, from number 79 down to 0, unlike the patches before them.
  for (int i = 0; i < 80; ++i) EXPECT_EQ(messages[100 + i][4], 79 - i);
  EXPECT_EQ(messages[180][4], 0x03);
  // 10 ms of silence between patch dumps: the F0 of patch 1 comes 10 ms after patch 0's F7.
  EXPECT_EQ(answer[275].micros - answer[274].micros, 10000 + kMidiByteMicros);
}

TEST(SimTest, LoadedCaptureIsAnsweredByteForByte) {
  if (!HaveFixtures()) GTEST_SKIP() << "the captures in ../shared/fixtures are not here";
  // The capture is read twice, here as the expected bytes and below through Load, so the
  // comparison covers both the parsing and the order of the answer.
  const Bytes capture = ReadFixture("m1000-request-all.syx");
  ASSERT_EQ(capture.size(), 31291u);
  MatrixSimulator sim(Model::Matrix1000);
  std::string error;
  const std::string path = std::string(TALVO_FIXTURES) + "/m1000-request-all.syx";
  ASSERT_TRUE(sim.Load(path, error)) << error;
  EXPECT_EQ(Flatten(sim.AnswerTo(0, 0)), capture);
}

TEST(SimTest, StoresValidDumpsAndRefusesBadOnes) {
  MatrixSimulator sim(Model::Matrix6);
  Bytes good = MakePatch(12, 'A');
  Bytes badSum = MakePatch(13, 'B');
  // Flipping one bit of the checksum leaves the data intact, so the sum alone is the reason for
  // the refusal.
  badSum[273] ^= 1;
  Bytes shortDump = MakePatch(14, 'C');
  // Dropping one data byte makes the F7 come early, at 274 bytes.
  shortDump.erase(shortDump.begin() + 100);
  std::int64_t t = Play(sim, good, 0);
  // The 50 ms gaps exceed the 20 ms the Matrix-6 needs to file a dump, so the bad dumps are
  // counted as rejected and not as lost.
  t = Play(sim, badSum, t + 50000);
  t = Play(sim, shortDump, t + 50000);
  EXPECT_EQ(sim.Patch(12), good);
  // Byte 5 is the low nibble of the first name character, 2 for 'B' and 3 for 'C'. The check works
  // because the patch already in the slot has another value there.
  EXPECT_NE(sim.Patch(13)[5], badSum[5]);
  EXPECT_NE(sim.Patch(14)[5], shortDump[5]);
  EXPECT_EQ(sim.Stats().Stored, 1);
  EXPECT_EQ(sim.Stats().Rejected, 2);
}

TEST(SimTest, ADumpArrivingWhileTheLastIsFiledIsLost) {
  MatrixSimulator sim(Model::Matrix6);  // needs 20 ms
  const std::int64_t end = Play(sim, MakePatch(1, 'A'), 0);
  // The first byte arrives 19,320 µs after the previous dump ended, still inside the 20 ms. The
  // whole dump is lost, although most of it arrives after the filing is done.
  std::int64_t t = Play(sim, MakePatch(2, 'B'), end + 19000);
  Play(sim, MakePatch(3, 'C'), t + 20000);
  EXPECT_EQ(sim.Stats().Lost, 1);
  EXPECT_NE(sim.Patch(2), MakePatch(2, 'B'));
  EXPECT_EQ(sim.Patch(3), MakePatch(3, 'C'));
}

TEST(SimTest, Matrix1000RomBanksKeepTheirPatches) {
  MatrixSimulator sim(Model::Matrix1000);
  std::int64_t t = Play(sim, {0xF0, 0x10, 0x06, 0x0A, 0x05, 0xF7}, 0);  // bank 5, locked
  // Patch() reads from the selected bank, so this keeps a copy of bank 5's patch 4 to compare with
  // after the store attempt.
  const Bytes rom = sim.Patch(4);
  t = Play(sim, MakePatch(4, 'R'), t);
  EXPECT_EQ(sim.Patch(4), rom);
  // Bank 1 takes stores, so the same dump that left bank 5 unchanged is now filed.
  t = Play(sim, {0xF0, 0x10, 0x06, 0x0A, 0x01, 0xF7}, t + 20000);
  Play(sim, MakePatch(4, 'R'), t);
  // Stored, under the name of its place: the unit keeps no names.
  EXPECT_EQ(sim.PatchInBank(1, 4), Renamed(MakePatch(4, 'R'), "BNK1: 04"));
}

TEST(SimTest, Matrix1000StoresNoNamesUnlessToldTo) {
  struct Case {
    bool nameless;
    std::string name;
  };
  for (const Case& c : {Case{true, "BNK0: 07"}, Case{false, "RRRRRRRR"}}) {
    MatrixSimulator sim(Model::Matrix1000);
    // The setter is called only for the second case, so the first one also proves that dropping
    // names is the default.
    if (!c.nameless) sim.SetNameless(false);
    Play(sim, MakePatch(7, 'R'), 0);
    EXPECT_EQ(sim.PatchInBank(0, 7), Renamed(MakePatch(7, 'R'), c.name)) << c.name;
  }
}

// Memory Protect (byte 171 of the master): patch stores are refused and the slot keeps its
// patch; once it is off again they are taken.
TEST(SimTest, Matrix1000MemoryProtectRefusesStores) {
  MatrixSimulator sim(Model::Matrix1000);
  EXPECT_FALSE(sim.MemoryProtected());
  sim.SetMemoryProtect(true);
  ASSERT_TRUE(sim.MemoryProtected());
  const Bytes master = sim.Master();
  // Value 171 is the last of the master's 172, with its low nibble at 5 + 342 = 347 and its high
  // nibble at 348. The next check shows that the switch also renewed the checksum.
  EXPECT_EQ(master[5 + 2 * 171] | (master[6 + 2 * 171] << 4), 1);
  EXPECT_EQ(master[master.size() - 2], DumpChecksum(master));
  const Bytes before = sim.PatchInBank(0, 9);
  std::int64_t t = Play(sim, MakePatch(9, 'P'), 0);
  EXPECT_EQ(sim.PatchInBank(0, 9), before);
  // A protected store has its own counter and does not count as stored.
  EXPECT_EQ(sim.Stats().Protected, 1);
  EXPECT_EQ(sim.Stats().Stored, 0);
  // A master dump with the byte cleared turns it off, as from the editor's master screen.
  Bytes open = master;
  // Clearing the low nibble is enough, because the whole value was shown to be 1 above. The
  // checksum must then be renewed to match the changed data.
  open[5 + 2 * 171] = 0;
  open[open.size() - 2] = DumpChecksum(open);
  t = Play(sim, open, t + 30000);
  EXPECT_FALSE(sim.MemoryProtected());
  Play(sim, MakePatch(9, 'P'), t + 30000);
  EXPECT_EQ(sim.PatchInBank(0, 9), Renamed(MakePatch(9, 'P'), "BNK0: 09"));
}

TEST(SimTest, FollowsProgramChangeModeBankAndGroupCommands) {
  MatrixSimulator sim(Model::Matrix1000);
  // C0 is a program change on MIDI channel 1, which the instrument follows; the C3 below is
  // channel 4 and leaves the program at 42.
  std::int64_t t = Play(sim, {0xC0, 42}, 0);
  EXPECT_EQ(sim.Program(), 42);
  t = Play(sim, {0xC3, 7}, t);  // another channel
  EXPECT_EQ(sim.Program(), 42);
  t = Play(sim, {0xF0, 0x10, 0x02, 0x0D, 0x02, 0xF7}, t);
  EXPECT_EQ(sim.Mode(), 2);
  // This one message both selects the bank and locks it. The short 0C message further down
  // releases the lock but leaves bank 7 selected, as the last check relies on.
  t = Play(sim, {0xF0, 0x10, 0x06, 0x0A, 0x07, 0xF7}, t);
  EXPECT_EQ(sim.Bank(), 7);
  EXPECT_TRUE(sim.BankLocked());
  t = Play(sim, {0xF0, 0x10, 0x06, 0x0C, 0xF7}, t);
  EXPECT_FALSE(sim.BankLocked());
  t = Play(sim, {0xF0, 0x10, 0x06, 0x07, 0x04, 0x03, 0xF7}, t);
  EXPECT_EQ(sim.GroupUnits(), 4);
  EXPECT_EQ(sim.GroupUnit(), 3);
  // A note-on with velocity 0 is a note-off in MIDI, so the pair counts as one note.
  Play(sim, {0x90, 60, 90, 0x90, 60, 0}, t);
  EXPECT_EQ(sim.Stats().Notes, 1);
  // The Matrix-1000 answers "everything" from the selected bank.
  EXPECT_EQ(sim.AnswerTo(0, 0)[0], sim.PatchInBank(7, 0));
}

TEST(SimTest, Matrix6IgnoresMatrix1000Commands) {
  MatrixSimulator sim(Model::Matrix6);
  Play(sim, {0xF0, 0x10, 0x06, 0x0A, 0x07, 0xF7}, 0);
  EXPECT_EQ(sim.Bank(), 0);
  EXPECT_FALSE(sim.BankLocked());
}

TEST(SimTest, FaultsShapeTheAnswer) {
  struct Case {
    const char* name;
    Faults faults;
    std::vector<std::size_t> sizes;
    std::uint8_t lastByte;
  };
  Faults silent, truncated, wrongLast, leading5, leading6, sensing, stop;
  silent.Silent = true;
  truncated.Truncated = true;
  wrongLast.WrongLastByte = true;
  leading5.LeadingShortMessage = 5;
  leading6.LeadingShortMessage = 6;
  sensing.ActiveSensing = true;
  stop.StopAfterBytes = 100;
  // A truncated answer loses a byte from inside, so it is 274 long yet still ends in F7. A sensing
  // byte is inserted into the dump and makes it 276, while a leading short message arrives as a
  // message of its own before the full one.
  const Case cases[] = {
      {"silent", silent, {}, 0},          {"truncated", truncated, {274}, 0xF7},
      {"wrong last", wrongLast, {275}, 0x00}, {"leading 5", leading5, {5, 275}, 0xF7},
      {"leading 6", leading6, {6, 275}, 0xF7}, {"sensing", sensing, {276}, 0xF7},
      {"stop", stop, {100}, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatrixSimulator sim(Model::Matrix6);
    sim.SetFaults(c.faults);
    const Bytes answer = BytesOf(Collect(sim, Play(sim, Request(1, 5), 0)));
    std::vector<std::size_t> sizes;
    for (const Bytes& m : SplitMessages(answer)) sizes.push_back(m.size());
    EXPECT_EQ(sizes, c.sizes);
    // A silent answer has no last byte, and the one cut at 100 bytes ends in ordinary data, so its
    // `lastByte` is not used. The std::string makes this a comparison of text and not of pointers.
    if (!answer.empty() && c.name != std::string("stop")) {
      EXPECT_EQ(answer.back(), c.lastByte);
    }
    EXPECT_EQ(sim.Stats().Requests, 1);
    if (c.faults.ActiveSensing) {
      // The sensing byte sits in the middle of the dump: 275 / 2 = 137.
      EXPECT_EQ(answer[137], 0xFE);
    }
  }
}

TEST(SimTest, Matrix6SpareMessageGivesTheContiguousShape) {
  MatrixSimulator sim(Model::Matrix6);
  Faults f;
  f.Matrix6SpareMessage = true;
  sim.SetFaults(f);
  const std::vector<Bytes> answer = sim.AnswerTo(0, 0);
  // The spare message is patch-sized and sits between the patches and the splits: 100 + 1 + 50 + 1
  // = 152 messages, and 30129 + 275 = 30404 bytes.
  ASSERT_EQ(answer.size(), 152u);
  EXPECT_EQ(answer[100].size(), 275u);
  EXPECT_EQ(Flatten(answer).size(), 30404u);
}

TEST(SimTest, ReplaysAStreamAsTheNextAnswer) {
  MatrixSimulator sim(Model::Matrix1000);
  const Bytes stream = Flatten({MakePatch(3, 'Q'), MakePatch(9, 'W')});
  // The stream replaces one answer only, whatever was requested; the second request gets the
  // instrument's own patch again.
  sim.ReplayNextAnswer(stream);
  EXPECT_EQ(BytesOf(Collect(sim, Play(sim, Request(0, 0), 0))), stream);
  EXPECT_EQ(BytesOf(Collect(sim, Play(sim, Request(1, 3), 100000))), sim.Patch(3));
}

TEST(SimTest, LoadsALibraryImage) {
  const auto path = std::filesystem::temp_directory_path() / "talvo_sim_test.tav";
  // The image has the size of the Matrix-6 answer with its spare message, so patch n starts at 275
  // × n, here 11000. The other places stay zero, and Load must still accept the file.
  Bytes image(30404, 0);
  const Bytes p = MakePatch(40, 'K');
  std::copy(p.begin(), p.end(), image.begin() + 275 * 40);
  {
    // The inner block closes the stream, so the bytes are on disk before Load opens the file.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
  }
  MatrixSimulator sim(Model::Matrix6);
  std::string error;
  ASSERT_TRUE(sim.Load(path.string(), error)) << error;
  EXPECT_EQ(sim.Patch(40), p);
  EXPECT_FALSE(sim.Load((path.parent_path() / "no_such_file.syx").string(), error));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace talvo::sim
