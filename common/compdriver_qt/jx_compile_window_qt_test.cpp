/*
 * Feeds compile status models and window events to a QtCompileWindow and checks what comes back:
 * the shown texts and panels, the result of a hold, and the size and place a new window takes. The
 * holds block in ShowModal, so the events that end them are queued on timers beforehand. The
 * settings file is the only state passed from one window to another. main creates the application
 * object before the tests run, since Qt allows no widget without one.
 */
#include "common/compdriver_qt/jx_compile_window_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <QKeyEvent>
#include <QTimer>

#include "common/ini/jx_ini.h"
#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

TEST(QtCompileWindow, ShowsTheModel) {
  QtCompileWindow window({});
  CompileStatusModel m;
  m.caption = "TAV JXH C Compiler, Version 3.230";
  m.line1 = "Project:  /w/main.c";
  m.line2 = "Lines: 63";
  m.line3 = "Output files: ERR  HEX";
  m.rom_percent = 12;
  m.usage_visible = true;
  window.Refresh(m);
  EXPECT_EQ(window.windowTitle(), "TAV JXH C Compiler, Version 3.230");
  EXPECT_EQ(window.LineText(1), "Project:  /w/main.c");
  EXPECT_EQ(window.LineText(3), "Output files: ERR  HEX");
  EXPECT_TRUE(window.UsageShown());
  EXPECT_FALSE(window.ErrorShown());
  m.usage_visible = false;
  m.error_visible = true;
  m.error1 = "/w/main.c,  Line 5";
  m.error2 = "Expecting a declaration";
  // The same window takes a second model, so this also shows that a refresh hides the usage panel
  // again and does not only add to what is visible.
  window.Refresh(m);
  EXPECT_FALSE(window.UsageShown());
  EXPECT_TRUE(window.ErrorShown());
  EXPECT_EQ(window.ErrorText(), "/w/main.c,  Line 5\nExpecting a declaration");
}

TEST(QtCompileWindow, KeyPressClosesAHoldWithOkAndTheTimerEndsATimedHold) {
  QtCompileWindow window({});
  // The timer fires inside the event loop that ShowModal runs. A key sent before the call would
  // arrive before there was a hold to end.
  QTimer::singleShot(10, &window, [&window] {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(&window, &key);
  });
  EXPECT_TRUE(window.ShowModal(0));
  QTimer::singleShot(10, &window, [&window] { window.reject(); });
  EXPECT_FALSE(window.ShowModal(0));
  // No key or reject is queued here, so the one-second limit alone ends the hold, and it counts as
  // true, as a key press does.
  EXPECT_TRUE(window.ShowModal(1));
}

TEST(QtCompileWindow, KeepsItsPlaceInTheSettingsFile) {
  std::string ini = test::MakeTempDir("qtwin") + "/jxw.ini";
  {
    QtCompileWindow window(ini);
    window.show();
    window.resize(600, 300);
    // Lets the pending show and resize events reach the window before its size is saved.
    QCoreApplication::processEvents();
    window.SavePosition();
  }
  EXPECT_EQ(IniFile(ini).ReadInteger("compilestatus", "width", 0), 600);
  // The first window is gone by now, so the 600 can only come from the file.
  QtCompileWindow again(ini);
  EXPECT_EQ(again.width(), 600);
}

TEST(QtCompileWindow, StartsCentredOnTheScreenUntilItHasAPlaceOfItsOwn) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Both cases lack a stored place: no settings file at all, and a path in a new folder where
  // nothing has been written.
  for (const std::string& settings : {std::string(), test::MakeTempDir("qtwincentre") + "/jxw.ini"}) {
    QtCompileWindow window(settings);
    EXPECT_EQ(window.geometry().center().x(), area.center().x()) << settings;
    // One pixel of difference is allowed because QRect::center rounds to whole pixels.
    EXPECT_EQ(std::abs(window.geometry().center().y() - area.center().y()) <= 1, true) << settings;
    EXPECT_EQ(window.width(), 435);
  }
}

}  // namespace
}  // namespace jx

// The application object must outlive every window and die before the process exits.
int main(int argc, char** argv) {
  // Has to come before the QApplication, which picks its platform while it is constructed. A
  // platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
