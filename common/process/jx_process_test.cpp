#include "common/process/jx_process.h"

#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

TEST(Process, PassesArgumentsWithoutAShell) {
  std::string dir = test::MakeTempDir("proc");
  ProcessOptions options;
  options.stdout_file = dir + "/out.txt";
  // A shell would expand these; an argument vector passes them as they are.
  ProcessResult r = RunProcess({"printf", "%s|", "$HOME", "a b", "; rm -rf x"}, options);
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadFileBytes(dir + "/out.txt").value(), "$HOME|a b|; rm -rf x|");
}

TEST(Process, ReportsExitCodesStartFailuresAndTimeLimits) {
  EXPECT_EQ(RunProcess({"sh", "-c", "exit 3"}).exit_code, 3);
  ProcessResult missing = RunProcess({"/no/such/program"});
  EXPECT_FALSE(missing.started);
  EXPECT_FALSE(missing.error.empty());
  ProcessOptions limited;
  limited.time_limit = std::chrono::milliseconds(100);
  ProcessResult slow = RunProcess({"sleep", "5"}, limited);
  EXPECT_TRUE(slow.timed_out);
  long pid = StartProcess({"true"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitProcess(pid), 0);
}

}  // namespace
}  // namespace jx
