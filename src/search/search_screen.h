// The search screen of the main screen ('/'): a text line and a live list of the patches and
// splits of the patch index whose names contain it; Enter on a result loads its library (the
// unsaved changes offered for saving first) with the selection on it, or copies the patch into
// the selected slot. Tab plays a patch result from the unit's edit buffer (the Matrix-1000's
// "single patch to edit buffer"): no slot of the unit is overwritten.
#pragma once

namespace talvo {

struct Talvo;

// Runs the screen until Esc or a result is taken; the caller's screen is redrawn after it.
void SearchScreen(Talvo& t);

}  // namespace talvo
