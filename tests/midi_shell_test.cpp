// The MIDI link as the whole program uses it: the interface at start-up and shut-down, the
// main screen's send, receive, tune, audition and Matrix-1000 keys, and program changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "midi_test_support.h"

namespace talvo {
namespace {

using miditest::Bytes;
using miditest::Link;
using rig::Rig;

std::vector<std::uint8_t> ImageBytes(const BankImage& bank) {
  return std::vector<std::uint8_t>(bank.begin(), bank.end());
}

// The start-up library is written before Start so that the program finds it and shows the LIBPAT
// names the tests look for. Start-up already puts messages on the wire, so tests using this read
// the last messages or compare with a count taken earlier.
std::unique_ptr<Rig> Started(rig::Options options = miditest::SimOptions(sim::Model::Matrix1000)) {
  auto rig = std::make_unique<Rig>(std::move(options));
  rig->WriteFile("TAINIT.TAV", ImageBytes(miditest::LibraryBank()));
  rig->Start();
  return rig;
}

const Bytes kPatchModeSelect = {0xDF, 0xF0, 0x10, 0x02, 0x0D, 0x01, 0xF7};

// The order matters here: the interface commands 0xFF and 0x97 first, then patch mode, then the
// selected patch as program 0 on the first channel (0xC0, 0x00). Mode() is 1 because that is the
// mode byte in kPatchModeSelect.
TEST(MidiShell, StartUpResetsTheInterfaceSelectsPatchModeAndTheSelectedPatch) {
  auto rig = Started();
  Bytes expected{0xFF, 0x97};
  expected.insert(expected.end(), kPatchModeSelect.begin(), kPatchModeSelect.end());
  expected.insert(expected.end(), {0xD0, 0xC0, 0x00});
  EXPECT_EQ(rig->Wire().Bytes(), expected) << HexBytes(rig->Wire().Bytes());
  EXPECT_EQ(Link(*rig).synth.Mode(), 1);
  EXPECT_EQ(rig->State().midi.MidiErrorCount, 1);  // the drain's read only
}

TEST(MidiShell, StartUpWithoutInterfaceShowsTheErrorBoxAndGoesOn) {
  Rig rig(miditest::NoInterface());
  rig.WriteFile("TAINIT.TAV", ImageBytes(miditest::LibraryBank()));
  rig.Start();
  EXPECT_NE(rig.Screen().find("MIDI Communications Error, please try again!"), std::string::npos)
      << rig.Screen();
  EXPECT_EQ(rig.State().midi.MidiErrorCount, 9);
  // The error box waits for a key. LIBPAT00 on the main screen afterwards shows that the library
  // was loaded in spite of the failed MIDI start.
  rig.Press(" ");
  EXPECT_NE(rig.Row(3).find("LIBPAT00"), std::string::npos) << rig.Screen();
  EXPECT_FALSE(rig.Finished());
}

// The argument "nothere" is looked up as NOTHERE.TAV. The pair 0xFF 0x97 appears twice, once for
// each library tried, while 0xDF (patch mode) and 0xD0 (program change) appear once, after the
// fallback has loaded.
TEST(MidiShell, UnreadableCommandLineLibraryResetsTheInterfaceAgain) {
  rig::Options o = miditest::SimOptions(sim::Model::Matrix1000, {"nothere"});
  Rig rig(std::move(o));
  rig.WriteFile("TAINIT.TAV", ImageBytes(miditest::LibraryBank()));
  // A whole-sized file that is no library: refused, and the start-up library tried next.
  rig.WriteFile("NOTHERE.TAV", Bytes(kBankImageSize, 0));
  rig.Start();
  EXPECT_NE(rig.Screen().find("Invalid file format!"), std::string::npos) << rig.Screen();
  rig.Press(" ");
  EXPECT_EQ(rig.Wire().Commands(), (Bytes{0xFF, 0x97, 0xFF, 0x97, 0xDF, 0xD0}));
}

TEST(MidiShell, MovingTheSelectionSendsProgramChangesWhenEnabled) {
  auto rig = Started();
  // Down steps by one patch and Right by a column of twenty, so the selection goes 0, 1, 2, 22.
  // The messages are checked from the end because start-up has sent its own before them.
  rig->Press(rig::Down + rig::Down + rig::Right);
  const auto messages = rig->Wire().SentMessages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[messages.size() - 3], (Bytes{0xC0, 1}));
  EXPECT_EQ(messages[messages.size() - 2], (Bytes{0xC0, 2}));
  EXPECT_EQ(messages.back(), (Bytes{0xC0, 22}));
  EXPECT_EQ(Link(*rig).synth.Program(), 22);

  rig->State().Settings.ProgramChanges = false;  // as the options screen would set it
  // Counting bytes before and after the key shows that nothing at all is sent, whatever the
  // earlier moves left on the wire.
  const std::size_t before = rig->Wire().Sent().size();
  rig->Press(rig::Down);
  EXPECT_EQ(rig->Wire().Sent().size(), before);
}

TEST(MidiShell, SendPatchKeysSendTheSelectedPatch) {
  for (const std::string& key : {std::string("s"), rig::F4}) {
    auto rig = Started();
    rig->Press(rig::Down + rig::Down + rig::Down);
    rig->Press(key);
    const auto messages = rig->Wire().SentMessages();
    EXPECT_EQ(messages.back(), miditest::LibraryPatch(3));
    // The wire must carry the library patch untouched, name included. The Matrix-1000 keeps no
    // names, so what it gives back is called "BNK0: 03" and has a new checksum, hence the
    // converted dump for comparison.
    EXPECT_EQ(Link(*rig).synth.Patch(3),
              miditest::StoredOnMatrix1000(miditest::LibraryPatch(3), 0, 3));
  }
}

TEST(MidiShell, SendPatchWithoutInterfaceFailsQuicklyWithTheErrorBox) {
  Rig rig(miditest::NoInterface());
  rig.WriteFile("TAINIT.TAV", ImageBytes(miditest::LibraryBank()));
  rig.Start();
  rig.Press(" ");  // the start-up's error box
  // The start-up's box shows the same text, so it must be gone first, or the later check could
  // match the old box. The tones are cleared for the same reason: start-up without an interface
  // fails too.
  ASSERT_EQ(rig.Screen().find("MIDI Communications Error"), std::string::npos) << rig.Screen();
  rig.ClearTones();
  // Time is read from the rig's own clock in microseconds, so the limit below is two seconds of
  // program time, not of the test's running time.
  const std::int64_t before = rig.GetClock().NowMicros();
  rig.Press("s");
  const std::int64_t elapsed = rig.GetClock().NowMicros() - before;
  // The announcement and the first byte run into their time-outs; the other 274 bytes do not
  // wait. Byte by byte it took a minute.
  EXPECT_LT(elapsed, 2'000'000) << elapsed;
  EXPECT_NE(rig.Row(13).find("MIDI Communications Error, please try again!"), std::string::npos)
      << rig.Screen();
  const std::vector<rig::Tone> tones = rig.Tones();
  EXPECT_EQ(std::count(tones.begin(), tones.end(), rig::Tone{200, 200}), 0);  // no success tone
  EXPECT_EQ(std::count(tones.begin(), tones.end(), rig::Tone{5000, 100}), 2);  // DFh, byte 1
  rig.Press(" ");
  EXPECT_EQ(rig.Screen().find("MIDI Communications Error"), std::string::npos) << rig.Screen();
  EXPECT_NE(rig.Row(3).find("LIBPAT00"), std::string::npos) << rig.Screen();
  EXPECT_FALSE(rig.Finished());
}

TEST(MidiShell, F1SendsAllPatchesThroughTheMenu) {
  // A Matrix-6 is used because it stores patches with their names. The default Matrix-1000 would
  // rename them, and the plain comparison with LibraryPatch(n) would fail.
  auto rig = Started(miditest::SimOptions(sim::Model::Matrix6));
  rig->Press(rig::F1);
  EXPECT_NE(rig->Row(15).find("Send:  (P)atches"), std::string::npos) << rig->Screen();
  rig->Press("P");
  for (int n = 0; n < 100; ++n) EXPECT_EQ(Link(*rig).synth.Patch(n), miditest::LibraryPatch(n)) << n;
}

TEST(MidiShell, TuneRequestFromTheMainScreen) {
  auto rig = Started();
  rig->Press("t");
  const auto messages = rig->Wire().SentMessages();
  // SentMessages leaves the interface commands out, so the 0xDF seen in the byte table is absent
  // here.
  EXPECT_EQ(messages.back(), (Bytes{0xF6, 0xF7}));
  EXPECT_EQ(rig->Tones().back(), (rig::Tone{3100, 2}));
}

// The library's own patch 40 is called LIBPAT40, so "SIM0: 00" beside number 40 can come only from
// the simulated instrument.
TEST(MidiShell, ReceivedPatchIsNamedOnTheMainScreen) {
  auto rig = Started();
  rig->Press(rig::F2);
  rig->Press(rig::F2 + "P");  // the chooser, the Matrix-1000, a patch
  rig->Press(rig::Down + "0" + rig::F6 + rig::F6 + rig::F6 + rig::F6 + rig::Enter);
  // The main screen is redrawn with the received patch 0 filed under 40.
  EXPECT_NE(rig->Row(3).find("40. SIM0: 00"), std::string::npos) << rig->Screen();
  EXPECT_NE(rig->Row(1).find("*"), std::string::npos);
  rig->Press("r");
  EXPECT_NE(rig->Screen().find("Receive from:"), std::string::npos);
  rig->Press(rig::Esc);
}

// Esc on the main screen must not be reached by the key that ends the audition, hence the check
// for the quit question. The last message is note 60 with velocity 0, so no note is left sounding.
TEST(MidiShell, AuditionEscStopsTheRunWithoutQuitting) {
  auto rig = Started();
  rig->Press("L" + rig::Esc);
  EXPECT_FALSE(rig->Finished());
  EXPECT_EQ(rig->Screen().find("Are you sure"), std::string::npos) << rig->Screen();
  const auto messages = rig->Wire().SentMessages();
  EXPECT_EQ(messages.back(), (Bytes{0x90, 60, 0}));
}

TEST(MidiShell, Matrix1000CommandsFromTheMainScreen) {
  auto rig = Started();
  rig->Press("x+S" + rig::Esc);
  // The last message is a bank select and lock: 0x0A followed by the bank, here 1. Reading Bank()
  // as well shows that the instrument acted on it.
  EXPECT_EQ(rig->Wire().SentMessages().back(), (Bytes{0xF0, 0x10, 0x06, 0x0A, 0x01, 0xF7}));
  EXPECT_EQ(Link(*rig).synth.Bank(), 1);
}

TEST(MidiShell, ShutDownDrainsTheInterface) {
  auto rig = Started();
  // This fixes the starting count at the one error left by start-up's drain, so that the 2 at the
  // end means exactly one more time-out. The q needs a y to confirm it before the program shuts
  // down.
  ASSERT_EQ(rig->State().midi.MidiErrorCount, 1);
  rig->Press("q");
  rig->Press("y");
  ASSERT_TRUE(rig->Finished());
  // The drain at the end read until a time-out; it sent nothing.
  EXPECT_EQ(rig->Wire().Commands().back(), 0xD0);
  EXPECT_TRUE(rig->State().midi.MidiTimedOut);
  EXPECT_EQ(rig->State().midi.MidiErrorCount, 2);
}

}  // namespace
}  // namespace talvo
