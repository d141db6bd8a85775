/*
 * Starts child programs through posix_spawn and turns their wait status into one integer. The
 * blocking run and both start functions share one spawn step, so redirection and error text are
 * the same for them. A started child is reaped by a wait or poll call on its id; after that the id
 * no longer names it, and the system may reuse the number.
 */
#include "common/process/jx_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace jx {

namespace {

// A child killed by SIGKILL (9) gives 128 + 9 = 137, the same value as a child that exits with 137
// itself.
int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

long Spawn(const std::vector<std::string>& argv, const ProcessOptions& options, std::string* error) {
  if (argv.empty()) {
    if (error) *error = "no program given";
    return -1;
  }
  // The pointers borrow the strings of argv, which must stay unchanged until the spawn call
  // returns; the null entry ends the vector.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.stdout_file.empty())
    posix_spawn_file_actions_addopen(&actions, 1, options.stdout_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in the child in the order added: descriptor 2 copies descriptor 1 after its
  // redirection, and relative output paths are opened before the change of folder.
  if (options.stderr_file == "&1")
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else if (!options.stderr_file.empty())
    posix_spawn_file_actions_addopen(&actions, 2, options.stderr_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!options.working_dir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());

  pid_t pid = -1;
  int rc = argv[0].find('/') == std::string::npos
               ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
               : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    if (error) *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return -1;
  }
  return pid;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  long pid = Spawn(argv, options, &result.error);
  if (pid < 0) return result;
  result.started = true;
  int status = 0;
  if (!options.time_limit) {
    while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = DecodeStatus(status);
    return result;
  }
  auto deadline = std::chrono::steady_clock::now() + *options.time_limit;
  for (;;) {
    pid_t done = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    if (done == pid) break;
    // Tested after the poll, so a child already seen to have ended is not reported as timed out.
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(static_cast<pid_t>(pid), SIGKILL);
      waitpid(static_cast<pid_t>(pid), &status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.exit_code = DecodeStatus(status);
  return result;
}

long StartProcess(const std::vector<std::string>& argv, std::string* error) {
  return Spawn(argv, ProcessOptions{}, error);
}

long StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options, std::string* error) {
  return Spawn(argv, options, error);
}

std::optional<int> PollProcess(long pid) {
  int status = 0;
  pid_t done;
  while ((done = waitpid(static_cast<pid_t>(pid), &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (done == 0) return std::nullopt;
  if (done < 0) return -1;
  return DecodeStatus(status);
}

int WaitProcess(long pid) {
  int status = 0;
  while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return DecodeStatus(status);
}

}  // namespace jx
