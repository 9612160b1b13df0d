// The receive command as every screen offers it (R and F2 on the main screen, the receive keys
// of the editors). It stands above both services it joins: a single split goes by default to
// the split selected in split mode, and a receive of everything first offers to save a
// modified library, as a load does.
#pragma once

namespace talvo {

struct Talvo;

void ReceiveCommand(Talvo& t);

}  // namespace talvo
