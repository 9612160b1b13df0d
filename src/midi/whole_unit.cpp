// The device inquiry, the gaps, the bank reading and the three whole-unit transfers (contract
// in midi/whole_unit.h).
#include "midi/whole_unit.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "midi/messages.h"
#include "model/sysex.h"

namespace talvo {

namespace fs = std::filesystem;

namespace {

// Before the inquiry: the line is quiet when no byte came for this long; a bank's answer lasts
// some 12 s, so it is waited for no longer than this.
constexpr std::int64_t kQuietMicros = 100'000;
constexpr std::int64_t kSettleLimitMicros = 20'000'000;

// Zero-filled to two digits, so slot 7 reads "07" and slot 42 reads "42".
std::string SlotText(int slot) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", slot);
  return text;
}

}  // namespace

// Covers the ways out that skip an explicit Unlock, such as RestoreUnit returning early after a
// failed read. Unlock clears locked_, so a command that has already unlocked does not do it twice.
// The wire has to outlive the link, since this may still send on it.
UnitLink::~UnitLink() {
  if (locked_) Unlock();
}

const Unit& UnitLink::Identify() {
  // A unit still sending (the rest of an answer a stopped command left behind) is heard out
  // first, so that its reply to the inquiry does not come after the time allowed for it.
  const std::int64_t settleStart = wire_.NowMicros();
  // Each batch of bytes is thrown away and starts the 100 ms of quiet again: with the last byte
  // seen at 3.00 s, the loop ends near 3.10 s. A line that never falls quiet is given up after 20
  // s and the inquiry goes out regardless.
  for (std::int64_t quietSince = settleStart;
       wire_.NowMicros() - quietSince < kQuietMicros &&
       wire_.NowMicros() - settleStart < kSettleLimitMicros;) {
    bool got = false;
    while (wire_.Receive()) got = true;
    if (got) quietSince = wire_.NowMicros();
    wire_.WaitForInput(quietSince + kQuietMicros);
  }
  wire_.Send(kDeviceInquiry);
  MessageSplitter splitter;
  const std::int64_t start = wire_.NowMicros();
  // Other messages that arrive within this second are passed over. If it runs out, unit_ keeps its
  // defaults, which the code below takes for a Matrix-6.
  while (!unit_.answered && wire_.NowMicros() - start < 1000000) {
    while (auto b = wire_.Receive()) splitter.Feed(*b);
    while (auto m = splitter.Take())
      if (m->end == MessageEnd::Complete && IsOberheimIdentityReply(m->bytes)) {
        unit_.answered = unit_.m1000 = true;
        unit_.firmware = FirmwareOfIdentityReply(m->bytes);
      }
    if (!unit_.answered) wire_.WaitForInput(start + 1000000);
  }
  const char* model = unit_.m1000 ? "m1000" : "m6";
  // The first matching row wins, so the "1.1" row has to stand before the "" row, which matches
  // any version. Firmware 1.16 gets 30 ms, 1.20 gets 10 ms, and an unknown (empty) version on a
  // Matrix-1000 also falls through to 10 ms.
  for (const UnitTiming& t : kUnitTimings)
    if (std::string(t.model) == model && unit_.firmware.starts_with(t.firmware)) {
      unit_.gapMs = t.gapMs;
      break;
    }
  // Zero counts as an interval asked for and removes the gap; a negative value leaves the table's
  // choice.
  if (pacing_.intervalMs >= 0) unit_.gapMs = pacing_.intervalMs;
  return unit_;
}

std::string UnitDescription(const Unit& unit) {
  const std::string gap = std::to_string(unit.gapMs) + " ms after each message";
  if (unit.answered)
    return "a Matrix-1000, firmware " + (unit.firmware.empty() ? "unknown" : unit.firmware) +
           "; " + gap;
  return "no answer to the device inquiry: a Matrix-6 is assumed; " + gap;
}

void UnitLink::Send(std::span<const std::uint8_t> message) {
  wire_.Send(message);
  wire_.SleepMicros(static_cast<std::int64_t>(unit_.gapMs) * 1000);
}

// The flag goes up before the send, so the destructor still owes the Unlock if the send is left
// early.
void UnitLink::SelectBank(int bank) {
  // The Set Bank also locks the bank (the unit's display marks it) until an Unlock.
  locked_ = true;
  Send(BankSelectLockMessage(bank));
}

void UnitLink::Unlock() {
  locked_ = false;
  Send(BankUnlockMessage());
}

// The bytes go two ways: the splitter finds message ends, counts patches and spots the master,
// while the raw stream is kept whole for ReadSysExFile to parse at the end. The request is the
// same for every bank, so on a Matrix-1000 the caller must have called SelectBank first.
bool UnitLink::ReadBank(SysExImport& out, std::vector<Bytes>& messages,
                        const std::function<void(int)>& progress) {
  failure_.clear();
  messages.clear();
  Send(DumpRequestMessage(0, 0));
  Bytes stream;
  MessageSplitter splitter;
  const auto timeout = static_cast<std::int64_t>(pacing_.timeoutSeconds * 1e6);
  std::int64_t last = wire_.NowMicros();
  bool ended = false;
  int patches = 0;
  while (!ended) {
    if (wire_.StopAsked()) {
      failure_ = "stopped";
      break;
    }
    if (const std::string error = wire_.LostBecause(); !error.empty()) {
      failure_ = error;
      break;
    }
    const std::int64_t now = wire_.NowMicros();
    bool got = false;
    while (auto b = wire_.Receive()) {
      stream.push_back(*b);
      splitter.Feed(*b);
      got = true;
    }
    while (auto m = splitter.Take()) {
      if (!m->IsSysEx() || m->end != MessageEnd::Complete || !HasMatrixHeader(m->bytes)) continue;
      // progress may be an empty function, as RestoreUnit passes, and must be tested before the
      // call.
      if (m->bytes.size() > 3 && m->bytes[3] == kOpPatch && progress) progress(++patches);
      // The master is the last message of the answer to "everything".
      if (m->bytes.size() > 3 && m->bytes[3] == kOpMaster) ended = true;
      messages.push_back(m->bytes);
    }
    if (got) last = now;
    if (ended) break;
    // Silence is measured from the last batch of bytes, not from the request: with the default 5
    // s, a bank that takes 11 s to arrive still passes if no pause in it exceeds 5 s. The wait
    // below can run one microsecond past the limit so that this strict comparison holds on waking.
    if (now - last > timeout) {
      failure_ = stream.empty() ? "no answer" : "the answer broke off";
      break;
    }
    // Woken by the next byte; a stop (Esc, a signal) is seen within 50 ms.
    wire_.WaitForInput(std::min(now + 50000, last + timeout + 1));
  }
  // Parsed after a failure too, so the caller gets whatever part arrived.
  out = ReadSysExFile(stream);
  if (failure_.empty()) {
    // The master ends the loop even when earlier dumps were lost on the way, so its arrival alone
    // proves nothing and the contents are counted here. Splits are required from a Matrix-6 only.
    const bool whole = out.PatchCount() == kPatchCount && out.MasterPlaced &&
                       (unit_.m1000 || out.SplitCount() == kSplitCount) && !out.Damaged();
    if (!whole) failure_ = "the answer was not whole";
  }
  // The answer's end is the unit's last message: it has its gap before the next request.
  wire_.SleepMicros(static_cast<std::int64_t>(unit_.gapMs) * 1000);
  return failure_.empty();
}

// Copies the fixed-size slot whether or not it holds a dump; callers that care test its first byte
// for kSysExStart.
Bytes PatchOf(const BankImage& image, int slot) {
  const auto at = image.begin() + static_cast<long>(PatchOffset(slot));
  return Bytes(at, at + static_cast<long>(kPatchDumpSize));
}

// A slot that does not begin with kSysExStart holds no patch. In a dump each character of the name
// takes two bytes, hence the doubled length.
std::string PatchNameOf(const BankImage& image, int slot) {
  if (image[PatchOffset(slot)] != kSysExStart) return "(empty)";
  std::uint8_t name[kPatchNameLength];
  DecodeName(std::span(image).subspan(PatchOffset(slot) + kDumpNameOffset, 2 * kPatchNameLength),
             name);
  return std::string(name, name + kPatchNameLength);
}

std::string BankFile(const std::string& dir, int bank) {
  return (fs::path(dir) / ("BANK" + std::to_string(bank) + ".TAV")).string();
}

// For a 10 ms gap this gives 10.01 + 1.00 + 0.02, about 11 s a bank.
double BankSeconds(const Unit& unit) {
  // 31 291 bytes at 320 us (a Matrix-6 answer is about as long) and the unit's own pauses.
  return 31291 * 320e-6 + 100 * 0.010 + unit.gapMs * 2e-3;
}

bool HaveBank(const std::string& path, BankImage& image) {
  Bytes bytes;
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Room for one byte more than an image, so a file that is too long reads as a wrong size instead
  // of passing as its first part.
  bytes.resize(kBankImageSize + 1);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  if (bytes.size() != kBankImageSize || LibraryImageFault(bytes)) return false;
  std::copy(bytes.begin(), bytes.end(), image.begin());
  // A well-formed library may still have empty slots or no master; such a file does not count as a
  // finished backup, and a resumed backup fetches that bank again.
  return DescribeLibraryImage(image).PatchCount() == kPatchCount &&
         image[kMasterOffset] == kSysExStart;
}

std::string DatedBackupName(const std::string& dir, int bank) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return (fs::path(dir) / ("BEFORE-BANK" + std::to_string(bank) + "-" + stamp + ".TAV")).string();
}

// --- backup --------------------------------------------------------------------------------

int BackupUnit(UnitWire& wire, const UnitPacing& pacing, UnitFront& front,
               const std::string& dir, bool resume) {
  UnitLink link(wire, pacing);
  const Unit& unit = link.Identify();
  front.Note(UnitDescription(unit));
  const int banks = unit.m1000 ? 10 : 1;

  // Holds every bank, loaded from disk or just fetched, because UNIT.syx is built from all of them
  // at the end.
  std::vector<BankImage> images(static_cast<std::size_t>(banks));
  std::vector<bool> done(static_cast<std::size_t>(banks), false);
  int fetched = 0, toFetch = 0;
  for (int b = 0; b < banks; ++b) {
    // Without resume the files are not even looked at, and every bank is fetched and written anew.
    if (resume && HaveBank(BankFile(dir, b), images[static_cast<std::size_t>(b)]))
      done[static_cast<std::size_t>(b)] = true;
    else
      ++toFetch;
  }
  std::string failure;
  // The first failure ends the loop. Banks written before it stay on disk, which is what lets a
  // later resume go on from there.
  for (int b = 0; b < banks && failure.empty(); ++b) {
    if (done[static_cast<std::size_t>(b)]) continue;
    if (unit.m1000) link.SelectBank(b);
    SysExImport got;
    std::vector<Bytes> messages;
    const int left = toFetch - fetched;
    // left still includes the bank in hand, so its finished part is taken off: with 10 banks left
    // and 50 patches in, 9.5 banks remain, about 105 s at 11 s each.
    const bool ok = link.ReadBank(got, messages, [&](int patch) {
      front.Progress(b, patch, BankSeconds(unit) * (left - patch / 100.0));
    });
    front.ProgressDone();
    if (!ok) {
      failure = "bank " + std::to_string(b) + ": " + link.Failure();
      break;
    }
    if (!front.WriteLibrary(BankFile(dir, b), got.Image)) {
      failure = "bank " + std::to_string(b) + " not written";
      break;
    }
    // Marked done only once the file is written, so a bank that was read but not saved is reported
    // as missing.
    images[static_cast<std::size_t>(b)] = got.Image;
    done[static_cast<std::size_t>(b)] = true;
    ++fetched;
  }
  if (unit.m1000) link.Unlock();

  std::string missing;
  for (int b = 0; b < banks; ++b)
    if (!done[static_cast<std::size_t>(b)])
      missing += (missing.empty() ? "" : " ") + std::to_string(b);
  // Banks already there plus those fetched now: of 10 with 4 to fetch and 1 fetched before the
  // failure, 10 - 4 + 1 = 7 are kept and 3 are missing. The master and the stream are not written
  // in that case.
  if (!missing.empty()) {
    front.Note(failure + "; banks kept: " + std::to_string(banks - toFetch + fetched) + " of " +
               std::to_string(banks) + "; missing: " + missing +
               " (talvo backup --resume fetches only those)");
    return 1;
  }
  // The master of the last bank read: the unit's own, the same in every bank's answer.
  const BankImage& last = images.back();
  // The whole unit as a stream a sender can play back: per bank its Set Bank and patches,
  // then the master (and, from a Matrix-6, its splits).
  std::vector<Bytes> stream;
  for (int b = 0; b < banks; ++b) {
    if (unit.m1000) stream.push_back(BankSelectLockMessage(b));
    const auto& image = images[static_cast<std::size_t>(b)];
    for (const Bytes& m : ExportMessages(image, unit.m1000 ? ExportContent::Patches
                                                           : ExportContent::Library))
      stream.push_back(m);
  }
  if (unit.m1000) {
    for (const Bytes& m : ExportMessages(last, ExportContent::Master)) stream.push_back(m);
    stream.push_back(BankUnlockMessage());
  }
  if (!front.WriteMaster((fs::path(dir) / "MASTER.TVM").string(), last) ||
      !front.WriteStream((fs::path(dir) / "UNIT.syx").string(), JoinMessages(stream)))
    return 1;
  front.Note(std::to_string(banks) + " bank(s) of the " +
             (unit.m1000 ? "Matrix-1000" : "Matrix-6") + " in " + dir + " (" +
             std::to_string(fetched) + " fetched now)");
  return 0;
}

// --- verify --------------------------------------------------------------------------------

int VerifyUnit(UnitWire& wire, const UnitPacing& pacing, UnitFront& front,
               const std::vector<BankLibrary>& libraries) {
  UnitLink link(wire, pacing);
  const Unit& unit = link.Identify();
  front.Note(UnitDescription(unit));
  int differ = 0, compared = 0;
  bool failed = false;
  for (const BankLibrary& library : libraries) {
    const int bank = library.bank;
    // A bank the unit lacks is skipped and the rest are still compared, whereas a failed read
    // below ends the command. Either way the exit status is 1 and no total is given.
    if (!unit.m1000 && bank != 0) {
      front.Note("a Matrix-6 has no bank " + std::to_string(bank));
      failed = true;
      continue;
    }
    if (unit.m1000) link.SelectBank(bank);
    SysExImport got;
    std::vector<Bytes> messages;
    const bool ok =
        link.ReadBank(got, messages, [&](int patch) { front.Progress(bank, patch, -1); });
    front.ProgressDone();
    if (!ok) {
      front.Note("bank " + std::to_string(bank) + ": " + link.Failure());
      failed = true;
      break;
    }
    // Every slot is compared, including those empty in the library, unlike the check after a
    // restore.
    for (int slot = 0; slot < kPatchCount; ++slot) {
      ++compared;
      if (SamePatchParameters(PatchOf(library.image, slot), PatchOf(got.Image, slot))) continue;
      ++differ;
      front.Listed("bank " + std::to_string(bank) + " patch " + SlotText(slot) + " " +
                   PatchNameOf(library.image, slot) + ": differs (the unit holds " +
                   PatchNameOf(got.Image, slot) + ")");
    }
  }
  if (unit.m1000) link.Unlock();
  if (failed) return 1;
  front.Note(std::to_string(differ) + " of " + std::to_string(compared) + " patches differ");
  return differ > 0 ? 1 : 0;
}

// --- restore -------------------------------------------------------------------------------

bool RefuseRomBank(int bank, UnitFront& front) {
  if (bank < 2) return false;
  front.Note("bank " + std::to_string(bank) +
             " is ROM on a Matrix-1000; only banks 0 and 1 take patches");
  return true;
}

int RestoreUnit(UnitWire& wire, const UnitPacing& pacing, UnitFront& front,
                const BankImage& library, int bankAsked, const std::string& backupDir,
                bool changed) {
  // Comes before the link exists, so a refused bank puts nothing on the wire. The -1 for "none
  // given" passes here and is settled once the unit is known.
  if (RefuseRomBank(bankAsked, front)) return 2;
  UnitLink link(wire, pacing);
  const Unit& unit = link.Identify();
  front.Note(UnitDescription(unit));
  if (unit.m1000 && bankAsked < 0) {
    front.Note("a Matrix-1000 needs --bank 0 or 1");
    return 2;
  }
  const int bank = unit.m1000 ? bankAsked : 0;
  if (unit.m1000) link.SelectBank(bank);

  SysExImport before;
  std::vector<Bytes> messages;
  // The order protects what the unit holds: read the bank, save it to a file, and only then send.
  // If either of the first two steps fails, no patch has been overwritten. The image read here
  // also serves the changed comparison.
  if (!link.ReadBank(before, messages, {})) {
    front.Note("reading bank " + std::to_string(bank) + " first: " + link.Failure() +
               "; nothing sent");
    return 1;
  }
  const std::string saved = DatedBackupName(backupDir, bank);
  if (!front.WriteLibrary(saved, before.Image)) {
    front.Note("nothing sent");
    return 1;
  }
  front.Note("what bank " + std::to_string(bank) + " held is in " + saved);

  int sent = 0;
  bool stopped = false;
  for (int slot = 0; slot < kPatchCount; ++slot) {
    // Asked between dumps, so a dump that has been started goes out complete.
    if (wire.StopAsked()) {
      stopped = true;
      break;
    }
    // An empty library slot is not sent, and the unit keeps what it has there.
    if (library[PatchOffset(slot)] != kSysExStart) continue;
    Bytes patch = PatchOf(library, slot);
    if (changed && SamePatchParameters(patch, PatchOf(before.Image, slot))) continue;
    // The dump carries its own slot number, and the unit files it by that. It is set from the
    // position in the library, so a patch at position 12 goes to slot 12 whatever number its bytes
    // held.
    patch[kDumpNumberOffset] = static_cast<std::uint8_t>(slot);
    link.Send(patch);
    ++sent;
    front.Progress(bank, slot + 1, -1);
  }
  // A Matrix-6 holds its splits and master beside the patches: a restore sends them all.
  if (!unit.m1000 && !stopped) {
    for (int split = 0; split < kSplitCount && !stopped; ++split) {
      if (wire.StopAsked()) stopped = true;
      const std::size_t at = SplitOffset(split);
      if (stopped || library[at] != kSysExStart) continue;
      Bytes dump(library.begin() + static_cast<long>(at),
                 library.begin() + static_cast<long>(at + kSplitDumpSize));
      // Splits are compared byte for byte, before the number is rewritten in the copy.
      if (changed && std::equal(dump.begin(), dump.end(),
                                before.Image.begin() + static_cast<long>(at)))
        continue;
      dump[kDumpNumberOffset] = static_cast<std::uint8_t>(split);
      link.Send(dump);
    }
    // The dump's length depends on the number byte in its header, so it is worked out from there
    // and not taken as fixed.
    if (!stopped && library[kMasterOffset] == kSysExStart &&
        library[kMasterOffset + 3] == kOpMaster) {
      const auto at = library.begin() + static_cast<long>(kMasterOffset);
      link.Send(Bytes(at, at + static_cast<long>(MasterDumpSizeOf(
                              library[kMasterOffset + kDumpNumberOffset]))));
    }
  }
  front.ProgressDone();
  // No read-back after a stop; the link's destructor sends the Unlock on this return and on the
  // failed read below.
  if (stopped) {
    front.Note("stopped after " + std::to_string(sent) + " patch(es)");
    return 1;
  }

  SysExImport after;
  // The bank selected at the start is still locked, so no second Set Bank is needed before reading
  // it back.
  if (!link.ReadBank(after, messages, {})) {
    front.Note("reading bank " + std::to_string(bank) + " back: " + link.Failure());
    return 1;
  }
  if (unit.m1000) link.Unlock();
  int unequal = 0;
  // Covers each patch the library holds, also those left unsent because they already matched. Only
  // patches are compared here.
  for (int slot = 0; slot < kPatchCount; ++slot) {
    if (library[PatchOffset(slot)] != kSysExStart) continue;
    if (SamePatchParameters(PatchOf(library, slot), PatchOf(after.Image, slot))) continue;
    ++unequal;
    front.Listed("bank " + std::to_string(bank) + " patch " + SlotText(slot) + " " +
                 PatchNameOf(library, slot) + ": not equal after the restore");
  }
  front.Note("sent " + std::to_string(sent) + " patch(es) into bank " + std::to_string(bank) +
             "; " + std::to_string(unequal) + " not equal when read back");
  return unequal > 0 ? 1 : 0;
}

}  // namespace talvo
