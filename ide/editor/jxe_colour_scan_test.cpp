// A line coloured stretch by stretch, with hidden stretches passed over, gives every shown
// character the class the rules give it on the whole line, and the same state at the line's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ide/editor/jxe_colour_scan.h"

namespace jx::ide {
namespace {

// Colours LINE with the characters whose HIDE flag is set hidden; returns the shown characters'
// classes and whether a comment is open at the end.
std::pair<std::vector<uint8_t>, bool> ColourInStretches(const std::string& line, const std::vector<bool>& hide, bool in_comment,
                                                        const Keywords& keywords) {
  LineColourer colourer(keywords, static_cast<long>(line.size()), LineStartState(in_comment));
  std::vector<uint8_t> classes;
  size_t i = 0;
  while (i < line.size()) {
    size_t j = i;
    while (j < line.size() && hide[j] == hide[i]) ++j;
    const int next = j < line.size() ? static_cast<unsigned char>(line[j]) : -1;
    const std::string_view part(line.data() + i, j - i);
    if (hide[i]) {
      colourer.Hidden(PassHidden(keywords, part, static_cast<long>(i), next, static_cast<long>(line.size()), colourer.State()), classes);
    } else {
      colourer.Shown(part, static_cast<long>(i), next, classes);
    }
    i = j;
  }
  return {classes, colourer.CommentOpen()};
}

TEST(ColourScan, StretchesColourAsTheWholeLine) {
  const char* pieces[] = {"int",  "while", "#if", " ",  "\"", "\\", "/",   "*", "x", "(",  ")", "//", "/*", "*/",
                          ";",    "#",     "INT8", "\t", "a",  "'",  "char", "=", "1", "##", "{", "}",  "return"};
  Keywords keywords;
  std::mt19937 rng(7);
  for (int trial = 0; trial < 4000; ++trial) {
    std::string line;
    const int count = 1 + static_cast<int>(rng() % 30);
    for (int p = 0; p < count; ++p) line += pieces[rng() % std::size(pieces)];
    const bool in_comment = rng() % 4 == 0;
    const LineColours whole = ColourLine(line, in_comment, keywords);
    // Hide a few stretches (from none to most of the line).
    std::vector<bool> hide(line.size(), false);
    const int stretches = static_cast<int>(rng() % 4);
    for (int h = 0; h < stretches; ++h) {
      const size_t a = rng() % line.size(), b = std::min(line.size(), a + 1 + rng() % 12);
      for (size_t k = a; k < b; ++k) hide[k] = true;
    }
    auto [classes, open] = ColourInStretches(line, hide, in_comment, keywords);
    std::vector<uint8_t> expected;
    for (size_t k = 0; k < line.size(); ++k)
      if (!hide[k]) expected.push_back(whole.classes[k]);
    ASSERT_EQ(classes, expected) << "line |" << line << "| in comment " << in_comment;
    ASSERT_EQ(open, whole.comment_open) << "line |" << line << "|";
  }
}

// The cases the rules single out, each cut at every place.
TEST(ColourScan, EveryCutOfTheRulesCases) {
  Keywords keywords;
  const char* lines[] = {"#include \"a.h\" // x", "\"#abc\"def;", "/*/ still */ int", "a/**/b while", "x = \"a\\\"b\"; char",
                         "while(1) /* open", "\"str // not\" // yes", "INT8 int1 INT16 verylongword1", "*/ int"};
  for (const char* text : lines) {
    const std::string line = text;
    for (bool in_comment : {false, true}) {
      const LineColours whole = ColourLine(line, in_comment, keywords);
      for (size_t a = 0; a < line.size(); ++a) {
        for (size_t b = a + 1; b <= line.size(); ++b) {
          std::vector<bool> hide(line.size(), false);
          for (size_t k = a; k < b; ++k) hide[k] = true;
          auto [classes, open] = ColourInStretches(line, hide, in_comment, keywords);
          std::vector<uint8_t> expected(whole.classes.begin(), whole.classes.begin() + static_cast<long>(a));
          expected.insert(expected.end(), whole.classes.begin() + static_cast<long>(b), whole.classes.end());
          ASSERT_EQ(classes, expected) << "|" << line << "| hidden [" << a << ", " << b << ")";
          ASSERT_EQ(open, whole.comment_open) << "|" << line << "|";
        }
      }
    }
  }
}

}  // namespace
}  // namespace jx::ide
