// The one-line notice: what a command did or why it did nothing, said without a box, so that
// a user without sound sees it. It shows over the key bar's top row from the program's next
// wait for a key and goes at that key (which is then handled as usual) or by itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/ui.h"

namespace talvo {

// Where a command's notice stands: over the key bar's top row, for a few seconds at most.
inline constexpr NoticePlace kKeyBarNotice{};
// How long a notice stays when no key comes, on the platform clock.
inline constexpr std::int64_t kNoticeMicros = kKeyBarNotice.micros;
// The row it covers.
inline constexpr int kNoticeRow = kKeyBarNotice.row;

// Notes the notice (its text in CP437); a later one before the next key replaces it.
void ShowNotice(Ui& ui, std::string_view text, const NoticePlace& place = kKeyBarNotice);
// Shows the pending notice until a key is waiting or its time is up, then puts the row's
// cells back exactly. ReadKeystroke calls it before every read; nothing when none is pending.
void PresentNotice(Ui& ui);

}  // namespace talvo
