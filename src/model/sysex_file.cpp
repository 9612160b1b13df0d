#include "model/sysex_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "model/midi_file.h"

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One message judged: the report item and, when it is usable, the dump as it will be stored.
struct Judged {
  ImportItem item;
  Bytes dump;  // empty unless the message may be stored
  bool editBuffer = false;
  bool splitMessage = false;  // opcode 02, whatever its state: a dummy in a Matrix-1000 file
};

bool AllNibbles(std::span<const std::uint8_t> m, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (m[i] > 0x0F) return false;
  return true;
}

ItemName DecodedName(std::span<const std::uint8_t> m, int length) {
  if (m.size() < kDumpNameOffset + 2 * static_cast<std::size_t>(length)) return {};
  static_assert(kPatchNameLength >= kSplitNameLength);
  std::array<std::uint8_t, kPatchNameLength> name;
  const auto chars = std::span(name).first(static_cast<std::size_t>(length));
  std::fill(chars.begin(), chars.end(), ' ');
  DecodeName(m.subspan(kDumpNameOffset), chars);
  return ItemName(std::string_view(reinterpret_cast<const char*>(name.data()), chars.size()));
}

ReportText KindName(DumpKind kind) { return ReportText::Lasting(FormatOf(kind).name); }

// What a harmless non-dump message is, for the report.
ReportText OtherKind(std::span<const std::uint8_t> m) {
  if (m.empty() || m[0] != kSysExStart) return "other message";
  if (m.size() > 1 && m[1] != kOberheimId) {
    char text[48];
    std::snprintf(text, sizeof text, "another maker's message (id %02Xh)", m[1]);
    return std::string(text);
  }
  if (m.size() > 3 && HasMatrixHeader(m) && m[3] == kOpRequest) return "dump request";
  return "Oberheim command";
}

// A 275-byte patch dump built from an edit-buffer message: its data, the given number.
Bytes PatchFromEditBuffer(std::span<const std::uint8_t> m, std::size_t dataStart, int number) {
  Bytes d(kPatchDumpHeader.begin(), kPatchDumpHeader.end());
  d.push_back(static_cast<std::uint8_t>(number));
  d.insert(d.end(), m.begin() + static_cast<long>(dataStart), m.end());
  return d;
}

// owned: the message's own bytes (m views them), which the dump may take over instead of a
// copy; m stays valid to the end, as the buffer only moves.
Judged Judge(std::span<const std::uint8_t> m, std::size_t fileOffset, int editBufferSlot,
             Bytes* owned = nullptr) {
  Judged j;
  ImportItem& it = j.item;
  it.Offset = fileOffset;
  it.Size = m.size();
  const bool toEditBuffer = m.size() > 4 && HasMatrixHeader(m) && m[3] == kOpPatchToEditBuffer;
  // Some units send patch dumps without the checksum: every byte before F7 is a nibble.
  const bool noChecksum = !toEditBuffer && m.size() == kPatchDumpSize - 1 &&
                          HasMatrixHeader(m) && m[3] == kOpPatch && m.back() == kSysExEnd &&
                          AllNibbles(m, kDumpDataOffset, m.size() - 1);
  // A message judged as it is may hand its bytes over; one that is made into another keeps
  // them, for m.
  Bytes candidate = owned && !toEditBuffer && !noChecksum ? std::move(*owned)
                                                          : Bytes(m.begin(), m.end());
  std::size_t shift = 0;  // file offset of candidate byte i is fileOffset + i - shift
  bool supplied = false;

  if (toEditBuffer) {
    // With the 00 byte the message is as long as a patch dump; without it, one byte shorter.
    j.editBuffer = true;
    const bool withZero = m.size() == kPatchDumpSize && m[4] == 0x00;
    candidate = PatchFromEditBuffer(m, withZero ? 5 : 4, editBufferSlot);
    shift = withZero ? 0 : 1;
  } else if (noChecksum) {
    candidate.insert(candidate.end() - 1, 0);
    candidate[kPatchChecksumOffset] = DumpChecksum(candidate);
    supplied = true;
  }
  const DumpCheck check = CheckDump(candidate);
  if (check.kind) it.Dump = check.kind;
  j.splitMessage = HasMatrixHeader(m) && m.size() > 3 && m[3] == kOpSplit;
  if (it.Dump) {
    it.Kind = j.editBuffer ? ReportText("edit buffer patch") : KindName(*it.Dump);
    if (*it.Dump == DumpKind::Patch || *it.Dump == DumpKind::Split) {
      if (candidate.size() > kDumpNumberOffset) it.Number = candidate[kDumpNumberOffset];
      it.Name = DecodedName(candidate, *it.Dump == DumpKind::Patch ? kPatchNameLength
                                                                   : kSplitNameLength);
    }
  }
  auto fileAt = [&](std::size_t i) { return fileOffset + (i >= shift ? i - shift : 0); };
  switch (check.defect) {
    case DumpDefect::None:
      it.Checksum = supplied ? ChecksumState::Supplied : ChecksumState::Good;
      if (supplied) it.Problem = "no checksum: one supplied";
      it.Fate = ImportFate::Stored;
      j.dump = std::move(candidate);
      return j;
    case DumpDefect::NotSysEx:
    case DumpDefect::OtherMaker:
    case DumpDefect::OtherDevice:
    case DumpDefect::NotADump:
      it.Kind = OtherKind(m);
      it.Fate = ImportFate::Ignored;
      it.Problem = "not a dump";
      it.ProblemOffset = fileAt(check.offset);
      return j;
    default: break;
  }
  if (!it.Dump) it.Kind = "Oberheim message";
  it.Fate = ImportFate::Damaged;
  it.Checksum =
      check.defect == DumpDefect::BadChecksum ? ChecksumState::Bad : ChecksumState::NotApplicable;
  it.Problem = ReportText::Lasting(DefectText(check.defect));
  if (check.defect == DumpDefect::WrongLength && it.Dump &&
      candidate.size() < FormatOf(*it.Dump).size)
    it.Problem = "truncated: " + std::to_string(m.size()) + " of " +
                 std::to_string(FormatOf(*it.Dump).size - shift) + " bytes";
  it.ProblemOffset = fileAt(check.offset);
  return j;
}

}  // namespace

// Places judged messages into the import's image in file order, one at a time, so a stream is
// placed as it is read and no message is kept once it is placed. It looks one message ahead
// (the extra Matrix-6 message is the one right before the splits). Split messages are dummies
// in a file that holds a Matrix-1000 master: those placed before that master came are taken
// back when it comes.
struct SysExPlacer {
  SysExImport out;
  std::array<int, kPatchCount> patchItem;
  std::array<int, kSplitCount> splitItem;
  int masterItem = -1, patchesSeen = 0;
  bool splitSeen = false, matrix1000 = false;
  std::vector<int> splitMessageItems;
  std::optional<Judged> pending;

  SysExPlacer() {
    patchItem.fill(-1);
    splitItem.fill(-1);
  }

  void Add(Judged j) {
    if (pending) {
      Place(*pending, j.splitMessage);
      spent = std::move(pending->dump);
    }
    pending = std::move(j);
  }
  // The bytes of the last dump placed, no longer needed: for the splitter to build in again.
  Bytes spent;
  void Finish() {
    if (pending) Place(*pending, false);
    pending.reset();
  }

 private:
  void Replace(int& holder, int index) {
    if (holder >= 0) {
      ImportItem& old = out.Items[static_cast<std::size_t>(holder)];
      old.Fate = ImportFate::Ignored;
      old.Problem = "replaced by a later dump for the same place";
      old.PlacedAt = -1;
    }
    holder = index;
  }
  static void MakeDummy(ImportItem& it) {
    it.Kind = "dummy split";
    it.Fate = ImportFate::Ignored;
    it.Problem = "a Matrix-1000 has no splits";
    it.Checksum = ChecksumState::NotApplicable;
    it.PlacedAt = -1;
  }
  // A Matrix-1000 master has come: the splits placed so far were its dummies.
  void TakeBackSplits() {
    for (int index : splitMessageItems) MakeDummy(out.Items[static_cast<std::size_t>(index)]);
    for (int n = 0; n < kSplitCount; ++n) {
      if (!out.SplitPlaced[n]) continue;
      std::fill_n(out.Image.begin() + SplitOffset(n), kSplitDumpSize, 0);
      out.SplitPlaced[n] = false;
      splitItem[n] = -1;
    }
  }

  void Place(Judged& j, bool splitNext) {
    const int index = static_cast<int>(out.Items.size());
    ImportItem& it = j.item;
    if (j.splitMessage) splitMessageItems.push_back(index);
    if (matrix1000 && j.splitMessage) {
      MakeDummy(it);
      j.dump.clear();
    }
    if (!j.dump.empty()) {
      const DumpKind kind = *it.Dump;
      if (kind == DumpKind::Patch && !j.editBuffer && patchesSeen == kPatchCount && !splitSeen &&
          splitNext && !out.SparePlaced) {
        // The extra message some Matrix-6 units send between their patches and splits.
        std::copy(j.dump.begin(), j.dump.end(), out.Image.begin() + kSpareOffset);
        out.SparePlaced = true;
        it.Kind = "extra patch";
        it.Problem = "kept in the spare area";
      } else if (kind == DumpKind::Patch) {
        const int n = j.editBuffer ? j.dump[kDumpNumberOffset] : it.Number;
        if (!j.editBuffer) ++patchesSeen;
        std::copy(j.dump.begin(), j.dump.end(), out.Image.begin() + PatchOffset(n));
        out.PatchPlaced[n] = true;
        it.PlacedAt = n;
        Replace(patchItem[n], index);
      } else if (kind == DumpKind::Split) {
        splitSeen = true;
        std::copy(j.dump.begin(), j.dump.end(), out.Image.begin() + SplitOffset(it.Number));
        out.SplitPlaced[it.Number] = true;
        it.PlacedAt = it.Number;
        Replace(splitItem[it.Number], index);
      } else {
        std::fill_n(out.Image.begin() + kMasterOffset, kMasterAreaSize, 0);
        std::copy(j.dump.begin(), j.dump.end(), out.Image.begin() + kMasterOffset);
        out.MasterPlaced = true;
        out.MasterKind = kind;
        Replace(masterItem, index);
        if (kind == DumpKind::Matrix1000Master && !matrix1000) {
          matrix1000 = true;
          out.Items.push_back(std::move(it));
          TakeBackSplits();
          return;
        }
      }
    } else if (j.splitMessage) {
      splitSeen = true;
    }
    out.Items.push_back(std::move(it));
  }
};

namespace {

ImportItem StrayBytes(std::size_t offset, std::size_t count) {
  ImportItem it;
  it.Offset = offset;
  it.Size = count;
  it.Kind = "stray bytes";
  it.Fate = ImportFate::Damaged;
  it.Problem = "bytes outside any message";
  it.ProblemOffset = offset;
  return it;
}

// One message of a .syx stream judged, a run of stray bytes reported.
Judged JudgeStreamMessage(StreamMessage& m, int slot) {
  if (m.IsStray()) return Judged{StrayBytes(m.offset, m.rawLength), {}, false, false};
  if (m.IsSysEx() && m.Truncated()) {
    Judged j = Judge(m.bytes, m.offset, slot);
    if (j.item.Fate != ImportFate::Ignored || j.item.Dump) {
      j.item.Fate = ImportFate::Damaged;
      j.item.Problem = m.end == MessageEnd::Unfinished
                           ? ReportText("truncated: the file ends inside it")
                           : ReportText("cut short by the next message");
      j.item.ProblemOffset = m.offset + m.rawLength;
      j.dump.clear();
    }
    j.splitMessage = false;
    return j;
  }
  return Judge(m.bytes, m.offset, slot, &m.bytes);
}

void ReadMid(std::span<const std::uint8_t> bytes, int slot, SysExImport& out) {
  const MidiFileContents contents = ReadMidiFile(bytes);
  SysExPlacer placer;
  for (const MidiFileMessage& m : contents.Messages) {
    Judged j = Judge(m.Bytes, m.Offset, slot);
    if (m.EndSupplied && j.item.Fate == ImportFate::Stored) {
      // A complete-looking dump whose F7 the reader had to supply is not trusted.
      j.item.Fate = ImportFate::Damaged;
      j.item.Problem = "no F7 at the end";
      j.dump.clear();
    }
    placer.Add(std::move(j));
  }
  placer.Finish();
  out = std::move(placer.out);
  out.FromMidiFile = true;
  for (const MidiFileError& e : contents.Errors) {
    ImportItem it;
    it.Offset = e.Offset;
    it.Kind = "MIDI file";
    it.Fate = ImportFate::Damaged;
    it.Problem = std::string(MidiFileErrorText(e.Kind));  // owned: its table is not ours
    it.ProblemOffset = e.Offset;
    out.Items.push_back(std::move(it));
  }
  std::stable_sort(out.Items.begin(), out.Items.end(),
                   [](const ImportItem& a, const ImportItem& b) { return a.Offset < b.Offset; });
}

// One stored place of an image, judged where it lies.
void DescribePlace(std::span<const std::uint8_t> place, std::size_t offset, int slot,
                   SysExImport& out) {
  if (place.empty() || place[0] != kSysExStart) return;  // holds no dump
  Judged j = Judge(place, offset, 0);
  j.item.PlacedAt = slot;
  if (!j.dump.empty() && j.item.Dump) {
    switch (*j.item.Dump) {
      case DumpKind::Patch:
        if (slot >= 0) out.PatchPlaced[slot] = true;
        break;
      case DumpKind::Split:
        if (slot >= 0) out.SplitPlaced[slot] = true;
        break;
      default:
        out.MasterPlaced = true;
        out.MasterKind = j.item.Dump;
        break;
    }
  }
  out.Items.push_back(std::move(j.item));
}

std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

ReportText& ReportText::operator=(const ReportText& other) {
  if (this == &other) return *this;
  if (other.owned_) {
    Own(other.view());
  } else {
    Release();
    data_ = other.data_;
    size_ = other.size_;
  }
  return *this;
}

void ReportText::Own(std::string_view text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  Release();
  data_ = copy;
  size_ = static_cast<std::uint32_t>(text.size());
  owned_ = true;
}

int SysExImport::Count(ImportFate fate) const {
  return static_cast<int>(std::count_if(Items.begin(), Items.end(),
                                        [&](const ImportItem& i) { return i.Fate == fate; }));
}
int SysExImport::PatchCount() const {
  return static_cast<int>(std::count(PatchPlaced.begin(), PatchPlaced.end(), true));
}
int SysExImport::SplitCount() const {
  return static_cast<int>(std::count(SplitPlaced.begin(), SplitPlaced.end(), true));
}
int SysExImport::FirstPatch() const {
  for (int n = 0; n < kPatchCount; ++n)
    if (PatchPlaced[n]) return n;
  return -1;
}
int SysExImport::SuppliedChecksums() const {
  return static_cast<int>(std::count_if(Items.begin(), Items.end(), [](const ImportItem& i) {
    return i.Fate == ImportFate::Stored && i.Checksum == ChecksumState::Supplied;
  }));
}

struct SysExStreamReader::State {
  explicit State(int editBufferSlot) : slot(editBufferSlot) {}
  int slot;
  MessageSplitter splitter{0, /*reportStray=*/true};
  SysExPlacer placer;
  std::size_t bytes = 0, messages = 0;

  void Drain() {
    while (auto m = splitter.Take()) {
      if (!m->IsStray()) ++messages;
      placer.Add(JudgeStreamMessage(*m, slot));
      splitter.Recycle(std::move(m->bytes));  // empty when the dump took them over
      splitter.Recycle(std::move(placer.spent));
    }
  }
};

SysExStreamReader::SysExStreamReader(int editBufferSlot)
    : state_(std::make_unique<State>(std::clamp(editBufferSlot, 0, kPatchCount - 1))) {}
SysExStreamReader::~SysExStreamReader() = default;

void SysExStreamReader::Feed(std::span<const std::uint8_t> piece) {
  state_->bytes += piece.size();
  // A few messages at a time, each judged and its buffer given back before the splitter
  // builds many more: the same few buffers serve the whole stream.
  constexpr std::size_t kStep = 2048;
  for (std::size_t at = 0; at < piece.size(); at += kStep) {
    state_->splitter.Feed(piece.subspan(at, std::min(kStep, piece.size() - at)));
    state_->Drain();
  }
}

void SysExStreamReader::Expect(std::size_t bytes) {
  // Most messages of a large file are patch dumps; a file of smaller messages grows as usual.
  constexpr std::size_t kMostItems = 1u << 22;
  state_->placer.out.Items.reserve(std::min(bytes / kPatchDumpSize + 16, kMostItems));
}

std::size_t SysExStreamReader::BytesRead() const { return state_->bytes; }
std::size_t SysExStreamReader::MessagesRead() const { return state_->messages; }

SysExImport SysExStreamReader::Finish() {
  state_->splitter.Finish();
  state_->Drain();
  state_->placer.Finish();
  return std::move(state_->placer.out);
}

namespace {

SysExImport ReadSyx(std::span<const std::uint8_t> bytes, int slot) {
  SysExStreamReader reader(slot);
  reader.Feed(bytes);
  return reader.Finish();
}

}  // namespace

SysExImport ReadSysExFile(std::span<const std::uint8_t> bytes, int editBufferSlot) {
  SysExImport out;
  editBufferSlot = std::clamp(editBufferSlot, 0, kPatchCount - 1);
  if (LooksLikeMidiFile(bytes))
    ReadMid(bytes, editBufferSlot, out);
  else
    out = ReadSyx(bytes, editBufferSlot);
  return out;
}

SysExImport DescribeLibraryImage(const BankImage& image) {
  SysExImport out;
  out.Image = image;
  const std::span<const std::uint8_t> all(image);
  for (int n = 0; n < kPatchCount; ++n)
    DescribePlace(all.subspan(PatchOffset(n), kPatchDumpSize), PatchOffset(n), n, out);
  for (int n = 0; n < kSplitCount; ++n)
    DescribePlace(all.subspan(SplitOffset(n), kSplitDumpSize), SplitOffset(n), n, out);
  DescribePlace(all.subspan(kMasterOffset, MasterDumpSizeOf(image[kMasterOffset + 4])),
                kMasterOffset, -1, out);
  return out;
}

SysExImport DescribeMasterRecord(std::span<const std::uint8_t> record) {
  SysExImport out;
  const std::size_t size =
      record.size() > kDumpNumberOffset ? MasterDumpSizeOf(record[kDumpNumberOffset]) : 0;
  if (size > 0 && record.size() >= size) {
    DescribePlace(record.first(size), 0, -1, out);
    if (out.MasterPlaced) std::copy(record.begin(), record.begin() + static_cast<long>(size),
                                    out.Image.begin() + kMasterOffset);
  }
  if (out.Items.empty()) {
    ImportItem it;
    it.Size = record.size();
    it.Kind = "master record";
    it.Fate = ImportFate::Damaged;
    it.Problem = "no master dump";
    out.Items.push_back(it);
  }
  return out;
}

std::string ImportSummary(const SysExImport& import) {
  std::string s = Counted(import.PatchCount(), "patch", "patches") + ", " +
                  Counted(import.SplitCount(), "split", "splits") + ", ";
  if (!import.MasterPlaced)
    s += "no master";
  else
    s += "a " + KindName(*import.MasterKind);
  // One pass over the items for all three counts: a large file has tens of thousands.
  int damaged = 0, ignored = 0, supplied = 0;
  for (const ImportItem& i : import.Items) {
    damaged += i.Fate == ImportFate::Damaged;
    ignored += i.Fate == ImportFate::Ignored;
    supplied += i.Fate == ImportFate::Stored && i.Checksum == ChecksumState::Supplied;
  }
  s += "; " + std::to_string(damaged) + " damaged, " + std::to_string(ignored) + " ignored";
  if (supplied > 0) s += "; " + Counted(supplied, "checksum", "checksums") + " supplied";
  return s;
}

void ApplyWholeImport(const SysExImport& import, BankImage& bank) {
  ApplyPatchImport(import, bank);
  for (int n = 0; n < kSplitCount; ++n)
    if (import.SplitPlaced[n])
      std::copy_n(import.Image.begin() + SplitOffset(n), kSplitDumpSize,
                  bank.begin() + SplitOffset(n));
  if (import.MasterPlaced)
    std::copy_n(import.Image.begin() + kMasterOffset, kMasterAreaSize,
                bank.begin() + kMasterOffset);
  if (import.SparePlaced)
    std::copy_n(import.Image.begin() + kSpareOffset, kPatchDumpSize, bank.begin() + kSpareOffset);
}

void ApplyPatchImport(const SysExImport& import, BankImage& bank) {
  for (int n = 0; n < kPatchCount; ++n)
    if (import.PatchPlaced[n])
      std::copy_n(import.Image.begin() + PatchOffset(n), kPatchDumpSize,
                  bank.begin() + PatchOffset(n));
}

bool ApplyOnePatch(const SysExImport& import, int from, int to, BankImage& bank) {
  if (from < 0 || from >= kPatchCount || to < 0 || to >= kPatchCount || !import.PatchPlaced[from])
    return false;
  std::copy_n(import.Image.begin() + PatchOffset(from), kPatchDumpSize,
              bank.begin() + PatchOffset(to));
  // The checksum covers the data bytes only, so the new number leaves it good.
  bank[PatchOffset(to) + kDumpNumberOffset] = static_cast<std::uint8_t>(to);
  return true;
}

bool IsDeviceInquiry(std::span<const std::uint8_t> m) {
  // Any device number: 7Fh asks all, a channel number asks one.
  return m.size() == kDeviceInquiry.size() && m[0] == kSysExStart && m[1] == 0x7E &&
         m[3] == 0x06 && m[4] == 0x01 && m[5] == kSysExEnd;
}

bool IsOberheimIdentityReply(std::span<const std::uint8_t> m) {
  return m.size() >= 7 && m[0] == kSysExStart && m[1] == 0x7E && m[3] == 0x06 && m[4] == 0x02 &&
         m[5] == kOberheimId && m.back() == kSysExEnd;
}

std::string FirmwareOfIdentityReply(std::span<const std::uint8_t> m) {
  // F0 7E dd 06 02 10 f f m m v v v v F7: the version bytes end one before F7.
  if (!IsOberheimIdentityReply(m) || m.size() < 15) return {};
  const auto v = m.subspan(m.size() - 5, 4);
  for (std::uint8_t d : v)
    if (d > 9) return {};
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + std::to_string(v[2]);
}

bool SamePatchParameters(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() < kPatchChecksumOffset || b.size() < kPatchChecksumOffset) return false;
  return std::equal(a.begin() + kPatchParamOffset, a.begin() + kPatchChecksumOffset,
                    b.begin() + kPatchParamOffset);
}

std::vector<std::vector<std::uint8_t>> ExportMessages(const BankImage& image,
                                                      ExportContent content, int patch) {
  std::vector<Bytes> out;
  auto add = [&](std::size_t offset, std::size_t size) {
    if (image[offset] != kSysExStart) return;  // holds no dump
    out.emplace_back(image.begin() + static_cast<long>(offset),
                     image.begin() + static_cast<long>(offset + size));
  };
  switch (content) {
    case ExportContent::OnePatch:
      if (patch >= 0 && patch < kPatchCount) add(PatchOffset(patch), kPatchDumpSize);
      break;
    case ExportContent::Master:
      add(kMasterOffset, MasterDumpSizeOf(image[kMasterOffset + kDumpNumberOffset]));
      break;
    case ExportContent::Library:
    case ExportContent::Patches:
      for (int n = 0; n < kPatchCount; ++n) add(PatchOffset(n), kPatchDumpSize);
      if (content == ExportContent::Patches) break;
      for (int n = 0; n < kSplitCount; ++n) add(SplitOffset(n), kSplitDumpSize);
      add(kMasterOffset, MasterDumpSizeOf(image[kMasterOffset + kDumpNumberOffset]));
      break;
  }
  return out;
}

std::vector<std::uint8_t> JoinMessages(std::span<const std::vector<std::uint8_t>> messages) {
  Bytes out;
  std::size_t total = 0;
  for (const Bytes& m : messages) total += m.size();
  out.reserve(total);
  for (const Bytes& m : messages) out.insert(out.end(), m.begin(), m.end());
  return out;
}

}  // namespace talvo
