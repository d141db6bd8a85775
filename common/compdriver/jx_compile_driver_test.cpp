/*
 * Drives the compile driver and the library loader against a fake compiler linked into a temporary
 * folder, with a recording window in place of a real one. The source file a test writes is a
 * script of progress reports, errors and results for the fake compiler, which leaves the arguments
 * it got in a .args file beside the source. Tests then compare the outcome, the status model and
 * the sequence of window calls. The cases cover clean and failed compiles, hold flags, a missing
 * library and overlong text.
 */
#include "common/compdriver/jx_compile_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

// Records what the driver asks of the status window.
class RecordingWindow : public CompileWindow {
 public:
  void Show() override { calls += "show;"; }
  void Hide() override { calls += "hide;"; }
  // Not recorded: tests read the final model through the driver's Status() instead.
  void Refresh(const CompileStatusModel&) override {}
  void PumpMessages() override {}
  // With ok_closes at 2 the results are true, true, false, which lets a loop that runs until the
  // window is closed come to an end.
  bool ShowModal(int seconds) override {
    calls += "modal(" + std::to_string(seconds) + ");";
    // The first modal shows are closed with a key press (OK), then with the close box.
    return ok_closes-- > 0;
  }
  void WaitSeconds(int seconds) override { calls += "wait(" + std::to_string(seconds) + ");"; }
  void SavePosition() override {}
  std::string calls;
  int ok_closes = 0;
};

class DriverTest : public ::testing::Test {
 protected:
  // The link is named as LibraryPath builds it, "lib" plus the lower-case name plus ".so", so the
  // compiler name JXQ finds the fake compiler.
  void SetUp() override {
    root_ = test::MakeTempDir("compdriver");
    fs::create_directories(root_ + "/dll");
    fs::create_symlink(JX_FAKE_COMPILER, root_ + "/dll/libjxq.so");
    owned_library_ = std::make_unique<CompilerLibrary>(
        root_ + "/dll/", [this](const std::string& e) { shown_errors_.push_back(e); });
  }
  // Returns the path without its extension, as project_path wants it: "main.c" is written under
  // the root and the result ends in "/main".
  std::string Source(const std::string& name, const std::string& script) {
    std::ofstream(root_ + "/" + name) << script;
    return root_ + "/" + name.substr(0, name.rfind('.'));
  }
  CompileRequest Request(const std::string& project) {
    CompileRequest r;
    r.compiler = "JXQ";
    r.project_path = project;
    r.source_ext = "c";
    r.install_dir = root_ + "/";
    return r;
  }
  std::string root_;
  std::vector<std::string> shown_errors_;
  std::unique_ptr<CompilerLibrary> owned_library_;
  CompilerLibrary& library() { return *owned_library_; }
};

TEST(DriverPaths, SourcePathFromProjectAndExtension) {
  EXPECT_EQ(CompileDriver::SourcePath("/w/main", "c"), "/w/main.c");
  EXPECT_EQ(CompileDriver::SourcePath("/w/main", ".c"), "/w/main.c");
  EXPECT_EQ(CompileDriver::SourcePath("/w/main", ""), "/w/main");
}

TEST_F(DriverTest, CleanCompileFollowsProgressAndPassesArguments) {
  // Hides the fixture's library() with a library that has no error display; the loader checks for
  // an empty function before it calls it.
  CompilerLibrary library(root_ + "/dll/", nullptr);
  RecordingWindow window;
  CompileDriver driver(library, window);
  // Each progress line gives the kind, the code and the text. Code 70 reports an activity without
  // naming an output, while 101 and 102 carry their percentages, 12 and 3, as the kind.
  std::string project = Source("main.c",
                               "progress 1 70      Linking\n"
                               "progress 1 80      Writing /x/main.hex\n"
                               "progress 1 90      Writing main.SYM\n"
                               "progress 1 93      Writing main.lst\n"
                               "progress 1 98      Writing /x/main.COD\n"
                               "progress 1 96      Writing /x/main.PJT\n"
                               "progress 2 100 Memory usage:\n"
                               "progress 12 101           ROM=12%\n"
                               "progress 3 102       RAM=3% - 5%\n"
                               "progress 1 20 Files: 1,  Statements: 2,  Time: 1 Sec,  Lines: 3\n"
                               "progress 1 21 0 Errors,  0 Warnings,  Time: 1 Seconds\n"
                               "processor 4520\n");
  CompileRequest request = Request(project);
  request.hex_ext = "hex";
  request.include_dirs = "/inc";
  request.defines = "A=1\t";
  request.debug_format = 3;
  CompileOutcome out = driver.RunCompiler(request);
  EXPECT_TRUE(out.installed);
  EXPECT_EQ(out.status, JX_STATUS_NO_ERROR);
  // The script's processor number is read as hexadecimal.
  EXPECT_EQ(out.processor_id, 0x4520);
  EXPECT_EQ(out.error_file, "");
  // Outputs are listed in the order they were reported, so COD comes before PJT. ERR leads because
  // the error file's stamp changed during the compile, not because of a report.
  EXPECT_EQ(driver.OutputFilesText(), "Output files: ERR  HEX  SYM  LST  COD  PJT");
  const CompileStatusModel& m = driver.Status();
  EXPECT_EQ(m.caption, "TAV JXQ C Compiler, Version 9.876");
  EXPECT_EQ(m.line1, "Project:  " + project + ".c");
  EXPECT_EQ(m.line2, "Files: 1,  Statements: 2,  Time: 1 Sec,  Lines: 3");
  EXPECT_EQ(m.line3, "Output files: ERR  HEX  SYM  LST  COD  PJT");
  EXPECT_EQ(m.line7, "0 Errors,  0 Warnings,  Time: 1 Seconds");
  EXPECT_EQ(m.rom_percent, 12);
  EXPECT_EQ(m.ram_percent, 3);
  EXPECT_TRUE(m.usage_visible);
  EXPECT_FALSE(m.error_visible);
  // The fields follow the order of COMPILE's arguments. The empty one after /inc is the second
  // include path, the extension "hex" is passed on in its own case though it is listed as HEX, and
  // the marker comes last with its starting value.
  EXPECT_EQ(ReadFileBytes(project + ".args").value(),
            project + ".c|" + root_ + "/|/inc||A=1\t|3|0|0|1|9|0|hex|LST|" + std::to_string(JX_PROGRESS_MARKER) + "\n");
  EXPECT_EQ(window.calls, "show;hide;");
}

TEST_F(DriverTest, RunningLineCountUntilTheSummary) {
  CompilerLibrary library(root_ + "/dll/", nullptr);
  RecordingWindow window;
  CompileDriver driver(library, window);
  std::string script;
  for (int i = 0; i < 10; ++i) script += "progress 0 213 null\n";
  CompileOutcome out = driver.RunCompiler(Request(Source("lines.c", script)));
  EXPECT_EQ(out.status, JX_STATUS_NO_ERROR);
  EXPECT_EQ(driver.Status().line2, "Lines: 630");
}

TEST_F(DriverTest, FirstErrorIsShownAndHandedBack) {
  CompilerLibrary library(root_ + "/dll/", nullptr);
  RecordingWindow window;
  std::vector<std::string> echoed;
  CompileDriver driver(library, window, [&](const std::string& l) { echoed.push_back(l); });
  std::string project = Source("bad.c", "error 5 7 Expecting a declaration\nerror 9 1 second\n");
  CompileRequest request = Request(project);
  // Without this option bit the driver never calls the echo function.
  request.option_bits = JX_OPT_ECHO_ERRORS;
  CompileOutcome out = driver.RunCompiler(request);
  EXPECT_EQ(out.status, 35);
  EXPECT_EQ(out.error_file, project + ".c");
  EXPECT_EQ(out.error_text, "Expecting a declaration");
  EXPECT_EQ(out.error_line, 5);
  EXPECT_EQ(out.error_start_column, 7);
  // The end column is what the fake compiler left in the marker argument.
  EXPECT_EQ(out.error_end_column, 8);
  EXPECT_TRUE(driver.Status().error_visible);
  EXPECT_EQ(driver.Status().error1, project + ".c,  Line 5");
  EXPECT_EQ(driver.Status().error2, "Expecting a declaration");
  // The script holds two errors, yet the error file has one line: the one for the first error.
  ASSERT_EQ(echoed.size(), 1u);
  EXPECT_EQ(echoed[0], "*** Error \"" + project + ".c\" Line 5(7,8): Expecting a declaration");
}

struct HoldCase {
  const char* name;
  uint16_t hold;
  bool with_error;
  // How many modal shows end with a key press before one ends with the close box.
  int ok_closes;
  const char* calls;
};

class HoldFlags : public DriverTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldFlags, KeepTheWindowUpAsAsked) {
  const HoldCase& c = GetParam();
  CompilerLibrary library(root_ + "/dll/", nullptr);
  RecordingWindow window;
  window.ok_closes = c.ok_closes;
  CompileDriver driver(library, window);
  // An empty script compiles cleanly, so the error line alone decides which branch of the driver
  // runs.
  CompileRequest request = Request(Source("h.c", c.with_error ? "error 1 1 bad\n" : ""));
  request.hold_flags = c.hold;
  driver.RunCompiler(request);
  EXPECT_EQ(window.calls, c.calls);
}

// The high byte is the seconds and the low byte the flags. 0x03A0 holds 3 seconds after a clean
// compile but not after an error, while 0x0520 holds 5 seconds after an error too. Two key presses
// under 0x0080 lead to three modal shows, as the third is closed with the box.
INSTANTIATE_TEST_SUITE_P(
    Cases, HoldFlags,
    ::testing::Values(HoldCase{"NoHoldClean", 0x0000, false, 0, "show;hide;"},
                      HoldCase{"NoHoldError", 0x0000, true, 0, "show;hide;"},
                      HoldCase{"TimedClean", 0x03A0, false, 0, "show;hide;modal(3);"},
                      HoldCase{"TimedNoHoldOnError", 0x03A0, true, 0, "show;hide;"},
                      HoldCase{"HoldOnErrorReplacesTimed", 0x03E0, true, 0, "show;hide;modal(0);"},
                      HoldCase{"HoldCleanUntilClosed", 0x0080, false, 2, "show;hide;modal(0);modal(0);modal(0);"},
                      HoldCase{"TimedZeroSeconds", 0x0020, false, 0, "show;hide;modal(0);"},
                      HoldCase{"TavcP5", 0x0520, true, 0, "show;hide;modal(5);"}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

TEST_F(DriverTest, MissingCompilerWritesTheNotInstalledLine) {
  RecordingWindow window;
  CompileDriver driver(library(), window);
  std::string project = Source("p.c", "");
  CompileRequest request = Request(project);
  request.compiler = "JXNONE";
  // Two seconds, timed, plus hold on error: the wait happens while the window is shown, and the
  // modal show follows after it is hidden.
  request.hold_flags = 0x0260;
  CompileOutcome out = driver.RunCompiler(request);
  EXPECT_FALSE(out.installed);
  EXPECT_EQ(out.processor_id, 0);
  // One message, since the driver gives up after the first load attempt and does not go on to ask
  // for the version.
  ASSERT_EQ(shown_errors_.size(), 1u);
  EXPECT_EQ(shown_errors_[0], "Can not open " + root_ + "/dll/libjxnone.so");
  EXPECT_EQ(ReadFileBytes(project + ".err").value(),
            "Error: The selected compiler: \"JXNONE\" is not installed on this PC\r\n");
  EXPECT_EQ(window.calls, "show;wait(2);hide;modal(0);");
}

TEST_F(DriverTest, LibraryIsKeptUntilAnotherIsAskedFor) {
  EXPECT_EQ(library().GetCompilerVersion("JXQ"), "9.876");
  EXPECT_TRUE(library().Loaded());
  // The loader frees JXQ before it tries JXB, so a failed switch leaves nothing loaded and the
  // name empty, and JXQ has to be loaded afresh.
  EXPECT_EQ(library().GetCompilerVersion("JXB"), "DLL Error");
  EXPECT_FALSE(library().Loaded());
  EXPECT_EQ(library().Name(), "");
  EXPECT_EQ(library().GetCompilerVersion("JXQ"), "9.876");
  EXPECT_EQ(library().Name(), "JXQ");
  // A name is never a path.
  library().LoadCompilerDll("../dll/jxq");
  EXPECT_FALSE(library().Loaded());
}

TEST_F(DriverTest, OverlongTextIsRefusedNotCut) {
  CompilerLibrary library(root_ + "/dll/", nullptr);
  RecordingWindow window;
  CompileDriver driver(library, window);
  CompileRequest request = Request(Source("long.c", ""));
  // 300 characters against a limit of 255 plus the terminator.
  request.include_dirs = std::string(300, 'i');
  CompileOutcome out = driver.RunCompiler(request);
  EXPECT_EQ(out.error_text, "The include path is longer than 255 characters");
  // The fake compiler writes this file when it is called, so its absence shows that the refusal
  // came before COMPILE.
  EXPECT_FALSE(fs::exists(root_ + "/long.args"));
}

}  // namespace
}  // namespace jx
