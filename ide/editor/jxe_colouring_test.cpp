// The colouring of C text: a golden dump of the colour classes for a table of snippets (checked
// by hand), the keyword rules and the word file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "ide/editor/jxe_colouring.h"

namespace jx::ide {
namespace {

// One character per class: '.' Font, 'c' comment, 'k' keyword, 'p' preprocessor.
std::string ClassText(const LineColours& colours) {
  std::string out;
  for (uint8_t c : colours.classes)
    out.push_back(c == kClassComment ? 'c' : c == kClassKeyword ? 'k' : c == kClassPreprocessor ? 'p' : '.');
  return out;
}

std::string Dump(const std::vector<std::string>& lines, const Keywords& keywords) {
  std::string out;
  std::vector<LineColours> colours = ColourLines(lines, keywords);
  for (size_t i = 0; i < lines.size(); ++i) {
    out += "  |" + lines[i] + "|\n";
    out += "  |" + ClassText(colours[i]) + "|" + (colours[i].comment_open ? " open" : "") + "\n";
  }
  return out;
}

// Each class line of the golden follows from the tokenizer's rules: a token ends at a word
// delimiter ('#' is none), a token starting with '#' takes the directive colour, a known word of
// 2 to 10 letters the keyword colour in any case; a string's characters join the token that the
// next delimiter after it ends (so "#abc" with its closing quote is coloured as a directive and
// nothing inside a string is a keyword); "//" outside a string colours the rest of the line; the
// comment ranges come from the whole-text scan, which ignores "/*" in strings and after "//",
// and an unclosed comment runs to the end of the text.
TEST(Colouring, ClassesOfSnippets) {
  struct Snippet {
    const char* name;
    std::vector<std::string> lines;
  } snippets[] = {
      {"directives", {"#include <stdio.h>", "   #define LED PIN_B0", "# if 1", "#ifdef X /* c */"}},
      {"keywords", {"int8 x; INT32 y; Int z;", "integer i; unsigned long n;", "if(a)return;else{do;while(1);}",
                    "x = sizeof(struct s);"}},
      {"line comments", {"a = 1; // note /* not a block", "// whole line", "b = 2;//x"}},
      {"block comments", {"int a; /* one */ int b;", "/* start", "   middle int", "end */ int c;", "/**/int d;/*/"}},
      {"strings", {"s = \"int /* no comment\"; int x;", "t = \"#abc\" y;", "u = \"a\\\"b\" int;",
                   "p = \"//\"; // tail"}},
      {"numbers and odd characters", {"x = 0x1F + 10;", "y = 'a'; int z;", "\xE9t\xE9 int"}},
      {"unclosed comment", {"int a; /* never", "int b;", ""}},
  };
  Keywords keywords;
  std::string out;
  for (const Snippet& s : snippets) out += "== " + std::string(s.name) + "\n" + Dump(s.lines, keywords);
  EXPECT_TRUE(test::MatchesGolden(out, test::SourcePath("ide/editor/testdata/colouring.golden")));
}

TEST(Colouring, KeywordRules) {
  const auto& table = BuiltinKeywords();
  EXPECT_EQ(table.size(), 40u);
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
  Keywords k;
  EXPECT_TRUE(k.IsKeyword("INT8"));
  EXPECT_TRUE(k.IsKeyword("int8"));
  EXPECT_TRUE(k.IsKeyword("Int"));
  EXPECT_FALSE(k.IsKeyword("integer"));
  EXPECT_FALSE(k.IsKeyword("fixed"));
  // One-character tokens are never keywords when colouring.
  EXPECT_EQ(ClassText(ColourLine("do i", false, k)), "kk..");
}

TEST(Colouring, WordFileAddsKeywordsAndIsReadAgainWhenItChanges) {
  std::string dir = test::MakeTempDir("jxetokens");
  std::string file = dir + "/tokens.txt";
  ASSERT_TRUE(WriteFileAtomic(file, "fixed\r\nabcdefghijk\r\n\r\n"));
  Keywords k(file);
  EXPECT_TRUE(k.IsKeyword("FIXED"));
  EXPECT_FALSE(k.IsKeyword("abcdefghijk"));  // longer than 10 characters
  EXPECT_FALSE(k.IsKeyword(""));
  EXPECT_EQ(ClassText(ColourLine("fixed x", false, k)), "kkkkk..");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(WriteFileAtomic(file, "other\n"));
  k.Refresh();
  EXPECT_FALSE(k.IsKeyword("fixed"));
  EXPECT_TRUE(k.IsKeyword("OTHER"));
  std::filesystem::remove(file);
  k.Refresh();
  EXPECT_FALSE(k.IsKeyword("other"));
  EXPECT_TRUE(k.IsKeyword("int"));
}

}  // namespace
}  // namespace jx::ide
