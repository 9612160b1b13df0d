// State of the MIDI link shared by the driver, the messages, receive and audition.
#pragma once

#include <cstdint>

namespace talvo {

struct MidiState {
  bool MidiTimedOut = false;
  std::uint16_t MidiErrorCount = 0;
  int PollLimit = 1000;                       // in status polls; see the driver for their time
  bool UartMode = false;                      // set by 3Fh, cleared by the reset FFh
  bool LastRequestUnanswered = false;         // the last receive got no answer at all
  std::uint8_t ProgramChangeStatus = 0xC0;    // C0h + MidiChannel - 1
  int DefaultReceivePatch = 0;                // noted by the main loop before every key
  int AuditionNote = 60, AuditionVelocity = 90, AuditionDuration = 250;
};

}  // namespace talvo
