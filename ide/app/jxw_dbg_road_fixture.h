// The IDE as a debugger in its tests: a main window offscreen with the serial debugger library
// set up on the terminal of a simulated unit (a process of its own running the program in
// gpsim), a program compiled in the IDE for debugging, and the debugger enabled on it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSize>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/dirs/jx_dirs.h"
#include "debuglib/sim/unit_process_testing.h"
#include "ide/app/jxw_main_window.h"
#include "ide/debugger/qt/jxw_dbg_form.h"
#include "ide/debugger/qt/jxw_dbg_window_dock.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"
#include "ide/shell/jxw_trace.h"

namespace jx::ide {

class DebugRoadFixture : public ::testing::Test {
 protected:
  // TAG names the test's temporary folder; the unit ends itself after UNIT_SECONDS, and the
  // window opens at WINDOW_SIZE.
  DebugRoadFixture(std::string tag, int unit_seconds, QSize window_size);

  // Skips without pseudo-terminals or gpsim (fails where CI=true needs them).
  void SetUp() override;
  // Stops the debugger and closes the window before the unit goes.
  void TearDown() override;

  // A unit with PART behind it (and EXTRA options) on its terminal.
  void StartUnit(const std::string& part, const std::vector<std::string>& extra = {});
  // The main window with the user's settings file naming the serial library on PORT.
  void OpenWindow(const std::string& port);
  // Opens and compiles SOURCE as prog.c in the IDE, with the debugger's provisions (as the
  // answer Yes to Enable Debugger's question would compile it).
  void CompileProgram(const std::string& source);
  void EnableDebugger();
  // All four on a unit with the part PART_ (and EXTRA options): the session must be ready.
  void StartSession(const std::string& source, const std::vector<std::string>& extra = {});

  template <typename Pred>
  bool WaitFor(Pred done, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      QTest::qWait(20);
    }
    return done();
  }

  // Halts the run started next once DONE holds and at least AFTER_MS have passed, as a user who
  // watches the run does; past LIMIT_MS it halts anyway (the test's checks then fail). A halt
  // after a fixed time instead may come before a loaded machine got as far as the test needs.
  template <typename Pred>
  void HaltWhen(Pred done, int after_ms = 0, int limit_ms = 60000) {
    struct Watch {
      QElapsedTimer clock;
      bool seen_running = false;
    };
    auto watch = std::make_shared<Watch>();
    watch->clock.start();
    auto* timer = new QTimer(window_.get());
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, watch, done, after_ms, limit_ms] {
      const bool running = form_->Session().State() == dsRunning;
      // A run that ended by itself ends the watch: no later run is halted by it.
      if (!running && watch->seen_running) {
        timer->stop();
        timer->deleteLater();
        return;
      }
      if (!running) return;
      watch->seen_running = true;
      const qint64 elapsed = watch->clock.elapsed();
      if (elapsed < limit_ms && (elapsed < after_ms || !done())) return;
      timer->stop();
      timer->deleteLater();
      form_->Action("ActionDbgHalt")->trigger();
    });
    timer->start(20);
  }

  // The form's debug window of type W on the page NAME, brought into view; null (a failure of
  // the test) where the form has no such window.
  template <typename W>
  W* ShowDebugWindow(const char* name) {
    DebugWindowDock* dock = form_->WindowDock(name);
    EXPECT_NE(dock, nullptr) << name;
    W* window = dock ? dynamic_cast<W*>(dock->Window()) : nullptr;
    EXPECT_NE(window, nullptr) << name;
    if (!window) return nullptr;
    form_->ShowWindow(dock);
    QApplication::processEvents();
    return window;
  }

  // Chooses VALUE for the option NAME in the Configure page's grid, as a user does, and applies
  // it.
  void ApplyOption(const std::string& name, const std::string& value);

  // The texts of the error boxes shown so far.
  std::vector<std::string> Errors() const;

  // The part behind the unit, the compiler chosen in the tool bar for it, and the debug file the
  // compiler writes (3 the .cod file, 4 the COFF file).
  std::string part_ = "PIC18F452";
  std::string compiler_ = "Microchip PIC18";
  int debug_format_ = 4;
  // The HEX file the compiler writes (Options > File Formats > Object File: 0 "8 Bit HEX", 1
  // "16 Bit HEX").
  int object_format_ = 0;
  // Further settings of the library's section ("MULTIPLE_BREAKPOINTS_ENABLED", "True").
  std::vector<std::pair<std::string, std::string>> library_settings_;

  std::string root_, work_;
  // The folder of the screenshots, with its slash.
  std::string shots_;
  ScriptedUi ui_;
  fakes::RecordingOpener opener_;
  std::unique_ptr<InstallDirs> dirs_;
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<jx::dbg::sim::UnitProcess> unit_;
  // The window's Debug form, once it is open.
  DebugForm* form_ = nullptr;
  // The verification results the form showed.
  std::vector<std::string> verification_;

 private:
  std::string tag_;
  int unit_seconds_;
  QSize window_size_;
};

}  // namespace jx::ide
