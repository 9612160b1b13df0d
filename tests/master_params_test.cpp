/*
 * Checks how master settings travel between the SysEx message in a library's master area and the
 * two value tables of a MasterState, one per layout (Matrix-6 and Matrix-1000). The round-trip
 * tests fill an area, unpack it into the tables, sometimes change a value, then pack and compare
 * bytes. Unpacking comes first because the pack stores what the table holds. The message in the
 * area decides which pack is accepted; the other returns false and leaves the area as it was. The
 * remaining tests cover the group flags, a bit field inside the Matrix-1000 data, and the
 * descriptors, ranges and texts behind the tables.
 */
#include "model/master_params.h"

#include <gtest/gtest.h>

#include "rig/fixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "model/new_library.h"

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;


// A library whose master area holds the Matrix-6 master of a new library.
LibraryState Matrix6Library() {
  LibraryState lib;
  lib.EditBank = MakeNewLibrary();
  lib.LibraryName = "NEW.TAV";
  return lib;
}

// A library whose master area starts with dump; the rest of the area holds tail.
LibraryState LibraryWithArea(const Bytes& dump, std::uint8_t tail = 0) {
  // The area is a view into lib.EditBank, so writing through it changes the library that is
  // returned. The fill has to precede the copy, or it would wipe the dump. The copy has no bounds
  // check: dump must not be longer than the area.
  LibraryState lib;
  auto area = MasterArea(lib.EditBank);
  std::fill(area.begin(), area.end(), tail);
  std::copy(dump.begin(), dump.end(), area.begin());
  return lib;
}

// A Matrix-1000 master with every data byte 0 and a correct checksum.
Bytes EmptyMatrix1000Master() {
  // With zero data the sum is 0, so the checksum byte is already right from the zero fill. Just
  // the header, the format byte and the closing F7 need writing. A test that later changes data in
  // this dump leaves that checksum stale until a pack.
  Bytes d(kMatrix1000MasterSize, 0);
  std::copy(kMasterDumpHeader.begin(), kMasterDumpHeader.end(), d.begin());
  d[kMasterFormatOffset] = kMatrix1000MasterFormat;
  d[kMatrix1000MasterSize - 1] = kSysExEnd;
  return d;
}

// A data byte takes two message bytes, hence the step of 2: data byte 11 starts 22 bytes after the
// data offset. The result is unsigned, so a byte with its top bit alone set reads as 128, where
// ReadSignedDataByte gives a negative number.
int DataByte(std::span<const std::uint8_t> area, int k) {
  return ReadDataByte(area, kMasterDataOffset + 2 * k);
}

// Returns a copy, not a view, so a snapshot taken before a pack still shows the old bytes
// afterwards.
Bytes AreaBytes(const LibraryState& lib) {
  const auto area = MasterArea(lib.EditBank);
  return Bytes(area.begin(), area.end());
}

// --- Layout test ---------------------------------------------------------------------------

TEST(MasterLayoutTest, TellsTheLayoutAndRefusesWhatIsNoWholeMasterMessage) {
  REQUIRE_FIXTURE(m1000, "m1000-master.syx");
  const MasterDump m6 = MakeMatrix6Master();
  const Bytes six(m6.begin(), m6.end());
  struct Case {
    const char* what;
    Bytes dump;
    std::uint8_t tail;
    MasterLayout expected;
  };
  // Takes the dump by value, so each row below spoils its own copy and six and m1000 stay intact
  // for the other rows.
  auto with = [](Bytes d, std::size_t at, std::uint8_t v) {
    d[at] = v;
    return d;
  };
  // Each None row taken from a real dump breaks one thing in it. Positions 478 and 350 are the
  // last bytes of the 479-byte and 351-byte messages. The F7 tail shows that bytes after a
  // complete Matrix-1000 message don't count against it.
  const Case cases[] = {
      {"Matrix-6 master", six, 0, MasterLayout::Matrix6},
      {"Matrix-1000 master, zeros after it", m1000, 0, MasterLayout::Matrix1000},
      {"Matrix-1000 master, F7s after it", m1000, 0xF7, MasterLayout::Matrix1000},
      {"zero-filled area", Bytes(kMasterAreaSize, 0), 0, MasterLayout::None},
      {"patch header", with(six, 3, 0x01), 0, MasterLayout::None},
      {"wrong maker", with(six, 1, 0x11), 0, MasterLayout::None},
      {"format byte 80h", with(six, 4, 0x80), 0, MasterLayout::None},
      {"Matrix-6 master without its F7", with(six, 478, 0x00), 0, MasterLayout::None},
      {"Matrix-6 bytes, format byte 03", with(six, 4, 0x03), 0, MasterLayout::None},
      {"Matrix-1000 master without its F7", with(m1000, 350, 0x00), 0, MasterLayout::None},
      // Its F7 at 350 lies inside a 479-byte message.
      {"Matrix-1000 bytes, format byte 02", with(m1000, 4, 0x02), 0xF7, MasterLayout::None},
      {"a status byte inside", with(six, 200, 0xF7), 0, MasterLayout::None},
  };
  // HoldsMasterDump must agree with HeldMasterLayout on each row, so callers may use either one to
  // ask whether a master is present.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LibraryState lib = LibraryWithArea(c.dump, c.tail);
    EXPECT_EQ(HeldMasterLayout(MasterArea(lib.EditBank)), c.expected);
    EXPECT_EQ(HoldsMasterDump(MasterArea(lib.EditBank)), c.expected != MasterLayout::None);
  }
  // The sizes follow from the data: 236 data bytes at two message bytes each make 472, plus 5
  // bytes in front, the checksum and the F7, which gives 479. The Matrix-1000 message has 64 data
  // bytes fewer, so it is 128 bytes shorter.
  EXPECT_EQ(MasterDumpSize(MasterLayout::Matrix6), 479u);
  EXPECT_EQ(MasterDumpSize(MasterLayout::Matrix1000), 351u);
  EXPECT_EQ(MasterDumpSize(MasterLayout::None), 0u);
}

// --- Round trips ---------------------------------------------------------------------------

TEST(MasterPack, NewLibraryMatrix6MasterRoundTripsByteForByte) {
  LibraryState lib = Matrix6Library();
  const Bytes before = AreaBytes(lib);
  MasterState m;
  UnpackMaster6(lib, m);
  UnpackMaster1000(lib, m);  // master mode unpacks both layouts; neither may touch the area
  EXPECT_EQ(AreaBytes(lib), before);
  ASSERT_TRUE(PackMaster6(lib, m));
  EXPECT_EQ(AreaBytes(lib), before);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), lib.MasterImage.begin()));

  // What a new library's master says, as the Matrix-6 view shows it.
  struct Case {
    int entry;
    const char* text;
  };
  // The left number is a table entry, not a data byte. Entry 0 is the channel, stored from 0 but
  // shown from 1, so a stored 0 reads "1". Patch map entries are padded to two digits.
  const Case cases[] = {
      {0, "1"},     {1, "Off"}, {2, "On "}, {3, "On "}, {4, "On "}, {5, "On "},
      {6, "4"},     {7, "64"},  {8, "1"},   {9, "2"},   {15, "Off"}, {30, "30"},
      {31, "Triangle"}, {35, "Lever 2"}, {36, "63"}, {40, "Linear"}, {53, "27"}, {55, "0"},
      {PatchMapInEntry(0), "00"}, {PatchMapInEntry(7), "07"}, {PatchMapOutEntry(99), "99"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Master6ValueText(m.Master6Values, c.entry), c.text) << c.entry;
}

TEST(MasterPack, FixtureMatrix1000MasterRoundTripsByteForByteAndKeepsTheAreaTail) {
  REQUIRE_FIXTURE(m1000, "m1000-master.syx");
  ASSERT_EQ(m1000.size(), kMatrix1000MasterSize);
  // The tail is a nonzero filler, so a pack that cleared or overwrote anything behind the 351-byte
  // message would show up in the comparison of the whole area.
  LibraryState lib = LibraryWithArea(m1000, 0x5A);
  const Bytes before = AreaBytes(lib);
  MasterState m;
  UnpackMaster6(lib, m);
  UnpackMaster1000(lib, m);
  ASSERT_TRUE(PackMaster1000(lib, m));
  EXPECT_EQ(AreaBytes(lib), before);
  EXPECT_TRUE(std::equal(m1000.begin(), m1000.end(), m.Master1000Image.begin()));
}

// Every labelled value of a real unit's dump is within its range (nothing is corrected), and
// the decoded settings are the ones the unit had.
TEST(MasterUnpack, FixtureDecodesToTheUnitsOwnSettings) {
  REQUIRE_FIXTURE(m1000, "m1000-master.syx");
  LibraryState lib = LibraryWithArea(m1000);
  MasterState m;
  UnpackMaster1000(lib, m);
  // In the Matrix-1000 table the index is the data byte number itself, while Matrix-6 entries go
  // through a map. The read is signed because the table holds signed values; an unsigned read
  // would differ for any byte above 127.
  for (int i = 0; i < kMatrix1000MasterDataCount; ++i)
    EXPECT_EQ(m.Master1000Values[i].Value, ReadSignedDataByte(m1000, kMasterDataOffset + 2 * i))
        << "data byte " << i << " (" << Master1000Descriptor(i).Label << ") was corrected";
  struct Case {
    int byte;
    const char* label;
    const char* text;
  };
  const Case cases[] = {
      {1, "Vibrato Speed", "40"},
      {2, "Vibrato Speed Mod Source", "Off"},
      {4, "Vibrato Waveform", "Triangle"},
      {6, "Vibrato Amp Mod Source", "Lever 2"},
      {7, "Vibrato Amp Mod Amount", "63"},
      {8, "Master Tune", "0"},
      {11, "MIDI Basic Channel", "1"},
      {13, "MIDI Controllers Enable", "On "},
      {14, "MIDI Patch Changes Enable", "On "},
      {17, "MIDI Pedal 1 Controller", "4"},
      {18, "MIDI Pedal 2 Controller", "64"},
      {19, "MIDI Lever 2 Controller", "1"},
      {20, "MIDI Lever 3 Controller", "2"},
      {34, "Master Transpose", "0"},
      {164, "Bend Range", "2"},
      {165, "Bank Lock Enable", "9"},  // the unit was on bank 9
      {166, "Number of Units", "1"},
      {167, "Current Unit Number", "0"},
      {168, "Group Mode Enable", "Off"},
      {171, "Memory Protect Enable", "Off"},
  };
  // The label is checked along with the text, so a descriptor table shifted by one fails even
  // where neighbouring values happen to read the same.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Master1000Descriptor(c.byte).Label, c.label);
    EXPECT_EQ(Master1000ValueText(m.Master1000Values, c.byte), c.text);
  }
  // These are the two ends of the flag field: patch 0 is bit 0 of data byte 36 and patch 999 is
  // bit 7 of data byte 160.
  EXPECT_TRUE(GroupFlag(m.Master1000Values, 0));
  EXPECT_TRUE(GroupFlag(m.Master1000Values, 999));
}

// --- Clamping on unpack --------------------------------------------------------------------

TEST(MasterUnpack, Matrix6ValuesAreBroughtIntoRangeAndTheNextPackStoresThem) {
  struct Case {
    int byte;  // data byte
    int stored;
    int entry;
    int unpacked;
    const char* text;
  };
  // Stored bytes are read as signed before the range is applied: BAh is 186, and 186 - 256 = -70,
  // which is raised to -63. Likewise FFh is -1, which a switch with a minimum of -1 keeps and one
  // with a minimum of 0 turns into 0.
  const Case cases[] = {
      {8, 70, 55, 63, "63"},      // Master Tune above its range
      {8, 0xBA, 55, -63, "-63"},  // -70
      {12, 0xFF, 1, -1, "On "},   // a switch's -1 is kept
      {13, 0x02, 2, 1, "On "},    // a switch above 1
      {21, 0xFF, 42, 0, "Off"},   // Pedal 2 Invert has no -1
      {18, 125, 7, 121, "121"},   // controller above 121
      {23, 40, 53, 31, "31"},     // display brightness
      {36 + 3, 120, PatchMapInEntry(3), 120, "120"},  // the patch map is stored unchecked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    LibraryState lib = Matrix6Library();
    auto area = MasterArea(lib.EditBank);
    WriteDataByte(area, kMasterDataOffset + 2 * c.byte, c.stored);
    MasterState m;
    UnpackMaster6(lib, m);
    EXPECT_EQ(m.Master6Values[c.entry].Value, c.unpacked) << "entry " << c.entry;
    EXPECT_EQ(Master6ValueText(m.Master6Values, c.entry), c.text);
    ASSERT_TRUE(PackMaster6(lib, m));
    // The view taken before the unpack still refers to lib's bank, so it shows what the pack
    // wrote. The corrected value now replaces the stored one: 70 has become 63.
    EXPECT_EQ(ReadSignedDataByte(area, kMasterDataOffset + 2 * c.byte), c.unpacked);
  }
}

TEST(MasterPack, Matrix6ParameterlessBytesAreStoredAsZero) {
  LibraryState lib = Matrix6Library();
  auto area = MasterArea(lib.EditBank);
  // These four data bytes belong to no parameter. They are set to 9 first, because in an area that
  // already held 0 there a pack that skipped them would pass.
  for (int k : {0, 27, 30, 34}) WriteDataByte(area, kMasterDataOffset + 2 * k, 9);
  MasterState m;
  UnpackMaster6(lib, m);
  // Entry 30 is the Vibrato Speed and lives in data byte 1; it has nothing to do with data byte 30
  // in the list above. Changing it from 30 to 31 proves that the pack stores real values while it
  // zeroes the unused bytes.
  ASSERT_TRUE(SetMasterValue(m.Master6Values[30], 31));
  ASSERT_TRUE(PackMaster6(lib, m));
  for (int k : {0, 27, 30, 34}) EXPECT_EQ(DataByte(area, k), 0) << "data byte " << k;
  EXPECT_EQ(DataByte(area, 1), 31);
  EXPECT_EQ(lib.EditBank[kMasterOffset + 477], NibbleChecksum(area, kMasterDataOffset, 236));
}

TEST(MasterUnpack, Matrix1000LabelledValuesAreBroughtIntoRangeAndTheRestCarried) {
  Bytes dump = EmptyMatrix1000Master();
  struct Case {
    int byte;
    int stored;
    int unpacked;
  };
  // Signed reading comes first here too: E0h is 224 - 256 = -32, which is raised to -24, and A5h
  // is 165 - 256 = -91. Unlabelled bytes and group flags have no range worth applying, and
  // clamping them would lose the unit's data.
  const Case cases[] = {
      {1, 0, 1},       // Vibrato Speed starts at 1
      {8, 40, 31},     // Master Tune
      {34, 0xE0, -24}, // Master Transpose -32
      {12, 0xFF, 0},   // a Matrix-1000 switch has no -1
      {164, 30, 24},   // Bend Range
      {165, 12, 9},    // the bank number
      {166, 9, 5},     // Number of Units
      {161, 0xFF, -1}, // unlabelled: carried
      {23, 27, 27},    // unlabelled
      {40, 0xA5, -91}, // group flags: carried
  };
  // The rows share one dump, so each must name a different data byte; a second row for the same
  // byte would overwrite the first and make its check fail.
  for (const Case& c : cases) WriteDataByte(dump, kMasterDataOffset + 2 * c.byte, c.stored);
  LibraryState lib = LibraryWithArea(dump);
  MasterState m;
  UnpackMaster1000(lib, m);
  for (const Case& c : cases)
    EXPECT_EQ(m.Master1000Values[c.byte].Value, c.unpacked) << "data byte " << c.byte;
  EXPECT_EQ(Master1000ValueText(m.Master1000Values, 1), "1");
  ASSERT_TRUE(PackMaster1000(lib, m));
  for (const Case& c : cases)
    EXPECT_EQ(ReadSignedDataByte(MasterArea(lib.EditBank), kMasterDataOffset + 2 * c.byte),
              c.unpacked)
        << "data byte " << c.byte;
}

// --- Checksum and the message's end --------------------------------------------------------

TEST(MasterPack, ChecksumIsTheDataSumModulo256WithBit7Cleared) {
  LibraryState lib = LibraryWithArea(EmptyMatrix1000Master());
  MasterState m;
  UnpackMaster1000(lib, m);  // Vibrato Speed 0 becomes 1
  SetMasterValue(m.Master1000Values[17], 127);
  SetMasterValue(m.Master1000Values[18], 127);
  SetMasterValue(m.Master1000Values[19], 45);  // 1 + 127 + 127 + 45 = 300
  ASSERT_TRUE(PackMaster1000(lib, m));
  // 300 modulo 256 is 44, and bit 7 of 44 is already clear.
  EXPECT_EQ(lib.EditBank[kMasterOffset + 349], 44);
  EXPECT_EQ(lib.EditBank[kMasterOffset + 350], kSysExEnd);

  LibraryState six = Matrix6Library();
  // The same MasterState is reused. This unpack loads the Matrix-6 table from six; the Matrix-1000
  // values left from the first half play no part in packing a Matrix-6 message.
  UnpackMaster6(six, m);
  const int before = six.EditBank[kMasterOffset + 477];
  ASSERT_TRUE(SetMasterValue(m.Master6Values[0], 15));  // channel 16
  ASSERT_TRUE(PackMaster6(six, m));
  EXPECT_EQ(DataByte(MasterArea(six.EditBank), 11), 15);
  // Taking the sum modulo 256 and then clearing bit 7 equals taking it modulo 128, since 256 is a
  // multiple of 128. The channel byte was 0 before, so the sum grows by exactly 15.
  EXPECT_EQ(six.EditBank[kMasterOffset + 477], (before + 15) % 128);
  EXPECT_EQ(six.EditBank[kMasterOffset + 478], kSysExEnd);
}

TEST(MasterPack, APackNeverWritesOneLayoutOverTheOther) {
  REQUIRE_FIXTURE(m1000, "m1000-master.syx");
  struct Case {
    const char* what;
    LibraryState lib;
    bool six, thousand;
  };
  Case cases[] = {
      {"Matrix-6 master", Matrix6Library(), true, false},
      {"Matrix-1000 master", LibraryWithArea(m1000), false, true},
      {"zero-filled area", LibraryState{}, false, false},
  };
  // The reference is not const because the packs write into the library held in the row.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    MasterState m;
    UnpackMaster6(c.lib, m);
    UnpackMaster1000(c.lib, m);
    // Both tables get a changed channel, so a pack that wrongly went ahead would alter the area.
    // Matrix-6 entry 0 and Matrix-1000 entry 11 both land in data byte 11, which is why one read
    // further down serves both layouts.
    m.Master6Values[0].Value = 5;
    m.Master1000Values[11].Value = 5;
    const Bytes before = AreaBytes(c.lib);
    EXPECT_EQ(PackMaster1000(c.lib, m), c.thousand);
    EXPECT_EQ(PackMaster6(c.lib, m), c.six);
    const Bytes after = AreaBytes(c.lib);
    if (!c.six && !c.thousand) {
      EXPECT_EQ(after, before);
    }
    // The count of F7s covers the whole message. A Matrix-1000 message written over a Matrix-6 one
    // would leave an extra F7 at 350, inside the 479 bytes. For the zero-filled area the size is
    // computed but not used.
    const std::size_t size = c.six ? 479 : 351;
    if (c.six || c.thousand) {
      // One F7, at the end of the message the format byte names.
      EXPECT_EQ(std::count(after.begin(), after.begin() + size, kSysExEnd), 1);
      EXPECT_EQ(after[size - 1], kSysExEnd);
      EXPECT_EQ(DataByte(after, 11), 5);
      EXPECT_EQ(HeldMasterLayout(after), c.six ? MasterLayout::Matrix6 : MasterLayout::Matrix1000);
    }
  }
}

// --- Group flags ---------------------------------------------------------------------------

TEST(GroupFlags, EachPatchIsOneBitOfDataBytes36To160) {
  LibraryState lib = LibraryWithArea(EmptyMatrix1000Master());
  MasterState m;
  UnpackMaster1000(lib, m);
  struct Case {
    int patch, byte, bit;
  };
  // The byte is 36 + patch / 8 and the bit is patch % 8. Patch 160 gives 36 + 20 = 56, bit 0;
  // patch 999 gives 36 + 124 = 160, bit 7.
  const Case cases[] = {{0, 36, 0}, {7, 36, 7}, {8, 37, 0}, {160, 56, 0}, {999, 160, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patch);
    EXPECT_EQ(GroupFlagByte(c.patch), c.byte);
    EXPECT_EQ(GroupFlagMask(c.patch), 1 << c.bit);
    EXPECT_EQ(GroupFlagText(GroupFlag(m.Master1000Values, c.patch)), "Off");
    ASSERT_TRUE(ToggleGroupFlag(m.Master1000Values, c.patch));
    EXPECT_EQ(GroupFlagText(GroupFlag(m.Master1000Values, c.patch)), "On ");
    ASSERT_TRUE(PackMaster1000(lib, m));
    // Compares the whole byte, not just the one bit, so a toggle that disturbed a neighbouring
    // patch would fail. For bit 7 the expected value is 128, which needs the unsigned read.
    EXPECT_EQ(DataByte(MasterArea(lib.EditBank), c.byte), 1 << c.bit);
    ASSERT_TRUE(ToggleGroupFlag(m.Master1000Values, c.patch));
    ASSERT_TRUE(PackMaster1000(lib, m));
    EXPECT_EQ(DataByte(MasterArea(lib.EditBank), c.byte), 0);
  }
  // A set top bit is a negative table value; toggling the other bits must keep it.
  for (int p = 992; p < 1000; ++p) EXPECT_TRUE(SetGroupFlag(m.Master1000Values, p, true));
  // Patches 992 to 999 fill data byte 160. With the eight bits set it is FFh, held in the table as
  // -1.
  EXPECT_EQ(m.Master1000Values[160].Value, -1);
  EXPECT_FALSE(SetGroupFlag(m.Master1000Values, 999, true));  // already on: no change
  EXPECT_TRUE(SetGroupFlag(m.Master1000Values, 992, false));
  // Patch 992 is bit 0, so clearing it leaves FEh. The mask turns the negative table value back
  // into its byte pattern before the comparison.
  EXPECT_EQ(m.Master1000Values[160].Value & 0xFF, 0xFE);
  EXPECT_TRUE(GroupFlag(m.Master1000Values, 999));
}

TEST(GroupFlags, NoPatchNumberReachesABitOutsideTheFlags) {
  REQUIRE_FIXTURE(m1000, "m1000-master.syx");
  LibraryState lib = LibraryWithArea(m1000);
  MasterState m;
  UnpackMaster1000(lib, m);
  const Master1000Table before = m.Master1000Values;
  // Without a range check these numbers would hit other settings: 1000 gives 36 + 125 = data byte
  // 161, just past the flags, and 1024 gives 164, the Bend Range. Since C++ division rounds toward
  // zero, -1 / 8 is 0, so -1 would land on byte 36. 5000 gives 661, far outside the table.
  for (int patch : {-1, -8, 1000, 1007, 1008, 1024, 5000}) {
    SCOPED_TRACE(patch);
    EXPECT_FALSE(IsGroupPatch(patch));
    EXPECT_FALSE(GroupFlag(m.Master1000Values, patch));
    EXPECT_FALSE(ToggleGroupFlag(m.Master1000Values, patch));
    // Both states are tried because a false result also means "no change"; whatever a wrongly
    // reached bit held, one of the two calls would have to change it.
    EXPECT_FALSE(SetGroupFlag(m.Master1000Values, patch, false));
    EXPECT_FALSE(SetGroupFlag(m.Master1000Values, patch, true));
  }
  for (int i = 0; i < kMatrix1000MasterDataCount; ++i)
    EXPECT_EQ(m.Master1000Values[i].Value, before[i].Value) << i;
  EXPECT_EQ(GroupFlagByte(kGroupPatchCount - 1), kLastGroupByte);
  EXPECT_EQ(kLastGroupByte, 160);
}

TEST(GroupFlags, PagesCoverPatches0To999AndNoMore) {
  struct Case {
    int start, shown, first, count, next;
  };
  // A page is 20 data bytes, or 160 patches, so starts run 36, 56, 76 and so on up to 156. The
  // last page has just bytes 156 to 160, which is 40 patches. A start that is not one of these,
  // such as 40, falls back to the first page.
  const Case cases[] = {
      {36, 36, 0, 160, 56},    {56, 56, 160, 160, 76}, {136, 136, 800, 160, 156},
      {156, 156, 960, 40, 36},  // the last page: patches 960..999, then the first again
      {176, 36, 0, 160, 56},    // past the flags: the first page
      {0, 36, 0, 160, 56},      {40, 36, 0, 160, 56},  {255, 36, 0, 160, 56},
  };
  int covered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(GroupPageStartOf(c.start), c.shown);
    EXPECT_EQ(GroupPageFirstPatch(c.start), c.first);
    EXPECT_EQ(GroupPagePatchCount(c.start), c.count);
    EXPECT_EQ(NextGroupPageStart(c.start), c.next);
    EXPECT_TRUE(IsGroupPatch(c.first + c.count - 1));
    EXPECT_EQ(GroupFlagByte(c.first), c.shown);
  }
  // Seven pages make one full round: 6 * 160 + 40 = 1000. An eighth step would begin again at 36
  // and count the first page twice.
  for (int start = 36, pages = 0; pages < 7; start = NextGroupPageStart(start), ++pages)
    covered += GroupPagePatchCount(start);
  EXPECT_EQ(covered, kGroupPatchCount);
}

// --- Tables and texts ----------------------------------------------------------------------

TEST(MasterTables, Matrix6DumpMapHoldsEachParameterOnceAtItsDataByte) {
  // A multiset keeps duplicates, so an entry reached from two data bytes counts as 2 and fails; a
  // plain set would hide it.
  std::multiset<int> entries;
  for (int k = 0; k < kMatrix6MasterDataCount; ++k) entries.insert(Master6EntryOfDataByte(k));
  EXPECT_EQ(entries.count(kMaster6UnusedEntry), 4u);
  for (int n = 0; n < kMaster6Entries; ++n) {
    if (n == kMaster6UnusedEntry) continue;
    const MasterParamInfo& info = Master6Descriptor(n);
    // Patch map entries count as held even without a label. Below them, an entry with no label
    // must not be reached from any data byte.
    const bool held = n >= kPatchMapInEntry || !info.Label.empty();
    EXPECT_EQ(entries.count(n), held ? 1u : 0u) << n;
    if (held) {
      // The two maps must be inverses: going from an entry to its data byte and back has to return
      // the same entry.
      EXPECT_EQ(Master6EntryOfDataByte(info.DataByte), n) << n;
    }
  }
  // Fixed points are needed as well, because two maps that were wrong in the same way would still
  // invert each other.
  EXPECT_EQ(Master6Descriptor(0).DataByte, 11);
  EXPECT_EQ(Master6Descriptor(55).DataByte, 8);
  EXPECT_EQ(Master6Descriptor(PatchMapInEntry(0)).DataByte, 36);
  EXPECT_EQ(Master6Descriptor(PatchMapOutEntry(99)).DataByte, 235);
}

TEST(MasterTables, SwitchesAreExactlyTheOnOffParameters) {
  std::set<int> six, thousand;
  for (int n = 0; n < kMaster6Entries; ++n)
    if (Master6Descriptor(n).Form == MasterForm::Switch) six.insert(n);
  for (int i = 0; i < kMatrix1000MasterDataCount; ++i)
    if (Master1000Descriptor(i).Form == MasterForm::Switch) thousand.insert(i);
  // Comparing whole sets catches a missing switch as well as an entry that became one by mistake.
  EXPECT_EQ(six, (std::set<int>{1, 2, 3, 4, 5, 12, 13, 14, 15, 17, 18, 42, 43, 56, 57}));
  // 165 holds a bank number, not a switch.
  EXPECT_EQ(thousand, (std::set<int>{12, 13, 14, 32, 35, 168, 169, 170, 171}));
  EXPECT_EQ(Master1000Descriptor(165).Form, MasterForm::Number);
  EXPECT_EQ(Master1000Descriptor(165).Max, 9);
}

TEST(MasterTables, RangesComeFromTheDescriptorsAndValuesAreLeftAlone) {
  MasterState m;
  // The fields are Min, Value, Max. The 99s are wrong limits that InitMasterTables must replace,
  // while 11 must survive even in entries whose range excludes it, such as 0 to 1. Clamping
  // happens in the unpack and in SetMasterValue, not here.
  for (MasterEntry& e : m.Master6Values) e = {99, 11, 99};
  for (MasterEntry& e : m.Master1000Values) e = {99, 11, 99};
  InitMasterTables(m);
  struct Case {
    bool six;
    int n, min, max;
  };
  // Entries without a parameter get the range 0 to 0. That doesn't mean their stored value is
  // forced to 0: the Matrix-1000 unpack carries data byte 161 unchanged.
  const Case cases[] = {
      {true, 0, 0, 15},    {true, 1, -1, 1},    {true, 42, 0, 1},   {true, 55, -63, 63},
      {true, 53, 0, 31},   {true, 10, 0, 0},    {true, 99, 0, 0},   {true, 150, 0, 99},
      {false, 1, 1, 63},   {false, 8, -31, 31}, {false, 34, -24, 24}, {false, 165, 0, 9},
      {false, 0, 0, 0},    {false, 40, 0, 0},   {false, 161, 0, 0},
  };
  for (const Case& c : cases) {
    const MasterEntry& e = c.six ? m.Master6Values[c.n] : m.Master1000Values[c.n];
    EXPECT_EQ(e.Min, c.min) << c.six << " " << c.n;
    EXPECT_EQ(e.Max, c.max) << c.six << " " << c.n;
  }
  for (const MasterEntry& e : m.Master6Values) EXPECT_EQ(e.Value, 11);
  for (const MasterEntry& e : m.Master1000Values) EXPECT_EQ(e.Value, 11);
  // The views give a label 24 (Matrix-6, after the entry number) or 25 columns before the value.
  for (int n = 0; n < kMaster6Entries; ++n) EXPECT_LE(Master6Descriptor(n).Label.size(), 24u) << n;
  for (int i = 0; i < kMatrix1000MasterDataCount; ++i)
    EXPECT_LE(Master1000Descriptor(i).Label.size(), 25u) << i;
}

TEST(MasterTables, ValueTexts) {
  struct Case {
    MasterForm form;
    int value;
    const char* text;
  };
  // "On " has a trailing space so that it is as wide as "Off". A value outside a form's list of
  // names is shown as a plain number, as with wave 6 or scale -1. Patch numbers are padded to two
  // digits but not cut, so 100 keeps three.
  const Case cases[] = {
      {MasterForm::Channel, 0, "1"},         {MasterForm::Channel, 15, "16"},
      {MasterForm::Switch, 0, "Off"},        {MasterForm::Switch, 1, "On "},
      {MasterForm::Switch, -1, "On "},       {MasterForm::Number, -63, "-63"},
      {MasterForm::VibratoWave, 5, "Noise"}, {MasterForm::VibratoWave, 6, "6"},
      {MasterForm::VibratoSource, 2, "Pedal 1"}, {MasterForm::VelocityScale, 1, "Exponen1"},
      {MasterForm::VelocityScale, -1, "-1"}, {MasterForm::PatchNumber, 5, "05"},
      {MasterForm::PatchNumber, 99, "99"},   {MasterForm::PatchNumber, 100, "100"},
      {MasterForm::Nothing, 7, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MasterValueText(c.form, c.value), c.text)
        << static_cast<int>(c.form) << " " << c.value;
  Master6Table six{};
  // An index just outside either end yields an empty text or an empty descriptor instead of a read
  // past the table.
  EXPECT_EQ(Master6ValueText(six, -1), "");
  EXPECT_EQ(Master6ValueText(six, kMaster6Entries), "");
  EXPECT_EQ(Master6Descriptor(kMaster6Entries).Label, "");
  EXPECT_EQ(Master1000Descriptor(-1).DataByte, -1);
}

TEST(MasterTables, SetMasterValueClampsAndReportsAChange) {
  // Starts at 0 within -63 to 63. The result tells whether the stored value changed, not whether
  // the request was in range: -70 returns true because 0 became -63, and -64 then returns false
  // because the clamped value is already there.
  MasterEntry e{-63, 0, 63};
  EXPECT_TRUE(SetMasterValue(e, -70));
  EXPECT_EQ(e.Value, -63);
  EXPECT_FALSE(SetMasterValue(e, -64));  // clamps to what it already is
  EXPECT_TRUE(SetMasterValue(e, 200));
  EXPECT_EQ(e.Value, 63);
  EXPECT_FALSE(SetMasterValue(e, 63));
}

}  // namespace
}  // namespace talvo
