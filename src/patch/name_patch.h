// The name prompt for the patch held in PatchBuffer, from the main screen or a patch page.
#pragma once

namespace talvo {

struct Talvo;

// The caller unpacks the patch first (UnpackPatch). Esc changes nothing.
void NamePatch(Talvo& t, bool showOnPatchPage);

}  // namespace talvo
