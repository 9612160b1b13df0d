// What `talvo backup`, `verify` and `restore` share: asking the unit which it is (the device
// inquiry), the one table of gaps each model and firmware needs, reading a whole bank (Set
// Bank, request everything, wait for the master that ends the answer), and the Unlock that
// leaves a Matrix-1000 as it was found on every way out.
#pragma once

#include <CLI/CLI.hpp>

#include <atomic>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "app/sysex_cli.h"
#include "model/sysex_file.h"

namespace talvo {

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
  int gapMs = 20;          // from kUnitTimings, or --interval
};

// The options every whole-unit command takes.
struct UnitArgs {
  std::string port;
  int intervalMs = -1;  // -1: the table's gap for the unit
  double timeoutSeconds = 5;
};
void UnitOptions(CLI::App& sub, UnitArgs& a);

// Set by SIGINT/SIGTERM while a whole-unit command runs; it stops between dumps.
extern std::atomic<bool> gUnitStop;
// Catches Ctrl-C (and SIGTERM, SIGHUP) for as long as it lives, so that the unit is unlocked.
class StopOnSignal {
 public:
  StopOnSignal();
  ~StopOnSignal();
};

// A link to the unit for one command: the port, what the unit is, and the Unlock owed.
class UnitLink {
 public:
  UnitLink(CliPort& port, const UnitArgs& args, const char* command)
      : port_(port), args_(args), command_(command) {}
  // Sends the Unlock a Set Bank has left owing.
  ~UnitLink();
  UnitLink(const UnitLink&) = delete;
  UnitLink& operator=(const UnitLink&) = delete;

  // Asks the device inquiry and says what answered; chooses the gap.
  const Unit& Identify();
  const Unit& GetUnit() const { return unit_; }

  // Sends one message and waits the unit's gap after it has left the wire.
  void Send(std::span<const std::uint8_t> message);
  // Matrix-1000: Set Bank (which also locks it until the Unlock).
  void SelectBank(int bank);
  void Unlock();

  // Requests everything and collects the answer up to the master that ends it. progress:
  // called with the patches received so far. False (with the reason on stderr) on a time-out,
  // a stop, a lost port or an answer not whole; out then holds what came.
  bool ReadBank(SysExImport& out, std::vector<Bytes>& messages,
                const std::function<void(int)>& progress);
  // Why the last ReadBank failed.
  const std::string& Failure() const { return failure_; }

  CliPort& Port() { return port_; }

 private:
  CliPort& port_;
  const UnitArgs& args_;
  const char* command_;
  Unit unit_;
  bool locked_ = false;
  std::string failure_;
};

// A patch dump's slot of a library image, as bytes.
Bytes PatchOf(const BankImage& image, int slot);
// Its name, as the editor shows it.
std::string PatchNameOf(const BankImage& image, int slot);
// "BANK3.TAV" under dir.
std::string BankFile(const std::string& dir, int bank);
// Seconds the unit takes to send a bank of `patches` with its gaps: for "time left".
double BankSeconds(const Unit& unit);

}  // namespace talvo
