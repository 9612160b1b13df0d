// What the byte driver and the transfers need of the program, and no more: the two ports, the
// clock, the state of the link, and a feedback interface for the user (tones, the fixed boxes,
// Esc typed). The editor's context is EditorMidi (its screen and keyboard); the command line
// and the tests make their own, without a Talvo.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/midi_connection.h"
#include "platform/ports.h"
#include "state/midi_state.h"

namespace talvo {

struct Talvo;
struct Ui;

// How the driver reaches the user. Every call stands for one thing the editor shows or sounds.
class MidiFeedback {
 public:
  virtual ~MidiFeedback() = default;
  // A speaker tone of ms milliseconds, then pause milliseconds of silence.
  virtual void Tone(unsigned hz, unsigned ms, unsigned pause) = 0;
  // The communications error box, closed by a key.
  virtual void ShowMidiError() = 0;
  // The Working box, shown until CloseWorking.
  virtual void ShowWorking() = 0;
  virtual void CloseWorking() = 0;
  // True when Esc was typed since the last call: a transfer stops then.
  virtual bool EscTyped() = 0;
};

struct MidiContext {
  IoPorts& ports;
  Clock& clock;
  MidiState& midi;
  MidiFeedback& feedback;
  MidiConnection* connection = nullptr;  // what the ports reach, to reopen; null: nothing
};

// The editor's context: its ports, clock and MIDI state, with tones and boxes on its screen
// and Esc read from its keyboard. Cheap to make: the Talvo& forms of the driver make one for
// each call.
class EditorMidi final : public MidiFeedback {
 public:
  explicit EditorMidi(Talvo& t);
  EditorMidi(const EditorMidi&) = delete;
  EditorMidi& operator=(const EditorMidi&) = delete;

  MidiContext& Context() { return context_; }

  void Tone(unsigned hz, unsigned ms, unsigned pause) override;
  void ShowMidiError() override;
  void ShowWorking() override;
  void CloseWorking() override;
  bool EscTyped() override;

 private:
  Ui& ui_;
  Talvo& t_;
  MidiContext context_;
};

}  // namespace talvo
