#include "ui/notice.h"

#include <algorithm>

#include "ui/ui.h"

namespace talvo {

namespace {

constexpr int kNoticeRow = kScreenRows - 1;  // the key bar's top row
constexpr int kNoticeColumn = 3;             // where the bar's first item starts

}  // namespace

void ShowNotice(Ui& ui, std::string_view text) {
  Console& con = ui.con();
  NoticeRecord& n = ui.Notice;
  if (!n.Shown) {
    for (int x = 1; x <= kScreenColumns; ++x) {
      n.SavedChars[x - 1] = con.CharAt(x, kNoticeRow);
      n.SavedAttrs[x - 1] = con.AttrAt(x, kNoticeRow);
    }
    n.Shown = true;
  }
  const std::uint8_t attr = ui.Colour(kPromptAttr);
  const auto room = static_cast<std::size_t>(kScreenColumns - kNoticeColumn);
  const std::string_view shown = text.substr(0, std::min(text.size(), room));
  for (int x = 1; x <= kScreenColumns; ++x) con.PutCell(x, kNoticeRow, ' ', attr);
  for (std::size_t i = 0; i < shown.size(); ++i)
    con.PutCell(kNoticeColumn + static_cast<int>(i), kNoticeRow,
                static_cast<std::uint8_t>(shown[i]), attr);
}

void PutBackNotice(Ui& ui) {
  NoticeRecord& n = ui.Notice;
  if (!n.Shown) return;
  n.Shown = false;
  for (int x = 1; x <= kScreenColumns; ++x)
    ui.con().PutCell(x, kNoticeRow, n.SavedChars[x - 1], n.SavedAttrs[x - 1]);
}

}  // namespace talvo
