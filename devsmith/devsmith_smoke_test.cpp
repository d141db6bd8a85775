// The staged program under a virtual X server: it shows its main window (or only the Device
// Selection Tool with "+S"), quits cleanly when asked to end, and leaves the database alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

// Starts the program with ARGUMENT on a virtual X server of its own, waits until its window TITLE is viewable,
// lists every top-level window with its map state into WINDOWS ("name" IsViewable), asks the
// program to end and returns the exit status the script saw (90: the window never came).
int RunUntilShown(const std::string& argument, const std::string& title, std::string& windows) {
  const std::string dir = test::MakeTempDir("devsmithsmoke");
  const std::string list = dir + "/windows.txt";
  const std::string script =
      "\"$1\" $2 & pid=$!; i=0; "
      "until xwininfo -name \"$3\" 2>/dev/null | grep -q IsViewable; do "
      "  i=$((i+1)); if [ $i -gt 600 ]; then kill -9 $pid; exit 90; fi; sleep 0.1; "
      "done; "
      "for id in $(xwininfo -root -children | sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p'); do "
      "  xwininfo -id $id | sed -n -e 's/^xwininfo: Window id: [^ ]* //p' -e 's/^ *Map State: //p' | paste -sd' '; "
      "done > \"$4\"; kill -TERM $pid; wait $pid";
  std::string error;
  std::vector<std::string> argv = test::XServerCommand("1280x1024x24");
  argv.insert(argv.end(), {"sh", "-c", script, "sh", DEVSMITH_PROGRAM, argument, title, list});
  const long pid = StartProcess(argv, &error);
  EXPECT_GT(pid, 0) << error;
  if (pid <= 0) return -1;
  const int status = WaitProcess(pid);
  windows = test::ReadText(list);
  return status;
}

class DevsmithProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::XServerAvailable() || !test::ToolOnPath("xwininfo")) JX_MISSING_TOOL() << "Xvfb or xwininfo missing";
    unsetenv("QT_QPA_PLATFORM");
    const std::string suppressions = test::SourcePath("ide/app/jxw_lsan.supp");
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    database_ = std::string(JX_STAGE_DIR) + "/utils/devices.dat";
    before_ = ReadFileBytes(database_).value_or("");
    ASSERT_FALSE(before_.empty());
  }
  void TearDown() override {
    if (!before_.empty()) { EXPECT_EQ(ReadFileBytes(database_).value_or(""), before_); }
  }
  std::string database_, before_;
};

TEST_F(DevsmithProgram, StartsWithItsMainWindowAndQuits) {
  std::string windows;
  EXPECT_EQ(RunUntilShown("", "Device Table Editor", windows), 0) << windows;
  EXPECT_NE(windows.find("\"Device Table Editor\" IsViewable"), std::string::npos) << windows;
  EXPECT_EQ(windows.find("\"Device Selection Tool\" IsViewable"), std::string::npos) << windows;
}

TEST_F(DevsmithProgram, WithPlusSShowsOnlyTheSelectionTool) {
  std::string windows;
  EXPECT_EQ(RunUntilShown("+s", "Device Selection Tool", windows), 0) << windows;
  EXPECT_NE(windows.find("\"Device Selection Tool\" IsViewable"), std::string::npos) << windows;
  EXPECT_EQ(windows.find("\"Device Table Editor\" IsViewable"), std::string::npos) << windows;
}

}  // namespace
}  // namespace jx
