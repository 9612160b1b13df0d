#include "sim/matrix_sim.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace talvo::sim {
namespace {

// Oberheim System Exclusive: F0 10 06 opcode ... F7.
constexpr std::uint8_t kOberheim = 0x10;
constexpr std::uint8_t kDevice = 0x06;
constexpr std::uint8_t kDeviceModeSelect = 0x02;  // the mode-select message is sent with 02h
constexpr std::uint8_t kOpPatch = 0x01, kOpSplit = 0x02, kOpMaster = 0x03, kOpRequest = 0x04;
constexpr std::uint8_t kOpGroupMode = 0x07, kOpBankSelectLock = 0x0A, kOpBankUnlock = 0x0C;
constexpr std::uint8_t kOpModeSelect = 0x0D;

constexpr std::size_t kPatchSize = 275, kSplitSize = 43;
constexpr std::size_t kMaster6Size = 479, kMaster1000Size = 351;
constexpr std::uint8_t kMaster6Format = 0x02, kMaster1000Format = 0x03;
constexpr std::size_t kLongestMessage = 1024;  // anything longer is noise, not a dump

// A Matrix-1000 has no splits, yet answers "everything" with 80 split messages, all alike,
// numbered 79 down to 0 (seen in a capture of a real unit's answer; its manual speaks of 50).
// Their 18 data bytes: the name "NOSPLT  " in plain ASCII, then a few split settings.
constexpr std::array<std::uint8_t, 18> kDummySplitData = {
    'N', 'O', 'S', 'P', 'L', 'T', ' ', ' ', 0x3B, 0x00, 0x01, 0x3C, 0x00, 0x01, 0, 0, 0, 0};
constexpr int kDummySplitCount = 80;

// Banks 0 and 1 of a Matrix-1000 are its 200 user patches; banks 2 to 9 are ROM.
constexpr int kWritableBanks = 2;

Bytes Dump(std::uint8_t opcode, std::uint8_t number, const std::vector<std::uint8_t>& data) {
  Bytes d{0xF0, kOberheim, kDevice, opcode, number};
  unsigned sum = 0;
  for (std::uint8_t v : data) {
    d.push_back(v & 0x0F);
    d.push_back(static_cast<std::uint8_t>(v >> 4));
    sum += v;
  }
  d.push_back(static_cast<std::uint8_t>(sum & 0x7F));
  d.push_back(0xF7);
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
  return Dump(kOpMaster, model == Model::Matrix1000 ? kMaster1000Format : kMaster6Format, data);
}

bool IsOberheim(const Bytes& m) {
  return m.size() >= 5 && m[0] == 0xF0 && m[1] == kOberheim &&
         (m[2] == kDevice || m[2] == kDeviceModeSelect);
}

bool NibblesValid(const Bytes& m) {
  for (std::size_t i = 5; i + 2 < m.size(); ++i)
    if (m[i] > 0x0F) return false;
  return true;
}

}  // namespace

std::uint8_t DumpChecksum(const Bytes& dump) {
  unsigned sum = 0;
  for (std::size_t i = 5; i + 3 < dump.size(); i += 2) sum += dump[i] + 16u * dump[i + 1];
  return static_cast<std::uint8_t>(sum & 0x7F);
}

std::vector<Bytes> SplitMessages(const Bytes& stream) {
  std::vector<Bytes> out;
  for (std::uint8_t b : stream) {
    if ((b & 0x80) && b != 0xF7 && b < 0xF8) out.emplace_back();
    if (out.empty()) continue;  // bytes before the first status byte belong to nothing
    out.back().push_back(b);
  }
  return out;
}

InstrumentTiming TimingOf(Model model) {
  // The Matrix-1000 figures follow a capture of a real unit: patch dumps 10 ms apart. The
  // Matrix-6 needs 20 ms to file a dump it receives; it is given the same pauses when it sends.
  if (model == Model::Matrix1000)
    return {.AnswerDelay = 2000, .GapAfterPatch = 10000, .GapAfterSplit = 1000,
            .GapBeforeMaster = 10000, .StoreTime = 10000};
  return {.AnswerDelay = 5000, .GapAfterPatch = 10000, .GapAfterSplit = 10000,
          .GapBeforeMaster = 10000, .StoreTime = 20000};
}

MatrixSimulator::MatrixSimulator(Model model) : model_(model), timing_(TimingOf(model)) {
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

void MatrixSimulator::SetFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

Faults MatrixSimulator::GetFaults() const {
  std::lock_guard lock(mutex_);
  return faults_;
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

bool MatrixSimulator::Store(const Bytes& message) {
  std::lock_guard lock(mutex_);
  return StoreLocked(message);
}

bool MatrixSimulator::StoreLocked(const Bytes& m) {
  if (!IsOberheim(m) || m.back() != 0xF7 || !NibblesValid(m) ||
      m[m.size() - 2] != DumpChecksum(m)) {
    ++stats_.Rejected;
    return false;
  }
  const std::uint8_t number = m[4];
  bool stored = false;
  switch (m[3]) {
    case kOpPatch:
      if (m.size() == kPatchSize && number < 100) {
        const int bank = model_ == Model::Matrix1000 ? bank_ : 0;
        // A dump for a ROM bank only plays from the edit buffer; memory keeps the ROM patch.
        if (model_ == Model::Matrix6 || bank < kWritableBanks) {
          banks_[bank][number] = m;
          stored = true;
        }
      }
      break;
    case kOpSplit:
      if (model_ == Model::Matrix6 && m.size() == kSplitSize && number < 50) {
        splits_[number] = m;
        stored = true;
      }
      break;
    case kOpMaster:
      if (model_ == Model::Matrix1000 ? m.size() == kMaster1000Size && number == kMaster1000Format
                                      : m.size() == kMaster6Size) {
        master_ = m;
        stored = true;
      }
      break;
    default:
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
  constexpr std::size_t kImageSize = 30404, kSplitsAt = 27775, kMasterAt = 29925;
  if (data.size() == kImageSize) {
    // A library image: dumps at fixed places; a slot not starting with F0h holds nothing.
    auto take = [&](std::size_t at, std::size_t size) {
      if (data[at] == 0xF0) messages.emplace_back(data.begin() + at, data.begin() + at + size);
    };
    for (std::size_t n = 0; n < 100; ++n) take(kPatchSize * n, kPatchSize);
    for (std::size_t n = 0; n < 50; ++n) take(kSplitsAt + kSplitSize * n, kSplitSize);
    take(kMasterAt, data[kMasterAt + 4] == kMaster1000Format ? kMaster1000Size : kMaster6Size);
  } else {
    messages = SplitMessages(data);
  }
  std::lock_guard lock(mutex_);
  const int before = stats_.Stored;
  const int savedBank = bank_;
  if (model_ == Model::Matrix1000 && bank_ >= kWritableBanks) bank_ = 0;
  for (const Bytes& m : messages) StoreLocked(m);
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
  if (faults_.ActiveSensing)
    for (Bytes& m : messages)
      if (m.size() > 2) m.insert(m.begin() + static_cast<long>(m.size() / 2), 0xFE);
  if (faults_.LeadingShortMessage >= 5) {
    Bytes shortMessage{0xF0, kOberheim, kDevice};
    while (shortMessage.size() + 1 < static_cast<std::size_t>(faults_.LeadingShortMessage))
      shortMessage.push_back(0x7F);
    shortMessage.push_back(0xF7);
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
  if (status != 0xF0) {
    if ((status & 0x0F) != channel_ - 1) return;
    if ((status & 0xF0) == 0xC0 && m.size() == 2 && m[1] < 100) {
      program_ = m[1];
    } else if ((status & 0xF0) == 0x90 && m.size() == 3 && m[2] > 0) {
      ++stats_.Notes;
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
  if (byte >= 0xF8) return;  // real-time bytes may come anywhere and mean nothing here
  if ((byte & 0x80) && byte != 0xF7) {
    // A status byte starts a new message and cuts short whatever was unfinished.
    inSysex_ = discarding_ = false;
    incoming_.clear();
    if (byte == 0xF0) {
      // The byte began a byte-time before it ended; if the instrument was still filing the
      // last dump then, it misses this whole message.
      if (micros - kMidiByteMicros < busyUntil_) {
        discarding_ = true;
        ++stats_.Lost;
        return;
      }
      inSysex_ = true;
      incoming_.push_back(byte);
    } else if (byte < 0xF0) {
      incoming_.push_back(byte);
    }
    return;
  }
  if (discarding_) {
    if (byte == 0xF7) discarding_ = false;
    return;
  }
  if (inSysex_) {
    incoming_.push_back(byte);
    if (byte == 0xF7) {
      inSysex_ = false;
      Bytes message;
      message.swap(incoming_);
      Handle(message, micros);
    } else if (incoming_.size() > kLongestMessage) {
      inSysex_ = false;
      incoming_.clear();
    }
    return;
  }
  if (byte == 0xF7 || incoming_.empty()) return;
  incoming_.push_back(byte);
  const std::uint8_t type = incoming_[0] & 0xF0;
  const std::size_t need = (type == 0xC0 || type == 0xD0) ? 2 : 3;
  if (incoming_.size() == need) {
    Handle(incoming_, micros);
    incoming_.resize(1);  // running status: the status byte stays for the next message
  }
}

std::optional<std::uint8_t> MatrixSimulator::Receive(std::int64_t micros) {
  std::lock_guard lock(mutex_);
  if (outgoing_.empty() || outgoing_.front().first > micros) return std::nullopt;
  const std::uint8_t b = outgoing_.front().second;
  outgoing_.pop_front();
  return b;
}

}  // namespace talvo::sim
