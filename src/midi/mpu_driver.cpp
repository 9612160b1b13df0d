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
  if (cmd == kMpuUartMode) t.midi.UartMode = true;
  if (t.midi.UartMode && cmd != kMpuReset) {
    // In UART mode the interface acknowledges nothing but a reset. The acknowledge is not
    // waited for, yet counted as the time-out it would be: receive counts its tries by it.
    if (cmd != kMpuUartMode) MpuTimeout(t, 0);
    return;
  }
  if (cmd == kMpuReset) t.midi.UartMode = false;
  // Whatever else is waiting before the acknowledge is consumed and lost. The wait as a whole
  // is bounded, so that a stream of other input cannot hold a command up.
  Clock& clock = t.p.clock;
  const std::int64_t until =
      clock.NowMicros() + static_cast<std::int64_t>(t.midi.PollLimit) * kPollMicros;
  while (MpuReadData(t) != kMpuAck && !t.midi.MidiTimedOut) {
    if (clock.NowMicros() > until) {
      MpuTimeout(t, 0);
      break;
    }
  }
}

std::optional<std::uint8_t> MpuPollData(Talvo& t) {
  if ((t.p.ports.In(kMpuStatusPort) & kMpuInputEmpty) != 0) return std::nullopt;
  return t.p.ports.In(kMpuDataPort);
}

std::uint8_t MpuReadData(Talvo& t) {
  t.midi.MidiTimedOut = false;
  if (!WaitStatusClear(t, kMpuInputEmpty)) {
    MpuTimeout(t, 0);
    return 0;
  }
  return t.p.ports.In(kMpuDataPort);
}

namespace {

// The bytes of one message after its announcement. Once a byte has run into its time-out the
// interface is not taking bytes: the rest are written at once, without waiting or beeping,
// yet each is counted as the time-out it would have been. Without an interface a 275-byte
// dump then costs one time-out instead of a minute of them.
bool SendMessage(Talvo& t, std::uint8_t announcement, std::span<const std::uint8_t> bytes) {
  const std::uint16_t errorsBefore = t.midi.MidiErrorCount;
  MpuCommand(t, announcement);
  bool stuck = false;
  for (std::uint8_t b : bytes) {
    if (!stuck) {
      MpuSendData(t, b);
      stuck = t.midi.MidiTimedOut;
      continue;
    }
    t.midi.MidiTimedOut = true;
    ++t.midi.MidiErrorCount;
    t.p.ports.Out(kMpuDataPort, b);
  }
  return t.midi.MidiErrorCount == errorsBefore;
}

}  // namespace

bool MpuSendSystem(Talvo& t, std::span<const std::uint8_t> bytes) {
  return SendMessage(t, kMpuWantSystem, bytes);
}

bool MpuSendChannel(Talvo& t, std::span<const std::uint8_t> bytes) {
  return SendMessage(t, kMpuWantChannel, bytes);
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
