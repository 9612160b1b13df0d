// The help box (F10, H, ?) with the main screen's keys, and the information box (I).
#pragma once

#include "talvo.h"

namespace talvo {

void ShowHelp(Talvo& t);
void ShowInformation(Talvo& t);

}  // namespace talvo
