// The device list window, offscreen, and the staged program showing it on a virtual X server:
// the parts in columns, the hint, a double-click that starts the user's editor on the part's
// header, and the printed list without a display.
#include "tavc/tavc_device_list_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx::tavc {
namespace {

namespace fs = std::filesystem;

// An editor that writes the arguments it was started with into a file, one a line.
std::string RecordingEditor(const std::string& dir, const std::string& record) {
  const std::string editor = dir + "/editor.sh";
  std::ofstream(editor) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << record << ".tmp\" && mv \"" << record
                        << ".tmp\" \"" << record << "\"\n";
  fs::permissions(editor, fs::perms::owner_all);
  return editor;
}

// Runs the event loop until PATH exists or twenty seconds pass.
bool WaitForFile(const std::string& path) {
  QElapsedTimer timer;
  timer.start();
  std::error_code ec;
  while (!fs::exists(path, ec) && timer.elapsed() < 20000) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fs::exists(path, ec);
}

void DoubleClickRow(QTreeWidget* view, int row) {
  QTreeWidgetItem* item = view->topLevelItem(row);
  ASSERT_NE(item, nullptr);
  const QPoint at = view->visualItemRect(item).center();
  // A double-click as the user makes it: the first click, then the second one the window
  // system reports as a double-click.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

class EditorEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"VISUAL", "EDITOR"}) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    unsetenv("VISUAL");
  }
  void TearDown() override {
    const char* names[] = {"VISUAL", "EDITOR"};
    for (size_t k = 0; k < 2; ++k) {
      if (saved_[k]) setenv(names[k], saved_[k]->c_str(), 1);
      else unsetenv(names[k]);
    }
  }
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(EditorEnvironment, WindowShowsThePartsAndOpensAHeaderOnADoubleClick) {
  const std::string dir = test::MakeTempDir("tavcdevwin");
  const std::string devices = dir + "/Devices/";
  fs::create_directories(devices);
  std::ofstream(devices + "18f452.h") << "#device PIC18F452\n";
  const std::string record = dir + "/opened.txt";
  setenv("EDITOR", RecordingEditor(dir, record).c_str(), 1);

  DeviceListWindow window(DeviceList("PIC18F452\tJXH\nPIC16F84A\tJXM\nSX28AC\t\tSQT\n", devices));
  EXPECT_EQ(window.windowTitle(), "List of all chips");
  EXPECT_EQ(window.Hint(), "Double click on device to view .h file");
  QTreeWidget* view = window.View();
  ASSERT_EQ(view->topLevelItemCount(), 3);
  EXPECT_EQ(view->topLevelItem(0)->text(0), "PIC18F452");
  EXPECT_EQ(view->topLevelItem(0)->text(1), "JXH");
  EXPECT_EQ(view->topLevelItem(1)->text(1), "JXM");
  // The SQT family text starts with a TAB of its own: its name is in the third column.
  EXPECT_EQ(view->topLevelItem(2)->text(1), "");
  EXPECT_EQ(view->topLevelItem(2)->text(2), "SQT");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  fs::create_directories(std::string(JX_BINARY_DIR) + "/screenshots");
  EXPECT_TRUE(window.grab().save(QString::fromStdString(std::string(JX_BINARY_DIR) +
                                                        "/screenshots/tavc_device_list_window.png")));

  DoubleClickRow(view, 0);
  ASSERT_TRUE(WaitForFile(record)) << "the editor was not started";
  EXPECT_EQ(test::ReadText(record), devices + "18f452.h\n");
  EXPECT_EQ(window.Problem(), "");

  // A part whose header is missing is said under the list; nothing is started.
  fs::remove(record);
  DoubleClickRow(view, 1);
  EXPECT_EQ(window.Problem().toStdString(), "There is no 16F84A.h in " + devices);
  QTest::qWait(200);
  EXPECT_FALSE(fs::exists(record));

  // An editor that cannot be started is said as well.
  setenv("EDITOR", (dir + "/no-such-editor").c_str(), 1);
  window.OpenLine(0);
  EXPECT_NE(window.Problem().toStdString().find("no-such-editor"), std::string::npos)
      << window.Problem().toStdString();
}

// The staged program with "+Q" (and "+?" after its help): on a display the window shows the
// list, and a double-click on the first part opens its header of the staged devices folder in
// the user's editor; asked to end, the program closes the window and quits. Without a display
// the list goes to standard output.
TEST(TavcDeviceListProgram, ShowsTheWindowUnderXvfbAndPrintsWithoutADisplay) {
  if (!test::XServerAvailable() || !test::ToolOnPath("xwininfo") || !test::ToolOnPath("xdotool"))
    JX_MISSING_TOOL() << "Xvfb, xwininfo or xdotool is not installed";
  const std::string tavc = std::string(JX_STAGE_DIR) + "/tavc/tavc";
  const std::string dir = test::MakeTempDir("tavcdevlistx");
  const std::string record = dir + "/opened.txt";
  const std::string editor = RecordingEditor(dir, record);
  setenv("LSAN_OPTIONS", ("suppressions=" + test::SourcePath("tavc/tavc_lsan.supp")).c_str(), 1);

  // Without a display: the printed list, whose first line is the window's first row.
  ProcessOptions console;
  console.stdout_file = dir + "/list.txt";
  console.stderr_file = dir + "/list.err";
  const std::vector<std::string> no_display = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", tavc, "+Q"};
  ASSERT_EQ(RunProcess(no_display, console).exit_code, 0) << test::ReadText(dir + "/list.err");
  const std::string list = test::ReadText(dir + "/list.txt");
  ASSERT_NE(list.find("PIC18F452\tJXH\n"), std::string::npos) << list;
  std::string first = list.substr(0, list.find('\t'));
  if (EqualsNoCase(first.substr(0, 3), "PIC")) first.erase(0, 3);
  const std::optional<fs::path> header =
      FindCaseInsensitive(std::string(JX_STAGE_DIR) + "/devices/", first + ".h");
  ASSERT_TRUE(header.has_value()) << first;

  // The window being viewable is the marker; then the first row is double-clicked, the editor's
  // record awaited, and the program asked to end. 90: no window; 91: no editor.
  const std::string script =
      "EDITOR=\"$4\" \"$1\" \"$5\" > \"$2\" 2> \"$3\" & pid=$!; i=0; "
      "until xdotool search --onlyvisible --name '^List of all chips$' > \"$6.id\" 2>/dev/null; do "
      "  i=$((i+1)); if [ $i -gt 600 ]; then kill -9 $pid; exit 90; fi; sleep 0.1; done; "
      "id=$(head -n 1 \"$6.id\"); sleep 0.5; "
      "xdotool mousemove --window $id 40 24 click --repeat 2 --delay 80 1; i=0; "
      "until [ -f \"$6\" ]; do i=$((i+1)); if [ $i -gt 200 ]; then kill -9 $pid; exit 91; fi; sleep 0.1; done; "
      "kill -TERM $pid; wait $pid";
  // Qt's own state file goes where the suite checks it first (common/ui_qt/jx_qt_state.h): a
  // FIFO there keeps Qt from keeping any state, and the program says so.
  fs::create_directories(dir + "/state/jxw/qt");
  fs::permissions(dir + "/state/jxw/qt", fs::perms::owner_all);
  ASSERT_EQ(mkfifo((dir + "/state/jxw/qt/QtProject.conf").c_str(), 0600), 0);
  struct Case {
    const char* option;
    bool help_first;
  } cases[] = {{"+Q", false}, {"+?", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    fs::remove(record);
    std::vector<std::string> argv = test::XServerCommand("800x600x24");
    argv.insert(argv.end(), {"env", "-u", "QT_QPA_PLATFORM", "XDG_STATE_HOME=" + dir + "/state", "sh", "-c", script, "sh",
                             tavc, dir + "/out.txt",
                             dir + "/err.txt", editor, c.option, record});
    std::string error;
    const long pid = StartProcess(argv, &error);
    ASSERT_GT(pid, 0) << error;
    EXPECT_EQ(WaitProcess(pid), 0) << test::ReadText(dir + "/err.txt");
    EXPECT_EQ(test::ReadText(record), header->string() + "\n");
    const std::string out = test::ReadText(dir + "/out.txt");
    // The list is in the window, not on standard output; "+?" shows its help first.
    EXPECT_EQ(out.find("PIC18F452\tJXH"), std::string::npos) << out;
    EXPECT_EQ(out.find("+SETUP") != std::string::npos, c.help_first) << out;
    EXPECT_NE(test::ReadText(dir + "/err.txt")
                  .find("tavc: the file dialogs keep no history in this run: " + dir +
                        "/state/jxw/qt/QtProject.conf is no regular file"),
              std::string::npos)
        << test::ReadText(dir + "/err.txt");
  }
}

}  // namespace
}  // namespace jx::tavc
