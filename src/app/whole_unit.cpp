// The device inquiry, the gaps and the bank reading of the whole-unit commands (contract in
// app/whole_unit.h).
#include "app/whole_unit.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "midi/messages.h"
#include "model/sysex.h"

namespace talvo {

std::atomic<bool> gUnitStop{false};

namespace {

void OnStopSignal(int) { gUnitStop = true; }

using Handler = void (*)(int);
Handler savedInt, savedTerm, savedHup;

}  // namespace

StopOnSignal::StopOnSignal() {
  gUnitStop = false;
  savedInt = std::signal(SIGINT, OnStopSignal);
  savedTerm = std::signal(SIGTERM, OnStopSignal);
  savedHup = std::signal(SIGHUP, OnStopSignal);
}

StopOnSignal::~StopOnSignal() {
  std::signal(SIGINT, savedInt);
  std::signal(SIGTERM, savedTerm);
  std::signal(SIGHUP, savedHup);
}

void UnitOptions(CLI::App& sub, UnitArgs& a) {
  sub.add_option("--midi", a.port, "MIDI port (part of its name), sim or sim-m6")
      ->envname("TALVO_MIDI")
      ->required();
  sub.add_option("--interval", a.intervalMs,
                 "Pause in ms after each message (default: what the unit needs: Matrix-6 20, "
                 "Matrix-1000 10, firmware 1.1x 30)")
      ->check(CLI::Range(0, 60000));
  sub.add_option("--timeout", a.timeoutSeconds,
                 "Seconds to wait for an answer and inside it (default 5)");
}

UnitLink::~UnitLink() {
  if (locked_) Unlock();
}

const Unit& UnitLink::Identify() {
  SendMessage(port_, kDeviceInquiry);
  MessageSplitter splitter;
  const std::int64_t start = port_.clock->NowMicros();
  while (!unit_.answered && port_.clock->NowMicros() - start < 1000000) {
    while (auto b = port_.transport->Receive(port_.clock->NowMicros())) splitter.Feed(*b);
    while (auto m = splitter.Take())
      if (m->end == MessageEnd::Complete && IsOberheimIdentityReply(m->bytes)) {
        unit_.answered = unit_.m1000 = true;
        unit_.firmware = FirmwareOfIdentityReply(m->bytes);
      }
    if (!unit_.answered) WaitForInput(port_, start + 1000000);
  }
  const char* model = unit_.m1000 ? "m1000" : "m6";
  for (const UnitTiming& t : kUnitTimings)
    if (std::string(t.model) == model && unit_.firmware.starts_with(t.firmware)) {
      unit_.gapMs = t.gapMs;
      break;
    }
  if (args_.intervalMs >= 0) unit_.gapMs = args_.intervalMs;
  if (unit_.answered)
    std::fprintf(stderr, "talvo %s: a Matrix-1000, firmware %s; %d ms after each message\n",
                 command_, unit_.firmware.empty() ? "unknown" : unit_.firmware.c_str(),
                 unit_.gapMs);
  else
    std::fprintf(stderr, "talvo %s: no answer to the device inquiry: a Matrix-6 is assumed; "
                 "%d ms after each message\n", command_, unit_.gapMs);
  return unit_;
}

void UnitLink::Send(std::span<const std::uint8_t> message) {
  SendMessage(port_, message);
  port_.clock->SleepMicros(static_cast<std::int64_t>(unit_.gapMs) * 1000);
}

void UnitLink::SelectBank(int bank) {
  // The Set Bank also locks the bank (the unit's display marks it) until an Unlock.
  locked_ = true;
  Send(BankSelectLockMessage(bank));
}

void UnitLink::Unlock() {
  locked_ = false;
  Send(BankUnlockMessage());
}

bool UnitLink::ReadBank(SysExImport& out, std::vector<Bytes>& messages,
                        const std::function<void(int)>& progress) {
  failure_.clear();
  messages.clear();
  Send(DumpRequestMessage(0, 0));
  Bytes stream;
  MessageSplitter splitter;
  const auto timeout = static_cast<std::int64_t>(args_.timeoutSeconds * 1e6);
  std::int64_t last = port_.clock->NowMicros();
  bool ended = false;
  int patches = 0;
  while (!ended) {
    if (gUnitStop) {
      failure_ = "stopped";
      break;
    }
    if (const std::string error = port_.transport->LastError(); !error.empty()) {
      failure_ = error;
      break;
    }
    const std::int64_t now = port_.clock->NowMicros();
    bool got = false;
    while (auto b = port_.transport->Receive(now)) {
      stream.push_back(*b);
      splitter.Feed(*b);
      got = true;
    }
    while (auto m = splitter.Take()) {
      if (!m->IsSysEx() || m->end != MessageEnd::Complete || !HasMatrixHeader(m->bytes)) continue;
      if (m->bytes.size() > 3 && m->bytes[3] == kOpPatch && progress) progress(++patches);
      // The master is the last message of the answer to "everything".
      if (m->bytes.size() > 3 && m->bytes[3] == kOpMaster) ended = true;
      messages.push_back(m->bytes);
    }
    if (got) last = now;
    if (ended) break;
    if (now - last > timeout) {
      failure_ = stream.empty() ? "no answer" : "the answer broke off";
      break;
    }
    // Woken by the next byte; a stop (a signal) is seen within 50 ms.
    WaitForInput(port_, std::min(now + 50000, last + timeout + 1));
  }
  out = ReadSysExFile(stream);
  if (failure_.empty()) {
    const bool whole = out.PatchCount() == kPatchCount && out.MasterPlaced &&
                       (unit_.m1000 || out.SplitCount() == kSplitCount) && !out.Damaged();
    if (!whole) failure_ = "the answer was not whole";
  }
  // The answer's end is the unit's last message: it has its gap before the next request.
  port_.clock->SleepMicros(static_cast<std::int64_t>(unit_.gapMs) * 1000);
  return failure_.empty();
}

Bytes PatchOf(const BankImage& image, int slot) {
  const auto at = image.begin() + static_cast<long>(PatchOffset(slot));
  return Bytes(at, at + static_cast<long>(kPatchDumpSize));
}

std::string PatchNameOf(const BankImage& image, int slot) {
  if (image[PatchOffset(slot)] != kSysExStart) return "(empty)";
  std::uint8_t name[kPatchNameLength];
  DecodeName(std::span(image).subspan(PatchOffset(slot) + kDumpNameOffset, 2 * kPatchNameLength),
             name);
  return std::string(name, name + kPatchNameLength);
}

std::string BankFile(const std::string& dir, int bank) {
  return (std::filesystem::path(dir) / ("BANK" + std::to_string(bank) + ".TAV")).string();
}

double BankSeconds(const Unit& unit) {
  // 31 291 bytes at 320 us (a Matrix-6 answer is about as long) and the unit's own pauses.
  return 31291 * 320e-6 + 100 * 0.010 + unit.gapMs * 2e-3;
}

}  // namespace talvo
