// Real MIDI ports through RtMidi: the ALSA sequencer, JACK or CoreMIDI, whichever the
// platform has (its default first, then the others). Incoming messages arrive on RtMidi's
// thread into a locked queue; library errors are kept, never printed over the screen.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

class RtMidiTransport final : public MidiTransport {
 public:
  ~RtMidiTransport() override;

  // Opens the output and the input port whose names contain request.name (case does not
  // matter; an exact name wins). On failure returns null and says why in `error`.
  static std::unique_ptr<RtMidiTransport> Open(const MidiPortRequest& request,
                                               const std::string& clientName,
                                               std::string& error);
  // Creates a pair of ports of our own that other programs connect to (talvo sim).
  static std::unique_ptr<RtMidiTransport> OpenVirtual(const MidiPortRequest& request,
                                                      std::string& error);

  void Send(std::uint8_t byte, std::int64_t micros) override;
  std::optional<std::uint8_t> Receive(std::int64_t micros) override;
  std::string Describe() const override;
  std::string LastError() const override;
  std::size_t TakeDropped() override { return received_.TakeDropped(); }

  // Called on RtMidi's threads.
  void OnMessage(const std::vector<unsigned char>& message);
  void OnError(const std::string& text);

 private:
  RtMidiTransport() = default;
  void Flush();

  std::unique_ptr<RtMidiIn> in_;
  std::unique_ptr<RtMidiOut> out_;
  std::string description_;

  // Outgoing bytes are gathered into whole messages: the libraries take nothing less.
  std::vector<unsigned char> pending_;
  std::size_t pendingLength_ = 0;  // 0: until F7 (System Exclusive)

  MidiInputQueue received_;
  mutable std::mutex mutex_;  // guards lastError_
  std::string lastError_;
};

}  // namespace talvo
