// Library and master files through the file commands, on real files in the rig's temporary
// directory: loading (sizes, headers, the reference bank, unsaved changes), saving and Save As
// (round trip, typed names, extensions, the overwrite question), what each operation leaves
// in the names and the modified flag, and saves that fail leaving the old file as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "config/configuration.h"
#include "disk/file_commands.h"
#include "disk/library_files.h"
#include "model/library.h"
#include "platform/dos.h"
#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"
#include "ui/prompts.h"

namespace talvo {
namespace {

using rig::Entries;

using rig::Rig;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Patches named OTHER00..OTHER99: a library that differs from the start-up one everywhere.
BankImage OtherBank() {
  return rig::NamedBank([](int n) { return "OTHER" + std::to_string(10 + n % 90); });
}

// Every entry of a directory, hidden ones included: a save must leave nothing behind.

std::string Dir(const Rig& rig) { return rig.Dir().string() + "/"; }

// The screen from column, row on, as wide as expected (a UTF-8 text of screen cells).
std::string Shown(const Rig& rig, int column, int row, const std::string& expected) {
  int cells = 0;
  for (unsigned char c : expected) cells += (c & 0xC0) != 0x80;
  return rig.Text(column, row, cells);
}
#define EXPECT_SHOWN(rig, column, row, text) EXPECT_EQ(Shown(rig, column, row, text), text)

// The program started on TAINIT.TAV (PATCH00..PATCH99) with the given other files beside it.
std::unique_ptr<Rig> Started(const std::vector<std::pair<std::string, Bytes>>& files = {}) {
  auto rig = std::make_unique<Rig>();
  rig->WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  for (const auto& [name, bytes] : files) rig->WriteFile(name, bytes);
  rig->Start();
  return rig;
}

// The state of a started program with TAINIT.TAV loaded, for procedures run on their own.
void LoadedAsAtStartUp(Talvo& t) {
  ConfigurationStartUp(t);
  t.library.EditBank = rig::NumberedBank();
  t.library.LibraryName = "TAINIT.TAV";
  ExtractPatchNames(t.library.EditBank, t.library.PatchNames);
}

// The message box's three lines.
std::vector<std::string> Message(const Rig& rig) {
  return {rig.Text(22, 11, 38), rig.Text(22, 12, 38), rig.Text(22, 13, 38)};
}
std::string Padded(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }
std::vector<std::string> MessageOf(const std::string& a, const std::string& b, const std::string& c) {
  return {Padded(a, 38), Padded(b, 38), Padded(c, 38)};
}

TEST(LoadLibrary, SizesAndHeadersDecideWhetherTheFileLoads) {
  const Bytes good = rig::Bytes(OtherBank());
  Bytes shortFile(good.begin(), good.end() - 1);
  Bytes longFile = good;
  longFile.push_back(0x5A);
  Bytes badHeader = good;
  badHeader[0] = 0x00;
  Bytes garbage(kBankImageSize);
  std::uint32_t x = 99;
  for (auto& b : garbage) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
  garbage[0] = 0xF0, garbage[1] = 0x10, garbage[2] = 0x06;
  struct Case {
    const char* what;
    Bytes bytes;
    bool loads;
  };
  const Case cases[] = {{"exact size", good, true},
                        {"one byte short", shortFile, false},
                        {"one byte long", longFile, false},  // no library either
                        {"bad header, valid bank behind it", badHeader, false},
                        {"good header, garbage inside", garbage, true}};
  for (const Case& c : cases) {
    auto rig = Started({{"ALPHA.TAV", c.bytes}});
    rig->Press(rig::F3 + "L" + rig::Enter);  // ALPHA.TAV sorts first
    const LibraryState& lib = rig->State().library;
    if (c.loads) {
      EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.begin() + kBankImageSize,
                             lib.EditBank.begin()))
          << c.what;
      EXPECT_EQ(lib.LibraryName, "ALPHA.TAV") << c.what;
      EXPECT_FALSE(lib.LibraryModified) << c.what;
      EXPECT_EQ(rig->Text(1, 1, 10), "  ALPHA   ") << c.what;
      PatchNameTable names;
      SplitNameTable splits;
      BankImage expected{};
      std::copy(c.bytes.begin(), c.bytes.begin() + kBankImageSize, expected.begin());
      ExtractPatchNames(expected, names);
      ExtractSplitNames(expected, splits);
      EXPECT_EQ(lib.PatchNames, names) << c.what;
      EXPECT_EQ(lib.SplitNames, splits) << c.what;
      if (c.bytes == good) {
        EXPECT_EQ(rig->Text(2, 3, 14), "»00. OTHER10 «");
      }
    } else {
      EXPECT_EQ(Message(*rig), MessageOf("Invalid file format!", "Data not loaded.", " ")) << c.what;
      rig->Press(" ");
      // The library that was there stays, bytes, name and all.
      EXPECT_EQ(lib.EditBank, rig::NumberedBank()) << c.what;
      EXPECT_EQ(lib.LibraryName, "TAINIT.TAV") << c.what;
      EXPECT_SHOWN(*rig, 6, 20, "File Commands") << c.what;  // the menu stays open
      rig->Press(rig::Esc);
      EXPECT_EQ(rig->Text(1, 1, 10), "  TAINIT  ") << c.what;
      EXPECT_EQ(rig->Text(2, 3, 14), "»00. PATCH00 «") << c.what;
    }
    EXPECT_EQ(rig->ReadFile("ALPHA.TAV"), c.bytes) << c.what;  // loading never writes
  }
}

// A file too short for a library (SysEx dumps given a .TAV name, a damaged library, an empty
// file) is refused without costing the library that is there: bytes, name, title and list
// stay, and a Quick Save afterwards writes that library, never the refused file.
TEST(LoadLibrary, ShortFileLeavesTheLibraryAndTheFileAlone) {
  const Bytes other = rig::Bytes(OtherBank());
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {{"SysEx dumps, 27851 bytes", Bytes(other.begin(), other.begin() + 27851)},
                        {"one byte short", Bytes(other.begin(), other.end() - 1)},
                        {"empty", {}}};
  for (const Case& c : cases) {
    auto rig = Started({{"ALPHA.TAV", c.bytes}});
    const std::string before = rig->Screen();
    rig->Press(rig::F3 + "L" + rig::Enter);  // ALPHA.TAV sorts first
    EXPECT_EQ(Message(*rig), MessageOf("Invalid file format!", "Data not loaded.", " ")) << c.what;
    rig->Press(" ");
    const LibraryState& lib = rig->State().library;
    EXPECT_EQ(lib.EditBank, rig::NumberedBank()) << c.what;
    EXPECT_EQ(lib.LibraryName, "TAINIT.TAV") << c.what;
    EXPECT_EQ(rig::NameOf(lib.PatchNames[0]), "PATCH00 ") << c.what;
    EXPECT_FALSE(lib.LibraryModified) << c.what;
    rig->Press("Q");  // Quick Save, from the File Commands menu that stayed open
    EXPECT_EQ(rig->Screen(), before) << c.what;  // the main screen of the same library
    EXPECT_EQ(rig->ReadFile("ALPHA.TAV"), c.bytes) << c.what;
    EXPECT_EQ(rig->ReadFile("TAINIT.TAV"), rig::Bytes(rig::NumberedBank())) << c.what;
  }
}

TEST(LoadLibrary, UnsavedChangesAreOfferedForSavingFirst) {
  struct Case {
    std::string answer;
    bool saved;
  };
  for (const Case& c : {Case{"Y", true}, Case{"y", true}, Case{"N", false}, Case{rig::Down, false}}) {
    auto rig = Started({{"ALPHA.TAV", rig::Bytes(OtherBank())}});
    const Bytes before = rig->ReadFile("TAINIT.TAV");
    rig->Press("Nfresh" + rig::Enter);
    const BankImage edited = rig->State().library.EditBank;
    rig->ClearTones();
    rig->Press(rig::F3 + "L" + rig::Enter);
    EXPECT_SHOWN(*rig, 12, 23, "Edit Buffer (TAINIT.TAV) has not been saved!");
    EXPECT_SHOWN(*rig, 12, 24, "Save it? (Y/N) N");
    EXPECT_EQ(rig->Attr(10, 22), 0x5F);
    EXPECT_TRUE(rig->CursorVisible());
    EXPECT_EQ(rig->CursorColumn(), 27);
    EXPECT_EQ(rig->CursorRow(), 24);
    EXPECT_EQ(rig->Tones().front(), (rig::Tone{1000, 50}));
    rig->Press(c.answer);
    // Saved under the current name without the overwrite question, then loaded.
    EXPECT_EQ(rig->ReadFile("TAINIT.TAV"), c.saved ? rig::Bytes(edited) : before);
    EXPECT_EQ(rig->State().library.LibraryName, "ALPHA.TAV");
    EXPECT_EQ(rig->State().library.EditBank, OtherBank());
    EXPECT_FALSE(rig->State().library.LibraryModified);
    EXPECT_FALSE(rig->CursorVisible());
    // Nothing of the answer was left for the main screen: Down moves the selection once.
    rig->Press(rig::Down);
    EXPECT_EQ(rig->State().library.CurrentPatch, 1);
  }
}

TEST(LoadLibrary, WithoutChangesThereIsNoQuestion) {
  auto rig = Started({{"ALPHA.TAV", rig::Bytes(OtherBank())}});
  rig->Press(rig::F3 + "L" + rig::Enter);
  EXPECT_EQ(rig->State().library.LibraryName, "ALPHA.TAV");
  EXPECT_EQ(rig->Text(2, 3, 14), "»00. OTHER10 «");
}

TEST(LoadLibrary, UnsavedReceivedLibraryIsSavedUnderItsOwnNameWithoutQuestion) {
  Rig rig;
  rig.WriteFile("ALPHA.TAV", rig::Bytes(OtherBank()));
  rig.WriteFile("NOTSAVED.TAV", Bytes(kBankImageSize, 0x11));
  BankImage received = rig::NumberedBank();
  received[kSpareOffset] = 0x77;
  bool done = false;
  rig.Run([&](Talvo& t) {
    ConfigurationStartUp(t);
    t.library.EditBank = received;
    t.library.LibraryName = kNotSavedName;
    t.library.LibraryModified = true;
    LoadCommand(t, done);
  });
  rig.Press(rig::Enter);
  EXPECT_SHOWN(rig, 12, 23, "Edit Buffer (NOTSAVED.TAV) has not been saved!");
  rig.Press("Y");
  ASSERT_TRUE(rig.Finished()) << "no overwrite question may follow";
  EXPECT_EQ(rig.ReadFile("NOTSAVED.TAV"), rig::Bytes(received));
  EXPECT_TRUE(done);
  EXPECT_EQ(rig.State().library.LibraryName, "ALPHA.TAV");
}

TEST(LoadLibrary, FailedSaveOfUnsavedChangesKeepsThemInMemory) {
  auto rig = Started({{"ALPHA.TAV", rig::Bytes(OtherBank())}});
  const Bytes before = rig->ReadFile("TAINIT.TAV");
  rig->Press("Nfresh" + rig::Enter);
  const BankImage edited = rig->State().library.EditBank;
  rig->GetDos().InjectFault(DosFault::Write, ENOSPC);
  rig->Press(rig::F3 + "L" + rig::Enter + "Y");
  EXPECT_EQ(Message(*rig), MessageOf("Invalid File!", "File NOT saved.", "FILEOUTTEST"));
  rig->Press(" ");
  rig->GetDos().ClearFaults();
  // The load is abandoned: the edits the user asked to keep are still there to save.
  const LibraryState& lib = rig->State().library;
  EXPECT_EQ(lib.LibraryName, "TAINIT.TAV");
  EXPECT_EQ(lib.EditBank, edited);
  EXPECT_TRUE(lib.LibraryModified);
  EXPECT_EQ(rig->ReadFile("TAINIT.TAV"), before);
  EXPECT_EQ(rig->Text(6, 20, 13), "File Commands");  // the menu is still open
}

// Names given to patches before any library was loaded have no file to go to: a save under
// the blank "no library" name must not make a file of that name.
TEST(LoadLibrary, ChangesWithoutALibraryCannotBeSavedUnderTheBlankName) {
  Rig rig;
  rig.WriteFile("ALPHA.TAV", rig::Bytes(OtherBank()));
  rig.Start();
  rig.Press(" Nsolo" + rig::Enter);
  const BankImage named = rig.State().library.EditBank;
  rig.Press(rig::F1 + rig::Enter);
  EXPECT_SHOWN(rig, 12, 23, "Edit Buffer ( ) has not been saved!");
  rig.Press("Y");
  EXPECT_EQ(Message(rig), MessageOf("Invalid File!", "File NOT saved.", "FILEOUTTEST"));
  rig.Press(" ");
  EXPECT_EQ(Entries(rig.Dir()), (std::set<std::string>{"ALPHA.TAV"}));
  EXPECT_EQ(rig.State().library.LibraryName, " ");
  EXPECT_EQ(rig.State().library.EditBank, named);
  EXPECT_TRUE(rig.State().library.LibraryModified);
  // Declining loads the file.
  rig.Press(rig::F1 + rig::Enter + "N" + rig::Esc);  // Esc leaves the Send menu that follows
  EXPECT_EQ(rig.State().library.LibraryName, "ALPHA.TAV");
  EXPECT_SHOWN(rig, 2, 3, "»00. OTHER10 «");
}

TEST(LoadLibrary, ReferenceBankIsJudgedByItsOwnHeaderAndLeavesTheEditBankAlone) {
  struct Case {
    const char* what;
    bool editHeaderValid;
    bool referenceHeaderValid;
  };
  for (const Case& c : {Case{"both valid", true, true}, Case{"reference invalid", true, false},
                        Case{"edit bank invalid", false, true}}) {
    Rig rig;
    Bytes reference = rig::Bytes(OtherBank());
    if (!c.referenceHeaderValid) reference[1] = 0x11;
    rig.WriteFile("ALPHA.TAV", reference);
    BankImage edit = rig::NumberedBank();
    if (!c.editHeaderValid) edit[0] = 0x00;
    bool done = false, loaded = false;
    LoadTargetValue target{};
    rig.Run([&](Talvo& t) {
      LoadedAsAtStartUp(t);
      t.library.EditBank = edit;
      t.library.LibraryModified = true;
      t.disk.ReferenceBank = std::make_unique<BankImage>();
      t.disk.LoadTarget = LoadTargetValue::Ask;  // as bank mode sets it
      LoadCommand(t, done);
      target = t.disk.LoadTarget;
      // Bank mode performs the load once the menu has closed.
      if (target == LoadTargetValue::ReferenceBank)
        loaded = LoadBankFile(t, *t.disk.ReferenceBank, t.disk.ReferenceName);
    });
    rig.Press(rig::Enter);
    EXPECT_EQ(rig.Text(5, 24, 68),
              "Load ALPHA.TAV into (E)dit bank or (R)eference bank?  <Esc> to quit.")
        << c.what;
    EXPECT_EQ(rig.AttrRuns(24), "1-2:07 3-25:20 26:2F 27-40:20 41:2F 42-59:20 60-62:2F 63-78:20 79-80:07")
        << c.what;
    rig.Press("x" + rig::F2 + "r");  // other keys are ignored
    if (!c.referenceHeaderValid) {
      EXPECT_EQ(Message(rig), MessageOf("Invalid file format!", "Data not loaded.", " ")) << c.what;
      rig.Press(" ");
    }
    ASSERT_TRUE(rig.Finished()) << c.what << ": no unsaved-changes question for the reference bank";
    const Talvo& t = rig.State();
    EXPECT_TRUE(done) << c.what;
    EXPECT_EQ(target, LoadTargetValue::ReferenceBank) << c.what;
    EXPECT_EQ(loaded, c.referenceHeaderValid) << c.what;
    EXPECT_EQ(t.disk.ReferenceName, c.referenceHeaderValid ? "ALPHA.TAV" : " ") << c.what;
    // A refused file leaves the reference bank as it was.
    EXPECT_EQ(rig::Bytes(*t.disk.ReferenceBank),
              c.referenceHeaderValid ? reference : rig::Bytes(BankImage{}))
        << c.what;
    EXPECT_EQ(t.library.EditBank, edit) << c.what;
    EXPECT_EQ(t.library.LibraryName, "TAINIT.TAV") << c.what;
    EXPECT_TRUE(t.library.LibraryModified) << c.what;
  }
}

TEST(LoadLibrary, LoadTargetQuestionAnswers) {
  struct Case {
    std::string keys;
    bool chosen;
    LoadTargetValue target;
  };
  for (const Case& c : {Case{"e", true, LoadTargetValue::EditBank},
                        Case{"R", true, LoadTargetValue::ReferenceBank},
                        Case{rig::Esc, false, LoadTargetValue::Ask}}) {
    Rig rig;
    rig.WriteFile("ALPHA.TAV", rig::Bytes(OtherBank()));
    bool done = false, redraw = true;
    rig.Run([&](Talvo& t) {
      LoadedAsAtStartUp(t);
      t.disk.LoadTarget = LoadTargetValue::Ask;
      t.shell.RedrawRequested = true;
      LoadCommand(t, done);
      redraw = t.shell.RedrawRequested;
    });
    rig.Press(rig::Enter + c.keys);
    ASSERT_TRUE(rig.Finished());
    EXPECT_EQ(done, c.chosen);
    EXPECT_EQ(rig.State().disk.LoadTarget, c.target);
    if (!c.chosen) {
      EXPECT_FALSE(redraw);
    }
    // The question only chooses; nothing is loaded yet.
    EXPECT_EQ(rig.State().library.LibraryName, "TAINIT.TAV");
    EXPECT_EQ(rig.State().library.EditBank, rig::NumberedBank());
  }
}

TEST(SaveLibrary, QuickSaveThenLoadGivesBackTheImageByteForByte) {
  Rig rig;
  BankImage bank = rig::NumberedBank();
  for (std::size_t i = 0; i < kPatchDumpSize; ++i) bank[kSpareOffset + i] = static_cast<std::uint8_t>(i * 7);
  bank[kBankImageSize - 1] = 0x42;
  rig.WriteFile("TAINIT.TAV", rig::Bytes(bank));
  rig.Start();
  rig.Press("Nsaved" + rig::Enter);
  const BankImage edited = rig.State().library.EditBank;
  EXPECT_EQ(rig.Text(1, 1, 10), "  TAINIT *");
  rig.ClearTones();
  rig.Press("f");
  rig.Press("q");
  EXPECT_EQ(rig.ReadFile("TAINIT.TAV"), rig::Bytes(edited));
  EXPECT_EQ(rig.Tones(), (std::vector<rig::Tone>{{200, 200}}));
  EXPECT_FALSE(rig.State().library.LibraryModified);
  EXPECT_EQ(rig.Text(1, 1, 10), "  TAINIT  ");
  EXPECT_SHOWN(rig, 1, 20, "█ 17. PATCH17     37. PATCH37");  // Quick Save closes the menu
  EXPECT_EQ(Entries(rig.Dir()), (std::set<std::string>{"TAINIT.TAV"}));

  rig.Press("Nother" + rig::Enter);
  rig.Press(rig::F3 + "L" + rig::Enter + "N");  // reload, dropping the new edit
  EXPECT_EQ(rig.State().library.EditBank, edited);
  EXPECT_EQ(rig.Text(2, 3, 14), "»00. SAVED   «");
}

TEST(SaveLibrary, QuickSaveIsRefusedWithoutAFileName) {
  for (const std::string name : {" ", kNotSavedName}) {
    Rig rig;
    rig.Run([&](Talvo& t) {
      LoadedAsAtStartUp(t);
      t.library.LibraryName = name;
      t.library.LibraryModified = true;
      FileCommands(t);
    });
    rig.Press("Q");
    EXPECT_FALSE(rig.Finished()) << "the menu stays open";
    EXPECT_EQ(rig.Text(6, 20, 13), "File Commands");
    rig.Press(rig::Esc);
    ASSERT_TRUE(rig.Finished());
    EXPECT_TRUE(Entries(rig.Dir()).empty()) << name;
    EXPECT_TRUE(rig.State().library.LibraryModified);
  }
}

TEST(SaveLibrary, SaveAsWritesTheTypedNameInTheLibraryDirectory) {
  auto rig = Started();
  rig->Press("Nnew" + rig::Enter);
  const BankImage edited = rig->State().library.EditBank;
  rig->Press(rig::F3 + "S");
  EXPECT_EQ(rig->Text(9, 24, 14), " Save file as ");
  EXPECT_EQ(rig->Attr(8, 23), 0x20);
  EXPECT_EQ(rig->CursorColumn(), 23);
  rig->Press("MYBANK" + rig::Enter);
  const std::string question = "Save as " + Dir(*rig) + "MYBANK.TAV ? (Y/N) ";
  EXPECT_EQ(rig->Text(10, 24, static_cast<int>(question.size())), question);
  EXPECT_EQ(rig->CursorColumn(), 10 + static_cast<int>(question.size()));
  EXPECT_TRUE(rig->CursorVisible());
  rig->ClearTones();
  rig->Press("y");
  EXPECT_EQ(rig->ReadFile("MYBANK.TAV"), rig::Bytes(edited));
  EXPECT_EQ(rig->Tones(), (std::vector<rig::Tone>{{200, 200}, {200, 200}}));
  EXPECT_EQ(rig->State().library.LibraryName, "MYBANK.TAV");
  EXPECT_FALSE(rig->State().library.LibraryModified);
  EXPECT_EQ(rig->Text(1, 1, 10), "  MYBANK  ");
  EXPECT_EQ(rig->Text(6, 20, 13), "File Commands");  // Save As leaves the menu open
  rig->Press(rig::Esc);
  EXPECT_FALSE(rig->Finished());
  EXPECT_EQ(rig->Text(1, 1, 10), "  MYBANK  ");
}

TEST(SaveLibrary, TypedNamesThatAreNoPlainFileNameAreRefused) {
  // A path, a wildcard, a hidden name, or the ending of a file of another kind.
  for (const std::string typed : {"a*", "?", "../x", "a/b", "a\\b", "/tmp/x", ".hidden",
                                  "lib.syx", "LIB.MID", "m.tvm"}) {
    auto rig = Started();
    rig->Press(rig::F3 + "S" + typed + rig::Enter);
    EXPECT_EQ(Message(*rig), MessageOf("Invalid File Name!", " ", " ")) << typed;
    rig->Press(" ");
    EXPECT_EQ(Entries(rig->Dir()), (std::set<std::string>{"TAINIT.TAV"})) << typed;
    EXPECT_TRUE(Entries(rig->Dir() / "..").count("start")) << typed;
    EXPECT_EQ(rig->State().library.LibraryName, "TAINIT.TAV") << typed;
    EXPECT_EQ(rig->Text(1, 1, 10), "  TAINIT  ") << typed;
  }
}

TEST(SaveLibrary, TypedNamesKeepTheirCaseAndLengthAndGetTheLibraryEnding) {
  const std::string longest(kFileNameLength, 'x');
  struct Case {
    std::string typed, file;
  };
  const Case cases[] = {
      {"my bank", "my bank.TAV"},
      {"My Lead Sounds 2024", "My Lead Sounds 2024.TAV"},
      {"v1.2", "v1.2.TAV"},
      {"mix.tav", "mix.tav"},
      {"a>b c:x", "a>b c:x.TAV"},
      {"  pad  ", "pad.TAV"},
      {longest, longest + ".TAV"},
      // Past the longest name the prompt takes no more characters, and waits for Enter.
      {longest + "yz", longest + ".TAV"},
      {"BANK_03", "BANK_03.TAV"},
  };
  for (const Case& c : cases) {
    auto rig = Started();
    rig->Press("Nx" + rig::Enter);
    const BankImage edited = rig->State().library.EditBank;
    rig->Press(rig::F3 + "S" + c.typed);
    EXPECT_SHOWN(*rig, 6, 20, "File Commands") << c.typed;  // no name ends by itself
    rig->Press(rig::Enter);
    EXPECT_SHOWN(*rig, 10, 24, "Save as ") << c.typed;
    rig->Press("y");
    EXPECT_EQ(Entries(rig->Dir()), (std::set<std::string>{"TAINIT.TAV", c.file})) << c.typed;
    EXPECT_EQ(rig->ReadFile(rig->Dir() / c.file), rig::Bytes(edited)) << c.typed;
    EXPECT_EQ(rig->State().library.LibraryName, c.file) << c.typed;
    EXPECT_FALSE(rig->State().library.LibraryModified) << c.typed;
  }
}

TEST(SaveLibrary, SaveAsThatSavesNothing) {
  struct Case {
    const char* what;
    std::string keys;
  };
  const Case cases[] = {{"Esc", "ab" + rig::Esc},
                        {"nothing typed", rig::Enter},
                        {"declined", "ab" + rig::Enter + "n"},
                        {"an arrow at the question", "ab" + rig::Enter + rig::Down}};
  for (const Case& c : cases) {
    auto rig = Started();
    rig->Press("Nx" + rig::Enter + rig::F3 + "S" + c.keys);
    EXPECT_EQ(Entries(rig->Dir()), (std::set<std::string>{"TAINIT.TAV"})) << c.what;
    EXPECT_EQ(rig->State().library.LibraryName, "TAINIT.TAV") << c.what;
    EXPECT_TRUE(rig->State().library.LibraryModified) << c.what;
    EXPECT_EQ(rig->Text(1, 1, 10), "  TAINIT *") << c.what;
    // Back in the menu, with no key left over.
    EXPECT_EQ(rig->Text(6, 20, 13), "File Commands") << c.what;
    rig->Press(rig::Esc);
    EXPECT_SHOWN(*rig, 1, 20, "█ 17. PATCH17     37. PATCH37") << c.what;
  }
}

TEST(SaveLibrary, SaveAsOntoAnExistingFileAsksFirst) {
  for (const std::string existing : {"MYBANK.TAV", "mybank.tav"}) {
    for (const std::string& answer : {std::string("N"), rig::F1, std::string("Y")}) {
      auto rig = Started({{existing, Bytes(kBankImageSize, 0x33)}});
      rig->Press(rig::F3 + "SMYBANK" + rig::Enter);
      rig->ClearTones();
      rig->Press("y");
      EXPECT_EQ(rig->Text(10, 24, 40), "File already exists!  Overwrite? (Y/N) N");
      EXPECT_EQ(rig->Text(50, 24, 20), std::string(20, ' '));
      EXPECT_EQ(rig->CursorColumn(), 49);
      EXPECT_TRUE(rig->CursorVisible());
      EXPECT_EQ(rig->Tones(), (std::vector<rig::Tone>{{700, 150}}));
      rig->Press(answer);
      const bool yes = answer == "Y";
      // The file keeps the spelling it had in the directory.
      EXPECT_EQ(Entries(rig->Dir()), (std::set<std::string>{"TAINIT.TAV", existing}));
      EXPECT_EQ(rig->ReadFile(existing),
                yes ? rig::Bytes(rig::NumberedBank()) : Bytes(kBankImageSize, 0x33));
      EXPECT_EQ(rig->State().library.LibraryName, yes ? "MYBANK.TAV" : "TAINIT.TAV");
      EXPECT_EQ(rig->Text(6, 20, 13), "File Commands");
    }
  }
}

TEST(SaveLibrary, NothingToSaveAsWithoutALibrary) {
  Rig rig;
  rig.Start();
  rig.Press(" " + rig::F3);
  std::vector<std::string> menu;
  for (int row = 2; row <= 25; ++row) menu.push_back(rig.Row(row));
  rig.Press("S");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(rig.Row(row), menu[row - 2]);  // no name window
  rig.Press("abc" + rig::Enter + "Y" + rig::Esc);
  EXPECT_TRUE(Entries(rig.Dir()).empty());
}

// Each fault stops the save at another point of writing the new file beside the old one.
TEST(SaveLibrary, FailedSaveLeavesTheOldFileAndShowsTheFailureBox) {
  const std::pair<const char*, DosFault> faults[] = {{"creating", DosFault::CreateTemp},
                                                     {"writing", DosFault::Write},
                                                     {"flushing", DosFault::Sync},
                                                     {"renaming", DosFault::Rename}};
  for (const auto& [what, fault] : faults) {
    auto rig = Started();
    const Bytes before = rig->ReadFile("TAINIT.TAV");
    rig->Press("Nlost" + rig::Enter);
    rig->GetDos().InjectFault(fault, fault == DosFault::Write ? ENOSPC : EIO);
    rig->Press(rig::F3 + "Q");
    rig->GetDos().ClearFaults();
    EXPECT_EQ(Message(*rig), MessageOf("Invalid File!", "File NOT saved.", "FILEOUTTEST")) << what;
    // The saving box is beneath the message.
    EXPECT_EQ(rig->Text(26, 19, 8), " Saving ") << what;
    EXPECT_EQ(rig->Attr(25, 18), 0x20) << what;
    rig->Press(" ");
    EXPECT_EQ(rig->ReadFile("TAINIT.TAV"), before) << what;
    EXPECT_EQ(Entries(rig->Dir()), (std::set<std::string>{"TAINIT.TAV"})) << what;
    EXPECT_TRUE(rig->State().library.LibraryModified) << what;
    EXPECT_EQ(rig->Text(1, 1, 10), "  TAINIT *") << what;
  }
}

TEST(SaveLibrary, FailedSaveAsKeepsThePreviousName) {
  auto rig = Started({{"MYBANK.TAV", Bytes(kBankImageSize, 0x33)}});
  rig->Press("Nx" + rig::Enter + rig::F3 + "Smybank" + rig::Enter + "y");
  rig->GetDos().InjectFault(DosFault::Rename, EIO);
  rig->Press("y");
  rig->GetDos().ClearFaults();
  EXPECT_EQ(Message(*rig), MessageOf("Invalid File!", "File NOT saved.", "FILEOUTTEST"));
  rig->Press(" ");
  EXPECT_EQ(rig->ReadFile("MYBANK.TAV"), Bytes(kBankImageSize, 0x33));
  EXPECT_EQ(rig->State().library.LibraryName, "TAINIT.TAV");
  EXPECT_TRUE(rig->State().library.LibraryModified);
}

// A second name of the same file sees what happens to it: had the save truncated and rewritten
// the file in place, the link would show the new library too.
TEST(SaveLibrary, SaveReplacesTheFileInsteadOfRewritingIt) {
  auto rig = Started();
  const Bytes before = rig->ReadFile("TAINIT.TAV");
  const fs::path link = rig->Dir() / ".." / "old-link";
  fs::create_hard_link(rig->Dir() / "TAINIT.TAV", link);
  rig->Press("Nnew" + rig::Enter + rig::F3 + "Q");
  EXPECT_EQ(rig->ReadFile("TAINIT.TAV"), rig::Bytes(rig->State().library.EditBank));
  EXPECT_NE(rig->ReadFile("TAINIT.TAV"), before);
  EXPECT_EQ(rig->ReadFile(link), before);
}

TEST(SaveLibrary, LongDirectoryStaysOnTheLinesOfItsBoxes) {
  Rig rig;
  const std::string deep = std::string(40, 'd') + "/" + std::string(40, 'e');
  rig.WriteFile(deep + "/TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  rig.Run([&](Talvo& t) {
    LoadedAsAtStartUp(t);
    t.p.dos.ChangeDirectory(deep);
    t.Settings.LibraryDirectory = t.p.dos.CurrentDirectory() + "/";
    FileCommands(t);
  });
  rig.Press("SMYBANK" + rig::Enter);
  // The question keeps its start and its end; the path gives way in the middle.
  EXPECT_SHOWN(rig, 10, 24, "Save as ...");
  EXPECT_SHOWN(rig, 52, 24, "/MYBANK.TAV ? (Y/N)  ║");
  rig.GetDos().InjectFault(DosFault::Write, ENOSPC);
  rig.Press("y");
  rig.GetDos().ClearFaults();
  EXPECT_SHOWN(rig, 26, 19, " Saving ...");
  EXPECT_SHOWN(rig, 53, 19, "/MYBANK.TAV ║");
  rig.Press(" " + rig::Esc);
  ASSERT_TRUE(rig.Finished());
}

TEST(MasterFiles, LoadCopiesIntoTheMasterAreaAndMarksTheLibraryModified) {
  Rig rig;
  Bytes master(kMasterFileSize);
  for (std::size_t i = 0; i < master.size(); ++i) master[i] = static_cast<std::uint8_t>(i & 0x7F);
  master[0] = 0xF0, master[1] = 0x10, master[2] = 0x06, master[3] = 0x03;
  master[kMasterFileSize - 1] = 0xF7;  // format byte 04: a Matrix-6 dump, ended at byte 478
  rig.WriteFile("m1000.tvm", master);
  rig.WriteFile("ALPHA.TAV", rig::Bytes(OtherBank()));  // not a master file: not listed
  bool done = false, redraw = false;
  rig.Run([&](Talvo& t) {
    LoadedAsAtStartUp(t);
    t.disk.FileKind = FileKindValue::Master;
    LoadCommand(t, done);
    redraw = t.shell.RedrawRequested;
  });
  EXPECT_SHOWN(rig, 6, 4, "»m1000«");
  EXPECT_SHOWN(rig, 6, 5, "       ");
  rig.Press(rig::Enter);
  ASSERT_TRUE(rig.Finished());
  const Talvo& t = rig.State();
  EXPECT_TRUE(done);
  EXPECT_TRUE(redraw);
  EXPECT_EQ(t.disk.MasterFileName, "m1000.tvm");
  EXPECT_EQ(Bytes(t.library.MasterImage.begin(), t.library.MasterImage.end()), master);
  EXPECT_EQ(Bytes(t.library.EditBank.begin() + kMasterOffset, t.library.EditBank.end()), master);
  EXPECT_TRUE(std::equal(t.library.EditBank.begin(), t.library.EditBank.begin() + kMasterOffset,
                         rig::NumberedBank().begin()));
  EXPECT_TRUE(t.library.LibraryModified);
}

// A failed load keeps the master that was there and its name; only a whole master dump in
// either layout is taken.
TEST(MasterFiles, BadMasterFiles) {
  Bytes good(kMasterFileSize, 0);
  good[0] = 0xF0, good[1] = 0x10, good[2] = 0x06, good[3] = 0x03, good[4] = 0x02;
  good[kMasterFileSize - 1] = 0xF7;
  Bytes shortFile(good.begin(), good.end() - 1);
  Bytes badHeader = good;
  badHeader[2] = 0x07;
  Bytes patchDump = good;  // a patch dump's opcode: not a master
  patchDump[3] = 0x01;
  Bytes m1000Unended = good;  // format 03 ends at byte 350, which is no F7 here
  m1000Unended[4] = 0x03;
  const auto invalid = MessageOf("Invalid file format!", "Data not loaded.", " ");
  struct Case {
    const char* what;
    std::optional<Bytes> bytes;  // none: the file vanished before it was opened
    std::vector<std::string> message;
  };
  const Case cases[] = {
      {"short", shortFile, MessageOf("Invalid file", "BAD.TVM", "READ")},
      {"bad header", badHeader, invalid},
      {"patch opcode", patchDump, invalid},
      {"no F7 where the format ends it", m1000Unended, invalid},
      {"missing", std::nullopt, MessageOf("Invalid file", "BAD.TVM", "RESET")},
  };
  for (const Case& c : cases) {
    Rig rig;
    if (c.bytes) rig.WriteFile("BAD.TVM", *c.bytes);
    bool loaded = true;
    MasterDump before{};
    rig.Run([&](Talvo& t) {
      LoadedAsAtStartUp(t);
      for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(i % 7);
      t.library.MasterImage = before;
      t.disk.FileKind = FileKindValue::Master;
      t.disk.MasterFileName = "OLD.TVM";
      t.disk.SelectedFile = "BAD.TVM";
      loaded = LoadMasterFile(t);
    });
    EXPECT_EQ(Message(rig), c.message) << c.what;
    rig.Press(" ");
    ASSERT_TRUE(rig.Finished()) << c.what;
    EXPECT_FALSE(loaded) << c.what;
    EXPECT_EQ(rig.State().disk.MasterFileName, "OLD.TVM") << c.what;
    EXPECT_EQ(rig.State().library.MasterImage, before) << c.what;
    EXPECT_EQ(rig.State().library.EditBank, rig::NumberedBank()) << c.what;
    EXPECT_FALSE(rig.State().library.LibraryModified) << c.what;
  }
}

// A Matrix-1000 master dump in the master area of bank, the rest of the area a pattern.
void PutMatrix1000Master(BankImage& bank) {
  for (std::size_t i = kMasterOffset; i < kBankImageSize; ++i) bank[i] = static_cast<std::uint8_t>(i % 101);
  const std::uint8_t header[] = {0xF0, 0x10, 0x06, 0x03, 0x03};
  std::copy(std::begin(header), std::end(header), bank.begin() + kMasterOffset);
  for (std::size_t i = 5; i < kMatrix1000MasterSize - 1; ++i) bank[kMasterOffset + i] &= 0x0F;
  bank[kMasterOffset + kMatrix1000MasterSize - 1] = 0xF7;
}

TEST(MasterFiles, SaveWritesTheMasterAreaUnderATvmName) {
  Rig rig;
  BankImage bank = rig::NumberedBank();
  PutMatrix1000Master(bank);
  rig.Run([&](Talvo& t) {
    LoadedAsAtStartUp(t);
    t.library.EditBank = bank;
    t.library.LibraryModified = true;
    t.disk.FileKind = FileKindValue::Master;
    t.disk.MasterFileName = "TAINIT.TM6";
    FileCommands(t);
  });
  rig.Press("SMYBANK" + rig::Enter);
  const std::string question = "Save as " + Dir(rig) + "MYBANK.TVM ? (Y/N) ";
  EXPECT_EQ(rig.Text(10, 24, static_cast<int>(question.size())), question);
  rig.Press("y");
  EXPECT_EQ(rig.ReadFile("MYBANK.TVM"), Bytes(bank.begin() + kMasterOffset, bank.end()));
  EXPECT_EQ(rig.State().disk.MasterFileName, "MYBANK.TVM");
  EXPECT_EQ(rig.State().library.LibraryName, "TAINIT.TAV");
  EXPECT_TRUE(rig.State().library.LibraryModified);  // the library itself is not saved
  rig.Press("Q");  // Quick Save under the master file's name closes the menu
  ASSERT_TRUE(rig.Finished());
  EXPECT_EQ(Entries(rig.Dir()), (std::set<std::string>{"MYBANK.TVM"}));
}

TEST(MasterFiles, AnAreaWithoutAMasterDumpIsNotSaved) {
  Rig rig;
  rig.Run([&](Talvo& t) {
    LoadedAsAtStartUp(t);
    std::fill(t.library.EditBank.begin() + kMasterOffset, t.library.EditBank.end(), 0);
    t.disk.FileKind = FileKindValue::Master;
    t.disk.MasterFileName = "TAINIT.TVM";
    FileCommands(t);
  });
  rig.Press("Q");
  EXPECT_EQ(Message(rig), MessageOf("No master data to save!", "Receive a master or load a",
                                    "master file (.TVM) first."));
  rig.Press(" " + rig::Esc);
  ASSERT_TRUE(rig.Finished());
  EXPECT_EQ(Entries(rig.Dir()), std::set<std::string>{});
}

// What each operation leaves in its name variable and in the modified flag.
TEST(FileState, NamesAndModifiedFlagAfterEachOperation) {
  const Bytes library = rig::Bytes(OtherBank());
  Bytes master(kMasterFileSize, 0);
  master[0] = 0xF0, master[1] = 0x10, master[2] = 0x06, master[3] = 0x03, master[4] = 0x02;
  master[kMasterFileSize - 1] = 0xF7;
  Bytes badMaster = master;
  badMaster[0] = 0;
  struct Case {
    const char* operation;
    std::vector<std::pair<std::string, Bytes>> files;
    std::function<void(Talvo&)> run;
    std::string keys;
    std::function<std::string(const Talvo&)> name;
    bool modifiedBefore;
    bool modifiedAfter;
    std::string nameAfter;
  };
  auto libraryName = [](const Talvo& t) { return t.library.LibraryName; };
  auto referenceName = [](const Talvo& t) { return t.disk.ReferenceName; };
  auto masterName = [](const Talvo& t) { return t.disk.MasterFileName; };
  auto load = [](Talvo& t) {
    bool done = false;
    LoadCommand(t, done);
  };
  auto loadSelected = [](const char* name) {
    return [name](Talvo& t) {
      t.disk.SelectedFile = name;
      LoadBankFile(t, t.library.EditBank, t.library.LibraryName);
    };
  };
  auto master_ = [](std::function<void(Talvo&)> f) {
    return [f](Talvo& t) {
      t.disk.FileKind = FileKindValue::Master;
      t.disk.MasterFileName = "OLD.TVM";
      f(t);
    };
  };
  auto saveAs = [](Talvo& t) { SaveFileAs(t, t.library.LibraryName); };
  const Case cases[] = {
      {"library load, success", {{"ALPHA.TAV", library}}, load, rig::Enter, libraryName, false, false, "ALPHA.TAV"},
      // A failed load keeps the library that was there under its name (N: no save first; the
      // DOS error box is closed below).
      {"library load, open failed", {}, loadSelected("GONE.TAV"), "N", libraryName, true, true, "TAINIT.TAV"},
      {"library load, short file", {{"ALPHA.TAV", Bytes(library.begin(), library.end() - 1)}},
       loadSelected("ALPHA.TAV"), "N ", libraryName, true, true, "TAINIT.TAV"},
      {"library load, bad header", {{"ALPHA.TAV", Bytes(kBankImageSize, 0)}},
       loadSelected("ALPHA.TAV"), " ", libraryName, false, false, "TAINIT.TAV"},
      {"reference load",
       {{"ALPHA.TAV", library}},
       [](Talvo& t) {
         t.disk.ReferenceBank = std::make_unique<BankImage>();
         t.disk.LoadTarget = LoadTargetValue::ReferenceBank;
         t.disk.SelectedFile = "ALPHA.TAV";
         LoadBankFile(t, *t.disk.ReferenceBank, t.disk.ReferenceName);
       },
       "", referenceName, true, true, "ALPHA.TAV"},
      {"master load, success", {{"NEW.TVM", master}}, master_(load), rig::Enter, masterName, false, true, "NEW.TVM"},
      {"master load, bad header", {{"NEW.TVM", badMaster}}, master_(load), rig::Enter + " ", masterName, false, false, "OLD.TVM"},
      {"quick save", {}, [](Talvo& t) { FileCommands(t); }, "Q", libraryName, true, false, "TAINIT.TAV"},
      {"unsaved-changes save", {{"ALPHA.TAV", library}}, load, rig::Enter + "Y", libraryName, true, false, "ALPHA.TAV"},
      {"save as, success", {}, saveAs, "NEW" + rig::Enter + "Y", libraryName, true, false, "NEW.TAV"},
      {"save as, cancelled", {}, saveAs, "NEW" + rig::Esc, libraryName, true, true, "TAINIT.TAV"},
      {"save as, declined", {}, saveAs, "NEW" + rig::Enter + "N", libraryName, true, true, "TAINIT.TAV"},
      {"save as, overwrite declined", {{"NEW.TAV", library}}, saveAs, "NEW" + rig::Enter + "YN", libraryName, true, true, "TAINIT.TAV"},
      {"save as, invalid name", {}, saveAs, "n/w" + rig::Enter + " ", libraryName, true, true, "TAINIT.TAV"},
      {"save as, failed", {}, [](Talvo& t) {
         t.p.dos.InjectFault(DosFault::Write, ENOSPC);
         SaveFileAs(t, t.library.LibraryName);
       }, "NEW" + rig::Enter + "Y ", libraryName, true, true, "TAINIT.TAV"},
      {"master save as, success", {}, master_([](Talvo& t) { SaveFileAs(t, t.disk.MasterFileName); }),
       "NEW" + rig::Enter + "Y", masterName, true, true, "NEW.TVM"},
      // No master dump in the area: nothing saved, the name kept.
      {"master save as, no master", {}, master_([](Talvo& t) {
         std::fill(t.library.EditBank.begin() + kMasterOffset, t.library.EditBank.end(), 0);
         SaveFileAs(t, t.disk.MasterFileName);
       }), "NEW" + rig::Enter + "Y ", masterName, true, true, "OLD.TVM"},
      {"master save as, cancelled", {}, master_([](Talvo& t) { SaveFileAs(t, t.disk.MasterFileName); }),
       rig::Esc, masterName, true, true, "OLD.TVM"},
  };
  for (const Case& c : cases) {
    Rig rig;
    for (const auto& [name, bytes] : c.files) rig.WriteFile(name, bytes);
    rig.Run([&](Talvo& t) {
      LoadedAsAtStartUp(t);
      t.library.LibraryModified = c.modifiedBefore;
      c.run(t);
    });
    rig.Press(c.keys);
    rig.GetDos().ClearFaults();
    if (!rig.Finished()) rig.Press(rig::Esc);  // the menu of Quick Save stays open otherwise
    ASSERT_TRUE(rig.Finished()) << c.operation << "\n" << rig.Screen();
    EXPECT_EQ(c.name(rig.State()), c.nameAfter) << c.operation;
    EXPECT_EQ(rig.State().library.LibraryModified, c.modifiedAfter) << c.operation;
  }
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// After the path changed, the library still belongs where it came from: Quick Save writes it
// there, and the question about unsaved changes names the whole path it would write.
TEST(ChangePath, SavesGoBackWhereTheLibraryCameFrom) {
  auto rig = Started({{"banks/OTHER.TAV", rig::Bytes(rig::NamedBank([](int) { return "OTHER"; }))}});
  rig->Press("Nfirst" + rig::Enter);
  rig->Press(rig::F3 + "P" + (rig->Dir() / "banks").string() + rig::Enter);
  ASSERT_EQ(rig->State().p.dos.CurrentDirectory(), (rig->Dir() / "banks").string());
  EXPECT_EQ(rig->State().library.LibraryName, (rig->Dir() / "TAINIT.TAV").string());
  rig->Press("Q");
  EXPECT_FALSE(std::filesystem::exists(rig->Dir() / "banks" / "TAINIT.TAV"));
  const Bytes saved = rig->ReadFile(rig->Dir() / "TAINIT.TAV");
  EXPECT_EQ(saved, rig::Bytes(rig->State().library.EditBank));
  EXPECT_NE(saved, rig::Bytes(rig::NumberedBank()));
  EXPECT_FALSE(rig->State().library.LibraryModified);
  // Changed again, then another library loaded from the new place: the question names the
  // path of the file a Y would write.
  rig->Press("Nsecond" + rig::Enter + rig::F3 + "L" + rig::Enter);
  EXPECT_NE(rig->Screen().find("/TAINIT.TAV) has not been saved!"), std::string::npos)
      << rig->Screen();
  rig->Press("Y");
  EXPECT_EQ(rig->ReadFile(rig->Dir() / "TAINIT.TAV"), rig::Bytes([&] {
              LibraryState lib;
              lib.EditBank = rig::NumberedBank();
              UnpackPatch(lib, 0);
              StoreNameInBuffer(lib, "SECOND");
              return lib.EditBank;
            }()));
  EXPECT_FALSE(std::filesystem::exists(rig->Dir() / "banks" / "TAINIT.TAV"));
  EXPECT_EQ(rig->State().library.LibraryName, "OTHER.TAV");
}

// The place a library came from gone by the time it is saved: the save is refused with the
// cause, and nothing is written elsewhere instead.
TEST(ChangePath, ASaveToAPlaceThatIsGoneIsRefusedWithItsCause) {
  auto rig = Started({{"lib/OWN.TAV", rig::Bytes(rig::NumberedBank())}, {"other/KEEP.TXT", {1}}});
  rig->Press(rig::F3 + "P" + (rig->Dir() / "lib").string() + rig::Enter + "L");
  rig->Press(rig::End + rig::Enter);  // OWN, the one library there
  ASSERT_EQ(rig->State().library.LibraryName, "OWN.TAV") << rig->Screen();
  rig->Press("Nmine" + rig::Enter);
  rig->Press(rig::F3 + "P" + (rig->Dir() / "other").string() + rig::Enter);
  EXPECT_EQ(rig->State().library.LibraryName, (rig->Dir() / "lib" / "OWN.TAV").string());
  fs::remove_all(rig->Dir() / "lib");
  rig->Press("Q");
  EXPECT_EQ(Message(*rig), MessageOf("Invalid File!", "File NOT saved.", "FILEOUTTEST"));
  EXPECT_EQ(rig->Text(22, 14, 26), "No such file or directory.") << rig->Screen();
  rig->Press(" ");
  EXPECT_TRUE(rig->State().library.LibraryModified);
  EXPECT_FALSE(fs::exists(rig->Dir() / "other" / "OWN.TAV"));
  EXPECT_FALSE(fs::exists(rig->Dir() / "lib"));
}

}  // namespace
}  // namespace talvo
