// The outside programs the main window starts for the project, and its help commands.
#include "common/paths/jx_paths.h"
#include "common/errors/jx_error_table.h"
#include "ide/shell/jxw_keyword_help.h"
#include "ide/shell/jxw_main_controller.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/shell/jxw_tools.h"

namespace jx::ide {

// Starts the tool for the current project; an empty base tells the other overload that there is
// none.
long MainController::StartTool(int kind, const OutsideToolPlaces* places) {
  return StartTool(kind, project_.Empty() ? std::string() : project_.Base(), places);
}

// The settings file name is asked for at each start, because SaveSettingsFile can switch to the
// user's own file. Tools are started through tools_, which PollTools reaps.
long MainController::StartTool(int kind, const std::string& project_base, const OutsideToolPlaces* places) {
  return LaunchTool(kind, services_.dirs.GetIniFileName(), services_.dirs.GetProgrammerDir() + "vilmo", project_base,
                    services_.ui, tools_, places);
}

// Reports the tools that have ended, where one end can give both a warning and an error. True
// means some still run, so polling has to go on.
bool MainController::PollTools() {
  for (const ToolEnd& end : tools_.Reap()) {
    if (std::optional<std::string> warning = ToolWarningText(end)) ShowWarning(services_.ui, *warning);
    if (std::optional<std::string> text = ToolFailureText(end)) ShowError(services_.ui, *text);
  }
  return tools_.Running();
}

void MainController::KeywordAtCursor(const std::string& line_text, int column) {
  PageView* page = notebook_.ActiveView();
  if (!page || !page->IsEditor()) {
    services_.help.ShowHelpIndex();
    return;
  }
  // 0xFFFF has to be excluded before the cast, which would turn it into 255 and look up a row for
  // it. A row numbered 12 opens message help 1012.
  if (status_error_ && last_status_ != 0xFFFF) {
    // Help is organised by the number the user sees, not the compiler's internal code.
    services_.help.ShowMessageHelp(fe::LookupErrorRow(static_cast<uint8_t>(last_status_)).number + 1000);
    return;
  }
  std::string topic = KeywordTopic(IdentifierAtColumn(line_text, column));
  if (topic.empty()) services_.help.ShowHelpIndex();
  else services_.help.ShowHelpTopic(topic);
}

}  // namespace jx::ide
