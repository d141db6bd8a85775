#include "common/testsupport/jx_tools.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace jx::test {
namespace {

// Restores CI when the test ends.
class CiVariable {
 public:
  explicit CiVariable(const char* value) {
    if (const char* old = std::getenv("CI")) old_ = old, had_ = true;
    if (value) setenv("CI", value, 1);
    else unsetenv("CI");
  }
  ~CiVariable() {
    if (had_) setenv("CI", old_.c_str(), 1);
    else unsetenv("CI");
  }

 private:
  std::string old_;
  bool had_ = false;
};

void LacksATool() { JX_MISSING_TOOL() << "frobnicator is not installed"; }

TEST(MissingTool, FailsTheTestWhereCiIsTrue) {
  CiVariable ci("true");
  EXPECT_TRUE(InCi());
  EXPECT_FATAL_FAILURE(LacksATool(), "frobnicator is not installed");
}

TEST(MissingTool, OnlyTheWordTrueMeansCi) {
  for (const char* value : {"", "1", "false", "TRUE"}) {
    CiVariable ci(value);
    EXPECT_FALSE(InCi()) << value;
  }
  CiVariable ci(nullptr);
  EXPECT_FALSE(InCi());
}

TEST(MissingTool, SkipsTheTestElsewhere) {
  CiVariable ci(nullptr);
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    LacksATool();
  }
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results.GetTestPartResult(0).skipped());
  EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("frobnicator"), std::string::npos);
}

}  // namespace
}  // namespace jx::test
