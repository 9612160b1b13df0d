// Every outgoing message byte for byte with its announcement, Send Patch, and the Send menu:
// slot order, one announcement a dump, empty slots skipped, and pacing an instrument keeps up
// with.
#include "midi/messages.h"

#include <gtest/gtest.h>

#include <functional>

#include "midi_test_support.h"
#include "midi/channel.h"

namespace talvo {
namespace {

using miditest::Bytes;
using miditest::Link;
using miditest::SimOptions;
using rig::Rig;

// Each case gets its own Rig, and the expected bytes hold everything written to the interface: the
// command byte that announces the message (0xDF or 0xD0) and then the message. Channels count from
// zero, so ChangeChannel(t, 9) for channel 10 turns 0xC0 into 0xC9 and 0x90 into 0x99. A note off
// travels as a note on with velocity 0, so its status byte is 0x90 as well.
TEST(MidiMessages, EveryMessageOnTheWireWithItsAnnouncement) {
  struct Case {
    const char* name;
    std::function<void(Talvo&)> send;
    Bytes wire;
  };
  const Case cases[] = {
      {"patch mode", SendPatchModeSelect, {0xDF, 0xF0, 0x10, 0x02, 0x0D, 0x01, 0xF7}},
      {"split mode", SendSplitModeSelect, {0xDF, 0xF0, 0x10, 0x02, 0x0D, 0x02, 0xF7}},
      {"request patch 7", [](Talvo& t) { SendDumpRequest(t, 1, 7); },
       {0xDF, 0xF0, 0x10, 0x06, 0x04, 0x01, 0x07, 0xF7}},
      {"request split 12", [](Talvo& t) { SendDumpRequest(t, 2, 12); },
       {0xDF, 0xF0, 0x10, 0x06, 0x04, 0x02, 0x0C, 0xF7}},
      {"request everything", [](Talvo& t) { SendDumpRequest(t, 0, 0); },
       {0xDF, 0xF0, 0x10, 0x06, 0x04, 0x00, 0x00, 0xF7}},
      {"bank 7 and lock", [](Talvo& t) { SendBankSelectLock(t, 7); },
       {0xDF, 0xF0, 0x10, 0x06, 0x0A, 0x07, 0xF7}},
      {"unlock", SendBankUnlock, {0xDF, 0xF0, 0x10, 0x06, 0x0C, 0xF7}},
      {"group 4 units, unit 3", [](Talvo& t) { SendGroupModeSet(t, 4, 3); },
       {0xDF, 0xF0, 0x10, 0x06, 0x07, 0x04, 0x03, 0xF7}},
      {"tune request", SendTuneRequest, {0xDF, 0xF6, 0xF7}},
      {"program 42 on channel 10", [](Talvo& t) { ChangeChannel(t, 9); SendProgramChange(t, 42); },
       {0xD0, 0xC9, 0x2A}},
      {"note on 60/90 on channel 10", [](Talvo& t) { ChangeChannel(t, 9); SendNoteOn(t, 60, 90); },
       {0xD0, 0x99, 0x3C, 0x5A}},
      {"note off 60", [](Talvo& t) { SendNoteOff(t, 60); }, {0xD0, 0x90, 0x3C, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A rig shared between cases would carry ChangeChannel's setting over: the note off case
    // expects 0x90, which is the channel a fresh program starts on.
    Rig rig(SimOptions(sim::Model::Matrix1000));
    rig.Run([&](Talvo& t) { c.send(t); });
    EXPECT_EQ(Link(rig).wire.Bytes(), c.wire) << HexBytes(Link(rig).wire.Bytes());
    EXPECT_EQ(rig.State().midi.MidiErrorCount, 0);
  }
}

// Only the count and the two ends of the sweep are pinned. They fit even steps of 100: (10000 -
// 3100) / 100 + 1 = 70 tones.
TEST(MidiMessages, TuneRequestThenTheFallingSweep) {
  Rig rig(SimOptions(sim::Model::Matrix1000));
  rig.Run(SendTuneRequest);
  const auto& tones = rig.Tones();
  ASSERT_EQ(tones.size(), 70u);
  EXPECT_EQ(tones.front(), (rig::Tone{10000, 2}));
  EXPECT_EQ(tones.back(), (rig::Tone{3100, 2}));
}

// The messages go out in one run and the synth is read afterwards, so this checks that the
// simulated instrument understood them, where the table above checks bytes alone. Mode() is 2
// because that is the mode byte SendSplitModeSelect puts before F7.
TEST(MidiMessages, TheInstrumentFollowsWhatIsSent) {
  Rig rig(SimOptions(sim::Model::Matrix1000));
  rig.Run([](Talvo& t) {
    SendBankSelectLock(t, 1);
    SendProgramChange(t, 42);
    SendGroupModeSet(t, 4, 3);
    SendSplitModeSelect(t);
  });
  const sim::MatrixSimulator& synth = Link(rig).synth;
  EXPECT_EQ(synth.Bank(), 1);
  EXPECT_TRUE(synth.BankLocked());
  EXPECT_EQ(synth.Program(), 42);
  EXPECT_EQ(synth.GroupUnits(), 4);
  EXPECT_EQ(synth.GroupUnit(), 3);
  EXPECT_EQ(synth.Mode(), 2);
}

// The buffer is copied in without setting PatchBufferSlot, so the place the synth files the patch
// under can come only from the dump itself: byte 4, the number after F0 10 06 01, which is 12
// here.
TEST(MidiMessages, SendPatchSendsTheBufferAsItStands) {
  Rig rig(SimOptions(sim::Model::Matrix6));
  const Bytes patch = miditest::LibraryPatch(12);
  rig.Run([&](Talvo& t) {
    std::copy(patch.begin(), patch.end(), t.library.PatchBuffer.begin());
    SendPatch(t);
  });
  Bytes expected{0xDF};
  expected.insert(expected.end(), patch.begin(), patch.end());
  EXPECT_EQ(Link(rig).wire.Bytes(), expected);
  EXPECT_EQ(Link(rig).synth.Patch(12), patch);  // filed under its number byte
  EXPECT_EQ(rig.Tones(), (std::vector<rig::Tone>{{200, 200}}));
}

// A slot that holds no SysEx message stays off the wire: raw bytes there would be taken for
// notes and controllers by whatever listens. Only the boxed report and its sweep follow.
TEST(MidiMessages, SendPatchKeepsABufferThatIsNoSysExOffTheWire) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
  };
  // The three cases break different rules of a SysEx message: it must start with F0, it must end
  // with F7, and the bytes between must stay below 0x80. Index 100 falls well inside the nibble
  // data, which starts at index 5.
  const Case cases[] = {
      {"zero-filled", [](Bytes& d) { std::fill(d.begin(), d.end(), 0); }},
      {"no F7", [](Bytes& d) { d.back() = 0x00; }},
      {"status byte inside", [](Bytes& d) { d[100] = 0x90; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(SimOptions(sim::Model::Matrix6));
    Bytes patch = miditest::LibraryPatch(12);
    c.spoil(patch);
    rig.Run([&](Talvo& t) {
      std::copy(patch.begin(), patch.end(), t.library.PatchBuffer.begin());
      // The slot has to be set apart from the buffer because the report names it. In the
      // zero-filled case the dump's own number byte is 0, yet the screen must still say Patch 12.
      t.library.PatchBufferSlot = 12;
      SendPatch(t);
    });
    // Bytes() holds the interface commands too, so an empty wire also means that no 0xDF
    // announcement went out for a message that never followed.
    EXPECT_TRUE(Link(rig).wire.Bytes().empty());
    EXPECT_NE(rig.Screen().find("Patch 12 not sent:"), std::string::npos) << rig.Screen();
    rig.Press(rig::Enter);
  }
}

// Runs the Send menu over a library bank and answers it with `choice`.
struct SendMenuRun {
  // Run returns while the menu is waiting for a key, which lets the constructor look at the screen
  // first and answer afterwards. Callers pass keys as one string, and the rig stays a member so
  // that a test can press more keys or read the wire later.
  SendMenuRun(sim::Model model, const BankImage& bank, const std::string& choice)
      : rig(SimOptions(model)) {
    rig.Run([bank](Talvo& t) {
      t.library.EditBank = bank;
      SendMenu(t);
    });
    // Read before the choice is pressed, since the screen may change after it. The prompt is
    // exactly 60 characters from column 9, and column 17 is its ninth character, the P inside the
    // first brackets.
    menuRow = rig.Text(9, 15, 60);
    menuAttrP = rig.Attr(17, 15);
    rig.Press(choice);
  }
  std::vector<Bytes> Messages() { return Link(rig).wire.SentMessages(); }
  Rig rig;
  std::string menuRow;
  std::uint8_t menuAttrP = 0;
};

TEST(MidiMessages, SendMenuShowsItsChoices) {
  SendMenuRun run(sim::Model::Matrix1000, BankImage{}, rig::Esc);
  EXPECT_EQ(run.menuRow,
            "Send:  (P)atches, (S)plits, (M)aster, (A)ll Patches & Splits");
  EXPECT_EQ(run.menuAttrP, 0x3F);
  EXPECT_TRUE(run.Messages().empty());
  EXPECT_EQ(run.rig.Tones(), (std::vector<rig::Tone>{{200, 200}}));  // the same as any choice
}

// Besides the order, this pins that a lower-case key works, that a whole bank ends with one tone
// and not one per patch, and that a Matrix-6 files dumps unchanged, so the stored patch can be
// compared with the sent bytes directly.
TEST(MidiMessages, SendMenuPatchesAreStoredByTheInstrumentInSlotOrder) {
  const BankImage bank = miditest::LibraryBank();
  SendMenuRun run(sim::Model::Matrix6, bank, "p");
  const auto messages = run.Messages();
  ASSERT_EQ(messages.size(), 100u);
  for (int n = 0; n < 100; ++n) {
    EXPECT_EQ(messages[n], miditest::Slice(bank, PatchOffset(n), kPatchDumpSize)) << n;
    EXPECT_EQ(Link(run.rig).synth.Patch(n), messages[n]) << n;
  }
  Bytes announcements;
  for (std::uint8_t c : Link(run.rig).wire.Commands()) announcements.push_back(c);
  EXPECT_EQ(announcements, Bytes(100, 0xDF));
  EXPECT_EQ(Link(run.rig).synth.Stats().Lost, 0);
  EXPECT_EQ(run.rig.Tones(), (std::vector<rig::Tone>{{200, 200}}));
}

TEST(MidiMessages, SendMenuNeverOutrunsTheWireAndPausesAfterEachDump) {
  const BankImage bank = miditest::LibraryBank();
  SendMenuRun run(sim::Model::Matrix6, bank, "A");
  const std::vector<WireEvent> sent = miditest::SentEvents(Link(run.rig).wire);
  ASSERT_EQ(sent.size(), 100 * kPatchDumpSize + 50 * kSplitDumpSize);
  int pauses = 0;
  // Starting at 1 leaves the first dump's F0 out, as nothing comes before it: 100 patches and 50
  // splits make 150 dumps but 149 pauses. F0 can mark a dump's start because data bytes are
  // nibbles and the checksum is masked to seven bits.
  for (std::size_t i = 1; i < sent.size(); ++i) {
    const std::int64_t gap = sent[i].micros - sent[i - 1].micros;
    // ASSERT stops at the first byte sent too early, so one pacing error does not print thousands
    // of failures.
    ASSERT_GE(gap, kMidiByteMicros) << "byte " << i;
    if (sent[i].byte == 0xF0) {
      // From the end of one dump to the end of the next one's first byte.
      EXPECT_GE(gap - kMidiByteMicros, 20000) << "before byte " << i;
      ++pauses;
    }
  }
  EXPECT_EQ(pauses, 149);
  // A Matrix-6 needs 20 ms to file each dump: it lost none.
  EXPECT_EQ(Link(run.rig).synth.Stats().Stored, 150);
  EXPECT_EQ(Link(run.rig).synth.Stats().Lost, 0);
  for (int n = 0; n < 50; ++n)
    EXPECT_EQ(Link(run.rig).synth.Split(n), miditest::Slice(bank, SplitOffset(n), kSplitDumpSize));
}

TEST(MidiMessages, SendMenuSkipsSlotsThatHoldNoDump) {
  BankImage bank = miditest::LibraryBank();
  // Clearing the first byte, where F0 stood, is enough to make a slot count as empty, although the
  // rest of its dump is still there.
  for (int n : {0, 7, 99}) bank[PatchOffset(n)] = 0;
  for (int n = 0; n < 50; ++n) bank[SplitOffset(n)] = 0;
  SendMenuRun patches(sim::Model::Matrix6, bank, "P");
  const auto messages = patches.Messages();
  ASSERT_EQ(messages.size(), 97u);
  EXPECT_EQ(messages[0][4], 1);
  // With 0 and 7 gone, patches 1 to 6 take indexes 0 to 5, so index 6 must hold patch 8. Byte 4 of
  // a dump is its number, which shows that the skipped patches leave the others' numbers alone.
  EXPECT_EQ(messages[6][4], 8);
  SendMenuRun splits(sim::Model::Matrix6, bank, "s");
  EXPECT_TRUE(splits.Messages().empty());
  EXPECT_TRUE(Link(splits.rig).wire.Commands().empty());
}

// A dump is five header bytes, two nibbles per data byte, a checksum and F7. The Matrix-6 master
// is therefore 5 + 2 * 236 + 2 = 479 bytes and the Matrix-1000 one 5 + 2 * 172 + 2 = 351, both
// kept at kMasterOffset.
TEST(MidiMessages, SendMenuMasterGoesOutAtTheSizeOfItsFormat) {
  BankImage bank6 = miditest::LibraryBank();
  SendMenuRun m6(sim::Model::Matrix6, bank6, "M");
  ASSERT_EQ(m6.Messages().size(), 1u);
  EXPECT_EQ(m6.Messages()[0], miditest::Slice(bank6, kMasterOffset, 479));
  EXPECT_EQ(Link(m6.rig).synth.Master(), m6.Messages()[0]);

  BankImage bank1000 = bank6;
  const Bytes master1000 = miditest::MakeDump(0x03, 0x03, Bytes(172, 5));
  // The shorter master would otherwise leave the tail of the Matrix-6 one behind it. Comparing the
  // message with master1000 then shows that sending stops at byte 351 and does not run on into the
  // zeros.
  std::fill(bank1000.begin() + kMasterOffset, bank1000.end(), 0);
  std::copy(master1000.begin(), master1000.end(), bank1000.begin() + kMasterOffset);
  SendMenuRun m1000(sim::Model::Matrix1000, bank1000, "M");
  ASSERT_EQ(m1000.Messages().size(), 1u);
  EXPECT_EQ(m1000.Messages()[0], master1000);
  EXPECT_EQ(Link(m1000.rig).synth.Master(), master1000);
}

TEST(MidiMessages, SendMenuIgnoresOtherKeys) {
  const BankImage bank = miditest::LibraryBank();
  // None of these keys may send anything or close the menu, so the run must still be waiting
  // before Esc ends it.
  SendMenuRun run(sim::Model::Matrix6, bank, "x" + rig::F1 + "1");
  EXPECT_FALSE(run.rig.Finished());
  EXPECT_TRUE(run.Messages().empty());
  run.rig.Press(rig::Esc);
  EXPECT_TRUE(run.rig.Finished());
  EXPECT_TRUE(run.Messages().empty());
}

TEST(MidiMessages, SendMenuWithNoInterfaceGivesUpAfterTheFirstDump) {
  Rig rig(miditest::NoInterface());
  rig.Run([](Talvo& t) {
    t.Settings.SoundEffects = false;  // 277 beeps are not the point here
    t.library.EditBank = miditest::LibraryBank();
    SendMenu(t);
  });
  rig.Press("P");
  ASSERT_TRUE(rig.Finished());
  // The announcement (beep and lost acknowledge) and 275 bytes, each running into a time-out.
  EXPECT_EQ(rig.State().midi.MidiErrorCount, 2 + 275);
}

}  // namespace
}  // namespace talvo
