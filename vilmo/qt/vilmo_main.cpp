// Vilmo, the programmer control program: one running copy per user; a batch operation on the
// command line (-T, /RA, /RD, +SERIALCHECK) runs without the main window and ends with an exit
// code (on a display the status window shows how it goes, and its questions are asked);
// otherwise the main window.
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/dirs/jx_dirs.h"
#include "common/ui_qt/jx_qt_state.h"
#include "common/ui_qt/jx_qt_windows.h"
#include "common/ui_qt/jx_terminate.h"
#include "vilmo/core/vl_console_ui.h"
#include "vilmo/core/vl_instance.h"
#include "vilmo/core/vl_program.h"
#include "vilmo/core/vl_warning.h"
#include "vilmo/qt/vl_batch_ui.h"
#include "vilmo/qt/vl_forms.h"

namespace {

bool HasDisplay() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

void QtIdle() { QCoreApplication::processEvents(); }

}  // namespace

int main(int argc, char** argv) {
  using namespace jx::vilmo;
  const CommandLine args = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  const bool windows = !args.IsBatch();
  if (windows && !HasDisplay()) {
    std::fprintf(stderr, "vilmo: no display to show the program on (DISPLAY is not set)\n");
    return 1;
  }
  // A batch run on a display shows its status texts (its success above all) as well.
  const bool status_windows = !windows && DisplayReachable();
  std::unique_ptr<QApplication> app;
  if (windows || status_windows) {
    app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName("vilmo");
    // Qt's own state file (the file dialogs') goes to the folder the suite checks for it.
    jx::KeepQtStatePrivate("vilmo");
  }
  ConsoleUi console;
  QtVilmoUi* qt_ui = nullptr;
  std::unique_ptr<QtVilmoUi> qt_ui_owner;
  std::unique_ptr<BatchWindowUi> batch_ui;
  if (windows) {
    qt_ui_owner = std::make_unique<QtVilmoUi>();
    qt_ui = qt_ui_owner.get();
  } else if (status_windows) {
    batch_ui = std::make_unique<BatchWindowUi>();
    // A question of the run shows without a button that would minimise it out of reach.
    jx::KeepModalDialogsFixed();
    // A request to end answers the question shown with the answer nobody clicks (standard error
    // names it) and ends the run where it stands, as it did before any question was shown.
    jx::OnTerminateRequest(qApp, batch_ui->End(), [] {
      std::fprintf(stderr, "vilmo: the batch run ends on request\n");
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(kExitFailed);
      return true;
    });
  }
  VilmoUi& ui = qt_ui ? static_cast<VilmoUi&>(*qt_ui) : batch_ui ? static_cast<VilmoUi&>(*batch_ui) : console;

  std::unique_ptr<VilmoForms> forms;
  if (windows) {
    // A request to end (SIGTERM, SIGINT) ends every modal window as if cancelled, from the first
    // box on (a second copy's "already running" box among them), then closes the main window as
    // the user would (it keeps the settings) and leaves every event loop; a start still under way
    // ends before the main window comes up.
    jx::OnTerminateRequest(qApp, qt_ui->End(), [&forms] {
      if (forms && forms->Main().isVisible()) forms->Main().EndOnRequest();
      return true;
    });
  }

  InstanceGuard guard;
  std::string why;
  const std::string runtime = InstanceGuard::RuntimeDir(why);
  if (runtime.empty()) {
    // No folder to trust: the program runs, but cannot tell whether another copy does.
    ui.Ask(jx::MessageRequest{why + ". The program runs without checking for another running copy.",
                              "ICD Interface Program", jx::BoxStyle::kOk, jx::BoxIcon::kWarning});
  } else if (!guard.Acquire(runtime)) {
    ui.Beep();
    ui.Ask(jx::MessageRequest{"A copy of the ICD Interface Program is already running.", "ICD Interface Program",
                              jx::BoxStyle::kOk, jx::BoxIcon::kInformation});
    InstanceGuard::SignalFirstCopy(runtime);
    return kExitAlreadyRunning;
  }

  jx::InstallDirs& dirs = jx::InstallDirs::ForProcess();
  VilmoPaths paths{dirs.GetBaseDir(),     dirs.GetDllDir(),      dirs.GetProgrammerDir(),          dirs.GetCompilerDir(),
                   dirs.GetIniFileName(), dirs.GetDevicesFileName(true), {}};
  TargetState state;
  Messages messages(ui);
  DebuggerLibraries libraries(paths.base_dir, paths.dll_dir, [&messages](const std::string& text) {
    messages.Error(text);
  });
  libraries.SetWarningHandler([&](const std::string& text, const std::string& caption) {
    return AnswerLibraryWarning(state, ui, text, caption);
  });
  if (windows || status_windows) libraries.SetIdleRoutine(&QtIdle);
  const bool loaded = libraries.LoadAll();
  jx::DeviceDb devices(paths.devices_file);
  jx::TFWArchiveAccess archives;
  jx::TFirmwareFinder finder(paths.compiler_dir, archives);
  VilmoProgram program(libraries, state, messages, devices, archives, finder, paths, args, dirs.TakeSettingsRead());

  std::unique_ptr<QSocketNotifier> raise;
  if (windows) {
    program.create_windows = [&](VilmoProgram& p) {
      forms = std::make_unique<VilmoForms>(p, *qt_ui);
      // A dialog or box shown without a parent stays with the main window.
      jx::KeepModalDialogsWith(forms->Main());
      if (guard.ListenFd() >= 0) {
        raise = std::make_unique<QSocketNotifier>(guard.ListenFd(), QSocketNotifier::Read);
        QObject::connect(raise.get(), &QSocketNotifier::activated, [&] {
          if (guard.AcceptRequest()) forms->Main().BringToFront();
        });
      }
    };
    program.run_main_window = [&] {
      if (qt_ui->EndRequested()) return;
      forms->Main().show();
      QApplication::exec();
    };
  }
  const int code = program.Run(loaded);
  raise.reset();
  forms.reset();
  libraries.Unload();
  return code;
}
