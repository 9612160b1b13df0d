// Every message put on the MIDI wire, byte for byte, and the two send commands of the main
// screen (Send Patch and the Send menu). System Exclusive and system common messages are
// announced with DFh, channel messages with D0h.
#pragma once

#include <cstdint>
#include <vector>

#include "model/library.h"

namespace talvo {

struct Talvo;

using MidiMessage = std::vector<std::uint8_t>;

// The bytes of each message, for the senders below and for tests.
MidiMessage PatchModeSelectMessage();
MidiMessage SplitModeSelectMessage();
MidiMessage DumpRequestMessage(int type, int number);
MidiMessage BankSelectLockMessage(int bank);
MidiMessage BankUnlockMessage();
MidiMessage GroupModeSetMessage(int units, int unit);

void SendPatchModeSelect(Talvo& t);
void SendSplitModeSelect(Talvo& t);
// The tune request (F6 F7), then the falling tune sweep and a notice of it.
void SendTuneRequest(Talvo& t);
void SendProgramChange(Talvo& t, int program);
// What drawing the main screen's selection sends: a program change for the selected patch
// when program changes are enabled in the settings.
void SendSelectedProgram(Talvo& t, int program);
// type 0 everything, 1 one patch, 2 one split, 3 master data.
void SendDumpRequest(Talvo& t, int type, int number);
// True when the interface took the message.
bool SendBankSelectLock(Talvo& t, int bank);
void SendBankUnlock(Talvo& t);
void SendGroupModeSet(Talvo& t, int units, int unit);
void SendNoteOn(Talvo& t, int note, int velocity);
void SendNoteOff(Talvo& t, int note);  // a note on with velocity 0

// The size of the master dump held in the master area: 351 bytes when its format byte is 3
// (Matrix-1000), else 479 (Matrix-6).
std::size_t MasterDumpSize(const BankImage& bank);
// Sends the master dump held in the master area of EditBank, as stored.
void SendMasterDump(Talvo& t);

// Send Patch: PatchBuffer as it stands, then the completion tone, or the communications
// error box when the interface did not take it. True when it went out.
bool SendPatch(Talvo& t);
// The same with a notice when it went out ("Patch 05 sent"), for the screens' S and F4 keys.
void SendPatchAndTell(Talvo& t);
// The Send menu: all patches, all splits, the master dump, or all patches and splits; a
// notice says what went out, or where a series stopped.
void SendMenu(Talvo& t);

// The pause after each dump of a series, so that the instrument can file it: a Matrix-6
// needs 20 ms after a message, a Matrix-1000 at least 10 ms.
inline constexpr unsigned kPauseAfterDumpMs = 21;  // 20 ms plus the bytes still on the wire

}  // namespace talvo
