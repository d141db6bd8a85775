// The main window's commands that start other programs, open web pages and help topics, run
// the numbered tools, and hand the project to the IDE debugger.
#include <QAction>
#include <QApplication>

#include "common/ini/jx_ini.h"
#include "ide/app/jxw_action_icons.h"
#include "ide/app/jxw_main_window.h"
#include "ide/shell/jxw_debug_commands.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/shell/jxw_run_tool.h"
#include "ide/shell/jxw_tools.h"

namespace jx::ide {

namespace {

QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

void MainWindow::BindToolsAndHelp() {
  ActionRegistry& a = *actions_;
  MainController& c = *controller_;

  for (const char* name : {"ActionToolsDeviceEditor", "ActionToolsDeviceSelector", "ActionToolsNumericConverter",
                           "ActionToolsSerialPortMonitor"}) {
    a.Bind(name, [this, name] { launcher_.Start(ToolsProgramFor(name, services_.dirs)); });
  }
  a.Bind("ActionToolsProgramChip", [this] { StartTool(4); });
  a.Bind("ActionToolsProgramChip2", [this] { StartTool(0); });
  a.Bind("tool1action", [this] { RunTool(1); });
  a.Bind("tool2action", [this] { RunTool(2); });
  a.Bind("tool3action", [this] { RunTool(3); });
  for (const char* name : {"Action100", "Action101", "Action102", "Action103", "Action104", "Action105"}) {
    a.Bind(name, [this, name] {
      std::string url = WebPageUrl(name);
      if (!services_.opener.OpenUrl(url)) ShowError(services_.ui, "Can not open the web page " + url);
    });
  }
  a.Bind("Action106", [this] { ShowSupportMail(); });

  a.Bind("About1", [this] { ShowAboutBox(); });
  a.Bind("Action108", [this] { help_->ShowHelpContents(); });
  a.Bind("Action109", [this] { help_->ShowHelpIndex(); });
  a.Bind("Action118", [&c] { c.LastError(); });
  const std::pair<const char*, const char*> topics[] = {{"Action111", "Editor"},         {"Action113", "PreProcessor"},
                                                        {"Action112", "BuiltInFunctions"}, {"Action114", "DataDefinition"},
                                                        {"Action115", "Operators"},      {"Action116", "Statements"}};
  for (const auto& [name, topic] : topics) {
    std::string page = topic;
    a.Bind(name, [this, page] { help_->ShowHelpTopic(page); });
  }
  a.Bind("Action117", [this] { ShowSupportMail(); });
  a.Bind("ActionDbgHelp", [this] { help_->ShowHelpContents(); });
}

void MainWindow::UpdateToolActions() {
  IniFile ini(services_.dirs.GetIniFileName());
  for (int kind : {0, 1, 2, 3, 4}) {
    QAction* action = actions_->Get(ToolCommandName(kind));
    const ToolDefinition tool = ReadTool(ini, kind, services_.dirs.GetProgrammerDir() + "vilmo");
    const ToolCommandLook look = LookOfTool(kind, tool);
    action->setVisible(look.visible);
    if (!look.visible) continue;
    action->setText(Latin1(look.caption));
    action->setIconText(Latin1(look.caption));
    action->setToolTip(Latin1(look.hint.empty() ? look.caption : look.hint));
    if (kind >= 1 && kind <= 3) action->setIcon(ActionIcon(look.image));
  }
}

void MainWindow::RunTool(int kind) {
  const Project& project = controller_->CurrentProject();
  RunToolHooks hooks;
  hooks.minimise = [this] {
    showMinimized();
    QCoreApplication::processEvents();
  };
  hooks.maximise = [this] { showMaximized(); };
  hooks.launch = [this, kind](const std::string& base) {
    const OutsideToolPlaces places = dialogs_->ToolPlaces();
    if (controller_->StartTool(kind, base, &places) > 0) tool_poll_->start();
  };
  jx::ide::RunTool(controller_->Pages(), project.Empty() ? std::string() : project.Base(), hooks);
}

void MainWindow::SetDebugger(DebuggerHooks hooks) {
  debugger_ = std::move(hooks);
  if (debugger_.enable) actions_->Bind("ActionDbgEnable", [this] { EnableDebugger(); });
  if (debugger_.add_breakpoint) actions_->Bind("AddBreakPoint", [this] { AddBreakPoint(); });
  if (debugger_.break_entries && debugger_.remove_breakpoint)
    actions_->Bind("RemoveBreakPoint", [this] { RemoveBreakPoint(); });
}

void MainWindow::EnableDebugger() {
  if (!debugger_.enable || (debugger_.is_loaded && debugger_.is_loaded())) return;
  const Project& project = controller_->CurrentProject();
  SymbolsDebugReadyHooks hooks;
  hooks.use_coff = [this] { controller_->SetDebugFileFormat(4); };
  hooks.force_debugger_build = [this](bool on) { controller_->SetForceDebuggerBuild(on); };
  hooks.compile = [this] { return CompileCommand(); };
  bool ready = !project.Empty() && CheckSymbolsDebugReady(project.Base() + ".sym", services_.ui, hooks);
  if (project.Empty()) ShowError(services_.ui, "Project must be compiled first.");
  if (ready) debugger_.enable();
  actions_->Get("AddBreakPoint")->setVisible(ready);
  actions_->Get("RemoveBreakPoint")->setVisible(ready);
}

void MainWindow::AddBreakPoint() {
  std::string file;
  int line = 0;
  if (controller_->GetActiveFilePos(file, line) && debugger_.add_breakpoint) debugger_.add_breakpoint(file, line);
}

void MainWindow::RemoveBreakPoint() {
  std::string file;
  int line = 0;
  if (!controller_->GetActiveFilePos(file, line) || !debugger_.break_entries || !debugger_.remove_breakpoint) return;
  if (std::optional<int> entry = FindBreakEntry(debugger_.break_entries(), line)) debugger_.remove_breakpoint(*entry);
}

}  // namespace jx::ide
