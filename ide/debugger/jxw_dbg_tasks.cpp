/*
 * Finds the RTOS tasks among the program's global symbols and reads the state of the selected one
 * from the target's RAM. LoadTasks has to run first, since Refresh takes its selection as an index
 * into the symbols gathered there. Both leave their result in the model's text and current_task.
 */
#include "ide/debugger/jxw_dbg_tasks.h"

#include <cstdlib>

#include "ide/debugger/jxw_dbg_watches.h"

namespace jx::ide {

std::vector<std::string> TaskSymbols(const char* text, size_t size) {
  std::vector<std::string> symbols;
  std::string line;
  auto end_line = [&] {
    if (line.rfind("@TASKINFO", 0) == 0) symbols.push_back(line);
    line.clear();
  };
  for (size_t i = 0; i < size && text[i] != '\0'; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Control characters other than line ends are dropped; the unsigned cast keeps bytes above
    // 127. In a CR LF pair the LF ends an empty line, which fails the prefix test.
    if (c > 31) line += static_cast<char>(c);
    else if (c == '\r' || c == '\n') end_line();
  }
  end_line();
  return symbols;
}

// Byte 0 is the state, and a value other than 0 or 128 gets no state line. Bytes 1 to 6 follow the
// labels in order, in decimal: a block starting 0, 5 gives "Process State:Ready", then "Lower
// Minor Cycle Per Run:5".
std::string TaskBlockText(const uint8_t block[7]) {
  std::string text;
  if (block[0] == 0) text += "Process State:Ready\r\n";
  else if (block[0] == 128) text += "Process State:Disabled\r\n";
  const char* labels[] = {"Lower Minor Cycle Per Run:", "Upper Minor Cycle Per Run:", "Lower Minor Cycle Counter:",
                          "Upper Minor Cycle Counter:", "Lower PC:", "Upper PC:"};
  for (int i = 0; i < 6; ++i) text += std::string(labels[i]) + std::to_string(block[i + 1]) + "\r\n";
  return text;
}

void TasksModel::LoadTasks(DebugSession& session) {
  symbols.clear();
  text.clear();
  current_task.clear();
  TWatchProxy* watch = session.GetWatchProxy();
  if (watch) {
    // Zero filled, so a call that writes nothing yields no symbols.
    std::vector<char> buffer(65536, '\0');
    watch->GetSymbolList(static_cast<uint16_t>(session.CurrentFile()), static_cast<uint16_t>(session.CurrentLine()),
                         TAVWATCH_LIST_GLOBALS, buffer.data(), 65535);
    // Each item is a name followed by its type: the symbol is the name.
    for (const std::string& line : TaskSymbols(buffer.data(), buffer.size())) symbols.push_back(FirstWord(line));
  }
  if (symbols.empty()) text = "No RTOS Tasks";
}

void TasksModel::Refresh(DebugSession& session, int selected) {
  if (symbols.empty() || selected < 0 || selected >= static_cast<int>(symbols.size())) return;
  bool ok = false;
  const std::string address =
      EvaluateInSession(session, 0, 0, "&(" + symbols[static_cast<size_t>(selected)] + "[0])", 256, &ok);
  // The library answers an expression it cannot evaluate with its error text.
  if (!ok || address.rfind("ERROR", 0) == 0) {
    session.ReportError("Cannot find task info");
    return;
  }
  DbgLibrary* dbg = session.GetDbgProxy();
  if (!dbg) return;
  uint8_t block[7] = {};
  std::string err;
  try {
    // Base 0 lets the prefix decide: "0x1F" is read as 31, "31" as decimal.
    if (!dbg->ReadRAM(static_cast<uint16_t>(std::strtoul(address.c_str(), nullptr, 0)), 7, block, err)) {
      session.ReportError(err);
      return;
    }
  } catch (const RequestUnloadError&) {
    return;
  }
  // Set before the current task is evaluated, so the block's text stays even if that fails.
  text = TaskBlockText(block);
  const std::string current = EvaluateInSession(session, 0, 0, "(@CURRENT_TASK[0])", 256, &ok);
  if (!ok || current.rfind("ERROR", 0) == 0) {
    session.ReportError("Cannot find current task");
    return;
  }
  // The target counts from zero, the display from one: "2" is shown as "3".
  current_task = std::to_string(std::strtol(current.c_str(), nullptr, 0) + 1);
}

}  // namespace jx::ide
