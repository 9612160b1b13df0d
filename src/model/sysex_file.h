// SysEx files as other tools write them: reading a .syx stream or the SysEx of a .mid file
// into a report of what it holds and a scratch library image placed the way a receive would
// place the same dumps, and writing the library, its patches, one patch or the master as the
// messages a .syx or .mid file carries. Pure conversions of bytes; no screen, no file system.
//
// Placement: patch dumps by their number byte, split dumps by theirs, the master into the
// master area (a Matrix-1000 master followed by zeros, as its receive leaves it); a Matrix-1000
// "single patch to edit buffer" message into the slot the caller names. A Matrix-1000 answers
// "request everything" with 80 dummy split messages (numbered 79 down to 0) between its
// patches and its master; it has no splits, so in a file that holds its master they are
// listed as dummies and not stored, as its receive skips them. A Matrix-6 may send one extra
// message after its 100 patches; a receive keeps it in the spare area, and so does an import.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/library.h"
#include "model/sysex.h"

namespace talvo {

// The Matrix-1000's "single patch data to edit buffer": F0 10 06 0D, sometimes a 00 byte,
// then the data of a patch dump without its number byte.
inline constexpr std::uint8_t kOpPatchToEditBuffer = 0x0D;

// What became of one message of a file.
enum class ImportFate : std::uint8_t {
  Stored,   // placed into the image
  Ignored,  // harmless and not a dump: a request, a command, a dummy split, another
            // maker's or device's message, a dump that a later one of the same place replaced
  Damaged,  // meant to be a dump but unusable, or bytes that belong to no message
};

enum class ChecksumState : std::uint8_t {
  Good,      // matches the data
  Supplied,  // the dump came without one (274 bytes) and was given one
  Bad,       // does not match, or could not be judged
  NotApplicable,
};

// A text of a report item. Nearly every item of a large file says one of a few literals; they
// are kept by reference, so such an item costs no allocation, and any other text is owned.
class ReportText {
 public:
  constexpr ReportText() = default;
  // A literal: `item.Problem = "not a dump";`.
  consteval ReportText(const char* literal)
      : data_(literal), size_(static_cast<std::uint32_t>(std::string_view(literal).size())) {}
  // A text that lives as long as the program (a table's entry), kept by reference.
  static ReportText Lasting(std::string_view text) {
    ReportText t;
    t.data_ = text.data();
    t.size_ = static_cast<std::uint32_t>(text.size());
    return t;
  }
  ReportText(const std::string& text) { Own(text); }
  ReportText(const ReportText& other) { *this = other; }
  ReportText(ReportText&& other) noexcept { *this = std::move(other); }
  ReportText& operator=(const ReportText& other);
  // Inline, as the destructor: a report item is moved a few times on its way into the report,
  // tens of thousands of times for a large file.
  ReportText& operator=(ReportText&& other) noexcept {
    if (this == &other) return *this;
    Release();
    data_ = other.data_;
    size_ = other.size_;
    owned_ = other.owned_;
    other.data_ = "";
    other.size_ = 0;
    other.owned_ = false;
    return *this;
  }
  ~ReportText() { Release(); }

  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }
  std::string str() const { return std::string(view()); }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  friend bool operator==(const ReportText& a, const ReportText& b) { return a.view() == b.view(); }
  friend bool operator==(const ReportText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ReportText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const ReportText& a, const char* b) { return a.view() == b; }
  friend std::string operator+(std::string a, const ReportText& b) { return a.append(b.view()); }
  friend std::string operator+(const ReportText& a, std::string_view b) {
    return std::string(a.view()).append(b);
  }
  template <class Stream>
  friend Stream& operator<<(Stream& out, const ReportText& t) {
    out << t.view();
    return out;
  }

 private:
  void Own(std::string_view text);
  void Release() {
    if (owned_) delete[] data_;
    data_ = "";
    size_ = 0;
    owned_ = false;
  }

  const char* data_ = "";
  std::uint32_t size_ = 0;
  bool owned_ = false;  // data_ is this text's own copy
};

// A dump's name as the report gives it (CP437, as many characters as its kind has: 8 at most),
// held in the item itself: a large file's report has tens of thousands of items.
class ItemName {
 public:
  ItemName() = default;
  ItemName(std::string_view text)
      : size_(static_cast<std::uint8_t>(std::min(text.size(), kMost))) {
    std::memcpy(data_, text.data(), size_);
  }
  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  friend bool operator==(const ItemName& a, std::string_view b) { return a.view() == b; }
  friend std::string operator+(std::string a, const ItemName& b) { return a.append(b.view()); }
  template <class Stream>
  friend Stream& operator<<(Stream& out, const ItemName& n) {
    out << n.view();
    return out;
  }

 private:
  static constexpr std::size_t kMost = 15;
  char data_[kMost] = {};
  std::uint8_t size_ = 0;
};

// What a report item is, for people: "patch", "split", "Matrix-6 master", "edit buffer patch",
// "dummy split", "other message", "stray bytes".
struct ImportItem {
  std::size_t Offset = 0;  // in the file: of the message (for a .mid, of its event)
  std::size_t Size = 0;    // bytes of the message as read
  ReportText Kind;
  std::optional<DumpKind> Dump;  // the dump kind it was taken as, when it was one
  ChecksumState Checksum = ChecksumState::NotApplicable;
  ImportFate Fate = ImportFate::Stored;
  int Number = -1;                // patch or split number; -1 when it has none
  ItemName Name;                  // decoded name (CP437), empty when it has none
  ReportText Problem;             // why it was not stored, or a note ("checksum supplied")
  std::size_t ProblemOffset = 0;  // in the file, where the problem was found
  int PlacedAt = -1;              // the slot it went to (patches, splits); -1 otherwise
};

struct SysExImport {
  bool FromMidiFile = false;
  std::vector<ImportItem> Items;  // in file order; the file's own damage (a .mid) included
  BankImage Image{};              // zeros where the file placed nothing
  std::array<bool, kPatchCount> PatchPlaced{};
  std::array<bool, kSplitCount> SplitPlaced{};
  bool MasterPlaced = false;
  std::optional<DumpKind> MasterKind;  // which master was placed
  bool SparePlaced = false;

  int Count(ImportFate fate) const;
  int PatchCount() const;
  int SplitCount() const;
  bool Damaged() const { return Count(ImportFate::Damaged) > 0; }
  bool HasAnything() const { return PatchCount() + SplitCount() > 0 || MasterPlaced; }
  // The first patch slot the file filled (-1 when none): what "one patch" imports.
  int FirstPatch() const;
  // Dumps given a checksum they lacked.
  int SuppliedChecksums() const;
};

// Reads a .syx stream, or a Standard MIDI File when bytes begin like one, whatever its name.
// editBufferSlot: where a "single patch to edit buffer" message goes (0..99).
SysExImport ReadSysExFile(std::span<const std::uint8_t> bytes, int editBufferSlot = 0);

// Reads a .syx stream piece by piece into the same report and image as ReadSysExFile, keeping
// no message once it is judged, so a stream of any length is read in little memory.
class SysExStreamReader {
 public:
  explicit SysExStreamReader(int editBufferSlot = 0);
  ~SysExStreamReader();
  SysExStreamReader(const SysExStreamReader&) = delete;
  SysExStreamReader& operator=(const SysExStreamReader&) = delete;
  // The stream is about `bytes` long (a file's size): room for its report is made at once
  // instead of growing piece by piece.
  void Expect(std::size_t bytes);
  void Feed(std::span<const std::uint8_t> piece);
  std::size_t BytesRead() const;
  std::size_t MessagesRead() const;  // messages of any kind found so far
  // Once, at the end of the stream.
  SysExImport Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The same report for the dumps held in a library image (a .TAV file) or in a master record
// (a .TVM file), each judged in place, offsets those of the file.
SysExImport DescribeLibraryImage(const BankImage& image);
SysExImport DescribeMasterRecord(std::span<const std::uint8_t> record);

// Whether an item was a patch, a split, a master... as its Dump says; a summary of counts:
// "100 patches, 50 splits, a Matrix-6 master; 2 damaged, 1 ignored".
std::string ImportSummary(const SysExImport& import);

// Copies what an import placed into a library image: every slot it filled, the master area
// (479 bytes: the master and, after a Matrix-1000 one, zeros) and the spare area. Slots the
// file did not fill keep their dumps.
void ApplyWholeImport(const SysExImport& import, BankImage& bank);
// Only the patch slots the import filled.
void ApplyPatchImport(const SysExImport& import, BankImage& bank);
// Patch slot `from` of the import into slot `to`, its number byte rewritten to `to` (as a
// single-patch receive does). False when the import did not fill `from`.
bool ApplyOnePatch(const SysExImport& import, int from, int to, BankImage& bank);

// --- Identity -----------------------------------------------------------------------------
// The universal device inquiry (to every device). A Matrix-1000 answers it with an identity
// reply naming Oberheim; a Matrix-6, older than the inquiry, stays silent.
inline constexpr std::array<std::uint8_t, 6> kDeviceInquiry{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
bool IsDeviceInquiry(std::span<const std::uint8_t> message);
// F0 7E <device> 06 02 10 ...: an identity reply from an Oberheim instrument.
bool IsOberheimIdentityReply(std::span<const std::uint8_t> message);
// The firmware version an Oberheim identity reply names in its four version bytes, digit by
// digit (01 02 00 00: "1.20"); empty when it names none.
std::string FirmwareOfIdentityReply(std::span<const std::uint8_t> message);

// Two patch dumps hold the same sound: their parameter bytes agree, the name left out. A
// Matrix-1000 stores no names (it answers "BNKb: nn" for a patch sent to it), so a patch read
// back from one can only be compared this way.
bool SamePatchParameters(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// --- Writing -----------------------------------------------------------------------------
enum class ExportContent : std::uint8_t {
  Library,  // the 100 patches, the 50 splits, the master: what a Matrix-6 sends as everything
  Patches,  // the 100 patches: the 27 500-byte bank a Matrix-1000 takes
  OnePatch,
  Master,
};

// The stored dumps of image, byte for byte, in slot order; places that hold no dump (their
// first byte is not F0h) are left out. patch: the slot for OnePatch.
std::vector<std::vector<std::uint8_t>> ExportMessages(const BankImage& image,
                                                      ExportContent content, int patch = 0);
// The messages end to end, as a .syx file holds them.
std::vector<std::uint8_t> JoinMessages(std::span<const std::vector<std::uint8_t>> messages);

}  // namespace talvo
