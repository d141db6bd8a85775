// The Monitor window's logic: a terminal on the target's user stream. Characters the running
// program sends arrive through the library's callback; keys typed go back to the target.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ide/debugger/jxw_dbg_session.h"

namespace jx::ide {

class MonitorModel {
 public:
  ~MonitorModel();

  bool Active() const { return active_; }
  // Where the received characters go (the window's editor).
  std::function<void(char)> append;

  // Hands the library the receiver; false when it refuses (a library without a user stream).
  bool DebugStart(DebugSession& session);
  void DebugStop();
  // A key typed in the window: true when it was consumed (sent, and shown when it should be);
  // false lets it go on into the editor.
  bool KeyTyped(DebugSession& session, int code);

 private:
  static void TargetOutputReceived(uint8_t ch);
  bool active_ = false;
};

}  // namespace jx::ide
