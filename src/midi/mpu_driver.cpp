#include "midi/mpu_driver.h"

#include "platform/mpu401.h"
#include "talvo.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {
namespace {

// Polls the status port until `bit` reads clear; false when PollLimit polls' worth of time
// went by first. Each failed poll waits a poll's time, so on the fake clock of the tests a
// time-out is exactly PollLimit + 1 polls, and on a real clock it lasts its stated time.
bool WaitStatusClear(Talvo& t, std::uint8_t bit) {
  Clock& clock = t.p.clock;
  const std::int64_t start = clock.NowMicros();
  const std::int64_t limit = static_cast<std::int64_t>(t.midi.PollLimit) * kPollMicros;
  for (;;) {
    if ((t.p.ports.In(kMpuStatusPort) & bit) == 0) return true;
    clock.SleepMicros(kPollMicros);
    if (clock.NowMicros() - start > limit) return false;
  }
}

}  // namespace

void MpuTimeout(Talvo& t, std::uint8_t b) {
  t.midi.MidiTimedOut = true;
  ++t.midi.MidiErrorCount;
  if (b != 0) PlayTone(t.ui, 5000, 100, 100);
}

void MpuSendData(Talvo& t, std::uint8_t b) {
  t.midi.MidiTimedOut = false;
  if (!WaitStatusClear(t, kMpuOutputBusy)) MpuTimeout(t, b);
  t.p.ports.Out(kMpuDataPort, b);  // written even after a time-out
}

void MpuCommand(Talvo& t, std::uint8_t cmd) {
  t.midi.MidiTimedOut = false;
  if (WaitStatusClear(t, kMpuOutputBusy))
    t.p.ports.Out(kMpuStatusPort, cmd);
  else
    MpuTimeout(t, cmd);
  // Whatever else is waiting before the acknowledge is consumed and lost.
  while (MpuReadData(t) != kMpuAck && !t.midi.MidiTimedOut) {
  }
}

std::uint8_t MpuReadData(Talvo& t) {
  t.midi.MidiTimedOut = false;
  if (!WaitStatusClear(t, kMpuInputEmpty)) {
    MpuTimeout(t, 0);
    return 0;
  }
  return t.p.ports.In(kMpuDataPort);
}

void MpuSendSystem(Talvo& t, std::span<const std::uint8_t> bytes) {
  MpuCommand(t, kMpuWantSystem);
  for (std::uint8_t b : bytes) MpuSendData(t, b);
}

void MpuSendChannel(Talvo& t, std::span<const std::uint8_t> bytes) {
  MpuCommand(t, kMpuWantChannel);
  for (std::uint8_t b : bytes) MpuSendData(t, b);
}

void MpuDrain(Talvo& t) {
  do {
    MpuReadData(t);
  } while (!t.midi.MidiTimedOut);
}

void MpuResetInterface(Talvo& t) {
  do {
    MpuCommand(t, kMpuReset);
    MpuCommand(t, kMpuSysexToHost);
  } while (t.midi.MidiTimedOut && t.midi.MidiErrorCount < 7);
  if (t.midi.MidiErrorCount > 6) ShowMidiError(t.ui);
}

void MpuInit(Talvo& t) {
  MpuDrain(t);
  MpuResetInterface(t);
}

void MpuEndReceive(Talvo& t) {
  ShowWorking(t.ui);
  t.p.clock.Delay(0);  // presents the box: nothing else waits for a key or a delay here
  MpuCommand(t, kMpuReset);
  MpuCommand(t, t.Settings.MidiThru ? kMpuThruOn : kMpuThruOff);
  CloseWindow(t.ui);
}

}  // namespace talvo
