// The word at the caret, the help topic it names and the file an #include line names.
#include <gtest/gtest.h>

#include <utility>

#include "ide/search/jxs_identifier.h"
#include "ide/shell/jxw_keyword_help.h"

namespace jx::ide {
namespace {

struct WordCase {
  const char* line;
  int col;
  bool digits;
  const char* word;  // nullptr: no word
  int start, end;
};

TEST(Identifier, WordAroundTheCaret) {
  const WordCase cases[] = {
      // On the "use" of a #use line: the directive and the name after it.
      {"#use delay(clock=20000000)", 3, true, "#use delay", 1, 10},
      {"   #use delay(clock=20000000)", 5, true, "#use delay", 4, 13},
      {"\t \t#use  \t delay(clock=20000000)", 6, true, "#use  \t delay", 4, 16},
      // Inside #include; before the "#" (it is no identifier character) there is no word.
      {"#include <stdio.h>", 4, true, "#include", 1, 8},
      {"#use rs232(baud=9600)", 1, true, nullptr, 0, 0},
      // Just after a word (on the blank that follows it) the word is still taken.
      {"x = count + 1;", 10, true, "count", 5, 9},
      {"x = count + 1;", 5, true, "count", 5, 9},
      {"abc", 4, true, "abc", 1, 3},
      // Digits first: the IDE's own uses take them, the debugger's evaluation does not.
      {"i = 123;", 6, true, "123", 5, 7},
      {"i = 123;", 6, false, nullptr, 0, 0},
      {"i = x123;", 6, false, "x123", 5, 8},
      // Nothing to take.
      {"", 1, true, nullptr, 0, 0},
      {"a  b", 3, true, nullptr, 0, 0},
      {"abc", 9, true, nullptr, 0, 0},
      {" abc", 1, true, nullptr, 0, 0},
      // Only the word's own first four characters make it a #use word.
      {"x = #usefully + 2;", 7, true, "#usefully", 5, 13},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " @" + std::to_string(c.col));
    auto span = GetIdentifierAt(c.line, c.col, c.digits);
    if (!c.word) {
      EXPECT_FALSE(span.has_value());
      continue;
    }
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->word, c.word);
    EXPECT_EQ(span->start_col, c.start);
    EXPECT_EQ(span->end_col, c.end);
  }
}

TEST(Identifier, HelpTopicOfAWord) {
  const std::pair<const char*, const char*> cases[] = {
      {"#use delay", "_USE_delay"},
      {"#use rs232", "_USE_rs232"},
      {"#USE \t fast_io", "_USE_fast_io"},
      {"#use a b", "_USE_a b"},  // blanks later in the word stay
      {"#device", "_device"},
      {"output_high", "output_high"},
      {"", ""},
  };
  for (auto [word, topic] : cases) EXPECT_EQ(KeywordTopic(word), topic) << word;
  // Straight from a line, as F1 sees it.
  auto span = GetIdentifierAt("  #use delay(clock=20000000)", 4, true);
  ASSERT_TRUE(span);
  EXPECT_EQ(KeywordTopic(span->word), "_USE_delay");
}

TEST(Identifier, FileNamedByAnInclude) {
  EXPECT_EQ(IncludeFileOnLine("#include <stdio.h>"), "stdio.h");
  EXPECT_EQ(IncludeFileOnLine("#include \"my.h\""), "my.h");
  EXPECT_EQ(IncludeFileOnLine("  #INCLUDE<lcd.c> // display"), "lcd.c");
  EXPECT_EQ(IncludeFileOnLine("#include \"a\\b.h\" // <x>"), "a\\b.h");
  EXPECT_FALSE(IncludeFileOnLine("int x; // <not.h>"));
  EXPECT_FALSE(IncludeFileOnLine("#include \"open"));
  EXPECT_FALSE(IncludeFileOnLine("#include <>"));
}

}  // namespace
}  // namespace jx::ide
