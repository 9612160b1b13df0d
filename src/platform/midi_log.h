// --midi-log: every command, every byte sent and every byte received at the interface, with
// its time, as readable text lines. Bytes of one message close together share a line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/mpu401.h"

namespace talvo {

// Lines are written out at every command, at the end of every System Exclusive message and
// whenever the program waits (BeforeWait), so the file is complete while the program idles.
class MidiLog final : public WireObserver, public WaitListener {
 public:
  // Opens (truncates) the file; Ok() tells whether that worked.
  explicit MidiLog(const std::string& path);
  ~MidiLog() override;
  MidiLog(const MidiLog&) = delete;
  MidiLog& operator=(const MidiLog&) = delete;

  bool Ok() const { return file_ != nullptr; }
  void OnWire(const WireEvent& event) override;
  void OnNote(const std::string& text) override { Note(text); }
  void BeforeWait() override;
  void Note(const std::string& text);  // a comment line, e.g. the port that was opened

 private:
  void EndLine();

  std::FILE* file_ = nullptr;
  bool haveOrigin_ = false;
  std::int64_t origin_ = 0;
  bool lineOpen_ = false;
  WireEvent::Kind lineKind_ = WireEvent::Kind::Sent;
  std::int64_t lastMicros_ = 0;
  int lineBytes_ = 0;
};

}  // namespace talvo
