#include "platform/console.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

std::string RowText(const Console& con, int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(con.CharAt(c, row));
  return s;
}

TEST(Console, WriteWrapsAtWindowEdgeAndScrollsAtBottom) {
  Console con;
  con.Window(10, 5, 13, 6);  // 4 x 2
  con.TextAttr = 0x1E;
  con.ClrScr();
  con.Write("abcdefgh");
  // "abcd" on the first row, "efgh" on the second; the wrap after "h" scrolled the window.
  EXPECT_EQ(RowText(con, 5, 10, 13), "efgh");
  EXPECT_EQ(RowText(con, 6, 10, 13), "    ");
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 2);
  EXPECT_EQ(con.AttrAt(10, 6), 0x1E);
  EXPECT_EQ(con.CharAt(9, 5), ' ');  // nothing outside the window
  EXPECT_EQ(con.AttrAt(14, 5), 0x07);
}

TEST(Console, OneColumnWindowTakesOneCharacterPerRowWithoutScrolling) {
  // The side bars write 22 cells into a one-column window of 23 rows.
  Console con;
  con.Window(1, 2, 1, 24);
  con.TextAttr = 0x06;
  con.Write(std::string(22, '\xDB'));
  for (int row = 2; row <= 23; ++row) EXPECT_EQ(con.CharAt(1, row), 0xDB) << row;
  EXPECT_EQ(con.CharAt(1, 24), ' ');
  EXPECT_EQ(con.CharAt(1, 1), ' ');
}

TEST(Console, GotoOutsideWindowAndInvalidWindowAreIgnored) {
  Console con;
  con.Window(5, 5, 10, 10);
  con.GotoXY(3, 2);
  con.GotoXY(7, 1);  // column 7 of a 6-wide window
  EXPECT_EQ(con.WhereX(), 3);
  EXPECT_EQ(con.WhereY(), 2);
  con.Window(10, 5, 9, 6);
  EXPECT_EQ(con.TextWindow(), (Rect{5, 5, 10, 10}));
  con.Window(1, 1, 81, 25);
  EXPECT_EQ(con.TextWindow(), (Rect{5, 5, 10, 10}));
}

TEST(Console, ClrEolClearsToWindowEdgeInCurrentAttribute) {
  Console con;
  con.Window(1, 1, 80, 25);
  con.Write("xxxxxxxxxx");
  con.Window(1, 1, 6, 1);
  con.GotoXY(3, 1);
  con.TextAttr = 0x4F;
  con.ClrEol();
  EXPECT_EQ(RowText(con, 1, 1, 10), "xx    xxxx");
  EXPECT_EQ(con.AttrAt(3, 1), 0x4F);
  EXPECT_EQ(con.AttrAt(7, 1), 0x07);
}

}  // namespace
}  // namespace talvo
