// The main window's commands that start other programs, open web pages and help topics, run
// the numbered tools.
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include "common/ini/jx_ini.h"
#include "common/ui_qt/jx_qt_text.h"
#include "ide/app/jxw_action_icons.h"
#include "ide/app/jxw_main_window.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/shell/jxw_run_tool.h"
#include "ide/shell/jxw_tools.h"

namespace jx::ide {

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
  // The debugger's own pages: the Debug form and one for each of its windows.
  a.Bind("ActionDbgHelp", [this] { help_->ShowHelpTopic("Debugger"); });
}

void MainWindow::UpdateToolActions() {
  IniFile ini(services_.dirs.GetIniFileName());
  for (int kind : {0, 1, 2, 3, 4}) {
    QAction* action = actions_->Get(ToolCommandName(kind));
    const ToolDefinition tool = ReadTool(ini, kind, services_.dirs.GetProgrammerDir() + "vilmo");
    const ToolCommandLook look = LookOfTool(kind, tool);
    action->setVisible(look.visible);
    if (!look.visible) continue;
    actions_->SetCaption(ToolCommandName(kind), Latin1(look.caption));
    action->setIconText(Latin1(look.caption));
    action->setToolTip(Latin1(look.hint.empty() ? look.caption : look.hint));
    if (kind >= 1 && kind <= 3) action->setIcon(ActionIcon(look.image));
  }
}

bool MainWindow::MinimiseForTool() {
  showMinimized();
  QCoreApplication::processEvents();
  // Elsewhere than on an X display no window manager stands between the request and the state.
  QWindow* window = windowHandle();
  if (!window || QGuiApplication::platformName() != "xcb") return true;
  // The window manager takes the window off the screen in its own time; a maximise asked for
  // before it has would be overtaken by the minimise and leave the window minimised.
  QEventLoop wait;
  QTimer poll;
  QDeadlineTimer limit(3000);
  connect(&poll, &QTimer::timeout, &wait, [&] {
    if (!window->isExposed() || limit.hasExpired()) wait.quit();
  });
  poll.start(10);
  if (window->isExposed()) wait.exec(QEventLoop::ExcludeUserInputEvents);
  return !window->isExposed();
}

void MainWindow::RestoreAfterTool(bool minimise_seen) {
  undo_late_minimise_ = minimise_seen ? QDeadlineTimer() : QDeadlineTimer(5000);
  showMaximized();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !isMinimized() || undo_late_minimise_.hasExpired()) return;
  // The window manager minimised the window after the tool run had restored it.
  undo_late_minimise_ = QDeadlineTimer();
  QTimer::singleShot(0, this, [this] { showMaximized(); });
}

void MainWindow::RunTool(int kind) {
  const Project& project = controller_->CurrentProject();
  RunToolHooks hooks;
  bool minimise_seen = true;
  hooks.minimise = [this, &minimise_seen] { minimise_seen = MinimiseForTool(); };
  hooks.maximise = [this, &minimise_seen] { RestoreAfterTool(minimise_seen); };
  hooks.launch = [this, kind](const std::string& base) {
    const OutsideToolPlaces places = dialogs_->ToolPlaces();
    if (controller_->StartTool(kind, base, &places) > 0) tool_poll_->start();
  };
  jx::ide::RunTool(controller_->Pages(), project.Empty() ? std::string() : project.Base(), hooks);
}

}  // namespace jx::ide
