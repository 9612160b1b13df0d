#include "midi/mpu_driver.h"

#include "platform/mpu401.h"
#include "talvo.h"

namespace talvo {
namespace {

// Polls the status port until `bit` reads clear; false when PollLimit polls' worth of time
// went by first. Each failed poll waits a poll's time, so on the fake clock of the tests a
// time-out is exactly PollLimit + 1 polls, and on a real clock it lasts its stated time. On a
// real clock the interface waits for the bit itself (for its output to free, for input to
// arrive) instead of being asked every 20 us: a transfer then costs the processor little.
bool WaitStatusClear(MidiContext& c, std::uint8_t bit) {
  Clock& clock = c.clock;
  const std::int64_t start = clock.NowMicros();
  const std::int64_t limit = static_cast<std::int64_t>(c.midi.PollLimit) * kPollMicros;
  for (;;) {
    if ((c.ports.In(kMpuStatusPort) & bit) == 0) return true;
    if (!c.ports.Await(bit, start + limit + 1)) clock.SleepMicros(kPollMicros);
    if (clock.NowMicros() - start > limit) return false;
  }
}

}  // namespace

void MpuTimeout(MidiContext& c, std::uint8_t b) {
  c.midi.MidiTimedOut = true;
  ++c.midi.MidiErrorCount;
  if (b != 0) c.feedback.Tone(5000, 100, 100);
}

void MpuSendData(MidiContext& c, std::uint8_t b) {
  c.midi.MidiTimedOut = false;
  if (!WaitStatusClear(c, kMpuOutputBusy)) MpuTimeout(c, b);
  c.ports.Out(kMpuDataPort, b);  // written even after a time-out
}

void MpuCommand(MidiContext& c, std::uint8_t cmd) {
  c.midi.MidiTimedOut = false;
  if (WaitStatusClear(c, kMpuOutputBusy))
    c.ports.Out(kMpuStatusPort, cmd);
  else
    MpuTimeout(c, cmd);
  if (cmd == kMpuUartMode) c.midi.UartMode = true;
  if (c.midi.UartMode && cmd != kMpuReset) {
    // In UART mode the interface acknowledges nothing but a reset. The acknowledge is not
    // waited for, yet counted as the time-out it would be: receive counts its tries by it.
    if (cmd != kMpuUartMode) MpuTimeout(c, 0);
    return;
  }
  if (cmd == kMpuReset) c.midi.UartMode = false;
  // Whatever else is waiting before the acknowledge is consumed and lost. The wait as a whole
  // is bounded, so that a stream of other input cannot hold a command up.
  Clock& clock = c.clock;
  const std::int64_t until =
      clock.NowMicros() + static_cast<std::int64_t>(c.midi.PollLimit) * kPollMicros;
  while (MpuReadData(c) != kMpuAck && !c.midi.MidiTimedOut) {
    if (clock.NowMicros() > until) {
      MpuTimeout(c, 0);
      break;
    }
  }
}

void MpuAwaitData(MidiContext& c, std::int64_t untilMicros) {
  if (!c.ports.Await(kMpuInputEmpty, untilMicros)) c.clock.SleepMicros(kPollMicros);
}

std::optional<std::uint8_t> MpuPollData(MidiContext& c) {
  if ((c.ports.In(kMpuStatusPort) & kMpuInputEmpty) != 0) return std::nullopt;
  return c.ports.In(kMpuDataPort);
}

std::uint8_t MpuReadData(MidiContext& c) {
  c.midi.MidiTimedOut = false;
  if (!WaitStatusClear(c, kMpuInputEmpty)) {
    MpuTimeout(c, 0);
    return 0;
  }
  return c.ports.In(kMpuDataPort);
}

namespace {

// The bytes of one message after its announcement. Once a byte has run into its time-out the
// interface is not taking bytes: the rest are written at once, without waiting or beeping,
// yet each is counted as the time-out it would have been. Without an interface a 275-byte
// dump then costs one time-out instead of a minute of them.
bool SendMessage(MidiContext& c, std::uint8_t announcement, std::span<const std::uint8_t> bytes) {
  const std::uint16_t errorsBefore = c.midi.MidiErrorCount;
  MpuCommand(c, announcement);
  bool stuck = false;
  for (std::uint8_t b : bytes) {
    if (!stuck) {
      MpuSendData(c, b);
      stuck = c.midi.MidiTimedOut;
      continue;
    }
    c.midi.MidiTimedOut = true;
    ++c.midi.MidiErrorCount;
    c.ports.Out(kMpuDataPort, b);
  }
  if (!stuck)
    c.ports.AwaitTaken(c.clock.NowMicros() +
                       static_cast<std::int64_t>(c.midi.PollLimit) * kPollMicros);
  return c.midi.MidiErrorCount == errorsBefore;
}

}  // namespace

bool MpuSendSystem(MidiContext& c, std::span<const std::uint8_t> bytes) {
  return SendMessage(c, kMpuWantSystem, bytes);
}

bool MpuSendChannel(MidiContext& c, std::span<const std::uint8_t> bytes) {
  return SendMessage(c, kMpuWantChannel, bytes);
}

void MpuDrain(MidiContext& c) {
  do {
    MpuReadData(c);
  } while (!c.midi.MidiTimedOut);
}

void MpuResetInterface(MidiContext& c) {
  do {
    MpuCommand(c, kMpuReset);
    MpuCommand(c, kMpuSysexToHost);
  } while (c.midi.MidiTimedOut && c.midi.MidiErrorCount < 7);
  if (c.midi.MidiErrorCount > 6) c.feedback.ShowMidiError();
}

void MpuInit(MidiContext& c) {
  MpuDrain(c);
  MpuResetInterface(c);
}

void MpuEndReceive(MidiContext& c, bool midiThru) {
  c.feedback.ShowWorking();
  c.clock.Delay(0);  // presents the box: nothing else waits for a key or a delay here
  MpuCommand(c, kMpuReset);
  MpuCommand(c, midiThru ? kMpuThruOn : kMpuThruOff);
  c.feedback.CloseWorking();
}

// The editor's forms.
void MpuSendData(Talvo& t, std::uint8_t b) { MpuSendData(EditorMidi(t).Context(), b); }
void MpuCommand(Talvo& t, std::uint8_t cmd) { MpuCommand(EditorMidi(t).Context(), cmd); }
std::uint8_t MpuReadData(Talvo& t) { return MpuReadData(EditorMidi(t).Context()); }
void MpuTimeout(Talvo& t, std::uint8_t b) { MpuTimeout(EditorMidi(t).Context(), b); }
std::optional<std::uint8_t> MpuPollData(Talvo& t) { return MpuPollData(EditorMidi(t).Context()); }
bool MpuSendSystem(Talvo& t, std::span<const std::uint8_t> bytes) {
  return MpuSendSystem(EditorMidi(t).Context(), bytes);
}
bool MpuSendChannel(Talvo& t, std::span<const std::uint8_t> bytes) {
  return MpuSendChannel(EditorMidi(t).Context(), bytes);
}
void MpuDrain(Talvo& t) { MpuDrain(EditorMidi(t).Context()); }
void MpuInit(Talvo& t) { MpuInit(EditorMidi(t).Context()); }
void MpuResetInterface(Talvo& t) { MpuResetInterface(EditorMidi(t).Context()); }
void MpuEndReceive(Talvo& t) { MpuEndReceive(EditorMidi(t).Context(), t.Settings.MidiThru); }

}  // namespace talvo
