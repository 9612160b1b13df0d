// Note audition and its setup box, and the Matrix-1000 commands menu.
#include <gtest/gtest.h>

#include "midi/audition.h"
#include "midi/matrix1000_commands.h"
#include "midi/messages.h"
#include "midi/receive.h"
#include "midi_test_support.h"

namespace talvo {
namespace {

using miditest::Bytes;
using miditest::Link;
using miditest::SimOptions;
using rig::Rig;

// Both ends are included. A note is a note-on followed by a note-on with velocity 0, which ends
// it, so 60 to 84 gives 25 notes and 50 messages.
std::vector<Bytes> NoteRun(int first, int last, int velocity) {
  std::vector<Bytes> out;
  for (int n = first; n <= last; ++n) {
    out.push_back({0x90, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(velocity)});
    out.push_back({0x90, static_cast<std::uint8_t>(n), 0x00});
  }
  return out;
}

TEST(Audition, RunsTwoOctavesUpOrToTheTop) {
  struct Case {
    int first, last;
  };
  // From 60 the run climbs 24 semitones to 84. From 120 it would reach 144, so it stops at 127,
  // the highest MIDI note.
  for (const Case c : {Case{60, 84}, Case{120, 127}}) {
    SCOPED_TRACE(c.first);
    Rig rig(SimOptions(sim::Model::Matrix1000));
    std::int64_t elapsed = 0;
    rig.Run([&](Talvo& t) {
      t.midi.AuditionNote = c.first;
      const std::int64_t t0 = t.p.clock.NowMicros();
      PlayAudition(t);
      elapsed = t.p.clock.NowMicros() - t0;
    });
    ASSERT_TRUE(rig.Finished());
    EXPECT_EQ(Link(rig).wire.SentMessages(), NoteRun(c.first, c.last, 90));
    // One 0xD0 command is expected per message, so two per note. The parentheses matter: they
    // build that many copies of 0xD0, where braces would make a list of two bytes.
    EXPECT_EQ(Link(rig).wire.Commands(), Bytes(2 * (c.last - c.first + 1), 0xD0));
    // The default duration is 250 ms, so the 25 notes from 60 take at least 6.25 seconds on the
    // program's clock.
    EXPECT_GE(elapsed, 250'000 * (c.last - c.first + 1));  // each note lasts its duration
    EXPECT_EQ(Link(rig).synth.Stats().Notes, c.last - c.first + 1);
  }
}

TEST(Audition, AKeyStopsTheRunAndIsSwallowed) {
  Rig rig(SimOptions(sim::Model::Matrix1000));
  // Starts as true, so the test fails if the body never gets to read the keyboard.
  bool keyLeft = true;
  std::string box;
  rig.Run([&](Talvo& t) {
    // The key is already waiting when the run starts. The first note is still played and ended
    // properly, so no note is left hanging.
    dynamic_cast<rig::ScriptedKeyboard&>(t.p.keyboard).Push(rig::Esc);
    PlayAudition(t);
    keyLeft = t.p.keyboard.KeyPressed();
  });
  ASSERT_TRUE(rig.Finished());
  EXPECT_EQ(Link(rig).wire.SentMessages(), NoteRun(60, 60, 90));
  EXPECT_FALSE(keyLeft);
  EXPECT_EQ(rig.Text(28, 12, 13), "             ");  // the box is closed
}

TEST(Audition, BoxWhileItPlays) {
  Rig rig(SimOptions(sim::Model::Matrix1000));
  std::string title, hint;
  std::uint8_t attr = 0;
  rig.Run([&](Talvo& t) {
    // Starting at the top note makes the run a single note, which keeps the test short.
    t.midi.AuditionNote = 127;
    // Reads the box from inside the run, as the note sounds.
    t.p.clock.OnWait = [&] {
      title = rig.Text(28, 12, 13);
      hint = rig.Text(28, 13, 21);
      attr = rig.Attr(28, 12);
    };
    PlayAudition(t);
    // The hook holds references to this test's locals, so it is removed before later waits could
    // overwrite what was read.
    t.p.clock.OnWait = nullptr;
  });
  EXPECT_EQ(title, "Note Audition");
  EXPECT_EQ(hint, "Press any key to stop");
  EXPECT_EQ(attr, 0x5E);
}

TEST(AuditionSetup, ShowsAndClampsTheThreeSettings) {
  Rig rig(SimOptions(sim::Model::Matrix1000));
  rig.Run(AuditionSetup);
  EXPECT_EQ(rig.Text(48, 14, 19), "Note Audition Setup");
  // The octave shown is the note number divided by 12: 60 gives C 5, and 127 = 10 × 12 + 7 gives G
  // 10.
  EXPECT_EQ(rig.Text(48, 16, 15), "Note       C  5");
  // 0x1F marks the selected line and 0x07 the others; the checks below follow the selection by
  // this attribute alone.
  EXPECT_EQ(rig.Attr(48, 16), 0x1F);
  EXPECT_EQ(rig.Text(48, 17, 15), "Velocity     90");
  EXPECT_EQ(rig.Attr(48, 17), 0x07);
  EXPECT_EQ(rig.Text(48, 18, 15), "Duration    250");
  EXPECT_EQ(rig.Text(48, 21, 10), "L - Listen");
  rig.Press(std::string(67, '+'));  // note 60 + 67 -> 127
  EXPECT_EQ(rig.Text(48, 16, 15), "Note       G 10");
  // '=' raises the value just as '+' does. Thirty presses cover the 37 steps from 90, so velocity
  // moves by more than 1 a press, and the surplus presses stop at 127.
  rig.Press(rig::Down + std::string(30, '='));  // velocity to the top
  EXPECT_EQ(rig.Text(48, 17, 15), "Velocity    127");
  // PgDn jumps to the last line. The surplus presses leave the duration at its lower limit of 10
  // and do not wrap.
  rig.Press(rig::PgDn + std::string(30, '-'));  // duration to the bottom
  EXPECT_EQ(rig.Text(48, 18, 15), "Duration     10");
  EXPECT_EQ(rig.Attr(48, 18), 0x1F);
  rig.Press(rig::End);  // from the last line to the first
  EXPECT_EQ(rig.Attr(48, 16), 0x1F);
  rig.Press(rig::Up);  // and back round to the last
  EXPECT_EQ(rig.Attr(48, 18), 0x1F);
  rig.Press("l");
  // Listening uses the values as they now stand, and from note 127 the run is one note long.
  EXPECT_EQ(Link(rig).wire.SentMessages(), NoteRun(127, 127, 127));
  rig.Press(rig::Esc);
  EXPECT_TRUE(rig.Finished());
  // The settings live in the program's state, so they outlast the box.
  EXPECT_EQ(rig.State().midi.AuditionNote, 127);
  EXPECT_EQ(rig.State().midi.AuditionDuration, 10);
}

TEST(Matrix1000Commands, SendsItsThreeMessages) {
  Rig rig(SimOptions(sim::Model::Matrix1000));
  rig.Run(Matrix1000Commands);
  EXPECT_EQ(rig.Text(15, 10, 20), "Matrix-1000 Commands");
  EXPECT_EQ(rig.Text(15, 12, 17), "S∙Set Bank & Lock");
  EXPECT_EQ(rig.Attr(15, 12), 0x6F);
  // The 33 columns start at 35, so the digit is in column 66 and the marker of the selected line
  // in 67. The attribute checks below address these two cells.
  EXPECT_EQ(rig.Text(35, 12, 33), "                   Bank Number 0«");
  EXPECT_EQ(rig.Text(35, 13, 33), "Total Number of Units in Group 2 ");
  EXPECT_EQ(rig.Text(35, 14, 33), "    Unit Number (Master/Slave) 0 ");
  EXPECT_EQ(rig.Attr(66, 12), 0x1E);
  EXPECT_EQ(rig.Attr(67, 12), 0x6E);
  EXPECT_EQ(rig.Attr(66, 13), 0x0E);
  rig.Press(std::string(7, '+') + "S");
  rig.Press(rig::Down + "-");  // units 2 wraps to 6
  EXPECT_EQ(rig.Text(66, 13, 2), "6«");
  EXPECT_EQ(rig.Text(67, 12, 1), " ");  // one marker only
  // Two presses take the units from 6 to 4. Right moves on to the unit number, which wraps from 0
  // to 5 and then falls to 3. G sends both values, and the lower-case u unlocks.
  rig.Press("--" + rig::Right + "---" + "G" + "u");
  const std::vector<Bytes> sent = Link(rig).wire.SentMessages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (Bytes{0xF0, 0x10, 0x06, 0x0A, 0x07, 0xF7}));
  EXPECT_EQ(sent[1], (Bytes{0xF0, 0x10, 0x06, 0x07, 0x04, 0x03, 0xF7}));
  EXPECT_EQ(sent[2], (Bytes{0xF0, 0x10, 0x06, 0x0C, 0xF7}));
  // Unlocking does not change the bank, so the 7 sent first is still selected.
  EXPECT_EQ(Link(rig).synth.Bank(), 7);
  EXPECT_FALSE(Link(rig).synth.BankLocked());
  // One tone of the same pitch and length sounds for each message sent.
  EXPECT_EQ(rig.Tones(), (std::vector<rig::Tone>{{4000, 5}, {4000, 5}, {4000, 5}}));
  rig.Press(rig::Esc);
  EXPECT_TRUE(rig.Finished());
}

TEST(Matrix1000Commands, OpensWithTheStartValuesEveryTime) {
  Rig rig(SimOptions(sim::Model::Matrix1000));
  // The second call opens the menu again as soon as Esc closes the first, so one key string can
  // change the values and then show whether they were kept.
  rig.Run([](Talvo& t) {
    Matrix1000Commands(t);
    Matrix1000Commands(t);
  });
  rig.Press("+++" + rig::Down + "+" + rig::Esc);
  EXPECT_EQ(rig.Text(66, 12, 1), "0");
  EXPECT_EQ(rig.Text(66, 13, 1), "2");
  EXPECT_EQ(rig.Text(67, 12, 1), "«");
  rig.Press(rig::Esc);
  EXPECT_TRUE(rig.Finished());
}

// The one-line menus of the transfers: each item's key in the key colour, the rest of the line
// in the menu's, and Esc closing the menu without a byte on the wire.
TEST(MidiMenus, ItemLinesShowEachKeyInTheKeyColour) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; they only fill
    // in the extra arguments of the receive menus.
    void (*open)(Talvo&);
    int row;
    const char* text;
    // The runs list columns counted from 1 with their attribute, covering all 80. In the first
    // case "17:3F" is the P of "(P)atches", and 18-27 are the ten characters up to the next key.
    const char* runs;
  };
  const Case cases[] = {
      {"send", SendMenu, 15, "Send:  (P)atches, (S)plits, (M)aster, (A)ll Patches & Splits",
       "1-6:07 7-16:30 17:3F 18-27:30 28:3F 29-37:30 38:3F 39-47:30 48:3F 49-73:30 74-80:07"},
      {"Matrix-6", [](Talvo& t) { Matrix6ReceiveMenu(t, false, {}); }, 8,
       " Matrix-6(R) : (P)atch, (S)plit, (M)aster, (A)ll",
       "1-5:07 6-22:30 23:3F 24-31:30 32:3F 33-40:30 41:3F 42-50:30 51:3F 52-60:30 61-80:07"},
      {"Matrix-1000", [](Talvo& t) { Matrix1000ReceiveMenu(t, false, {}); }, 8,
       " Matrix-1000 : (P)atch, (M)aster, (A)ll",
       "1-5:07 6-22:30 23:3F 24-31:30 32:3F 33-41:30 42:3F 43-60:30 61-80:07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(SimOptions(sim::Model::Matrix1000));
    rig.Run([&](Talvo& t) {
      t.library.LibraryName = "MINE.TAV";
      c.open(t);
    });
    // The text may start at any column here; the runs below pin its exact place.
    EXPECT_NE(rig.Row(c.row).find(c.text), std::string::npos) << rig.Screen();
    EXPECT_EQ(rig.AttrRuns(c.row), c.runs);
    rig.Press(rig::Esc);
    ASSERT_TRUE(rig.Finished());
    EXPECT_TRUE(Link(rig).wire.Bytes().empty());
  }
}

}  // namespace
}  // namespace talvo
