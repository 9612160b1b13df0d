// A simulated Oberheim Matrix-6 or Matrix-1000 on the far side of the MIDI cable: it keeps
// the instrument's memory, answers dump requests of every type at wire speed with the
// instrument's pauses, stores the dumps it receives, and follows program changes, mode select,
// bank select and lock, unlock and group mode. Faults can be switched on to test the receiver.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/sysex.h"
#include "platform/midi_transport.h"

namespace talvo::sim {

enum class Model : std::uint8_t { Matrix1000, Matrix6 };

using Bytes = std::vector<std::uint8_t>;

// The Matrix-1000's firmware, as its device inquiry names it. Stock 1.1x firmware files a
// received dump more slowly than 1.20 does, and loses one that arrives too soon after it.
enum class Firmware : std::uint8_t { V111, V120 };
// "1.11" or "1.20" (also without the dot); nullopt for another.
std::optional<Firmware> FirmwareByName(const std::string& text);
const char* FirmwareName(Firmware f);

// How an instrument paces itself. All in microseconds.
struct InstrumentTiming {
  std::int64_t AnswerDelay;      // from the end of a request to the first byte of the answer
  std::int64_t GapAfterPatch;    // between the patch dumps of an answer to "everything"
  std::int64_t GapAfterSplit;    // between its split dumps
  std::int64_t GapBeforeMaster;  // before its master dump
  std::int64_t StoreTime;        // deaf after storing a received dump
};
InstrumentTiming TimingOf(Model model, Firmware firmware = Firmware::V120);

struct Faults {
  bool Silent = false;           // answers no request at all
  bool Truncated = false;        // the answer's last dump lacks one byte from its middle
  bool WrongLastByte = false;    // the answer's last dump ends in 00h instead of F7h
  int LeadingShortMessage = 0;   // 5 or 6: a message of that length (F0h ... F7h) comes first
  bool ActiveSensing = false;    // an FEh in the middle of every dump of the answer
  int StopAfterBytes = -1;       // the answer breaks off after this many bytes
  bool Matrix6SpareMessage = false;  // "everything" has a 275-byte message after the patches
  bool BadChecksum = false;      // the answer's last dump carries a wrong checksum
  // A keyboard on the same cable: a note message every NoteFlood us (0: none) until FloodUntil
  // (us on the clock of the far side), between messages of the answer and while it is silent.
  std::int64_t NoteFlood = 0;
  std::int64_t FloodUntil = 0;
  bool FloodSysEx = false;  // the flood is of another maker's System Exclusive, not of notes
  // Answers only this many dump requests, then no more (a unit switched off, a port gone);
  // -1: every request.
  int AnswerRequests = -1;
};

struct SimStats {
  int Requests = 0;  // dump requests answered (or, when silent, ignored)
  int Stored = 0;    // dumps stored into memory
  int Rejected = 0;  // dumps refused: wrong length, checksum, number or model, protected
  int Protected = 0;  // of those, patch dumps refused under Memory Protect
  int Lost = 0;      // messages that began while the instrument was still storing
  int Notes = 0;     // note-on messages with a velocity
};

class MatrixSimulator final : public MidiTransport {
 public:
  static constexpr std::size_t kLongestMessage = 1025;  // this long is noise, not a dump

  explicit MatrixSimulator(Model model, Firmware firmware = Firmware::V120);

  // MIDI into the instrument, and what it sends back.
  void Send(std::uint8_t byte, std::int64_t micros) override;
  std::optional<std::uint8_t> Receive(std::int64_t micros) override;
  std::string Describe() const override;

  Model GetModel() const { return model_; }
  Firmware GetFirmware() const { return firmware_; }
  // A real Matrix-1000 keeps no patch names: a patch stored comes back named "BNKb: nn". On
  // by default, as the unit; off, a stored patch comes back as it was sent.
  void SetNameless(bool nameless);
  // Memory Protect, as the master's byte that holds it says: while on, a Matrix-1000 refuses
  // to store a patch dump (the slot keeps what it held); a master dump still turns it off.
  bool MemoryProtected() const;
  // Sets that byte of the master (a Matrix-1000 only), as the unit's front panel does.
  void SetMemoryProtect(bool on);
  void SetFaults(const Faults& faults);
  SimStats Stats() const;

  // Memory, as the dumps the instrument would send (number byte = slot).
  Bytes Patch(int number) const;  // Matrix-1000: of the current bank
  Bytes PatchInBank(int bank, int number) const;
  Bytes Split(int number) const;
  Bytes Master() const;
  // Puts a dump into memory as the factory would, ROM banks included (number byte = slot).
  void SetPatchInBank(int bank, int number, const Bytes& dump);
  // Loads memory from a .syx file (any sequence of dumps) or a 30404-byte .TAV library.
  bool Load(const std::string& path, std::string& error);

  // The messages the instrument sends for a request, before faults.
  std::vector<Bytes> AnswerTo(int type, int number) const;
  // The next request is answered with these bytes, cut into messages and paced like the
  // instrument's own answer (faults still apply). For replaying a capture of a real unit.
  void ReplayNextAnswer(const Bytes& stream);
  // True while answer bytes are still on their way.
  bool Answering() const;

  int Program() const;
  int Bank() const;
  bool BankLocked() const;
  int Mode() const;  // last mode select: 1 patch, 2 split (0 before any)
  int GroupUnits() const;
  int GroupUnit() const;
  int Channel() const { return channel_; }  // 1..16; program changes and notes listen here

 private:
  void Handle(const Bytes& message, std::int64_t micros);
  void Answer(int type, int number, std::int64_t micros);
  std::vector<Bytes> AnswerLocked(int type, int number) const;
  std::vector<Bytes> ApplyFaults(std::vector<Bytes> messages) const;
  std::int64_t GapAfter(const Bytes& message) const;
  bool StoreLocked(const Bytes& message);
  bool MemoryProtectedLocked() const;
  Bytes PatchLocked(int bank, int number) const;

  const Model model_;
  const Firmware firmware_;
  const InstrumentTiming timing_;
  mutable std::mutex mutex_;
  Faults faults_;
  SimStats stats_;

  // Memory: raw dumps as stored. The Matrix-6 uses bank 0 only.
  std::array<std::array<Bytes, 100>, 10> banks_;
  std::array<Bytes, 50> splits_;
  Bytes master_;
  int program_ = 0, bank_ = 0, mode_ = 0, groupUnits_ = 0, groupUnit_ = 0;
  bool bankLocked_ = false;
  bool nameless_ = true;
  int channel_ = 1;

  // MIDI In parsing.
  MessageSplitter incoming_{kLongestMessage};
  bool missing_ = false;  // the open System Exclusive began while the instrument was filing
  std::int64_t busyUntil_ = 0;

  // MIDI Out: each byte with the time its last bit arrives.
  std::deque<std::pair<std::int64_t, std::uint8_t>> outgoing_;
  std::deque<std::uint8_t> flood_;  // the note message under way
  std::int64_t nextFlood_ = 0;
  bool floodNoteOn_ = false;
  std::int64_t outFreeAt_ = 0;
  std::optional<Bytes> replay_;
};

// A byte stream cut into messages as the splitter of model/sysex.h cuts it, each message as it
// stood in the stream (a real-time byte inside it stays), for sending it on as it came.
std::vector<Bytes> SplitMessages(const Bytes& stream);

}  // namespace talvo::sim
