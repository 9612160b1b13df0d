#include "shell/help.h"

#include "talvo.h"
#include "ui/information.h"

namespace talvo {

void ShowHelp(Talvo& t) { ShowMainHelp(t.ui); }

}  // namespace talvo
