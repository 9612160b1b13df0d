// The driver of the MIDI interface: polled byte transfers on the two ports with a time-out,
// the time-out flag and error count the callers test, and the interface's start-up, reset and
// drain. A poll limit is a time: one poll stands for 20 us, so 1000 polls last 20 ms and
// 30000 last 600 ms whatever the machine, and a missing interface is found within a second.
// It needs only a MidiContext (ports, clock, MidiState, feedback), so it runs without a Talvo.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "midi/midi_context.h"

namespace talvo {

struct Talvo;

inline constexpr std::int64_t kPollMicros = 20;
inline constexpr int kNormalPollLimit = 1000;
inline constexpr int kReceivePollLimit = 30000;

inline constexpr std::uint8_t kMpuReset = 0xFF, kMpuSysexToHost = 0x97, kMpuUartMode = 0x3F,
                              kMpuWantSystem = 0xDF, kMpuWantChannel = 0xD0,
                              kMpuThruOff = 0x88, kMpuThruOn = 0x89;

// Every procedure works on a MidiContext; the Talvo& form of each makes the editor's context
// (EditorMidi) and forwards, so the editor's screens call them as they always have.
void MpuSendData(MidiContext& c, std::uint8_t b);
void MpuCommand(MidiContext& c, std::uint8_t cmd);
// One byte with time-out; 0 when none came.
std::uint8_t MpuReadData(MidiContext& c);
// Notes a time-out: the flag, the count, and for a byte other than 0 the beep.
void MpuTimeout(MidiContext& c, std::uint8_t b);
// The byte waiting at the interface, if one is; never waits and never counts a time-out.
std::optional<std::uint8_t> MpuPollData(MidiContext& c);
// Between two polls for input: one poll's time, or on a real clock a wait for input to arrive
// that ends by untilMicros at the latest.
void MpuAwaitData(MidiContext& c, std::int64_t untilMicros);
// One message after its announcement (DFh, D0h). Every byte is written; after the first byte
// that times out the rest go without waiting or beeping (each still counts as a time-out).
// True when the interface took the whole message with no time-out.
bool MpuSendSystem(MidiContext& c, std::span<const std::uint8_t> bytes);
bool MpuSendChannel(MidiContext& c, std::span<const std::uint8_t> bytes);
void MpuDrain(MidiContext& c);

// Start-up: drain, then the reset loop (MpuResetInterface).
void MpuInit(MidiContext& c);
// Reset (FFh) and System Exclusive to host (97h), repeated while the interface does not
// answer and fewer than seven time-outs have been counted; then the error box if more than six.
void MpuResetInterface(MidiContext& c);
// The end of every receive: the Working box over a reset and MIDI thru on or off.
void MpuEndReceive(MidiContext& c, bool midiThru);

void MpuSendData(Talvo& t, std::uint8_t b);
void MpuCommand(Talvo& t, std::uint8_t cmd);
std::uint8_t MpuReadData(Talvo& t);
void MpuTimeout(Talvo& t, std::uint8_t b);
std::optional<std::uint8_t> MpuPollData(Talvo& t);
bool MpuSendSystem(Talvo& t, std::span<const std::uint8_t> bytes);
bool MpuSendChannel(Talvo& t, std::span<const std::uint8_t> bytes);
void MpuDrain(Talvo& t);
void MpuInit(Talvo& t);
void MpuResetInterface(Talvo& t);
// MIDI thru as the settings say.
void MpuEndReceive(Talvo& t);

}  // namespace talvo
