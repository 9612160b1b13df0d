// The byte driver on a context of its own, as the command line uses it: a virtual MPU-401 (or
// no interface), a fake clock, a MidiState and a feedback that records tones and boxes, with
// no Talvo, no screen and no keyboard anywhere.
#include "midi/mpu_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/messages.h"
#include "midi/transfer.h"
#include "midi_test_support.h"
#include "platform/mpu401.h"

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the driver asked of the user, in order; a box notes how many wire events had happened
// when it opened or closed, so the order against the bytes shows.
struct RecordingFeedback final : MidiFeedback {
  explicit RecordingFeedback(const WireRecorder* wire = nullptr) : wire_(wire) {}
  void Tone(unsigned hz, unsigned ms, unsigned pause) override {
    log.push_back("tone " + std::to_string(hz) + " " + std::to_string(ms) + " " +
                  std::to_string(pause));
  }
  void ShowMidiError() override { log.push_back("error box"); }
  void ShowWorking() override { log.push_back("working" + At()); }
  void CloseWorking() override { log.push_back("closed" + At()); }
  bool EscTyped() override {
    ++escAsked;
    return escAnswer;
  }
  std::string At() const {
    return wire_ ? " after " + std::to_string(wire_->Bytes().size()) : std::string();
  }

  std::vector<std::string> log;
  int escAsked = 0;
  bool escAnswer = false;

 private:
  const WireRecorder* wire_;
};

// A driver context over a virtual MPU-401, built from its parts only.
struct Bench {
  Bench() { mpu.AddObserver(&wire); }
  FakeClock clock;
  miditest::ScriptedTransport far;
  VirtualMpu401 mpu{clock, far};
  WireRecorder wire;
  MidiState midi;
  RecordingFeedback feedback{&wire};
  MidiContext context{mpu, clock, midi, feedback};
};

TEST(MpuDriverContext, MessagesGoOutAnnouncedWithNothingAskedOfTheUser) {
  struct Case {
    const char* what;
    bool system;
    Bytes message;
    std::uint8_t announcement;
  };
  const Case cases[] = {
      {"dump request", true, DumpRequestMessage(1, 5), kMpuWantSystem},
      {"bank lock", true, BankSelectLockMessage(3), kMpuWantSystem},
      {"program change", false, {0xC0, 0x11}, kMpuWantChannel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    const bool took = c.system ? MpuSendSystem(b.context, c.message)
                               : MpuSendChannel(b.context, c.message);
    EXPECT_TRUE(took);
    Bytes expected{c.announcement};
    expected.insert(expected.end(), c.message.begin(), c.message.end());
    EXPECT_EQ(b.wire.Bytes(), expected);
    EXPECT_EQ(b.wire.Sent(), c.message);
    EXPECT_EQ(b.midi.MidiErrorCount, 0);
    EXPECT_TRUE(b.feedback.log.empty());
  }
}

// On the real clock the interface takes bytes ahead of the wire so that the driver wakes
// seldom. What leaves must still be the message, in order, never faster than the wire, each
// byte with the time the wire records for it, and the send must not end before a card taking
// one byte at a time would have taken the last one.
TEST(MpuDriverContext, OnTheRealClockAMessageLeavesWholeAtTheWiresPaceBeforeTheSendEnds) {
  struct Recording final : MidiTransport {
    void Send(std::uint8_t byte, std::int64_t micros) override { sent.emplace_back(byte, micros); }
    std::optional<std::uint8_t> Receive(std::int64_t) override { return std::nullopt; }
    std::string Describe() const override { return "recording"; }
    std::vector<std::pair<std::uint8_t, std::int64_t>> sent;
  };
  RealClock clock;
  Recording far;
  VirtualMpu401 mpu{clock, far};
  WireRecorder wire;
  mpu.AddObserver(&wire);
  MidiState midi;
  RecordingFeedback feedback;
  MidiContext context{mpu, clock, midi, feedback};
  Bytes message{0xF0, 0x10, 0x06, 0x01, 0x00};
  for (int i = 0; i < 40; ++i) message.push_back(static_cast<std::uint8_t>(i % 16));
  message.push_back(0xF7);

  ASSERT_TRUE(MpuSendSystem(context, message));
  const std::int64_t returned = clock.NowMicros();

  Bytes got;
  for (const auto& [b, t] : far.sent) got.push_back(b);
  EXPECT_EQ(got, message) << "the message did not reach the transport whole by the send's end";
  std::vector<std::int64_t> wireTimes;
  for (const WireEvent& e : wire.Events())
    if (e.kind == WireEvent::Kind::Sent) wireTimes.push_back(e.micros);
  ASSERT_EQ(wireTimes.size(), far.sent.size());
  for (std::size_t i = 0; i < far.sent.size(); ++i) {
    EXPECT_EQ(far.sent[i].second, wireTimes[i]) << "byte " << i;
    if (i > 0) {
      EXPECT_GE(wireTimes[i] - wireTimes[i - 1], kMidiByteMicros) << "byte " << i;
    }
  }
  // A card taking one byte takes the last once the last but one is shifting out.
  EXPECT_GE(returned, wireTimes.back() - 2 * kMidiByteMicros)
      << "the send ended while a card taking one byte would still be taking the message";
  EXPECT_TRUE(feedback.log.empty());
}

TEST(MpuDriverContext, MissingInterfaceSoundsItsBeepsAndOpensTheErrorBoxThroughTheFeedback) {
  AbsentPorts ports;
  FakeClock clock;
  MidiState midi;
  RecordingFeedback feedback;
  MidiContext context{ports, clock, midi, feedback};
  MpuInit(context);
  // The drain's time-out, then two passes of reset and SysEx-to-host, each command beeping
  // once and timing out twice (not taken, no acknowledge).
  EXPECT_EQ(midi.MidiErrorCount, 9);
  EXPECT_TRUE(midi.MidiTimedOut);
  const std::string beep = "tone 5000 100 100";
  EXPECT_EQ(feedback.log, (std::vector<std::string>{beep, beep, beep, beep, "error box"}));
  // The feedback's tones take none of the driver's time: only its nine time-outs count.
  EXPECT_EQ(clock.NowMicros(), 9 * (kNormalPollLimit + 1) * kPollMicros);
}

TEST(MpuDriverContext, UartModeReadsTheAnswerAndTheEndOfAReceiveShowsTheWorkingBoxAroundItsReset) {
  Bench b;
  MpuCommand(b.context, kMpuUartMode);
  EXPECT_TRUE(b.midi.UartMode);
  EXPECT_EQ(b.midi.MidiErrorCount, 0);
  // The acknowledge of 3Fh is not waited for: it is the first byte left at the interface.
  EXPECT_EQ(MpuPollData(b.context), std::optional<std::uint8_t>(kMpuAck));
  const Bytes answer{0xF0, 0x10, 0x06, 0xF7};
  b.far.incoming = answer;
  Bytes got;
  for (std::size_t i = 0; i < answer.size(); ++i) got.push_back(MpuReadData(b.context));
  EXPECT_EQ(got, answer);
  EXPECT_FALSE(b.midi.MidiTimedOut);
  EXPECT_FALSE(MpuPollData(b.context).has_value());

  b.wire.Clear();
  MpuEndReceive(b.context, false);
  EXPECT_FALSE(b.midi.UartMode);
  EXPECT_EQ(b.wire.Commands(), (Bytes{kMpuReset, kMpuThruOff}));
  EXPECT_EQ(b.feedback.log, (std::vector<std::string>{"working after 0", "closed after 2"}));
}

TEST(MpuDriverContext, ReconnectAsksTheConnectionToReopenAfterAnUnansweredRequest) {
  struct Connection final : MidiConnection {
    std::string Description() const override { return "test"; }
    std::string LogFile() const override { return {}; }
    std::string State() const override { return {}; }
    bool Reconnect(bool reopen) override {
      asked.push_back(reopen);
      return back;
    }
    std::vector<bool> asked;
    bool back = true;
  };
  for (const bool unanswered : {false, true}) {
    SCOPED_TRACE(unanswered);
    Bench b;
    Connection connection;
    b.context.connection = &connection;
    b.midi.LastRequestUnanswered = unanswered;
    EXPECT_TRUE(ReconnectMidi(b.context));
    connection.back = false;
    EXPECT_FALSE(ReconnectMidi(b.context));
    EXPECT_EQ(connection.asked, (std::vector<bool>{unanswered, unanswered}));
  }
  Bench none;  // no connection to reopen: nothing is missing
  EXPECT_TRUE(ReconnectMidi(none.context));
}

}  // namespace
}  // namespace talvo
