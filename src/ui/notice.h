// The one-line notice: what a command did or why it did nothing, said without a box, so that
// a user without sound sees it. It shows over the key bar's top row from the program's next
// wait for a key and goes at that key (which is then handled as usual) or by itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/ui.h"

namespace talvo {

// How long a notice stays when no key comes, on the platform clock.
inline constexpr std::int64_t kNoticeMicros = 3'000'000;
// The row it covers: the key bar's top row, the same in every mode.
inline constexpr int kNoticeRow = kScreenRows - 1;

// Notes the notice; a later one before the next key replaces it.
void ShowNotice(Ui& ui, std::string_view text);
// Shows the pending notice until a key is waiting or its time is up, then puts the row's
// cells back exactly. ReadKeystroke calls it before every read; nothing when none is pending.
void PresentNotice(Ui& ui);

}  // namespace talvo
