// Devsmith, the device-database editor: opens the installation's devices.dat, creates its
// windows in their order, and shows the main window, or only the Device Selection Tool when
// started with "+S".
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/dirs/jx_dirs.h"
#include "common/ui_qt/jx_qt_state.h"
#include "common/ui_qt/jx_qt_windows.h"
#include "common/ui_qt/jx_terminate.h"
#include "devsmith/ds_dates.h"
#include "devsmith/ds_edit_device_dialog.h"
#include "devsmith/ds_main_window.h"
#include "devsmith/ds_qt_ui.h"
#include "devsmith/ds_selection_window.h"
#include "devicedb/jx_devdb.h"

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
  using namespace jx::devsmith;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!HasDisplay()) {
    std::fprintf(stderr, "devsmith: no display to show the editor on (DISPLAY is not set)\n");
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("devsmith");
  // Qt's own state file (the file dialogs') goes to the folder the suite checks for it.
  jx::KeepQtStatePrivate("devsmith");

  jx::DeviceDb db(jx::InstallDirs::ForProcess().GetUtilsDir() + "devices.dat");
  QtDevsmithUi ui;
  DevsmithContext ctx{db, ui, [] { return NowDateTime(); }};
  QtForms forms(ctx);
  MainWindow window(ctx, forms, args);
  forms.Create(&window);
  forms.EditDeviceWindow()->Form().SetIcdChoiceText(window.List().IcdChoiceText());
  // A dialog or box shown without a parent stays with the main window (or the selection tool).
  jx::KeepModalDialogsWith(window);

  // A request to end (SIGTERM, SIGINT) ends whatever box or dialog is open as cancelled (an
  // edited record is not written), then closes every window.
  jx::OnTerminateRequest(&window, ui.End(), [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    QApplication::quit();
    return true;
  });

  if (window.List().SelectorOnly()) {
    // The selection tool alone: the main window is never shown, and closing the tool ends the
    // program.
    forms.SelectionTool()->SetSelectorOnly(true);
    forms.SelectionTool()->setModal(false);
    forms.SelectionTool()->show();
  } else {
    window.show();
  }
  return app.exec();
}
