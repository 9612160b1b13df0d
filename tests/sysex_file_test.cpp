// SysEx files: what an import of each format and each kind of damage places into the image
// and reports, the export of the library and its parts, and round trips through .syx and .mid.
#include "model/sysex_file.h"

#include <gtest/gtest.h>

#include "midi_test_support.h"
#include "model/midi_file.h"
#include "sim/matrix_sim.h"

namespace talvo {
namespace {

using miditest::Bytes;
using miditest::Slice;

// A patch dump here is 275 bytes: five header bytes, 268 data nibbles, the checksum and F7. The
// slot number is byte 4, and n also ends the name, so Patch(7) is LIBPAT07.
Bytes Patch(int n, const std::string& prefix = "LIBPAT") {
  return miditest::LibraryPatch(n, prefix);
}
Bytes Split(int n) { return miditest::LibrarySplit(n); }
Bytes Master6() { return miditest::LibraryMaster6(); }
// The 172 data bytes go out as 344 nibbles; with five header bytes, checksum and F7 that makes 351
// bytes.
Bytes Master1000() { return miditest::MakeDump(0x03, 0x03, Bytes(172, 5)); }

// Joins messages back to back, as a .syx file holds them. Loops may grow a buffer with out =
// Cat({out, next}), because the list holds a copy of out before the assignment replaces it.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A patch dump as a unit sends it without the checksum.
Bytes WithoutChecksum(Bytes d) {
  // This leaves 274 bytes with F7 right after the last nibble, a length that a dump with one lost
  // data byte has too.
  d.erase(d.begin() + static_cast<long>(kPatchChecksumOffset));
  return d;
}

// The Matrix-1000's single patch to edit buffer: F0 10 06 0D [00] data checksum F7.
Bytes EditBuffer(const Bytes& patch, bool withZero) {
  Bytes m{0xF0, 0x10, 0x06, 0x0D};
  // With the 00 the message is 5 + 270 = 275 bytes, without it 274. The copy starts at byte 5 of
  // the patch, so the slot number is left behind and the reader has to be told a slot.
  if (withZero) m.push_back(0x00);
  m.insert(m.end(), patch.begin() + 5, patch.end());
  return m;
}

Bytes Renumbered(Bytes d, int n) {
  // The checksum is left as it is: it does not cover the number byte, so a renumbered dump still
  // passes.
  d[kDumpNumberOffset] = static_cast<std::uint8_t>(n);
  return d;
}

// Runs in slot order, 100 x 275 = 27500 bytes, which lets ImageOfPatches copy it to the front of
// an image in one piece.
Bytes Patches(const std::string& prefix) {
  Bytes out;
  for (int n = 0; n < 100; ++n) out = Cat({out, Patch(n, prefix)});
  return out;
}

BankImage ImageOfPatches(const std::string& prefix) {
  // The braces zero the image, so all that follows the patches counts as empty and an import of
  // patches alone must leave it so.
  BankImage image{};
  const Bytes p = Patches(prefix);
  std::copy(p.begin(), p.end(), image.begin());
  return image;
}

// One expected dump and the place in the image where its first byte belongs.
struct Put {
  std::size_t offset;
  Bytes bytes;
};

BankImage ImageOf(std::initializer_list<Put> puts) {
  // Starting from zeros makes the comparison strict: it also fails when an import writes anywhere
  // outside the listed dumps.
  BankImage image{};
  for (const Put& p : puts)
    std::copy(p.bytes.begin(), p.bytes.end(), image.begin() + static_cast<long>(p.offset));
  return image;
}

TEST(SysExImport, TableOfFormatsAndDamage) {
  struct Case {
    const char* name;
    Bytes file;
    BankImage image;  // what the import places
    int stored, ignored, damaged;
    std::size_t problemOffset;  // of the first item not stored (0: none)
  };
  Bytes badSum = Patch(8);
  // Flipping one bit in the checksum leaves the data nibbles and the length correct, so nothing
  // but the sum can refuse this dump.
  badSum[kPatchChecksumOffset] ^= 0x01;
  Bytes badNibble = Patch(8);
  // The checksum is not adjusted, yet the expected problem offset is 40 and not that of the
  // checksum: the bad nibble is what gets reported.
  badNibble[40] = 0x1F;
  const Bytes whole8 = Patch(8);
  // These 200 bytes have no F7. The problem is expected where the dump breaks off: at 200 when
  // another dump follows, at 275 + 200 = 475 when a whole dump stands before it.
  const Bytes cut(whole8.begin(), whole8.begin() + 200);
  const Bytes master1000 = Master1000();
  Bytes longer = Patch(8);
  // The dump grows to 276 bytes, and the expected problem is at 275, the first byte beyond the
  // proper length.
  longer.insert(longer.begin() + 100, 0x01);
  const Bytes otherMaker = {0xF0, 0x43, 0x10, 0x01, 0x02, 0xF7};
  // A request has the right maker id but holds no data, so it counts as ignored and not as
  // damaged. The same holds for the other maker's message, whose expected offset 1 is its id byte.
  const Bytes request = {0xF0, 0x10, 0x06, 0x04, 0x00, 0x00, 0xF7};
  Bytes sensing = Patch(4);  // active sensing inside a dump is no part of it
  sensing.insert(sensing.begin() + 60, 0xFE);
  Bytes m1000All;
  for (int n = 0; n < 100; ++n) m1000All = Cat({m1000All, Patch(n, "BNK0: ")});
  // The numbers run from 79 down to 0, more than the 50 split slots. Even those of 50 and above
  // must come out as ignored, not as damage; the first is met at 27500 + 4 = 27504, its number
  // byte.
  for (int n = 79; n >= 0; --n)
    m1000All =
        Cat({m1000All, miditest::MakeDump(0x02, static_cast<std::uint8_t>(n), Bytes(18, 0))});
  m1000All = Cat({m1000All, Master1000()});
  BankImage m1000Image{};
  for (int n = 0; n < 100; ++n) {
    const Bytes p = Patch(n, "BNK0: ");
    std::copy(p.begin(), p.end(), m1000Image.begin() + static_cast<long>(PatchOffset(n)));
  }
  const Bytes m1 = Master1000();
  // Only 351 bytes are copied, so the rest of the master area stays zero in the expected image
  // too.
  std::copy(m1.begin(), m1.end(), m1000Image.begin() + kMasterOffset);
  Bytes m6All;
  for (int n = 0; n < 100; ++n) m6All = Cat({m6All, Patch(n)});
  m6All = Cat({m6All, Patch(33, "SPARES")});  // some units send one more after the patches
  for (int n = 0; n < 50; ++n) m6All = Cat({m6All, Split(n)});
  m6All = Cat({m6All, Master6()});
  // The library bank already holds the same patches, splits and master as the file, so only the
  // extra message has to be added. That message says number 33 but must land in the spare place
  // and leave slot 33 alone.
  BankImage m6Image = miditest::LibraryBank();
  const Bytes spare = Patch(33, "SPARES");
  std::copy(spare.begin(), spare.end(), m6Image.begin() + kSpareOffset);

  // Problem offsets count from the start of the file. For the wrong checksum that is 275 for the
  // sound dump before it plus 273 within the bad one, 548. Stored counts include the master and
  // the extra message: 100 + 1 + 50 + 1 = 152. With two banks, the patch after the first hundred
  // must not be taken for the extra message.
  const Case cases[] = {
      {"one patch by its number", Patch(7), ImageOf({{PatchOffset(7), Patch(7)}}), 1, 0, 0, 0},
      {"patch without checksum", WithoutChecksum(Patch(7)), ImageOf({{PatchOffset(7), Patch(7)}}),
       1, 0, 0, 0},
      {"edit buffer with 00", EditBuffer(Patch(3), true),
       ImageOf({{PatchOffset(12), Renumbered(Patch(3), 12)}}), 1, 0, 0, 0},
      {"edit buffer without 00", EditBuffer(Patch(3), false),
       ImageOf({{PatchOffset(12), Renumbered(Patch(3), 12)}}), 1, 0, 0, 0},
      {"split by its number", Split(3), ImageOf({{SplitOffset(3), Split(3)}}), 1, 0, 0, 0},
      {"Matrix-6 master", Master6(), ImageOf({{kMasterOffset, Master6()}}), 1, 0, 0, 0},
      {"Matrix-1000 master, zeros after it", Master1000(), ImageOf({{kMasterOffset, Master1000()}}),
       1, 0, 0, 0},
      {"active sensing inside", sensing, ImageOf({{PatchOffset(4), Patch(4)}}), 1, 0, 0, 0},
      {"wrong checksum", Cat({Patch(1), badSum}), ImageOf({{PatchOffset(1), Patch(1)}}), 1, 0, 1,
       275 + kPatchChecksumOffset},
      {"nibble above 0F", badNibble, ImageOf({}), 0, 0, 1, 40},
      {"patch number 100", Renumbered(Patch(8), 100), ImageOf({}), 0, 0, 1, 4},
      {"one byte too many", longer, ImageOf({}), 0, 0, 1, 275},
      {"Matrix-1000 master cut short", Bytes(master1000.begin(), master1000.begin() + 300),
       ImageOf({}), 0, 0, 1, 300},
      {"cut short by the next dump", Cat({cut, Patch(2)}), ImageOf({{PatchOffset(2), Patch(2)}}),
       1, 0, 1, 200},
      {"file ends inside a dump", Cat({Patch(2), cut}), ImageOf({{PatchOffset(2), Patch(2)}}), 1,
       0, 1, 475},
      {"stray bytes between dumps", Cat({Patch(2), {0x01, 0x02}, Patch(5)}),
       ImageOf({{PatchOffset(2), Patch(2)}, {PatchOffset(5), Patch(5)}}), 2, 0, 1, 275},
      {"another maker and a request", Cat({otherMaker, request, Split(9)}),
       ImageOf({{SplitOffset(9), Split(9)}}), 1, 2, 0, 1},
      {"later dump of a number wins", Cat({Patch(5, "FIRSTX"), Patch(5, "SECOND")}),
       ImageOf({{PatchOffset(5), Patch(5, "SECOND")}}), 1, 1, 0, 0},
      {"Matrix-1000 everything: dummy splits skipped", m1000All, m1000Image, 101, 80, 0, 27504},
      {"Matrix-6 everything with its extra message", m6All, m6Image, 152, 0, 0, 0},
      {"empty file", {}, ImageOf({}), 0, 0, 0, 0},
      {"two banks: the later one wins", Cat({Patches("BANKAA"), Patches("BANKBB")}),
       ImageOfPatches("BANKBB"), 100, 100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Slot 12 is for messages that hold no number; in this table the two edit buffer cases are the
    // ones that land there.
    const SysExImport r = ReadSysExFile(c.file, 12);
    EXPECT_EQ(r.Count(ImportFate::Stored), c.stored);
    EXPECT_EQ(r.Count(ImportFate::Ignored), c.ignored);
    EXPECT_EQ(r.Count(ImportFate::Damaged), c.damaged);
    EXPECT_TRUE(r.Image == c.image);
    // Comparing the images as a bool keeps a failure from printing them whole; this search then
    // names the first byte that differs.
    for (std::size_t at = 0; at < kBankImageSize; ++at)
      if (r.Image[at] != c.image[at]) {
        ADD_FAILURE() << "first difference at " << at;
        break;
      }
    // Looks at the first item in file order that was not stored, then stops. An expected offset of
    // 0 turns the check off, which the cases with replaced dumps use.
    for (const ImportItem& it : r.Items)
      if (it.Fate != ImportFate::Stored && c.problemOffset != 0) {
        EXPECT_EQ(it.ProblemOffset, c.problemOffset) << it.Kind << ": " << it.Problem;
        break;
      }
  }
}

TEST(SysExImport, ReportsKindNumberNameAndChecksum) {
  // Slot 40 is where the edit buffer patch at the end should go.
  const SysExImport r = ReadSysExFile(
      Cat({WithoutChecksum(Patch(7)), Split(2), Master6(), EditBuffer(Patch(1), true)}), 40);
  ASSERT_EQ(r.Items.size(), 4u);
  EXPECT_EQ(r.Items[0].Kind, "patch");
  EXPECT_EQ(r.Items[0].Number, 7);
  EXPECT_EQ(r.Items[0].Name, "LIBPAT07");
  // Size is what the file holds, 274 without the checksum, and so the split after it starts at
  // 274.
  EXPECT_EQ(r.Items[0].Size, 274u);
  EXPECT_EQ(r.Items[0].Checksum, ChecksumState::Supplied);
  EXPECT_EQ(r.Items[1].Kind, "split");
  EXPECT_EQ(r.Items[1].Name, "LSPL02");
  EXPECT_EQ(r.Items[1].Offset, 274u);
  EXPECT_EQ(r.Items[2].Kind, "Matrix-6 master");
  EXPECT_EQ(r.Items[3].Kind, "edit buffer patch");
  EXPECT_EQ(r.Items[3].PlacedAt, 40);
  EXPECT_EQ(r.SuppliedChecksums(), 1);
  // The edit buffer patch counts among the patches, which makes two of them.
  EXPECT_EQ(ImportSummary(r),
            "2 patches, 1 split, a Matrix-6 master; 0 damaged, 0 ignored; 1 checksum supplied");
}

TEST(SysExImport, PlainAsciiNamesReadLikeTheNameCode) {
  // A Matrix-1000 sends its names as plain ASCII ("BNK0: 12"), the Matrix-6 in the six-bit code.
  Bytes ascii = Patch(12);
  const std::string text = "BNK0: 12";
  for (std::size_t k = 0; k < 8; ++k) {
    // The low nibble goes first: 'B' is 42h and becomes 02 04, '0' is 30h and becomes 00 03.
    ascii[5 + 2 * k] = static_cast<std::uint8_t>(text[k] & 0x0F);
    ascii[6 + 2 * k] = static_cast<std::uint8_t>(text[k] >> 4);
  }
  // Has to come after the loop, as the name nibbles are part of the summed data.
  ascii[kPatchChecksumOffset] = PatchChecksum(ascii);
  const SysExImport a = ReadSysExFile(ascii), b = ReadSysExFile(Patch(12, "BNK0: "));
  EXPECT_EQ(a.Items.at(0).Name, "BNK0: 12");
  EXPECT_EQ(b.Items.at(0).Name, "BNK0: 12");
  PatchNameTable names;
  // The table read from the image must decode the plain ASCII form just as the item's name does.
  ExtractPatchNames(a.Image, names);
  EXPECT_EQ(miditest::NameOf(names[12]), "BNK0: 12");
}

TEST(SysExImport, AppliesToTheLibraryOnlyWhereTheFileFilled) {
  // Stays untouched as the reference; each kind of import below works on its own copy.
  BankImage bank = miditest::LibraryBank();
  const SysExImport r = ReadSysExFile(Cat({Patch(3, "NEWONE"), Split(4), Master1000()}));
  BankImage whole = bank;
  ApplyWholeImport(r, whole);
  EXPECT_EQ(Slice(whole, PatchOffset(3), kPatchDumpSize), Patch(3, "NEWONE"));
  EXPECT_EQ(Slice(whole, PatchOffset(4), kPatchDumpSize),
            Slice(bank, PatchOffset(4), kPatchDumpSize));
  EXPECT_EQ(Slice(whole, kMasterOffset, kMatrix1000MasterSize), Master1000());
  // The library's earlier master reaches further than the 351 bytes of the new one. Without the
  // zeros the area would end in the tail of the old master.
  EXPECT_EQ(Slice(whole, kMasterOffset + kMatrix1000MasterSize, 128), Bytes(128, 0));

  BankImage patchesOnly = bank;
  ApplyPatchImport(r, patchesOnly);
  EXPECT_EQ(Slice(patchesOnly, PatchOffset(3), kPatchDumpSize), Patch(3, "NEWONE"));
  // The file does hold a master, but the patch import must not bring it in.
  EXPECT_EQ(Slice(patchesOnly, kMasterOffset, kMasterAreaSize),
            Slice(bank, kMasterOffset, kMasterAreaSize));

  BankImage one = bank;
  // The file filled no slot 5, so the call reports failure and changes nothing, where a plain copy
  // would have put an empty slot over patch 60.
  EXPECT_FALSE(ApplyOnePatch(r, 5, 60, one));
  EXPECT_TRUE(one == bank);
  ASSERT_TRUE(ApplyOnePatch(r, 3, 60, one));
  // The number byte turns from 3 to 60, while name, data and checksum stay as they were.
  EXPECT_EQ(Slice(one, PatchOffset(60), kPatchDumpSize), Renumbered(Patch(3, "NEWONE"), 60));
  EXPECT_TRUE(PatchChecksumOk(Slice(one, PatchOffset(60), kPatchDumpSize)));
}

TEST(SysExExport, WritesTheStoredDumpsAndLeavesEmptySlotsOut) {
  BankImage bank = miditest::LibraryBank();
  // A slot is empty when its whole 275 bytes are zero.
  std::fill_n(bank.begin() + PatchOffset(10), kPatchDumpSize, 0);  // an empty slot
  const auto library = ExportMessages(bank, ExportContent::Library);
  ASSERT_EQ(library.size(), 99u + 50u + 1u);
  // Leaving slot 10 out moves the rest up by one: index 10 is patch 11, index 98 is patch 99 and
  // index 99 the first split. An index in the list is therefore no slot number.
  EXPECT_EQ(library[10], Patch(11));
  EXPECT_EQ(library[99], Split(0));
  EXPECT_EQ(library.back(), Master6());
  EXPECT_EQ(JoinMessages(ExportMessages(miditest::LibraryBank(), ExportContent::Patches)).size(),
            27500u);
  EXPECT_EQ(ExportMessages(bank, ExportContent::OnePatch, 42), std::vector<Bytes>{Patch(42)});
  // An empty slot gives no message at all, not one made of zeros.
  EXPECT_TRUE(ExportMessages(bank, ExportContent::OnePatch, 10).empty());
  EXPECT_EQ(ExportMessages(bank, ExportContent::Master), std::vector<Bytes>{Master6()});
  BankImage m1000{};
  const Bytes m = Master1000();
  std::copy(m.begin(), m.end(), m1000.begin() + kMasterOffset);
  // The exported length follows the master that is stored, so the zeros behind the 351 bytes are
  // not sent.
  EXPECT_EQ(ExportMessages(m1000, ExportContent::Master), std::vector<Bytes>{Master1000()});
  EXPECT_EQ(ExportMessages(m1000, ExportContent::Library), std::vector<Bytes>{Master1000()});
}

TEST(SysExExport, SyxAndMidRoundTripsGiveTheSameImage) {
  const BankImage bank = miditest::LibraryBank();
  const auto messages = ExportMessages(bank, ExportContent::Library);
  const SysExImport fromSyx = ReadSysExFile(JoinMessages(messages));
  EXPECT_TRUE(fromSyx.Image == bank);
  EXPECT_FALSE(fromSyx.Damaged());

  const Bytes mid = WriteMidiFile(messages);
  // The same call takes both formats and tells them apart by the content, as no file name is
  // passed.
  const SysExImport fromMid = ReadSysExFile(mid);
  EXPECT_TRUE(fromMid.FromMidiFile);
  EXPECT_TRUE(fromMid.Image == bank);
  // 100 patches, 50 splits and the master.
  EXPECT_EQ(fromMid.Count(ImportFate::Stored), 151);
  // Played back, each dump starts once the one before has left the wire and 20 ms passed.
  const MidiFileContents c = ReadMidiFile(mid);
  ASSERT_EQ(c.Messages.size(), messages.size());
  // MIDI sends a byte in 320 microseconds, so a 275-byte dump takes 88000 and the next may start
  // 108000 after it at the earliest.
  for (std::size_t i = 1; i < c.Messages.size(); ++i)
    EXPECT_GE(c.Messages[i].Micros - c.Messages[i - 1].Micros,
              MidiWireMicros(messages[i - 1].size()) + 20000);
}

TEST(SysExImport, DamagedMidiFileKeepsWhatCameBefore) {
  Bytes mid = WriteMidiFile(std::vector<Bytes>{Patch(1), Patch(2)});
  // The second dump is 275 bytes long and stands near the end of the file, so losing 200 bytes
  // breaks it and leaves the first one whole.
  mid.resize(mid.size() - 200);  // cut inside the second dump
  const SysExImport r = ReadSysExFile(mid);
  EXPECT_EQ(r.PatchCount(), 1);
  EXPECT_TRUE(r.PatchPlaced[1]);
  EXPECT_TRUE(r.Damaged());
}

TEST(SysExImport, LibraryImageIsDescribedInPlace) {
  BankImage bank = miditest::LibraryBank();
  bank[PatchOffset(5) + kPatchChecksumOffset] ^= 1;
  const SysExImport r = DescribeLibraryImage(bank);
  // Of the 151 dumps in the bank, one now fails its checksum.
  EXPECT_EQ(r.Count(ImportFate::Stored), 150);
  ASSERT_EQ(r.Count(ImportFate::Damaged), 1);
  // Items follow the order of the image, so index 5 is slot 5. The offset counts from the start of
  // the image: 5 x 275 + 273 = 1648.
  EXPECT_EQ(r.Items[5].ProblemOffset, PatchOffset(5) + kPatchChecksumOffset);
  EXPECT_EQ(r.Items[5].Checksum, ChecksumState::Bad);
}

// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper
// function it would end the helper and the test would run on. TALVO_FIXTURES must be a string
// literal, as it is joined to its neighbours.
#define REQUIRE_FIXTURES() \
  if (!miditest::HaveFixtures()) GTEST_SKIP() << "the captures in " TALVO_FIXTURES " are not here"

TEST(SysExImport, RealMatrix1000CapturesImportAsAReceivePlacesThem) {
  REQUIRE_FIXTURES();
  const Bytes all = miditest::ReadFixture("m1000-request-all.syx");
  const SysExImport r = ReadSysExFile(all);
  // As the receive of everything leaves an empty library: the patches, the master, zeros.
  EXPECT_EQ(Slice(r.Image, 0, 27500), Bytes(all.begin(), all.begin() + 27500));
  // The master is the last message of the capture, so its bytes are counted back from the end.
  EXPECT_EQ(Slice(r.Image, kMasterOffset, 351), Bytes(all.end() - 351, all.end()));
  // The spare place and all splits stay empty, although the capture holds 80 split dumps.
  EXPECT_EQ(Slice(r.Image, kSpareOffset, kMasterOffset - kSpareOffset),
            Bytes(kMasterOffset - kSpareOffset, 0));
  EXPECT_EQ(Slice(r.Image, 30276, 128), Bytes(128, 0));
  EXPECT_FALSE(r.Damaged());
  EXPECT_EQ(r.Count(ImportFate::Ignored), 80);
  EXPECT_EQ(r.Items.at(0).Name, "BNK9: 00");

  const SysExImport bank = ReadSysExFile(miditest::ReadFixture("m1000-bank0.syx"));
  EXPECT_EQ(bank.PatchCount(), 100);
  EXPECT_FALSE(bank.Damaged());

  // Losing one data byte gives the same length as leaving the checksum out, which is accepted
  // elsewhere, so the length alone cannot settle it.
  const SysExImport cut = ReadSysExFile(miditest::ReadFixture("m1000-patch-truncated.syx"));
  EXPECT_EQ(cut.PatchCount(), 0);  // its checksum is there: a data byte is missing
  ASSERT_EQ(cut.Items.size(), 1u);
  EXPECT_EQ(cut.Items[0].Fate, ImportFate::Damaged);
  EXPECT_TRUE(cut.Image == BankImage{});
}

// A stream read in pieces, however it is cut, gives what the whole of it gives: messages,
// real-time bytes and stray bytes across the cuts, the extra Matrix-6 message that a look
// ahead finds, splits that a later Matrix-1000 master makes dummies of.
TEST(SysExStream, PiecesOfAnySizeReadAsTheWhole) {
  Bytes sensing = Patch(4);
  sensing.insert(sensing.begin() + 60, 0xFE);
  Bytes cut = Patch(9);
  // With no F7, this dump is ended by the F0 of the patch that follows it.
  cut.resize(140);
  Bytes m6;
  for (int n = 0; n < 100; ++n) m6 = Cat({m6, Patch(n)});
  // The first file puts splits on both sides of the short master, so the verdict on splits 3 and 4
  // depends on bytes that come later. The second has the extra patch after the hundred, followed
  // by a split.
  const Bytes files[] = {
      Cat({{0x01, 0x02}, Patch(1), {0xF8, 0x7F}, sensing, cut, Patch(7), {0x90, 0x40, 0x7F, 0x41},
           Split(3), Split(4), Master1000(), Split(5), {0xF7, 0x33}}),
      Cat({m6, Patch(33, "SPARES"), Split(0), Split(1), Master6()}),
  };
  for (const Bytes& file : files) {
    const SysExImport whole = ReadSysExFile(file);
    // Pieces of one byte cut at every possible place. Pieces of 275 meet the dump borders in the
    // second file, but fall two bytes off them at the start of the first.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{275}, file.size()}) {
      SCOPED_TRACE(piece);
      SysExStreamReader reader;
      for (std::size_t at = 0; at < file.size(); at += piece)
        reader.Feed(std::span(file).subspan(at, std::min(piece, file.size() - at)));
      EXPECT_EQ(reader.BytesRead(), file.size());
      // An unfinished tail and the verdicts that wait for later bytes must be settled by now, so
      // the result is compared after Finish.
      const SysExImport r = reader.Finish();
      EXPECT_TRUE(r.Image == whole.Image);
      ASSERT_EQ(r.Items.size(), whole.Items.size());
      for (std::size_t i = 0; i < r.Items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Items[i].Offset, whole.Items[i].Offset);
        EXPECT_EQ(r.Items[i].Size, whole.Items[i].Size);
        EXPECT_EQ(r.Items[i].Kind, whole.Items[i].Kind);
        EXPECT_EQ(r.Items[i].Fate, whole.Items[i].Fate);
        EXPECT_EQ(r.Items[i].Problem, whole.Items[i].Problem);
        EXPECT_EQ(r.Items[i].PlacedAt, whole.Items[i].PlacedAt);
      }
    }
  }
  // What the first file holds, read whole: stray bytes at both ends, the dummies, no splits.
  const SysExImport first = ReadSysExFile(files[0]);
  EXPECT_EQ(first.Items.front().Kind, "stray bytes");
  EXPECT_EQ(first.Items.front().Size, 2u);
  EXPECT_EQ(first.Items.back().Kind, "stray bytes");
  EXPECT_EQ(first.SplitCount(), 0);
  // A placed split would begin with F0 here.
  EXPECT_EQ(first.Image[SplitOffset(3)], 0);
  EXPECT_TRUE(first.MasterPlaced);
  // Splits 3 and 4 before the master and split 5 after it.
  EXPECT_EQ(std::count_if(first.Items.begin(), first.Items.end(),
                          [](const ImportItem& it) { return it.Kind == "dummy split"; }),
            3);
  const SysExImport second = ReadSysExFile(files[1]);
  EXPECT_TRUE(second.SparePlaced);
  EXPECT_EQ(second.SplitCount(), 2);
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// What `talvo receive --model auto` relies on: the simulated Matrix-1000 answers the universal
// device inquiry with Oberheim's id, the simulated Matrix-6 stays silent, as the units do.
TEST(SysExImport, ReportTextsOutliveTheImportTheyCameFrom) {
  // Texts made for one message (a maker's id, a length) are the item's own; the others are
  // shared literals. A copied item keeps both once the import is gone, and copies, moves and
  // assignments between the two kinds leave each text whole.
  Bytes cut = Patch(4);
  cut.resize(200);
  // The cut dump gets an F7 of its own, so it is a finished message of 200 + 1 = 201 bytes. Patch
  // 4 comes twice to have the first one replaced.
  const Bytes stream = Cat({{0xF0, 0x43, 0x10, 0x01, 0xF7}, cut, {0xF7}, Patch(4), Patch(4)});
  std::vector<ImportItem> items;
  {
    const SysExImport r = ReadSysExFile(stream);
    // The copies must not refer to anything inside r, which is destroyed at the end of this block.
    items = r.Items;
  }
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].Kind, "another maker's message (id 43h)");
  EXPECT_EQ(items[1].Problem, "truncated: 201 of 275 bytes");
  EXPECT_EQ(items[2].Problem, "replaced by a later dump for the same place");
  ImportItem moved = std::move(items[1]);
  EXPECT_EQ(moved.Problem, "truncated: 201 of 275 bytes");
  items[2].Problem = moved.Problem;      // an owned text over a literal
  // Comes after items[2] has taken its text from moved. If the two shared storage, the check of
  // items[2] below would fail.
  moved.Problem = items[3].Problem;      // a literal (here, none) over an owned text
  items[0].Kind = items[0].Kind;         // onto itself
  EXPECT_EQ(items[2].Problem, "truncated: 201 of 275 bytes");
  EXPECT_EQ(moved.Problem, items[3].Problem);
  EXPECT_EQ(items[0].Kind, "another maker's message (id 43h)");
  EXPECT_EQ("At 0: " + items[0].Kind, "At 0: another maker's message (id 43h)");
}

TEST(DeviceInquiry, Matrix1000AnswersAndMatrix6StaysSilent) {
  for (sim::Model model : {sim::Model::Matrix1000, sim::Model::Matrix6}) {
    sim::MatrixSimulator synth(model);
    std::int64_t t = 0;
    // The clock advances before each byte is handed over, so a byte arrives once its time on the
    // wire has passed.
    for (std::uint8_t b : kDeviceInquiry) synth.Send(b, t += kMidiByteMicros);
    Bytes answer;
    // Listens for 100 ms after the inquiry in steps shorter than the time of one byte; the inner
    // loop takes all that is ready. The silent model is judged by this window.
    for (std::int64_t now = t; now < t + 100000; now += 100)
      while (auto b = synth.Receive(now)) answer.push_back(*b);
    if (model == sim::Model::Matrix1000) {
      EXPECT_TRUE(IsOberheimIdentityReply(answer)) << answer.size();
      EXPECT_EQ(answer.at(2), 0x00);  // its device number: channel 1
    } else {
      EXPECT_TRUE(answer.empty());
    }
  }
  EXPECT_TRUE(IsDeviceInquiry(kDeviceInquiry));
  // The fifth byte tells the two apart: 02 marks a reply, 01 an inquiry.
  EXPECT_FALSE(IsDeviceInquiry(Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7}));
  // The maker id in this reply is 43h, not the expected one.
  EXPECT_FALSE(IsOberheimIdentityReply(Bytes{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x43, 0x00, 0xF7}));
}

}  // namespace
}  // namespace talvo
