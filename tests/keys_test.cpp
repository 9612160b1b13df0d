#include "platform/keys.h"

#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvo {
namespace {

using Codes = std::vector<int>;

// Everything the decoder has produced so far.
Codes Drain(KeyDecoder& d) {
  Codes out;
  while (d.HasCode()) out.push_back(d.PopCode());
  return out;
}

// The bytes arrive at once; then the time-out passes.
Codes Decode(std::string_view bytes) {
  KeyDecoder d;
  d.Feed(bytes, 1000);
  d.Poll(1000 + KeyDecoder::kEscTimeoutMs);
  return Drain(d);
}

struct SequenceCase {
  const char* terminal;
  const char* key;
  std::string bytes;
  int scanCode;
};

// What the terminals send, written out by hand from their documentation.
const SequenceCase kSequences[] = {
    {"xterm", "F1", "\x1bOP", 0x3B},
    {"xterm", "F2", "\x1bOQ", 0x3C},
    {"xterm", "F3", "\x1bOR", 0x3D},
    {"xterm", "F4", "\x1bOS", 0x3E},
    {"xterm", "F5", "\x1b[15~", 0x3F},
    {"xterm", "F6", "\x1b[17~", 0x40},
    {"xterm", "F7", "\x1b[18~", 0x41},
    {"xterm", "F8", "\x1b[19~", 0x42},
    {"xterm", "F9", "\x1b[20~", 0x43},
    {"xterm", "F10", "\x1b[21~", 0x44},
    {"xterm", "Up", "\x1b[A", 0x48},
    {"xterm", "Down", "\x1b[B", 0x50},
    {"xterm", "Right", "\x1b[C", 0x4D},
    {"xterm", "Left", "\x1b[D", 0x4B},
    {"xterm", "Home", "\x1b[H", 0x47},
    {"xterm", "End", "\x1b[F", 0x4F},
    {"xterm", "PgUp", "\x1b[5~", 0x49},
    {"xterm", "PgDn", "\x1b[6~", 0x51},
    {"xterm", "Insert", "\x1b[2~", 0x52},
    {"xterm", "Delete", "\x1b[3~", 0x53},
    {"xterm cursor-key mode", "Up", "\x1bOA", 0x48},
    {"xterm cursor-key mode", "Down", "\x1bOB", 0x50},
    {"xterm cursor-key mode", "Right", "\x1bOC", 0x4D},
    {"xterm cursor-key mode", "Left", "\x1bOD", 0x4B},
    {"xterm cursor-key mode", "Home", "\x1bOH", 0x47},
    {"xterm cursor-key mode", "End", "\x1bOF", 0x4F},
    {"xterm Ctrl", "Up", "\x1b[1;5A", 0x48},
    {"xterm Shift", "Left", "\x1b[1;2D", 0x4B},
    {"xterm Ctrl-Alt", "Home", "\x1b[1;7H", 0x47},
    {"xterm Shift", "F1", "\x1b[1;2P", 0x3B},
    {"xterm Shift", "F4", "\x1b[1;2S", 0x3E},
    {"xterm Ctrl", "F5", "\x1b[15;5~", 0x3F},
    {"xterm Shift", "PgDn", "\x1b[6;2~", 0x51},
    {"old xterm Shift", "F2", "\x1bO2Q", 0x3C},
    {"tmux/screen", "Home", "\x1b[1~", 0x47},
    {"tmux/screen", "End", "\x1b[4~", 0x4F},
    {"rxvt", "F1", "\x1b[11~", 0x3B},
    {"rxvt", "F2", "\x1b[12~", 0x3C},
    {"rxvt", "F3", "\x1b[13~", 0x3D},
    {"rxvt", "F4", "\x1b[14~", 0x3E},
    {"rxvt", "F5", "\x1b[15~", 0x3F},
    {"rxvt", "Home", "\x1b[7~", 0x47},
    {"rxvt", "End", "\x1b[8~", 0x4F},
    {"Linux console", "F1", "\x1b[[A", 0x3B},
    {"Linux console", "F2", "\x1b[[B", 0x3C},
    {"Linux console", "F3", "\x1b[[C", 0x3D},
    {"Linux console", "F4", "\x1b[[D", 0x3E},
    {"Linux console", "F5", "\x1b[[E", 0x3F},
};

TEST(KeyDecoder, EveryTerminalFormOfTheExtendedKeys) {
  for (const SequenceCase& c : kSequences) {
    SCOPED_TRACE(std::string(c.terminal) + " " + c.key);
    EXPECT_EQ(Decode(c.bytes), (Codes{0, c.scanCode}));
    // Also when the key comes between others, and when it is repeated.
    EXPECT_EQ(Decode("a" + c.bytes + c.bytes + "b"),
              (Codes{'a', 0, c.scanCode, 0, c.scanCode, 'b'}));
  }
}

TEST(KeyDecoder, EveryTerminalFormArrivingByteByByte) {
  // Slow links split sequences anywhere; each piece comes well inside the time-out.
  for (const SequenceCase& c : kSequences) {
    SCOPED_TRACE(std::string(c.terminal) + " " + c.key);
    KeyDecoder d;
    std::int64_t t = 5000;
    for (char b : c.bytes) {
      d.Feed(static_cast<std::uint8_t>(b), t);
      d.Poll(t + KeyDecoder::kEscTimeoutMs - 1);
      t += KeyDecoder::kEscTimeoutMs - 1;
    }
    EXPECT_EQ(Drain(d), (Codes{0, c.scanCode}));
  }
}

TEST(KeyDecoder, PlainKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    Codes codes;
  };
  const Case cases[] = {
      {"letters as typed", "aZ", {'a', 'Z'}},
      {"digits and signs", "1+=-", {'1', '+', '=', '-'}},
      {"Enter from CR", "\r", {0x0D}},
      {"Enter from LF", "\n", {0x0D}},
      {"Backspace from BS", "\b", {0x08}},
      {"Backspace from DEL", "\x7f", {0x08}},
      {"Ctrl-U", "\x15", {0x15}},
      {"Tab", "\t", {0x09}},
      {"Ctrl-C is a key, not an end", "\x03", {0x03}},
      {"blank", " ", {' '}},
      // NUL (Ctrl-Space) would read as the first half of an extended key.
      {"NUL is dropped", std::string("x\0y", 3), {'x', 'y'}},
      {"UTF-8 in the PC set", "\xC3\xA9\xC2\xBB\xE2\x96\x88", {0x82, 0xAF, 0xDB}},
      {"UTF-8 outside the PC set is dropped", "\xE2\x82\xAC" "a", {'a'}},
      {"a broken UTF-8 character is dropped", "\xC3" "a\xA9" "b", {'a', 'b'}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.codes) << c.name;
}

TEST(KeyDecoder, LoneEscCompletesAfterExactlyTheTimeOut) {
  KeyDecoder d;
  d.Feed(0x1B, 100);
  EXPECT_EQ(d.Deadline(), std::optional<std::int64_t>(125));
  d.Poll(100);
  d.Poll(124);
  EXPECT_FALSE(d.HasCode());
  d.Poll(125);
  EXPECT_EQ(Drain(d), (Codes{0x1B}));
  EXPECT_EQ(d.Deadline(), std::nullopt);
}

TEST(KeyDecoder, TimeOutRunsFromTheLastByte) {
  // Esc at 0, '[' at 20, 'A' at 40: each gap is inside the time-out, so it is Up.
  KeyDecoder d;
  d.Feed(0x1B, 0);
  d.Poll(20);
  d.Feed('[', 20);
  d.Poll(44);
  EXPECT_FALSE(d.HasCode());
  d.Feed('A', 44);
  EXPECT_EQ(Drain(d), (Codes{0, 0x48}));
}

TEST(KeyDecoder, BytesAfterTheTimeOutAreKeysOfTheirOwn) {
  // The user pressed Esc, then typed "[A" later: three keys, not Up.
  KeyDecoder d;
  d.Feed(0x1B, 0);
  d.Feed("[A", 25);
  EXPECT_EQ(Drain(d), (Codes{0x1B, '[', 'A'}));
}

TEST(KeyDecoder, EscFollowedAtOnceByAKey) {
  // What Alt sends, or Esc and a key arriving together: both keys, in order.
  EXPECT_EQ(Decode("\x1bx"), (Codes{0x1B, 'x'}));
  EXPECT_EQ(Decode("\x1b\r"), (Codes{0x1B, 0x0D}));
  EXPECT_EQ(Decode("\x1b\x1b"), (Codes{0x1B, 0x1B}));
  EXPECT_EQ(Decode("\x1b\x1b[B"), (Codes{0x1B, 0, 0x50}));
  // Esc and the introducer alone, once the time-out has passed.
  EXPECT_EQ(Decode("\x1b["), (Codes{0x1B, '['}));
  EXPECT_EQ(Decode("\x1bO"), (Codes{0x1B, 'O'}));
}

TEST(KeyDecoder, SecondEscStartsItsOwnTimeOut) {
  KeyDecoder d;
  d.Feed(0x1B, 0);
  d.Feed(0x1B, 10);
  EXPECT_EQ(Drain(d), (Codes{0x1B}));
  d.Poll(34);
  EXPECT_FALSE(d.HasCode());
  d.Poll(35);
  EXPECT_EQ(Drain(d), (Codes{0x1B}));
}

TEST(KeyDecoder, UnknownAndBrokenSequencesLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::string bytes;
    Codes codes;
  };
  const Case cases[] = {
      {"unknown tilde key (F12)", "\x1b[24~z", {'z'}},
      {"unknown letter key", "\x1b[Zz", {'z'}},
      {"unknown SS3 key (keypad Enter)", "\x1bOMz", {'z'}},
      {"numbered letter key", "\x1b[2Az", {'z'}},
      {"device attributes answer", "\x1b[?64;1;2cz", {'z'}},
      // (The start marker now begins a paste: see BracketedPasteIsOneEventWithItsText.)
      {"bracketed paste end marker alone", "\x1b[201~z", {'z'}},
      {"focus report", "\x1b[Iz", {'z'}},
      {"Linux console unknown", "\x1b[[Zz", {'z'}},
      {"overlong parameters", "\x1b[" + std::string(200, '1') + "~z", {'z'}},
      {"overlong parameters ending like a key", "\x1b[" + std::string(40, ';') + "1Az", {'z'}},
      {"cut short by Enter", "\x1b[1\r", {0x0D}},
      {"cut short by a new sequence", "\x1b[1\x1b[A", {0, 0x48}},
      {"cut short by UTF-8", "\x1b[1\xC3\xA9", {0x82}},
      {"cut short and timed out", "\x1b[15", {}},
      {"SS3 cut short and timed out", "\x1bO5", {}},
      {"Linux console cut short", "\x1b[[", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.codes) << c.name;
}

TEST(KeyDecoder, ExtendedKeyHalvesAreCountedAndPoppedInOrder) {
  KeyDecoder d;
  EXPECT_EQ(d.PopCode(), 0);  // empty
  d.Feed("\x1bOPq", 0);
  EXPECT_EQ(d.CodeCount(), 3u);
  EXPECT_EQ(d.PopCode(), 0);
  EXPECT_TRUE(d.HasCode());
  EXPECT_EQ(d.PopCode(), 0x3B);
  EXPECT_EQ(d.PopCode(), 'q');
  EXPECT_FALSE(d.HasCode());
}

using Reply = TerminalReply;
using Kind = TerminalReply::Kind;

std::vector<Reply> DrainReplies(KeyDecoder& d) {
  std::vector<Reply> out;
  while (auto r = d.PopReply()) out.push_back(*r);
  return out;
}

struct ReplyCase {
  const char* name;
  std::string bytes;
  Reply reply;
};

// What terminals answer, written out from their documentation.
const ReplyCase kReplies[] = {
    {"kitty graphics OK", "\x1b_Gi=31;OK\x1b\\", {Kind::kApc, "Gi=31;OK"}},
    {"kitty graphics error", "\x1b_Gi=31;ENOENT:no such image\x1b\\",
     {Kind::kApc, "Gi=31;ENOENT:no such image"}},
    {"APC with 8-bit ST", "\x1b_Gi=1;OK\x9c", {Kind::kApc, "Gi=1;OK"}},
    {"DCS (XTGETTCAP answer)", "\x1bP1+r544e=787465726d\x1b\\", {Kind::kDcs, "1+r544e=787465726d"}},
    {"BEL does not end a DCS", "\x1bPab\x07" "cd\x1b\\", {Kind::kDcs, "abcd"}},
    {"DCS with 8-bit ST", "\x1bP>|xterm(388)\x9c", {Kind::kDcs, ">|xterm(388)"}},
    {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07", {Kind::kOsc, "11;rgb:0000/0000/0000"}},
    {"OSC ended by ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", {Kind::kOsc, "10;rgb:ffff/ffff/ffff"}},
    // 9Ch inside a UTF-8 character (U+011C) is part of the title, not its end.
    {"OSC title with UTF-8", "\x1b]l\xC4\x9C\x1b\\", {Kind::kOsc, "l\xC4\x9C"}},
    {"DA1 xterm", "\x1b[?64;1;2;4;6;9;15;16;17;18;21;22;28c",
     {Kind::kDeviceAttributes, "?64;1;2;4;6;9;15;16;17;18;21;22;28"}},
    {"DA1 VT100", "\x1b[?1;2c", {Kind::kDeviceAttributes, "?1;2"}},
    {"window size in pixels", "\x1b[4;600;800t", {Kind::kWindowReport, "4;600;800"}},
    {"cell size in pixels", "\x1b[6;16;8t", {Kind::kWindowReport, "6;16;8"}},
    {"text area in cells", "\x1b[8;25;80t", {Kind::kWindowReport, "8;25;80"}},
};

TEST(KeyDecoder, RepliesArriveWholeAndKeysAroundThemUnchanged) {
  for (const ReplyCase& c : kReplies) {
    SCOPED_TRACE(c.name);
    {
      KeyDecoder d;
      d.Feed(c.bytes, 0);
      d.Poll(KeyDecoder::kEscTimeoutMs);
      EXPECT_EQ(Drain(d), Codes{});
      EXPECT_EQ(DrainReplies(d), std::vector<Reply>{c.reply});
    }
    {
      // Between keys of every kind, twice.
      KeyDecoder d;
      d.Feed("a\x1b[A" + c.bytes + "\x1bOP" + c.bytes + "\xC3\xA9\r", 0);
      d.Poll(KeyDecoder::kEscTimeoutMs);
      EXPECT_EQ(Drain(d), (Codes{'a', 0, 0x48, 0, 0x3B, 0x82, 0x0D}));
      EXPECT_EQ(DrainReplies(d), (std::vector<Reply>{c.reply, c.reply}));
    }
    {
      // A byte at a time, each inside the time-out.
      KeyDecoder d;
      std::int64_t t = 0;
      for (char b : "x" + c.bytes + "y") {
        d.Feed(static_cast<std::uint8_t>(b), t);
        t += KeyDecoder::kEscTimeoutMs - 1;
        d.Poll(t);
      }
      EXPECT_EQ(Drain(d), (Codes{'x', 'y'}));
      EXPECT_EQ(DrainReplies(d), std::vector<Reply>{c.reply});
    }
  }
}

TEST(KeyDecoder, CutAndFalseRepliesBecomeNoKeysAndNoReplies) {
  struct Case {
    const char* name;
    std::string bytes;
    Codes codes;
  };
  const Case cases[] = {
      // Alt-P, Alt-_ and Alt-] send what begins a string; alone they are two keys, as before.
      {"Alt-P", "\x1bP", {0x1B, 'P'}},
      {"Alt-_", "\x1b_", {0x1B, '_'}},
      {"Alt-]", "\x1b]", {0x1B, ']'}},
      {"string cut short and timed out", "\x1b_Gi=31;O", {}},
      {"string cut by a key sequence", "\x1b_Gi=31\x1b[Az", {0, 0x48, 'z'}},
      {"string cut by Esc and a letter", "\x1bPabc\x1bxz", {0x1B, 'x', 'z'}},
      {"string abandoned by CAN", "\x1b]0;t\x18z", {'z'}},
      {"SOS is read and dropped", "\x1bXhello\x1b\\z", {'z'}},
      {"PM is read and dropped", "\x1b^hello\x1b\\z", {'z'}},
      {"window report of another kind", "\x1b[3;10;20tz", {'z'}},
      {"window report with two numbers", "\x1b[8;25tz", {'z'}},
      {"window report with four numbers", "\x1b[8;25;80;1tz", {'z'}},
      {"DA1 without numbers", "\x1b[?cz", {'z'}},
      {"DA2 is no DA1", "\x1b[>1;10;0cz", {'z'}},
      {"overlong DA1", "\x1b[?" + std::string(300, '1') + "cz", {'z'}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    d.Feed(c.bytes, 0);
    d.Poll(KeyDecoder::kEscTimeoutMs);
    EXPECT_EQ(Drain(d), c.codes) << c.name;
    EXPECT_FALSE(d.HasReply()) << c.name;
  }
  // The body of an overlong string is dropped, and what follows it is read as ever.
  KeyDecoder d;
  d.Feed("\x1b_" + std::string(KeyDecoder::kMaxStringBytes + 10, 'A') + "\x1b\\q", 0);
  EXPECT_EQ(Drain(d), (Codes{'q'}));
  EXPECT_FALSE(d.HasReply());
}

TEST(KeyDecoder, RepliesNobodyTakesAreBounded) {
  KeyDecoder d;
  for (std::size_t i = 0; i < KeyDecoder::kMaxReplies + 5; ++i)
    d.Feed("\x1b]" + std::to_string(i) + "\x07", 0);
  std::vector<Reply> r = DrainReplies(d);
  ASSERT_EQ(r.size(), KeyDecoder::kMaxReplies);
  EXPECT_EQ(r.front().body, "5");  // the oldest went first
  EXPECT_EQ(r.back().body, std::to_string(KeyDecoder::kMaxReplies + 4));
}

// A bracketed paste is one event, the codes 0 and Pasted with its text beside them, whatever
// the text holds: pasted sequences are no keys, and the keys around the paste stay as typed.
TEST(KeyDecoder, BracketedPasteIsOneEventWithItsText) {
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  struct Case {
    const char* name;
    std::string bytes;
    Codes codes;
    std::string text;
  };
  const Case cases[] = {
      {"plain text", "a" + start + "hello" + end + "b", {'a', 0, scan::Pasted, 'b'}, "hello"},
      {"keys inside are text", start + "x\x1b[Ay\x1bOP\x1b" + end, {0, scan::Pasted}, "x[AyOP"},
      {"line breaks and tabs go", start + "one\r\ntwo\tthree\n" + end, {0, scan::Pasted},
       "onetwothree"},
      {"a false end is text", start + "a\x1b[201x\x1b[20b" + end, {0, scan::Pasted}, "a[201x[20b"},
      {"UTF-8 into the PC set", start + "\xC3\xA9\xC2\xBB\xE4\xB8\x80z" + end,
       {0, scan::Pasted}, "\x82\xAFz"},  // é, », a character the PC set lacks
      {"no pictures at control codes", start + "a\xE2\x98\xBA\xE2\x86\x92" "b" + end,
       {0, scan::Pasted}, "ab"},  // ☺ (01h), → (1Ah)
      {"an empty paste", start + end + "q", {0, scan::Pasted, 'q'}, ""},
      {"an end without a start is nothing", end + "q", {'q'}, ""},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    d.Feed(c.bytes, 0);
    d.Poll(KeyDecoder::kEscTimeoutMs);
    EXPECT_EQ(Drain(d), c.codes) << c.name;
    EXPECT_EQ(d.PopPaste(), c.text) << c.name;
    EXPECT_FALSE(d.HasPaste()) << c.name;
    // Byte by byte, each a moment after the last, as a slow terminal sends it.
    KeyDecoder slow;
    std::int64_t t = 0;
    for (char b : c.bytes) slow.Feed(static_cast<std::uint8_t>(b), t += 20);
    slow.Poll(t + KeyDecoder::kEscTimeoutMs);
    EXPECT_EQ(Drain(slow), c.codes) << c.name;
    EXPECT_EQ(slow.PopPaste(), c.text) << c.name;
  }
}

TEST(KeyDecoder, AHugePasteIsCutAndANeverEndingOneEnds) {
  KeyDecoder d;
  d.Feed("\x1b[200~", 0);
  const std::string chunk(64 * 1024, 'x');
  for (int i = 0; i < 16; ++i) d.Feed(chunk, i);  // a megabyte of "x"
  d.Feed("\x1b[201~", 20);
  EXPECT_EQ(Drain(d), (Codes{0, scan::Pasted}));
  EXPECT_EQ(d.PopPaste(), std::string(Keyboard::kMaxPasteBytes, 'x'));
  // No end marker: the paste waits no longer than its time-out, then what came is the paste
  // and the keyboard is the user's again.
  d.Feed("\x1b[200~abc", 100);
  EXPECT_EQ(d.Deadline(), std::optional<std::int64_t>(100 + KeyDecoder::kPasteTimeoutMs));
  d.Poll(100 + KeyDecoder::kPasteTimeoutMs - 1);
  EXPECT_FALSE(d.HasCode());
  d.Feed("q", 100 + KeyDecoder::kPasteTimeoutMs);
  EXPECT_EQ(Drain(d), (Codes{0, scan::Pasted, 'q'}));
  EXPECT_EQ(d.PopPaste(), "abc");
  // Pastes nobody takes are bounded in number too.
  for (std::size_t i = 0; i < KeyDecoder::kMaxPastes + 3; ++i) d.Feed("\x1b[200~p\x1b[201~", 200);
  EXPECT_EQ(Drain(d).size(), 2 * KeyDecoder::kMaxPastes);
}

}  // namespace
}  // namespace talvo
