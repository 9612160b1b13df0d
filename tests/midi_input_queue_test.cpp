// MIDI input that nobody reads is bounded: real-time bytes and the oldest messages go first,
// and the drops are noted in the MIDI log.
#include "platform/midi_input_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/midi_log.h"
#include "platform/mpu401.h"

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Drain(MidiInputQueue& q) {
  Bytes out;
  while (auto b = q.Pop()) out.push_back(*b);
  return out;
}

TEST(MidiInputQueue, AWaitEndsWhenAMessageArrivesOrAtOnceWhenOneIsWaiting) {
  MidiInputQueue q;
  EXPECT_FALSE(q.WaitFor(std::chrono::microseconds(1000))) << "nothing came, yet it said so";
  std::thread sender([&q] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    q.Push({0xF0, 0x10, 0xF7});
  });
  // Far longer than the sender takes: only a wait that never wakes runs into it.
  EXPECT_TRUE(q.WaitFor(std::chrono::seconds(30)));
  sender.join();
  EXPECT_TRUE(q.WaitFor(std::chrono::seconds(30))) << "a waiting message did not end the wait";
  EXPECT_EQ(Drain(q), (Bytes{0xF0, 0x10, 0xF7}));
}

TEST(MidiInputQueue, KeepsMessagesWholeAndInOrder) {
  MidiInputQueue q(100);
  q.Push({0x90, 60, 100});
  q.Push({0xF0, 0x10, 0x06, 0xF7});
  EXPECT_EQ(q.Size(), 7u);
  EXPECT_EQ(Drain(q), (Bytes{0x90, 60, 100, 0xF0, 0x10, 0x06, 0xF7}));
  EXPECT_EQ(q.TakeDropped(), 0u);
}

TEST(MidiInputQueue, WhenFullRealTimeBytesThenTheOldestGoFirst) {
  MidiInputQueue q(12);
  q.Push({0x90, 1, 1});
  q.Push({0xFE});
  q.Push({0x90, 2, 2});
  q.Push({0xF8});
  q.Push({0x90, 3, 3});  // 11 bytes
  q.Push({0x90, 4, 4});  // the two real-time bytes make room
  EXPECT_EQ(q.TakeDropped(), 2u);
  EXPECT_EQ(q.Size(), 12u);
  q.Push({0x90, 5, 5});  // then the oldest note goes
  EXPECT_EQ(q.TakeDropped(), 3u);
  q.Push({0xFE});        // a real-time byte into a full queue is itself dropped
  EXPECT_EQ(q.TakeDropped(), 1u);
  EXPECT_EQ(Drain(q), (Bytes{0x90, 2, 2, 0x90, 3, 3, 0x90, 4, 4, 0x90, 5, 5}));
  EXPECT_EQ(q.TakeDropped(), 0u);
}

TEST(MidiInputQueue, AFloodStaysWithinItsBound) {
  MidiInputQueue q;
  for (int i = 0; i < 200000; ++i) q.Push({0x90, static_cast<std::uint8_t>(i & 0x7F), 100});
  EXPECT_LE(q.Size(), MidiInputQueue::kDefaultLimit);
  EXPECT_EQ(q.TakeDropped() + q.Size(), 600000u);
  const Bytes left = Drain(q);
  EXPECT_EQ(left[0], 0x90);  // whole messages remain, the newest
  EXPECT_EQ(left[left.size() - 2], (199999 & 0x7F));
}

// A transport that has received a flood while nobody read, and says how much it dropped.
class FloodTransport final : public MidiTransport {
 public:
  void Send(std::uint8_t, std::int64_t) override {}
  std::optional<std::uint8_t> Receive(std::int64_t) override { return queue.Pop(); }
  std::string Describe() const override { return "flood"; }
  std::size_t TakeDropped() override { return queue.TakeDropped(); }
  MidiInputQueue queue;
};

TEST(MidiInputQueue, DropsAreNotedInTheMidiLog) {
  const auto path = std::filesystem::temp_directory_path() / "talvo_input_queue_test.log";
  {
    FakeClock clock;
    FloodTransport flood;
    VirtualMpu401 mpu(clock, flood);
    MidiLog log(path.string());
    mpu.AddObserver(&log);
    mpu.Out(kMpuStatusPort, 0x3F);  // UART mode: everything is for the host
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 40000; ++i) flood.queue.Push({0x90, 60, 100});
      mpu.In(kMpuStatusPort);
    }
    // The host read nothing: it holds no more than its bound.
    int held = 0;
    while ((mpu.In(kMpuStatusPort) & kMpuInputEmpty) == 0) {
      mpu.In(kMpuDataPort);
      ++held;
    }
    EXPECT_EQ(held, static_cast<int>(kMpuHostQueueLimit));
    mpu.RemoveObserver(&log);
  }
  std::ifstream f(path);
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_NE(text.str().find("# input dropped: 54465 bytes nobody read in time"), std::string::npos)
      << text.str().substr(0, 400);
  EXPECT_NE(text.str().find("bytes the host did not read"), std::string::npos);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace talvo
