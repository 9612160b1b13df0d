// The file service borrowing a box from its sibling, the MIDI service: the layering check
// must refuse it, as both may use only what lies below them.
#include "midi/receive.h"
