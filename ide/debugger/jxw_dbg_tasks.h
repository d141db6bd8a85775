// The RTOS Tasks window's logic: the task-information symbols of a program built with the RTOS,
// and the text of one task's information block read from the target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ide/debugger/jxw_dbg_session.h"

namespace jx::ide {

// The "@TASKINFO" symbols of a global symbol list, in order. Lines are runs of characters above
// 31; CR and LF end a line and one other control character is skipped.
std::vector<std::string> TaskSymbols(const char* text, size_t size);
// The lines of a 7-byte task block, each ended by CR LF.
std::string TaskBlockText(const uint8_t block[7]);

class TasksModel {
 public:
  std::vector<std::string> symbols;
  std::string text;          // the editor's text
  std::string current_task;  // the value label ("" until known)

  // Reads the global symbols at the session's position.
  void LoadTasks(DebugSession& session);
  // Reads task SELECTED's block and the current task; failures go to the session's report.
  void Refresh(DebugSession& session, int selected);
};

}  // namespace jx::ide
