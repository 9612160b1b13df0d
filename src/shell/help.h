// The help box (F10, H, ?) with the main screen's keys, drawn from the main screen's key
// table (shell/startup.cpp).
#pragma once

namespace talvo {

struct Talvo;

void ShowHelp(Talvo& t);

}  // namespace talvo
