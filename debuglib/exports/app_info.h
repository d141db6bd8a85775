// The application information object: which program loaded the library (its folder holds the
// library's log) and the idle routine every wait of the library calls, so that the host's
// windows stay alive while a command waits.
#pragma once

#include <functional>
#include <string>

namespace jx::dbg {

class TApplicationInfo {
 public:
  // EXE_NAME: the host program's file; empty takes the running process's.
  explicit TApplicationInfo(std::string exe_name = {});

  // Full file name of the host program.
  std::string ExeName;
  // The host's idle routine; none: waits only wait.
  std::function<void()> IdleCallback;

  void Idle() {
    if (IdleCallback) IdleCallback();
  }
  // The folder of ExeName, ending with '/'.
  std::string ExeDir() const;
};

}  // namespace jx::dbg
