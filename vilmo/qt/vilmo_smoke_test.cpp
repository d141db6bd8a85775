// The staged programmer under a virtual X server without a window manager, connected to the
// simulated unit: its main window comes up and the program quits cleanly when asked to end; its
// windows come up at their size as the X server sees them (Production Test and ICD Advanced were
// mapped at 100 x 30); Help hands its contents page to the desktop's handler; and a request to end
// (SIGTERM, SIGINT) ends the program in every modal state: Start Connection, ICD Advanced,
// Production Test and a message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/process/jx_process.h"
#include "common/testsupport/jx_tools.h"
#include "vilmo/tests/vl_unit_process.h"

namespace jx::vilmo::test {
namespace {

// Shell functions of the scripts: wait until a window of that name is viewable, its size as the
// X server sees it, and whether a process ends within 15 seconds (it is killed otherwise).
constexpr const char* kScriptFunctions =
    "wait_for() { i=0; until xwininfo -name \"$1\" 2>/dev/null | grep -q IsViewable; do "
    "  i=$((i+1)); if [ $i -gt 600 ]; then return 1; fi; sleep 0.1; done; }\n"
    "size_of() { xwininfo -name \"$1\" | sed -n -e 's/^ *Width: //p' -e 's/^ *Height: //p' | paste -sd'x'; }\n"
    "ends() { i=0; while kill -0 $1 2>/dev/null; do i=$((i+1)); "
    "  if [ $i -gt 150 ]; then kill -9 $1; return 1; fi; sleep 0.1; done; }\n"
    "focus_main() { xdotool windowfocus --sync $(xdotool search --name 'ICD Control Program' | head -1); }\n";

// The lines "NAME VALUE" the script wrote into its result file, by name.
std::map<std::string, std::string> Results(const std::string& file) {
  std::map<std::string, std::string> results;
  std::istringstream lines(jx::test::ReadText(file));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t blank = line.find(' ');
    if (blank != std::string::npos) results[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return results;
}

// "WxH" as numbers.
std::pair<int, int> Size(const std::string& text) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return {-1, -1};
  return {std::atoi(text.c_str()), std::atoi(text.c_str() + x + 1)};
}

class Smoke : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!jx::test::XServerAvailable()) JX_MISSING_TOOL() << "Xvfb is missing";
    for (const char* tool : {"xwininfo", "xdotool"}) {
      if (!jx::test::ToolOnPath(tool)) JX_MISSING_TOOL() << tool << " is missing";
    }
    if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals";
    dir_ = jx::test::MakeTempDir("vilmosmoke");
    std::filesystem::create_directories(dir_ + "/run");
    std::filesystem::permissions(dir_ + "/run", std::filesystem::perms::owner_all);
    // The desktop's handler of pages: it writes down what it was asked to show.
    std::filesystem::create_directories(dir_ + "/bin");
    std::ofstream(dir_ + "/bin/xdg-open") << "#!/bin/sh\necho \"$@\" >> \"" << dir_ << "/opened.txt\"\n";
    std::filesystem::permissions(dir_ + "/bin/xdg-open", std::filesystem::perms::owner_all);
  }
  // Settings: the USB build remembered, and SETTINGS after it.
  void Settings(const std::string& settings) {
    std::ofstream(dir_ + "/jxw.ini") << "[ICD-K-DEBUGGER]\nICD-KIND=1\n[ICD-VLINK]\nPORT=ICD-V40\n" << settings;
  }
  // Runs SCRIPT under a virtual X server with the staged programmer as $1 and the result file as
  // $2, against UNIT; the script's results.
  std::map<std::string, std::string> Run(const SimulatedUnit& unit, const std::string& script) {
    const std::string results = dir_ + "/results.txt";
    std::filesystem::remove(results);
    const char* path = std::getenv("PATH");
    std::vector<std::string> argv{"env", "-u", "QT_QPA_PLATFORM", "LD_LIBRARY_PATH=" + FakeFtdiDir(),
                                  "XDG_CONFIG_HOME=" + dir_, "XDG_RUNTIME_DIR=" + dir_ + "/run",
                                  "XDG_STATE_HOME=" + dir_ + "/state", "PATH=" + dir_ + "/bin:" + (path ? path : ""),
                                  "LSAN_OPTIONS=suppressions=" + jx::test::SourcePath("ide/app/jxw_lsan.supp")};
    for (const std::string& e : unit.Environment()) argv.push_back(e);
    for (const std::string& a : jx::test::XServerCommand("1280x1024x24")) argv.push_back(a);
    for (const char* a : {"sh", "-c"}) argv.push_back(a);
    argv.insert(argv.end(),
                {std::string(kScriptFunctions) + script, "sh", std::string(JX_STAGE_DIR) + "/vilmo/vilmo", results});
    std::string error;
    const long pid = StartProcess(argv, &error);
    EXPECT_GT(pid, 0) << error;
    if (pid > 0) results_status_ = WaitProcess(pid);
    return Results(results);
  }
  void ExpectAtLeast(const std::map<std::string, std::string>& r, const std::string& name, int width, int height) {
    ASSERT_TRUE(r.count(name)) << name << " never came up";
    const auto [w, h] = Size(r.at(name));
    EXPECT_GE(w, width) << name << " " << r.at(name);
    EXPECT_GE(h, height) << name << " " << r.at(name);
  }

  std::string dir_;
  int results_status_ = -1;
};

TEST_F(Smoke, TheWindowsComeUpAtTheirSizeHelpOpensAndTheProgramEndsOnRequest) {
  SimulatedUnit unit({"--core", "pic16", "--device-id", "0x0E21"});
  ASSERT_FALSE(unit.unit.Path().empty());
  // No start-up notice: nothing modal stands between the start and the main window.
  Settings("[Global Warnings]\nSplitFW=False\n");
  // Help (F1); Production Test (Shift+Alt+Backspace), closed again; ICD Advanced, the eighth stop
  // of the main window's focus chain from its first button; then the request to end.
  const auto r = Run(unit,
                     "\"$1\" & pid=$!\n"
                     "wait_for 'ICD Control Program   V1.0' || { kill -9 $pid; exit 90; }\n"
                     "echo \"main $(size_of 'ICD Control Program   V1.0')\" >> \"$2\"\n"
                     "focus_main; xdotool key F1\n"
                     "focus_main; xdotool key shift+alt+BackSpace\n"
                     "wait_for 'Production Test' && echo \"production $(size_of 'Production Test')\" >> \"$2\"\n"
                     "sleep 1; xdotool windowfocus --sync $(xdotool search --name 'Production Test'); xdotool key Escape\n"
                     "sleep 1; focus_main; xdotool key Tab Tab Tab Tab Tab Tab Tab Tab space\n"
                     "wait_for 'ICD Advanced' && echo \"advanced $(size_of 'ICD Advanced')\" >> \"$2\"\n"
                     "sleep 1; kill -TERM $pid; ends $pid; wait $pid; echo \"exit $?\" >> \"$2\"\n");
  EXPECT_EQ(results_status_, 0);
  ExpectAtLeast(r, "main", 583, 411);
  ExpectAtLeast(r, "production", 300, 200);
  ExpectAtLeast(r, "advanced", 440, 389);
  EXPECT_EQ(r.count("exit") ? r.at("exit") : "", "0");
  EXPECT_EQ(jx::test::ReadText(dir_ + "/opened.txt"),
            "file://" + std::string(JX_STAGE_DIR) + "/dorn/vilmo/index.html\n");
  // The main window closed as the user would close it: the connection was kept in the settings,
  // the install tree's folders relative to it, so a copied or moved tree opens its own.
  const std::string ini = jx::test::ReadText(dir_ + "/jxw.ini");
  EXPECT_NE(ini.find("[ICDMRU]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\nLast Path=vilmo/\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\nBMP=vilmo/spbu.bmp\n"), std::string::npos) << ini;
  EXPECT_EQ(ini.find(JX_STAGE_DIR), std::string::npos) << ini;
}

// A second copy started while one runs shows its "already running" box; a request to end ends it
// there with the already-running status and a word on standard error (it ended with 143 and no
// word: its handler of the request came after the box). The first copy then closes on a full disk:
// the settings it keeps at the close cannot be written, which it says (it said nothing).
TEST_F(Smoke, ASecondCopyEndsOnRequestAndAFullDiskAtTheCloseIsSaid) {
  SimulatedUnit unit({"--core", "pic16", "--device-id", "0x0E21"});
  ASSERT_FALSE(unit.unit.Path().empty());
  Settings("[Global Warnings]\nSplitFW=False\n");
  // A first run keeps what a connection stores (a run under the full disk would fail on it first).
  auto r = Run(unit,
               "\"$1\" & pid=$!\n"
               "wait_for 'ICD Control Program   V1.0' || { kill -9 $pid; exit 90; }\n"
               "sleep 1; kill -TERM $pid; ends $pid; wait $pid; echo \"exit $?\" >> \"$2\"\n");
  ASSERT_EQ(r.count("exit") ? r.at("exit") : "", "0");
  // The close must write something: the picture's text position, dropped here, is written again.
  std::string kept = jx::test::ReadText(dir_ + "/jxw.ini");
  const size_t x = kept.find("Target Message X=");
  ASSERT_NE(x, std::string::npos) << kept;
  kept.erase(x, kept.find('\n', x) + 1 - x);
  std::ofstream(dir_ + "/jxw.ini", std::ios::trunc) << kept;
  // A unit of its own (the stand-in of the USB link serves one program's session). The first
  // copy's standard error goes through a pipe, which the limit does not reach.
  SimulatedUnit again({"--core", "pic16", "--device-id", "0x0E21"});
  ASSERT_FALSE(again.unit.Path().empty());
  r = Run(again,
          "bash -c 'trap \"\" XFSZ; exec prlimit --fsize=16 -- \"$0\" 2> >(cat > \"$1\")' \"$1\" \"$2.first\" & pid=$!\n"
          "wait_for 'ICD Control Program   V1.0' || { kill -9 $pid; exit 90; }\n"
          "\"$1\" 2> \"$2.second\" & second=$!\n"
          "wait_for 'ICD Interface Program' || { kill -9 $second $pid; exit 91; }\n"
          "sleep 1; kill -TERM $second; ends $second; wait $second; echo \"second $?\" >> \"$2\"\n"
          "kill -TERM $pid; ends $pid; wait $pid; echo \"exit $?\" >> \"$2\"\n");
  EXPECT_EQ(results_status_, 0);
  EXPECT_EQ(r.count("second") ? r.at("second") : "", "5");
  const std::string second = jx::test::ReadText(dir_ + "/results.txt.second");
  EXPECT_NE(second.find("vilmo: ending on request; not answered \"A copy of the ICD Interface Program is already running.\""),
            std::string::npos)
      << second;
  EXPECT_EQ(r.count("exit") ? r.at("exit") : "", "0");
  // What the pipe took in reaches its file as the copy ends.
  std::string first;
  for (int look = 0; look < 100 && (first = jx::test::ReadText(dir_ + "/results.txt.first")).find("not asked") == std::string::npos;
       ++look)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(first.find("not asked \"Could not write to the ini file " + dir_ + "/jxw.ini: "), std::string::npos) << first;
  EXPECT_NE(first.find("File too large"), std::string::npos) << first;
  EXPECT_EQ(jx::test::ReadText(dir_ + "/jxw.ini"), kept);
}

// Qt's own state file goes where the suite checks it first (common/ui_qt/jx_qt_state.h): a FIFO
// in that folder keeps Qt from keeping any state, and the program says so as it starts.
TEST_F(Smoke, KeepsQtsStateFileWhereTheSuiteChecksIt) {
  SimulatedUnit unit({"--core", "pic16", "--device-id", "0x0E21"});
  ASSERT_FALSE(unit.unit.Path().empty());
  Settings("[Global Warnings]\nSplitFW=False\n");
  std::filesystem::create_directories(dir_ + "/state/jxw/qt");
  std::filesystem::permissions(dir_ + "/state/jxw/qt", std::filesystem::perms::owner_all);
  ASSERT_EQ(mkfifo((dir_ + "/state/jxw/qt/QtProject.conf").c_str(), 0600), 0);
  const auto r = Run(unit,
                     "\"$1\" 2> \"$2.err\" & pid=$!\n"
                     "wait_for 'ICD Control Program   V1.0' || { kill -9 $pid; exit 90; }\n"
                     "sleep 0.5; kill -TERM $pid; ends $pid; wait $pid; echo \"exit $?\" >> \"$2\"\n");
  EXPECT_EQ(results_status_, 0);
  EXPECT_EQ(r.count("exit") ? r.at("exit") : "", "0");
  const std::string said = jx::test::ReadText(dir_ + "/results.txt.err");
  EXPECT_NE(said.find("vilmo: the file dialogs keep no history in this run: " + dir_ +
                      "/state/jxw/qt/QtProject.conf is no regular file"),
            std::string::npos)
      << said;
}

TEST_F(Smoke, ABatchDownloadOnADisplaySaysItsProgramWasVerified) {
  // The IDE's Program Chip runs -T on the user's display: the run shows its status, its success
  // included, without any window to close.
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  Settings("LOW_VOLTAGE_WARNING=False\n[Global Warnings]\nSplitFW=False\n");
  std::string why;
  const std::string hex = CompileProgram(dir_, "prog", "#include <18F452.h>\nvoid main() {\n   while (1)\n      ;\n}\n", why);
  ASSERT_FALSE(hex.empty()) << why;
  const auto r = Run(unit,
                     "\"$1\" -T" + hex + " > \"$2.out\" & pid=$!\n"
                     "wait_for 'ICD' && echo \"status $(size_of 'ICD')\" >> \"$2\"\n"
                     "wait $pid; echo \"exit $?\" >> \"$2\"\n");
  ExpectAtLeast(r, "status", 100, 40);
  EXPECT_EQ(r.count("exit") ? r.at("exit") : "", "0");
  const std::string out = jx::test::ReadText(dir_ + "/results.txt.out");
  EXPECT_NE(out.find("Download completed. 100% success.\nThe program should now be running"), std::string::npos) << out;
}

TEST_F(Smoke, TheStartConnectionDialogOfAStartEndsOnRequest) {
  // A unit that does not answer: the automatic connection fails and the dialog asks for a port.
  SimulatedUnit unit({"--mode", "silent"});
  ASSERT_FALSE(unit.unit.Path().empty());
  Settings("");
  const auto r = Run(unit,
                     "\"$1\" & pid=$!\n"
                     "wait_for 'Start Connection' || { kill -9 $pid; exit 90; }\n"
                     "echo \"connection $(size_of 'Start Connection')\" >> \"$2\"\n"
                     "kill -TERM $pid; ends $pid; wait $pid; echo \"exit $?\" >> \"$2\"\n");
  ExpectAtLeast(r, "connection", 250, 100);
  EXPECT_EQ(r.count("exit") ? r.at("exit") : "", "0");
}

TEST_F(Smoke, AMessageOfAStartEndsOnInterrupt) {
  // A unit whose firmware must be reloaded: the start tells so in a message before the main window.
  SimulatedUnit unit({"--mode", "reload"});
  ASSERT_FALSE(unit.unit.Path().empty());
  Settings("[Global Warnings]\nSplitFW=False\n");
  const auto r = Run(unit,
                     "\"$1\" & pid=$!\n"
                     "wait_for 'ICD' || { kill -9 $pid; exit 90; }\n"
                     "echo \"message $(size_of 'ICD')\" >> \"$2\"\n"
                     "kill -INT $pid; ends $pid; wait $pid; echo \"exit $?\" >> \"$2\"\n");
  ExpectAtLeast(r, "message", 100, 60);
  EXPECT_EQ(r.count("exit") ? r.at("exit") : "", "0");
}

}  // namespace
}  // namespace jx::vilmo::test
