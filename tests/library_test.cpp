/*
 * Checks the in-memory library image: how names and parameters are stored as nibble pairs, how
 * patches move between the image and the editing buffer, and what a new library holds. Most tests
 * build a message with Dump, place it with Put, then let UnpackPatch load one slot into the buffer
 * and the value table. PackPatch and StoreNameInBuffer work on that buffer and write back to the
 * slot in PatchBufferSlot, so an unpack has to come first. ExtractPatchNames and ExtractSplitNames
 * go by the number byte inside a dump, not by its slot. The capture tests run the same round trip
 * on recorded Matrix-1000 data.
 */
#include "model/library.h"

#include <gtest/gtest.h>

#include "rig/fixtures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "model/content_key.h"
#include "model/new_library.h"
#include "model/params.h"

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Text(std::span<const std::uint8_t> name) { return NameText(name); }
// Used with kNoNameChar to spell an entry that no dump claimed: eight of them for a patch name,
// six for a split name.
std::string Repeat(std::uint8_t c, int n) {
  return std::string(static_cast<std::size_t>(n), static_cast<char>(c));
}

// The library state is 60 KB; keep it off the test's stack.
std::unique_ptr<LibraryState> NewState() { return std::make_unique<LibraryState>(); }

// A writable view into the image, not a copy: it must not outlive the bank, and it shows whatever
// a later pack writes there.
std::span<std::uint8_t> Slot(BankImage& bank, int n) {
  return std::span(bank).subspan(PatchOffset(n), kPatchDumpSize);
}

// A well-formed patch dump under number n with the given name and every parameter 0.
PatchDump Dump(int n, std::string_view name) {
  PatchDump d{};
  std::copy(kPatchDumpHeader.begin(), kPatchDumpHeader.end(), d.begin());
  // The number is not held to 0..99: some tests pass 100 to 255 on purpose, to make dumps that
  // name no slot.
  d[kDumpNumberOffset] = static_cast<std::uint8_t>(n);
  PatchName chars;
  // Blanks first, so that a short name is padded to eight characters; a longer one is cut by the
  // copy below.
  chars.fill(' ');
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 8), chars.begin());
  EncodeName(chars, std::span(d).subspan(kDumpNameOffset, 16));
  d[kPatchEndOffset] = kSysExEnd;
  // Comes after the name is encoded, because the name bytes count in the sum.
  d[kPatchChecksumOffset] = PatchChecksum(d);
  return d;
}

// The slot and the number inside the dump are independent here. Tests use that to file a dump
// under a number other than its slot's.
void Put(BankImage& bank, int slot, const PatchDump& d) {
  std::copy(d.begin(), d.end(), Slot(bank, slot).begin());
}


// --- Name code -------------------------------------------------------------------------------

TEST(NameCode, EncodesAndDecodesCharacters) {
  // NameCode is {Low, High}. Characters from 40h to 5Fh are stored less 40h: Z is 5Ah, which
  // leaves 1Ah, so low Ah and high 1. Those from 20h to 3Fh keep their own nibbles: / is 2Fh, so
  // low Fh and high 2.
  struct Case {
    std::uint8_t c;
    NameCode code;
    std::uint8_t decoded;
  };
  const Case cases[] = {
      {'@', {0x0, 0}, '@'},
      {'A', {0x1, 0}, 'A'},
      {'O', {0xF, 0}, 'O'},
      {'P', {0x0, 1}, 'P'},
      {'Z', {0xA, 1}, 'Z'},
      {'_', {0xF, 1}, '_'},
      {' ', {0x0, 2}, ' '},
      {'/', {0xF, 2}, '/'},
      {'0', {0x0, 3}, '0'},
      {'?', {0xF, 3}, '?'},
      // Not upper-cased on entry: stored with high nibble 6 or 7, read back as @ and K..N.
      {0x60, {0x0, 6}, '@'},
      {0x7B, {0xB, 7}, 'K'},
      {0x7C, {0xC, 7}, 'L'},
      {0x7D, {0xD, 7}, 'M'},
      {0x7E, {0xE, 7}, 'N'},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(EncodeNameChar(t.c), t.code) << int{t.c};
    EXPECT_EQ(DecodeNameChar(t.code.Low, t.code.High), t.decoded) << int{t.c};
  }
}

TEST(NameCode, EveryCharacterFromBlankToUnderscoreSurvivesTheRoundTrip) {
  // These 64 characters take the 64 codes 00h to 3Fh, one each, which is why nothing is lost on
  // the way back.
  for (int c = 0x20; c <= 0x5F; ++c) {
    const NameCode code = EncodeNameChar(static_cast<std::uint8_t>(c));
    EXPECT_LE(code.High, 3) << c;  // six bits suffice
    EXPECT_EQ(DecodeNameChar(code.Low, code.High), c);
  }
}

TEST(NameCode, AnyStoredPairDecodesToAPrintableCharacter) {
  // A damaged file may hold any bytes; the name must still be safe to write on the screen.
  for (int high = 0; high < 256; ++high)
    for (int low = 0; low < 256; ++low) {
      const int c = DecodeNameChar(static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high));
      // An assertion, not an expectation: it ends the test at the first bad pair, where an
      // expectation could print a report for each of 65536 pairs.
      ASSERT_TRUE(c >= 0x20 && c <= 0x5F) << low << "," << high << " -> " << c;
    }
  EXPECT_EQ(DecodeNameChar(0x3, 9), 'C');   // unused high nibble: 40h + low
  EXPECT_EQ(DecodeNameChar(0x12, 2), '"');  // only the low four bits of the low byte count
}

// --- Nibble pairs and checksums ----------------------------------------------------------------

TEST(PatchRecord, PackStoresSignedValuesAsNibblePairsInDumpOrder) {
  // Entries of the value table are not in dump order: entry 48 is parameter byte 0. A parameter
  // byte b sits at offset 21 + 2 * b, low nibble first. Entry 91 is byte 95, so offset 211, and
  // its -63 is C1h, stored as 01h, 0Ch.
  struct Case {
    int entry;
    int value;
    std::size_t offset;
    std::uint8_t low, high;
  };
  const Case cases[] = {
      {48, -1, 21, 0x0F, 0x0F},      // parameter byte 0
      {0, 127, 23, 0x0F, 0x07},      // byte 1
      {100, -128, 213, 0x00, 0x08},  // byte 96: bus 0 source
      {129, 5, 271, 0x05, 0x00},     // byte 125, the last
      {91, -63, 211, 0x01, 0x0C},    // byte 95, the last of the dump order
  };
  for (const Case& t : cases) {
    auto lib = NewState();
    Put(lib->EditBank, 4, Dump(4, "X"));
    // Loads the buffer as well as the values, and notes slot 4 as the place PackPatch writes to.
    UnpackPatch(*lib, 4);
    lib->PatchValues[t.entry].Value = static_cast<std::int16_t>(t.value);
    PackPatch(*lib);
    const auto slot = Slot(lib->EditBank, 4);
    EXPECT_EQ(slot[t.offset], t.low) << t.entry;
    EXPECT_EQ(slot[t.offset + 1], t.high) << t.entry;
    EXPECT_TRUE(PatchChecksumOk(slot));
    // and back
    UnpackPatch(*lib, 4);
    // The byte is read back as signed: FFh gives -1 and 80h gives -128. Saved is set to the same
    // value, so a freshly unpacked patch shows no difference between the two.
    EXPECT_EQ(lib->PatchValues[t.entry].Value, t.value);
    EXPECT_EQ(lib->PatchValues[t.entry].Saved, t.value);
  }
}

TEST(PatchRecord, UnpackCombinesNibbleBytesWithoutMasking) {
  auto lib = NewState();
  PatchDump d = Dump(0, "");
  // The checksum is not renewed after these pokes, so the test also shows that UnpackPatch loads a
  // dump whose sum does not match.
  d[21] = 0x12;  // parameter 48: 12h + 16 * 1 = 34
  d[22] = 0x01;
  d[23] = 0x0F;  // parameter 0: FFh = -1
  d[24] = 0x0F;
  Put(lib->EditBank, 0, d);
  UnpackPatch(*lib, 0);
  EXPECT_EQ(lib->PatchValues[48].Value, 34);
  EXPECT_EQ(lib->PatchValues[0].Value, -1);
}

TEST(PatchRecord, UnpackLeavesTheEntriesNoDumpByteCarries) {
  auto lib = NewState();
  // Value is the second field and Saved the fourth, hence the 2 and 4 expected below. Entries 0 to
  // 130 less these five make 126, as many as the parameter bytes 0 to 125 of a dump.
  for (int n : {39, 49, 89, 99, 130}) lib->PatchValues[n] = {1, 2, 3, 4};
  Put(lib->EditBank, 0, Dump(0, ""));
  UnpackPatch(*lib, 0);
  for (int n : {39, 49, 89, 99, 130}) {
    EXPECT_EQ(lib->PatchValues[n].Value, 2) << n;
    EXPECT_EQ(lib->PatchValues[n].Saved, 4) << n;
  }
}

TEST(PatchRecord, ValuesBeyondAByteKeepTheirLowEightBits) {
  // Editors clamp, but a stray value must not put a byte above 0Fh into a SysEx message.
  auto lib = NewState();
  Put(lib->EditBank, 1, Dump(1, ""));
  UnpackPatch(*lib, 1);
  // Without the cut to eight bits, 1234h shifted right by four would be 123h and leave 23h in the
  // high nibble's byte. With it the pair is 04h, 03h.
  lib->PatchValues[21].Value = 0x1234;
  PackPatch(*lib);
  const auto slot = Slot(lib->EditBank, 1);
  // Runs from the first name byte up to the checksum, which is left out because it may be as high
  // as 7Fh.
  for (std::size_t i = 5; i < kPatchChecksumOffset; ++i) ASSERT_LE(slot[i], 0x0F) << i;
  // Entry 21 is parameter byte 18, so its pair begins at 21 + 36 = 57.
  EXPECT_EQ(ReadDataByte(slot, 21 + 2 * 18), 0x34);
}

TEST(Checksum, IsTheSumOfTheDataBytesModulo256WithBit7Cleared) {
  struct Case {
    std::vector<int> bytes;  // data bytes from the first
    std::uint8_t expected;
  };
  // 150 + 150 is 300, less 256 gives 44. 200 has bit 7 set and drops to 72. 200 + 56 is exactly
  // 256 and wraps to 0. As 128 divides 256, the result equals the plain sum modulo 128.
  const Case cases[] = {
      {{150, 150}, 44}, {{200}, 72}, {{127}, 127},           {{128}, 0},
      {{200, 56}, 0},   {{}, 0},     {{255, 255, 255}, 125},  // 765 = 2 * 256 + 253
  };
  for (const Case& t : cases) {
    PatchDump d{};
    for (std::size_t j = 0; j < t.bytes.size(); ++j)
      WriteDataByte(d, kDumpNameOffset + 2 * j, t.bytes[j]);
    EXPECT_EQ(PatchChecksum(d), t.expected);
  }
  // The last data byte (offsets 271, 272) counts; the checksum byte itself does not.
  PatchDump d{};
  WriteDataByte(d, 271, 100);
  // A value that would show: were this byte counted, the sum would be 100 + 85 = 185, which gives
  // 57 and not 100.
  d[kPatchChecksumOffset] = 0x55;
  EXPECT_EQ(PatchChecksum(d), 100);
}

TEST(Checksum, PackWritesItAndNamesCount) {
  auto lib = NewState();
  // An empty name is still eight blanks, each stored as the pair 0, 2 and read as 20h in the sum.
  Put(lib->EditBank, 2, Dump(2, ""));
  UnpackPatch(*lib, 2);
  lib->PatchValues[21].Value = 100;
  lib->PatchValues[24].Value = 100;
  lib->PatchValues[27].Value = 100;
  PackPatch(*lib);
  // Eight blanks (8 * 20h = 256) and three times 100: 556 mod 256 = 44.
  EXPECT_EQ(Slot(lib->EditBank, 2)[kPatchChecksumOffset], 44);
}

TEST(PatchDumpShape, IsPatchDumpWantsTheWholeMessage) {
  const PatchDump good = Dump(3, "OK");
  EXPECT_TRUE(IsPatchDump(good));
  EXPECT_FALSE(IsPatchDump(std::span(good).first(274)));
  // The four header bytes and the end byte. Changing a single bit in one of them is enough to be
  // refused.
  for (std::size_t i : {0u, 1u, 2u, 3u, 274u}) {
    PatchDump bad = good;
    bad[i] ^= 0x01;
    EXPECT_FALSE(IsPatchDump(bad)) << i;
  }
  PatchDump badSum = good;
  badSum[kPatchChecksumOffset] ^= 0x01;
  // IsPatchDump looks at the shape only. Code that needs an intact dump must ask PatchChecksumOk
  // as well.
  EXPECT_TRUE(IsPatchDump(badSum));
  EXPECT_FALSE(PatchChecksumOk(badSum));
  EXPECT_TRUE(PatchChecksumOk(good));
}

// --- Names ---------------------------------------------------------------------------------

TEST(PatchNames, AreFiledUnderTheNumberByteTheHigherSlotWinning) {
  auto bank = std::make_unique<BankImage>();
  for (int n = 0; n < kPatchCount; ++n) Put(*bank, n, Dump(n, "P" + std::to_string(n)));
  Put(*bank, 90, Dump(20, "MOVED"));  // slot 90 carries number 20 and comes after slot 20
  Put(*bank, 5, Dump(95, "LOWER"));   // slot 95 comes after slot 5 and keeps its own name
  Put(*bank, 30, Dump(40, "FIRST"));  // three dumps with number 40: slot 50 is the last
  Put(*bank, 50, Dump(40, "SECOND"));
  Put(*bank, 60, Dump(100, "NOWHERE"));  // no such patch: skipped
  Put(*bank, 61, Dump(255, "NOWHERE"));
  // Not initialized, so ExtractPatchNames has to write every entry, those without a dump included.
  PatchNameTable names;
  ExtractPatchNames(*bank, names);
  EXPECT_EQ(Text(names[20]), "MOVED   ");
  EXPECT_EQ(Text(names[95]), "P95     ");
  EXPECT_EQ(Text(names[40]), "SECOND  ");
  // The dumps in these slots carry other numbers, and no other slot carries 5, 30, 50, 60, 61 or
  // 90, so the entries keep the filler.
  for (int n : {5, 30, 50, 60, 61, 90}) EXPECT_EQ(Text(names[n]), Repeat(kNoNameChar, 8)) << n;
  EXPECT_EQ(Text(names[0]), "P0      ");
  EXPECT_EQ(Text(names[99]), "P99     ");
}

TEST(Names, ANumberByteNamingNoEntryWritesNothingBeyondTheTable) {
  // The tables sit in front of a guard area; a name filed under a number past the end would
  // land there.
  struct Guarded {
    PatchNameTable patches;
    SplitNameTable splits;
    // Large enough for the farthest stray write: a number byte is at most 255 and a name at most 8
    // bytes, so even counted from the start of the patch table it ends within 256 * 8 bytes.
    std::array<std::uint8_t, 256 * 8> guard;
  };
  auto g = std::make_unique<Guarded>();
  g->guard.fill(0x55);
  auto bank = std::make_unique<BankImage>();
  // Integer division spreads the numbers from 100 at n = 0 to 255 at n = 99, all past the patch
  // table. The splits below run from 50 to 255 in the same way.
  for (int n = 0; n < kPatchCount; ++n) Put(*bank, n, Dump(100 + n * 155 / 99, "FAR"));
  for (int n = 0; n < kSplitCount; ++n)
    bank->at(SplitOffset(n) + kDumpNumberOffset) = static_cast<std::uint8_t>(50 + n * 205 / 49);
  // Splits go first. A patch name filed under 100 would land at the start of the split table,
  // right behind the patches, and extracting the splits afterwards would wipe out that trace.
  ExtractSplitNames(*bank, g->splits);
  ExtractPatchNames(*bank, g->patches);
  for (const PatchName& name : g->patches) EXPECT_EQ(Text(name), Repeat(kNoNameChar, 8));
  for (const SplitName& name : g->splits) EXPECT_EQ(Text(name), Repeat(kNoNameChar, 6));
  EXPECT_TRUE(
      std::all_of(g->guard.begin(), g->guard.end(), [](std::uint8_t b) { return b == 0x55; }));
}

TEST(PatchNames, AZeroFilledImageNamesOnlyPatchZero) {
  // Every zero-filled slot carries number 0 and a name of eight "@".
  auto bank = std::make_unique<BankImage>();
  PatchNameTable names;
  ExtractPatchNames(*bank, names);
  EXPECT_EQ(Text(names[0]), "@@@@@@@@");
  for (int n = 1; n < kPatchCount; ++n) EXPECT_EQ(Text(names[n]), Repeat(kNoNameChar, 8)) << n;
}

TEST(SplitNames, AreFiledUnderTheNumberByteAndSkipNumbersAbove49) {
  auto bank = std::make_unique<BankImage>();
  for (int n = 0; n < kSplitCount; ++n) {
    const SplitDump s = MakeNewSplit(n);
    std::copy(s.begin(), s.end(), bank->begin() + static_cast<std::ptrdiff_t>(SplitOffset(n)));
  }
  // Changes only the number and the name of a split already in place. The text must have at least
  // six characters, since six are read whatever its length. The checksum is left as it was, and
  // the name is expected to be extracted all the same.
  auto name = [&](int slot, int number, std::string_view text) {
    std::uint8_t* s = bank->data() + SplitOffset(slot);
    s[kDumpNumberOffset] = static_cast<std::uint8_t>(number);
    EncodeName(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), 6),
               std::span(s + 5, 12));
  };
  name(40, 7, "SEVEN ");  // after slot 7, so it names split 7
  name(0, 50, "NONE  ");
  name(1, 200, "NONE  ");
  name(49, 49, "LAST  ");
  // The patch area's number bytes do not reach the split table.
  Put(*bank, 0, Dump(3, "PATCH"));
  SplitNameTable names;
  ExtractSplitNames(*bank, names);
  EXPECT_EQ(Text(names[7]), "SEVEN ");
  EXPECT_EQ(Text(names[49]), "LAST  ");
  // Slots 0, 1 and 40 now carry 50, 200 and 7, so no split claims these entries any longer.
  for (int n : {0, 1, 40}) EXPECT_EQ(Text(names[n]), Repeat(kNoNameChar, 6)) << n;
  EXPECT_EQ(Text(names[3]), "      ");
}

// --- Packing into the slot ---------------------------------------------------------------------

TEST(PackPatch, ReproducesAnUneditedDumpByteForByteHeaderAndEndAsHeld) {
  auto lib = NewState();
  PatchDump d = Dump(5, "ODD");
  d[1] = 0x11;  // the header after F0h and the end byte are kept as received
  d[3] = 0x33;
  d[kPatchEndOffset] = 0x00;
  // 37 is odd, so b * 37 modulo 256 is different for each of the 126 bytes; two bytes swapped or
  // one skipped would show in the comparison.
  for (int b = 0; b < kPatchParamBytes; ++b)
    WriteDataByte(d, kPatchParamOffset + 2 * b, (b * 37) % 256);
  // PackPatch writes the sum of the data it packs. With a stale one here the slot would change
  // although nothing was edited.
  d[kPatchChecksumOffset] = PatchChecksum(d);
  Put(lib->EditBank, 5, d);
  const BankImage before = lib->EditBank;
  UnpackPatch(*lib, 5);
  PackPatch(*lib);
  EXPECT_EQ(lib->EditBank, before);
}

// Where the test before keeps odd header bytes, these slots come back as proper dumps: with a
// first byte other than F0h, or a number that is not the slot's, PackPatch has to put the message
// right.
TEST(PackPatch, StoresIntoTheSlotItWasUnpackedFromAsACompleteDump) {
  struct Case {
    const char* what;
    int slot;
    int numberByte;
    std::uint8_t firstByte;
    bool zeroFilled;
  };
  const Case cases[] = {
      {"zero-filled slot", 7, 0, 0x00, true},
      {"dump filed under another number", 3, 9, 0xF0, false},
      {"number naming no slot", 99, 150, 0xF0, false},
      {"first byte not F0h", 4, 4, 0x00, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    auto lib = NewState();
    // Fills the whole patch area with known dumps, so that a write to the slot named by the number
    // byte, such as 9 for the dump held in slot 3, shows in the byte check at the end.
    for (int n = 0; n < kPatchCount; ++n) Put(lib->EditBank, n, Dump(n, "KEEP"));
    PatchDump held = Dump(t.numberByte, "HELD");
    held[0] = t.firstByte;
    // Overrides the number and first byte set just above; for this case the two fields play no
    // part.
    if (t.zeroFilled) held.fill(0);
    Put(lib->EditBank, t.slot, held);
    const BankImage before = lib->EditBank;

    UnpackPatch(*lib, t.slot);
    // This, not the number in the dump, decides where PackPatch writes. Number 150 would lead
    // outside the patch area.
    EXPECT_EQ(lib->PatchBufferSlot, t.slot);
    lib->PatchValues[21].Value = 77;
    PackPatch(*lib);

    const auto slot = Slot(lib->EditBank, t.slot);
    EXPECT_TRUE(IsPatchDump(slot));
    EXPECT_EQ(slot[kDumpNumberOffset], t.slot);
    EXPECT_TRUE(PatchChecksumOk(slot));
    // Name and parameters as held, with the edit.
    EXPECT_TRUE(
        std::equal(slot.begin() + 5, slot.begin() + 21, before.begin() + PatchOffset(t.slot) + 5));
    // The edited entry 21 again, parameter byte 18; the range compared just above is the name
    // alone.
    EXPECT_EQ(ReadDataByte(slot, 21 + 2 * 18), 77);
    // No other byte of the image changed.
    for (std::size_t i = 0; i < kBankImageSize; ++i) {
      if (i >= PatchOffset(t.slot) && i < PatchOffset(t.slot) + kPatchDumpSize) continue;
      ASSERT_EQ(lib->EditBank[i], before[i]) << "offset " << i;
    }
  }
}

// --- Naming ----------------------------------------------------------------------------------

TEST(StoreName, PadsEncodesPacksAndRenamesTheTable) {
  // The second string is what the name table shows, after encoding and decoding. That is why the
  // lower-case signs from 60h up come back as @ and K to N.
  struct Case {
    std::string typed;
    std::string stored;
  };
  const Case cases[] = {
      {"AB", "AB      "},          {"", "        "},       {"LONGNAME", "LONGNAME"},
      {"TOOLONGNAME", "TOOLONGN"}, {"A-1 /?", "A-1 /?  "}, {"`{|}~", "@KLMN   "},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.typed);
    auto lib = NewState();
    for (int n = 0; n < kPatchCount; ++n) Put(lib->EditBank, n, Dump(n, "OLD"));
    ExtractPatchNames(lib->EditBank, lib->PatchNames);
    UnpackPatch(*lib, 12);
    // Works on the patch last unpacked, here 12. It writes the name through to the slot, renames
    // the table entry and marks the library as changed, as the checks below require.
    StoreNameInBuffer(*lib, t.typed);
    EXPECT_EQ(Text(lib->PatchNames[12]), t.stored);
    EXPECT_EQ(Text(lib->PatchNames[11]), "OLD     ");
    EXPECT_TRUE(lib->LibraryModified);
    const auto slot = Slot(lib->EditBank, 12);
    EXPECT_TRUE(std::equal(slot.begin(), slot.end(), lib->PatchBuffer.begin()));
    EXPECT_TRUE(PatchChecksumOk(slot));
  }
}

TEST(StoreName, KeepsTheHighNibblesOfCharactersNotUpperCased) {
  auto lib = NewState();
  Put(lib->EditBank, 0, Dump(0, ""));
  UnpackPatch(*lib, 0);
  // The name table would show "@K" for these, but the stored bytes keep 60h and 7Bh apart from the
  // real @ and K, whose high nibble is 0.
  StoreNameInBuffer(*lib, "`{");
  const auto slot = Slot(lib->EditBank, 0);
  EXPECT_EQ(slot[5], 0x0);
  EXPECT_EQ(slot[6], 6);
  EXPECT_EQ(slot[7], 0xB);
  EXPECT_EQ(slot[8], 7);
  EXPECT_EQ(slot[9], 0x0);  // then blanks
  EXPECT_EQ(slot[10], 2);
}

TEST(StoreName, NamesAZeroFilledSlotUnderItsOwnNumber) {
  auto lib = NewState();
  // The slot is all zeros, so its number byte says 0. It must become 12 before the name is filed,
  // or the name would go to patch 00.
  UnpackPatch(*lib, 12);
  StoreNameInBuffer(*lib, "LEAD");
  EXPECT_EQ(Text(lib->PatchNames[12]), "LEAD    ");
  EXPECT_EQ(Text(lib->PatchNames[0]), "@@@@@@@@");  // slot 0 untouched
  EXPECT_EQ(Slot(lib->EditBank, 12)[kDumpNumberOffset], 12);
  EXPECT_TRUE(IsPatchDump(Slot(lib->EditBank, 12)));
}

// --- Real captures -----------------------------------------------------------------------------

void ExpectRealBank(std::span<const std::uint8_t> patches, const std::string& prefix) {
  // Keeps the copy below from reading past the capture. A failed assertion leaves only this
  // helper, not the test that called it.
  ASSERT_GE(patches.size(), kPatchDumpSize * kPatchCount);
  auto lib = NewState();
  std::copy_n(patches.begin(), kPatchDumpSize * kPatchCount, lib->EditBank.begin());
  for (int n = 0; n < kPatchCount; ++n) {
    const auto dump = Slot(lib->EditBank, n);
    ASSERT_TRUE(IsPatchDump(dump)) << n;
    EXPECT_EQ(dump[kDumpNumberOffset], n);
    EXPECT_TRUE(PatchChecksumOk(dump)) << n;
  }
  const BankImage before = lib->EditBank;
  // All patches pass through one state in turn, so a value left over from one patch and packed
  // into the next would be caught below.
  for (int n = 0; n < kPatchCount; ++n) {
    UnpackPatch(*lib, n);
    PackPatch(*lib);
  }
  for (int n = 0; n < kPatchCount; ++n) {
    const auto now = Slot(lib->EditBank, n);
    EXPECT_TRUE(std::equal(now.begin(), now.end(), before.begin() + PatchOffset(n)))
        << "patch " << n;
  }
  ExtractPatchNames(lib->EditBank, lib->PatchNames);
  for (int n = 0; n < kPatchCount; ++n) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d", n);
    // A prefix of six characters and two digits fill the eight of a name exactly, so there are no
    // blanks to allow for.
    EXPECT_EQ(Text(lib->PatchNames[n]), prefix + digits);
  }
  // Real patches hold values within the editor's ranges.
  PatchValueTable ranges{};
  // Fills a table of its own, so the limits stay apart from the values unpacked into the library.
  InitParamTables(ranges);
  UnpackPatch(*lib, 27);
  // Stops at 129, the last entry that a dump byte fills.
  for (int e = 0; e < 130; ++e) {
    EXPECT_GE(lib->PatchValues[e].Value, ranges[e].Min) << e;
    EXPECT_LE(lib->PatchValues[e].Value, ranges[e].Max) << e;
  }
}

TEST(RealCaptures, Matrix1000BankRoundTripsEveryPatch) {
  REQUIRE_FIXTURE(bank, "m1000-bank0.syx");
  ASSERT_EQ(bank.size(), kPatchDumpSize * kPatchCount);
  ExpectRealBank(bank, "BNK0: ");
}

TEST(RealCaptures, Matrix1000AnswerToEverything) {
  REQUIRE_FIXTURE(all, "m1000-request-all.syx");
  // The answer is one run of messages: 100 patches of 275 bytes, 80 splits of 43 and a master of
  // 351. The offsets below rely on nothing standing between them.
  ASSERT_EQ(all.size(), kPatchDumpSize * 100 + kSplitDumpSize * 80 + kMatrix1000MasterSize);
  ExpectRealBank(all, "BNK9: ");

  // 80 placeholder split messages, numbered 79 down to 0, each with a correct checksum.
  const std::size_t splits = kPatchDumpSize * 100;
  for (int k = 0; k < 80; ++k) {
    const auto s = std::span(all).subspan(splits + kSplitDumpSize * k, kSplitDumpSize);
    EXPECT_EQ(s[0], 0xF0);
    EXPECT_EQ(s[kDumpNumberOffset], 79 - k);
    // 18 data bytes from offset 5 take 36 bytes, which ends at 41, where the checksum is.
    EXPECT_EQ(s[41], NibbleChecksum(s, 5, 18)) << k;
    EXPECT_EQ(s[42], 0xF7);
  }
  // Stored in the split area as they come, the first 50 carry the numbers 79..30: only those
  // of 30..49 name a split. The placeholders spell "NOSPLT" in plain ASCII, not in the name
  // code, so the letters with high nibble 5 (S, P, T) decode as 40h + low.
  auto bank = std::make_unique<BankImage>();
  std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(splits), kSplitDumpSize * kSplitCount,
              bank->begin() + static_cast<std::ptrdiff_t>(kSplitsOffset));
  SplitNameTable names;
  ExtractSplitNames(*bank, names);
  for (int n = 0; n < 30; ++n) EXPECT_EQ(Text(names[n]), Repeat(kNoNameChar, 6)) << n;
  // S is 53h and decodes to 43h, a C; P is 50h and becomes @; T is 54h and becomes D. N, O and L
  // have high nibble 4 and come out as themselves.
  for (int n = 30; n < 50; ++n) EXPECT_EQ(Text(names[n]), "NOC@LD") << n;

  const auto master = std::span(all).subspan(splits + kSplitDumpSize * 80, kMatrix1000MasterSize);
  EXPECT_EQ(master[4], 3);  // the Matrix-1000 format
  // 172 data bytes from offset 5 end at 349, right before the end byte.
  EXPECT_EQ(master[349], NibbleChecksum(master, 5, 172));
  EXPECT_EQ(master[350], 0xF7);
}

TEST(RealCaptures, TruncatedPatchIsNotAPatchDump) {
  REQUIRE_FIXTURE(cut, "m1000-patch-truncated.syx");
  EXPECT_FALSE(IsPatchDump(cut));
}

// --- A new library ---------------------------------------------------------------------------

bool IsSysExMessage(std::span<const std::uint8_t> m) {
  // Needs at least two bytes, as front and back are read unchecked. Between them each byte must be
  // below 80h, because in MIDI a set bit 7 marks a status byte.
  if (m.front() != 0xF0 || m.back() != 0xF7) return false;
  return std::all_of(m.begin() + 1, m.end() - 1, [](std::uint8_t b) { return b < 0x80; });
}

TEST(NewLibrary, HoldsOneHundredBasicPatchesWithTheirOwnNumbers) {
  auto lib = NewState();
  lib->EditBank = MakeNewLibrary();
  // Literal values, so the header constant is tested too; a comparison with the constant on both
  // sides would pass whatever it held.
  EXPECT_EQ(lib->EditBank[0], 0xF0);
  EXPECT_EQ(lib->EditBank[1], 0x10);
  EXPECT_EQ(lib->EditBank[2], 0x06);
  ExtractPatchNames(lib->EditBank, lib->PatchNames);
  PatchValueTable ranges{};
  InitParamTables(ranges);
  for (int n = 0; n < kPatchCount; ++n) {
    SCOPED_TRACE(n);
    const auto dump = Slot(lib->EditBank, n);
    ASSERT_TRUE(IsPatchDump(dump));
    EXPECT_TRUE(IsSysExMessage(dump));
    EXPECT_EQ(dump[kDumpNumberOffset], n);
    EXPECT_TRUE(PatchChecksumOk(dump));
    // Eight characters and the terminating zero.
    char expected[9];
    std::snprintf(expected, sizeof expected, "BASIC %02d", n);
    EXPECT_EQ(Text(lib->PatchNames[n]), expected);
    UnpackPatch(*lib, n);
    for (int e = 0; e < 130; ++e) {
      ASSERT_GE(lib->PatchValues[e].Value, ranges[e].Min) << "entry " << e;
      ASSERT_LE(lib->PatchValues[e].Value, ranges[e].Max) << "entry " << e;
    }
    // The whole image is compared, not just slot n, so packing an unedited patch must leave every
    // other byte alone as well.
    const BankImage before = lib->EditBank;
    PackPatch(*lib);
    EXPECT_EQ(lib->EditBank, before);
  }
  // The area between the patches and the splits must be left at zero.
  EXPECT_TRUE(std::all_of(lib->EditBank.begin() + kSpareOffset,
                          lib->EditBank.begin() + kSplitsOffset,
                          [](std::uint8_t b) { return b == 0; }));
}

TEST(NewLibrary, BasicPatchIsAPlayableSawtooth) {
  auto lib = NewState();
  lib->EditBank = MakeNewLibrary();
  UnpackPatch(*lib, 42);
  const auto& v = lib->PatchValues;
  struct Expect {
    int entry;
    int value;
  };
  const Expect expects[] = {
      {6, 2},                                 // DCO 1 wave
      {5, 0},                                 // shape 0: sawtooth
      {16, 0},                                // DCO 2 off
      {21, 127},                              // filter open
      {24, 0},                                // no resonance
      {27, 63},                               // VCA 1
      {29, 63},                               // VCA 2 by ENV 2
      {60, 0},   {61, 0}, {62, 0}, {63, 63},  // ENV 2: immediate, full sustain
      {65, 63},  {48, 0},                     // reassign
  };
  for (const Expect& e : expects) EXPECT_EQ(v[e.entry].Value, e.value) << e.entry;
  // The bus entries come in threes from 100, the source first. 101, 104 and so on to 128 are the
  // ten amounts, all 0 here.
  for (int amount = 101; amount <= 128; amount += 3) EXPECT_EQ(v[amount].Value, 0) << amount;
  EXPECT_GT(v[0].Value, 0);
}

TEST(NewLibrary, HoldsFiftyBlankSplitsWithTheirNumbersAndChecksums) {
  const auto bank = std::make_unique<BankImage>(MakeNewLibrary());
  struct Range {
    int min, max;
  };
  // Limits by parameter: index i belongs to the data byte at offset 21 + 2 * i.
  const Range ranges[10] = {{0, 127}, {-36, 24}, {0, 1}, {0, 127}, {-36, 24},
                            {0, 1},   {-31, 31}, {0, 3}, {0, 99},  {0, 99}};
  for (int n = 0; n < kSplitCount; ++n) {
    SCOPED_TRACE(n);
    const auto s = std::span(*bank).subspan(SplitOffset(n), kSplitDumpSize);
    EXPECT_TRUE(IsSysExMessage(s));
    EXPECT_TRUE(std::equal(kSplitDumpHeader.begin(), kSplitDumpHeader.end(), s.begin()));
    EXPECT_EQ(s[kDumpNumberOffset], n);
    EXPECT_EQ(s[41], NibbleChecksum(s, 5, 18));
    for (int i = 0; i < 10; ++i) {
      // The name ends at offset 17, and the two data bytes at 17 and 19 are not looked at here.
      // The ten parameters take 21 to 40, up to the checksum at 41.
      const int v = ReadSignedDataByte(s, 21 + 2 * i);
      EXPECT_GE(v, ranges[i].min) << "parameter " << i;
      EXPECT_LE(v, ranges[i].max) << "parameter " << i;
    }
  }
  SplitNameTable names;
  ExtractSplitNames(*bank, names);
  // An entry without a split would show kNoNameChar, so blanks throughout also prove that each
  // number from 0 to 49 is taken.
  for (const SplitName& name : names) EXPECT_EQ(Text(name), "      ");
}

TEST(NewLibrary, HoldsAMatrix6MasterDump) {
  const auto bank = std::make_unique<BankImage>(MakeNewLibrary());
  const auto m = std::span(*bank).subspan(kMasterOffset, kMasterAreaSize);
  EXPECT_TRUE(IsSysExMessage(m));
  EXPECT_TRUE(std::equal(kMatrix6MasterHeader.begin(), kMatrix6MasterHeader.end(), m.begin()));
  EXPECT_NE(m[4], 3);  // not the Matrix-1000 layout
  EXPECT_EQ(m[477], NibbleChecksum(m, 5, 236));
  // Data byte k, read as signed, from offset 5 + 2 * k: byte 11 is at 27, for example.
  auto data = [&](int k) { return ReadSignedDataByte(m, 5 + 2 * static_cast<std::size_t>(k)); };
  // Settings by data byte, with the ranges a Matrix-6 master editor holds them to.
  struct Setting {
    int byte, min, max;
  };
  const Setting settings[] = {
      {1, 0, 63},   {2, 0, 2},    {3, 0, 63},  {4, 0, 5},   {5, 0, 63},   {6, 0, 2},
      {7, 0, 63},   {8, -63, 63}, {9, 0, 2},   {10, 0, 63}, {11, 0, 15},  {12, -1, 1},
      {13, -1, 1},  {14, -1, 1},  {15, -1, 1}, {16, -1, 1}, {17, 0, 121}, {18, 0, 121},
      {19, 0, 121}, {20, 0, 121}, {21, 0, 1},  {22, 0, 1},  {23, 0, 31},  {24, -1, 1},
      {25, -1, 1},  {26, -1, 1},  {28, 0, 63}, {29, -1, 1}, {31, -1, 1},  {32, -1, 1},
      {33, -1, 1},  {35, -1, 1},
  };
  for (const Setting& s : settings) {
    EXPECT_GE(data(s.byte), s.min) << s.byte;
    EXPECT_LE(data(s.byte), s.max) << s.byte;
  }
  // The four bytes that the table of settings leaves out; with them, data bytes 0 to 35 are all
  // covered.
  for (int k : {0, 27, 30, 34}) EXPECT_EQ(data(k), 0) << k;
  // Channels are stored from 0, so 0 to 15 stand for 1 to 16.
  EXPECT_EQ(data(11), 0);  // channel 1
  EXPECT_EQ(data(14), 1);  // program changes on
  EXPECT_EQ(data(33), 0);  // patch map off
  // Two tables of 100 at 36 and 136, each mapping a number to itself. They end at 236, the count
  // of data bytes in the checksum above.
  for (int row = 0; row < kPatchCount; ++row) {
    EXPECT_EQ(data(36 + row), row);
    EXPECT_EQ(data(136 + row), row);
  }
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// The one test a library record must pass to be loaded, and the reason when it does not.
TEST(LibraryImageFault, NamesWhyTheLoadWouldRefuseARecord) {
  BankImage good{};
  // Only the header is filled in. There is no end byte, so this is not a whole patch dump, yet the
  // record is accepted: the load asks for the size and for the start of slot 0, no more.
  std::copy(kPatchDumpHeader.begin(), kPatchDumpHeader.end(), good.begin());
  BankImage noSlot0 = good;
  noSlot0[0] = 0x00;
  BankImage otherMaker = good;
  otherMaker[1] = 0x43;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> record;
    std::optional<std::string> fault;
  };
  // The short record has a proper header and is refused for its size alone. The empty one shows
  // that the size must be checked before slot 0 is read.
  const Case cases[] = {
      {"slot 0 begins with a dump", {good.begin(), good.end()}, std::nullopt},
      {"slot 0 empty", {noSlot0.begin(), noSlot0.end()}, "slot 0 holds no patch dump"},
      {"another maker's header", {otherMaker.begin(), otherMaker.end()},
       "slot 0 holds no patch dump"},
      {"short", {good.begin(), good.begin() + 100}, "100 bytes, 30404 expected"},
      {"empty", {}, "0 bytes, 30404 expected"},
  };
  for (const Case& c : cases) EXPECT_EQ(LibraryImageFault(c.record), c.fault) << c.what;
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// --- Content key -----------------------------------------------------------------------------

PatchDump WithParam(PatchDump d, int byte, int value) {
  // Works on its own copy, so the dump passed in stays as it was. The checksum is renewed because
  // ContentKey gives no key for a dump whose sum is wrong.
  WriteDataByte(d, kPatchParamOffset + 2 * static_cast<std::size_t>(byte), value);
  d[kPatchChecksumOffset] = PatchChecksum(d);
  return d;
}

TEST(ContentKey, KnowsTheSoundUnderAnyNameAndNumberButNotAnotherSound) {
  const PatchDump a = WithParam(Dump(3, "STRINGS"), 10, 33);
  const auto key = ContentKey(a);
  // Two empty optionals compare equal, so without this the comparison below could pass with no key
  // on either side.
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(ContentKey(WithParam(Dump(71, "BNK0: 71"), 10, 33)), key);
  EXPECT_NE(ContentKey(WithParam(Dump(3, "STRINGS"), 10, 34)), key);
  EXPECT_NE(ContentKey(WithParam(Dump(3, "STRINGS"), 125, 33 + 1)), ContentKey(a));
  PatchDump broken = a;
  // One bit of the checksum is all that differs from the dump that had a key; the sound itself is
  // unchanged.
  broken[kPatchChecksumOffset] ^= 1;
  EXPECT_FALSE(ContentKey(broken).has_value());
  EXPECT_FALSE(ContentKey(std::span(a).first(100)).has_value());
}

}  // namespace
}  // namespace talvo
