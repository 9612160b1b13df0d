// Real MIDI ports through RtMidi: the ALSA sequencer, JACK or CoreMIDI, whichever the
// platform has (its default first, then the others), and the names and texts around them.
// The ports themselves live in a back end loaded when first needed (platform/rtmidi).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi_transport.h"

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

// Real port pairs. The MIDI libraries (RtMidi and, below it, ALSA and JACK) are loaded with
// the back end (libtalvo_midi.so, beside the program or in ../lib/talvo) when a port is first
// listed or opened, so a command that uses no MIDI starts without them.
struct RtMidiTransport {
  // Opens the output and the input port whose names contain request.name (case does not
  // matter; an exact name wins); with request.outputOnly the output alone when no input
  // matches. On failure returns null and says why in `error`.
  static std::unique_ptr<MidiTransport> Open(const MidiPortRequest& request,
                                             const std::string& clientName, std::string& error);
  // Creates a pair of ports of our own that other programs connect to (talvo sim).
  static std::unique_ptr<MidiTransport> OpenVirtual(const MidiPortRequest& request,
                                                    std::string& error);
};

// What the back end offers the program: its one exported symbol, talvo_midi_back_end,
// returns these.
struct MidiBackEnd {
  std::vector<MidiPortList> (*list)();
  std::unique_ptr<MidiTransport> (*open)(const MidiPortRequest& request,
                                         const std::string& clientName, std::string& error);
  std::unique_ptr<MidiTransport> (*openVirtual)(const MidiPortRequest& request,
                                                std::string& error);
};
inline constexpr const char* kMidiBackEndSymbol = "talvo_midi_back_end";
inline constexpr const char* kMidiBackEndFile = "libtalvo_midi.so";

}  // namespace talvo
