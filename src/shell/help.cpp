#include "shell/help.h"

#include "shell/startup.h"
#include "talvo.h"

namespace talvo {

void ShowHelp(Talvo& t) { ShowMainKeysHelp(t.ui); }

}  // namespace talvo
