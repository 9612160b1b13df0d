#include "sim/matrix_sim.h"

#include "model/library.h"
#include "model/sysex_file.h"
#include "model/sysex.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace talvo::sim {
namespace {


// A Matrix-1000 has no splits, yet answers "everything" with 80 split messages, all alike,
// numbered 79 down to 0 (seen in a capture of a real unit's answer; its manual speaks of 50).
// Their 18 data bytes: the name "NOSPLT  " in plain ASCII, then a few split settings.
constexpr std::array<std::uint8_t, 18> kDummySplitData = {
    'N', 'O', 'S', 'P', 'L', 'T', ' ', ' ', 0x3B, 0x00, 0x01, 0x3C, 0x00, 0x01, 0, 0, 0, 0};
constexpr int kDummySplitCount = 80;

// Banks 0 and 1 of a Matrix-1000 are its 200 user patches; banks 2 to 9 are ROM.
constexpr int kWritableBanks = 2;

Bytes Dump(std::uint8_t opcode, std::uint8_t number, const std::vector<std::uint8_t>& data) {
  Bytes d(kMatrixHeader.begin(), kMatrixHeader.end());
  d.push_back(opcode);
  d.push_back(number);
  unsigned sum = 0;
  for (std::uint8_t v : data) {
    d.push_back(v & 0x0F);
    d.push_back(static_cast<std::uint8_t>(v >> 4));
    sum += v;
  }
  d.push_back(static_cast<std::uint8_t>(sum & 0x7F));
  d.push_back(kSysExEnd);
  return d;
}

// Patch names use the instrument's 6-bit character code.
std::uint8_t NameCode(char c) { return static_cast<std::uint8_t>(c) & 0x3F; }

Bytes DefaultPatch(Model model, int bank, int number) {
  char name[9];
  if (model == Model::Matrix1000)
    std::snprintf(name, sizeof name, "SIM%d: %02d", bank % 10, number % 100);
  else
    std::snprintf(name, sizeof name, "M6SIM %02d", number % 100);
  std::vector<std::uint8_t> data;
  for (int i = 0; i < 8; ++i) data.push_back(NameCode(name[i]));
  // Small values lie inside every parameter's range, so an editor shows them as they are.
  for (int k = 0; k < 126; ++k) data.push_back(static_cast<std::uint8_t>((number + k) % 2));
  return Dump(kOpPatch, static_cast<std::uint8_t>(number), data);
}

Bytes DefaultSplit(int number) {
  char name[7];
  std::snprintf(name, sizeof name, "SPLT%02d", number % 100);
  std::vector<std::uint8_t> data;
  for (int i = 0; i < 6; ++i) data.push_back(NameCode(name[i]));
  data.push_back(0);
  data.push_back(0);
  // Left limit, transpose, MIDI; right limit, transpose, MIDI; balance; the rest 0.
  const std::uint8_t values[10] = {60, 0, 1, 61, 0, 1, 0, 0, 0, 0};
  data.insert(data.end(), std::begin(values), std::end(values));
  return Dump(kOpSplit, static_cast<std::uint8_t>(number), data);
}

Bytes DefaultMaster(Model model) {
  const std::size_t dataBytes = model == Model::Matrix1000 ? 172 : 236;
  std::vector<std::uint8_t> data(dataBytes, 0);
  return Dump(kOpMaster, model == Model::Matrix1000 ? kMatrix1000MasterFormat : kMatrix6MasterFormat,
              data);
}

// Oberheim's messages for this instrument: F0 10 06, or F0 10 02 for mode select.
bool IsOberheim(const Bytes& m) {
  return m.size() >= 5 && m[0] == kSysExStart && m[1] == kOberheimId &&
         (m[2] == kMatrixDevice || m[2] == kModeSelectDevice);
}

// A Matrix-1000 keeps no patch names: a patch it stores comes back named after its place,
// "BNKb: nn" (as a real unit's answer shows, e.g. "BNK9: 00"), its checksum made anew.
Bytes NamedByPlace(const Bytes& dump, int bank, int number) {
  std::vector<std::uint8_t> data;
  for (std::size_t i = kDumpNumberOffset + 1; i + 3 < dump.size(); i += 2)
    data.push_back(static_cast<std::uint8_t>(dump[i] | (dump[i + 1] << 4)));
  // Bank and number are single and double digits: "BNK" digit ": " two digits, 8 characters.
  char name[16];
  std::snprintf(name, sizeof name, "BNK%d: %02d", (bank % 10 + 10) % 10, (number % 100 + 100) % 100);
  for (int i = 0; i < 8 && i < static_cast<int>(data.size()); ++i) data[i] = NameCode(name[i]);
  return Dump(kOpPatch, static_cast<std::uint8_t>(number), data);
}

}  // namespace

std::optional<Firmware> FirmwareByName(const std::string& text) {
  if (text == "1.11" || text == "111") return Firmware::V111;
  if (text == "1.20" || text == "120") return Firmware::V120;
  return std::nullopt;
}

const char* FirmwareName(Firmware f) { return f == Firmware::V111 ? "1.11" : "1.20"; }

std::vector<Bytes> SplitMessages(const Bytes& stream) {
  std::vector<Bytes> out;
  for (const StreamMessage& m : SplitStream(stream)) {
    const auto first = stream.begin() + static_cast<long>(m.offset);
    out.emplace_back(first, first + static_cast<long>(m.rawLength));
  }
  return out;
}

InstrumentTiming TimingOf(Model model, Firmware firmware) {
  // The Matrix-1000 figures follow a capture of a real unit: patch dumps 10 ms apart. The
  // Matrix-6 needs 20 ms to file a dump it receives; it is given the same pauses when it sends.
  // Stock 1.1x firmware of the Matrix-1000 is known not to keep up with fast dumps: it is
  // given 25 ms to file one, so a sender's 10 ms gaps lose dumps and 30 ms gaps do not.
  if (model == Model::Matrix1000)
    return {.AnswerDelay = 2000, .GapAfterPatch = 10000, .GapAfterSplit = 1000,
            .GapBeforeMaster = 10000,
            .StoreTime = firmware == Firmware::V111 ? 25000 : 10000};
  return {.AnswerDelay = 5000, .GapAfterPatch = 10000, .GapAfterSplit = 10000,
          .GapBeforeMaster = 10000, .StoreTime = 20000};
}

MatrixSimulator::MatrixSimulator(Model model, Firmware firmware)
    : model_(model), firmware_(firmware), timing_(TimingOf(model, firmware)) {
  const int banks = model == Model::Matrix1000 ? 10 : 1;
  for (int b = 0; b < banks; ++b)
    for (int n = 0; n < 100; ++n) banks_[b][n] = DefaultPatch(model, b, n);
  if (model == Model::Matrix6)
    for (int n = 0; n < 50; ++n) splits_[n] = DefaultSplit(n);
  master_ = DefaultMaster(model);
}

std::string MatrixSimulator::Describe() const {
  return model_ == Model::Matrix1000 ? "simulated Matrix-1000" : "simulated Matrix-6";
}

void MatrixSimulator::SetNameless(bool nameless) {
  std::lock_guard lock(mutex_);
  nameless_ = nameless;
}

void MatrixSimulator::SetPatchInBank(int bank, int number, const Bytes& dump) {
  std::lock_guard lock(mutex_);
  if (bank < 0 || bank > 9 || number < 0 || number > 99) return;
  banks_[bank][number] = dump;
}

void MatrixSimulator::SetFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

SimStats MatrixSimulator::Stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

int MatrixSimulator::Program() const { std::lock_guard lock(mutex_); return program_; }
int MatrixSimulator::Bank() const { std::lock_guard lock(mutex_); return bank_; }
bool MatrixSimulator::BankLocked() const { std::lock_guard lock(mutex_); return bankLocked_; }
int MatrixSimulator::Mode() const { std::lock_guard lock(mutex_); return mode_; }
int MatrixSimulator::GroupUnits() const { std::lock_guard lock(mutex_); return groupUnits_; }
int MatrixSimulator::GroupUnit() const { std::lock_guard lock(mutex_); return groupUnit_; }

Bytes MatrixSimulator::PatchLocked(int bank, int number) const {
  if (bank < 0 || bank > 9 || number < 0 || number > 99) return {};
  Bytes d = banks_[bank][number];
  if (!d.empty()) d[4] = static_cast<std::uint8_t>(number);
  return d;
}

Bytes MatrixSimulator::Patch(int number) const {
  std::lock_guard lock(mutex_);
  return PatchLocked(model_ == Model::Matrix1000 ? bank_ : 0, number);
}

Bytes MatrixSimulator::PatchInBank(int bank, int number) const {
  std::lock_guard lock(mutex_);
  return PatchLocked(bank, number);
}

Bytes MatrixSimulator::Split(int number) const {
  std::lock_guard lock(mutex_);
  if (number < 0 || number > 49) return {};
  return splits_[number];
}

Bytes MatrixSimulator::Master() const {
  std::lock_guard lock(mutex_);
  return master_;
}

// Memory Protect is data byte 171 of the Matrix-1000's master (its "Memory Protect Enable").
constexpr int kMemoryProtectByte = 171;

bool MatrixSimulator::MemoryProtectedLocked() const {
  if (model_ != Model::Matrix1000 || master_.size() <= kDumpDataOffset + 2 * kMemoryProtectByte + 1 ||
      master_[kDumpNumberOffset] != kMatrix1000MasterFormat)
    return false;
  const std::size_t at = kDumpDataOffset + 2 * kMemoryProtectByte;
  return (master_[at] | (master_[at + 1] << 4)) != 0;
}

bool MatrixSimulator::MemoryProtected() const {
  std::lock_guard lock(mutex_);
  return MemoryProtectedLocked();
}

void MatrixSimulator::SetMemoryProtect(bool on) {
  std::lock_guard lock(mutex_);
  if (model_ != Model::Matrix1000) return;
  std::vector<std::uint8_t> data;
  for (std::size_t i = kDumpDataOffset; i + 3 < master_.size(); i += 2)
    data.push_back(static_cast<std::uint8_t>(master_[i] | (master_[i + 1] << 4)));
  data[kMemoryProtectByte] = on ? 1 : 0;
  master_ = Dump(kOpMaster, kMatrix1000MasterFormat, data);
}

bool MatrixSimulator::StoreLocked(const Bytes& m) {
  const DumpCheck check = CheckDump(m);
  if (!check.Ok()) {
    ++stats_.Rejected;
    return false;
  }
  const std::uint8_t number = m[kDumpNumberOffset];
  bool stored = false;
  switch (*check.kind) {
    case DumpKind::Patch: {
      const int bank = model_ == Model::Matrix1000 ? bank_ : 0;
      // A dump for a ROM bank only plays from the edit buffer; memory keeps the ROM patch.
      if (model_ == Model::Matrix6) {
        banks_[bank][number] = m;
        stored = true;
      } else if (MemoryProtectedLocked()) {
        // The unit's Memory Protect refuses the store; the slot stays as it was.
        ++stats_.Protected;
      } else if (bank < kWritableBanks) {
        banks_[bank][number] = nameless_ ? NamedByPlace(m, bank, number) : m;
        stored = true;
      }
      break;
    }
    case DumpKind::Split:
      if (model_ == Model::Matrix6) {
        splits_[number] = m;
        stored = true;
      }
      break;
    case DumpKind::Matrix6Master:
    case DumpKind::Matrix1000Master:
      // Each model takes only its own master layout.
      if ((*check.kind == DumpKind::Matrix1000Master) == (model_ == Model::Matrix1000)) {
        master_ = m;
        stored = true;
      }
      break;
  }
  if (stored)
    ++stats_.Stored;
  else
    ++stats_.Rejected;
  return stored;
}

bool MatrixSimulator::Load(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  const Bytes data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<Bytes> messages;
  if (data.size() == kBankImageSize) {
    // A library image: dumps at fixed places; a slot not starting with F0h holds nothing.
    auto take = [&](std::size_t at, std::size_t size) {
      if (data[at] == kSysExStart) messages.emplace_back(data.begin() + at, data.begin() + at + size);
    };
    for (std::size_t n = 0; n < 100; ++n) take(kPatchDumpSize * n, kPatchDumpSize);
    for (std::size_t n = 0; n < 50; ++n) take(kSplitsOffset + kSplitDumpSize * n, kSplitDumpSize);
    take(kMasterOffset, MasterDumpSizeOf(data[kMasterOffset + kDumpNumberOffset]));
  } else {
    for (StreamMessage& m : SplitStream(data)) messages.push_back(std::move(m.bytes));
  }
  std::lock_guard lock(mutex_);
  const int before = stats_.Stored;
  const int savedBank = bank_;
  if (model_ == Model::Matrix1000 && bank_ >= kWritableBanks) bank_ = 0;
  // Memory to start with is kept as it is, names too (a capture of a real unit already has
  // its "BNKb: nn" names, of the bank it came from).
  const bool nameless = nameless_;
  nameless_ = false;
  for (const Bytes& m : messages) StoreLocked(m);
  nameless_ = nameless;
  bank_ = savedBank;
  stats_.Rejected = 0;
  if (stats_.Stored == before) {
    error = path + " holds no dump this instrument takes";
    return false;
  }
  return true;
}

std::vector<Bytes> MatrixSimulator::AnswerTo(int type, int number) const {
  std::lock_guard lock(mutex_);
  return AnswerLocked(type, number);
}

std::vector<Bytes> MatrixSimulator::AnswerLocked(int type, int number) const {
  std::vector<Bytes> out;
  const int bank = model_ == Model::Matrix1000 ? bank_ : 0;
  switch (type) {
    case 0:
      for (int n = 0; n < 100; ++n) out.push_back(PatchLocked(bank, n));
      if (model_ == Model::Matrix1000) {
        std::vector<std::uint8_t> data(kDummySplitData.begin(), kDummySplitData.end());
        for (int n = kDummySplitCount - 1; n >= 0; --n)
          out.push_back(Dump(kOpSplit, static_cast<std::uint8_t>(n), data));
      } else {
        // Some units put the edit buffer, as a patch dump, between the patches and splits.
        if (faults_.Matrix6SpareMessage) out.push_back(PatchLocked(0, program_));
        for (int n = 0; n < 50; ++n) out.push_back(splits_[n]);
      }
      out.push_back(master_);
      break;
    case 1:
      if (number >= 0 && number < 100) out.push_back(PatchLocked(bank, number));
      break;
    case 2:
      // The Matrix-1000 has no splits to send.
      if (model_ == Model::Matrix6 && number >= 0 && number < 50) out.push_back(splits_[number]);
      break;
    case 3:
      out.push_back(master_);
      break;
    default:
      break;
  }
  return out;
}

void MatrixSimulator::ReplayNextAnswer(const Bytes& stream) {
  std::lock_guard lock(mutex_);
  replay_ = stream;
}

bool MatrixSimulator::Answering() const {
  std::lock_guard lock(mutex_);
  return !outgoing_.empty();
}

std::vector<Bytes> MatrixSimulator::ApplyFaults(std::vector<Bytes> messages) const {
  if (messages.empty()) return messages;
  if (faults_.Truncated && messages.back().size() > 2)
    messages.back().erase(messages.back().begin() + static_cast<long>(messages.back().size() / 2));
  if (faults_.WrongLastByte) messages.back().back() = 0x00;
  if (faults_.BadChecksum && messages.back().size() > 2) {
    std::uint8_t& sum = messages.back()[messages.back().size() - 2];
    sum = static_cast<std::uint8_t>((sum + 1) & 0x7F);
  }
  if (faults_.ActiveSensing)
    for (Bytes& m : messages)
      if (m.size() > 2) m.insert(m.begin() + static_cast<long>(m.size() / 2), 0xFE);
  if (faults_.LeadingShortMessage >= 5) {
    Bytes shortMessage(kMatrixHeader.begin(), kMatrixHeader.end());
    while (shortMessage.size() + 1 < static_cast<std::size_t>(faults_.LeadingShortMessage))
      shortMessage.push_back(0x7F);
    shortMessage.push_back(kSysExEnd);
    messages.insert(messages.begin(), shortMessage);
  }
  return messages;
}

std::int64_t MatrixSimulator::GapAfter(const Bytes& m) const {
  if (m.size() > 3 && m[3] == kOpPatch) return timing_.GapAfterPatch;
  return timing_.GapAfterSplit;
}

void MatrixSimulator::Answer(int type, int number, std::int64_t micros) {
  ++stats_.Requests;
  if (faults_.AnswerRequests == 0) return;
  if (faults_.AnswerRequests > 0) --faults_.AnswerRequests;
  std::vector<Bytes> messages;
  if (replay_) {
    messages = SplitMessages(*replay_);
    replay_.reset();
  } else {
    messages = AnswerLocked(type, number);
  }
  if (faults_.Silent) return;
  messages = ApplyFaults(std::move(messages));
  std::int64_t t = std::max(micros + timing_.AnswerDelay, outFreeAt_);
  int left = faults_.StopAfterBytes;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    for (std::uint8_t b : messages[i]) {
      if (left == 0) break;
      if (left > 0) --left;
      t += kMidiByteMicros;
      outgoing_.emplace_back(t, b);
    }
    if (i + 1 < messages.size()) {
      const Bytes& next = messages[i + 1];
      t += (next.size() > 3 && next[3] == kOpMaster) ? timing_.GapBeforeMaster
                                                     : GapAfter(messages[i]);
    }
  }
  outFreeAt_ = t;
}

void MatrixSimulator::Handle(const Bytes& m, std::int64_t micros) {
  if (m.empty()) return;
  const std::uint8_t status = m[0];
  if (status != kSysExStart) {
    if ((status & 0x0F) != channel_ - 1) return;
    if ((status & 0xF0) == 0xC0 && m.size() == 2 && m[1] < 100) {
      program_ = m[1];
    } else if ((status & 0xF0) == 0x90 && m.size() == 3 && m[2] > 0) {
      ++stats_.Notes;
    }
    return;
  }
  if (IsDeviceInquiry(m)) {
    // Only the Matrix-1000 knows the inquiry. The family bytes are this simulator's own; a
    // caller tells the model by the manufacturer id alone. The four version bytes carry the
    // firmware digit by digit (01 02 00 00 for 1.20), as FirmwareOfIdentityReply reads them.
    if (model_ == Model::Matrix1000) {
      const bool old = firmware_ == Firmware::V111;
      const Bytes reply{kSysExStart, 0x7E, static_cast<std::uint8_t>(channel_ - 1), 0x06, 0x02,
                        kOberheimId, 0x06, 0x00, 0x02, 0x00, 0x01,
                        static_cast<std::uint8_t>(old ? 1 : 2), static_cast<std::uint8_t>(old ? 1 : 0),
                        0x00, kSysExEnd};
      std::int64_t t = std::max(micros + timing_.AnswerDelay, outFreeAt_);
      for (std::uint8_t b : reply) outgoing_.emplace_back(t += kMidiByteMicros, b);
      outFreeAt_ = t;
    }
    return;
  }
  if (!IsOberheim(m)) return;
  const bool m1000 = model_ == Model::Matrix1000;
  switch (m[3]) {
    case kOpPatch:
    case kOpSplit:
    case kOpMaster:
      if (StoreLocked(m)) busyUntil_ = micros + timing_.StoreTime;
      break;
    case kOpRequest:
      if (m.size() == 7) Answer(m[4], m[5], micros);
      break;
    case kOpModeSelect:
      if (m.size() == 6) mode_ = m[4];
      break;
    case kOpBankSelectLock:
      if (m1000 && m.size() == 6 && m[4] < 10) {
        bank_ = m[4];
        bankLocked_ = true;
      }
      break;
    case kOpBankUnlock:
      if (m1000) bankLocked_ = false;
      break;
    case kOpGroupMode:
      if (m1000 && m.size() == 7) {
        groupUnits_ = m[4];
        groupUnit_ = m[5];
      }
      break;
    default:
      break;
  }
}

void MatrixSimulator::Send(std::uint8_t byte, std::int64_t micros) {
  std::lock_guard lock(mutex_);
  incoming_.Feed(byte);
  while (auto m = incoming_.Take()) {
    // A message cut short, or one that began while the instrument was filing, does nothing.
    if (m->end == MessageEnd::Complete && !(m->IsSysEx() && missing_)) Handle(m->bytes, micros);
  }
  if (StartsMessage(byte)) {
    // The byte began a byte-time before it ended; if the instrument was still filing the
    // last dump then, it misses this whole message.
    missing_ = byte == kSysExStart && micros - kMidiByteMicros < busyUntil_;
    if (missing_) ++stats_.Lost;
  }
}

std::optional<std::uint8_t> MatrixSimulator::Receive(std::int64_t micros) {
  std::lock_guard lock(mutex_);
  if (faults_.NoteFlood > 0 && flood_.empty() && micros >= nextFlood_ &&
      micros < faults_.FloodUntil &&
      (outgoing_.empty() || outgoing_.front().second == kSysExStart)) {
    // Only between messages: a port delivers each message whole.
    floodNoteOn_ = !floodNoteOn_;
    if (faults_.FloodSysEx)
      flood_ = {kSysExStart, 0x7D, 0x01, 0x02, 0x03, kSysExEnd};
    else
      flood_ = {0x90, 60, static_cast<std::uint8_t>(floodNoteOn_ ? 100 : 0)};
    nextFlood_ = micros + faults_.NoteFlood;
  }
  if (!flood_.empty()) {
    const std::uint8_t b = flood_.front();
    flood_.pop_front();
    return b;
  }
  if (outgoing_.empty() || outgoing_.front().first > micros) return std::nullopt;
  const std::uint8_t b = outgoing_.front().second;
  outgoing_.pop_front();
  return b;
}

}  // namespace talvo::sim
