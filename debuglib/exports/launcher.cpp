/*
 * Runs a program on a worker thread while the calling thread keeps the host's idle routine going;
 * a flag under a mutex tells the caller when to join and read the result.
 */
#include "debuglib/exports/launcher.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "common/process/jx_process.h"

namespace jx::dbg {
namespace {

bool IsExecutableFile(const std::string& path) {
  // The error code overload makes a missing path give false instead of an exception.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string ProgrammerPath(const std::string& dir) {
  return (std::filesystem::path(dir) / "vilmo").lexically_normal().string();
}

bool TICDKLauncher::Run(TApplicationInfo& app, std::string& message) {
  Success = true;
  Message.clear();
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  const std::string work_dir = app.ExeDir();
  // The thread reads only its own fields and the folder taken above.
  std::thread thread([&] {
    bool started = false;
    if (IsExecutableFile(ExePath)) {
      ProcessOptions options;
      options.working_dir = work_dir;
      started = RunProcess({ExePath}, options).started;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Only a failed start counts as failure; a program that ends with exit code 3 still gives
    // success.
    if (!started) {
      Message = "Could not start the program";
      Success = false;
    }
    finished = true;
    changed.notify_all();
  });
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      // Waits at most 10 ms per round, and the lock is released before the idle routine runs, so
      // the worker can finish meanwhile.
      if (changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return finished; })) break;
    }
    app.Idle();
  }
  thread.join();
  message = Message;
  return Success;
}

}  // namespace jx::dbg
