// The prompts of the console kit driven on the program thread through the rig: line input,
// the message and error boxes, the any-key and yes/no questions, the working notice and tones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "midi_test_support.h"
#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {
namespace {

using rig::PaintPattern;
using rig::Rig;

// All keys of a case go in with one press, so a case has to end the prompt by itself: with Enter,
// with Esc, or by filling maxLen. After Esc, expected still holds the text typed so far and
// cancelled alone tells the two endings apart.
struct ReadLineCase {
  const char* name;
  std::string keys;
  int maxLen;
  std::string expected;
  bool cancelled;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReadLineCase& c, std::ostream* os) { *os << c.name; }

class ReadLineTest : public ::testing::TestWithParam<ReadLineCase> {};

// The window's frame starts at column 30, so its text starts at 31. " New Name: " takes 11
// columns, 31 to 41, which is why the input field is narrowed to begin at 42 and to stop at 74,
// just inside the frame at 75.
TEST_P(ReadLineTest, Editing) {
  const ReadLineCase& c = GetParam();
  Rig rig;
  std::string result;
  // cursorVisibleAfter starts as the opposite of what is expected, so the last check fails unless
  // the lambda really ran past ReadLine and stored the value.
  bool cancelled = false, cursorVisibleAfter = true;
  rig.Run([&](Talvo& t) {
    OpenWindow(t.ui, 30, 20, 75, 22, 0x1E, true);
    t.p.console.Write(" New Name: ");
    t.p.console.Window(42, 21, 74, 21);
    result = ReadLine(t.ui, c.maxLen);
    // The flag is shared prompt state in t.ui, not part of the return value, so it is copied right
    // after the call, before another prompt could change it.
    cancelled = t.ui.InputCancelled;
    cursorVisibleAfter = t.p.console.CursorVisible();
  });
  // At this point the program is waiting inside ReadLine: the cursor has to show while input is
  // open and be hidden again by the time the call returns.
  EXPECT_TRUE(rig.CursorVisible());
  rig.Press(c.keys);
  ASSERT_TRUE(rig.Finished());
  EXPECT_EQ(result, c.expected);
  EXPECT_EQ(cancelled, c.cancelled);
  EXPECT_FALSE(cursorVisibleAfter);
}

// The backtick and the signs from { to ~ lie directly before a and after z in ASCII. An
// upper-casing range one step too wide would turn the backtick into @ or { into [, which the
// OnlyLettersUpperCased case would catch. EndsByItselfAtMaxLen has no Enter: the eighth character
// completes the line.
INSTANTIATE_TEST_SUITE_P(
    Kit, ReadLineTest,
    ::testing::Values(
        ReadLineCase{"BackspaceRemovesLast", "ab" + rig::Backspace + "c" + rig::Enter, 8, "AC", false},
        ReadLineCase{"CtrlUErasesAll", "ab" + rig::CtrlU + "x" + rig::Enter, 8, "X", false},
        ReadLineCase{"EndsByItselfAtMaxLen", "abcdefgh", 8, "ABCDEFGH", false},
        ReadLineCase{"EscCancels", "ab" + rig::Esc, 8, "AB", true},
        ReadLineCase{"ExtendedKeysIgnored", "a" + rig::F1 + rig::Left + "b" + rig::Enter, 8, "AB", false},
        ReadLineCase{"ControlCharactersIgnored", std::string("a\x01\tb") + rig::Enter, 8, "AB", false},
        ReadLineCase{"OnlyLettersUpperCased", "a`{|}~1" + rig::Enter, 8, "A`{|}~1", false},
        ReadLineCase{"BackspaceOnEmptyIsHarmless", rig::Backspace + "z" + rig::Enter, 8, "Z", false},
        ReadLineCase{"EnterAloneGivesEmpty", rig::Enter, 8, "", false}),
    [](const auto& p) { return p.param.name; });

// Checks the screen between keys, which the result alone cannot show. The field starts at column
// 42, so after "abc" the cursor stands at 42 + 3 = 45, and the 15 columns read from 31 cover the
// label, the three letters and one blank.
TEST(Prompts, ReadLineEchoesAndErasesOnScreen) {
  Rig rig;
  rig.Run([](Talvo& t) {
    OpenWindow(t.ui, 30, 20, 75, 22, 0x1E, true);
    t.p.console.Write(" New Name: ");
    t.p.console.Window(42, 21, 74, 21);
    ReadLine(t.ui, 8);
  });
  rig.Press("abc");
  EXPECT_EQ(rig.Text(31, 21, 15), " New Name: ABC ");
  EXPECT_EQ(rig.CursorColumn(), 45);
  rig.Press(rig::Backspace);
  EXPECT_EQ(rig.Text(42, 21, 3), "AB ");
  // Column 44 held the erased C. The blank written over it must keep the window's colour, or
  // backspacing would leave a differently coloured hole.
  EXPECT_EQ(rig.Attr(44, 21), 0x1E);
  rig.Press(rig::CtrlU);
  EXPECT_EQ(rig.Text(42, 21, 3), "   ");
  EXPECT_EQ(rig.CursorColumn(), 42);
  rig.Press("q");
  // The second column checks that typing after Ctrl-U starts from an empty line and brings back
  // nothing of the old text.
  EXPECT_EQ(rig.Text(42, 21, 2), "Q ");
}

// --- Names that end by themselves: the rest of the burst is dropped ------------------------

TEST(Prompts, ReadLineThatEndsByItselfDropsTheRestOfTheBurst) {
  // With a limit of 8, "my lead sound" fills the line at the blank after "lead", so that blank
  // belongs to the name and "sound" is the rest that must vanish. Enter and Esc are dropped as
  // well when they come after the line has filled, but when they end the line themselves the key
  // behind them stays readable.
  struct Case {
    const char* name;
    std::string keys;
    std::string expected;
    std::string next;  // the first key read after the prompt
  };
  const Case cases[] = {
      // Typed on past the end of the name, then a key once the burst is over.
      {"the rest of the name", "my lead sound", "MY LEAD ", "q"},
      {"an extended key in it", "abcdefgh" + rig::F1 + rig::Down + "x", "ABCDEFGH", "q"},
      {"Enter and Esc in it", "abcdefgh" + rig::Enter + rig::Esc, "ABCDEFGH", "q"},
      // Ended by Enter or Esc, it drops nothing.
      {"ended by Enter", "ab" + rig::Enter + "z", "AB", "z"},
      {"ended by Esc", "ab" + rig::Esc + "z", "AB", "z"},
  };
  for (const Case& c : cases) {
    Rig rig;
    std::string result;
    Keystroke next;
    rig.Run([&](Talvo& t) {
      OpenWindow(t.ui, 30, 20, 75, 22, 0x1E, true);
      result = ReadLine(t.ui, 8);
      // Reading a key straight after the prompt makes leftovers visible: a key that survived the
      // burst would be returned here in place of the expected one.
      next = ReadKeystroke(t.ui);
    });
    rig.Press(c.keys);
    // The value "q" doubles as the mark of the cases that drop keys. There the program must still
    // be waiting, and q is typed only then; in the other cases the next key was already in the
    // first press and the program has finished.
    if (c.next == "q") {  // everything typed went: the program waits for the next key
      ASSERT_FALSE(rig.Finished()) << c.name;
      rig.Press("q");
    }
    ASSERT_TRUE(rig.Finished()) << c.name;
    EXPECT_EQ(result, c.expected) << c.name;
    // The key is compared as typed, in lower case: upper-casing belongs to ReadLine and not to
    // ReadKeystroke.
    EXPECT_EQ(next, (Keystroke{static_cast<std::uint8_t>(c.next[0]), false})) << c.name;
  }
}

TEST(Prompts, TheBurstLastsWhileKeysFollowEachOtherClosely) {
  // The fake clock counts in microseconds while the cases are written in milliseconds, so a key at
  // 300 is due 300,000 ticks after the start.
  constexpr std::int64_t kMs = 1000;
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, std::string>> later;  // ms after the prompt's end
    char next;
  };
  // The gap is measured from the previous key, not from the end of the prompt. In the first case
  // the keys up to 1500 ms are 300 or 400 ms apart and all go, although 1500 ms is far beyond one
  // gap; the pause of 600 ms before "d" ends the burst. In the second case "s" at gap - 20 is
  // dropped and restarts the wait, and "t" follows it by gap + 120, so it is taken.
  const Case cases[] = {
      {"each key within the gap of the one before",
       {{300, "s"}, {700, "o"}, {1100, "u"}, {1500, "n"}, {2100, "d"}}, 'd'},
      {"a key just inside the gap", {{kKeyBurstGapMs - 20, "s"}, {2 * kKeyBurstGapMs + 100, "t"}}, 't'},
      {"a key just after it", {{kKeyBurstGapMs + 20, "s"}}, 's'},
  };
  for (const Case& c : cases) {
    Rig rig;
    std::string result;
    Keystroke next;
    rig.Run([&](Talvo& t) {
      OpenWindow(t.ui, 30, 20, 75, 22, 0x1E, true);
      result = ReadLine(t.ui, 8);
      next = ReadKeystroke(t.ui);
    });
    // Typed while the name goes in, which takes no time on the fake clock.
    const std::int64_t end = rig.GetClock().NowMicros();
    // These keys are queued before the name is pressed. The program runs on through the prompt and
    // the burst once the name arrives, so keys added afterwards would come too late to be part of
    // it.
    for (const auto& [ms, keys] : c.later) rig.PressAt(end + ms * kMs, keys);
    rig.Press("abcdefgh");
    ASSERT_TRUE(rig.Finished()) << c.name;
    EXPECT_EQ(result, "ABCDEFGH") << c.name;
    EXPECT_EQ(next, (Keystroke{static_cast<std::uint8_t>(c.next), false})) << c.name;
  }
}

// The whole program: a name typed on past its prompt names the patch or split and does
// nothing else, exactly as the name that fits; the next key after the burst is taken.
TEST(Prompts, ANameTypedPastItsPromptRunsNoCommands) {
  // typed runs past the prompt's limit and fits is exactly the part the prompt takes: 8 characters
  // for a patch, 6 for a split, as in "strings and pad" and "string". A new case must keep fits
  // equal to that prefix, since the two runs are compared with each other.
  struct Case {
    const char* where;
    sim::Model model;
    std::string open;  // keys to the screen the name prompt opens from
    std::string typed, fits;
    bool split;
    std::string name;
  };
  const Case cases[] = {
      {"main screen", sim::Model::Matrix1000, rig::Down + rig::Down, "my lead sound", "my lead ",
       false, "MY LEAD "},
      {"patch page", sim::Model::Matrix1000, "P", "Brass section", "Brass se", false, "BRASS SE"},
      {"patch edit mode", sim::Model::Matrix1000, "PE", "pads and strings", "pads and", false,
       "PADS AND"},
      {"split mode", sim::Model::Matrix6, "D", "strings and pad", "string", true, "STRING"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Builds a fresh program from the same bank file and the same opening keys, so that two runs
    // can differ only in what was typed at the prompt. The bank has to be written before Start,
    // and the pointer lets both rigs live side by side for the comparison.
    auto run = [&](const std::string& typed) {
      auto rig = std::make_unique<Rig>(miditest::SimOptions(c.model));
      rig->WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
      rig->Start();
      rig->Press(c.open);
      // N and the name go in together, so the prompt is opened and overrun within one
      // uninterrupted run of keys.
      rig->Press("N" + typed);
      return rig;
    };
    // The fitting run is the yardstick: if a surplus letter were taken as a command, its effect
    // would show as a difference in the screen, the edit bank or the bytes sent over MIDI.
    auto burst = run(c.typed), fitting = run(c.fits);
    const LibraryState& lib = burst->State().library;
    // Split names are stored under the split selected in split mode and patch names under the
    // current patch, so the place to look depends on the kind of prompt.
    const std::string name =
        c.split ? std::string(lib.SplitNames[burst->State().split.SelectedSplit].begin(),
                              lib.SplitNames[burst->State().split.SelectedSplit].end())
                : rig::NameOf(lib.PatchNames[lib.CurrentPatch]);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(burst->Screen(), fitting->Screen());
    EXPECT_EQ(burst->State().library.EditBank, fitting->State().library.EditBank);
    EXPECT_EQ(burst->Wire().Bytes(), fitting->Wire().Bytes());
    // Equal screens alone would not prove that the prompt had closed, because both runs could
    // still be showing it.
    EXPECT_EQ(burst->Screen().find(c.split ? " Split Name: " : " New Name: "), std::string::npos);
    // The burst is over: N opens the prompt again.
    burst->Press("N");
    EXPECT_NE(burst->Screen().find(c.split ? " Split Name: " : " New Name: "), std::string::npos)
        << burst->Screen();
  }
}

// --- File and directory names ---------------------------------------------------------------

struct FileNameCase {
  // Text and ending key are kept apart so that the test can check the prompt in between: unlike
  // ReadLine, this prompt must stay open even when the line is full.
  const char* name;
  std::string typed;  // the prompt is still open after these
  std::string end;    // Enter or Esc
  std::string expected;
  bool cancelled;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as the struct.
void PrintTo(const FileNameCase& c, std::ostream* os) { *os << c.name; }

class ReadFileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(ReadFileNameTest, EditingAndEnding) {
  const FileNameCase& c = GetParam();
  Rig rig;
  std::string result;
  bool cancelled = false, cursorVisibleAfter = true;
  rig.Run([&](Talvo& t) {
    // The text area starts at column 9 and the label is 14 columns wide, which puts the start of
    // the name at column 23. No narrower window is set here; ReadFileName takes its place from the
    // cursor.
    OpenWindow(t.ui, 8, 23, 73, 25, 0x20, true);
    t.p.console.Write(" Save file as ");
    result = ReadFileName(t.ui);
    cancelled = t.ui.InputCancelled;
    cursorVisibleAfter = t.p.console.CursorVisible();
  });
  rig.Press(c.typed);
  ASSERT_FALSE(rig.Finished());  // only Enter and Esc end it
  EXPECT_TRUE(rig.CursorVisible());
  rig.Press(c.end);
  ASSERT_TRUE(rig.Finished());
  EXPECT_EQ(result, c.expected);
  EXPECT_EQ(cancelled, c.cancelled);
  EXPECT_FALSE(cursorVisibleAfter);
}

// Past kFileNameLength characters are ignored and do not end the line: "yz" is lost, yet Enter is
// still needed. One backspace on a full line makes room for exactly one more character, so the
// result is again of full length with q at its end.
INSTANTIATE_TEST_SUITE_P(
    Kit, ReadFileNameTest,
    ::testing::Values(
        FileNameCase{"KeepsTheCaseTyped", "My Bank", rig::Enter, "My Bank", false},
        FileNameCase{"GoesOnPastEightCharacters", "abcdefghijklmnop", rig::Enter,
                     "abcdefghijklmnop", false},
        FileNameCase{"TakesAtMostTheLongestName", std::string(kFileNameLength, 'x') + "yz",
                     rig::Enter, std::string(kFileNameLength, 'x'), false},
        FileNameCase{"BackspaceRemovesLast", "ab" + rig::Backspace + "C", rig::Enter, "aC", false},
        FileNameCase{"BackspaceAfterAFullLineMakesRoom",
                     std::string(kFileNameLength, 'x') + rig::Backspace + "q", rig::Enter,
                     std::string(kFileNameLength - 1, 'x') + "q", false},
        FileNameCase{"CtrlUErasesAll", "ab" + rig::CtrlU + "x", rig::Enter, "x", false},
        FileNameCase{"EscCancels", "ab", rig::Esc, "ab", true},
        FileNameCase{"ExtendedKeysIgnored", "a" + rig::F1 + rig::Left + "b", rig::Enter, "ab", false},
        FileNameCase{"ControlCharactersIgnored", std::string("a\x01\tb"), rig::Enter, "ab", false},
        FileNameCase{"SignsAndBlanksKept", "a b/c~1.Syx", rig::Enter, "a b/c~1.Syx", false},
        FileNameCase{"EnterAloneGivesEmpty", "", rig::Enter, "", false}),
    [](const auto& p) { return p.param.name; });

// Follows one line as it outgrows its field and shrinks back. Each comparison reads 65 columns,
// from 9 to the frame at 73: 14 of label, 49 of field, the blank column for the cursor and the
// frame itself, so text spilling over its field would be noticed.
TEST(Prompts, ReadFileNameScrollsALongLineInsideItsField) {
  Rig rig;
  rig.Run([](Talvo& t) {
    OpenWindow(t.ui, 8, 23, 73, 25, 0x20, true);
    t.p.console.Write(" Save file as ");
    ReadFileName(t.ui);
  });
  // The field runs from column 23 to 71; the window's last column, 72, takes only the cursor.
  EXPECT_EQ(rig.CursorColumn(), 23);
  // The length matters: 49 characters fill columns 23 to 71 exactly, the longest name that shows
  // without scrolling. After 48 the cursor is at 23 + 48 = 71, and after the last one at 72.
  const std::string name = "Matrix-1000 banks, the ones from the studio, 1987";
  ASSERT_EQ(name.size(), 49u);
  rig.Press(name.substr(0, 48));
  EXPECT_EQ(rig.Text(9, 24, 65), " Save file as " + name.substr(0, 48) + "  ║");
  EXPECT_EQ(rig.CursorColumn(), 71);
  rig.Press(name.substr(48));
  EXPECT_EQ(rig.Text(9, 24, 65), " Save file as " + name + " ║");
  EXPECT_EQ(rig.CursorColumn(), 72);
  // The name is now 52 characters long. The first field column goes to the « mark, leaving 48
  // columns for the end of the name, so the first 52 - 48 = 4 characters are hidden, hence
  // substr(4).
  rig.Press("-88");
  EXPECT_EQ(rig.Text(9, 24, 65), " Save file as «" + (name + "-88").substr(4) + " ║");
  EXPECT_EQ(rig.CursorColumn(), 72);
  EXPECT_EQ(rig.Attr(23, 24), 0x20);
  // Four backspaces take the 52 characters back to 48, which fit again: the mark must go and the
  // beginning of the name must come back.
  rig.Press(rig::Backspace + rig::Backspace + rig::Backspace + rig::Backspace);
  EXPECT_EQ(rig.Text(9, 24, 65), " Save file as " + name.substr(0, 48) + "  ║");
  rig.Press(rig::CtrlU);
  EXPECT_EQ(rig.Text(9, 24, 65), " Save file as " + std::string(49, ' ') + " ║");
  EXPECT_EQ(rig.CursorColumn(), 23);
  rig.Press("x" + rig::Enter);
  EXPECT_TRUE(rig.Finished());
}

// The screen is filled with a pattern first, because on a blank screen a box that failed to
// restore what it covered could go unnoticed.
TEST(Prompts, ShowMessageLayoutToneAndRestore) {
  Rig rig;
  ScreenMemory before{};
  rig.Run([&](Talvo& t) {
    PaintPattern(t.p.console);
    // The copy must be taken after the pattern is painted and before the box opens; it is what the
    // screen has to equal once a key has closed the box.
    before = t.p.console.Memory();
    ShowMessage(t.ui, "Invalid file format!", "Data not loaded.", " ");
  });
  EXPECT_EQ(rig.Text(20, 10, 1), "╔");
  EXPECT_EQ(rig.Text(60, 15, 1), "╝");
  EXPECT_EQ(rig.Text(22, 11, 20), "Invalid file format!");
  EXPECT_EQ(rig.Text(22, 12, 16), "Data not loaded.");
  EXPECT_EQ(rig.Text(22, 14, 21), "Any key to continue ►");
  EXPECT_EQ(rig.Attr(22, 11), 0x4F);
  EXPECT_TRUE(rig.CursorVisible());
  // "Any key to continue ►" fills the 21 columns 22 to 42, so the cursor waits in the column right
  // behind it.
  EXPECT_EQ(rig.CursorColumn(), 43);
  EXPECT_EQ(rig.CursorRow(), 14);
  EXPECT_EQ(rig.Tones(), (std::vector<rig::Tone>{{1000, 15}}));
  rig.Press("k");
  ASSERT_TRUE(rig.Finished());
  EXPECT_EQ(rig.GetConsole().Memory(), before);
  EXPECT_FALSE(rig.CursorVisible());
}

// An extended key arrives as two codes. If only the first were read, the second would stay in the
// keyboard buffer and answer the next prompt as if it had been typed.
TEST(Prompts, WaitAnyKeyConsumesBothCodesOfAnExtendedKey) {
  Rig rig;
  bool pending = true;
  rig.Run([&](Talvo& t) {
    WaitAnyKey(t.ui);
    pending = t.p.keyboard.KeyPressed();
  });
  rig.Press(rig::Down);
  ASSERT_TRUE(rig.Finished());
  EXPECT_FALSE(pending);
}

TEST(Prompts, AskYesNoWaitsOnTheShownAnswerAndTakesOnlyY) {
  struct Case {
    const char* name;
    std::string key;
    bool yes;
  };
  // Only the plain letter in either case means yes. The last case sends an extended key whose
  // second code equals 'Y': looking at the code without the extended flag would take it for
  // consent.
  const Case cases[] = {{"Y", "Y", true}, {"y", "y", true}, {"N", "N", false},
                        {"Enter", rig::Enter, false}, {"Esc", rig::Esc, false},
                        {"F1 whose scan code is not Y", rig::F1, false},
                        {"Y's scan code as an extended key", rig::Ext('Y'), false}};
  for (const Case& c : cases) {
    Rig rig;
    // yes starts as the wrong answer for the case, so it must really be set by the call, and
    // pending starts true so that a clean buffer has to be observed.
    bool yes = !c.yes, pending = true;
    rig.Run([&](Talvo& t) {
      OpenWindow(t.ui, 15, 12, 65, 15, 0x4F, true);
      // Positions count from 1 inside the window: its text area starts at column 16, row 13, so 5,
      // 1 is column 20, row 13. The question takes 12 columns, which puts the shown answer at 32,
      // and the cursor is set back onto it.
      yes = AskYesNo(t.ui, 5, 1, "Sure? (Y/N) ", "N");
      pending = t.p.keyboard.KeyPressed();
    });
    EXPECT_EQ(rig.Text(20, 13, 13), "Sure? (Y/N) N") << c.name;
    EXPECT_TRUE(rig.CursorVisible()) << c.name;
    EXPECT_EQ(rig.CursorColumn(), 32) << c.name;  // on the N
    EXPECT_EQ(rig.CursorRow(), 13) << c.name;
    rig.Press(c.key);
    ASSERT_TRUE(rig.Finished()) << c.name;
    EXPECT_EQ(yes, c.yes) << c.name;
    EXPECT_FALSE(pending) << c.name;
    EXPECT_FALSE(rig.CursorVisible()) << c.name;
  }
}

// Without arguments AskYesNo writes no question and leaves the cursor alone. The text area starts
// at column 6, so column 2 is 7 on the screen, and the 11 characters of "Delete it? " leave the
// cursor at 18.
TEST(Prompts, AskYesNoAfterAWrittenQuestionWaitsWhereTheCursorStands) {
  Rig rig;
  bool yes = false;
  rig.Run([&](Talvo& t) {
    OpenWindow(t.ui, 5, 19, 75, 22, 0x5F, true);
    WriteAt(t.ui, 2, 1, "Delete it? ");
    yes = AskYesNo(t.ui);
  });
  EXPECT_TRUE(rig.CursorVisible());
  EXPECT_EQ(rig.CursorColumn(), 18);
  EXPECT_EQ(rig.CursorRow(), 20);
  rig.Press("y");
  ASSERT_TRUE(rig.Finished());
  EXPECT_TRUE(yes);
}

// An unknown code is reported with its number in the text. Code 8 is the only one here with a
// third line; the other codes must leave all 48 columns of that line blank.
TEST(Prompts, ReportIoErrorTexts) {
  struct Case {
    int code;
    // line3 is a switch rather than expected text: empty asks for a blank line, while any other
    // value asks for the pattern of two figures, whose values are not fixed.
    std::string line1, line3;
  };
  const Case cases[] = {
      {106, "DOS error: Invalid numeric format.", ""},
      {7, "DOS error: Unknown error number: 7", ""},
      {2, "DOS error: Invalid file/File not found.", ""},
      {101, "DOS error: Disk write error.", ""},
      {8, "DOS error: Not enough memory.", "memory"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Run([&](Talvo& t) { ReportIoError(t.ui, c.code, "C:\\TALVO.CFG"); });
    EXPECT_EQ(rig.Text(17, 6, static_cast<int>(c.line1.size())), c.line1) << c.code;
    EXPECT_EQ(rig.Text(17, 7, 12), "C:\\TALVO.CFG");
    std::string line3 = rig.Text(17, 8, 48);
    if (c.line3.empty()) {
      EXPECT_EQ(line3, std::string(48, ' ')) << c.code;
    } else {
      // Two decimal figures, free bytes and the largest block, separated by a blank.
      EXPECT_THAT(line3, ::testing::MatchesRegex("[0-9]+ [0-9]+ *"));
    }
    EXPECT_EQ(rig.Text(17, 9, 21), "Any key to continue ►");
    EXPECT_EQ(rig.Attr(15, 5), 0x4F);
    // The error sweep, then the closing tone.
    ASSERT_EQ(rig.Tones().size(), 71u);
    EXPECT_EQ(rig.Tones().front(), (rig::Tone{3000, 2}));
    EXPECT_EQ(rig.Tones()[69], (rig::Tone{9900, 2}));
    EXPECT_EQ(rig.Tones().back(), (rig::Tone{2000, 70}));
  }
}

TEST(Prompts, ShowWorkingBlinksUntilClosed) {
  Rig rig;
  rig.Run([](Talvo& t) { ShowWorking(t.ui); });
  EXPECT_EQ(rig.Text(58, 4, 19), " ∙∙∙∙∙Working∙∙∙∙∙∙");
  // 0xCF is the frame's 0x4F with the top bit set, which is the blink bit of a text-mode
  // attribute; the colours are otherwise the same.
  EXPECT_EQ(rig.Attr(59, 4), 0xCF);
  EXPECT_EQ(rig.Attr(57, 3), 0x4F);  // the frame does not blink
}

TEST(Prompts, ShowMidiError) {
  Rig rig;
  rig.Run([](Talvo& t) { ShowMidiError(t.ui); });
  EXPECT_EQ(rig.Text(12, 13, 44), "MIDI Communications Error, please try again!");
  EXPECT_EQ(rig.Text(12, 14, 21), "Any key to continue ►");
  EXPECT_EQ(rig.Tones().back(), (rig::Tone{2000, 50}));
  // An extended key is used on purpose: it has to close the box as well as a plain key does.
  rig.Press(rig::F2);
  EXPECT_TRUE(rig.Finished());
}

// Time is taken from the fake clock, so the figures are exact: a 9 ms tone with a 10 ms pause
// after it gives 19,000 microseconds. With sound effects off neither the tone nor its pause may
// take time, so turning them off also removes the waits.
TEST(Prompts, TonesTakeTheirTimeAndNoneWhenSoundEffectsAreOff) {
  Rig rig;
  std::int64_t withSound = 0, without = 0;
  rig.Run([&](Talvo& t) {
    std::int64_t start = t.p.clock.NowMicros();
    PlayTone(t.ui, 1200, 9, 10);
    withSound = t.p.clock.NowMicros() - start;
    t.Settings.SoundEffects = false;
    start = t.p.clock.NowMicros();
    ErrorSweep(t.ui);
    PlayTone(t.ui, 800, 100, 100);
    without = t.p.clock.NowMicros() - start;
  });
  EXPECT_EQ(withSound, 19000);
  EXPECT_EQ(without, 0);
  // The recorded tone holds only its own 9 ms, not the pause, and the silenced calls must leave no
  // entry at all.
  EXPECT_EQ(rig.Tones(), (std::vector<rig::Tone>{{1200, 9}}));
}

// A paste at a text prompt is text, as if typed where the cursor is, cut to what the line
// takes; keys typed around it keep their places.
TEST(Prompts, APasteAtAPromptIsTextCutToWhatTheLineTakes) {
  struct Case {
    const char* name;
    std::string before, pasted, after;
    int maxLen;
    std::string expected;
  };
  // In the second case the paste makes the line "abcd", the backspace typed afterwards removes the
  // pasted d, and e gives ABCE, so pasted and typed characters are edited alike. The cases without
  // a closing Enter rely on the paste filling the line. The last literal is split in two because a
  // b directly after \xB0 would be read as another hex digit.
  const Case cases[] = {
      {"a file name", "", "bank2.tav", rig::Enter, 12, "BANK2.TAV"},
      {"between typed keys", "ab", "cd", rig::Backspace + "e" + rig::Enter, 8, "ABCE"},
      {"a megabyte cut to the line", "", std::string(1 << 20, 'x'), "", 8, "XXXXXXXX"},
      {"cut where the line is full", "abcdef", "ghijk", "", 8, "ABCDEFGH"},
      {"what a line takes only", "", std::string("a\x01\xB0" "b"), rig::Enter, 8, "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::string result;
    rig.Run([&](Talvo& t) {
      t.p.console.Window(42, 21, 74, 21);
      result = ReadLine(t.ui, c.maxLen);
    });
    rig.Press(c.before);
    rig.Paste(c.pasted);
    rig.Press(c.after);
    ASSERT_TRUE(rig.Finished()) << rig.Screen();
    EXPECT_EQ(result, c.expected);
    // The echo is compared too, so characters that were cut or refused must not have changed what
    // the field shows.
    EXPECT_EQ(rig.Text(42, 21, static_cast<int>(c.expected.size())), c.expected);
  }
}

// Anywhere but at a text prompt a paste is dropped whole: neither a prompt's box after the
// prompt has ended nor the main screen reads it as keys (a megabyte of "x" pasted into the
// editor opened the Matrix-1000 commands window).
TEST(Prompts, APasteIsDroppedWhereNoTextIsAskedFor) {
  {
    // The prompt has already ended with Enter when the paste arrives, and the program is waiting
    // in ReadKeystroke. It has to go on waiting, and the q typed afterwards is the first key it
    // receives.
    Rig rig;
    Keystroke after;
    rig.Run([&](Talvo& t) {
      ReadLine(t.ui, 8);
      after = ReadKeystroke(t.ui);
    });
    rig.Press("a" + rig::Enter);
    rig.Paste("xyz");
    EXPECT_FALSE(rig.Finished());
    rig.Press("q");
    ASSERT_TRUE(rig.Finished());
    EXPECT_FALSE(after.extended);
    EXPECT_EQ(after.code, 'q');
  }
  Rig rig;
  rig.Start();
  const std::string before = rig.Screen();
  rig.Paste(std::string(1 << 20, 'x'));
  // A paste with Enter and letters in it must not be read as a series of commands and answers
  // either, so the screen stays the same and the program keeps running.
  rig.Paste("q" + rig::Enter + "y");
  EXPECT_EQ(rig.Screen(), before);
  EXPECT_FALSE(rig.Finished());
  rig.Press("x");  // typed, the same key is a command as ever
  // Shows that the comparison above means something: the main screen does react to x, so it stayed
  // unchanged because the paste was dropped and not because the key has no effect there.
  EXPECT_NE(rig.Screen(), before);
}

}  // namespace
}  // namespace talvo
