// The information box (I on the main screen and in the modes): what the program is and where
// its project is reached; and the way to the main screen's help box. Below the modes, since
// they offer them.
#pragma once

#include "ui/ui.h"

namespace talvo {

// The two lines the main help and the information boxes open with.
inline constexpr const char* kAboutTitle =
    "TALVO v4.0 : Oberheim Matrix-6(R)/Matrix-1000 Editor/Librarian";
inline constexpr const char* kAboutNotice = "Free software from the TALVO project";

void ShowInformation(Ui& ui);
// The main screen's help box (F10, H, ?), as the shell set it in Ui::MainHelp; the options
// screen offers it too.
void ShowMainHelp(Ui& ui);

}  // namespace talvo
