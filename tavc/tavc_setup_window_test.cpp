// The installation step's window, offscreen, and the program showing it on a virtual X server.
#include "tavc/tavc_setup_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "tavc/tavc_window_plugin.h"

namespace jx::tavc {
namespace {

namespace fs = std::filesystem;

// Runs ACTION on the modal box or dialog that shows next.
void OnNextModal(std::function<void(QWidget*)> action) {
  QTimer::singleShot(0, [action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
      OnNextModal(action);
      return;
    }
    action(modal);
  });
}

void Click(QWidget* box, QMessageBox::StandardButton which) {
  auto* message = qobject_cast<QMessageBox*>(box);
  ASSERT_NE(message, nullptr);
  message->button(which)->click();
}

TEST(TavcSetupWindow, RunsTheStepWithItsBoxesAndClosesWithOk) {
  std::string base = test::MakeTempDir("tavcwin") + "/";
  SetupPlaces places;
  places.base_dir = base;
  places.tavc_program = base + "tavc/tavc";
  places.programmer_program = base + "vilmo/vilmo";
  places.examples_dir = base + "Examples/";
  places.settings_file = base + "jxw.ini";
  SetupWindow window;
  EXPECT_EQ(window.windowTitle(), "TAVC Installation");
  std::vector<std::string> asked;
  // The MPLAB 5 question, answered Yes; the open dialog, cancelled; then "OK" ends the wait.
  OnNextModal([&](QWidget* box) {
    asked.push_back(qobject_cast<QMessageBox*>(box)->text().toStdString());
    Click(box, QMessageBox::Yes);
    OnNextModal([&](QWidget* dialog) {
      asked.push_back(dialog->windowTitle().toStdString());
      dialog->close();
      OnNextModal([&](QWidget* shown) {
        EXPECT_EQ(shown, &window);
        fs::create_directories(std::string(JX_BINARY_DIR) + "/screenshots");
        EXPECT_TRUE(window.grab().save(
            QString::fromStdString(std::string(JX_BINARY_DIR) + "/screenshots/tavc_setup_window.png")));
        window.OkButton()->click();
      });
    });
  });
  SetupResult r = RunSetup(places, window);
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_EQ(asked,
            (std::vector<std::string>{"Do you want to interface to MPLAB 5?", "Please locate MPLABs MPLAB.INI file"}));
  EXPECT_EQ(window.Lines(),
            (QStringList{"Created TAVC.INI", "Looking for MPLAB", "Did not find MPLAB.INI", "Setup utility complete"}));
  EXPECT_EQ(r.lines.size(), 4u);
}

TEST(TavcSetupWindow, ARequestToEndClosesTheOpenBoxAndSkipsTheWait) {
  SetupWindow window;
  window.Show();
  OnNextModal([&](QWidget*) { window.RequestEnd(); });
  EXPECT_FALSE(window.Confirm("Do you want to interface to MPLAB 5?"));
  EXPECT_FALSE(window.Confirm("asked after the end"));
  window.WaitForOk();  // returns at once
  EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST(TavcSetupWindow, NameFilters) {
  EXPECT_EQ(SetupWindow::QtFilter("INI Files|*.ini"), "INI Files (*.ini)");
  EXPECT_EQ(SetupWindow::QtFilter("A|*.a;*.b|B|*.c"), "A (*.a *.b);;B (*.c)");
}

// On a display the program shows the window (nothing goes to standard output) and waits; asked
// to end while its question is up, it closes the question and quits cleanly.
TEST(TavcSetupProgram, StartsAndQuitsUnderXvfb) {
  if (!test::XServerAvailable() || !test::ToolOnPath("xwininfo"))
    JX_MISSING_TOOL() << "Xvfb or xwininfo is not installed";
  std::string root = test::MakeTempDir("tavcxvfb");
  fs::create_directories(root + "/dll");
  fs::create_directories(root + "/tavc");
  fs::create_directories(root + "/config");
  fs::copy_file(JX_TAVC_PROGRAM, root + "/tavc/tavc");
  fs::permissions(root + "/tavc/tavc", fs::perms::owner_all);
  fs::copy_file(JX_TAVC_WINDOW_LIBRARY_FILE, root + "/tavc/" JX_TAVC_WINDOW_LIBRARY);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  unsetenv("QT_QPA_PLATFORM");
  setenv("LSAN_OPTIONS", ("suppressions=" + test::SourcePath("tavc/tavc_lsan.supp")).c_str(), 1);

  // The question about MPLAB 5 (a box titled with the application's name, beside an unmapped
  // window of the same name) being viewable is the marker; then the program itself is asked to
  // end. 90: the question never came.
  const std::string script =
      "\"$1\" +SETUP > \"$2\" 2> \"$3\" & pid=$!; i=0; "
      "until for id in $(xwininfo -root -children | sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p'); do "
      "        xwininfo -id $id | sed -n -e 's/^xwininfo: Window id: [^ ]* //p' -e 's/^ *Map State: //p' "
      "        | paste -sd' '; done | grep -q '\"DORN COMPILER\" IsViewable'; do "
      "  i=$((i+1)); if [ $i -gt 600 ]; then kill -9 $pid; exit 90; fi; sleep 0.1; "
      "done; kill -TERM $pid; wait $pid";
  std::string error;
  std::vector<std::string> argv = test::XServerCommand("800x600x24");
  argv.insert(argv.end(), {"sh", "-c", script, "sh", root + "/tavc/tavc", root + "/out.txt", root + "/err.txt"});
  long pid = StartProcess(argv, &error);
  ASSERT_GT(pid, 0) << error;
  EXPECT_EQ(WaitProcess(pid), 0) << test::ReadText(root + "/err.txt");
  EXPECT_TRUE(fs::exists(root + "/tavc.ini"));
  EXPECT_EQ(test::ReadText(root + "/out.txt"), "");
}

}  // namespace
}  // namespace jx::tavc

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The windows of this process are drawn offscreen unless the caller names a platform; the
  // case under Xvfb starts the program on a server of its own.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("DORN COMPILER");
  return RUN_ALL_TESTS();
}
