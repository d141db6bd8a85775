// Bracket matching and the editor commands over it, from the edge cases of their rules.
#include <gtest/gtest.h>

#include <utility>

#include "ide/editor/jxe_brackets.h"

namespace jx::ide {
namespace {

TEST(Brackets, PartnersSkipStringsAndComments) {
  VectorLines t({"f(a, g(b), \")\");  // )",      // 1
                 "x = (1 + /* ) */ 2);",           // 2
                 "// )",                           // 3
                 "y = (3",                         // 4
                 ");",                             // 5
                 "z = a // ( c",                   // 6
                 "   );"});                        // 7
  EXPECT_EQ(FindPartner(t, {1, 2}, 7), (TextPos{1, 15}));
  EXPECT_EQ(FindPartner(t, {1, 15}, 1), (TextPos{1, 2}));
  EXPECT_EQ(FindPartner(t, {1, 7}, 7), (TextPos{1, 9}));
  EXPECT_EQ(FindPartner(t, {2, 5}, 7), (TextPos{2, 19}));
  EXPECT_EQ(FindPartner(t, {2, 19}, 1), (TextPos{2, 5}));
  EXPECT_EQ(FindPartner(t, {4, 5}, 7), (TextPos{5, 1}));
  EXPECT_EQ(FindPartner(t, {5, 1}, 1), (TextPos{4, 5}));
  // Brackets after "//" on an earlier line do not count.
  VectorLines d({"a = (1 +", "  b // (", "  );"});
  EXPECT_EQ(FindPartner(d, {3, 3}, 1), (TextPos{1, 5}));
  // A limit before the partner: nothing.
  EXPECT_EQ(FindPartner(t, {4, 5}, 4), std::nullopt);
  // "//" before the bracket on the start line: no match backward.
  VectorLines c({"(", "x // )"});
  EXPECT_EQ(FindPartner(c, {2, 6}, 1), std::nullopt);
  EXPECT_EQ(FindPartner(t, {1, 1}, 7), std::nullopt);  // not a bracket
}

TEST(Brackets, CaretAfterACallWithNestedParentheses) {
  VectorLines t({"   foo(bar(1), 2);"});
  auto at = BracketAtCaret(t, {1, 18});  // just after the last ")"
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(*at, (TextPos{1, 17}));
  EXPECT_EQ(FindPartner(t, *at, 1), (TextPos{1, 7}));
}

TEST(Brackets, MatchBraceAndItsExtendedForm) {
  std::vector<std::string> lines(10, "  x;");
  lines[2] = "{";
  lines[8] = "}";
  VectorLines t(lines);
  auto plain = MatchBrace(t, {3, 1}, false);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->caret, (TextPos{9, 1}));
  auto ext = MatchBrace(t, {3, 1}, true);
  ASSERT_TRUE(ext.has_value());
  EXPECT_EQ(ext->anchor, (TextPos{3, 1}));
  EXPECT_EQ(ext->caret, (TextPos{9, 2}));
  auto back = MatchBrace(t, {9, 2}, true);  // the character before the caret
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->anchor, (TextPos{9, 2}));
  EXPECT_EQ(back->caret, (TextPos{3, 1}));
  EXPECT_FALSE(MatchBrace(t, {2, 3}, false).has_value());
}

TEST(Brackets, TypedClosingBraceTakesTheIndentOfItsOpening) {
  VectorLines t({"    if (a) {", "      x;", "        }"});
  EXPECT_EQ(PlaceClosingBrace(t, 3, 9, TabType::kFixed, 3), "    }");
  EXPECT_EQ(PlaceClosingBrace(t, 3, 9, TabType::kReal, 3), "\t }");
  EXPECT_EQ(PlaceClosingBrace(t, 3, 9, TabType::kSmart, 3), "}");
  VectorLines code({"{", "  x; }"});
  EXPECT_EQ(PlaceClosingBrace(code, 2, 6, TabType::kFixed, 3), std::nullopt);  // code before it
  VectorLines lone({"      }"});
  EXPECT_EQ(PlaceClosingBrace(lone, 1, 7, TabType::kFixed, 3), std::nullopt);  // no "{"
}

TEST(Brackets, TabOnSelectedLines) {
  EXPECT_EQ(SelectedLineRange({2, 1}, {5, 1}), (std::pair<int, int>{2, 4}));
  EXPECT_EQ(SelectedLineRange({5, 1}, {2, 3}), (std::pair<int, int>{2, 4}));
  EXPECT_EQ(SelectedLineRange({2, 1}, {5, 2}), (std::pair<int, int>{2, 5}));
  EXPECT_EQ(SelectedLineRange({2, 3}, {2, 1}), (std::pair<int, int>{2, 2}));
  VectorLines t({"a", "\tb", "    c", "  d"});
  EXPECT_EQ(IndentLines(t, 1, 1, false, TabType::kReal, 3), (std::vector<std::string>{"\ta"}));
  EXPECT_EQ(IndentLines(t, 1, 1, false, TabType::kFixed, 3), (std::vector<std::string>{"   a"}));
  EXPECT_EQ(IndentLines(t, 1, 1, false, TabType::kSmart, 3), (std::vector<std::string>{"a"}));
  EXPECT_EQ(IndentLines(t, 2, 4, true, TabType::kFixed, 3), (std::vector<std::string>{"b", " c", "d"}));
}

TEST(Brackets, DoubleClickWords) {
  std::string s = "#include <a.h> x.y";
  EXPECT_EQ(WordAt(s, 3), (std::pair<int, int>{1, 9}));    // "#include" is one word
  EXPECT_EQ(WordAt(s, 17), (std::pair<int, int>{16, 17}));  // x of x.y
  EXPECT_EQ(WordAt(s, 18), (std::pair<int, int>{18, 19}));  // y of x.y
  EXPECT_EQ(WordAt(s, 9), (std::pair<int, int>{1, 9}));     // on a blank: the word before
  EXPECT_EQ(WordAt(s, 99), (std::pair<int, int>{18, 19}));  // clamped to the line
  EXPECT_EQ(WordAt("  ", 2), (std::pair<int, int>{2, 2}));
}

}  // namespace
}  // namespace jx::ide
