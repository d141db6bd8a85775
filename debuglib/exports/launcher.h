// The launcher of the programmer program: a thread starts the program with no arguments in the
// host program's folder and waits until it ends, while the calling thread keeps calling the
// host's idle routine.
#pragma once

#include <string>
#include <utility>

#include "debuglib/exports/app_info.h"

namespace jx::dbg {

class TICDKLauncher {
 public:
  // PROGRAM: the program file to start (it must be a regular executable file).
  explicit TICDKLauncher(std::string program) : ExePath(std::move(program)) {}

  std::string ExePath;
  bool Success = true;
  std::string Message;  // "Could not start the program" when starting failed

  // Starts the thread and waits for it, calling APP's idle routine meanwhile; Success, with
  // Message in MESSAGE.
  bool Run(TApplicationInfo& app, std::string& message);
};

// The programmer program in DIR: DIR joined with "vilmo".
std::string ProgrammerPath(const std::string& dir);

}  // namespace jx::dbg
