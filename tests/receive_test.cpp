// Receiving from the simulated Matrix-6 and Matrix-1000 through the receive menus: single
// patches, splits, masters and everything into their places, the real capture of a
// Matrix-1000's answer, and every fault of the far side.
#include "midi/receive.h"

#include <gtest/gtest.h>

#include "commands/receive_command.h"
#include "midi_test_support.h"
#include "ui/prompts.h"

namespace talvo {
namespace {

using miditest::Bytes;
using miditest::Link;
using miditest::Slice;
using rig::Rig;
using sim::Model;

constexpr std::uint8_t kMarker = 0xA5;

// A receive run: the menu of the model (receive option 1 or 2) over an image filled with a
// marker byte, so that every byte the transfer did not write shows. selectedSplit is split
// mode's selection when the menu opens, where a single split goes by default.
struct ReceiveRun {
  explicit ReceiveRun(Model model, sim::Faults faults = {}, int selectedSplit = 0)
      : rig(miditest::SimOptions(model)) {
    Link(rig).synth.SetFaults(faults);
    rig.Run([model, selectedSplit](Talvo& t) {
      t.split.SelectedSplit = selectedSplit;
      t.library.EditBank.fill(kMarker);
      t.library.LibraryName = "MINE.TAV";
      t.Settings.ReceiveOption = model == Model::Matrix6 ? 1 : 2;
      ReceiveCommand(t);
    });
  }
  Talvo& T() { return rig.State(); }
  const BankImage& Bank() { return rig.State().library.EditBank; }
  sim::MatrixSimulator& Synth() { return Link(rig).synth; }
  bool Shows(const std::string& text) { return rig.Screen().find(text) != std::string::npos; }
  Rig rig;
};

bool AllAre(const BankImage& bank, std::size_t from, std::size_t to, std::uint8_t v) {
  return std::all_of(bank.begin() + static_cast<long>(from), bank.begin() + static_cast<long>(to),
                     [v](std::uint8_t b) { return b == v; });
}

TEST(Receive, MenusOfBothModelsAndTheChooser) {
  {
    ReceiveRun run(Model::Matrix6);
    EXPECT_NE(run.rig.Row(8).find(" Matrix-6(R) : (P)atch, (S)plit, (M)aster, (A)ll"),
              std::string::npos) << run.rig.Screen();
    EXPECT_EQ(run.T().midi.PollLimit, 30000);
    run.rig.Press(rig::Esc);
    ASSERT_TRUE(run.rig.Finished());
    EXPECT_EQ(run.T().midi.PollLimit, 1000);
    EXPECT_TRUE(Link(run.rig).wire.Bytes().empty());
  }
  {
    ReceiveRun run(Model::Matrix1000);
    EXPECT_NE(run.rig.Row(8).find(" Matrix-1000 : (P)atch, (M)aster, (A)ll"), std::string::npos);
  }
  Rig rig(miditest::SimOptions(Model::Matrix1000));
  rig.Run(ReceiveCommand);  // receive option 0: ask
  EXPECT_EQ(rig.Text(9, 7, 13), "Receive from:") << rig.Screen();
  EXPECT_EQ(rig.Text(9, 8, 15), "F1 Matrix-6(R) ");
  EXPECT_EQ(rig.Attr(9, 8), 0x3F);
  EXPECT_EQ(rig.Attr(12, 8), 0x30);
  EXPECT_EQ(rig.Text(9, 9, 14), "F2 Matrix-1000");
  rig.Press(rig::F2);
  EXPECT_NE(rig.Row(8).find("Matrix-1000 : "), std::string::npos);
  rig.Press(rig::Esc);
  EXPECT_TRUE(rig.Finished());
}

TEST(Receive, SinglePatchFromSourceIntoDestination) {
  ReceiveRun run(Model::Matrix1000);
  run.T().midi.DefaultReceivePatch = 12;
  run.rig.Press("P");
  EXPECT_EQ(run.rig.Text(10, 19, 14), "Source      12") << run.rig.Screen();
  EXPECT_EQ(run.rig.Text(10, 20, 14), "Destination 12");
  EXPECT_EQ(run.rig.Attr(8, 19), 0xDF);
  EXPECT_EQ(run.rig.Attr(8, 20), 0x50);
  run.rig.Press(rig::Down + rig::F7 + rig::F6 + rig::F6 + rig::F6 + rig::F6 + rig::Enter);
  ASSERT_TRUE(run.rig.Finished()) << run.rig.Screen();
  Bytes expected = run.Synth().Patch(12);
  expected[4] = 40;
  EXPECT_EQ(Slice(run.Bank(), PatchOffset(40), kPatchDumpSize), expected);
  EXPECT_TRUE(AllAre(run.Bank(), PatchOffset(41), kBankImageSize, kMarker));
  EXPECT_EQ(miditest::NameOf(run.T().library.PatchNames[40]), "SIM0: 12");
  EXPECT_TRUE(run.T().library.LibraryModified);
  EXPECT_TRUE(run.T().shell.RedrawRequested);
  EXPECT_EQ(run.T().library.LibraryName, "MINE.TAV");
  // UART mode, the request for 12 (its announcement unanswered), the reset and MIDI thru.
  Bytes wire{0x3F, 0xDF, 0xF0, 0x10, 0x06, 0x04, 0x01, 0x0C, 0xF7, 0xFF, 0x89};
  EXPECT_EQ(Link(run.rig).wire.Bytes(), wire) << HexBytes(Link(run.rig).wire.Bytes());
  EXPECT_EQ(run.rig.Tones().back(), (rig::Tone{4000, 20}));
}

TEST(Receive, SourceAndDestinationKeysWrap) {
  struct Case {
    char kind;
    int initial;
    std::string keys;
    int source, destination;
  };
  const Case cases[] = {
      {'P', 3, rig::F5, 93, 3},       {'S', 3, rig::F8, 49, 3},
      {'P', 99, "+", 0, 99},          {'S', 0, "-", 49, 0},
      {'P', 10, rig::F3 + rig::F4 + rig::F4 + "=", 16, 10},
      {'P', 50, rig::Right + "0", 50, 0},
      {'P', 50, rig::F2 + rig::Up + rig::F1 + rig::Left + rig::F6, 61, 49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Rig rig;
    int source = -1, destination = -1;
    bool ok = false;
    const int highest = c.kind == 'S' ? kSplitCount - 1 : kPatchCount - 1;
    rig.Run([&](Talvo& t) {
      ok = SelectSourceDestination(t.ui, c.initial, highest, source, destination);
    });
    rig.Press(c.keys + rig::Enter);
    EXPECT_TRUE(ok);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(destination, c.destination);
  }
}

TEST(Receive, CancelledSourceBoxSendsNoRequest) {
  ReceiveRun run(Model::Matrix1000);
  run.rig.Press("P" + rig::Esc);
  EXPECT_FALSE(run.rig.Finished());  // back in the menu
  EXPECT_EQ(Link(run.rig).wire.Sent(), Bytes{});
  EXPECT_EQ(Link(run.rig).wire.Commands(), (Bytes{0xFF, 0x89}));  // the final reset still runs
  EXPECT_TRUE(AllAre(run.Bank(), 0, kBankImageSize, kMarker));
}

TEST(Receive, Matrix6SplitAndMaster) {
  ReceiveRun run(Model::Matrix6, {}, 7);
  run.rig.Press("S" + rig::Down + "+" + rig::Enter);
  ASSERT_TRUE(run.rig.Finished());
  Bytes split = run.Synth().Split(7);
  split[4] = 8;
  EXPECT_EQ(Slice(run.Bank(), SplitOffset(8), kSplitDumpSize), split);
  EXPECT_EQ(std::string(run.T().library.SplitNames[8].begin(), run.T().library.SplitNames[8].end()),
            "SPLT07");

  ReceiveRun master(Model::Matrix6);
  master.rig.Press("M");
  ASSERT_TRUE(master.rig.Finished());
  EXPECT_EQ(Slice(master.Bank(), kMasterOffset, kMasterAreaSize), master.Synth().Master());
  EXPECT_TRUE(AllAre(master.Bank(), 0, kMasterOffset, kMarker));
}

TEST(Receive, Matrix1000MasterZeroesTheRestOfTheArea) {
  ReceiveRun run(Model::Matrix1000);
  run.rig.Press("M");
  ASSERT_TRUE(run.rig.Finished());
  EXPECT_EQ(Slice(run.Bank(), kMasterOffset, kMatrix1000MasterSize), run.Synth().Master());
  EXPECT_TRUE(AllAre(run.Bank(), kMasterOffset + kMatrix1000MasterSize, kBankImageSize, 0));
  EXPECT_TRUE(AllAre(run.Bank(), 0, kMasterOffset, kMarker));
}

TEST(Receive, Matrix1000EverythingFillsPatchesAndMaster) {
  ReceiveRun run(Model::Matrix1000);
  run.rig.Press("A");
  ASSERT_TRUE(run.rig.Finished()) << run.rig.Screen();
  for (int n = 0; n < 100; ++n)
    EXPECT_EQ(Slice(run.Bank(), PatchOffset(n), kPatchDumpSize), run.Synth().Patch(n)) << n;
  EXPECT_TRUE(AllAre(run.Bank(), kSpareOffset, kMasterOffset, kMarker));  // spare and splits
  EXPECT_EQ(Slice(run.Bank(), kMasterOffset, kMatrix1000MasterSize), run.Synth().Master());
  EXPECT_TRUE(AllAre(run.Bank(), kMasterOffset + kMatrix1000MasterSize, kBankImageSize, 0));
  EXPECT_EQ(run.T().library.LibraryName, "MINE.TAV");
  EXPECT_EQ(miditest::NameOf(run.T().library.PatchNames[99]), "SIM0: 99");
  EXPECT_EQ(run.rig.Tones().back(), (rig::Tone{4000, 20}));
}

TEST(Receive, RealMatrix1000CaptureLandsInPlace) {
  if (!miditest::HaveFixtures()) GTEST_SKIP() << "the captures in ../shared/fixtures are not here";
  const Bytes capture = miditest::ReadFixture("m1000-request-all.syx");
  ASSERT_EQ(capture.size(), 31291u);
  ReceiveRun run(Model::Matrix1000);
  run.Synth().ReplayNextAnswer(capture);
  run.rig.Press("A");
  ASSERT_TRUE(run.rig.Finished()) << run.rig.Screen();
  EXPECT_EQ(Slice(run.Bank(), 0, 27500), Bytes(capture.begin(), capture.begin() + 27500));
  EXPECT_EQ(Slice(run.Bank(), kMasterOffset, 351), Bytes(capture.end() - 351, capture.end()));
  EXPECT_TRUE(AllAre(run.Bank(), 30277, kBankImageSize, 0));
  EXPECT_TRUE(AllAre(run.Bank(), kSpareOffset, kMasterOffset, kMarker));
  EXPECT_EQ(miditest::NameOf(run.T().library.PatchNames[0]), "BNK9: 00");
  EXPECT_FALSE(run.Shows("Incomplete"));
}

TEST(Receive, Matrix6EverythingAsSeparateMessages) {
  ReceiveRun run(Model::Matrix6);
  run.rig.Press("a");
  ASSERT_TRUE(run.rig.Finished()) << run.rig.Screen();
  for (int n = 0; n < 100; ++n)
    EXPECT_EQ(Slice(run.Bank(), PatchOffset(n), kPatchDumpSize), run.Synth().Patch(n)) << n;
  EXPECT_TRUE(AllAre(run.Bank(), kSpareOffset, kSplitsOffset, 0));
  for (int n = 0; n < 50; ++n)
    EXPECT_EQ(Slice(run.Bank(), SplitOffset(n), kSplitDumpSize), run.Synth().Split(n)) << n;
  EXPECT_EQ(Slice(run.Bank(), kMasterOffset, kMasterAreaSize), run.Synth().Master());
  EXPECT_EQ(run.T().library.LibraryName, "NOTSAVED.TAV");
  EXPECT_EQ(run.rig.Tones().back(), (rig::Tone{4000, 50}));
}

TEST(Receive, Matrix6EverythingWithTheExtraMessageIsTheStreamEndToEnd) {
  sim::Faults f;
  f.Matrix6SpareMessage = true;
  ReceiveRun run(Model::Matrix6, f);
  Bytes stream;
  for (const Bytes& m : run.Synth().AnswerTo(0, 0)) stream.insert(stream.end(), m.begin(), m.end());
  ASSERT_EQ(stream.size(), kBankImageSize);
  run.rig.Press("A");
  ASSERT_TRUE(run.rig.Finished()) << run.rig.Screen();
  EXPECT_EQ(Slice(run.Bank(), 0, kBankImageSize), stream);
  EXPECT_FALSE(run.Shows("Incomplete"));
}

TEST(Receive, Matrix6EverythingEndingInTheWrongByteLeavesTheLibrary) {
  sim::Faults f;
  f.Matrix6SpareMessage = true;
  f.WrongLastByte = true;
  ReceiveRun run(Model::Matrix6, f);
  run.rig.Press("A");
  EXPECT_TRUE(run.Shows("Incomplete data!")) << run.rig.Screen();
  EXPECT_TRUE(run.Shows("Total bytes received was 30404"));
  EXPECT_TRUE(run.Shows("Last byte was $00"));
  EXPECT_TRUE(run.Shows("Master: no F7 at the end"));
  EXPECT_TRUE(run.Shows("Library left as it was."));
  run.rig.Press("x");
  EXPECT_FALSE(run.rig.Finished());  // nothing stored: the menu stays open
  EXPECT_TRUE(AllAre(run.Bank(), 0, kBankImageSize, kMarker));
  EXPECT_EQ(run.T().library.LibraryName, "MINE.TAV");
  EXPECT_FALSE(run.T().library.LibraryModified);
  run.rig.Press(rig::Esc);
  EXPECT_TRUE(run.rig.Finished());
}

// A full receive that does not complete, wherever the stream stops, leaves the library byte
// for byte as it was and says so.
TEST(Receive, FullReceivesThatStopAnywhereLeaveTheLibrary) {
  struct Case {
    Model model;
    int stopAfter;
  };
  std::vector<Case> cases = {{Model::Matrix6, 3}, {Model::Matrix6, 10000},
                             {Model::Matrix6, 30128}, {Model::Matrix1000, 15000},
                             {Model::Matrix1000, 31100}, {Model::Matrix1000, 31290}};
  for (int k = 0; k < 30; ++k)  // and thirty more places, spread over both answers
    cases.push_back({k % 2 ? Model::Matrix1000 : Model::Matrix6, 7 + k * 1031});
  for (const Case c : cases) {
    SCOPED_TRACE(c.stopAfter);
    sim::Faults f;
    f.StopAfterBytes = c.stopAfter;
    ReceiveRun run(c.model, f);
    run.T().library.LibraryModified = false;
    run.rig.Press("A");
    EXPECT_TRUE(run.Shows("Incomplete data!")) << run.rig.Screen();
    EXPECT_TRUE(run.Shows("Library left as it was.")) << run.rig.Screen();
    run.rig.Press("x");
    EXPECT_FALSE(run.rig.Finished());
    EXPECT_TRUE(AllAre(run.Bank(), 0, kBankImageSize, kMarker));
    EXPECT_FALSE(run.T().library.LibraryModified);
    EXPECT_EQ(run.T().library.LibraryName, "MINE.TAV");
  }
}

TEST(Receive, FullReceiveWithABadDumpNamesItAndLeavesTheLibrary) {
  for (Model model : {Model::Matrix6, Model::Matrix1000}) {
    sim::Faults f;
    f.BadChecksum = true;  // the master's
    ReceiveRun run(model, f);
    run.rig.Press("A");
    EXPECT_TRUE(run.Shows("Master: wrong checksum")) << run.rig.Screen();
    EXPECT_TRUE(run.Shows("Library left as it was."));
    run.rig.Press("x");
    EXPECT_TRUE(AllAre(run.Bank(), 0, kBankImageSize, kMarker));
  }
  sim::Faults f;
  f.ActiveSensing = true;  // real-time bytes inside every dump are no damage
  ReceiveRun run(Model::Matrix1000, f);
  run.rig.Press("A");
  ASSERT_TRUE(run.rig.Finished()) << run.rig.Screen();
  EXPECT_EQ(Slice(run.Bank(), PatchOffset(50), kPatchDumpSize), run.Synth().Patch(50));
}

TEST(Receive, SilentInstrumentGivesThreeTriesThenAborts) {
  sim::Faults f;
  f.Silent = true;
  ReceiveRun run(Model::Matrix1000);
  run.Synth().SetFaults(f);
  run.rig.Press("P" + rig::Enter);
  for (int box = 0; box < 3; ++box) {
    SCOPED_TRACE(box);
    EXPECT_TRUE(run.Shows("Matrix-1000 not responding.")) << run.rig.Screen();
    EXPECT_TRUE(run.Shows("You will get 3 tries before this procedure aborts."));
    run.rig.Press(" ");
  }
  EXPECT_TRUE(run.Shows("Receive Procedure Aborted!")) << run.rig.Screen();
  run.rig.Press(" ");
  EXPECT_FALSE(run.rig.Finished());  // the menu stays open
  EXPECT_TRUE(AllAre(run.Bank(), 0, kBankImageSize, kMarker));
  EXPECT_FALSE(run.T().library.LibraryModified);
  run.rig.Press(rig::Esc);
  EXPECT_TRUE(run.rig.Finished());
}

// A port pair that has gone away.
class GoneConnection final : public MidiConnection {
 public:
  std::string Description() const override { return "alsa: UM-ONE"; }
  bool Reconnect(bool) override { return false; }
  bool PortGone() const override { return true; }
};

// The box after a time-out names the instrument the menu asked, or says that the port has
// gone; a key tries again, and Esc ends the receive there and then.
TEST(Receive, TheNotRespondingBoxNamesWhatWasAskedAndEscEndsTheReceive) {
  struct Case {
    const char* what;
    Model model;
    std::string keys;  // in the receive menu
    bool gone;
    std::string line1, line2;
  };
  const Case cases[] = {
      {"Matrix-6 patch", Model::Matrix6, "P" + rig::Enter, false,
       "Matrix-6 not responding, please send manually.", "(Master #11 or #10)"},
      {"Matrix-6 everything", Model::Matrix6, "A", false,
       "Matrix-6 not responding, please send manually.", "(Master #11 or #10)"},
      {"Matrix-1000 patch", Model::Matrix1000, "P" + rig::Enter, false,
       "Matrix-1000 not responding.", "Check its MIDI In and MIDI Out connections."},
      {"Matrix-1000 master", Model::Matrix1000, "M", false, "Matrix-1000 not responding.",
       "Check its MIDI In and MIDI Out connections."},
      {"Matrix-1000 everything", Model::Matrix1000, "A", false, "Matrix-1000 not responding.",
       "Check its MIDI In and MIDI Out connections."},
      {"the port gone, Matrix-1000", Model::Matrix1000, "A", true,
       "The MIDI port has gone: the Matrix-1000 cannot answer.",
       "Plug the interface in again, then receive once more."},
      {"the port gone, Matrix-6", Model::Matrix6, "M", true,
       "The MIDI port has gone: the Matrix-6 cannot answer.",
       "Plug the interface in again, then receive once more."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GoneConnection gone;
    sim::Faults silent;
    silent.Silent = true;
    Rig rig(miditest::SimOptions(c.model));
    Link(rig).synth.SetFaults(silent);
    rig.Run([&](Talvo& t) {
      if (c.gone) t.p.midi = &gone;
      t.library.EditBank.fill(kMarker);
      t.Settings.ReceiveOption = c.model == Model::Matrix6 ? 1 : 2;
      ReceiveCommand(t);
    });
    rig.Press(c.keys);
    EXPECT_EQ(rig.Text(7, 3, static_cast<int>(c.line1.size())), c.line1) << rig.Screen();
    EXPECT_EQ(rig.Text(7, 4, static_cast<int>(c.line2.size())), c.line2);
    EXPECT_EQ(rig.Text(7, 6, 27), "<Esc> ends the receive now.");
    rig.Press(" ");  // tries again: the box comes back after the next time-out
    EXPECT_EQ(rig.Text(7, 3, static_cast<int>(c.line1.size())), c.line1) << rig.Screen();
    const int errors = rig.State().midi.MidiErrorCount;
    const std::int64_t now = rig.GetClock().NowMicros();
    rig.Press(rig::Esc);  // the second box of three: the receive ends here
    EXPECT_NE(rig.Screen().find("Receive Procedure Aborted!"), std::string::npos)
        << rig.Screen();
    EXPECT_EQ(rig.Screen().find("not responding"), std::string::npos);
    EXPECT_EQ(rig.Screen().find("has gone"), std::string::npos);
    rig.Press(" ");
    EXPECT_FALSE(rig.Finished());  // back in the menu
    // No further time-out was waited for.
    EXPECT_EQ(rig.State().midi.MidiErrorCount, errors);
    EXPECT_LT(rig.GetClock().NowMicros() - now, 100'000);
    EXPECT_TRUE(AllAre(rig.State().library.EditBank, 0, kBankImageSize, kMarker));
    rig.Press(rig::Esc);
    EXPECT_TRUE(rig.Finished());
  }
}

TEST(Receive, FaultsOfASingleDump) {
  struct Case {
    const char* name;
    sim::Faults faults;
    std::vector<std::string> report;  // empty: stored
  };
  sim::Faults truncated, wrongLast, midDump, badSum, leading5, leading6, sensing;
  truncated.Truncated = true;
  wrongLast.WrongLastByte = true;
  midDump.StopAfterBytes = 100;
  badSum.BadChecksum = true;
  leading5.LeadingShortMessage = 5;
  leading6.LeadingShortMessage = 6;
  sensing.ActiveSensing = true;
  const Case cases[] = {
      {"truncated", truncated,
       {"Incomplete data!", "Total bytes received was 273", "Last byte was $F7",
        "wrong length: not stored"}},
      {"wrong last byte", wrongLast,
       {"Incomplete data!", "Total bytes received was 274", "Last byte was $00",
        "no F7 at the end: not stored"}},
      {"time-out mid-dump", midDump,
       {"Incomplete data!", "Total bytes received was 100", "Last byte was $00",
        "Nothing stored."}},
      {"wrong checksum", badSum,
       {"Incomplete data!", "Total bytes received was 274", "Last byte was $F7",
        "wrong checksum: not stored"}},
      {"short message of 5 first", leading5, {}},
      {"short message of 6 first", leading6, {}},
      {"active sensing inside", sensing, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveRun run(Model::Matrix6, c.faults);
    run.rig.Press("P" + rig::Enter);
    if (!c.report.empty()) {
      for (std::size_t i = 0; i < c.report.size(); ++i)
        EXPECT_EQ(run.rig.Text(22, 11 + static_cast<int>(i), 38).substr(0, c.report[i].size()),
                  c.report[i]) << run.rig.Screen();
      run.rig.Press(" ");
      EXPECT_FALSE(run.rig.Finished());  // the menu stays open for another try
      EXPECT_TRUE(AllAre(run.Bank(), 0, kBankImageSize, kMarker));
      EXPECT_FALSE(run.T().library.LibraryModified);
      run.rig.Press(rig::Esc);
    } else {
      EXPECT_EQ(Slice(run.Bank(), 0, kPatchDumpSize), run.Synth().Patch(0));
      EXPECT_TRUE(AllAre(run.Bank(), kPatchDumpSize, kBankImageSize, kMarker));
      EXPECT_TRUE(run.T().library.LibraryModified);
    }
    ASSERT_TRUE(run.rig.Finished()) << run.rig.Screen();
  }
}

// Notes from a keyboard on the same input: the request goes out at once, the answer is
// stored, and a silent instrument still gets its tries, each within its time-out.
TEST(Receive, ANoteFloodDoesNotStallAReceive) {
  sim::Faults f;
  f.NoteFlood = 2000;
  f.FloodUntil = 60'000'000;
  {
    ReceiveRun run(Model::Matrix1000, f);
    run.rig.Press("P" + rig::Enter);
    ASSERT_TRUE(run.rig.Finished()) << run.rig.Screen();
    EXPECT_EQ(Slice(run.Bank(), 0, kPatchDumpSize), run.Synth().Patch(0));
    EXPECT_LT(run.rig.GetClock().NowMicros(), 1'000'000);
  }
  {
    ReceiveRun run(Model::Matrix1000, f);
    run.rig.Press("A");
    ASSERT_TRUE(run.rig.Finished()) << run.rig.Screen();
    EXPECT_EQ(Slice(run.Bank(), PatchOffset(99), kPatchDumpSize), run.Synth().Patch(99));
    EXPECT_FALSE(run.Shows("Incomplete"));
  }
  f.Silent = true;
  ReceiveRun run(Model::Matrix1000, f);
  run.rig.Press("M");
  EXPECT_TRUE(run.Shows("Matrix-1000 not responding.")) << run.rig.Screen();
  EXPECT_LT(run.rig.GetClock().NowMicros(), 1'000'000);
  run.rig.PressAt(run.rig.GetClock().NowMicros() + 100'000, rig::Esc);
  run.rig.Press(" ");
  EXPECT_FALSE(run.Shows("MIDI Data")) << run.rig.Screen();  // Esc ended the wait
  EXPECT_FALSE(run.rig.Finished());
  EXPECT_EQ(Link(run.rig).wire.Commands().back(), 0x89);  // and the interface was reset
}

// Another maker's System Exclusive, without end, is no answer either: a silent instrument's
// request still runs into its time-outs and tries.
TEST(Receive, AFloodOfOtherSysExIsNoAnswer) {
  sim::Faults f;
  f.NoteFlood = 3000;
  f.FloodUntil = 60'000'000;
  f.FloodSysEx = true;
  f.Silent = true;
  ReceiveRun run(Model::Matrix6, f);
  run.rig.Press("M");
  EXPECT_LT(run.rig.GetClock().NowMicros(), 2'000'000);
  for (int box = 0; box < 3; ++box) {
    EXPECT_TRUE(run.Shows("not responding")) << run.rig.Screen();
    run.rig.Press(" ");
  }
  EXPECT_TRUE(run.Shows("Receive Procedure Aborted!")) << run.rig.Screen();
  run.rig.Press(" ");
  EXPECT_TRUE(AllAre(run.Bank(), 0, kBankImageSize, kMarker));
}

// Esc stops a full receive between two dumps: what came is reported, the library stays.
TEST(Receive, EscStopsAFullReceive) {
  ReceiveRun run(Model::Matrix1000);
  run.rig.PressAt(2'000'000, rig::Esc + "zq");  // the other keys are dropped
  run.rig.Press("A");
  EXPECT_TRUE(run.Shows("Incomplete data!")) << run.rig.Screen();
  EXPECT_TRUE(run.Shows("Stopped with Esc."));
  EXPECT_TRUE(run.Shows("Library left as it was."));
  EXPECT_LT(run.rig.GetClock().NowMicros(), 2'100'000);
  run.rig.Press(" ");
  EXPECT_FALSE(run.rig.Finished());
  EXPECT_TRUE(AllAre(run.Bank(), 0, kBankImageSize, kMarker));
  // The instrument goes on sending; a single patch asked for next is the one that comes, not
  // a stale dump of the cut-off answer.
  run.rig.Press("P" + rig::Down + rig::F7 + rig::Up + "+++++" + rig::Enter);
  ASSERT_TRUE(run.rig.Finished()) << run.rig.Screen();
  Bytes expected = run.Synth().Patch(5);
  expected[4] = 0;
  EXPECT_EQ(Slice(run.Bank(), PatchOffset(0), kPatchDumpSize), expected);
}

TEST(Receive, FullReceiveShowsItsProgressAndEndsWithTheMaster) {
  {
    sim::Faults f;
    f.StopAfterBytes = 37 * 275 + 10;
    ReceiveRun run(Model::Matrix6, f);
    run.rig.Press("A");
    // The box has a line of its own for the count and the last name; the report leaves it.
    EXPECT_EQ(run.rig.Text(49, 4, 29), "   « Receiving MIDI Data »   ") << run.rig.Screen();
    EXPECT_EQ(run.rig.Text(49, 5, 29), " 37 of 151  M6SIM 36         ") << run.rig.Screen();
  }
  ReceiveRun run(Model::Matrix6);
  run.rig.PressAt(5'000'000, "x");  // a key typed while it runs is read and dropped
  run.rig.Press("A");
  ASSERT_TRUE(run.rig.Finished()) << run.rig.Screen();
  // Nothing after the master's F7 but the reset: no time-out spent waiting for more.
  std::int64_t lastIn = 0;
  for (const WireEvent& e : Link(run.rig).wire.Events())
    if (e.kind == WireEvent::Kind::Arrived) lastIn = e.micros;
  std::int64_t reset = 0;
  for (const WireEvent& e : Link(run.rig).wire.Events())
    if (e.kind == WireEvent::Kind::Command && e.byte == 0xFF) reset = e.micros;
  EXPECT_LE(reset - lastIn, 50'000);  // the completion tone's 50 ms
  EXPECT_EQ(run.T().library.LibraryName, "NOTSAVED.TAV");
}

// An answer that never ends (dump after dump, no master) is cut off, not waited out.
TEST(Receive, AnAnswerThatDoesNotEndIsCutOff) {
  ReceiveRun run(Model::Matrix1000);
  Bytes endless;
  for (int n = 0; n < 500; ++n) {
    const Bytes p = run.Synth().Patch(n % 100);
    endless.insert(endless.end(), p.begin(), p.end());
  }
  run.Synth().ReplayNextAnswer(endless);
  run.rig.Press("A");
  EXPECT_TRUE(run.Shows("The answer does not end.")) << run.rig.Screen();
  EXPECT_TRUE(run.Shows("Library left as it was."));
  run.rig.Press(" ");
  EXPECT_TRUE(AllAre(run.Bank(), 0, kBankImageSize, kMarker));
}

TEST(Receive, FullReceiveAsksFirstAboutUnsavedChanges) {
  ReceiveRun run(Model::Matrix1000);
  run.T().library.LibraryModified = true;
  run.rig.Press("A");
  EXPECT_TRUE(run.Shows("Edit Buffer (MINE.TAV) has not been saved!")) << run.rig.Screen();
  EXPECT_TRUE(Link(run.rig).wire.Sent().empty());  // nothing asked for yet
  run.rig.Press("n");
  ASSERT_TRUE(run.rig.Finished()) << run.rig.Screen();
  EXPECT_EQ(Slice(run.Bank(), PatchOffset(0), kPatchDumpSize), run.Synth().Patch(0));
}

TEST(Receive, NoInterfaceAbortsThenRefuses) {
  Rig rig(miditest::NoInterface());
  rig.Run([](Talvo& t) {
    t.Settings.SoundEffects = false;
    t.Settings.ReceiveOption = 2;
    t.library.EditBank.fill(kMarker);
    ReceiveCommand(t);
  });
  rig.Press("M");
  EXPECT_NE(rig.Screen().find("Receive Procedure Aborted!"), std::string::npos) << rig.Screen();
  rig.Press(" ");
  rig.Press("A");  // more than ten time-outs since the last request: refused
  EXPECT_NE(rig.Screen().find("MIDI Communications Error"), std::string::npos) << rig.Screen();
  rig.Press(" " + rig::Esc);
  EXPECT_TRUE(rig.Finished());
  EXPECT_TRUE(AllAre(rig.State().library.EditBank, 0, kBankImageSize, kMarker));
}

// A flood of other makers' System Exclusive and notes leaves the error count far past the
// receive's limit (every time-out of the commands and sends it held up counted). Once it is
// over, the next receive goes through on a link that answers: a flood costs one failed
// transfer at most, not every transfer until restart.
TEST(Receive, AFloodLeavesTheNextReceiveWorking) {
  struct Case {
    std::string keys;
    bool patchZero;  // the answer holds patch 0
  };
  for (const Case& c : {Case{"M", false}, Case{"P" + rig::Enter, true}, Case{"A", true}}) {
    SCOPED_TRACE(c.keys);
    sim::Faults f;
    f.NoteFlood = 2000;
    f.FloodUntil = 300'000;
    f.FloodSysEx = true;
    ReceiveRun run(Model::Matrix1000, f);
    run.T().midi.MidiErrorCount = 40;  // what the flood's time-outs ran it up to
    run.rig.Press(c.keys);
    EXPECT_FALSE(run.Shows("MIDI Communications Error")) << run.rig.Screen();
    ASSERT_TRUE(run.rig.Finished()) << run.rig.Screen();
    EXPECT_TRUE(run.T().library.LibraryModified);
    if (c.patchZero) {
      EXPECT_EQ(Slice(run.Bank(), 0, kPatchDumpSize), run.Synth().Patch(0));
    }
    EXPECT_FALSE(AllAre(run.Bank(), 0, kBankImageSize, kMarker));
  }
}

}  // namespace
}  // namespace talvo
