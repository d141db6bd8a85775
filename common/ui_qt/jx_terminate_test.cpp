// A request to end ends a program with a display also when its loop is held: here by a read that
// waits for ever (a FIFO nobody writes), as a reader that bypassed the read routine did.
#include "common/ui_qt/jx_terminate.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/paths/jx_temporaries.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

// Where PID's main thread waits in the kernel.
std::string WaitsIn(pid_t pid) {
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  std::getline(wchan, where);
  return where;
}

TEST(Terminate, ARequestEndsAProgramWhoseLoopIsHeldByARead) {
  const std::string dir = test::MakeTempDir("terminate");
  const std::string fifo = dir + "/fifo", temporary = dir + "/.out.~jxtemporary", err = dir + "/err.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(temporary) << "half written";
  const pid_t pid = fork();
  if (pid == 0) {
    const int log = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 2);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "terminate_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    EndRequest end;
    OnTerminateRequest(&window, end, [&window] {
      window.close();
      return true;
    });
    RegisterTemporaryFile(temporary.c_str());
    // The loop never runs again: the open waits for a writer that never comes.
    const int fd = open(fifo.c_str(), O_RDONLY);
    std::fprintf(stderr, "the open ended (%d)\n", fd);
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  // Asked once it waits in the open.
  const auto start = std::chrono::steady_clock::now();
  while (WaitsIn(pid).find("fifo") == std::string::npos && WaitsIn(pid).find("pipe") == std::string::npos &&
         WaitsIn(pid).find("partner") == std::string::npos &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const auto asked = std::chrono::steady_clock::now();
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - asked < std::chrono::seconds(kEndTakenWithinSeconds + 10))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the program did not end on the request; it was killed";
  }
  const auto took = std::chrono::steady_clock::now() - asked;
  // Ended as the signal's own action ends a program, once its loop had had its time.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_GE(took, std::chrono::seconds(kEndTakenWithinSeconds));
  EXPECT_LT(took, std::chrono::seconds(kEndTakenWithinSeconds + 3));
  EXPECT_FALSE(std::filesystem::exists(temporary)) << "the temporary file was left";
  EXPECT_NE(test::ReadText(err).find(std::string(program_invocation_short_name) +
                                     ": ending on request: the program did not take the request within " +
                                     std::to_string(kEndTakenWithinSeconds) + " s\n"),
            std::string::npos)
      << test::ReadText(err);
}

}  // namespace
}  // namespace jx
