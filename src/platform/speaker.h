// The PC speaker: a square wave that sounds until it is silenced. The caller times the tone
// with the Clock, so a silent speaker keeps the program's timing.
#pragma once

#include <memory>

namespace talvo {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Sound(unsigned hz) = 0;
  virtual void NoSound() = 0;
};

class SilentSpeaker final : public Speaker {
 public:
  void Sound(unsigned) override {}
  void NoSound() override {}
};

// A square wave on the default ALSA device, played by one audio thread. Falls back to
// silence when no sound device can be opened.
std::unique_ptr<Speaker> MakeAlsaSpeaker();

}  // namespace talvo
