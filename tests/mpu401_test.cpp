// The virtual MPU-401 seen from the two ports, over a transport the test scripts.
#include "platform/mpu401.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The far end of the cable: records what leaves MIDI Out, delivers bytes at given times.
class ScriptedTransport final : public MidiTransport {
 public:
  void Send(std::uint8_t byte, std::int64_t micros) override { sent.emplace_back(byte, micros); }
  // Looks at the front of the queue alone and gives one byte per call, once its time has come. A
  // front byte that is not yet due holds back those behind it, so arrivals must be queued in time
  // order.
  std::optional<std::uint8_t> Receive(std::int64_t micros) override {
    if (incoming.empty() || incoming.front().first > micros) return std::nullopt;
    const std::uint8_t b = incoming.front().second;
    incoming.pop_front();
    return b;
  }
  std::string Describe() const override { return "script"; }

  // All the bytes get one absolute time in microseconds, so the group falls due together.
  void Arrive(const Bytes& bytes, std::int64_t at) {
    for (std::uint8_t b : bytes) incoming.emplace_back(at, b);
  }
  Bytes SentBytes() const {
    Bytes out;
    for (auto& [b, t] : sent) out.push_back(b);
    return out;
  }

  std::vector<std::pair<std::uint8_t, std::int64_t>> sent;
  std::deque<std::pair<std::int64_t, std::uint8_t>> incoming;
};

class Mpu401Test : public ::testing::Test {
 protected:
  // The body runs once the members exist, so the recorder, though declared last, can be handed
  // over by address here.
  Mpu401Test() { mpu.AddObserver(&recorder); }

  std::uint8_t Status() { return mpu.In(kMpuStatusPort); }
  // The flag is inverted: a set bit means there is nothing to read.
  bool ByteWaiting() { return (Status() & kMpuInputEmpty) == 0; }
  // Everything the host could read now.
  Bytes ReadAll() {
    // Even when nothing comes out, the status read makes the card take in what has arrived; the
    // thru test relies on this to see its echo.
    Bytes out;
    while (ByteWaiting()) out.push_back(mpu.In(kMpuDataPort));
    return out;
  }
  void Command(std::uint8_t c) { mpu.Out(kMpuStatusPort, c); }
  void Data(const Bytes& bytes) {
    for (std::uint8_t b : bytes) mpu.Out(kMpuDataPort, b);
  }

  // The clock and the transport must stay above the card, which is built from them.
  FakeClock clock;
  ScriptedTransport far;
  VirtualMpu401 mpu{clock, far};
  WireRecorder recorder;
};

TEST_F(Mpu401Test, IntelligentModeAcknowledgesEveryCommand) {
  for (std::uint8_t c : Bytes{0xFF, 0x97, 0x88, 0x89, 0xDF, 0xD0, 0x3F}) {
    SCOPED_TRACE(static_cast<int>(c));
    Command(c);
    EXPECT_EQ(ReadAll(), Bytes{kMpuAck});
    // In UART mode a command other than FFh gets no acknowledge, so a command placed after 3Fh in
    // the list would fail without this reset.
    if (c == 0x3F) Command(0xFF), ReadAll();  // back to intelligent mode
  }
  EXPECT_EQ(Status() & kMpuInputEmpty, kMpuInputEmpty);
}

TEST_F(Mpu401Test, AnnouncementsOpenOneMessageEach) {
  Command(0xDF);
  Data({0xF0, 0x10, 0x02, 0x0D, 0x01, 0xF7});
  // Both bytes are dropped here, and the lone 90h further down makes the third.
  Data({0xC0, 0x05});  // no announcement: the card drops it
  Command(0xD0);
  Data({0xC0, 0x2A});
  Data({0x90});  // the channel message was complete: dropped
  Command(0xDF);
  Data({0xF6, 0xF7});  // the tune request: both bytes go out
  EXPECT_EQ(far.SentBytes(), (Bytes{0xF0, 0x10, 0x02, 0x0D, 0x01, 0xF7, 0xC0, 0x2A, 0xF6, 0xF7}));
  int dropped = 0;
  for (const WireEvent& e : recorder.Events()) dropped += e.kind == WireEvent::Kind::Dropped;
  EXPECT_EQ(dropped, 3);
  // Announcements and sent bytes stand in one sequence; the three dropped bytes are absent from
  // it.
  EXPECT_EQ(recorder.Bytes(), (Bytes{0xDF, 0xF0, 0x10, 0x02, 0x0D, 0x01, 0xF7, 0xD0, 0xC0, 0x2A,
                                     0xDF, 0xF6, 0xF7}));
}

TEST_F(Mpu401Test, ChannelMessageLengthFollowsItsStatus) {
  Command(0xD0);
  Data({0x90, 0x3C, 0x5A, 0x00});  // note on takes two data bytes; the fourth is dropped
  EXPECT_EQ(far.SentBytes(), (Bytes{0x90, 0x3C, 0x5A}));
}

TEST_F(Mpu401Test, UartModeIsRawAndAcknowledgesOnlyReset) {
  // This command still arrives in intelligent mode, so it is acknowledged; the two after it are
  // not.
  Command(0x3F);
  EXPECT_EQ(ReadAll(), Bytes{kMpuAck});
  EXPECT_TRUE(mpu.UartMode());
  Command(0xDF);
  Command(0x89);
  EXPECT_EQ(ReadAll(), Bytes{});
  // No announcement opens this, and 42h goes out although the F7h before it has closed the
  // message.
  Data({0xF0, 0x10, 0x06, 0x04, 0x01, 0x07, 0xF7, 0x42});
  EXPECT_EQ(far.SentBytes(), (Bytes{0xF0, 0x10, 0x06, 0x04, 0x01, 0x07, 0xF7, 0x42}));
  far.Arrive({0xF0, 0x01, 0xFE, 0x90}, clock.NowMicros());
  EXPECT_EQ(ReadAll(), (Bytes{0xF0, 0x01, 0xFE, 0x90}));  // everything reaches the host
  Command(0xFF);
  EXPECT_EQ(ReadAll(), Bytes{kMpuAck});
  EXPECT_FALSE(mpu.UartMode());
}

TEST_F(Mpu401Test, TransmitIsPacedAtWireSpeed) {
  Command(0xDF);
  ReadAll();
  const std::int64_t t0 = clock.NowMicros();
  Data({0xF0});
  EXPECT_EQ(Status() & kMpuOutputBusy, 0);  // one byte may wait behind the one on the wire
  Data({0x10});
  EXPECT_EQ(Status() & kMpuOutputBusy, kMpuOutputBusy);
  // At 31250 baud a byte of ten bits takes 320 microseconds. After 319 the F0h is still on the
  // wire with 10h waiting; one more puts 10h on the wire and frees the waiting place.
  clock.SleepMicros(319);
  EXPECT_EQ(Status() & kMpuOutputBusy, kMpuOutputBusy);
  clock.SleepMicros(1);
  EXPECT_EQ(Status() & kMpuOutputBusy, 0);
  Data({0x06, 0xF7});
  // Each stamp is the end of its byte: 320, 640, 960 and 1280 microseconds after t0. The test has
  // slept for 320 in total, so the transport is handed bytes ahead of their time.
  ASSERT_EQ(far.sent.size(), 4u);
  for (std::size_t i = 0; i < far.sent.size(); ++i)
    EXPECT_EQ(far.sent[i].second, t0 + kMidiByteMicros * static_cast<std::int64_t>(i + 1));
}

TEST_F(Mpu401Test, IncomingBytesWaitForTheirArrivalTime) {
  Command(0x3F);
  ReadAll();
  // The time is absolute, so the clock must still be below 1000 here.
  far.Arrive({0xF0}, 1000);
  EXPECT_FALSE(ByteWaiting());
  clock.SleepMicros(1000);
  EXPECT_EQ(ReadAll(), Bytes{0xF0});
}

TEST_F(Mpu401Test, IntelligentModePassesSysexOnlyWhenAskedAndThruEchoes) {
  far.Arrive({0xF0, 0x10, 0xF7, 0x90, 0x3C, 0x40, 0xFE}, 0);
  EXPECT_EQ(ReadAll(), Bytes{});
  EXPECT_EQ(far.SentBytes(), (Bytes{0x90, 0x3C, 0x40}));  // thru is on after power-up

  Command(0x97);
  Command(0x88);
  // Takes out the two acknowledges, so that the next read shows just what came from the far end.
  ReadAll();
  far.Arrive({0xF0, 0x10, 0xF7, 0x90, 0x3C, 0x00}, 0);
  EXPECT_EQ(ReadAll(), (Bytes{0xF0, 0x10, 0xF7}));
  EXPECT_EQ(far.SentBytes().size(), 3u);  // thru off: nothing echoed
}

TEST_F(Mpu401Test, ResetEmptiesTheReceiveQueue) {
  Command(0x3F);
  far.Arrive({0x01, 0x02, 0x03}, 0);
  // The acknowledge of 3Fh was not read and waits here too; the reset clears it with the rest and
  // leaves its own acknowledge alone in the queue.
  ASSERT_TRUE(ByteWaiting());
  Command(0xFF);
  EXPECT_EQ(ReadAll(), Bytes{kMpuAck});
  EXPECT_FALSE(mpu.SysexToHost());
}

TEST_F(Mpu401Test, RecorderCutsMidiOutIntoMessages) {
  Command(0xDF);
  Data({0xF0, 0x10, 0x06, 0x0C, 0xF7});
  Command(0xD0);
  Data({0xC1, 0x05});
  Command(0xDF);
  Data({0xF6, 0xF7});
  // The announcements are not part of the messages, and the tune request keeps the F7h that closes
  // it.
  const auto messages = recorder.SentMessages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], (Bytes{0xF0, 0x10, 0x06, 0x0C, 0xF7}));
  EXPECT_EQ(messages[1], (Bytes{0xC1, 0x05}));
  EXPECT_EQ(messages[2], (Bytes{0xF6, 0xF7}));
  EXPECT_EQ(HexBytes(messages[1]), "C1 05");
}

TEST(AbsentPortsTest, ReadFFEverywhere) {
  AbsentPorts ports;
  // FFh has every status bit set, so a host sees nothing to read and an output that stays busy.
  EXPECT_EQ(ports.In(kMpuStatusPort), 0xFF);
  EXPECT_EQ(ports.In(kMpuDataPort), 0xFF);
}

}  // namespace
}  // namespace talvo
