#include "ide/editor/jxe_codepage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx::ide {
namespace {

// Every byte, read through the system's own converter (iconv), gives the same character; and the
// characters give the bytes back.
TEST(CodePage437, EveryByteIsTheCharacterTheSystemConverterGives) {
  if (!test::ToolOnPath("iconv")) JX_MISSING_TOOL() << "iconv is not installed";
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string dir = test::MakeTempDir("cp437");
  ASSERT_TRUE(WriteFileAtomic(dir + "/bytes", all));
  const test::ToolRun run =
      test::RunTool({"sh", "-c", "iconv -f CP437 -t UTF-8 bytes > utf8"}, dir + "/iconv.log", dir);
  ASSERT_TRUE(run.ok) << run.output;
  const std::string expected = test::ReadText(dir + "/utf8");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Cp437ToUtf8(all), expected);
  EXPECT_EQ(Utf8ToCp437(expected), all);
}

TEST(CodePage437, TheCallTreeLinesAndWhatTheCodePageLacks) {
  EXPECT_EQ(Cp437ToUtf8("\xC3\xC4MAIN\r\n\xB3  \xC0\xC4" "bump"), "\u251C\u2500MAIN\r\n\u2502  \u2514\u2500bump");
  EXPECT_EQ(Utf8ToCp437("\u2514\u2500x"), "\xC0\xC4x");
  // A character outside the code page, a cut sequence and a stray continuation byte.
  EXPECT_EQ(Utf8ToCp437("a\u20ACb"), "a?b");
  EXPECT_EQ(Utf8ToCp437("a\xE2\x94"), "a??");
  EXPECT_EQ(Utf8ToCp437("\x80z"), "?z");
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

}  // namespace
}  // namespace jx::ide
