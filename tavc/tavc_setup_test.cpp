#include "tavc/tavc_setup.h"

#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "tavc/tavc_actions.h"

namespace jx::tavc {
namespace {

TEST(TavcSetup, CreatesTheOptionFileOnce) {
  std::string base = test::MakeTempDir("tavcsetup") + "/";
  SetupResult first = RunSetup(base);
  EXPECT_TRUE(first.error.empty());
  EXPECT_EQ(first.lines, (std::vector<std::string>{"Created TAVC.INI", "Looking for MPLAB", "Did not find MPLAB.INI",
                                                   "Setup utility complete"}));
  EXPECT_EQ(ReadFileBytes(base + "tavc.ini").value(), "I=\"" + base + "devices/;" + base + "drivers/\"\r\n");
  SetupResult second = RunSetup(base);
  EXPECT_EQ(second.lines,
            (std::vector<std::string>{"Looking for MPLAB", "Did not find MPLAB.INI", "Setup utility complete"}));
}

TEST(TavcSetup, UnwritableBaseStopsWithTheError) {
  SetupResult r = RunSetup(test::MakeTempDir("tavcsetup") + "/missing/");
  EXPECT_FALSE(r.error.empty());
  EXPECT_TRUE(r.lines.empty());
}

TEST(TavcActions, SourceNameSplit) {
  struct Case {
    const char* file;
    const char* base;
    const char* ext;
  } cases[] = {{"file.c", "file", "c"},          {"src\\prog", "src/prog", ""},
               {"a\\b.c\\prog", "a/b.c/prog", ""}, {"prog.cpp1", "prog", "cpp"},
               {"/w/main.C", "/w/main", "C"},      {"noext", "noext", ""}};
  for (const Case& c : cases) {
    SourceName n = SplitSourceName(c.file);
    EXPECT_EQ(n.base, c.base) << c.file;
    EXPECT_EQ(n.ext, c.ext) << c.file;
  }
}

}  // namespace
}  // namespace jx::tavc
