// The name prompt for the patch held in PatchBuffer, from the main screen or a patch page.
#pragma once

#include "talvo.h"

namespace talvo {

// The caller unpacks the patch first (UnpackPatch). Esc changes nothing.
void NamePatch(Talvo& t, bool showOnPatchPage);

}  // namespace talvo
