// The program as a user meets it: start-up with and without a library, the main screen, the
// selection, the channel, naming a patch, help and information boxes, and quitting.
#include <gtest/gtest.h>

#include <filesystem>

#include "model/library.h"
#include "rig/banks.h"
#include "rig/rig.h"

namespace talvo {
namespace {

using rig::Rig;
namespace fs = std::filesystem;

const std::string kBar = "█";
std::string Blanks(int n) { return std::string(n, ' '); }

const std::string kKeyBar24 =
    "  F1∙Send MIDI    F3∙Files        F5∙Bank Mode    F7∙Split Mode   F9∙Master     ";
const std::string kKeyBar25 =
    "  F2∙Receive      F4∙Send Patch   F6∙Patch Mode   F8∙Options      F10∙Help      ";

// A rig whose start directory holds TAINIT.TAV with patches PATCH00..PATCH99.
std::unique_ptr<Rig> StartedWithLibrary(rig::Options options = {}) {
  auto rig = std::make_unique<Rig>(std::move(options));
  rig->WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  rig->Start();
  return rig;
}

TEST(MainScreen, LayoutAfterStartUp) {
  auto rig = StartedWithLibrary();
  EXPECT_EQ(rig->Row(1), "  TAINIT" + Blanks(46) + "TALVO v4.0   Channel: 01  ");
  EXPECT_EQ(rig->AttrRuns(1), "1-54:60 55-64:63 65-80:60");
  EXPECT_EQ(rig->Row(2), kBar + Blanks(78) + kBar);
  EXPECT_EQ(rig->Row(3),
            "█»00. PATCH00 «   20. PATCH20     40. PATCH40     60. PATCH60     80. PATCH80  █");
  EXPECT_EQ(rig->AttrRuns(3), "1:06 2-15:5F 16-79:07 80:06");
  EXPECT_EQ(rig->Row(22),
            "█ 19. PATCH19     39. PATCH39     59. PATCH59     79. PATCH79     99. PATCH99  █");
  EXPECT_EQ(rig->Row(23), kBar + Blanks(78) + kBar);
  EXPECT_EQ(rig->Row(24), kKeyBar24);
  EXPECT_EQ(rig->Row(25), kKeyBar25);
  EXPECT_EQ(rig->AttrRuns(24), "1-80:60");
  EXPECT_EQ(rig->AttrRuns(25), "1-80:60");
  EXPECT_FALSE(rig->CursorVisible());
  // The start-up tones, rising.
  std::vector<rig::Tone> rising;
  for (unsigned hz = 1200; hz <= 1400; hz += 50) rising.push_back({hz, 9});
  EXPECT_EQ(std::vector<rig::Tone>(rig->Tones().begin(), rig->Tones().begin() + 5), rising);
}

// The line the start gives when it chose the MIDI port for the user: on the empty row above
// the key bar, every other cell as without it, and gone at the next key, which still acts.
TEST(MainScreen, StartNoticeGoesAtTheNextKey) {
  auto plain = StartedWithLibrary();
  auto rig = std::make_unique<Rig>();
  rig->WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  rig->State().shell.StartNotice =
      "No MIDI interface found: a simulated Matrix-1000 answers (talvo --list-midi)";
  rig->Start();
  EXPECT_EQ(rig->Row(23),
            "█ No MIDI interface found: a simulated Matrix-1000 answers (talvo --list-midi) █");
  EXPECT_EQ(rig->AttrRuns(23), "1:06 2:07 3-78:5F 79:07 80:06");
  for (int row = 1; row <= 25; ++row) {
    if (row == 23) continue;
    EXPECT_EQ(rig->Row(row), plain->Row(row)) << "row " << row;
    EXPECT_EQ(rig->AttrRuns(row), plain->AttrRuns(row)) << "row " << row;
  }
  rig->Press(rig::Down);
  plain->Press(rig::Down);
  EXPECT_EQ(rig->Screen(), plain->Screen());
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(rig->AttrRuns(row), plain->AttrRuns(row)) << "row " << row;
  EXPECT_EQ(rig->Row(4),
            "█»01. PATCH01 «   21. PATCH21     41. PATCH41     61. PATCH61     81. PATCH81  █");
  // Help and back: the notice does not come again.
  rig->Press("H");
  rig->Press("\x1b");
  EXPECT_EQ(rig->Row(23), kBar + Blanks(78) + kBar);
}

TEST(MainScreen, MonochromeForms) {
  rig::Options options;
  options.biosVideoMode = 7;
  auto rig = StartedWithLibrary(options);
  EXPECT_EQ(rig->AttrRuns(1), "1-80:70");
  EXPECT_EQ(rig->AttrRuns(3), "1:07 2-15:70 16-80:07");
  EXPECT_EQ(rig->AttrRuns(24), "1-80:70");
}

TEST(MainScreen, SelectionMovesWithEveryKey) {
  struct Case {
    int from;
    std::string key;
    int to;
  };
  const Case cases[] = {
      {85, rig::Right, 5}, {5, rig::Left, 85}, {99, rig::Down, 0}, {0, rig::Up, 99},
      {47, rig::PgUp, 40}, {47, rig::PgDn, 59}, {47, rig::Home, 0}, {47, rig::End, 99},
      {40, rig::PgUp, 40}, {59, rig::PgDn, 59}, {10, rig::Right, 30}, {30, rig::Left, 10},
      {19, rig::Down, 20}, {20, rig::Up, 19},
  };
  auto rig = StartedWithLibrary();
  for (const Case& c : cases) {
    rig->Press(rig::Home);
    for (int i = 0; i < c.from; ++i) rig->Press(rig::Down);
    ASSERT_EQ(rig->State().library.CurrentPatch, c.from);
    rig->Press(c.key);
    EXPECT_EQ(rig->State().library.CurrentPatch, c.to) << c.from;
    int column = 2 + 16 * (c.to / 20), row = 3 + c.to % 20;
    EXPECT_EQ(rig->Text(column, row, 1), "»") << c.from;
    EXPECT_EQ(rig->Attr(column + 5, row), 0x5F) << c.from;
    int oldColumn = 2 + 16 * (c.from / 20), oldRow = 3 + c.from % 20;
    if (c.from != c.to) {
      EXPECT_EQ(rig->Text(oldColumn, oldRow, 1), " ") << c.from;
      EXPECT_EQ(rig->Attr(oldColumn + 5, oldRow), 0x07) << c.from;
    }
  }
}

TEST(MainScreen, ChannelWrapsBothWays) {
  auto rig = StartedWithLibrary();
  rig->Press("-");
  EXPECT_EQ(rig->Text(68, 1, 11), "Channel: 16");
  EXPECT_EQ(rig->State().midi.ProgramChangeStatus, 0xCF);
  rig->Press("+");
  EXPECT_EQ(rig->Text(68, 1, 11), "Channel: 01");
  rig->Press("==");
  EXPECT_EQ(rig->Text(68, 1, 11), "Channel: 03");
  EXPECT_EQ(rig->State().midi.ProgramChangeStatus, 0xC2);
}

TEST(MainScreen, NamingStoresEncodedNameAndMarksLibraryModified) {
  auto rig = StartedWithLibrary();
  rig->Press(rig::Down + rig::Down);
  rig->Press("N");
  EXPECT_EQ(rig->Text(31, 21, 11), " New Name: ");
  EXPECT_EQ(rig->Attr(30, 20), 0x1E);
  EXPECT_EQ(rig->CursorColumn(), 42);
  rig->Press("ab" + rig::Enter);
  const BankImage& bank = rig->State().library.EditBank;
  const std::size_t at = PatchOffset(2);
  // "AB" and six blanks in the name code: A = (1, 0), B = (2, 0), blank = (0, 2).
  const std::vector<std::uint8_t> name(bank.begin() + at + 5, bank.begin() + at + 21);
  EXPECT_EQ(name, (std::vector<std::uint8_t>{1, 0, 2, 0, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2}));
  unsigned sum = 0;
  for (int j = 0; j < 134; ++j) sum += bank[at + 5 + 2 * j] + 16u * bank[at + 6 + 2 * j];
  EXPECT_EQ(bank[at + 273], sum % 256 & 0x7F);
  EXPECT_EQ(bank[at + 4], 2);
  EXPECT_EQ(rig->Text(2, 5, 14), "»02. AB      «");
  EXPECT_EQ(rig->Text(1, 1, 12), "  TAINIT *  ");
  EXPECT_TRUE(rig->State().library.LibraryModified);
}

TEST(MainScreen, NamingKeepsSignsThatAreNotUpperCased) {
  auto rig = StartedWithLibrary();
  rig->Press("N`{|}~" + rig::Enter);
  // They are stored with high nibble 6 or 7 and decode as @, K, L, M, N.
  EXPECT_EQ(rig->Text(2, 3, 14), "»00. @KLMN   «");
  const BankImage& bank = rig->State().library.EditBank;
  EXPECT_EQ(bank[5], 0x0);
  EXPECT_EQ(bank[6], 0x6);
  EXPECT_EQ(bank[7], 0xB);
  EXPECT_EQ(bank[8], 0x7);
}

TEST(MainScreen, NamingCancelledWithEscChangesNothing) {
  auto rig = StartedWithLibrary();
  const BankImage before = rig->State().library.EditBank;
  rig->Press("Nxyz" + rig::Esc);
  EXPECT_EQ(rig->State().library.EditBank, before);
  EXPECT_FALSE(rig->State().library.LibraryModified);
  EXPECT_EQ(rig->Text(2, 3, 14), "»00. PATCH00 «");
  EXPECT_EQ(rig->Text(1, 1, 12), "  TAINIT    ");
}

TEST(MainScreen, StrayAndDuplicateNumberBytesAreShownByNumber) {
  Rig rig;
  BankImage bank = rig::NumberedBank();
  bank[PatchOffset(7) + 4] = 3;    // slot 7 claims number 3: entry 7 is named by no dump
  bank[PatchOffset(8) + 4] = 150;  // names no slot at all: entry 8 stays unnamed
  rig.WriteFile("TAINIT.TAV", rig::Bytes(bank));
  rig.Start();
  EXPECT_EQ(rig.Text(3, 6, 11), "03. PATCH07");
  EXPECT_EQ(rig.Text(3, 10, 12), "07. ¿¿¿¿¿¿¿¿");
  EXPECT_EQ(rig.Text(3, 11, 12), "08. ¿¿¿¿¿¿¿¿");
}

TEST(StartUp, WithoutLibraryShowsNotFoundAndKeepsModesClosed) {
  Rig rig;
  rig.Start();
  EXPECT_EQ(rig.Text(22, 11, 22), "Invalid file format or");
  EXPECT_EQ(rig.Text(22, 12, 19), "Initialization file");
  std::string line3 = rig.Text(22, 13, 38);
  EXPECT_NE(line3.find("TAINIT.TAV not found!"), std::string::npos) << line3;
  EXPECT_EQ(rig.Tones().back(), (rig::Tone{1000, 15}));
  EXPECT_EQ(rig.State().library.LibraryName, " ");
  rig.Press("x");
  EXPECT_EQ(rig.Row(1).substr(14, 10), "TALVO v4.0");
  EXPECT_EQ(rig.Row(24), kKeyBar24);
  // Arrows still move the selection, which is not drawn.
  rig.Press(rig::Down + rig::Down);
  EXPECT_EQ(rig.State().library.CurrentPatch, 2);
  EXPECT_EQ(rig.Text(2, 5, 1), " ");
  // N still opens the name prompt; naming a zero-filled slot makes it a dump of its own.
  rig.Press("N");
  EXPECT_EQ(rig.Text(31, 21, 11), " New Name: ");
  rig.Press("solo" + rig::Enter);
  const BankImage& bank = rig.State().library.EditBank;
  EXPECT_EQ(bank[PatchOffset(2)], 0xF0);
  EXPECT_EQ(bank[PatchOffset(2) + 4], 2);
  EXPECT_EQ(rig::NameOf(rig.State().library.PatchNames[2]), "SOLO    ");
  EXPECT_EQ(bank[PatchOffset(0)], 0x00);  // no other slot was touched
}

TEST(StartUp, CommandLineNames) {
  struct Case {
    std::string arg, file;
  };
  // DOS names are upper-cased; longer names are kept whole, as typed.
  for (const Case& c : {Case{"mybank", "MYBANK.TAV"}, Case{"mybank.x", "MYBANK.X"},
                        Case{"abcdefghij", "abcdefghij.TAV"},
                        Case{"TOOLONGNAME.TAV", "TOOLONGNAME.TAV"},
                        Case{"My Library.tav", "My Library.tav"}}) {
    rig::Options options;
    options.args = {c.arg};
    Rig rig(options);
    rig.WriteFile(c.file, rig::Bytes(rig::NumberedBank()));
    rig.Start();
    EXPECT_EQ(rig.State().library.LibraryName, c.file) << c.arg;
    EXPECT_EQ(rig.Text(2, 3, 14), "»00. PATCH00 «") << c.arg;
  }
}

// A file named on the command line that is not there ends the program before its screen,
// with the name and status 1: an empty editor would look as if it had been read.
TEST(StartUp, MissingCommandLineFileEndsTheProgram) {
  for (const char* arg : {"nothere", "nosuch.TAV", "nosuch.syx", "NOSUCH.MID", "sub/none.TAV"}) {
    SCOPED_TRACE(arg);
    rig::Options options;
    options.args = {arg};
    Rig rig(options);
    rig.WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
    rig.Start();
    ASSERT_TRUE(rig.Finished()) << rig.Screen();
    EXPECT_EQ(rig.ExitCode(), 1);
    EXPECT_EQ(rig.State().shell.ExitMessage, std::string(arg) + ": no such file");
    EXPECT_EQ(rig.Screen().find("PATCH00"), std::string::npos) << rig.Screen();
    EXPECT_EQ(rig.ReadFile("TAINIT.TAV"), rig::Bytes(rig::NumberedBank()));
  }
}

// Without any library the empty main screen says how to go on, under the box and after it.
TEST(StartUp, WithoutALibraryTheEmptyScreenSaysHowToGoOn) {
  Rig rig;
  rig.Start();
  EXPECT_EQ(rig.Text(22, 11, 22), "Invalid file format or");
  rig.Press(" ");
  EXPECT_EQ(rig.Text(9, 18, 64),
            "No library loaded: F3 then L loads one, F2 receives one from the");
  EXPECT_EQ(rig.Text(9, 19, 63), "instrument, and `talvo new TAINIT.TAV` makes one to start with.");
  EXPECT_FALSE(rig.Finished());
}

// A command-line file too short for a library (a SysEx file, say) shows the read error and
// is not taken: the start-up library is tried as for a missing file, and a Quick Save never
// writes a library image over the SysEx file.
TEST(StartUp, ShortCommandLineFileIsNotTakenForTheLibrary) {
  const std::vector<std::uint8_t> library = rig::Bytes(rig::NumberedBank());
  const std::vector<std::uint8_t> sysex(library.begin(), library.begin() + 27851);
  for (bool startUpLibrary : {true, false}) {
    SCOPED_TRACE(startUpLibrary ? "TAINIT.TAV present" : "no TAINIT.TAV");
    rig::Options options;
    options.args = {"bank.syx"};
    Rig rig(options);
    rig.WriteFile("BANK.SYX", sysex);
    if (startUpLibrary) rig.WriteFile("TAINIT.TAV", library);
    rig.Start();
    // A SysEx file is imported, never loaded: its report comes up, and Esc leaves it be.
    EXPECT_EQ(rig.Text(5, 4, 15), "Import BANK.SYX") << rig.Screen();
    EXPECT_EQ(rig.Text(5, 5, 53), "100 patches, 1 split, no master; 2 damaged, 0 ignored")
        << rig.Screen();
    rig.Press(rig::Esc);
    if (startUpLibrary) {
      EXPECT_EQ(rig.State().library.LibraryName, "TAINIT.TAV");
      EXPECT_EQ(rig.State().library.EditBank, rig::NumberedBank());
      EXPECT_EQ(rig.Text(2, 3, 14), "»00. PATCH00 «");
    } else {
      EXPECT_EQ(rig.State().library.LibraryName, " ");
      EXPECT_EQ(rig.Text(22, 11, 22), "Invalid file format or");
      rig.Press(" ");
    }
    rig.Press(rig::F3 + "Q" + rig::Esc);
    EXPECT_EQ(rig.ReadFile("BANK.SYX"), sysex);
    if (startUpLibrary) {
      EXPECT_EQ(rig.ReadFile("TAINIT.TAV"), library);
    }
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(rig.Dir())) files.push_back(e.path().filename());
    EXPECT_EQ(files.size(), startUpLibrary ? 2u : 1u);
  }
}

TEST(StartUp, LowerCaseLibraryFileIsFound) {
  Rig rig;
  rig.WriteFile("tainit.tav", rig::Bytes(rig::NumberedBank()));
  rig.Start();
  EXPECT_EQ(rig.Text(2, 3, 14), "»00. PATCH00 «");
}

TEST(StartUp, BadLibraryFilesNeverCrashAndWriteNothing) {
  const std::vector<std::uint8_t> good = rig::Bytes(rig::NumberedBank());
  std::vector<std::uint8_t> random(30404);
  std::uint32_t x = 12345;
  for (auto& b : random) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool directory;
    bool readError;  // the start-up box for a read error
    bool loaded;     // an unreadable file is not taken for a library
  };
  std::vector<std::uint8_t> shortFile(good.begin(), good.end() - 1);
  std::vector<std::uint8_t> longFile = good;
  longFile.push_back(0x55);
  const Case cases[] = {
      // A byte too many is no library either: refused as a wrong header is.
      {"short", shortFile, false, true, false}, {"long", longFile, false, false, false},
      {"empty", {}, false, true, false},        {"random", random, false, false, false},
      {"directory", {}, true, false, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    if (c.directory)
      fs::create_directories(rig.Dir() / "TAINIT.TAV");
    else
      rig.WriteFile("TAINIT.TAV", c.bytes);
    rig.Start();
    if (c.readError) {
      EXPECT_EQ(rig.Text(17, 6, 27), "DOS error: Disk read error.") << c.name;
      rig.Press(" ");
    }
    EXPECT_EQ(rig.State().library.Loaded(), c.loaded) << c.name;
    if (!c.loaded) {
      EXPECT_EQ(rig.Text(22, 11, 22), "Invalid file format or") << c.name;
      rig.Press(" ");
    }
    rig.Press(rig::Down + rig::End + "Qy");
    EXPECT_TRUE(rig.Finished()) << c.name;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(rig.Dir())) files.push_back(e.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"TAINIT.TAV"}) << c.name;
    if (!c.directory) {
      EXPECT_EQ(rig.ReadFile("TAINIT.TAV"), c.bytes) << c.name;
    }
  }
}

TEST(Quit, PromptAndAnswers) {
  auto rig = StartedWithLibrary();
  const std::string listRow = rig->Row(12);
  rig->Press(rig::Esc);
  EXPECT_EQ(rig->Text(20, 13, 38), "Are you sure you want to quit? (Y/N) N");
  EXPECT_EQ(rig->Text(20, 14, 18), Blanks(18));  // nothing modified
  EXPECT_EQ(rig->Attr(15, 12), 0x4F);
  EXPECT_TRUE(rig->CursorVisible());
  EXPECT_EQ(rig->CursorColumn(), 57);
  EXPECT_EQ(rig->CursorRow(), 13);
  // An extended key is a no and leaves nothing behind: the next Down moves the selection once.
  rig->Press(rig::F1);
  EXPECT_FALSE(rig->Finished());
  EXPECT_EQ(rig->Row(12), listRow);
  EXPECT_FALSE(rig->CursorVisible());
  rig->Press(rig::Down);
  EXPECT_EQ(rig->State().library.CurrentPatch, 1);
  rig->Press("qn");
  EXPECT_FALSE(rig->Finished());
  rig->Press("Q");
  rig->ClearTones();
  rig->Press("y");
  ASSERT_TRUE(rig->Finished());
  EXPECT_EQ(rig->ExitCode(), 0);
  std::vector<rig::Tone> falling;
  for (unsigned hz = 1400; hz >= 1200; hz -= 50) falling.push_back({hz, 9});
  EXPECT_EQ(rig->Tones(), falling);
  EXPECT_TRUE(rig->CursorVisible());
  EXPECT_EQ(rig->CursorRow(), 24);
  // The screen found at start-up is back.
  EXPECT_EQ(rig->Row(1), Blanks(80));
  EXPECT_EQ(rig->Row(24), Blanks(80));
}

TEST(Quit, WarnsAboutUnsavedChanges) {
  auto rig = StartedWithLibrary();
  rig->Press("Nx" + rig::Enter);
  rig->ClearTones();
  rig->Press("q");
  EXPECT_EQ(rig->Text(20, 14, 18), "Changes NOT saved!");
  EXPECT_EQ(rig->Tones(), (std::vector<rig::Tone>{{800, 100}}));
  rig->Press("Y");
  EXPECT_TRUE(rig->Finished());
}

TEST(HelpScreens, ShowAndRestoreTheMainScreenExactly) {
  auto rig = StartedWithLibrary();
  const ScreenMemory before = rig->GetConsole().Memory();
  rig->Press(rig::F10);
  EXPECT_EQ(rig->Text(10, 3, 62), "TALVO v4.0 : Oberheim Matrix-6(R)/Matrix-1000 Editor/Librarian");
  EXPECT_EQ(rig->Text(13, 6, 45), "+ -          Increment/Decrement MIDI channel");
  EXPECT_EQ(rig->Text(13, 7, 11), "→ ↑ ← ↓   \\");
  EXPECT_EQ(rig->Text(13, 8, 25), "Home End   > Select Patch");
  EXPECT_EQ(rig->Text(13, 9, 11), "PgUp PgDn /");
  EXPECT_EQ(rig->Text(13, 11, 17), "<Esc>        Quit");
  EXPECT_EQ(rig->Text(13, 13, 13), "B - Bank Mode");
  EXPECT_EQ(rig->Text(38, 16, 8), "Q - Quit");
  EXPECT_EQ(rig->Text(38, 20, 25), "X - Matrix-1000 Commands ");
  EXPECT_EQ(rig->Text(38, 21, 25), "^Z ^Y - Undo/Redo Library");
  EXPECT_EQ(rig->Text(13, 22, 14), "V - Move Patch");
  EXPECT_EQ(rig->Text(38, 22, 20), "W - Swap Two Patches");
  EXPECT_EQ(rig->Text(13, 23, 21), "Any key to continue ►");
  EXPECT_EQ(rig->Attr(8, 2), 0x1E);
  rig->Press(rig::Down);  // closes the box and does not move the selection
  EXPECT_EQ(rig->GetConsole().Memory(), before);
  EXPECT_EQ(rig->State().library.CurrentPatch, 0);
  for (const std::string& key : {std::string("h"), std::string("?")}) {
    rig->Press(key);
    EXPECT_EQ(rig->Text(13, 13, 13), "B - Bank Mode");
    rig->Press(" ");
    EXPECT_EQ(rig->GetConsole().Memory(), before);
  }
  rig->Press("i");
  EXPECT_EQ(rig->Text(10, 8, 62), "TALVO v4.0 : Oberheim Matrix-6(R)/Matrix-1000 Editor/Librarian");
  EXPECT_EQ(rig->Text(13, 17, 21), "Any key to continue ►");
  EXPECT_EQ(rig->Attr(8, 6), 0x1E);
  rig->Press(rig::F4);
  EXPECT_EQ(rig->GetConsole().Memory(), before);
}

}  // namespace
}  // namespace talvo
