// The MIDI port names and requests, and what is said about the systems behind them: plain
// text work, shared by the program and the back end that talks to the MIDI libraries
// (platform/rtmidi), which is built into both.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <sstream>

#include "platform/midi_transport_rtmidi.h"

namespace talvo {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

MidiPortRequest ParsePortRequest(const std::string& text) {
  for (const char* api : {"alsa", "jack", "coremidi"}) {
    const std::string prefix = std::string(api) + ":";
    if (text.rfind(prefix, 0) == 0) return {api, text.substr(prefix.size()), ""};
  }
  return {"", text, ""};
}

namespace {

// One line for a MIDI system that cannot be used, with what makes it usable; "" when the
// library's words are not known (they are then shown as they are).
std::string UnusableLine(const MidiPortList& list) {
  if (list.api == "alsa" && list.error.find("ALSA sequencer") != std::string::npos)
    return "alsa: ALSA sequencer unavailable (no /dev/snd/seq): load it with "
           "\"sudo modprobe snd-seq\"";
  if (list.api == "jack" && list.error.find("JACK server not running") != std::string::npos)
    return "jack: JACK server not running: start one, e.g. \"jackd -d alsa\" (or \"jackd -d "
           "dummy\" to try without an interface)";
  return "";
}

}  // namespace

std::string DescribeMidiPortLists(const std::vector<MidiPortList>& lists) {
  std::ostringstream text;
  bool anyPort = false;
  for (const MidiPortList& list : lists) {
    if (list.inputs.empty() && list.outputs.empty()) {
      const std::string unusable = UnusableLine(list);
      if (!unusable.empty()) {
        text << unusable << "\n";
      } else {
        text << list.api << ":\n  no ports" << (list.error.empty() ? "" : " (" + list.error + ")")
             << "\n";
      }
      continue;
    }
    anyPort = true;
    text << list.api << ":\n";
    text << "  talvo sends to (outputs):\n";
    for (const std::string& n : list.outputs) text << "    " << n << "\n";
    text << "  talvo listens to (inputs):\n";
    for (const std::string& n : list.inputs) text << "    " << n << "\n";
  }
  if (lists.empty()) text << "No MIDI system is compiled into this build.\n";
  if (anyPort)
    text << "Choose a pair with --midi NAME (part of a name is enough; \"jack:NAME\" or "
            "\"alsa:NAME\" picks the system).\n";
  else
    text << "No MIDI ports to use. Without them TALVO runs against its simulated Matrix-1000 "
            "(--midi sim).\n";
  return text.str();
}

bool IsThroughPort(const std::string& name) {
  return Lower(name).find("midi through") != std::string::npos;
}

SinglePortPair FindSinglePortPair(const std::vector<MidiPortList>& lists) {
  SinglePortPair result;
  int systemsWithPorts = 0;
  for (const MidiPortList& list : lists) {
    std::vector<std::string> outs, ins;
    std::copy_if(list.outputs.begin(), list.outputs.end(), std::back_inserter(outs),
                 [](const std::string& n) { return !IsThroughPort(n); });
    std::copy_if(list.inputs.begin(), list.inputs.end(), std::back_inserter(ins),
                 [](const std::string& n) { return !IsThroughPort(n); });
    if (outs.empty() && ins.empty()) continue;
    ++systemsWithPorts;
    if (outs.size() == 1 && ins.size() == 1) {
      result.request = {list.api, outs[0], ins[0]};
      result.output = outs[0];
      result.found = SinglePortPair::Found::One;
    } else {
      result.found = SinglePortPair::Found::Several;
    }
  }
  // Ports on two systems are two interfaces (or one seen twice): which is meant is not ours
  // to guess.
  if (systemsWithPorts > 1) result = {SinglePortPair::Found::Several, {}, {}};
  return result;
}

std::string MidiSystemProblem(const std::string& api, const std::string& libraryText) {
  const std::string text = Lower(libraryText);
  if (api == "alsa" && text.find("alsa sequencer") != std::string::npos)
    return "alsa: the ALSA sequencer is not available (no /dev/snd/seq): load it with "
           "\"sudo modprobe snd-seq\"";
  if (api == "jack" && (text.find("jack server") != std::string::npos ||
                        text.find("jack client") != std::string::npos))
    return "jack: no JACK server is running: start one, e.g. \"jackd -d alsa\"";
  if (text.find("port") != std::string::npos && text.find("open") != std::string::npos)
    return api + ": the port could not be opened (is another program holding it?)";
  return "";
}

}  // namespace talvo
