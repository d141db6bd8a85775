// The selection re-indent, from the edge cases of its rules (tab size 3 unless said).
#include <gtest/gtest.h>

#include "ide/editor/jxe_reindent.h"

namespace jx::ide {
namespace {

// Selects the whole text, so there is no line above it and the base is 0.
std::vector<std::string> Reindent(std::vector<std::string> lines, int tab = 3) {
  VectorLines t(lines);
  return ReindentLines(t, 1, t.LineCount(), tab);
}

using Lines = std::vector<std::string>;

// Each case pins one rule. In "labels", "case ONE:" moves out to level 0 but "case 1:" stays at
// level 1, since a digit is not read as a word, and "default:" and "done:" go to column one. In
// the operator case, the lines ending in '+', '*' and '-' stay one level in, because a continued
// line never opens an unbraced block.
TEST(Reindent, RulesOfItsEdgeCases) {
  struct Case {
    const char* name;
    Lines in, out;
  } cases[] = {
      {"unbraced if", {"if (a)", "x = 1;", "y = 2;"}, {"if (a)", "   x = 1;", "y = 2;"}},
      {"while with braces", {"while (a) {", "x;", "y;", "}"}, {"while (a) {", "   x;", "   y;", "}"}},
      {"close and else", {"if (a) {", "x;", "} else {", "y;", "}"}, {"if (a) {", "   x;", "} else {", "   y;", "}"}},
      {"braces on their own lines", {"if (a)", "{", "x;", "}"}, {"if (a)", "{", "   x;", "}"}},
      {"labels",
       {"switch (k) {", "case ONE:", "x;", "case 1:", "y;", "default:", "z;", "done:", "}"},
       {"switch (k) {", "case ONE:", "   x;", "   case 1:", "   y;", "default:", "   z;", "done:", "}"}},
      {"define continuation",
       {"#define M(a) \\", "x = a; \\", "y = a;", "z;"},
       {"#define M(a) \\", "   x = a; \\", "   y = a;", "z;"}},
      {"define continuation ending in operators",
       {"#define SUM(a, b) \\", "(a) + \\", "(b) * \\", "2 - \\", "1", "z;"},
       {"#define SUM(a, b) \\", "   (a) + \\", "   (b) * \\", "   2 - \\", "   1", "z;"}},
      {"define continuation with a head and braces",
       {"#define RUN(a) \\", "if (a) \\", "{ \\", "go(); \\", "}", "z;"},
       {"#define RUN(a) \\", "   if (a) \\", "   { \\", "      go(); \\", "   }", "z;"}},
      {"asm block", {"#asm", "movlw 1", "movwf x", "#endasm", "y;"}, {"#asm", "movlw 1", "movwf x", "#endasm", "y;"}},
      {"line comment after a head", {"if (a) // why", "x;"}, {"if (a) // why", "x;"}},
      {"block comment lines keep their place",
       {"{", "x;  /* a */", "/* b", "     middle", "*/", "}"},
       {"{", "   x;  /* a */", "/* b", "     middle", "*/", "}"}},
      {"statement with a comment before", {"{", "  /* c */ x;", "}"}, {"{", "   /* c */ x;", "}"}},
      {"nested unbraced heads", {"for (;;)", "if (a)", "x;", "y;"}, {"for (;;)", "   if (a)", "      x;", "y;"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Reindent(c.in), c.out) << c.name;
}

TEST(Reindent, BaseComesFromTheLineAboveTheSelection) {
  VectorLines t({"    {", "", "x;", "if (a)", "y;"});
  EXPECT_EQ(ReindentLines(t, 3, 5, 2), (Lines{"    x;", "    if (a)", "      y;"}));
  // The last line of the selection opens a block on its own.
  EXPECT_EQ(ReindentLines(t, 3, 4, 2), (Lines{"    x;", "    if (a)"}));
  // A first line after the last one gives an empty result.
  EXPECT_TRUE(ReindentLines(t, 4, 3, 2).empty());
}

}  // namespace
}  // namespace jx::ide
