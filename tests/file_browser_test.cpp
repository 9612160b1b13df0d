// The File Commands menu, the file browser and file maintenance as a user meets them: the
// menu from the main screen, the sorted list with the drive's figures, the highlight's moves,
// the 96-file limit, deleting, copying and renaming files, and changing the directory.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <set>

#include "config/configuration.h"
#include "disk/file_browser.h"
#include "disk/file_commands.h"
#include "disk/file_maintenance.h"
#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"

namespace talvo {
namespace {

using rig::Entries;

using rig::Rig;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Reads as many screen cells as the expected text has characters. UTF-8 continuation bytes
// (10xxxxxx) are not counted, so "╔═" is six bytes but two cells, and "»B«" is five bytes but
// three cells.
std::string Shown(const Rig& rig, int column, int row, const std::string& expected) {
  int cells = 0;
  for (unsigned char c : expected) cells += (c & 0xC0) != 0x80;
  return rig.Text(column, row, cells);
}
// The text is evaluated twice, once to find the length and once to compare, so it must have no
// side effects. Being a macro, it makes a failure point at the line of the test.
#define EXPECT_SHOWN(rig, column, row, text) EXPECT_EQ(Shown(rig, column, row, text), text)

// The trailing slash matches how LibraryDirectory and the prompts spell a directory;
// dos.CurrentDirectory() is compared without it.
std::string Dir(const fs::path& dir) { return dir.string() + "/"; }


// A row of the full-screen file window: the frame, and texts at their screen columns.
std::string ListRow(const std::vector<std::pair<int, std::string>>& texts) {
  // Texts are placed by byte offset, so they must be plain ASCII and stay within column 80. Each
  // replaces as many blanks as it is long, which keeps the row 80 cells wide.
  std::string cells(80, ' ');
  for (const auto& [column, text] : texts) cells.replace(column - 1, text.size(), text);
  std::string row;
  // The placeholders > and < become markers only after everything is placed, because the real ones
  // take two bytes in UTF-8 and would shift later columns. {6, ">B<"} thus fills columns 6 to 8
  // with the name itself in column 7. Cells 1 and 80 are dropped here and the frame takes their
  // place.
  for (char c : cells.substr(1, 78)) row += c == '>' ? "»" : c == '<' ? "«" : std::string(1, c);
  return "║" + row + "║";
}

// How many highlight markers the screen holds: the list has exactly one highlighted entry.
int Highlights(const Rig& rig) {
  // Only the left marker is counted, so one highlighted entry gives 1 even though it is drawn with
  // two markers.
  int n = 0;
  for (int row = 1; row <= 25; ++row)
    for (std::size_t at = rig.Row(row).find("»"); at != std::string::npos;
         at = rig.Row(row).find("»", at + 1))
      ++n;
  return n;
}

// Starts the whole program with a library in place. TAINIT.TAV is there besides the files named by
// the caller, so it has to be counted in every expected list: Started({"B.TAV"}) shows two
// entries. The extra files hold four bytes, which is enough for listing, copying and deleting
// them.
std::unique_ptr<Rig> Started(const std::vector<std::string>& files = {}) {
  auto rig = std::make_unique<Rig>();
  rig->WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  for (const auto& name : files) rig->WriteFile(name, Bytes{0xF0, 0x10, 0x06, 0x01});
  rig->Start();
  return rig;
}

// Files F01.TAV .. Fnn.TAV (three digits past 99), each holding its own name.
void WriteNumberedFiles(Rig& rig, int count) {
  // The digits are padded to one width so that sorting by character code gives numeric order.
  // Entry n of the list is then file n, which the highlight tests rely on when they build the
  // expected name from the entry number.
  for (int n = 1; n <= count; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, count > 99 ? "F%03d.TAV" : "F%02d.TAV", n);
    rig.WriteFile(name, Bytes(name, name + std::strlen(name)));
  }
}

// Sets up what the main program would have in memory, for tests that run one screen directly
// through Run. The start-up comes first and the bank and its name are set after it, so the test's
// values are the ones that stand.
void Prepare(Talvo& t) {
  ConfigurationStartUp(t);
  t.library.EditBank = rig::NumberedBank();
  t.library.LibraryName = "TAINIT.TAV";
}

TEST(FileMenu, LayoutKeysAndEsc) {
  for (const std::string& opener : {rig::F3, std::string("f"), std::string("F")}) {
    auto rig = Started();
    const ScreenMemory before = rig->GetConsole().Memory();
    rig->Press(opener);
    EXPECT_SHOWN(*rig, 3, 19, "╔═");
    EXPECT_SHOWN(*rig, 6, 20, "File Commands ");
    EXPECT_SHOWN(*rig, 6, 22, "(L)oad   (S)ave   (Q)uick Save   (O)ptions   (P)ath    <Esc> to quit  ");
    // Each run is "columns:attribute", with neighbouring cells of one attribute joined. The text
    // starts in column 6, so the L of "(L)oad" is column 7 and the S of "(S)ave" column 16, which
    // are the single cells in 1D; 62-64 is the Esc without its angle brackets.
    EXPECT_EQ(rig->AttrRuns(22),
              "1:06 2:07 3-6:1E 7:1D 8-15:1E 16:1D 17-24:1E 25:1D 26-39:1E 40:1D 41-51:1E 52:1D "
              "53-61:1E 62-64:1D 65-78:1E 79:07 80:06");
    const ScreenMemory menu = rig->GetConsole().Memory();
    rig->Press(rig::F1 + rig::Down + "x1");  // ignored, and nothing left behind
    EXPECT_EQ(rig->GetConsole().Memory(), menu);
    rig->Press(rig::Esc);
    // Esc closes the menu, not the program.
    EXPECT_FALSE(rig->Finished());
    EXPECT_EQ(rig->GetConsole().Memory(), before);
    // No key may be left for the main screen to act on. The Down that follows shows that the main
    // screen takes input again and moves by exactly one patch.
    EXPECT_EQ(rig->State().shell.LastKey, 0);
    rig->Press(rig::Down);
    EXPECT_EQ(rig->State().library.CurrentPatch, 1);
  }
}

// The other menu lines of the file commands: each key in the key colour, the rest of the line
// in the box's, and Esc going back one box.
TEST(FileMenu, ImportExportLinesShowEachKeyInTheKeyColour) {
  struct Case {
    const char* keys;
    int row;
    const char* text;
    const char* runs;
  };
  // Empty keys mean that the line belongs to the File Commands menu itself. Nothing is opened on
  // top of it in that case, so the Esc step below is skipped.
  const Case cases[] = {
      {"", 23, "(I)mport .SYX/.MID   (E)xport .SYX/.MID",
       "1:06 2:07 3-6:1E 7:1D 8-27:1E 28:1D 29-78:1E 79:07 80:06"},
      {"E", 23, "Export: (L)ibrary  (P)atches  (O)ne patch 00  (M)aster   <Esc> to quit",
       "1:06 2:07 3-13:20 14:2F 15-24:20 25:2F 26-35:20 36:2F 37-51:20 52:2F 53-62:20 "
       "63-65:2F 66-78:20 79:07 80:06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto rig = Started();
    rig->Press(rig::F3);
    // Taken before the case's own keys, so that Esc from the inner box can be checked to restore
    // the menu exactly.
    const ScreenMemory menu = rig->GetConsole().Memory();
    rig->Press(c.keys);
    EXPECT_NE(rig->Row(c.row).find(c.text), std::string::npos) << rig->Screen();
    EXPECT_EQ(rig->AttrRuns(c.row), c.runs);
    if (*c.keys) {
      rig->Press(rig::Esc);
      EXPECT_EQ(rig->GetConsole().Memory(), menu);
    }
  }
}

TEST(FileMenu, MonochromeForms) {
  rig::Options options;
  // BIOS mode 7 is the monochrome text mode. Key letters have no attribute of their own there, so
  // a whole menu line is one run of reverse video (70).
  options.biosVideoMode = 7;
  Rig rig(options);
  rig.WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  rig.WriteFile("B.TAV", {});
  rig.Start();
  rig.Press(rig::F3);
  EXPECT_EQ(rig.AttrRuns(22), "1-2:07 3-78:70 79-80:07");
  rig.Press("L");
  EXPECT_EQ(rig.AttrRuns(2), "1-80:07");  // frame, directory and figures in the normal attribute
  EXPECT_EQ(rig.AttrRuns(4), "1-5:07 6-8:70 9-80:07");
  EXPECT_EQ(rig.AttrRuns(23), "1-2:07 3-78:70 79-80:07");
}

TEST(Browser, ListsLibraryFilesSortedByCharacterCode) {
  // Covers the filter and the order together. The extension matches in any case, while A.TVM,
  // NOEXT, the dot file, x.tav.bak and the directory DIR.TAV stay out. By character code '.' sorts
  // before 'A', so B.TAV precedes BA.TAV, '9' precedes 'A', and lower case follows upper case,
  // which puts bank last.
  auto rig = Started({"B.TAV", "BA.TAV", "Z9.TAV", "ZA.TAV", "bank.tav", "Mixed.Tav", "A.TVM",
                      "NOEXT", ".hidden.tav", "x.tav.bak"});
  fs::create_directories(rig->Dir() / "DIR.TAV");
  rig->Press(rig::F3 + "L");
  // Seven files: two rows in each of four columns.
  EXPECT_EQ(rig->Row(3), ListRow({}));
  // The list fills downwards first, with columns 12 cells apart: entries 1 and 2 are in the first
  // column, 3 and 4 in the second. Seven entries leave the fourth column with one name.
  EXPECT_EQ(rig->Row(4), ListRow({{6, ">B<"}, {19, "Mixed"}, {31, "Z9"}, {43, "bank"}}));
  EXPECT_EQ(rig->Row(5), ListRow({{7, "BA"}, {19, "TAINIT"}, {31, "ZA"}}));
  EXPECT_EQ(rig->Row(6), ListRow({}));
  EXPECT_EQ(rig->AttrRuns(4), "1:06 2-5:07 6-8:1F 9-79:07 80:06");
  // The directory and the drive's figures, in kilobytes.
  const std::string dir = rig->Dir().string();
  // The directory starts in column 7 and the figures in column 41, so this holds while the path
  // has at most 33 characters and leaves a blank before the figures.
  EXPECT_SHOWN(*rig, 1, 2, "║     " + dir + " ");
  EXPECT_EQ(rig->Attr(7, 2), 0x05);
  // Only the total is compared with the system's own number. The available space can change
  // between the two readings, so for that figure the form alone is checked.
  const std::string figures = rig->Text(41, 2, 39);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(figures, m, std::regex(R"((\d+)K Total   (\d+)K Available *)"))) << figures;
  struct statvfs fs {};
  ASSERT_EQ(statvfs(dir.c_str(), &fs), 0);
  // f_blocks is counted in units of f_frsize. The widening comes before the multiplication so that
  // the byte count of a large drive does not overflow.
  EXPECT_EQ(std::stoull(m[1]), static_cast<unsigned long long>(fs.f_blocks) * fs.f_frsize / 1024);
  EXPECT_EQ(rig->Attr(41, 2), 0x05);
  EXPECT_EQ(rig->Attr(60, 2), 0x05);
  // The key bar.
  EXPECT_SHOWN(*rig, 3, 22, "╔═");
  EXPECT_SHOWN(*rig, 6, 23, "Use cursor keys to select a file, <Enter> to load file, <Esc> to exit.  ");
  EXPECT_EQ(rig->AttrRuns(23), "1-2:06 3-40:60 41-45:6F 46-62:60 63-65:6F 66-78:60 79-80:06");
  // The list keeps full names with their extensions, in the directory's spelling; the screen
  // leaves the extension off.
  EXPECT_EQ(rig->State().disk.FileList,
            (std::vector<std::string>{"B.TAV", "BA.TAV", "Mixed.Tav", "TAINIT.TAV", "Z9.TAV",
                                      "ZA.TAV", "bank.tav"}));
}

TEST(Browser, PickedNameKeepsTheDirectorysSpelling) {
  auto rig = std::make_unique<Rig>();
  rig->WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  rig->WriteFile("bank.tav", rig::Bytes(rig::NamedBank([](int) { return "LOWER"; })));
  rig->Start();
  // TAINIT sorts first because upper case precedes lower case, so one Down reaches bank.
  rig->Press(rig::F3 + "L" + rig::Down + rig::Enter);  // the second entry: bank
  EXPECT_EQ(rig->State().library.LibraryName, "bank.tav");
  EXPECT_SHOWN(*rig, 1, 1, "  bank  ");
  EXPECT_SHOWN(*rig, 2, 3, "»00. LOWER   «");
  // Saving goes back to the same file, not to a second one in upper case.
  rig->Press("Nsaved" + rig::Enter + rig::F3 + "Q");
  EXPECT_EQ(Entries(rig->Dir()), (std::set<std::string>{"TAINIT.TAV", "bank.tav"}));
  EXPECT_EQ(rig->ReadFile("bank.tav"), rig::Bytes(rig->State().library.EditBank));
}

TEST(Browser, NoFilesFoundAndNothingPicked) {
  Rig rig;
  rig.Start();  // no library: F1 goes to the load command
  rig.Press(" ");
  const ScreenMemory before = rig.GetConsole().Memory();
  rig.Press(rig::F1);
  EXPECT_SHOWN(rig, 1, 4, "║     No files found! ");
  EXPECT_EQ(rig.Attr(7, 4), 0x07);
  EXPECT_EQ(Highlights(rig), 0);
  // Moves in an empty list must not draw a marker, and an unknown key must not close the window.
  rig.Press(rig::Down + rig::Right + "x");
  EXPECT_EQ(Highlights(rig), 0);
  rig.Press(rig::Enter);
  // A single blank stands for "no file" in both fields, so Enter on an empty list must leave it in
  // place and give the caller nothing to load.
  EXPECT_EQ(rig.State().disk.SelectedFile, " ");
  EXPECT_EQ(rig.State().library.LibraryName, " ");
  EXPECT_EQ(rig.GetConsole().Memory(), before);
  EXPECT_FALSE(rig.Finished());
}

TEST(Browser, F1WithoutLibraryLoadsThePickedFile) {
  Rig rig;
  rig.WriteFile("MINE.TAV", rig::Bytes(rig::NumberedBank()));
  rig.Start();
  rig.Press(" " + rig::F1);
  EXPECT_SHOWN(rig, 6, 4, "»MINE«");
  rig.Press(rig::Enter);
  // One F1 does both jobs: after the pick, the command carries on by itself, without a second key
  // press.
  EXPECT_EQ(rig.State().library.LibraryName, "MINE.TAV");
  // With a library loaded, F1 goes on to the Send menu.
  EXPECT_SHOWN(rig, 8, 15, " Send:  (P)atches");
  rig.Press(rig::Esc);
  EXPECT_SHOWN(rig, 1, 1, "  MINE ");
  EXPECT_SHOWN(rig, 2, 3, "»00. PATCH00 «");
}

TEST(Browser, HighlightMoves) {
  struct Case {
    int files;
    std::vector<std::string> keys;
    // The expected entry counts from 1; column and row are where the name starts, one cell right
    // of its marker.
    int entry, column, row;
  };
  auto times = [](int n, const std::string& key) { return std::vector<std::string>(n, key); };
  auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // With R rows per column, entry e stands in column 7 + 12 * ((e - 1) / R) and row 4 + (e - 1) %
  // R. R is 2 for 7 and 12 files and 16 for 96. Entry 6 of 7 gives 5 / 2 = 2 and 5 % 2 = 1, so
  // column 31, row 5. Right adds R to the entry if such an entry exists: from 2 it goes to 4 and
  // 6, then holds because 8 is past the end.
  const Case cases[] = {
      {7, {rig::Down}, 2, 7, 5},
      {7, times(2, rig::Down), 3, 19, 4},  // from the last row to the top of the next column
      {7, times(6, rig::Down), 7, 43, 4},
      {7, times(7, rig::Down), 1, 7, 4},  // from the last entry back to the first
      {7, {rig::Up}, 1, 7, 4},            // the top of a column holds
      {7, then(times(2, rig::Down), {rig::Up}), 3, 19, 4},
      {7, {rig::Left}, 1, 7, 4},
      {7, times(3, rig::Right), 7, 43, 4},
      {7, times(4, rig::Right), 7, 43, 4},  // no entry further right
      {7, then({rig::Down}, times(3, rig::Right)), 6, 31, 5},
      {7, {rig::Home, rig::End, rig::PgDn, rig::F5}, 1, 7, 4},
      {12, times(4, rig::Right), 9, 55, 4},
      {12, times(5, rig::Right), 11, 67, 4},
      {12, times(6, rig::Right), 11, 67, 4},  // the sixth column is the last
      {12, then(times(5, rig::Right), {rig::Left}), 9, 55, 4},
      {96, times(16, rig::Down), 17, 19, 4},
      {96, then(times(5, rig::Right), times(15, rig::Down)), 96, 67, 19},
      {96, then(times(5, rig::Right), times(16, rig::Down)), 1, 7, 4},
      {96, then(times(2, rig::Right), times(3, rig::Left)), 1, 7, 4},
  };
  for (const Case& c : cases) {
    Rig rig;
    WriteNumberedFiles(rig, c.files);
    // Runs the browser alone, without the menus, so that Enter ends the run and Finished() can be
    // checked.
    rig.Run([](Talvo& t) {
      ConfigurationStartUp(t);
      BrowseFiles(t);
    });
    std::string trace;
    for (const std::string& key : c.keys) {
      rig.Press(key);
      // Records the entry after every key, so a failure message shows at which step the highlight
      // left the expected path.
      trace += std::to_string(rig.State().disk.FileCursor.Entry) + " ";
    }
    const FileCursorRecord& cursor = rig.State().disk.FileCursor;
    EXPECT_EQ(cursor.Entry, c.entry) << c.files << " files: " << trace;
    EXPECT_EQ(cursor.Column, c.column) << c.files << " files: " << trace;
    EXPECT_EQ(cursor.Row, c.row) << c.files << " files: " << trace;
    char name[16];
    std::snprintf(name, sizeof name, "F%02d", c.entry);
    EXPECT_SHOWN(rig, c.column - 1, c.row, "»" + std::string(name) + "«") << trace;
    EXPECT_EQ(rig.Attr(c.column, c.row), 0x1F) << trace;
    // A move must also erase the old marker; a second one left on the screen would pass the checks
    // above.
    EXPECT_EQ(Highlights(rig), 1) << trace;
    rig.Press(rig::Enter);
    ASSERT_TRUE(rig.Finished());
    EXPECT_EQ(rig.State().disk.SelectedFile, std::string(name) + ".TAV") << trace;
  }
}

TEST(Browser, NinetySixFilesAreListedWithoutWarning) {
  Rig rig;
  WriteNumberedFiles(rig, 96);
  rig.Run([](Talvo& t) {
    ConfigurationStartUp(t);
    BrowseFiles(t);
  });
  EXPECT_EQ(rig.State().disk.FileList.size(), 96u);
  // The exact limit: six columns of 16 rows hold 96 names. The sixth column starts with entry 5 *
  // 16 + 1 = 81, and the first ends with 16.
  EXPECT_EQ(rig.State().disk.RowsPerColumn, 16);
  EXPECT_SHOWN(rig, 67, 4, "F81");
  EXPECT_SHOWN(rig, 67, 19, "F96");
  EXPECT_SHOWN(rig, 7, 19, "F16");
  EXPECT_SHOWN(rig, 6, 23, "Use cursor keys");
  EXPECT_TRUE(rig.Tones().empty());
}

TEST(Browser, MoreThanNinetySixFilesWarnAndListTheFirstNinetySix) {
  Rig rig;
  WriteNumberedFiles(rig, 98);
  rig.Run([](Talvo& t) {
    ConfigurationStartUp(t);
    BrowseFiles(t);
  });
  // Only the first three tones are compared, in order, so later sounds do not matter here.
  EXPECT_EQ(std::vector<rig::Tone>(rig.Tones().begin(), rig.Tones().begin() + 3),
            (std::vector<rig::Tone>{{800, 20}, {900, 20}, {700, 20}}));
  EXPECT_SHOWN(rig, 5, 10, "╔═");
  EXPECT_SHOWN(rig, 8, 11, "All files in this directory will not display!");
  EXPECT_SHOWN(rig, 8, 12, "Create another directory and limit number of files to 96.");
  EXPECT_SHOWN(rig, 8, 14, "Any key to continue ►");
  EXPECT_EQ(rig.Attr(6, 11), 0x4F);
  rig.Press(rig::Down);  // any key, and the list follows with the highlight on entry 1
  EXPECT_EQ(rig.State().disk.FileList.size(), 96u);
  // The cut comes after sorting: F97 and F98 are the ones left out, whatever order the directory
  // returned them in.
  EXPECT_EQ(rig.State().disk.FileList.back(), "F96.TAV");
  EXPECT_SHOWN(rig, 6, 4, "»F01«");
  EXPECT_SHOWN(rig, 67, 19, "F96 ");
  EXPECT_SHOWN(rig, 5, 10, "  ");  // the warning is gone
  rig.Press(rig::Esc);
  ASSERT_TRUE(rig.Finished());
}

TEST(Maintenance, ScreenAndLeavingIt) {
  auto rig = Started({"B.TAV"});
  rig->Press(rig::F3 + "O");
  EXPECT_EQ(rig->Row(4), ListRow({{6, ">B<"}, {19, "TAINIT"}}));
  EXPECT_SHOWN(*rig, 6, 23, "(D)elete  (C)opy  (R)ename  (P)ath     <Esc> to quit  ");
  EXPECT_EQ(rig->AttrRuns(23), "1-2:06 3-6:60 7:6F 8-16:60 17:6F 18-24:60 25:6F 26-34:60 35:6F "
                               "36-45:60 46-48:6F 49-78:60 79-80:06");
  // Two files make one row per column, so Right goes to the second entry, with its marker in
  // column 18.
  rig->Press(rig::Right);
  EXPECT_SHOWN(*rig, 18, 4, "»TAINIT«");
  rig->Press(rig::Esc);
  EXPECT_SHOWN(*rig, 6, 20, "File Commands");  // back in the menu
  rig->Press(rig::Esc);
  EXPECT_FALSE(rig->Finished());
  EXPECT_SHOWN(*rig, 2, 3, "»00. PATCH00 «");
}

TEST(Maintenance, DeleteAsksAndRefreshesTheList) {
  auto rig = Started({"B.TAV", "C.TAV"});
  rig->Press(rig::F3 + "O");
  // Drops the sounds made so far, so that the comparison below sees the question's tone alone.
  rig->ClearTones();
  rig->Press("d");
  const std::string question = "Are you sure you want to delete " + Dir(rig->Dir()) + "B.TAV?";
  EXPECT_SHOWN(*rig, 7, 20, question);
  EXPECT_SHOWN(*rig, 7, 21, "Enter Y or N ==>  ");
  EXPECT_EQ(rig->Attr(5, 19), 0x5F);
  EXPECT_TRUE(rig->CursorVisible());
  // The prompt starts in column 7 and has 18 characters, so column 24 is its last blank, where the
  // answer goes.
  EXPECT_EQ(rig->CursorColumn(), 24);
  EXPECT_EQ(rig->CursorRow(), 21);
  EXPECT_EQ(rig->Tones(), (std::vector<rig::Tone>{{900, 50}}));
  rig->Press("n");
  EXPECT_TRUE(fs::exists(rig->Dir() / "B.TAV"));
  EXPECT_FALSE(rig->CursorVisible());
  rig->Press("D" + rig::F2);  // an extended key is a no, and leaves no key behind
  EXPECT_TRUE(fs::exists(rig->Dir() / "B.TAV"));
  EXPECT_SHOWN(*rig, 6, 4, "»B«");
  // The list is read again after the deletion, and the highlight lands on C, which is now the
  // first entry.
  rig->Press("DY");
  EXPECT_EQ(Entries(rig->Dir()), (std::set<std::string>{"C.TAV", "TAINIT.TAV"}));
  EXPECT_EQ(rig->Row(4), ListRow({{6, ">C<"}, {19, "TAINIT"}}));
  EXPECT_EQ(rig->Row(5), ListRow({}));
  EXPECT_SHOWN(*rig, 6, 23, "(D)elete");  // still in maintenance
}

TEST(Maintenance, DeleteOfAFileThatVanishedReportsIt) {
  auto rig = Started({"B.TAV"});
  rig->Press(rig::F3 + "O");
  // The file disappears after the list was read, so the screen still offers it and the deletion
  // itself has to meet the error. Once the message is dismissed, the list no longer shows it.
  fs::remove(rig->Dir() / "B.TAV");
  rig->Press("DY");
  EXPECT_SHOWN(*rig, 17, 6, "DOS error: Invalid file/File not found.");
  EXPECT_SHOWN(*rig, 17, 7, Dir(rig->Dir()) + "B.TAV");
  rig->Press(" ");
  EXPECT_EQ(rig->Row(4), ListRow({{6, ">TAINIT<"}}));
}

TEST(Maintenance, CopyAsksBeforeOverwriting) {
  auto rig = Started({"B.TAV", "C.TAV"});
  // Gives the two files different contents, so that the bytes found later tell which file was
  // copied or kept.
  rig->WriteFile("B.TAV", Bytes{1, 2, 3});
  rig->WriteFile("C.TAV", Bytes{9});
  rig->Press(rig::F3 + "O" + "c");
  EXPECT_SHOWN(*rig, 9, 24, " Copy file to ");
  EXPECT_EQ(rig->Attr(8, 23), 0x20);
  // The typed name is put in upper case and given the library extension before the question shows
  // it.
  rig->Press("backup" + rig::Enter);
  EXPECT_SHOWN(*rig, 10, 24, "Save as " + Dir(rig->Dir()) + "BACKUP.TAV ? (Y/N) ");
  rig->Press("y");
  EXPECT_EQ(rig->ReadFile("BACKUP.TAV"), (Bytes{1, 2, 3}));
  EXPECT_EQ(rig->ReadFile("B.TAV"), (Bytes{1, 2, 3}));
  EXPECT_EQ(rig->Row(4), ListRow({{6, ">B<"}, {19, "BACKUP"}, {31, "C"}, {43, "TAINIT"}}));

  // The order matters: the two refusals, one of them an extended key, expect C.TAV to hold its old
  // byte, and the final y overwrites it.
  for (const std::string& answer : {std::string("n"), rig::Up, std::string("y")}) {
    rig->Press("Cc" + rig::Enter);
    rig->ClearTones();
    rig->Press("y");
    EXPECT_SHOWN(*rig, 10, 24, "File already exists!  Overwrite? (Y/N) N ");
    // The text starts in column 10 and the offered N is its 40th character, so the cursor in
    // column 49 stands on that default answer.
    EXPECT_EQ(rig->CursorColumn(), 49);
    EXPECT_TRUE(rig->CursorVisible());
    EXPECT_EQ(rig->Tones(), (std::vector<rig::Tone>{{700, 150}}));
    rig->Press(answer);
    EXPECT_EQ(rig->ReadFile("C.TAV"), (answer == "y" ? Bytes{1, 2, 3} : Bytes{9}));
    EXPECT_SHOWN(*rig, 6, 23, "(D)elete");
  }
  EXPECT_EQ(Entries(rig->Dir()), (std::set<std::string>{"B.TAV", "BACKUP.TAV", "C.TAV", "TAINIT.TAV"}));
}

TEST(Maintenance, RenameIsRefusedOntoAnExistingFile) {
  auto rig = Started({"B.TAV", "C.TAV"});
  rig->WriteFile("B.TAV", Bytes{1, 2, 3});
  rig->WriteFile("C.TAV", Bytes{9});
  rig->Press(rig::F3 + "O" + "r");
  EXPECT_SHOWN(*rig, 9, 24, " Rename file as ");
  // The y confirms the new name; the clash is found after that. Unlike a copy, a rename offers no
  // way to overwrite.
  rig->Press("c" + rig::Enter + "y");
  EXPECT_SHOWN(*rig, 22, 11, "File already exists!");
  EXPECT_SHOWN(*rig, 22, 12, "Can not rename to existing file.");
  rig->Press(" ");
  EXPECT_EQ(rig->ReadFile("B.TAV"), (Bytes{1, 2, 3}));
  EXPECT_EQ(rig->ReadFile("C.TAV"), (Bytes{9}));
  rig->Press("R" + std::string("new") + rig::Enter + "n");  // declined at the question
  EXPECT_TRUE(fs::exists(rig->Dir() / "B.TAV"));
  rig->Press("Rnew" + rig::Enter + "Y");
  EXPECT_EQ(Entries(rig->Dir()), (std::set<std::string>{"C.TAV", "NEW.TAV", "TAINIT.TAV"}));
  EXPECT_EQ(rig->ReadFile("NEW.TAV"), (Bytes{1, 2, 3}));
  // The highlight is on the first entry of the refreshed list and does not follow the renamed
  // file.
  EXPECT_EQ(rig->Row(4), ListRow({{6, ">C<"}, {19, "NEW"}, {31, "TAINIT"}}));
}

TEST(Maintenance, NamesAreChecked) {
  // One name is longer than the eight characters DOS allows, the other contains a blank. Both are
  // listed, the long one cut to seven characters and a ~, but neither can be used in a command.
  auto rig = Started({"LONGNAMEHERE.TAV", "b c.tav"});
  const std::set<std::string> files = Entries(rig->Dir());
  rig->Press(rig::F3 + "O");
  EXPECT_EQ(rig->Row(4), ListRow({{6, ">LONGNAM~<"}, {19, "TAINIT"}, {31, "b c"}}));
  // A highlighted name that is no DOS name is refused before any question.
  for (const std::string& move : {std::string(), rig::Right + rig::Right}) {
    rig->Press(move);
    for (const char* command : {"D", "C", "R"}) {
      rig->Press(command);
      EXPECT_SHOWN(*rig, 22, 11, "Invalid File Name!") << command << " " << move.size();
      rig->Press(" ");
      EXPECT_SHOWN(*rig, 6, 23, "(D)elete");
    }
  }
  // A typed one likewise.
  rig->Press(rig::Left + "C" + "a.b" + rig::Enter);
  EXPECT_SHOWN(*rig, 22, 11, "Invalid File Name!");
  rig->Press(" R../up" + rig::Enter);
  EXPECT_SHOWN(*rig, 22, 11, "Invalid File Name!");
  rig->Press(" ");
  EXPECT_EQ(Entries(rig->Dir()), files);
  // The typed "../up" must not have created or moved anything in the parent directory, which still
  // holds only the rig's own directory.
  EXPECT_EQ(Entries(rig->Dir() / ".."), (std::set<std::string>{"start"}));
}

TEST(Maintenance, NewNamesTakeTheExtensionOfTheFileKind) {
  Rig rig;
  rig.WriteFile("M6.TVM", Bytes{5, 6});
  rig.WriteFile("LIB.TAV", Bytes{7});
  rig.Run([](Talvo& t) {
    Prepare(t);
    // The file kind has to be set before the screen opens: it decides both which files are listed
    // and which extension a typed name gets, here .TVM in place of .TAV.
    t.disk.FileKind = FileKindValue::Master;
    FileMaintenance(t);
  });
  EXPECT_EQ(rig.State().disk.FileList, std::vector<std::string>{"M6.TVM"});
  rig.Press("Cbackup" + rig::Enter + "y" + rig::Esc);
  ASSERT_TRUE(rig.Finished());
  EXPECT_EQ(rig.ReadFile("BACKUP.TVM"), (Bytes{5, 6}));
  EXPECT_EQ(rig.State().shell.LastKey, 0);
}

TEST(ChangePath, ToAnotherDirectoryAndBack) {
  auto rig = Started();
  rig->WriteFile("banks/SUB.TAV", rig::Bytes(rig::NamedBank([](int) { return "SUB"; })));
  rig->Press(rig::F3 + "P");
  EXPECT_SHOWN(*rig, 10, 23, "Current Path is " + Dir(rig->Dir()) + " ");
  EXPECT_SHOWN(*rig, 10, 24, "Enter New Path: ");
  EXPECT_EQ(rig->Attr(5, 22), 0x40);
  // "Enter New Path: " is 16 characters from column 10, so typing starts in column 26.
  EXPECT_EQ(rig->CursorColumn(), 26);
  EXPECT_EQ(rig->CursorRow(), 24);
  rig->Press((rig->Dir() / "banks").string() + rig::Enter);  // typed in upper case: found all the same
  const std::string banks = Dir(rig->Dir() / "banks");
  // The stored setting and the DOS layer's current directory must change together. Both carry the
  // directory's real spelling, and only the setting ends with a slash.
  EXPECT_EQ(rig->State().Settings.LibraryDirectory, banks);
  EXPECT_EQ(rig->State().p.dos.CurrentDirectory(), (rig->Dir() / "banks").string());
  EXPECT_SHOWN(*rig, 6, 20, "File Commands");
  rig->Press("L");
  EXPECT_SHOWN(*rig, 7, 2, (rig->Dir() / "banks").string());
  EXPECT_SHOWN(*rig, 6, 4, "»SUB«");
  rig->Press(rig::Enter);
  EXPECT_EQ(rig->State().library.LibraryName, "SUB.TAV");
  EXPECT_SHOWN(*rig, 2, 3, "»00. SUB     «");
  // Saves go to the new directory.
  rig->Press("Nx" + rig::Enter + "FSsaved" + rig::Enter + "Y");
  EXPECT_TRUE(fs::exists(rig->Dir() / "banks" / "SAVED.TAV"));
  // ".." is taken from the current directory, and the setting receives the resolved parent, not a
  // path that still ends in "..".
  rig->Press("P.." + rig::Enter);
  EXPECT_EQ(rig->State().Settings.LibraryDirectory, Dir(rig->Dir()));
}

TEST(ChangePath, PathThatDoesNotExistChangesNothing) {
  auto rig = Started();
  rig->Press(rig::F3 + "P" + "/no/such/place" + rig::Enter);
  EXPECT_SHOWN(*rig, 17, 6, "DOS error: Path not found.");
  EXPECT_SHOWN(*rig, 17, 7, "/NO/SUCH/PLACE ");
  rig->Press(" ");
  EXPECT_EQ(rig->State().Settings.LibraryDirectory, Dir(rig->Dir()));
  EXPECT_EQ(rig->State().p.dos.CurrentDirectory(), rig->Dir().string());
  EXPECT_SHOWN(*rig, 6, 20, "File Commands");
  // Two ways to back out: Esc after typing something, and Enter on an empty field. Neither may
  // report an error or touch the setting.
  for (const std::string& keys : {"banks" + rig::Esc, rig::Enter}) {
    const ScreenMemory menu = rig->GetConsole().Memory();
    rig->Press("P" + keys);
    EXPECT_EQ(rig->GetConsole().Memory(), menu);
    EXPECT_EQ(rig->State().Settings.LibraryDirectory, Dir(rig->Dir()));
  }
}

TEST(ChangePath, LongInputStaysInsideItsField) {
  auto rig = Started();
  // The field starts in column 26, so 47 characters end in column 72 and leave two blanks before
  // the frame. The 48th fills column 73 and ends the input without Enter, which is why the error
  // appears at once.
  rig->Press(rig::F3 + "P" + std::string(47, 'a'));
  EXPECT_SHOWN(*rig, 26, 24, std::string(47, 'A') + "  ║");
  // The field ends at column 74: the input ends by itself one short of it, never scrolling.
  rig->Press("b");
  EXPECT_SHOWN(*rig, 17, 6, "DOS error: Path not found.");
  EXPECT_SHOWN(*rig, 10, 24, "Enter New Path: " + std::string(47, 'A') + "B ║");
  rig->Press(" ");
  EXPECT_SHOWN(*rig, 6, 20, "File Commands");
}

TEST(ChangePath, FromMaintenanceTheListFollows) {
  auto rig = Started();
  rig->WriteFile("banks/SUB.TAV", {});
  rig->Press(rig::F3 + "O");
  EXPECT_EQ(rig->Row(4), ListRow({{6, ">TAINIT<"}}));
  rig->Press("P" + (rig->Dir() / "banks").string() + rig::Enter);
  EXPECT_SHOWN(*rig, 7, 2, (rig->Dir() / "banks").string() + " ");
  EXPECT_EQ(rig->Row(4), ListRow({{6, ">SUB<"}}));
  EXPECT_SHOWN(*rig, 6, 23, "(D)elete");
  // The last blank dismisses the error message. A failed change must leave the list on the
  // directory that was already open.
  rig->Press("P/nowhere" + rig::Enter + " ");
  EXPECT_EQ(rig->Row(4), ListRow({{6, ">SUB<"}}));
}

}  // namespace
}  // namespace talvo
