#include <gtest/gtest.h>

#include "ide/debugger/jxw_dbg_session.h"

namespace jx::ide {
namespace {

// Column of the first occurrence of MARK in TEXT, 1-based.
int Col(const std::string& text, const std::string& mark, int nth = 0) {
  size_t at = text.find(mark);
  while (nth-- > 0) at = text.find(mark, at + 1);
  return static_cast<int>(at) + 1;
}

TEST(MouseOverExpression, TheExpressionUnderTheMouse) {
  const struct {
    std::string text;
    int column;
    std::string expression;
  } cases[] = {
      {"x = table[i] + 1;", Col("x = table[i] + 1;", "["), "table[i]"},
      {"x = table[i] + 1;", Col("x = table[i] + 1;", "t"), "table"},
      {"y = s.p;", Col("y = s.p;", "p"), "s.p"},
      {"y = s.p;", Col("y = s.p;", "s"), "s"},
      {"z = (a+b)*2;", Col("z = (a+b)*2;", "("), "(a+b)"},
      {"z = f(x);", Col("z = f(x);", ")"), "(x)"},
      {"q = rec . part [2][j];", Col("q = rec . part [2][j];", "[", 1), "rec.part[2][j]"},
      {"w = arr[3].field;", Col("w = arr[3].field;", "d"), "arr[3].field"},
      {"v = 12;", Col("v = 12;", "1"), ""},
      {"v = (a;", Col("v = (a;", "("), ""},
      {"v = a);", Col("v = a);", ")"), ""},
      {"  .x", 4, ""},
      {"abc", 4, ""},
      {"abc", 0, ""},
      {"counter++;", 3, "counter"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpressionAt(c.text, c.column), c.expression) << c.text << " @" << c.column;
}

TEST(MouseOverHint, PlacedBesideThePointerAndKeptOnTheScreen) {
  // Plenty of room: right of and below the pointer.
  HintPlacement p = PlaceHint(100, 100, 60, 14, 1, 1024, 768);
  EXPECT_EQ(p.left, 100);
  EXPECT_EQ(p.top, 114);
  EXPECT_EQ(p.width, 64);
  EXPECT_EQ(p.height, 21);
  // Near the right edge the hint goes to the left of the pointer, as far as its width allows.
  p = PlaceHint(1000, 100, 60, 14, 1, 1024, 768);
  EXPECT_EQ(p.left, 1000 - 64);
  p = PlaceHint(40, 100, 500, 14, 1, 500, 768);
  EXPECT_EQ(p.width, 500 / 2 - 30);
  EXPECT_EQ(p.left, 40);
  p = PlaceHint(300, 100, 500, 14, 1, 500, 768);
  EXPECT_EQ(p.left, 300 - 220);
  p = PlaceHint(390, 100, 500, 14, 1, 400, 768);
  EXPECT_EQ(p.left, 390 - 170);
  // Near the bottom it moves up in steps of 20 and 5 pixels aside.
  p = PlaceHint(100, 760, 60, 14, 1, 1024, 768);
  EXPECT_EQ(p.top, 774 - 40);
  EXPECT_EQ(p.left, 105);
  // Too tall for the screen: cut to fit under a top of 20 or less.
  p = PlaceHint(100, 0, 60, 10, 100, 1024, 300);
  EXPECT_EQ(p.top, 10);
  EXPECT_EQ(p.height, 300 - 10 - 20);
}

}  // namespace
}  // namespace jx::ide
