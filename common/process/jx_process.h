// Starting other programs with an argument vector (never a shell command line).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace jx {

struct ProcessResult {
  bool started = false;     // false: the program could not be started (error says why)
  bool timed_out = false;   // the program was still running at the time limit and was killed
  int exit_code = -1;       // exit status, or 128 + signal number
  std::string error;
};

struct ProcessOptions {
  std::string working_dir;          // empty: the caller's
  std::string stdout_file;          // empty: inherit; else redirected (truncated) to this file
  std::string stderr_file;          // empty: inherit; "&1" joins standard output
  std::optional<std::chrono::milliseconds> time_limit;  // only with Run
};

// Runs ARGV[0] (looked up in PATH when it holds no '/') with ARGV and waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Starts ARGV without waiting. Returns the process id, or -1 (ERROR says why). Whoever starts
// a process this way waits for it (WaitProcess or PollProcess), or it stays a zombie.
long StartProcess(const std::vector<std::string>& argv, std::string* error = nullptr);
// The same with OPTIONS (its time limit is not used).
long StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options, std::string* error);

// Waits for a process started by StartProcess; returns its exit code as in ProcessResult.
int WaitProcess(long pid);

// The exit code of a process started by StartProcess once it has ended (it is then waited for);
// nothing while it runs. A process that is not this program's child counts as ended with -1.
std::optional<int> PollProcess(long pid);

}  // namespace jx
