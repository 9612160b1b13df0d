// The scriptable commands on SysEx files and MIDI ports: `talvo info`, `talvo convert`,
// `talvo send` and `talvo receive`. They follow the habits of amidi and sendmidi: the report
// or data on stdout, every message to stderr, `-` for stdin or stdout, and exit status 0 only
// when everything asked for was done (1 otherwise, 2 for a wrong use).
#pragma once

#include <string>
#include <vector>

namespace talvo {

// What a .TAV, .TVM, .syx or .mid file holds, message by message, and a summary line.
int CliInfo(const std::vector<std::string>& files);

struct ConvertOptions {
  std::string in, out;
  bool patches = false;  // the 100 patch dumps only
  bool master = false;   // the master dump only
  int patch = -1;        // one patch (0..99); -1: not asked
  bool force = false;    // replace out if it exists
};
// Between .TAV, .TVM, .syx and .mid, by the extensions (stdin and stdout: .syx or .mid by
// content, .syx out).
int CliConvert(const ConvertOptions& options);

struct SendOptions {
  std::string file;
  std::string port;       // a port name, or sim / sim-m6
  int intervalMs = 20;    // after each dump has left the wire
};
// Sends the dumps of a file, paced as the editor's Send menu paces them: what a .syx or .mid
// holds, in its order; a library's patches and splits; a master file's master.
int CliSend(const SendOptions& options);

struct ReceiveOptions {
  std::string port;
  std::vector<std::string> request;  // "all", "patch N", "split N" or "master"
  std::string model = "auto";        // m6, m1000 or auto
  double timeoutSeconds = 5;
  std::string out;
  bool force = false;
};
// Requests a dump and writes what arrives.
int CliReceive(const ReceiveOptions& options);

}  // namespace talvo
