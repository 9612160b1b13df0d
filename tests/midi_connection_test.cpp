// What the information screen says of the MIDI link: the connection in use and its log.
#include <gtest/gtest.h>

#include <filesystem>

#include "midi/messages.h"
#include "commands/receive_command.h"
#include "midi/midi_link.h"
#include "platform/midi_transport_rtmidi.h"
#include "midi_test_support.h"
#include "ui/information.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// Shows the information screen in a rig built from the options and returns its text. The
// connection counts only when replace is true; with false the rig keeps the link it made itself,
// and the pointer is ignored. Talvo holds it as a bare pointer, so the caller's link must outlive
// this call.
std::string InformationScreen(rig::Options options, MidiConnection* connection,
                              bool replace) {
  rig::Rig rig(std::move(options));
  rig.Run([&](Talvo& t) {
    if (replace) t.p.midi = connection;
    ShowInformation(t.ui);
  });
  // The text is taken before the key press, since the space ends the screen and the run with it.
  const std::string screen = rig.Screen();
  rig.Press(" ");
  EXPECT_TRUE(rig.Finished());
  return screen;
}

TEST(MidiConnection, InformationNamesTheConnectionAndTheLog) {
  std::string screen = InformationScreen(miditest::SimOptions(sim::Model::Matrix1000), nullptr,
                                         false);
  EXPECT_NE(screen.find("MIDI: simulated Matrix-1000"), std::string::npos) << screen;
  EXPECT_NE(screen.find("MIDI log: none (--midi-log FILE writes one)"), std::string::npos);
  EXPECT_NE(screen.find("talvo --help lists the command-line options"), std::string::npos);

  screen = InformationScreen(miditest::NoInterface(), nullptr, false);
  EXPECT_NE(screen.find("MIDI: none"), std::string::npos) << screen;

  const fs::path log = fs::temp_directory_path() / "talvo_connection_test.log";
  FakeClock clock;
  std::string error;
  auto link = OpenMidiLink({.port = "none", .logFile = log.string()}, clock, error);
  ASSERT_TRUE(link) << error;
  EXPECT_EQ(link->State(), "");  // nothing to say of a link with no port behind it
  screen = InformationScreen(miditest::NoInterface(), link.get(), true);
  EXPECT_NE(screen.find("MIDI: no MIDI interface"), std::string::npos) << screen;
  // Only the first 40 characters of the path are looked for, so a long temporary directory does
  // not fail the test where the screen shows less than the whole path.
  EXPECT_NE(screen.find("MIDI log: " + log.string().substr(0, 40)), std::string::npos) << screen;
  link.reset();
  fs::remove(log);
}

// A connection that counts the calls before transfers.
class CountingConnection final : public MidiConnection {
 public:
  std::string Description() const override { return "counting"; }
  bool Reconnect(bool reopen) override {
    ++calls;
    // A bool adds as 0 or 1, so reopens counts just the calls that asked for the ports to be
    // opened again.
    reopens += reopen;
    return true;
  }
  int calls = 0, reopens = 0;
};

// Every bulk transfer looks at the link first; after a request that got no answer at all the
// next one opens the ports again.
TEST(MidiConnection, TransfersReconnectFirstAndReopenAfterNoAnswer) {
  rig::Rig rig(miditest::SimOptions(sim::Model::Matrix1000));
  CountingConnection counting;
  sim::Faults silent;
  silent.Silent = true;
  miditest::Link(rig).synth.SetFaults(silent);
  rig.Run([&](Talvo& t) {
    t.p.midi = &counting;
    t.Settings.SoundEffects = false;
    t.Settings.ReceiveOption = 2;
    ReceiveCommand(t);
  });
  rig.Press("M");
  for (int box = 0; box < 3; ++box) rig.Press(" ");  // three tries, then aborted
  EXPECT_NE(rig.Screen().find("Receive Procedure Aborted!"), std::string::npos) << rig.Screen();
  // Three tries make one transfer: the link is looked at once, not before each try. Nothing had
  // failed earlier, so that call does not ask for a reopen.
  EXPECT_EQ(counting.calls, 1);
  EXPECT_EQ(counting.reopens, 0);
  // Default faults let the synth answer again. The space closes the abort message and M starts a
  // second receive, whose Reconnect gets reopen set because the one before heard nothing.
  miditest::Link(rig).synth.SetFaults({});
  rig.Press(" ");
  rig.Press("M");
  EXPECT_TRUE(rig.Finished()) << rig.Screen();
  EXPECT_EQ(counting.calls, 2);
  EXPECT_EQ(counting.reopens, 1);
  rig.Run([&](Talvo& t) { SendMenu(t); });
  rig.Press("P");
  EXPECT_EQ(counting.calls, 3);
  EXPECT_EQ(counting.reopens, 0 + 1);  // the answer came: no reason to reopen
}

// --list-midi on a machine with no usable MIDI system: one line each, saying how to get one.
TEST(MidiConnection, ListingSaysWhyASystemCannotBeUsed) {
  // Both systems failed to start. The JACK error holds the same complaint twice, once for input
  // and once for output, and must come out as a single line.
  const std::vector<MidiPortList> none = {
      {.api = "alsa", .inputs = {}, .outputs = {},
       .error = "MidiInAlsa::initialize: error creating ALSA sequencer client object."},
      {.api = "jack", .inputs = {}, .outputs = {},
       .error = "MidiInJack::initialize: JACK server not running?; MidiOutJack::initialize: "
                "JACK server not running?"}};
  const std::string text = DescribeMidiPortLists(none);
  EXPECT_EQ(text,
            "alsa: ALSA sequencer unavailable (no /dev/snd/seq): load it with \"sudo modprobe "
            "snd-seq\"\n"
            "jack: JACK server not running: start one, e.g. \"jackd -d alsa\" (or \"jackd -d "
            "dummy\" to try without an interface)\n"
            "No MIDI ports to use. Without them TALVO runs against its simulated Matrix-1000 "
            "(--midi sim).\n");
  // One system with ports and one whose error matches no known problem: that text is passed on as
  // it is, in brackets.
  const std::vector<MidiPortList> some = {
      {.api = "alsa", .inputs = {"UM-ONE:UM-ONE MIDI 1 20:0"},
       .outputs = {"UM-ONE:UM-ONE MIDI 1 20:0"}, .error = ""},
      {.api = "jack", .inputs = {}, .outputs = {}, .error = "something else"}};
  const std::string listed = DescribeMidiPortLists(some);
  EXPECT_NE(listed.find("alsa:\n  talvo sends to (outputs):\n    UM-ONE:UM-ONE MIDI 1 20:0\n"),
            std::string::npos) << listed;
  EXPECT_NE(listed.find("jack:\n  no ports (something else)\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Choose a pair with --midi NAME"), std::string::npos);
}

}  // namespace
}  // namespace talvo
