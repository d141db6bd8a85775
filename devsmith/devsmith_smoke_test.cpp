// The staged program under a virtual X server: it shows its main window (or only the Device
// Selection Tool with "+S"), quits cleanly when asked to end, and leaves the database alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "common/testsupport/jx_writer_trace.h"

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

// Starts the program (PROGRAM: its words) on a virtual X server of its own with a window
// manager, waits for its main window, runs ATTACH (shell text, with the program's process id in
// $jp: a trace, WriterTrace::AttachShell), copies the first part of the list under the name
// COPY when COPY is given (the keys a user would press: Tab to the list, Home, Tab to "Copy",
// Space, the name and Return) and waits until the install tree's database holds it, asks the
// program itself to end. Returns what it said on its output streams, then "ended STATUS".
std::string StartAndEnd(const std::vector<std::string>& program, const std::string& dir, const std::string& copy = {},
                        const std::string& attach = {}) {
  const std::string script =
      "out=\"$1\"; copy=\"$2\"; shift 2\n" + test::StartUntilWindowShows("Device Table Editor") + attach +
      "if [ -n \"$copy\" ]; then\n"
      "  sleep 0.5; xdotool windowactivate --sync $w; xdotool key Tab Home Tab Tab Tab space\n"
      "  for j in $(seq 150); do [ $(windows) -ge 2 ] && break; sleep 0.1; done\n"
      "  [ $(windows) -ge 2 ] || { echo 'no Make New Device box'; kill -9 $jp; wait $pid; exit 0; }\n"
      "  sleep 0.3; xdotool type \"$copy\"; xdotool key Return\n"
      "  for j in $(seq 150); do [ $(windows) -lt 2 ] && break; sleep 0.1; done\n"
      // As a user waits for the save to end before closing the program (under a trace it takes
      // seconds): until the database holds the copy.
      "  db=\"$(dirname \"$out\")/tree/utils/devices.dat\"\n"
      "  for j in $(seq 600); do grep -q \"$copy\" \"$db\" 2>/dev/null && break; sleep 0.1; done\n"
      "fi\n"
      "sleep 0.3; kill -TERM $jp; wait $pid; echo \"ended $?\"\n"
      "[ -z \"$tracer\" ] || wait $tracer\n";
  std::vector<std::string> argv = test::XServerCommand("1280x1024x24", true);
  argv.insert(argv.end(), {"sh", "-c", script, "sh", dir + "/program.out", copy});
  argv.insert(argv.end(), program.begin(), program.end());
  const test::ToolRun run = test::RunTool(argv, dir + "/run.log");
  return test::ReadText(dir + "/program.out") + run.output;
}

// Qt's own state file goes where the suite checks it first (common/ui_qt/jx_qt_state.h): a FIFO
// in that folder keeps Qt from keeping any state, and the program says so as it starts.
TEST_F(DevsmithProgram, KeepsQtsStateFileWhereTheSuiteChecksIt) {
  if (!test::XServerAvailable(true) || !test::ToolOnPath("xdotool")) JX_MISSING_TOOL() << "openbox or xdotool missing";
  const std::string dir = test::MakeTempDir("devsmithqt");
  std::filesystem::create_directories(dir + "/state/jxw/qt");
  std::filesystem::permissions(dir + "/state/jxw/qt", std::filesystem::perms::owner_all);
  ASSERT_EQ(mkfifo((dir + "/state/jxw/qt/QtProject.conf").c_str(), 0600), 0);
  const std::string said = StartAndEnd({"env", "XDG_STATE_HOME=" + dir + "/state", DEVSMITH_PROGRAM}, dir);
  EXPECT_NE(said.find("ended 0"), std::string::npos) << said;
  EXPECT_NE(said.find("devsmith: the file dialogs keep no history in this run: " + dir +
                      "/state/jxw/qt/QtProject.conf is no regular file"),
            std::string::npos)
      << said;
}

// A save of the database under a system-call trace (common/testsupport/jx_writer_trace.h), from
// the program's window on: a part copied under a new name, as a user copies it. Each write is
// the save routine's, one of its temporary files, or a place the list of writers names. The
// program runs from an install tree of the test's own, so that it saves a copy of the database.
TEST_F(DevsmithProgram, EveryWriteOfASaveIsTheRoutines) {
  if (!test::XServerAvailable(true) || !test::ToolOnPath("xdotool")) JX_MISSING_TOOL() << "openbox or xdotool missing";
  if (const std::string why = test::WriterTraceUnavailable(); !why.empty()) JX_MISSING_TOOL() << why;
  const std::string dir = test::MakeTempDir("devsmithtraced");
  // The program finds its install tree as the folder of its own that holds dll/.
  std::filesystem::create_directories(dir + "/tree/dll");
  std::filesystem::create_directories(dir + "/tree/utils");
  std::filesystem::copy_file(DEVSMITH_PROGRAM, dir + "/tree/devsmith");
  std::filesystem::copy_file(database_, dir + "/tree/utils/devices.dat");
  test::WriterTrace trace("devsmith: a part copied");
  // (The sanitizer's leak check cannot run in a traced process.)
  const std::string said =
      StartAndEnd({"env", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0", "XDG_STATE_HOME=" + dir + "/state",
                   "XDG_CONFIG_HOME=" + dir + "/config", dir + "/tree/devsmith"},
                  dir, "PTRACED", trace.AttachShell("jp"));
  EXPECT_NE(said.find("ended 0"), std::string::npos) << said;
  EXPECT_NE(ReadFileBytes(dir + "/tree/utils/devices.dat").value_or("").find("\x07PTRACED"), std::string::npos) << said;
  const std::vector<std::string> rows = trace.Judge(dir, {"/tree/utils/devices\\.dat$"});
  std::cout << test::WriterTraceHeading() << "\n";
  for (const std::string& row : rows) std::cout << row << "\n";
}

}  // namespace
}  // namespace jx
