// The staged programmer under a virtual X server, connected to the simulated unit: its main window
// comes up and the program quits cleanly when asked to end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/process/jx_process.h"
#include "common/testsupport/jx_tools.h"
#include "vilmo/tests/vl_unit_process.h"

namespace jx::vilmo::test {
namespace {

TEST(VilmoProgram, StartsWithItsMainWindowAndQuits) {
  if (!jx::test::ToolOnPath("xvfb-run") || !jx::test::ToolOnPath("xwininfo")) JX_MISSING_TOOL() << "xvfb-run or xwininfo missing";
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals";
  SimulatedUnit unit({"--core", "pic16", "--device-id", "0x0E21"});
  ASSERT_FALSE(unit.unit.Path().empty());
  const std::string dir = jx::test::MakeTempDir("vilmosmoke");
  std::filesystem::create_directories(dir + "/run");
  std::filesystem::permissions(dir + "/run", std::filesystem::perms::owner_all);
  // No start-up notice: nothing modal stands between the start and the main window.
  std::ofstream(dir + "/jxw.ini") << "[ICD-K-DEBUGGER]\nICD-KIND=1\n[ICD-VLINK]\nPORT=ICD-V40\n[Global Warnings]\nSplitFW=False\n";
  const std::string list = dir + "/windows.txt";
  const std::string script =
      "\"$1\" & pid=$!; i=0; "
      "until xwininfo -name \"$2\" 2>/dev/null | grep -q IsViewable; do "
      "  i=$((i+1)); if [ $i -gt 600 ]; then kill -9 $pid; exit 90; fi; sleep 0.1; "
      "done; "
      "for id in $(xwininfo -root -children | sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p'); do "
      "  xwininfo -id $id | sed -n -e 's/^xwininfo: Window id: [^ ]* //p' -e 's/^ *Map State: //p' | paste -sd' '; "
      "done > \"$3\"; kill -TERM $pid; wait $pid";
  std::vector<std::string> argv{"env", "-u", "QT_QPA_PLATFORM", "LD_LIBRARY_PATH=" + FakeFtdiDir(),
                                "XDG_CONFIG_HOME=" + dir, "XDG_RUNTIME_DIR=" + dir + "/run",
                                "XDG_STATE_HOME=" + dir + "/state",
                                "LSAN_OPTIONS=suppressions=" + jx::test::SourcePath("ide/app/jxw_lsan.supp")};
  for (const std::string& e : unit.Environment()) argv.push_back(e);
  for (const char* a : {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "sh", "-c"}) argv.push_back(a);
  argv.insert(argv.end(), {script, "sh", std::string(JX_STAGE_DIR) + "/vilmo/vilmo", "ICD Control Program   V1.0", list});
  std::string error;
  const long pid = StartProcess(argv, &error);
  ASSERT_GT(pid, 0) << error;
  const int status = WaitProcess(pid);
  const std::string windows = jx::test::ReadText(list);
  EXPECT_EQ(status, 0) << windows;
  EXPECT_NE(windows.find("\"ICD Control Program   V1.0\" IsViewable"), std::string::npos) << windows;
  // The connection was kept in the settings file when the window closed.
  const std::string ini = jx::test::ReadText(dir + "/jxw.ini");
  EXPECT_NE(ini.find("[ICDMRU]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Last Path="), std::string::npos) << ini;
}

}  // namespace
}  // namespace jx::vilmo::test
