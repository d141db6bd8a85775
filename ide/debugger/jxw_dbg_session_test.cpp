// The Debug form's logic over the stand-in library (bound through the real proxy) and the real
// watch library loading a program compiled by the staged compiler.
#include "ide/debugger/jxw_dbg_session.h"

#include <dlfcn.h>
#include <utility>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_scripted_ui.h"

namespace jx::ide {
namespace {

constexpr const char* kProgram =
    "#device PIC18F452\n"
    "unsigned int8 counter;\n"
    "unsigned int16 total;\n"
    "void add(unsigned int8 n) {\n"
    "   total += n;\n"
    "}\n"
    "void main() {\n"
    "   counter = 0;\n"
    "   total = 0;\n"
    "   while (1) {\n"
    "      counter++;\n"  // line 11
    "      add(counter);\n"
    "   }\n"
    "}\n";

// Editor pages as file names with their debug marks.
struct FakeEditors : DebugEditorHost {
  struct Page {
    std::string file;
    bool debug = false;
    int execution = 0;
    std::set<int> breaks;
    int shown = 0;
  };
  std::vector<Page> pages;
  int active = -1;
  int caret = 1;

  int FindFilePage(const std::string& file) override {
    for (size_t i = 0; i < pages.size(); ++i)
      if (EqualsNoCase(pages[i].file, file)) return static_cast<int>(i);
    return -1;
  }
  int OpenFileByType(const std::string& file) override {
    int page = FindFilePage(file);
    if (page < 0) {
      if (!std::filesystem::exists(file)) return -1;
      Page p;
      p.file = file;
      pages.push_back(p);
      page = static_cast<int>(pages.size()) - 1;
    }
    active = page;
    return page;
  }
  int ActivePage() override { return active; }
  void SetActivePage(int page) override { active = page; }
  bool GetActiveFilePos(std::string& file, int& line) override {
    if (active < 0) return false;
    file = pages[static_cast<size_t>(active)].file;
    line = caret;
    return true;
  }
  std::vector<int> EditorPages() override {
    std::vector<int> all;
    for (size_t i = 0; i < pages.size(); ++i) all.push_back(static_cast<int>(i));
    return all;
  }
  std::string PageFile(int page) override { return pages[static_cast<size_t>(page)].file; }
  void SetDebug(int page, bool on) override { pages[static_cast<size_t>(page)].debug = on; }
  void SetExecutionLine(int page, int line) override { pages[static_cast<size_t>(page)].execution = line; }
  void ShowLine(int page, int line, bool, bool) override { pages[static_cast<size_t>(page)].shown = line; }
  void ClearBreakpointMarks(int page) override { pages[static_cast<size_t>(page)].breaks.clear(); }
  void SetBreakpointMark(int page, int line, bool on) override {
    if (on) pages[static_cast<size_t>(page)].breaks.insert(line);
    else pages[static_cast<size_t>(page)].breaks.erase(line);
  }
};

struct FakeForm : DebugFormView {
  std::vector<TDebuggerState> states;
  std::string status;
  std::vector<std::string> verification;
  bool shown = false;
  int stop_timers = 0;
  std::function<void()> on_events;
  void ShowState(TDebuggerState state, const StateDisplay&, const std::string& text) override {
    states.push_back(state);
    status = text;
  }
  void ShowRegisters(const std::string&, const std::string&) override {}
  void SetStatusText(const std::string& text) override { status = text; }
  void SetWaitCursor(bool) override {}
  void ShowForm() override { shown = true; }
  void HideForm() override { shown = false; }
  void EnableWindowActions(bool) override {}
  void SetEnableActions(bool, bool) override {}
  void SetBreakpointMenuVisible(bool) override {}
  void ShowVerification(const std::string& text) override { verification.push_back(text); }
  bool AskWarning(const std::string& text, const std::string& caption, bool& show) override {
    warnings.push_back(caption + ": " + text);
    show = keep_warnings;
    return warning_answer;
  }
  std::vector<std::string> warnings;
  bool warning_answer = true;
  bool keep_warnings = true;
  void ShowLibraries(const std::vector<std::string>&, int) override {}
  void ShowOptionGrid() override {}
  void ProcessEvents() override {
    if (on_events) on_events();
  }
  void StartStopTimer() override { ++stop_timers; }
};

template <typename Fn>
Fn StubEntry(const char* name) {
  void* module = dlopen(JXW_DBG_STUB, RTLD_NOW | RTLD_NOLOAD);
  if (!module) return nullptr;
  auto entry = reinterpret_cast<Fn>(dlsym(module, name));
  dlclose(module);  // the fixture keeps it loaded
  return entry;
}

int StubStopCalls() {
  auto calls = StubEntry<int (*)()>("STUB_STOP_CALLS");
  return calls ? calls() : -1;
}

class DebugSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = jx::test::MakeTempDir("jxw_dbg_session");
    std::ofstream(dir_ + "/prog.c") << kProgram;
    const jx::test::ToolRun run = jx::test::RunTool(
        {std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "+DF", dir_ + "/prog.c"}, dir_ + "/tavc.log", dir_);
    ASSERT_TRUE(std::filesystem::exists(dir_ + "/prog.cof")) << run.output;
    std::ofstream(dir_ + "/jxw.ini") << "[jxwdebug]\nDebugger-type=ICD-STUB\n";
    // Keeps the stand-in loaded, so its count of stops outlives each proxy.
    keep_ = dlopen(JXW_DBG_STUB, RTLD_NOW | RTLD_LOCAL);
  }
  void TearDown() override {
    session_.reset();
    if (keep_) dlclose(keep_);
  }
  DebugEnvironment Environment(std::vector<std::string> libraries) {
    DebugEnvironment env;
    env.ini_file = dir_ + "/jxw.ini";
    env.watch_library = std::string(JX_STAGE_DIR) + "/watch/libtavwatch.so";
    env.devices_file = std::string(JX_STAGE_DIR) + "/utils/devices.dat";
    env.programmer_dir = dir_ + "/";
    env.firmware_dir = dir_ + "/";
    env.debugger_files = [libraries] { return libraries; };
    env.project_base = [this] { return dir_ + "/prog"; };
    env.debug_file_format = [] { return 4; };
    return env;
  }
  DebugSession& Start(std::vector<std::string> libraries = {JXW_DBG_STUB}) {
    session_ = std::make_unique<DebugSession>(Environment(std::move(libraries)), ui_, editors_, form_);
    session_->EnableDebugger();
    return *session_;
  }
  std::string Source() const { return dir_ + "/prog.c"; }

  std::string dir_;
  void* keep_ = nullptr;
  ScriptedUi ui_;
  FakeEditors editors_;
  FakeForm form_;
  std::unique_ptr<DebugSession> session_;
};

TEST_F(DebugSessionTest, EnableDebuggerRunsTheStartSequenceToAHaltedTargetWithTheProgramLoaded) {
  DebugSession& s = Start();
  EXPECT_TRUE(ui_.asked.empty()) << ui_.asked.front().text;
  ASSERT_EQ(s.State(), dsReady);
  EXPECT_TRUE(form_.shown);
  // Each step shows its state, in this order.
  const std::vector<TDebuggerState> road{dsOff,       dsNotReady, dsAttaching, dsReady,     dsLoading, dsReady,
                                         dsResetting, dsReady,    dsBusy,      dsReady,     dsResetting, dsReady};
  EXPECT_EQ(form_.states, road);
  EXPECT_EQ(s.CodeTargetName(), "PIC18F452");
  EXPECT_EQ(s.Family(), 3);
  ASSERT_EQ(s.SourceFiles().size(), 1u);
  EXPECT_EQ(std::filesystem::path(s.SourceFiles()[0]).filename(), "prog.c");
  EXPECT_EQ(s.SourceFileIndex(ToUpperAscii(s.SourceFiles()[0])), 0);
  EXPECT_EQ(s.SourceFileName(3), "[Unknown file]");
  EXPECT_EQ(s.Options().GetOption("ICD F/W"), "TAV 2.15");
  // The execution mark: the source opened and its line marked.
  ASSERT_EQ(editors_.pages.size(), 1u);
  EXPECT_TRUE(editors_.pages[0].debug);
  std::string text;
  s.SourceLineText(0, 11, text);
  EXPECT_EQ(text, "      counter++;");
  s.SourceLineText(0, 99, text);
  EXPECT_EQ(text, "Line number is invalid; probably the source file has changed.");
  s.SourceLineText(5, 1, text);
  EXPECT_EQ(text, "File number is invalid.");
}

TEST_F(DebugSessionTest, BreakpointsFromTheGutterAreSetClearedAndMarked) {
  DebugSession& s = Start();
  ASSERT_EQ(s.State(), dsReady);
  const std::string source = s.SourceFiles()[0];
  s.ToggleBreakpoint(source, 11);
  ASSERT_EQ(s.Breakpoints().size(), 1u);
  EXPECT_EQ(s.Breakpoints()[0].Line, 11);
  EXPECT_NE(s.Breakpoints()[0].Address, 0);
  EXPECT_EQ(editors_.pages[0].breaks, std::set<int>{11});
  s.ToggleBreakpoint(source, 11);
  EXPECT_TRUE(s.Breakpoints().empty());
  EXPECT_TRUE(editors_.pages[0].breaks.empty());
  // A file outside the debug file and a line without code are refused with a message.
  EXPECT_EQ(s.AddBreakpoint(dir_ + "/other.c", 3), -1);
  EXPECT_EQ(ui_.asked.back().text, "Error adding the breakpoint: The file " + dir_ +
                                       "/other.c does not belong to the debugging session.");
  EXPECT_EQ(s.AddBreakpoint(dir_ + "/other.lst", 3), -1);
  EXPECT_EQ(ui_.asked.back().text,
            "Error adding the breakpoint: The file " + dir_ + "/other.lst is not the list file of the project.");
  EXPECT_EQ(s.AddBreakpoint(source, 99), -1);
  EXPECT_EQ(ui_.asked.back().text, "Error adding the breakpoint at " + source + ", line: 99");
  // Saved into the project and restored with the windows' settings.
  s.AddBreakpoint(source, 11);
  s.SaveSessionToProject();
  EXPECT_TRUE(s.Breakpoints().empty());
  IniFile pjt(dir_ + "/prog.pjt");
  EXPECT_EQ(pjt.ReadInteger("debugbreak", "count", 0), 1);
  EXPECT_EQ(pjt.ReadString("debugbreak", "f1", ""), source);
  EXPECT_EQ(pjt.ReadInteger("debugbreak", "l1", 0), 11);
  s.LoadSessionFrom(dir_ + "/prog.pjt");
  ASSERT_EQ(s.Breakpoints().size(), 1u);
  EXPECT_EQ(s.Breakpoints()[0].Line, 11);
}

TEST_F(DebugSessionTest, TheLibraryListHoldsTheFilesThatNameThemselves) {
  // A file that is no library is dropped; two files with one name both stay, and the stored
  // choice selects the first of them.
  std::ofstream(dir_ + "/libnotadebugger.so") << "text\n";
  DebugSession& s = Start({JXW_DBG_STUB, dir_ + "/libnotadebugger.so", JXW_DBG_STUB_INCOMPLETE});
  EXPECT_EQ(s.LibraryNames(), (std::vector<std::string>{"ICD-STUB", "ICD-STUB"}));
  EXPECT_EQ(s.SelectedLibrary(), 0);
  EXPECT_EQ(s.GetDebuggerLibraryPath(), JXW_DBG_STUB);
  EXPECT_EQ(s.State(), dsReady);
  // Choosing the other one stores the name and restarts with it: it lacks an export, so the
  // load message names it and the debugger is off.
  s.ChooseDebugger(1);
  while (s.StopPending()) s.StopTick();
  EXPECT_EQ(s.GetDebuggerLibraryPath(), JXW_DBG_STUB_INCOMPLETE);
  EXPECT_EQ(IniFile(dir_ + "/jxw.ini").ReadString("jxwdebug", "Debugger-type", ""), "ICD-STUB");
  EXPECT_EQ(s.State(), dsOff);
  ASSERT_FALSE(ui_.asked.empty());
  EXPECT_NE(ui_.asked.back().text.find("DBG_KORVO_DEACTIVATE"), std::string::npos) << ui_.asked.back().text;
}

TEST_F(DebugSessionTest, AStoredMultipleBreakpointsChoiceTakesEffectAtTheConnect) {
  // The option is read-only until the connect finds a PIC18 with writable flash; its stored
  // value is then shown and in effect, without an Apply.
  std::ofstream(dir_ + "/jxw.ini", std::ios::app) << "[ICD-STUB]\nMULTIPLE_BREAKPOINTS_ENABLED=True\n";
  DebugSession& s = Start();
  ASSERT_EQ(s.State(), dsReady);
  EXPECT_EQ(s.Options().GetOption("Multiple Breakpoints Enabled"), "True");
  EXPECT_TRUE(s.Options().MultipleBreakpoints);
}

TEST_F(DebugSessionTest, ARestartThatFailsAndIsTriedAgainKeepsTheProjectsBreakpoints) {
  DebugSession& s = Start();
  ASSERT_EQ(s.State(), dsReady);
  s.AddBreakpoint(s.SourceFiles()[0], 11);
  // The program cannot be read for the restart: Not Ready, the breakpoint saved in the project.
  std::filesystem::rename(dir_ + "/prog.cof", dir_ + "/prog.cof.away");
  s.RestartSession();
  EXPECT_EQ(s.State(), dsNotReady);
  EXPECT_EQ(IniFile(dir_ + "/prog.pjt").ReadInteger("debugbreak", "count", 0), 1);
  // Reset tries again with the program back: the breakpoint comes back from the project.
  std::filesystem::rename(dir_ + "/prog.cof.away", dir_ + "/prog.cof");
  s.ResetCommand();
  ASSERT_EQ(s.State(), dsReady);
  ASSERT_EQ(s.Breakpoints().size(), 1u);
  EXPECT_EQ(s.Breakpoints()[0].Line, 11);
}

TEST_F(DebugSessionTest, RunToCursorOutsideTheDebugFilesRunsNothing) {
  DebugSession& s = Start();
  ASSERT_EQ(s.State(), dsReady);
  std::ofstream(dir_ + "/notes.c") << "int x;\n";
  editors_.OpenFileByType(dir_ + "/notes.c");
  const size_t before = form_.states.size();
  s.RunToCursor();
  EXPECT_EQ(ui_.asked.back().text, "Error: The file " + dir_ + "/notes.c does not belong to the debugging session.");
  EXPECT_EQ(form_.states.size(), before);
  // A line the debug file has no address for.
  editors_.active = 0;
  editors_.caret = 99;
  s.RunToCursor();
  EXPECT_EQ(ui_.asked.back().text, "Cannot resolve the address at line 99");
  EXPECT_EQ(s.State(), dsReady);
}

TEST_F(DebugSessionTest, UnloadingDuringARunStopsTheTargetOnceAndEndsCleanly) {
  DebugSession& s = Start();
  ASSERT_EQ(s.State(), dsReady);
  const int stops = StubStopCalls();
  int first = 0, second = 0, rounds = 0;
  std::string waiting;
  // While the library runs the target, the user disables the debugger twice.
  form_.on_events = [&] {
    if (++rounds == 5) {
      s.StopDebugger(false, [&] { ++first; });
      s.StopDebugger(true, [&] { ++second; });
      // The run is still on the stack: the stop's ticks wait for it, and say so after a second.
      for (int tick = 0; tick < 5; ++tick) s.StopTick();
      waiting = form_.status;
    }
  };
  s.Run();
  form_.on_events = nullptr;
  EXPECT_EQ(waiting, "Still waiting for the debugger library to end its command");
  // The run came back through the unload request; the library is still there until the next
  // tick of the stop.
  EXPECT_TRUE(s.StopPending());
  EXPECT_EQ(form_.stop_timers, 1);
  EXPECT_TRUE(s.IsDebuggerLoaded());
  EXPECT_EQ(StubStopCalls(), stops + 1);
  s.StopTick();
  EXPECT_FALSE(s.StopPending());
  EXPECT_FALSE(s.IsDebuggerLoaded());
  EXPECT_EQ(s.State(), dsOff);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(StubStopCalls(), stops + 1);
  EXPECT_TRUE(ui_.asked.empty()) << ui_.asked.front().text;
  // The editors left the debug display.
  for (const auto& page : editors_.pages) EXPECT_FALSE(page.debug);
}

TEST_F(DebugSessionTest, NoLibraryFoundGivesTheLoadMessageAndTurnsTheDebuggerOff) {
  DebugSession& s = Start({});
  ASSERT_FALSE(ui_.asked.empty());
  EXPECT_EQ(ui_.asked.back().text, "Couldn't load the debugging library. The file \"\" couldn't be found.");
  EXPECT_EQ(ui_.asked.back().caption, "Error");
  EXPECT_EQ(s.State(), dsOff);
  EXPECT_FALSE(s.IsDebuggerLoaded());
  // With nothing loaded Disable only hides the windows.
  int after = 0;
  s.StopDebugger(true, [&] { ++after; });
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(form_.shown);
}

TEST_F(DebugSessionTest, TheLibrarysWarningsAreAskedUntilTheUserSwitchesThemOff) {
  DebugSession& s = Start();
  ASSERT_EQ(s.State(), dsReady);
  auto warn = StubEntry<int (*)(const char*)>("STUB_WARN");
  ASSERT_NE(warn, nullptr);
  // Asked: "Continue" goes on; "Stop" (or any other close) stops.
  EXPECT_EQ(warn("Fuses look odd"), 0);
  form_.warning_answer = false;
  EXPECT_EQ(warn("Fuses look odd"), 1);
  EXPECT_EQ(form_.warnings, (std::vector<std::string>{"ICD Warning: Fuses look odd", "ICD Warning: Fuses look odd"}));
  EXPECT_EQ(IniFile(dir_ + "/jxw.ini").ReadString("ICD-WARNINGS", "warnings", ""), "on");
  // The box cleared: stored as off, and from then on the answer is "go on" without a question.
  form_.keep_warnings = false;
  form_.warning_answer = true;
  EXPECT_EQ(warn("Once more"), 0);
  EXPECT_EQ(IniFile(dir_ + "/jxw.ini").ReadString("ICD-WARNINGS", "warnings", ""), "off");
  IniFile(dir_ + "/jxw.ini").WriteString("ICD-WARNINGS", "warnings", "OFF");
  form_.warning_answer = false;
  EXPECT_EQ(warn("Not asked"), 0);
  EXPECT_EQ(form_.warnings.size(), 3u);
}

TEST_F(DebugSessionTest, ARefusedEraseModeIsAskedOnceMoreAndFastModeAtThreeVoltsAsks) {
  {
    IniFile ini(dir_ + "/jxw.ini");
    ini.WriteString("EraseSettings", "EraseMode", "DENOERASE");
    ini.WriteString("ProgramSettings", "ProgramMode", "pmProgramOnly");
  }
  StubEntry<int (*)(int)>("STUB_ERASE_CALL")(-1);
  ui_.box_answers.push_back(BoxAnswer::kNo);  // do not program a 3.3 V part in fast mode
  DebugSession& s = Start();
  auto call = StubEntry<int (*)(int)>("STUB_ERASE_CALL");
  EXPECT_EQ(call(0), 20);  // no erase, program only: refused
  EXPECT_EQ(call(1), 0);   // then a bulk erase
  EXPECT_EQ(call(2), -1);
  EXPECT_EQ(s.EraseMode(), 2);
  EXPECT_EQ(s.ProgramMode(), 0);
  ASSERT_FALSE(ui_.asked.empty());
  EXPECT_EQ(ui_.asked.back().caption, "ICD Warning");
  EXPECT_EQ(ui_.asked.back().text.rfind("**WARNING**\nThe current program mode is set to fast.\n", 0), 0u);
  EXPECT_NE(ui_.asked.back().text.find("The current voltage level is: 3.30\n"), std::string::npos);
  EXPECT_EQ(s.State(), dsNotReady);
}

}  // namespace
}  // namespace jx::ide
