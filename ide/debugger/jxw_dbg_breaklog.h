// The Break Log window's logic: one breakpoint of the Breaks list chosen as a logging point,
// whose every hit writes a line of evaluated expressions while the run goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ide/debugger/jxw_dbg_session.h"

namespace jx::ide {

// The items of an expression list: separated by ";", each trimmed.
std::vector<std::string> SplitLogExpressions(const std::string& list);

class BreakLogModel {
 public:
  // The controls' state.
  int breakpoint = 1;       // the spin edit's 1-based breakpoint number
  int maximum = 1;          // the spin edit's maximum
  bool choice_enabled = false;  // check box, "Log:", spin and expression edit
  bool spin_read_only = false;
  bool logging = false;     // the check box
  std::string expressions;
  std::vector<std::string> results;
  // The tick and breakpoint kept while the debugger stopped.
  bool kept_logging = false;
  int kept_breakpoint = 0;  // 0: nothing kept

  // The current time as "mm:ss" (tests set it).
  std::function<std::string()> clock;

  BreakLogModel();
  // N below 1 disables the choice and unticks the box. While the debugger stops (STOPPING), the
  // Breaks list stores its breakpoints away and empties itself: the choice is kept and comes
  // back with them when the debugger starts again (a reload after a compile).
  void SetBreakpointCount(int n, bool stopping = false);
  // The user changed the tick or the breakpoint: no kept choice comes back over it.
  void ChoiceChanged();
  // Whether the break at PC (the halted target's, a breakpoint's own address) is the log
  // breakpoint's.
  bool IsLogBreakpoint(const std::vector<TBreakItem>& breaks, int32_t pc) const;
  // The line for one hit; EVALUATE answers an expression (false: the library refused it).
  std::string BuildLine(const std::function<bool(const std::string&, std::string&)>& evaluate) const;
  // Evaluates the list in the scope of the log breakpoint and appends the line.
  void LogHit(DebugSession& session);
  void Clear() { results.clear(); }
  // Writes every result line to FILE (created or emptied); false on any error (ERROR says why).
  bool Save(const std::string& file, std::string* error = nullptr) const;
};

}  // namespace jx::ide
