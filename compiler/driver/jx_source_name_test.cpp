#include <gtest/gtest.h>

#include "compiler/driver/jx_driver_types.h"

namespace jx::driver {
namespace {

TEST(SourceName, BaseAndExtension) {
  struct Case {
    const char* path;
    const char* base;
    const char* ext;
  } cases[] = {
      {"/work/main.c", "/work/main", "c"},
      {"/work/main.C", "/work/main", "C"},
      {"/work/prog.cpp", "/work/prog", "cpp"},
      {"/my.proj/main", "/my.proj/main", "C"},    // the '.' is not among the last four
      {"/work/main.abcd", "/work/main.abcd", "C"},  // nor here
      {"/a.b/c", "/a.b/c", "C"},                    // a folder's '.' is no extension
      {"/a/b.\\c", "/a/b.\\c", "C"},
      {"main.", "main", ""},
      {"", "", "C"},
  };
  for (const Case& c : cases) {
    std::string base, ext;
    SplitSourceName(c.path, base, ext);
    EXPECT_EQ(base, c.base) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
}

}  // namespace
}  // namespace jx::driver
