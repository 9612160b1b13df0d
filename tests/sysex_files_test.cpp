// Import and Export in the File Commands menu, and a SysEx file named on the command line:
// the browser's list, the report before any change, the three places an import goes, the
// confirmation, the title and Quick Save afterwards, and the files Export writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "disk/sysex_files.h"
#include "midi_test_support.h"
#include "model/midi_file.h"
#include "model/sysex_file.h"
#include "rig/banks.h"
#include "rig/rig.h"
#include "ui/prompts.h"

namespace talvo {
namespace {

using miditest::Bytes;
using miditest::Slice;
using rig::Rig;

// The unnamed namespace keeps this helper apart from one with the same name in another test file
// when both are linked into one program.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The library of the MIDI tests (LIBPAT00.., LSPL00.., a Matrix-6 master) as one .syx.
Bytes LibrarySyx() {
  // Tests also use these bytes as the reference that the imported file itself is never rewritten.
  return JoinMessages(ExportMessages(miditest::LibraryBank(), ExportContent::Library));
}

// Builds a program in its own directory. All files are written before Start, so the start-up
// library and a file named in args are there when the program looks for them. With withLibrary
// false there is no TAINIT.TAV.
std::unique_ptr<Rig> Started(const std::vector<std::pair<std::string, Bytes>>& files,
                             std::vector<std::string> args = {}, bool withLibrary = true) {
  rig::Options o;
  o.args = std::move(args);
  auto r = std::make_unique<Rig>(o);
  if (withLibrary) r->WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  for (const auto& [name, bytes] : files) r->WriteFile(name, bytes);
  r->Start();
  return r;
}

// Finds the text anywhere on the screen. Where the position matters, the tests read a given place
// with Text instead.
bool Shows(const Rig& r, const std::string& text) {
  return r.Screen().find(text) != std::string::npos;
}

TEST(SysExImportMenu, BrowserListsSyxAndMidFilesWhateverTheirCase) {
  auto r = Started({{"a.syx", LibrarySyx()},
                    {"B.MID", WriteMidiFile(std::vector<Bytes>{miditest::LibraryPatch(1)})},
                    {"C.Syx", LibrarySyx()},
                    {"D.TAV", rig::Bytes(rig::NumberedBank())},
                    {"E.TXT", LibrarySyx()}});
  r->Press(rig::F3);
  EXPECT_TRUE(Shows(*r, "(I)mport .SYX/.MID   (E)xport .SYX/.MID")) << r->Screen();
  r->Press("I");
  // The extension decides, not the content: E.TXT holds a sound library and is still left out.
  // Capitals sort before small letters, so a.syx comes last.
  EXPECT_EQ(r->State().disk.FileList, (std::vector<std::string>{"B.MID", "C.Syx", "a.syx"}));
  r->Press(rig::Esc);
  // Load lists the libraries again.
  r->Press("L");
  EXPECT_EQ(r->State().disk.FileList, (std::vector<std::string>{"D.TAV", "TAINIT.TAV"}));
}

TEST(SysExImportMenu, WholeLibraryAfterTheReportAndTheConfirmation) {
  auto r = Started({{"bank.syx", LibrarySyx()}});
  r->Press(rig::F3 + "I" + rig::Enter);
  EXPECT_TRUE(Shows(*r, "Import bank.syx")) << r->Screen();
  EXPECT_TRUE(Shows(*r, "100 patches, 50 splits, a Matrix-6 master; 0 damaged, 0 ignored"));
  EXPECT_TRUE(Shows(*r, "Every message is a sound dump."));
  // The report alone must not touch the library; it changes after the Y further down.
  EXPECT_EQ(r->State().library.EditBank, rig::NumberedBank());  // nothing yet
  r->Press("W");
  EXPECT_TRUE(Shows(*r, "Put 100 patches, 50 splits and the master into the library? (Y/N) N"))
      << r->Screen();
  r->Press("Y");
  EXPECT_TRUE(r->State().library.EditBank == miditest::LibraryBank());
  EXPECT_TRUE(r->State().library.LibraryModified);
  EXPECT_EQ(rig::NameOf(r->State().library.PatchNames[42]), "LIBPAT42");
  // Leaves the menu, so that the title with its star for unsaved changes can be seen.
  r->Press(rig::Esc);
  EXPECT_TRUE(Shows(*r, "TAINIT *")) << r->Screen();
  EXPECT_TRUE(Shows(*r, "LIBPAT42"));
  // Quick Save asks for a name; the .syx stays as it was.
  r->Press(rig::F3 + "Q");
  EXPECT_TRUE(Shows(*r, " Save file as ")) << r->Screen();
  r->Press("IMPORT" + rig::Enter);
  EXPECT_TRUE(Shows(*r, "IMPORT.TAV ? (Y/N)")) << r->Screen();
  r->Press("Y");
  const Bytes saved = r->ReadFile(r->Dir() / "IMPORT.TAV");
  // The saved library is the bare image, byte for byte, and its extension was added to the typed
  // name.
  EXPECT_EQ(saved, rig::Bytes(miditest::LibraryBank()));
  EXPECT_EQ(r->ReadFile(r->Dir() / "bank.syx"), LibrarySyx());
  EXPECT_EQ(r->State().library.LibraryName, "IMPORT.TAV");
  EXPECT_FALSE(r->State().library.LibraryModified);
  // Saved under its own name, it quick-saves as any library does.
  EXPECT_FALSE(r->State().disk.QuickSaveAsks);
}

TEST(SysExImportMenu, PatchesIntoTheEditBankLeaveSplitsAndMaster) {
  const Bytes mid = WriteMidiFile(ExportMessages(miditest::LibraryBank(), ExportContent::Library));
  auto r = Started({{"BANK.MID", mid}});
  // A copy, not a reference, since the import below changes the bank it is taken from.
  const BankImage before = r->State().library.EditBank;
  r->Press(rig::F3 + "I" + rig::Enter + "P");
  EXPECT_TRUE(Shows(*r, "Put 100 patches into the edit bank? (Y/N) N")) << r->Screen();
  r->Press("Y");
  const BankImage& bank = r->State().library.EditBank;
  // 100 patches of 275 bytes fill the first 27500 bytes; the spare place, the splits and the
  // master follow.
  EXPECT_EQ(Slice(bank, 0, 27500), Slice(miditest::LibraryBank(), 0, 27500));
  // The file holds splits and a master as well, so this shows that they were held back and not
  // just absent.
  EXPECT_EQ(Slice(bank, kSpareOffset, kBankImageSize - kSpareOffset),
            Slice(before, kSpareOffset, kBankImageSize - kSpareOffset));
}

TEST(SysExImportMenu, OnePatchGoesIntoTheSelectedSlot) {
  // A Matrix-1000 edit-buffer message: it holds no number, so it takes the selected one.
  Bytes editBuffer{0xF0, 0x10, 0x06, 0x0D, 0x00};
  const Bytes p = miditest::LibraryPatch(66, "SINGLE");
  // Skips the five header bytes of the patch, its number among them, which gives 5 + 270 = 275
  // bytes.
  editBuffer.insert(editBuffer.end(), p.begin() + 5, p.end());
  auto r = Started({{"ONE.SYX", editBuffer}});
  r->Press(rig::Down + rig::Down + rig::Down);
  ASSERT_EQ(r->State().library.CurrentPatch, 3);
  r->Press(rig::F3 + "I" + rig::Enter);
  EXPECT_TRUE(Shows(*r, "edit buffer patch 03  SINGLE66  275 bytes")) << r->Screen();
  // With a single patch in the file the confirmation comes at once; with several, a source and a
  // destination are asked for first.
  r->Press("O");
  EXPECT_TRUE(Shows(*r, "Put \"SINGLE66\" into patch 03? (Y/N) N")) << r->Screen();
  r->Press("Y");
  Bytes expected = p;
  // The stored dump takes the number of its new slot, while the name keeps the 66 it came with.
  expected[kDumpNumberOffset] = 3;
  EXPECT_EQ(Slice(r->State().library.EditBank, PatchOffset(3), kPatchDumpSize), expected);
  EXPECT_EQ(Slice(r->State().library.EditBank, PatchOffset(4), kPatchDumpSize),
            Slice(rig::NumberedBank(), PatchOffset(4), kPatchDumpSize));
}

TEST(SysExImportMenu, DamageIsReportedAndTheGoodDumpsStillImport) {
  Bytes bad = miditest::LibraryPatch(3);
  // Breaks the checksum of the middle dump, so sound dumps stand on both sides of the damage.
  bad[kPatchChecksumOffset] ^= 1;
  const Bytes file = Cat({miditest::LibraryPatch(2), bad, miditest::LibraryPatch(4)});
  auto r = Started({{"MIXED.SYX", file}});
  r->Press(rig::F3 + "I" + rig::Enter);
  EXPECT_TRUE(Shows(*r, "2 patches, 0 splits, no master; 1 damaged, 0 ignored")) << r->Screen();
  // The offset counts from the start of the file: 275 bytes of patch 02 and then 273 up to the
  // checksum.
  EXPECT_TRUE(Shows(*r, "At 548: patch 03, wrong checksum"));
  EXPECT_TRUE(
      Shows(*r, "Into: (W)hole library  (P)atches into the edit bank  (O)ne patch into 00"));
  EXPECT_TRUE(Shows(*r, "patch 02  LIBPAT02  275 bytes"));
  EXPECT_TRUE(Shows(*r, "patch 04  LIBPAT04  275 bytes"));
  r->Press("PY");
  const BankImage& bank = r->State().library.EditBank;
  EXPECT_EQ(Slice(bank, PatchOffset(2), kPatchDumpSize), miditest::LibraryPatch(2));
  // The slot of the damaged dump keeps the patch the library had there.
  EXPECT_EQ(Slice(bank, PatchOffset(3), kPatchDumpSize),
            Slice(rig::NumberedBank(), PatchOffset(3), kPatchDumpSize));
  EXPECT_EQ(Slice(bank, PatchOffset(4), kPatchDumpSize), miditest::LibraryPatch(4));
}

TEST(SysExImportMenu, NothingChangesWithoutAYes) {
  struct Case {
    const char* name;
    Bytes file;
    std::string keys;
  };
  const Bytes otherMaker = {0xF0, 0x43, 0x10, 0x01, 0x02, 0xF7};
  // The first three cases back out at different points of a sound import. The last two have
  // nothing to import, so a space just closes the report. An arrow key at the confirmation counts
  // as a no.
  const Case cases[] = {
      {"Esc at the question", LibrarySyx(), rig::Esc},
      {"N at the confirmation", LibrarySyx(), "WN"},
      {"an arrow at the confirmation", LibrarySyx(), "W" + rig::Down},
      {"nothing importable", otherMaker, " "},
      {"an empty file", {}, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Started({{"X.SYX", c.file}});
    r->Press(rig::F3 + "I" + rig::Enter);
    // Tells the two kinds of case apart by size: the unusable files have 6 and 0 bytes, a library
    // has thousands.
    if (c.file.size() < 10) {
      EXPECT_TRUE(Shows(*r, "Nothing in this file can be imported.")) << r->Screen();
    }
    r->Press(c.keys);
    EXPECT_TRUE(r->State().library.EditBank == rig::NumberedBank());
    EXPECT_FALSE(r->State().library.LibraryModified);
    EXPECT_FALSE(r->State().disk.QuickSaveAsks);
    // Back to the main screen, as the title with its star is not to be looked for behind the menu.
    r->Press(rig::Esc);
    EXPECT_FALSE(Shows(*r, "TAINIT *"));
  }
}

TEST(SysExImportMenu, SyxOnTheCommandLineIsImportedNotLoaded) {
  auto r = Started({{"bank.syx", LibrarySyx()}}, {"bank.syx"});
  EXPECT_TRUE(Shows(*r, "Import bank.syx")) << r->Screen();
  // The start-up library is still loaded and keeps its name; the file on the command line only
  // opens the import.
  EXPECT_EQ(r->State().library.LibraryName, "TAINIT.TAV");
  r->Press("WY");
  EXPECT_TRUE(r->State().library.EditBank == miditest::LibraryBank());
  EXPECT_TRUE(Shows(*r, "TAINIT *")) << r->Screen();
  // Quick Save asks rather than writing anything under a name of the user's.
  r->Press(rig::F3 + "Q");
  EXPECT_TRUE(Shows(*r, " Save file as ")) << r->Screen();
  // Abandons the save, after which neither the imported file nor the start-up library may have
  // changed.
  r->Press(rig::Esc + rig::Esc);
  EXPECT_EQ(r->ReadFile(r->Dir() / "bank.syx"), LibrarySyx());
  EXPECT_EQ(r->ReadFile(r->Dir() / "TAINIT.TAV"), rig::Bytes(rig::NumberedBank()));
}

TEST(SysExImportMenu, WithoutAStartUpLibraryTheImportIsNotSaved) {
  auto r =
      Started({{"BANK.MID",
                WriteMidiFile(ExportMessages(miditest::LibraryBank(), ExportContent::Patches))}},
              {"BANK.MID"}, false);
  EXPECT_FALSE(Shows(*r, "Invalid file format")) << r->Screen();
  r->Press("WY");
  EXPECT_EQ(r->State().library.LibraryName, "NOTSAVED.TAV");
  EXPECT_TRUE(Shows(*r, "LIBPAT00")) << r->Screen();
}

// In each key string the first letter picks the content and the rest is the file name, so "POUT"
// exports the patches to OUT.
TEST(SysExExportMenu, WritesWhatWasChosenUnderTheNameTyped) {
  struct Case {
    const char* name;
    std::string keys;
    const char* file;
    ExportContent content;
  };
  const Case cases[] = {
      {"the patches as .SYX by default", "POUT" + rig::Enter, "OUT.SYX", ExportContent::Patches},
      {"the library as .MID", "LLIB.MID" + rig::Enter, "LIB.MID", ExportContent::Library},
      {"the selected patch", "OONE" + rig::Enter, "ONE.SYX", ExportContent::OnePatch},
      {"the master", "MM.SYX" + rig::Enter, "M.SYX", ExportContent::Master},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Started({});
    // Selects slot 2, which matches the 2 given to ExportMessages below and matters for the
    // one-patch case.
    r->Press(rig::Down + rig::Down);
    r->Press(rig::F3 + "E" + c.keys);
    const Bytes written = r->ReadFile(r->Dir() / c.file);
    const auto messages = ExportMessages(rig::NumberedBank(), c.content, 2);
    // The extension alone chooses the format; the messages are the same for both.
    const Bytes expected = std::string(c.file).ends_with(".MID") ? WriteMidiFile(messages)
                                                                 : JoinMessages(messages);
    EXPECT_EQ(written, expected);
    // Exporting is not saving, but it must not mark the library as changed either.
    EXPECT_FALSE(r->State().library.LibraryModified);
  }
}

TEST(SysExExportMenu, NamesKeepTheirCaseAndLengthAndEndOnlyOnEnter) {
  struct Case {
    std::string typed, file;
  };
  // The added extension follows the typed name: capitals get .SYX, names with small letters get
  // .syx. The ".1" of v2.1 is part of the name and gets one added as well. The last name is
  // exactly kFileNameLength characters long with its extension.
  const Case cases[] = {
      // Longer than the 12 characters the prompt once ended at, whose rest then ran as menu
      // commands (O: file maintenance, D: "Are you sure you want to delete ...?").
      {"my patches to load", "my patches to load.syx"},
      {"Old Bank.MID", "Old Bank.MID"},
      {"dump.Syx", "dump.Syx"},
      {"v2.1", "v2.1.syx"},
      {"PATCHES", "PATCHES.SYX"},
      {std::string(kFileNameLength - 4, 'p') + ".mid", std::string(kFileNameLength - 4, 'p') + ".mid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto r = Started({});
    r->Press(rig::F3 + "EP" + c.typed);
    // The prompt must still be open after the last character, even when the name is as long as it
    // can be.
    EXPECT_TRUE(Shows(*r, " Export to (.SYX or .MID): ")) << r->Screen();
    r->Press(rig::Enter);
    EXPECT_TRUE(Shows(*r, "File Commands")) << r->Screen();
    EXPECT_FALSE(Shows(*r, "(D)elete")) << r->Screen();
    EXPECT_FALSE(Shows(*r, "Are you sure")) << r->Screen();
    const auto messages = ExportMessages(rig::NumberedBank(), ExportContent::Patches, 0);
    // The names in the table end in .mid or .MID when they are MIDI files, so these two spellings
    // are enough here.
    const Bytes expected = std::string(c.file).ends_with(".mid") || c.file.ends_with(".MID")
                               ? WriteMidiFile(messages)
                               : JoinMessages(messages);
    EXPECT_EQ(r->ReadFile(r->Dir() / c.file), expected);
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(r->Dir()))
      files.insert(entry.path().filename().string());
    // Compares the whole directory, which also catches a file written under a cut or changed name.
    EXPECT_EQ(files, (std::set<std::string>{"TAINIT.TAV", c.file}));
  }
}

TEST(SysExExportMenu, RefusesOtherExtensionsAndAsksBeforeOverwriting) {
  auto r = Started({{"OLD.SYX", {0xF0, 0xF7}}});
  // An extension such as .tav is refused rather than extended, unlike the ending of v2.1.
  r->Press(rig::F3 + "EPlib.tav" + rig::Enter);
  EXPECT_TRUE(Shows(*r, "Invalid File Name!")) << r->Screen();
  r->Press(" ");
  EXPECT_FALSE(std::filesystem::exists(r->Dir() / "LIB.TAV"));
  // Typing small letters finds OLD.SYX: the question comes although the existing name differs in
  // case.
  r->Press("EPold" + rig::Enter);
  EXPECT_TRUE(Shows(*r, "File already exists!  Overwrite? (Y/N) N")) << r->Screen();
  r->Press("N");
  // After the N the two bytes are still there; the next attempt, with Y, replaces them in the same
  // file with 100 x 275 bytes.
  EXPECT_EQ(r->ReadFile(r->Dir() / "OLD.SYX"), (Bytes{0xF0, 0xF7}));
  r->Press("EPold" + rig::Enter + "Y");
  EXPECT_EQ(r->ReadFile(r->Dir() / "OLD.SYX").size(), 27500u);
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

TEST(SysExImportMenu, MissingSyxOnTheCommandLineEndsTheProgram) {
  auto r = Started({}, {"none.syx"});
  // Stops the test here on failure, as the exit code and message mean something only once the
  // program has ended.
  ASSERT_TRUE(r->Finished()) << r->Screen();
  EXPECT_EQ(r->ExitCode(), 1);
  EXPECT_EQ(r->State().shell.ExitMessage, "none.syx: no such file");
  // The early end must leave the start-up library as it was.
  EXPECT_EQ(r->ReadFile(r->Dir() / "TAINIT.TAV"), rig::Bytes(rig::NumberedBank()));
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// Whatever an import leaves in the edit bank, no save writes a library the load would refuse:
// a save of an image whose slot 0 holds no dump is refused with its cause, and nothing is
// written; every other one is written and passes the library test.
TEST(SysExImportMenu, NoImportLeadsToALibraryFileTheLoadRefuses) {
  const Bytes master = JoinMessages(ExportMessages(miditest::LibraryBank(), ExportContent::Master));
  struct Case {
    const char* what;
    Bytes file;
    bool withLibrary;
    bool fromCommandLine;
    // Counts the slots that the file leaves alone: patch 5 on its own gives 100 - 1 = 99 patches
    // and all 50 splits, one split and a master give 100 and 49. An empty text means no note is
    // checked.
    const char* kept;   // the note under the whole import's question
    // Depends on slot 0 of the final bank, not of the file. Patch 5 over a library can be saved
    // because slot 0 still holds the library's patch, while the same file without a library
    // cannot.
    bool saved;
  };
  const Case cases[] = {
      {"patch 5 alone, no library", miditest::LibraryPatch(5), false, true,
       "Kept: 99 patch and 50 split slots the file does not fill.", false},
      {"patch 5 alone, over a library", miditest::LibraryPatch(5), true, false,
       "Kept: 99 patch and 50 split slots the file does not fill.", true},
      {"splits and master, no library", Cat({miditest::LibrarySplit(3), master}), false, false,
       "Kept: 100 patch and 49 split slots the file does not fill.", false},
      {"patch 0 alone, no library", miditest::LibraryPatch(0), false, false,
       "Kept: 99 patch and 50 split slots the file does not fill.", true},
      {"a whole library, no library", LibrarySyx(), false, true, "", true},
  };
  struct Save {
    const char* what;
    std::string keys;  // after the import, up to the name
  };
  // After an import both commands lead to the same name prompt, so the keys that follow are
  // shared.
  const Save saves[] = {{"Quick Save", rig::F3 + "Q"}, {"Save As", rig::F3 + "S"}};
  for (const Case& c : cases) {
    for (const Save& s : saves) {
      SCOPED_TRACE(std::string(c.what) + ", " + s.what);
      std::vector<std::string> args;
      if (c.fromCommandLine) args.push_back("IN.SYX");
      auto r = Started({{"IN.SYX", c.file}}, args, c.withLibrary);
      if (!c.fromCommandLine) {
        // This box comes up at the start when there is neither a library nor a file on the command
        // line; until it is closed it would take the next key.
        if (!c.withLibrary) r->Press(" ");  // the box that no start-up library was found
        r->Press(rig::F3 + "I" + rig::Enter);
      }
      r->Press("W");
      // Reads the note at its exact place, column 7 of row 21, for the cases that have one.
      if (*c.kept) {
        EXPECT_EQ(r->Text(7, 21, static_cast<int>(std::strlen(c.kept))), c.kept) << r->Screen();
      }
      r->Press("Y");
      // An import from the command line has no menu behind it, so this extra Esc is for the
      // others.
      if (!c.fromCommandLine) r->Press(rig::Esc);  // the File Commands menu
      // Without a changed bank the save below would prove nothing, so the test stops here.
      ASSERT_TRUE(r->State().library.LibraryModified);
      r->Press(s.keys + "OUT" + rig::Enter);
      EXPECT_TRUE(Shows(*r, "OUT.TAV ? (Y/N)")) << r->Screen();
      r->Press("Y");
      const auto out = r->Dir() / "OUT.TAV";
      EXPECT_EQ(std::filesystem::exists(out), c.saved) << r->Screen();
      if (c.saved) {
        const Bytes written = r->ReadFile(out);
        // A false result means that the library test found no fault in the written file.
        EXPECT_FALSE(LibraryImageFault(written));
        // What was written must be the bank itself, not a repaired version of it.
        EXPECT_EQ(written, rig::Bytes(r->State().library.EditBank));
        EXPECT_FALSE(r->State().library.LibraryModified);
      } else {
        EXPECT_TRUE(Shows(*r, "File NOT saved!")) << r->Screen();
        EXPECT_TRUE(Shows(*r, "Slot 0 holds no patch dump:"));
        EXPECT_TRUE(Shows(*r, "the library could not be loaded again."));
        // Closes the refusal box. The bank then still counts as changed, so the work can be mended
        // and saved later.
        r->Press(" ");
        EXPECT_TRUE(r->State().library.LibraryModified);
        // The refused cases all start without a library, hence this name in the title.
        EXPECT_TRUE(Shows(*r, "NOTSAVED *")) << r->Screen();
      }
    }
  }
}

// "One patch into NN" starts its destination on the slot the selection is on.
TEST(SysExImportMenu, OnePatchDestinationStartsOnTheSelectedSlot) {
  // Two patches in the file make the program ask for source and destination instead of going
  // straight to the confirmation.
  auto r = Started({{"TWO.SYX", Cat({miditest::LibraryPatch(4), miditest::LibraryPatch(7)})}});
  r->Press(rig::End);
  ASSERT_EQ(r->State().library.CurrentPatch, 99);
  r->Press(rig::F3 + "I" + rig::Enter);
  EXPECT_TRUE(Shows(*r, "(O)ne patch into 99")) << r->Screen();
  r->Press("O");
  // The source starts on the first patch in the file, the destination on the selected slot; Enter
  // accepts both.
  EXPECT_TRUE(Shows(*r, "Source      04")) << r->Screen();
  EXPECT_TRUE(Shows(*r, "Destination 99")) << r->Screen();
  r->Press(rig::Enter);
  EXPECT_TRUE(Shows(*r, "Put \"LIBPAT04\" into patch 99? (Y/N) N")) << r->Screen();
  r->Press("Y");
  Bytes expected = miditest::LibraryPatch(4);
  // The dump is stored with the number of its destination, while the name in the question stays
  // that of the source.
  expected[kDumpNumberOffset] = 99;
  EXPECT_EQ(Slice(r->State().library.EditBank, PatchOffset(99), kPatchDumpSize), expected);
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// Export says what it wrote, where and how many dumps, under the name as typed; when it cannot
// write, it says why.
TEST(SysExExportMenu, SaysWhatItWroteWhereAndWhy) {
  struct Case {
    const char* what;
    std::string keys;
    const char* file;
    std::string first;  // the box's first line
  };
  // The library line stops before the size, since a MIDI file adds its own bytes to the dumps;
  // that size is checked against the written file below. Its 151 dumps are 100 patches, 50 splits
  // and the master. A single dump is named in the singular.
  const Case cases[] = {
      {"the patches", "Pout" + rig::Enter, "out.syx", "Exported 100 dumps, 27500 bytes, to"},
      {"the library as .MID", "Llib.mid" + rig::Enter, "lib.mid", "Exported 151 dumps, "},
      {"one patch", "Oone" + rig::Enter, "one.syx", "Exported 1 dump, 275 bytes, to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = Started({});
    r->Press(rig::F3 + "E" + c.keys);
    const auto path = r->Dir() / c.file;
    ASSERT_TRUE(std::filesystem::exists(path));
    // The box text starts at column 22, with the count on row 11 and the path on row 12.
    EXPECT_EQ(r->Text(22, 11, static_cast<int>(c.first.size())), c.first) << r->Screen();
    if (std::string(c.file).ends_with(".mid")) {
      EXPECT_TRUE(Shows(*r, std::to_string(r->ReadFile(path).size()) + " bytes, to"));
    }
    // The length of the path depends on where the test directory lies, so the expected text is
    // fitted to the 38 characters in the same way before the comparison.
    const std::string shown = FitLeft(path.string(), 38);
    EXPECT_EQ(r->Text(22, 12, static_cast<int>(shown.size())), shown) << r->Screen();
    r->Press(" ");
    EXPECT_FALSE(Shows(*r, "Exported")) << r->Screen();
  }
}

TEST(SysExExportMenu, AnExportThatCannotBeWrittenSaysWhy) {
  // The file inside serves to create the directory that is removed later.
  auto r = Started({{"gone/KEEP.TXT", {1}}});
  const auto gone = r->Dir() / "gone";
  r->Press(rig::F3 + "P" + gone.string() + rig::Enter);
  // Confirms that the program has moved into the directory; otherwise the export would simply
  // succeed elsewhere.
  ASSERT_EQ(r->State().p.dos.CurrentDirectory(), gone.string());
  // The program still has this as its current directory, so the export fails when it tries to
  // write and not at the name prompt.
  std::filesystem::remove_all(gone);
  r->Press("EPout" + rig::Enter);
  EXPECT_TRUE(Shows(*r, "File NOT saved:")) << r->Screen();
  EXPECT_TRUE(Shows(*r, "out.syx")) << r->Screen();
  EXPECT_TRUE(Shows(*r, "No such file or directory.")) << r->Screen();
  EXPECT_FALSE(Shows(*r, "Exported"));
  // The failed export must not bring the directory back.
  EXPECT_FALSE(std::filesystem::exists(gone));
}

}  // namespace
}  // namespace talvo
