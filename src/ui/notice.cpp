#include "ui/notice.h"

#include <array>
#include <string>
#include <utility>

namespace talvo {

namespace {
constexpr int kTextColumn = 3;  // where the key bar's first item starts
}  // namespace

void ShowNotice(Ui& ui, std::string_view text) { ui.PendingNotice = std::string(text); }

void PresentNotice(Ui& ui) {
  if (ui.PendingNotice.empty()) return;
  std::string text = std::move(ui.PendingNotice);
  ui.PendingNotice.clear();
  Console& con = ui.con();
  // Drawn cell by cell: the text window, its cursor and the text attribute are the screen's
  // behind it, and stay as they are.
  std::array<std::pair<std::uint8_t, std::uint8_t>, kScreenColumns> saved{};
  for (int column = 1; column <= kScreenColumns; ++column)
    saved[column - 1] = {con.CharAt(column, kNoticeRow), con.AttrAt(column, kNoticeRow)};
  const std::size_t width = kScreenColumns - 2 * (kTextColumn - 1);
  if (text.size() > width) text.resize(width);
  const std::uint8_t attr = ui.Colour(kPromptAttr);
  for (int column = 1; column <= kScreenColumns; ++column) {
    const std::size_t at = static_cast<std::size_t>(column - kTextColumn);
    const bool inText = column >= kTextColumn && at < text.size();
    con.PutCell(column, kNoticeRow, inText ? static_cast<std::uint8_t>(text[at]) : ' ', attr);
  }
  Clock& clock = ui.p.clock;
  clock.AnnounceWait();
  ui.p.keyboard.WaitForKey(clock, clock.NowMicros() + kNoticeMicros);
  for (int column = 1; column <= kScreenColumns; ++column)
    con.PutCell(column, kNoticeRow, saved[column - 1].first, saved[column - 1].second);
}

}  // namespace talvo
