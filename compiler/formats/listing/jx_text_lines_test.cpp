// The scratch listing's line walk splits exactly where the shared line splitter does, stops
// when asked, and the whole-file read returns the bytes unchanged.
#include "compiler/formats/listing/jx_text_lines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"

namespace jx::formats {
namespace {

// Copies each line, because the views handed to the visitor point into TEXT. Returning true keeps
// the walk going to the end.
std::vector<std::string> Walk(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

TEST(TextLinesTest, SplitsAsTheSharedSplitterDoes) {
  // In "a\r\r\nb" the first '\r' ends a line alone and the second pairs with '\n', which gives
  // "a", an empty line and "b".
  const char* cases[] = {
      "",           "a",          "a\r\n",    "a\nb",        "a\rb\r",        "\r\n\r\n",
      "a\n\nb\n",   "a\r\r\nb",   "\n",       "x\r\n\ry\n",  "\x1A\r\nrest",  "tail \r\n  "};
  for (const char* text : cases)
    EXPECT_EQ(Walk(text), SplitLines(text)) << "text \"" << text << "\"";
}

TEST(TextLinesTest, StopsWhenTheVisitorSaysSo) {
  std::vector<std::string> seen;
  const bool finished = ForEachLine("one\r\ntwo\r\nthree\r\n", [&](std::string_view line) {
    seen.emplace_back(line);
    // The line is stored before the answer is given, so "two" is seen and "three" is not.
    return line != "two";
  });
  EXPECT_FALSE(finished);
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
  // For a last line without an end, the visitor's answer is the result.
  EXPECT_TRUE(ForEachLine("last", [](std::string_view) { return true; }));
}

TEST(TextLinesTest, ReadsTheWholeFileOrNothing) {
  const std::string dir = test::MakeTempDir("jx_text_lines");
  const std::string path = dir + "/s.$$$";
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  // A zero byte and 0x1A would cut the result short if either were taken as the end of the text.
  bytes.push_back('\0');
  bytes += "\x1A";
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_EQ(ReadWholeFile(path), bytes);
  EXPECT_EQ(ReadWholeFile(dir + "/missing"), std::nullopt);
  std::ofstream(dir + "/empty", std::ios::binary);
  // An empty file gives an empty string, which differs from the nullopt of a missing one.
  EXPECT_EQ(ReadWholeFile(dir + "/empty"), std::string());
}

}  // namespace
}  // namespace jx::formats
