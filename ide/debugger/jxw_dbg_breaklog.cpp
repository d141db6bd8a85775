#include "ide/debugger/jxw_dbg_breaklog.h"

#include <algorithm>

#include "common/paths/jx_paths.h"
#include "ide/debugger/jxw_dbg_watches.h"
#include "ide/debugger/jxw_dbg_text.h"

namespace jx::ide {

std::vector<std::string> SplitLogExpressions(const std::string& list) {
  std::vector<std::string> items;
  for (size_t start = 0;;) {
    const size_t semi = list.find(';', start);
    items.push_back(TrimBlanks(list.substr(start, semi == std::string::npos ? std::string::npos : semi - start)));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return items;
}

BreakLogModel::BreakLogModel() : clock([] { return ClockTime("%M:%S"); }) {}

void BreakLogModel::SetBreakpointCount(int n, bool stopping) {
  // The choice as the debugger stops, before the Breaks list empties itself one by one.
  if (stopping && choice_enabled && kept_breakpoint == 0) {
    kept_logging = logging;
    kept_breakpoint = breakpoint;
  }
  if (n < 1) {
    if (!stopping) kept_breakpoint = 0;  // the user removed the last breakpoint
    choice_enabled = false;
    logging = false;
    maximum = 1;
    breakpoint = 1;
    spin_read_only = false;
    return;
  }
  choice_enabled = true;
  maximum = n;
  if (kept_breakpoint > 0 && !stopping) {
    // The breakpoints come back one by one: the kept choice holds once its breakpoint is back.
    breakpoint = std::min(kept_breakpoint, n);
    logging = kept_logging && kept_breakpoint <= n;
  }
  if (breakpoint > n) breakpoint = n;
  spin_read_only = n == 1;
}

void BreakLogModel::ChoiceChanged() { kept_breakpoint = 0; }

bool BreakLogModel::IsLogBreakpoint(const std::vector<TBreakItem>& breaks, int32_t pc) const {
  if (!choice_enabled || !logging) return false;
  // The library reports the PC of the instruction that runs next: after a break, the breakpoint's
  // own address (a PC past it is another instruction, maybe another breakpoint's).
  for (size_t i = 0; i < breaks.size(); ++i)
    if (breaks[i].Address == pc) return static_cast<int>(i) + 1 == breakpoint;
  return false;
}

std::string BreakLogModel::BuildLine(const std::function<bool(const std::string&, std::string&)>& evaluate) const {
  std::string line;
  auto add = [&line](const std::string& text) {
    if (!line.empty()) line += '\t';
    line += text;
  };
  for (const std::string& item : SplitLogExpressions(expressions)) {
    // An empty item (two ";" in a row, blanks only) adds nothing.
    if (item.empty()) continue;
    if (item[0] == '%') {
      add(ToUpperAscii(item) == "%TIME" ? clock() : "[Error: unsupported flag]");
      continue;
    }
    std::string value;
    add(evaluate(item, value) ? value : "[Error evaluating the expression]");
  }
  return line;
}

void BreakLogModel::LogHit(DebugSession& session) {
  const auto& breaks = session.Breakpoints();
  int file = 0, line_no = 0;
  if (breakpoint >= 1 && breakpoint <= static_cast<int>(breaks.size())) {
    file = breaks[static_cast<size_t>(breakpoint - 1)].FileIndex;
    line_no = breaks[static_cast<size_t>(breakpoint - 1)].Line;
  }
  results.push_back(BuildLine([&](const std::string& expression, std::string& value) {
    bool ok = false;
    value = EvaluateInSession(session, file, line_no, expression, 2048, &ok);
    return ok;
  }));
}

bool BreakLogModel::Save(const std::string& file, std::string* error) const {
  std::string text;
  for (const std::string& line : results) text += line + "\n";
  return WriteFileAtomic(file, text, error);
}

}  // namespace jx::ide
