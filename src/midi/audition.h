// Note audition: a rising chromatic run on the MIDI channel until a key is pressed, and the
// small box that sets its first note, velocity and note length.
#pragma once

#include <string>

namespace talvo {

struct Talvo;

void PlayAudition(Talvo& t);
void AuditionSetup(Talvo& t);
// "C  5" for note 60: the pitch class in two characters, the octave right-aligned in two.
std::string NoteName(int note);

}  // namespace talvo
