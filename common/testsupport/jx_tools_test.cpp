#include "common/testsupport/jx_tools.h"

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"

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

// X servers started side by side each take a display of their own (xvfb-run -a guessed the
// same free number for two runs started at once), and the command sees it in DISPLAY.
TEST(XServer, ServersStartedAtOnceTakeDisplaysOfTheirOwn) {
  if (!XServerAvailable()) JX_MISSING_TOOL() << "Xvfb is not installed";
  const std::string dir = MakeTempDir("xserver");
  constexpr int kServers = 6;
  std::vector<long> pids;
  for (int i = 0; i < kServers; ++i) {
    std::vector<std::string> argv = XServerCommand("320x200x24");
    // Each command holds its display a moment, so all servers run at the same time.
    argv.insert(argv.end(), {"sh", "-c", "echo \"$DISPLAY\" > \"$0\"; sleep 1", dir + "/" + std::to_string(i)});
    pids.push_back(StartProcess(argv));
    ASSERT_GT(pids.back(), 0);
  }
  std::set<std::string> displays;
  for (int i = 0; i < kServers; ++i) {
    EXPECT_EQ(WaitProcess(pids[i]), 0);
    displays.insert(ReadText(dir + "/" + std::to_string(i)));
  }
  EXPECT_EQ(displays.size(), static_cast<size_t>(kServers));
  EXPECT_EQ(displays.count(""), 0u);
}

// A server that cannot start is reported at once with its own message and status, instead of
// the command failing later to reach a display.
TEST(XServer, AServerThatCannotStartIsReportedAtOnce) {
  if (!XServerAvailable()) JX_MISSING_TOOL() << "Xvfb is not installed";
  const std::string dir = MakeTempDir("xserverbad");
  std::vector<std::string> argv = XServerCommand("not-a-screen");
  argv.insert(argv.end(), {"touch", dir + "/ran"});
  const auto start = std::chrono::steady_clock::now();
  const ToolRun run = RunTool(argv, dir + "/log.txt");
  EXPECT_EQ(run.exit_code, 125);
  EXPECT_NE(run.output.find("could not start the X server"), std::string::npos) << run.output;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(ReadText(dir + "/ran"), "");
}

// The command's own exit status is the script's.
TEST(XServer, TheCommandsStatusIsPassedOn) {
  if (!XServerAvailable()) JX_MISSING_TOOL() << "Xvfb is not installed";
  const std::string dir = MakeTempDir("xserverstatus");
  std::vector<std::string> argv = XServerCommand("320x200x24");
  argv.insert(argv.end(), {"sh", "-c", "exit 7"});
  EXPECT_EQ(RunTool(argv, dir + "/log.txt").exit_code, 7);
}

}  // namespace
}  // namespace jx::test
