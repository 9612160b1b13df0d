#include "ui/notice.h"

#include <array>
#include <string>
#include <utility>

namespace talvo {

namespace {
// A wait "until the next key": long, but far from overflowing the clock's arithmetic.
constexpr std::int64_t kUntilAKeyMicros = std::int64_t{1} << 50;
}  // namespace

void ShowNotice(Ui& ui, std::string_view text, const NoticePlace& place) {
  ui.PendingNotice = std::string(text);
  ui.PendingNoticePlace = place;
}

void PresentNotice(Ui& ui) {
  if (ui.PendingNotice.empty()) return;
  std::string text = std::move(ui.PendingNotice);
  ui.PendingNotice.clear();
  const NoticePlace place = ui.PendingNoticePlace;
  Console& con = ui.con();
  // Drawn cell by cell: the text window, its cursor and the text attribute are the screen's
  // behind it, and stay as they are.
  std::array<std::pair<std::uint8_t, std::uint8_t>, kScreenColumns> saved{};
  for (int column = place.left; column <= place.right; ++column)
    saved[column - 1] = {con.CharAt(column, place.row), con.AttrAt(column, place.row)};
  if (text.size() > place.width) text.resize(place.width);
  const int first =
      place.textColumn != 0
          ? place.textColumn
          : place.left + (place.right - place.left + 1 - static_cast<int>(text.size())) / 2;
  const std::uint8_t attr = ui.Colour(kPromptAttr);
  for (int column = place.left; column <= place.right; ++column) {
    const std::size_t at = static_cast<std::size_t>(column - first);
    const bool inText = column >= first && at < text.size();
    if (inText || place.fill)
      con.PutCell(column, place.row, inText ? static_cast<std::uint8_t>(text[at]) : ' ', attr);
  }
  Clock& clock = ui.p.clock;
  clock.AnnounceWait();
  ui.p.keyboard.WaitForKey(clock,
                           clock.NowMicros() + (place.micros > 0 ? place.micros : kUntilAKeyMicros));
  for (int column = place.left; column <= place.right; ++column)
    con.PutCell(column, place.row, saved[column - 1].first, saved[column - 1].second);
}

}  // namespace talvo
