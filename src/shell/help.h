// The help box (F10, H, ?) with the main screen's keys; the box itself is drawn in ui/, where
// the options screen reaches it too.
#pragma once

namespace talvo {

struct Talvo;

void ShowHelp(Talvo& t);

}  // namespace talvo
