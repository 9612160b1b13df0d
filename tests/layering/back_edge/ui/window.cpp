// A kit source that reaches up into the MIDI link: the layering check must refuse it.
#include "midi/messages.h"
