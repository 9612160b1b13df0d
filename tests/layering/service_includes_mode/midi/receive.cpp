// A service that reaches up into a mode for its state: the layering check must refuse it.
#include "split/split_mode.h"
