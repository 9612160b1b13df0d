// The .mid reader on any bytes: it never reads outside them, and the SysEx messages it finds
// written to a file of our own read back the same.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "model/midi_file.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  LooksLikeMidiFile(bytes);
  MidiFileContents contents = ReadMidiFile(bytes);
  std::vector<std::vector<std::uint8_t>> messages;
  for (const MidiFileMessage& m : contents.Messages) {
    if (m.Offset >= size && size > 0) std::abort();
    if (m.Bytes.size() < 2 || m.Bytes.front() != 0xF0 || m.Bytes.back() != 0xF7) std::abort();
    messages.push_back(m.Bytes);
  }
  for (const MidiFileError& e : contents.Errors) {
    if (e.Offset > size) std::abort();
    MidiFileErrorText(e.Kind);
  }
  const std::vector<std::uint8_t> file = WriteMidiFile(messages);
  MidiFileContents again = ReadMidiFile(file);
  if (!again.Sound() || again.Messages.size() != messages.size()) std::abort();
  for (std::size_t i = 0; i < messages.size(); ++i)
    if (again.Messages[i].Bytes != messages[i]) std::abort();
  MidiFileStartTimes(messages);
  return 0;
}
