// Real MIDI ports through RtMidi: the ALSA sequencer, JACK or CoreMIDI, whichever the
// platform has (its default first, then the others). Incoming messages arrive on RtMidi's
// thread into a locked queue; library errors are kept, never printed over the screen.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi_input_queue.h"
#include "platform/midi_transport.h"

class RtMidiIn;
class RtMidiOut;

namespace talvo {

// A port request: a name or part of one, optionally with the API first ("jack:NAME",
// "alsa:NAME", "coremidi:NAME"); without one every compiled API is tried in turn.
struct MidiPortRequest {
  std::string api;  // empty, "alsa", "jack" or "coremidi"
  std::string name;
  std::string inputName;  // when set, the input's name, and `name` the output's
  // An output alone will do (a sender: a MIDI monitor or a module that answers nothing has no
  // input beside its port); an input of the name is still opened when there is one.
  bool outputOnly = false;
};
MidiPortRequest ParsePortRequest(const std::string& text);

struct MidiPortList {
  std::string api;
  std::vector<std::string> inputs, outputs;
  std::string error;  // why this API could not be asked
};
// The ports every usable API offers, the platform's default API first.
std::vector<MidiPortList> ListMidiPorts();
// Readable text of the above, for --list-midi: the ports of each system, or one line for a
// system that cannot be used saying why and how to get it going.
std::string DescribeMidiPortLists(const std::vector<MidiPortList>& lists);
std::string DescribeMidiPorts();

// The systems' own through ports ("Midi Through"), which lead to no instrument.
bool IsThroughPort(const std::string& name);
// What the ports offer when none was named: the one real pair (an output and an input of one
// system, through ports left out), or why there is none.
struct SinglePortPair {
  enum class Found { None, One, Several } found = Found::None;
  MidiPortRequest request;  // with Found::One: the pair by its exact names
  std::string output;       // with Found::One: the output's name, for people
};
SinglePortPair FindSinglePortPair(const std::vector<MidiPortList>& lists);
// A port library's error text in our words, with what helps ("" when not known): the
// library's own wording names its internals ("MidiInAlsa::initialize: ...").
std::string MidiSystemProblem(const std::string& api, const std::string& libraryText);

class RtMidiTransport final : public MidiTransport {
 public:
  ~RtMidiTransport() override;

  // Opens the output and the input port whose names contain request.name (case does not
  // matter; an exact name wins); with request.outputOnly the output alone when no input
  // matches. On failure returns null and says why in `error`.
  static std::unique_ptr<RtMidiTransport> Open(const MidiPortRequest& request,
                                               const std::string& clientName,
                                               std::string& error);
  // Creates a pair of ports of our own that other programs connect to (talvo sim).
  static std::unique_ptr<RtMidiTransport> OpenVirtual(const MidiPortRequest& request,
                                                      std::string& error);

  void Send(std::uint8_t byte, std::int64_t micros) override;
  std::optional<std::uint8_t> Receive(std::int64_t micros) override;
  bool WaitForInput(std::int64_t mostMicros) override;
  std::string Describe() const override;
  std::string LastError() const override;
  std::size_t TakeDropped() override { return received_.TakeDropped(); }
  bool Reconnect(bool reopen) override;
  std::string State() const override;
  bool Gone() const override { return gone_ || vanished_.load(); }

  // Called on RtMidi's threads.
  void OnMessage(const std::vector<unsigned char>& message);
  void OnError(const std::string& text);

 private:
  RtMidiTransport() = default;
  void Flush();
  // Opens the output and input ports named exactly so, on fresh port objects of api.
  bool OpenExact(int api, const std::string& outName, const std::string& inName,
                 std::string& error);

  std::unique_ptr<RtMidiIn> in_;
  std::unique_ptr<RtMidiOut> out_;
  std::string description_;
  int api_ = 0;
  std::string clientName_, inName_, outName_;
  bool gone_ = false;         // the ports were missing at the last look
  bool reconnected_ = false;  // and have been opened again since

  // A watcher looks for the pair now and then through the program's own port objects, so that
  // a pair that goes and comes back while the program idles is noticed (its connection is
  // lost). It and the program's thread take turns at the port objects.
  void StartWatcher();
  void Watch();
  std::thread watcher_;
  std::mutex watchMutex_;
  std::condition_variable watchStop_;
  bool stopWatching_ = false;
  std::atomic<bool> vanished_{false};
  std::mutex portsMutex_;  // guards the use of in_ and out_ once the watcher runs

  // Outgoing bytes are gathered into whole messages: the libraries take nothing less.
  std::vector<unsigned char> pending_;
  std::size_t pendingLength_ = 0;  // 0: until F7 (System Exclusive)

  MidiInputQueue received_;
  mutable std::mutex mutex_;  // guards lastError_
  std::string lastError_;
};

}  // namespace talvo
