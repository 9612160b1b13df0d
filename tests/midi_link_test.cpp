// Choosing what the MIDI ports lead to (--midi), and the --midi-log file.
#include "midi/midi_link.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <sstream>
#include <vector>

#include "midi/messages.h"
#include "midi/mpu_driver.h"
#include "midi_test_support.h"
#include "platform/midi_transport_rtmidi.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// Returns the whole file as text. A file that cannot be opened gives an empty string, so the
// searches that follow fail and no separate check is needed.
std::string ReadText(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(MidiLink, NoneIsAnAbsentInterface) {
  FakeClock clock;
  std::string error;
  auto link = OpenMidiLink({.port = "none", .logFile = ""}, clock, error);
  ASSERT_TRUE(link) << error;
  // All bits set is what a read gives with no device behind the port. The input-empty flag is then
  // set as well, so a poll sees no data waiting.
  EXPECT_EQ(link->Ports().In(kMpuStatusPort), 0xFF);
  EXPECT_EQ(link->Describe(), "no MIDI interface");
}

TEST(MidiLink, SimulatorsOfBothModels) {
  struct Case {
    const char* port;
    const char* description;
  };
  // An empty port name must give the same simulator as "sim".
  for (const Case c : {Case{"sim", "simulated Matrix-1000"}, Case{"", "simulated Matrix-1000"},
                       Case{"sim-m6", "simulated Matrix-6"}}) {
    FakeClock clock;
    std::string error;
    auto link = OpenMidiLink({.port = c.port, .logFile = ""}, clock, error);
    ASSERT_TRUE(link) << error;
    EXPECT_EQ(link->Describe(), c.description);
    // Writes the MPU-401 reset command to the command port, which shares its address with the
    // status port. The flag tested next is active low: 0 means a byte is waiting.
    link->Ports().Out(kMpuStatusPort, 0xFF);
    EXPECT_EQ(link->Ports().In(kMpuStatusPort) & kMpuInputEmpty, 0);  // the acknowledge
    EXPECT_EQ(link->Ports().In(kMpuDataPort), kMpuAck);
  }
}

// A failed open returns a null link and fills error, and the text has to repeat the name asked
// for.
TEST(MidiLink, AnUnknownPortIsRefusedWithAReason) {
  FakeClock clock;
  std::string error;
  auto link = OpenMidiLink({.port = "no-such-port-anywhere", .logFile = ""}, clock, error);
  EXPECT_FALSE(link);
  EXPECT_NE(error.find("no-such-port-anywhere"), std::string::npos) << error;
}

// A system name before the colon goes to api and the rest to name. With no such prefix api stays
// empty and the whole text is the name, spaces included.
TEST(MidiLink, PortRequestsMayNameTheSystem) {
  EXPECT_EQ(ParsePortRequest("jack:talvo-sim").api, "jack");
  EXPECT_EQ(ParsePortRequest("jack:talvo-sim").name, "talvo-sim");
  EXPECT_EQ(ParsePortRequest("alsa:UM-ONE").name, "UM-ONE");
  EXPECT_EQ(ParsePortRequest("UM-ONE MIDI 1").api, "");
  EXPECT_EQ(ParsePortRequest("UM-ONE MIDI 1").name, "UM-ONE MIDI 1");
}

TEST(MidiLink, WithNoPortNamedTheOneRealPairIsChosen) {
  using Found = SinglePortPair::Found;
  const MidiPortList through{"alsa", {"Midi Through:Midi Through Port-0 14:0"},
                             {"Midi Through:Midi Through Port-0 14:0"}, ""};
  // The through port stands first among the inputs and last among the outputs, so picking by
  // position would give the wrong pair.
  const MidiPortList umOne{"alsa",
                           {"Midi Through:Midi Through Port-0 14:0", "UM-ONE:UM-ONE MIDI 1 20:0"},
                           {"UM-ONE:UM-ONE MIDI 1 20:0", "Midi Through:Midi Through Port-0 14:0"},
                           ""};
  // {api, inputs (talvo listens to), outputs (talvo sends to), error}
  const MidiPortList simOnJack{"jack", {"talvo-sim-01:talvo-sim out"}, {"talvo-sim:talvo-sim in"},
                               ""};
  // Two ports each way: no single pair stands out, although inputs and outputs match by name.
  const MidiPortList twoOnAlsa{"alsa", {"UM-ONE:UM-ONE MIDI 1 20:0", "MIDISPORT:Port A 24:0"},
                               {"UM-ONE:UM-ONE MIDI 1 20:0", "MIDISPORT:Port A 24:0"}, ""};
  // An output alone makes no pair, yet it is counted as Several and not None, because there is a
  // port there.
  const MidiPortList outOnly{"alsa", {}, {"FluidSynth:Synth input port 128:0"}, ""};
  // A system that failed with an error offers no ports and must not keep the other system's pair
  // from being chosen.
  const MidiPortList noJack{"jack", {}, {}, "JACK server not running?"};
  // Output and input are kept apart because their names can differ, as with the simulator on JACK.
  // Unless the result is One, the request's api and both names must be empty.
  struct Case {
    const char* what;
    std::vector<MidiPortList> lists;
    Found found;
    const char* api;
    const char* output;
    const char* input;
  };
  const Case cases[] = {
      {"nothing at all", {}, Found::None, "", "", ""},
      {"only the through port", {through, noJack}, Found::None, "", "", ""},
      {"one interface beside the through port", {umOne, noJack}, Found::One, "alsa",
       "UM-ONE:UM-ONE MIDI 1 20:0", "UM-ONE:UM-ONE MIDI 1 20:0"},
      {"the simulator on JACK", {through, simOnJack}, Found::One, "jack",
       "talvo-sim:talvo-sim in", "talvo-sim-01:talvo-sim out"},
      {"two interfaces", {twoOnAlsa}, Found::Several, "", "", ""},
      {"one on each system", {umOne, simOnJack}, Found::Several, "", "", ""},
      {"an output without an input", {outOnly}, Found::Several, "", "", ""},
  };
  for (const Case& c : cases) {
    const SinglePortPair got = FindSinglePortPair(c.lists);
    EXPECT_EQ(got.found, c.found) << c.what;
    EXPECT_EQ(got.request.api, c.api) << c.what;
    EXPECT_EQ(got.request.name, c.output) << c.what;
    EXPECT_EQ(got.request.inputName, c.input) << c.what;
  }
}

TEST(MidiLink, PortLibraryErrorsAreToldInOurWords) {
  struct Case {
    const char* api;
    const char* library;
    const char* ours;  // part of what is said
  };
  // The same library wording is judged by system and by step: both ALSA errors lead to the missing
  // sequencer, while JACK not running and a JACK port that fails to open get different advice.
  const Case cases[] = {
      {"alsa", "MidiInAlsa::initialize: error creating ALSA sequencer client object.",
       "sudo modprobe snd-seq"},
      {"jack", "MidiInJack::initialize: JACK server not running?", "jackd -d alsa"},
      {"alsa", "MidiOutAlsa::openPort: error creating ALSA sequencer port.",
       "sudo modprobe snd-seq"},
      {"jack", "MidiOutJack::openPort: JACK error opening port subscription.",
       "port could not be opened"},
  };
  for (const Case& c : cases) {
    const std::string said = MidiSystemProblem(c.api, c.library);
    EXPECT_NE(said.find(c.ours), std::string::npos) << c.library << " -> " << said;
    // A "::" would mean that the library's own class and method name had slipped through.
    EXPECT_EQ(said.find("::"), std::string::npos) << said;
  }
}

// Holds with or without ALSA on the machine: the reason differs, but the port's name is in it and
// the library's method names are not.
TEST(MidiLink, AFailedOpenNamesNoLibraryInternals) {
  FakeClock clock;
  std::string error;
  auto link = OpenMidiLink({.port = "alsa:no-such-port", .logFile = ""}, clock, error);
  ASSERT_FALSE(link);
  EXPECT_EQ(error.find("::"), std::string::npos) << error;
  EXPECT_NE(error.find("no-such-port"), std::string::npos) << error;
}

TEST(MidiLink, LogHoldsEveryByteBothWaysWithTimes) {
  const fs::path path = fs::temp_directory_path() / "talvo_midi_link_test.log";
  std::string error;
  {
    rig::Options o;
    std::unique_ptr<MidiLink>* held = nullptr;
    // The factory below has to be copyable, which a lambda holding a unique_ptr is not. A
    // shared_ptr to the unique_ptr lets the lambda and the test refer to the same link.
    auto link = std::make_shared<std::unique_ptr<MidiLink>>();
    held = link.get();
    o.ports = [&, link](Clock& clock) -> std::unique_ptr<IoPorts> {
      *link = OpenMidiLink({.port = "sim", .logFile = path.string()}, clock, error);
      // The rig owns ports; hand it a forwarder and keep the link alive here.
      struct Forward final : IoPorts {
        // Holds only a reference to the link's ports, so the link must outlive the rig. Here link
        // is declared before the rig and is therefore destroyed after it.
        explicit Forward(IoPorts& p) : ports(p) {}
        std::uint8_t In(std::uint16_t port) override { return ports.In(port); }
        void Out(std::uint16_t port, std::uint8_t v) override { ports.Out(port, v); }
        IoPorts& ports;
      };
      return std::make_unique<Forward>((*link)->Ports());
    };
    rig::Rig rig(std::move(o));
    // The factory has run by now, and a failed open shows as a null link with its reason in error.
    ASSERT_TRUE(*held) << error;
    rig.Run([](Talvo& t) {
      t.midi.PollLimit = kReceivePollLimit;
      MpuCommand(t, kMpuUartMode);
      SendDumpRequest(t, 1, 5);
      // Reads one whole patch dump of 275 bytes, so the answer passes through the log as well as
      // the request.
      for (int i = 0; i < 275; ++i) MpuReadData(t);
    });
  }
  // Read after the block has ended and both rig and link are gone, so the log is complete. It must
  // hold the UART command 3F, the request for bank 1, patch 5, and the start of the dump that
  // answers it.
  const std::string log = ReadText(path);
  EXPECT_NE(log.find("# MIDI: simulated Matrix-1000"), std::string::npos) << log;
  EXPECT_NE(log.find("cmd  3F"), std::string::npos) << log;
  EXPECT_NE(log.find("out  F0 10 06 04 01 05 F7"), std::string::npos) << log;
  EXPECT_NE(log.find("in   F0 10 06 01 05"), std::string::npos) << log;
  fs::remove(path);
}

TEST(MidiLink, LogHoldsAProgramChangeWhileTheProgramWaitsForAKey) {
  const fs::path path = fs::temp_directory_path() / "talvo_midi_link_wait_test.log";
  std::string error;
  auto link = std::make_shared<std::unique_ptr<MidiLink>>();
  rig::Options o;
  o.ports = [&, link](Clock& clock) -> std::unique_ptr<IoPorts> {
    *link = OpenMidiLink({.port = "sim", .logFile = path.string()}, clock, error);
    struct Forward final : IoPorts {
      explicit Forward(IoPorts& p) : ports(p) {}
      std::uint8_t In(std::uint16_t port) override { return ports.In(port); }
      void Out(std::uint16_t port, std::uint8_t v) override { ports.Out(port, v); }
      IoPorts& ports;
    };
    return std::make_unique<Forward>((*link)->Ports());
  };
  {
    rig::Rig rig(std::move(o));
    ASSERT_TRUE(*link) << error;
    const BankImage bank = miditest::LibraryBank();
    // The bank has to be in place before Start, so that the program finds it when it begins.
    rig.WriteFile("TAINIT.TAV", std::vector<std::uint8_t>(bank.begin(), bank.end()));
    rig.Start();
    rig.Press(rig::Down);  // a program change for patch 1, then the main loop waits for a key
    ASSERT_FALSE(rig.Finished());
    // Read while the program is still waiting for a key and the link is still open: the line must
    // have reached the file by then, not only when the log is closed. The newline in the search
    // shows that the line is finished.
    const std::string log = ReadText(path);
    EXPECT_NE(log.find("out  C0 01\n"), std::string::npos) << log;
  }
  // The rig ended with the block above. The link lives on in the outer shared pointer, so it is
  // destroyed by hand before its log file is removed.
  link->reset();
  fs::remove(path);
}

TEST(MidiLink, AnUnwritableLogIsRefused) {
  FakeClock clock;
  std::string error;
  // The simulator itself would open, so the refusal can only come from the log path, which error
  // must name.
  auto link = OpenMidiLink({.port = "sim", .logFile = "/nonexistent-dir/x.log"}, clock, error);
  EXPECT_FALSE(link);
  EXPECT_NE(error.find("/nonexistent-dir/x.log"), std::string::npos);
}

// A transport that only says what it is.
class NamedTransport final : public MidiTransport {
 public:
  void Send(std::uint8_t, std::int64_t) override {}
  std::optional<std::uint8_t> Receive(std::int64_t) override { return std::nullopt; }
  std::string Describe() const override { return "named"; }
};

// A MIDI system that does not answer is said to be waited for, then given up on with a
// message; one that answers, late or at once, is taken. The opener here answers only when
// told to, so nothing depends on how fast the machine is.
TEST(MidiLink, AMidiSystemThatDoesNotAnswerIsWaitedForThenGivenUp) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  // Shared ownership matters: the first opener is still blocked after OpenPatiently has given up
  // on it, and its copy of the pointer keeps the mutex alive for as long as it waits.
  auto gate = std::make_shared<Gate>();
  // Sets the flag under the lock and wakes every waiter, including an opener left over from the
  // first part. The gate is not closed again afterwards.
  auto release = [gate] {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
    gate->opened.notify_all();
  };
  auto opener = [gate](std::string&) -> std::unique_ptr<MidiTransport> {
    std::unique_lock lock(gate->mutex);
    // The predicate covers a release that came before the wait began: with open already true it
    // returns at once.
    gate->opened.wait(lock, [&] { return gate->open; });
    return std::make_unique<NamedTransport>();
  };
  std::vector<std::string> said;
  MidiWait wait{.noticeAfter = std::chrono::milliseconds(20),
                .giveUpAfter = std::chrono::milliseconds(60),
                .say = [&said](const std::string& text) { said.push_back(text); }};
  {
    std::string error;
    bool gaveUp = false;
    // Nobody opens the gate here, so the opener cannot finish and both limits pass in turn, first
    // the notice at 20 ms, then the end at 60 ms. The message tells that short limit as 1 s.
    EXPECT_FALSE(OpenPatiently(opener, wait, error, gaveUp));
    EXPECT_TRUE(gaveUp);
    EXPECT_EQ(said, (std::vector<std::string>{"waiting for the MIDI system to answer...",
                                              "the MIDI system did not answer within 1 s: "
                                              "going on without MIDI"}));
    EXPECT_EQ(error, said.back());
  }
  {
    // It answers once the wait has been told: taken, and nothing more is said.
    said.clear();
    // With an hour to go, only the opener's answer can end this wait.
    wait.giveUpAfter = std::chrono::hours(1);
    // The notice itself opens the gate, so the answer is certain to come after the notice and
    // before the limit, whatever the machine's speed.
    wait.say = [&said, release](const std::string& text) {
      said.push_back(text);
      release();
    };
    std::string error;
    // Starts as true so that the check below proves OpenPatiently cleared it.
    bool gaveUp = true;
    std::unique_ptr<MidiTransport> t = OpenPatiently(opener, wait, error, gaveUp);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Describe(), "named");
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(said, (std::vector<std::string>{"waiting for the MIDI system to answer..."}));
  }
  // One that answers at once (the gate stays open now) is taken without a word.
  said.clear();
  // Both limits are put out of reach, so any text in said would mean a notice was given without
  // waiting for its time.
  wait.noticeAfter = wait.giveUpAfter = std::chrono::hours(1);
  std::string error;
  bool gaveUp = true;
  EXPECT_TRUE(OpenPatiently(opener, wait, error, gaveUp));
  EXPECT_FALSE(gaveUp);
  EXPECT_TRUE(said.empty());
}

}  // namespace
}  // namespace talvo
