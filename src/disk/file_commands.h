// The File Commands menu (Load, Save, Quick Save, Options, Path), opened with F3 or F from the
// main screen and the modes, and its Load command, which the main screen's F1 also runs when
// no library is loaded. The kind of file and the place a load goes follow FileKind and
// LoadTarget, which master mode and bank mode set while they run.
#pragma once

namespace talvo {

struct Talvo;

void FileCommands(Talvo& t);

// Browses, then loads the picked file where FileKind and LoadTarget call for: a master file
// into the master area; with LoadTarget ask only the question of the target (the caller then
// loads); else the library into EditBank. Sets done when something was loaded or a target
// was chosen; leaves it as it was otherwise.
void LoadCommand(Talvo& t, bool& done);

}  // namespace talvo
