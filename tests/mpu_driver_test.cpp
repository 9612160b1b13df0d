// The interface driver: time-outs as times, the error count, beeps, acknowledges, the
// start-up reset loop with and without an interface, drain and the end of a receive.
#include "midi/mpu_driver.h"

#include <gtest/gtest.h>

#include "midi_test_support.h"
#include "ui/window.h"

namespace talvo {
namespace {

using miditest::Bytes;
using rig::Rig;

// An interface with nothing but a scripted byte source behind it.
class ScriptedInterface final : public IoPorts, public miditest::ScriptedTransport {
 public:
  explicit ScriptedInterface(Clock& clock) : mpu(clock, *this) { mpu.AddObserver(&wire); }
  std::uint8_t In(std::uint16_t port) override { return mpu.In(port); }
  void Out(std::uint16_t port, std::uint8_t v) override { mpu.Out(port, v); }

  WireRecorder wire;
  VirtualMpu401 mpu;
};

rig::Options Scripted() {
  rig::Options o;
  o.ports = [](Clock& c) -> std::unique_ptr<IoPorts> {
    return std::make_unique<ScriptedInterface>(c);
  };
  return o;
}

TEST(MidiDriver, CommandWithNoInterfaceBeepsOnceAndCountsTwo) {
  Rig rig(miditest::NoInterface());
  rig.Run([](Talvo& t) { MpuCommand(t, 0xFF); });
  ASSERT_TRUE(rig.Finished());
  EXPECT_EQ(rig.State().midi.MidiErrorCount, 2);
  EXPECT_TRUE(rig.State().midi.MidiTimedOut);
  EXPECT_EQ(rig.Tones(), (std::vector<rig::Tone>{{5000, 100}}));
}

// Ports that never take a byte (status always busy, never an answer) and keep what is written.
struct StuckPorts final : IoPorts {
  std::uint8_t In(std::uint16_t) override { return 0xFF; }
  void Out(std::uint16_t port, std::uint8_t v) override {
    if (port == kMpuDataPort) data.push_back(v);
  }
  Bytes data;
};

TEST(MidiDriver, AMessageTheInterfaceDoesNotTakeCostsOneTimeOutYetEveryByteIsWritten) {
  rig::Options o;
  StuckPorts* ports = nullptr;
  o.ports = [&ports](Clock&) -> std::unique_ptr<IoPorts> {
    auto p = std::make_unique<StuckPorts>();
    ports = p.get();
    return p;
  };
  Rig rig(std::move(o));
  const Bytes dump = miditest::LibraryPatch(5);
  const Bytes change = {0xC0, 0x05};
  bool dumpTaken = true, changeTaken = true;
  std::int64_t elapsed = 0;
  rig.Run([&](Talvo& t) {
    const std::int64_t t0 = t.p.clock.NowMicros();
    dumpTaken = MpuSendSystem(t, dump);
    elapsed = t.p.clock.NowMicros() - t0;
    changeTaken = MpuSendChannel(t, change);
  });
  ASSERT_TRUE(rig.Finished());
  EXPECT_FALSE(dumpTaken);
  EXPECT_FALSE(changeTaken);
  Bytes written = dump;
  written.insert(written.end(), change.begin(), change.end());
  EXPECT_EQ(ports->data, written);  // every byte, as before
  // Each message: the announcement beeps and loses its acknowledge, its first byte beeps; the
  // bytes after that are counted but neither wait nor beep.
  EXPECT_EQ(rig.State().midi.MidiErrorCount, 2 + 275 + 2 + 2);
  EXPECT_TRUE(rig.State().midi.MidiTimedOut);
  EXPECT_EQ(rig.Tones(), (std::vector<rig::Tone>(4, {5000, 100})));
  EXPECT_LT(elapsed, 1'000'000) << elapsed;
}

TEST(MidiDriver, StartUpWithoutInterfaceCountsNineAndShowsTheErrorBox) {
  Rig rig(miditest::NoInterface());
  rig.Run([](Talvo& t) { MpuInit(t); });
  EXPECT_EQ(rig.State().midi.MidiErrorCount, 9);
  EXPECT_NE(rig.Row(13).find("MIDI Communications Error, please try again!"), std::string::npos)
      << rig.Screen();
  rig.Press("x");
  EXPECT_TRUE(rig.Finished());
}

TEST(MidiDriver, MissingInterfaceIsFoundWithinASecond) {
  Rig rig(miditest::NoInterface());
  std::int64_t elapsed = 0;
  rig.Run([&](Talvo& t) {
    const std::int64_t t0 = t.p.clock.NowMicros();
    MpuDrain(t);
    for (int pass = 0; pass < 2; ++pass) {
      MpuCommand(t, 0xFF);
      MpuCommand(t, 0x97);
    }
    elapsed = t.p.clock.NowMicros() - t0;
  });
  EXPECT_EQ(rig.State().midi.MidiErrorCount, 9);
  // Nine time-outs of 20 ms and four 200 ms beeps: the whole search, sounds included.
  EXPECT_LT(elapsed, 1'000'000);
  EXPECT_EQ(rig.Tones().size(), 4u);
}

TEST(MidiDriver, TimeOutsAreTimesNotCounts) {
  struct Case {
    int pollLimit;
    std::int64_t micros;
  };
  for (const Case c : {Case{1000, 1001 * kPollMicros}, Case{30000, 30001 * kPollMicros}}) {
    SCOPED_TRACE(c.pollLimit);
    Rig rig(Scripted());  // an interface with nothing connected to it
    std::int64_t elapsed = 0;
    std::uint8_t got = 1;
    rig.Run([&](Talvo& t) {
      t.midi.PollLimit = c.pollLimit;
      const std::int64_t t0 = t.p.clock.NowMicros();
      got = MpuReadData(t);
      elapsed = t.p.clock.NowMicros() - t0;
    });
    EXPECT_EQ(got, 0);
    EXPECT_EQ(elapsed, c.micros);
    EXPECT_EQ(rig.State().midi.MidiErrorCount, 1);
    EXPECT_TRUE(rig.Tones().empty());  // a failed read counts silently
  }
}

TEST(MidiDriver, StartUpResetsTheInterfaceAndPassesSysexToHost) {
  Rig rig(miditest::SimOptions(sim::Model::Matrix1000));
  rig.Run([](Talvo& t) { MpuInit(t); });
  EXPECT_EQ(rig.State().midi.MidiErrorCount, 1);  // the drain's read timed out, nothing else
  EXPECT_EQ(miditest::Link(rig).wire.Commands(), (Bytes{0xFF, 0x97}));
  EXPECT_TRUE(miditest::Link(rig).mpu.SysexToHost());
  EXPECT_TRUE(rig.Tones().empty());
}

TEST(MidiDriver, BytesBeforeTheAcknowledgeAreConsumedAndLost) {
  Rig rig(Scripted());
  std::uint8_t after = 0;
  rig.Run([&](Talvo& t) {
    auto& link = dynamic_cast<ScriptedInterface&>(t.p.ports);
    MpuCommand(t, 0x97);
    link.incoming = {0xF0, 0x10, 0x06, 0xF7};  // waits in the queue before the acknowledge
    MpuCommand(t, 0x89);
    after = MpuReadData(t);
  });
  EXPECT_EQ(after, 0);  // nothing left: the SysEx was read and dropped by the ack loop
  EXPECT_EQ(rig.State().midi.MidiErrorCount, 1);
}

TEST(MidiDriver, DrainReadsUntilATimeOut) {
  Rig rig(Scripted());
  rig.Run([&](Talvo& t) {
    auto& link = dynamic_cast<ScriptedInterface&>(t.p.ports);
    MpuCommand(t, 0x3F);
    link.incoming = {1, 2, 3};
    MpuDrain(t);
  });
  auto& link = dynamic_cast<ScriptedInterface&>(rig.Ports());
  int reads = 0;
  for (const WireEvent& e : link.wire.Events()) reads += e.kind == WireEvent::Kind::Read;
  EXPECT_EQ(reads, 4);  // the acknowledge and the three bytes
  EXPECT_TRUE(rig.State().midi.MidiTimedOut);
}

TEST(MidiDriver, EndOfReceiveResetsAndSetsThruAsConfigured) {
  for (bool thru : {true, false}) {
    Rig rig(miditest::SimOptions(sim::Model::Matrix1000));
    rig.Run([thru](Talvo& t) {
      t.Settings.MidiThru = thru;
      MpuCommand(t, 0x3F);
      MpuEndReceive(t);
    });
    auto& link = miditest::Link(rig);
    EXPECT_EQ(link.wire.Commands(), (Bytes{0x3F, 0xFF, static_cast<std::uint8_t>(thru ? 0x89 : 0x88)}));
    EXPECT_FALSE(link.mpu.UartMode());
    EXPECT_EQ(link.mpu.MidiThru(), thru);
    EXPECT_EQ(rig.State().midi.MidiErrorCount, 0);
  }
}

}  // namespace
}  // namespace talvo
