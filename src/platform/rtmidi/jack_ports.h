// A port pair on a JACK server through one client of our own that holds both ports: JACK wakes
// every client once a period, so one client is what an idle program costs, where a client for
// each direction would cost twice that.
#pragma once

#include <memory>
#include <string>

#include "platform/midi_transport.h"
#include "platform/midi_transport_rtmidi.h"

namespace talvo {

// Opens a client named clientName with an output port connected to the destination whose name
// contains request.name (an exact name wins) and an input port connected from the source of
// that name (request.inputName when set); with request.outputOnly the output alone when no
// source matches. On failure returns null and says why in `error` ("jack: ...").
std::unique_ptr<MidiTransport> OpenJackPorts(const MidiPortRequest& request,
                                             const std::string& clientName, std::string& error);
// A client named request.name with the ports "NAME in" and "NAME out", connected by others.
std::unique_ptr<MidiTransport> OpenJackVirtualPorts(const MidiPortRequest& request,
                                                    std::string& error);

}  // namespace talvo
