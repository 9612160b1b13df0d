// A one-line notice: a short text over the key bar's top row that tells the user what a
// command did or why it was refused, where the program has no box for it. It goes at the
// next key, which puts the row back as it was; the key itself is not taken.
#pragma once

#include <string_view>

namespace talvo {

struct Ui;

// Shows text (CP437, cut to the row) on row 24 in the notice colour, over what is there.
// A second notice before the next key replaces the first and still puts back the row that
// was under the first.
void ShowNotice(Ui& ui, std::string_view text);

// Called as a key arrives: puts back the row under a notice, if one is shown.
void PutBackNotice(Ui& ui);

}  // namespace talvo
