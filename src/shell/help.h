// The help box (F10, H, ?) with the main screen's keys. The information box is in ui/.
#pragma once

namespace talvo {

struct Talvo;

void ShowHelp(Talvo& t);

}  // namespace talvo
