#include "common/paths/jx_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

TEST(Paths, SeparatorsAndCase) {
  EXPECT_EQ(ToSlash("a\\b/c\\"), "a/b/c/");
  EXPECT_EQ(WithTrailingSlash("x\\y"), "x/y/");
  EXPECT_EQ(WithTrailingSlash("x/"), "x/");
  EXPECT_EQ(WithTrailingSlash(""), "");
  EXPECT_TRUE(EqualsNoCase("Devices.DAT", "devices.dat"));
  EXPECT_FALSE(EqualsNoCase("devices.da", "devices.dat"));
  EXPECT_EQ(ResolveAgainst("/base", "sub\\f.c").string(), "/base/sub/f.c");
  EXPECT_EQ(ResolveAgainst("/base", "/abs/f.c").string(), "/abs/f.c");
}

TEST(Paths, SplitLinesAcceptsEveryLineEnd) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitLines("a\nb\r\nc\rd"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\n\nb\n"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitLines("\r\n"), (V{""}));
  EXPECT_EQ(SplitLines(""), V{});
}

TEST(Paths, FindsSuiteFilesWithoutLetterCase) {
  std::string dir = test::MakeTempDir("paths");
  std::ofstream(dir + "/JXW.INI") << "x";
  ASSERT_TRUE(FindCaseInsensitive(dir, "jxw.ini"));
  EXPECT_EQ(FindCaseInsensitive(dir, "jxw.ini")->filename(), "JXW.INI");
  EXPECT_FALSE(FindCaseInsensitive(dir, "other.ini"));
  EXPECT_FALSE(FindCaseInsensitive(dir + "/missing", "jxw.ini"));
}

TEST(Paths, AtomicWriteReplacesOrLeavesTheOldFileWhole) {
  std::string dir = test::MakeTempDir("paths");
  std::string file = dir + "/f.txt";
  ASSERT_TRUE(WriteFileAtomic(file, "first"));
  ASSERT_TRUE(WriteFileAtomic(file, "second"));
  EXPECT_EQ(ReadFileBytes(file).value(), "second");
  // A folder that cannot take the temporary file: the write fails, the old file stays.
  if (geteuid() != 0) {
    chmod(dir.c_str(), 0555);
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(file, "third", &error));
    EXPECT_FALSE(error.empty());
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(ReadFileBytes(file).value(), "second");
  }
  std::string error;
  EXPECT_FALSE(WriteFileAtomic(dir + "/no/such/folder/f.txt", "x", &error));
  EXPECT_FALSE(error.empty());
  // No temporary files are left behind.
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir)) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace jx
