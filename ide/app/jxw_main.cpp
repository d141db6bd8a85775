// JXW, the IDE: reads its command line, creates its windows in their order, runs until the
// main window closes.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/dirs/jx_dirs.h"
#include "common/ui_qt/jx_qt_state.h"
#include "common/ui_qt/jx_terminate.h"
#include "ide/app/jxw_desktop.h"
#include "ide/app/jxw_main_window.h"
#include "ide/app/jxw_qt_ui.h"
#include "ide/shell/jxw_command_line.h"
#include "ide/shell/jxw_trace.h"

namespace {

bool HasDisplay() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace jx::ide;
  std::vector<std::string> args(argv + 1, argv + argc);
  TraceLog trace;
  StartupArguments startup = ParseCommandLine(args, trace);
  if (!HasDisplay()) {
    std::fprintf(stderr, "jxw: no display to show the IDE on (DISPLAY is not set)\n");
    return 1;
  }

  trace.TraceMark("A");
  QApplication app(argc, argv);
  trace.TraceMark("B");
  QApplication::setApplicationName("TAV C");
  QApplication::setApplicationDisplayName("TAV C");
  // Qt's own state file (the file dialogs') goes to the folder the suite checks for it.
  jx::KeepQtStatePrivate("jxw");
  trace.TraceMark("D");

  jx::InstallDirs& dirs = jx::InstallDirs::ForProcess();
  QtUiService ui;
  DesktopOpener opener;
  MainWindow window(WindowServices{dirs, trace, ui, opener});
  ui.SetOwner(&window);
  trace.TraceMark("F");
  trace.TraceMark("G");
  window.CreateAboutBox();
  for (const char* mark : {"H", "J", "Q", "R", "U", "W", "X"}) trace.TraceMark(mark);

  // A request to end (a session logout, a service manager, Ctrl+C) closes the window the way the
  // user would, so the settings are kept, whatever box is open: no box waits for an answer any
  // more (a page's unsaved changes are not saved, and standard error says so). While a compile
  // runs, the window closes once it is done.
  jx::OnTerminateRequest(&window, ui.End(), [&window] {
    window.close();
    return !window.isVisible();
  });

  window.ShowFirst(startup);
  int status = app.exec();
  trace.TraceMark("Z");
  return status;
}
