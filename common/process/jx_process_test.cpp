#include "common/process/jx_process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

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

TEST(Process, APolledProcessIsWaitedForOnceItEnds) {
  std::string dir = test::MakeTempDir("procpoll");
  ProcessOptions options;
  options.stderr_file = dir + "/err.txt";
  std::string error;
  // The child ends only when its standard input (a pipe held here) closes.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(fds[0], F_SETFD, 0), 0);
  long pid = StartProcess({"sh", "-c", "read x <&" + std::to_string(fds[0]) + "; echo failed >&2; exit 4"}, options, &error);
  ASSERT_GT(pid, 0) << error;
  ::close(fds[0]);
  EXPECT_EQ(PollProcess(pid), std::nullopt);
  ::close(fds[1]);
  std::optional<int> code;
  while (!(code = PollProcess(pid))) ::usleep(1000);
  EXPECT_EQ(*code, 4);
  EXPECT_EQ(ReadFileBytes(dir + "/err.txt").value(), "failed\n");
  // Waited for: no zombie is left, so the id is no longer this program's child.
  EXPECT_EQ(PollProcess(pid), -1);
}

}  // namespace
}  // namespace jx
