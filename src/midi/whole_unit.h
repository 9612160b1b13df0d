// Whole-unit backup, verify and restore, for the command line and the editor alike: asking the
// unit which it is (the device inquiry), the one table of gaps each model and firmware needs,
// reading a whole bank (Set Bank, request everything, wait for the master that ends the
// answer), and the Unlock that leaves a Matrix-1000 as it was found on every way out. The
// wire and what the user sees come in through two small interfaces, so neither front end is
// known here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/library.h"
#include "model/sysex_file.h"

namespace talvo {

using Bytes = std::vector<std::uint8_t>;

// How long a unit needs after each message before it takes the next, in ms. Matrix-6: it
// files a received dump in 20 ms. Matrix-1000 from firmware 1.20: 10 ms. Stock 1.1x firmware
// cannot keep up with dumps that fast; it is given a safe 30 ms.
struct UnitTiming {
  const char* model;     // "m6" or "m1000"
  const char* firmware;  // a version prefix ("1.1": 1.10 to 1.19), "" for any
  int gapMs;             // after every message: a dump, a program change, a Set Bank
};
inline constexpr UnitTiming kUnitTimings[] = {
    {"m6", "", 20},
    {"m1000", "1.1", 30},
    {"m1000", "", 10},
};

struct Unit {
  bool m1000 = false;
  bool answered = false;   // it answered the inquiry
  std::string firmware;    // as the answer names it; empty when unknown
  int gapMs = 20;          // from kUnitTimings, or the interval asked for
};

// How a command paces itself and how long it waits.
struct UnitPacing {
  int intervalMs = -1;  // -1: the table's gap for the unit
  double timeoutSeconds = 5;
};

// The cable to the unit, as a front end provides it.
class UnitWire {
 public:
  virtual ~UnitWire() = default;
  // Puts a message on the wire no faster than MIDI carries it; returns when it has left.
  virtual void Send(std::span<const std::uint8_t> message) = 0;
  // A byte that has arrived, if one has; never waits.
  virtual std::optional<std::uint8_t> Receive() = 0;
  // Why the port cannot be used any more ("" while it can).
  virtual std::string LostBecause() = 0;
  // True once the user asked to stop (Esc, a signal): the command stops between dumps.
  virtual bool StopAsked() = 0;
  virtual std::int64_t NowMicros() = 0;
  virtual void SleepMicros(std::int64_t micros) = 0;
  // Until a byte may have arrived or untilMicros has come, whichever is first. A wire that
  // cannot block on its input waits a millisecond.
  virtual void WaitForInput(std::int64_t /*untilMicros*/) { SleepMicros(1000); }
};

// A link to the unit for one command: the wire, what the unit is, and the Unlock owed.
class UnitLink {
 public:
  UnitLink(UnitWire& wire, const UnitPacing& pacing) : wire_(wire), pacing_(pacing) {}
  // Sends the Unlock a Set Bank has left owing.
  ~UnitLink();
  UnitLink(const UnitLink&) = delete;
  UnitLink& operator=(const UnitLink&) = delete;

  // Asks the device inquiry and chooses the gap.
  const Unit& Identify();
  const Unit& GetUnit() const { return unit_; }

  // Sends one message and waits the unit's gap after it has left the wire.
  void Send(std::span<const std::uint8_t> message);
  // Matrix-1000: Set Bank (which also locks it until the Unlock).
  void SelectBank(int bank);
  void Unlock();
  bool Locked() const { return locked_; }

  // Requests everything and collects the answer up to the master that ends it. progress:
  // called with the patches received so far. False on a time-out, a stop, a lost port or an
  // answer not whole (the reason in Failure()); out then holds what came.
  bool ReadBank(SysExImport& out, std::vector<Bytes>& messages,
                const std::function<void(int)>& progress);
  const std::string& Failure() const { return failure_; }
  bool Stopped() const { return failure_ == "stopped"; }

  UnitWire& Wire() { return wire_; }

 private:
  UnitWire& wire_;
  const UnitPacing& pacing_;
  Unit unit_;
  bool locked_ = false;
  std::string failure_;
};

// "a Matrix-1000, firmware 1.20; 10 ms after each message", or what is assumed without an answer.
std::string UnitDescription(const Unit& unit);

// What a command shows and writes, as a front end does it.
class UnitFront {
 public:
  virtual ~UnitFront() = default;
  // A message of its own (the command line: "talvo backup: TEXT" on stderr).
  virtual void Note(const std::string& text) = 0;
  // One slot of a list (a patch that differs, one not equal after a restore).
  virtual void Listed(const std::string& line) = 0;
  // How far a transfer has come: bank, patch done in it, seconds left (negative: unknown).
  virtual void Progress(int bank, int patch, double secondsLeft) = 0;
  // The bank's part of the progress has ended.
  virtual void ProgressDone() {}
  // Writes through the one safe write; false when it could not (the front end said why).
  virtual bool WriteLibrary(const std::string& path, const BankImage& image) = 0;
  virtual bool WriteMaster(const std::string& path, const BankImage& image) = 0;
  virtual bool WriteStream(const std::string& path, const Bytes& bytes) = 0;
};

// A patch dump's slot of a library image, as bytes.
Bytes PatchOf(const BankImage& image, int slot);
// Its name, as the editor shows it.
std::string PatchNameOf(const BankImage& image, int slot);
// "BANK3.TAV" under dir.
std::string BankFile(const std::string& dir, int bank);
// Seconds the unit takes to send a bank with its gaps: for "time left".
double BankSeconds(const Unit& unit);
// A bank file a backup finished before: a library the editor would load, all 100 patches in it.
bool HaveBank(const std::string& path, BankImage& image);
// BEFORE-BANK1-20260101-120000.TAV in dir, at the local time now.
std::string DatedBackupName(const std::string& dir, int bank);

// Each returns the exit status the command line gives: 0 on full success, 1 when a slot
// differs or the transfer failed, 2 when the request was refused before anything was sent.

// The whole unit into dir: BANK0.TAV ... BANK9.TAV (a Matrix-6: BANK0.TAV), MASTER.TVM and
// UNIT.syx. resume: only the banks whose file is not yet there.
int BackupUnit(UnitWire& wire, const UnitPacing& pacing, UnitFront& front,
               const std::string& dir, bool resume);

// Libraries by the bank each is compared with.
struct BankLibrary {
  int bank;
  BankImage image;
};
int VerifyUnit(UnitWire& wire, const UnitPacing& pacing, UnitFront& front,
               const std::vector<BankLibrary>& libraries);

// A Matrix-1000's banks 2-9 are ROM: true (and says so) for one of them.
bool RefuseRomBank(int bank, UnitFront& front);
// Sends library into bank (0 or 1; -1 when none was given: a Matrix-6) after saving what it
// overwrites into a dated backup in backupDir, then reads it back and compares.
// changed: only the patches that differ from the unit's are sent.
int RestoreUnit(UnitWire& wire, const UnitPacing& pacing, UnitFront& front,
                const BankImage& library, int bank, const std::string& backupDir, bool changed);

}  // namespace talvo
