/*
 * Forks a child that limits its file size, gives up root and runs the body, whose verdict returns
 * as the exit status.
 */
#include "common/testsupport/jx_restricted.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jx::test {

bool RunRestricted(const std::function<bool()>& body, rlim_t max_file_bytes) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    rlimit limit{max_file_bytes, max_file_bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    // The group goes first: once setuid has given up root, setgid would fail.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(4);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace jx::test
