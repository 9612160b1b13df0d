// A library image as blocks of text lines, and the reader that builds the image again.
#include "model/library_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "model/patch_text.h"
#include "model/sysex.h"

namespace talvo {
namespace {

// Turns a bank image into blocks of text and builds the image from such text again. Both
// directions share one table of places, made at compile time, so that an index, its header and its
// byte range stay in step. Writing walks the table in order; a patch slot is first tried as name
// and parameters, and that form is kept only after the reader has turned it back into the same
// bytes. Reading gathers one block at a time and stores it in the image when the next header or
// the end of the text arrives.
enum class PlaceKind { Patch, Spare, Split, Master };

struct Place {
  PlaceKind kind;
  int number;  // slot of a patch or split, 0 otherwise
  std::size_t offset, size;
};

constexpr int kPlaceCount = kPatchCount + 1 + kSplitCount + 1;

// The order of the loops fixes the index of each place: patches 0 to 99, the spare area 100, the
// splits 101 to 150, the master 151. PlaceOfHeader computes the same indices by hand and
// PatchBlockText uses a patch number directly as an index, so a change of order here must be
// followed there.
constexpr std::array<Place, kPlaceCount> BuildPlaces() {
  std::array<Place, kPlaceCount> p{};
  int i = 0;
  for (int n = 0; n < kPatchCount; ++n)
    p[i++] = {PlaceKind::Patch, n, PatchOffset(n), kPatchDumpSize};
  // The spare area has no size constant of its own; it ends where the splits begin.
  p[i++] = {PlaceKind::Spare, 0, kSpareOffset, kSplitsOffset - kSpareOffset};
  for (int n = 0; n < kSplitCount; ++n)
    p[i++] = {PlaceKind::Split, n, SplitOffset(n), kSplitDumpSize};
  p[i++] = {PlaceKind::Master, 0, kMasterOffset, kBankImageSize - kMasterOffset};
  return p;
}
constexpr std::array<Place, kPlaceCount> kPlaces = BuildPlaces();
static_assert(kPlaces.back().offset + kPlaces.back().size == kBankImageSize);

constexpr std::size_t kRawBytesPerLine = 32;

std::string Header(const Place& p) {
  // Gives two digits with a leading zero, 7 as "07". It holds for 0 to 99 only, since a larger
  // number would make the first character something other than a digit.
  const auto two = [](int n) {
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  };
  switch (p.kind) {
    case PlaceKind::Patch:
      return "[Patch " + two(p.number) + "]";
    case PlaceKind::Spare:
      return "[Spare]";
    case PlaceKind::Split:
      return "[Split " + two(p.number) + "]";
    case PlaceKind::Master:
      break;
  }
  return "[Master]";
}

// Strips white space at both ends, which includes the carriage return left on a line that ends in
// CR LF. The casts are needed because isspace is undefined for a negative char.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The place a block header names ("Patch 07", "split 3", "Master"), or -1.
int PlaceOfHeader(std::string_view inside) {
  inside = Trim(inside);
  // Only a blank separates the word from its number; with a tab between them the whole text counts
  // as one word and matches no place.
  const std::size_t blank = inside.find(' ');
  const std::string_view word = Trim(inside.substr(0, blank));
  const std::string_view rest = blank == std::string_view::npos ? "" : Trim(inside.substr(blank));
  // A header without a number can only be Spare or Master, so "Patch" alone gives -1, and "Master
  // 1" falls through to the -1 at the end.
  if (rest.empty()) {
    if (SameWord(word, "Spare")) return kPatchCount;
    if (SameWord(word, "Master")) return kPlaceCount - 1;
    return -1;
  }
  // At most two digits are taken, so n below is 0 to 99. That is why Patch needs no range check
  // while Split does: "Split 3" gives 100 + 1 + 3 = 104, and "Split 50" gives -1.
  if (rest.size() > 2 ||
      !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  const int n = rest.size() == 1 ? rest[0] - '0' : (rest[0] - '0') * 10 + (rest[1] - '0');
  if (SameWord(word, "Patch")) return n;
  if (SameWord(word, "Split") && n < kSplitCount) return kPatchCount + 1 + n;
  return -1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "Name code = plain": the name's high nibbles 4 and 5 are kept as they are instead of stored
// as 0 and 1 (EncodeNameChar). A Matrix-1000 sends its names so ("BNK0: 12" has B as 02 04),
// and the text keeps them that way so that its dumps come back byte for byte.
constexpr std::string_view kPlainNameCode = "plain";

// Splits each character into low and high nibble, low first: 'B' is 42h and becomes 02 04. The
// pairs span must have room for twice the name's length.
void EncodePlainName(std::span<const std::uint8_t> name, std::span<std::uint8_t> pairs) {
  for (std::size_t k = 0; k < name.size(); ++k) {
    pairs[2 * k] = static_cast<std::uint8_t>(name[k] % 16);
    pairs[2 * k + 1] = static_cast<std::uint8_t>(name[k] / 16);
  }
}

// The block being read.
struct Block {
  // Undecided until the first line of content, which then fixes what else the block may hold; see
  // Decide.
  enum class Form { Undecided, Text, Raw, Empty } form = Form::Undecided;
  // Index into kPlaces; -1 means that no block is open, which both Line and Finish test.
  int place = -1;
  int line = 0;  // of its header
  std::optional<PatchName> name;
  bool plainNameCode = false;
  int nameCodeLine = 0;
  // Indexed by parameter entry. An empty optional is a parameter not given yet, which keeps a
  // given 0 apart from a missing line.
  std::array<std::optional<int>, kParamEntries> values{};
  std::array<int, kParamEntries> valueLine{};
  std::vector<std::uint8_t> raw;
};

class Reader {
 public:
  explicit Reader(BankImage& image) : image_(image) { image_.fill(0); }

  // Feeds the text line by line and stops at the first error. Blocks finished before the error are
  // already in the caller's image; the block that failed has written nothing, because Finish makes
  // its checks before it stores.
  std::optional<LibraryTextError> Run(std::string_view text) {
    int line = 0;
    while (!text.empty()) {
      ++line;
      const std::size_t end = text.find('\n');
      const std::string_view raw = text.substr(0, end);
      // A line break at the very end leaves an empty rest, so it does not count as one more line.
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
      if (auto error = Line(line, Trim(raw))) return error;
    }
    // No header follows the last block, so it has to be stored here.
    return Finish();
  }

 private:
  static LibraryTextError At(int line, std::string message) { return {line, std::move(message)}; }

  std::optional<LibraryTextError> Line(int line, std::string_view s) {
    if (s.empty() || s.front() == '#') return std::nullopt;
    if (s.front() == '[') {
      // A lone '[' fails this test too, so a line that passes has at least two characters and the
      // size() - 2 below cannot wrap around.
      if (s.back() != ']') return At(line, "a block header ends with ']'");
      // The previous block is stored before the new header is looked at, so its own faults are
      // reported first, mostly with the line of its header.
      if (auto error = Finish()) return error;
      const int place = PlaceOfHeader(s.substr(1, s.size() - 2));
      if (place < 0)
        return At(line, "'" + std::string(s) +
                            "' names no place ([Patch 00]..[Patch 99], "
                            "[Spare], [Split 00]..[Split 49], [Master])");
      // Line numbers start at 1, so 0 in seen_ means that the place has not been named yet.
      if (seen_[place])
        return At(line, Header(kPlaces[place]) + " again (first on line " +
                            std::to_string(seen_[place]) + ")");
      seen_[place] = line;
      block_ = Block{};
      block_.place = place;
      block_.line = line;
      return std::nullopt;
    }
    if (block_.place < 0) return At(line, "a line before the first block header");
    if (SameWord(s, "Empty")) return Decide(line, Block::Form::Empty);
    // The first '=' divides the line, so a name may itself contain one.
    const std::size_t equals = s.find('=');
    if (equals == std::string_view::npos)
      return At(line, "not a 'Label = value' line: '" + std::string(s) + "'");
    const std::string_view key = Trim(s.substr(0, equals));
    const std::string_view value = Trim(s.substr(equals + 1));
    // Tested before the kind of place, because Raw lines are allowed in every place, patch slots
    // included.
    if (SameWord(key, "Raw")) return RawLine(line, value);
    if (kPlaces[block_.place].kind != PlaceKind::Patch)
      return At(line, "'" + std::string(key) +
                          "': names and parameters belong to a [Patch NN] "
                          "block; this one takes Raw lines or Empty");
    if (SameWord(key, "Name")) return NameLine(line, value);
    if (SameWord(key, "Name code")) return NameCodeLine(line, value);
    const std::optional<int> n = ParamByLabel(key);
    if (!n) return At(line, "unknown label '" + std::string(key) + "'");
    if (auto error = Decide(line, Block::Form::Text)) return error;
    if (block_.values[*n])
      return At(line, ParamTextLabel(*n) + " given twice (first on line " +
                          std::to_string(block_.valueLine[*n]) + ")");
    std::string why;
    const std::optional<int> v = ParseParamValue(*n, value, why);
    if (!v) return At(line, ParamTextLabel(*n) + ": " + why);
    block_.values[*n] = *v;
    block_.valueLine[*n] = line;
    return std::nullopt;
  }

  // The first content line sets the form. Further Text or Raw lines may follow their own kind, but
  // a second Empty is refused just like a mixture.
  std::optional<LibraryTextError> Decide(int line, Block::Form form) {
    if (block_.form == Block::Form::Undecided ||
        (block_.form == form && form != Block::Form::Empty)) {
      block_.form = form;
      return std::nullopt;
    }
    return At(line, Header(kPlaces[block_.place]) +
                        " mixes Empty, Raw lines and parameters; a block holds one of them");
  }

  // Appends to the bytes of earlier Raw lines, so the bytes may be spread over lines of any
  // length; only Finish compares the total with the size of the place.
  std::optional<LibraryTextError> RawLine(int line, std::string_view value) {
    if (auto error = Decide(line, Block::Form::Raw)) return error;
    while (!value.empty()) {
      const std::size_t blank = value.find_first_of(" \t");
      const std::string_view token = value.substr(0, blank);
      // A token of any length but two gets -1 and is refused, so "F" or "0F0" is an error, while
      // "F0" gives 15 * 16 + 0 = 240.
      const int high = token.size() == 2 ? HexDigit(token[0]) : -1;
      const int low = token.size() == 2 ? HexDigit(token[1]) : -1;
      if (high < 0 || low < 0)
        return At(line, "'" + std::string(token) + "' is not a byte in hexadecimal (00..FF)");
      block_.raw.push_back(static_cast<std::uint8_t>(high * 16 + low));
      value = blank == std::string_view::npos ? std::string_view{} : Trim(value.substr(blank));
    }
    return std::nullopt;
  }

  std::optional<LibraryTextError> NameLine(int line, std::string_view value) {
    if (auto error = Decide(line, Block::Form::Text)) return error;
    if (block_.name) return At(line, "Name given twice");
    // The outermost quotes delimit the name, so a quote inside belongs to it: "A"B" holds the
    // three characters A"B. An empty value fails on first, a single quote on last == first.
    const std::size_t first = value.find('"'), last = value.rfind('"');
    if (first != 0 || last != value.size() - 1 || last == first)
      return At(line, "a name is written between quotes: Name = \"BRASS 1\"");
    const std::string_view text = value.substr(1, last - 1);
    if (text.size() > kPatchNameLength)
      return At(line, "a name has at most 8 characters, not " + std::to_string(text.size()));
    PatchName name;
    // A short name is filled up with blanks, so "BRASS 1" is stored with a blank as its eighth
    // character.
    name.fill(' ');
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Small letters are accepted and turned into capitals before the range test, which would
      // refuse them otherwise.
      const auto c = static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(text[i])));
      // The six-bit name code holds the characters 20h to 5Fh: blank, digits, capitals, signs.
      if (c < 0x20 || c > 0x5F)
        return At(line, std::string("'") + text[i] +
                            "' cannot be in a name (letters, digits, "
                            "blank and the signs !\"#$%&'()*+,-./:;<=>?@[\\]^_)");
      name[i] = c;
    }
    block_.name = name;
    return std::nullopt;
  }

  std::optional<LibraryTextError> NameCodeLine(int line, std::string_view value) {
    if (auto error = Decide(line, Block::Form::Text)) return error;
    if (block_.nameCodeLine) return At(line, "Name code given twice");
    if (!SameWord(value, kPlainNameCode))
      return At(line, "a name code is 'plain' (the line left out: the usual code)");
    block_.plainNameCode = true;
    block_.nameCodeLine = line;
    return std::nullopt;
  }

  // Stores the block read so far into the image.
  std::optional<LibraryTextError> Finish() {
    // True before the first header, and again after a block has been stored, as the block is reset
    // below.
    if (block_.place < 0) return std::nullopt;
    const Place& place = kPlaces[block_.place];
    const auto target = std::span(image_).subspan(place.offset, place.size);
    const std::string header = Header(place);
    switch (block_.form) {
      case Block::Form::Undecided:
        return At(block_.line, header + " holds nothing (write Empty for a place of zeros)");
      // Nothing to write: the constructor has cleared the image and no place can be named twice.
      case Block::Form::Empty:
        break;
      case Block::Form::Raw:
        if (block_.raw.size() != place.size)
          return At(block_.line, header + " has " + std::to_string(block_.raw.size()) +
                                     " raw bytes; the place holds " + std::to_string(place.size));
        std::copy(block_.raw.begin(), block_.raw.end(), target.begin());
        break;
      case Block::Form::Text: {
        if (!block_.name) return At(block_.line, header + " lacks its Name line");
        // Each parameter must be given; none gets a default. The loop that writes the data bytes
        // dereferences the values without a test and so relies on this check covering each entry
        // that DumpEntry returns.
        for (int n : PatchParameters())
          if (!block_.values[n]) return At(block_.line, header + " lacks " + ParamTextLabel(n));
        std::copy(kPatchDumpHeader.begin(), kPatchDumpHeader.end(), target.begin());
        target[kDumpNumberOffset] = static_cast<std::uint8_t>(place.number);
        EncodeName(*block_.name, target.subspan(kDumpNameOffset));
        // Overwrites the name pairs just written by EncodeName, so it must come second. For 'B'
        // the usual code has 02 00 and this one 02 04.
        if (block_.plainNameCode) EncodePlainName(*block_.name, target.subspan(kDumpNameOffset));
        for (int b = 0; b < kPatchParamBytes; ++b)
          WriteDataByte(target, kPatchParamOffset + 2 * static_cast<std::size_t>(b),
                        *block_.values[DumpEntry(b)]);
        // Comes after the name and the parameters, since the checksum is computed from the bytes
        // already in target.
        target[kPatchChecksumOffset] = PatchChecksum(target);
        target[kPatchEndOffset] = kSysExEnd;
        break;
      }
    }
    block_ = Block{};
    return std::nullopt;
  }

  BankImage& image_;
  Block block_;
  std::array<int, kPlaceCount> seen_{};
};

void AppendRaw(std::string& out, std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Each pass writes one line; the min in the inner loop cuts the last line short when the size is
  // no multiple of 32.
  for (std::size_t at = 0; at < bytes.size(); at += kRawBytesPerLine) {
    out += "Raw =";
    for (std::size_t i = at; i < std::min(bytes.size(), at + kRawBytesPerLine); ++i) {
      out += ' ';
      out += kHex[bytes[i] >> 4];
      out += kHex[bytes[i] & 0x0F];
    }
    out += '\n';
  }
}

// The name-and-parameters form of patch slot n, when it gives back the same bytes.
std::optional<std::string> PatchBlockText(const BankImage& image, int n) {
  const auto dump = std::span(image).subspan(PatchOffset(n), kPatchDumpSize);
  const DumpCheck check = CheckDump(dump);
  // The number test matters because the reader writes the slot's own number: a dump numbered 12
  // lying in slot 7 would come back as 7, so it goes as raw bytes.
  if (!check.Ok() || check.kind != DumpKind::Patch || dump[kDumpNumberOffset] != n)
    return std::nullopt;
  const std::string name = PatchDumpName(dump);
  std::string block = Header(kPlaces[n]) + "\nName = \"" + name + "\"\n";
  std::array<std::uint8_t, 2 * kPatchNameLength> usual{};
  EncodeName(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()), usual);
  // Any difference from the usual code is marked as plain, even a name that mixes both codes. Such
  // a mixture is not rebuilt by either code, so the comparison at the end turns it down.
  if (!std::equal(usual.begin(), usual.end(), dump.begin() + kDumpNameOffset))
    block += "Name code = " + std::string(kPlainNameCode) + "\n";
  for (int e : PatchParameters())
    block += ParamTextLabel(e) + " = " + ParamTextValue(e, DumpParamValue(dump, e)) + "\n";
  // A value outside its range or a name the code keeps in another form would read back as
  // something else: such a slot goes as raw bytes instead.
  BankImage again;
  // The reader clears the scratch image itself and gets a text of one block, so only this slot is
  // filled and compared.
  if (ReadLibraryText(block, again)) return std::nullopt;
  const auto back = std::span<const std::uint8_t>(again).subspan(PatchOffset(n), kPatchDumpSize);
  if (!std::equal(back.begin(), back.end(), dump.begin())) return std::nullopt;
  return block;
}

}  // namespace

std::string LibraryText(const BankImage& image) {
  std::string out =
      "# A library as text: one block a place ([Patch NN], [Spare], [Split NN], [Master]).\n"
      "# A patch is its Name and one 'Label = value' line a parameter; anything else is its\n"
      "# bytes as Raw hexadecimal lines, or Empty for zeros. talvo convert reads it back.\n";
  // Reserves room once so that the many appends below seldom have to move the text.
  out.reserve(400 * 1024);
  for (int i = 0; i < kPlaceCount; ++i) {
    const Place& place = kPlaces[i];
    out += '\n';
    if (place.kind == PlaceKind::Patch) {
      // An empty result falls through to the Empty or Raw form below, which can carry any bytes.
      if (const auto block = PatchBlockText(image, place.number)) {
        out += *block;
        continue;
      }
    }
    out += Header(place) + "\n";
    const auto bytes = std::span<const std::uint8_t>(image).subspan(place.offset, place.size);
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }))
      out += "Empty\n";
    else
      AppendRaw(out, bytes);
  }
  return out;
}

std::optional<LibraryTextError> ReadLibraryText(std::string_view text, BankImage& image) {
  return Reader(image).Run(text);
}

}  // namespace talvo
