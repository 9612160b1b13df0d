// `talvo sim`: the simulated Matrix-1000 or Matrix-6 on a pair of real MIDI ports of its own,
// for trying the editor (or another program) without an instrument.
#pragma once

#include <string>
#include <vector>

namespace talvo::sim {

// args: the words after "sim". Runs until interrupted (SIGINT, SIGTERM, SIGHUP); returns the exit code.
int RunSimCommand(const std::vector<std::string>& args);

}  // namespace talvo::sim
