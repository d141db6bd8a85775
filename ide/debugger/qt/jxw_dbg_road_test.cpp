// The IDE as a debugger, offscreen: a program compiled in the IDE is downloaded through the
// serial debugger library into the simulated unit (a process of its own on a pseudo-terminal,
// running the program in gpsim), run to a breakpoint set from the editor's gutter, stepped, and
// its variables read through the watch library; the values are the ones the host computes for
// the same source. The start sequence's failures leave the form where the user can retry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/sim/unit_process_testing.h"
#include "ide/app/jxw_main_window.h"
#include "ide/debugger/qt/jxw_dbg_dock_window.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram =
    "#device PIC18F452\n"
    "#fuses HS,NOWDT,NOLVP,DEBUG\n"
    "unsigned int8 counter;\n"
    "unsigned int16 total;\n"
    "void add(unsigned int8 n) {\n"
    "   total += n;\n"
    "}\n"
    "void main() {\n"
    "   counter = 0;\n"
    "   total = 0;\n"
    "   while (1) {\n"
    "      counter++;\n"  // line 12
    "      add(counter);\n"
    "   }\n"
    "}\n";
constexpr int kCounterLine = 12;

bool ToolsPresent(std::string& missing) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) missing = "pseudo-terminals";
  else if (!jx::test::GpsimAvailable()) missing = "gpsim";
  return missing.empty();
}

class DebugRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!ToolsPresent(missing)) {
      if (std::getenv("CI") && std::string(std::getenv("CI")) == "true") FAIL() << missing << " missing";
      GTEST_SKIP() << missing << " missing";
    }
    root_ = test::MakeTempDir("idedebug") + "/";
    work_ = root_ + "work/";
    fs::create_directories(work_);
    fs::create_directories(root_ + "config");
  }

  void TearDown() override {
    if (window_) {
      DebugForm* form = window_->Debugger();
      if (form->Session().IsDebuggerLoaded()) {
        form->Session().StopDebugger(true, nullptr);
        WaitFor([&] { return !form->Session().StopPending(); });
      }
      window_->close();
    }
    window_.reset();
    unit_.reset();
  }

  // A unit with PART behind it (and EXTRA options) on its terminal.
  void StartUnit(const std::string& part, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--part", part, "--database", std::string(JX_STAGE_DIR) + "/utils/devices.dat",
                                  "--reopen-resets", "1", "--max-seconds", "240"};
    args.insert(args.end(), extra.begin(), extra.end());
    unit_ = std::make_unique<jx::dbg::sim::UnitProcess>(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit", args);
    ASSERT_FALSE(unit_->Path().empty());
  }

  void OpenWindow(const std::string& port) {
    IniFile ini(root_ + "config/jxw.ini");
    ini.WriteBool("jxwform", "userini", true);
    ini.WriteInteger("fileformats", "stayupne", 0);
    ini.WriteBool("fileformats", "forcecoff", false);
    ini.WriteInteger("fileformats", "debug", 4);
    ini.WriteString("jxwdebug", "Debugger-type", "ICD-KLINK");
    ini.WriteString("ICD-KLINK", "PORT", port);
    ini.WriteString("ICD-KLINK", "BAUD_RATE", "115200");
    dirs_ = std::make_unique<InstallDirs>(std::string(JX_STAGE_DIR) + "/jxw", root_ + "config");
    trace_ = std::make_unique<TraceLog>(root_ + "state");
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    window_->ShowFirst({});
    window_->showNormal();
    window_->resize(1200, 800);
    DebugForm* form = window_->Debugger();
    form->show_verification = [this](const std::string& text) { verification_.push_back(text); };
    form->ask_warning = [](const std::string&, const std::string&, bool&) { return true; };
    QApplication::processEvents();
  }

  // Opens and compiles the program in the IDE.
  void CompileProgram() {
    ASSERT_TRUE(WriteFileAtomic(work_ + "prog.c", kProgram));
    MainController& c = window_->Controller();
    ASSERT_EQ(c.DoOpenFile(work_ + "prog.c", 'R'), 0);
    QComboBox* box = window_->CompilerSelect();
    const int pic18 = box->findText("Microchip PIC18");
    ASSERT_GE(pic18, 0);
    box->setCurrentIndex(pic18);
    window_->NamedAction("ActionCompile")->trigger();
    ASSERT_FALSE(c.LastCompileFailed());
    ASSERT_TRUE(fs::exists(work_ + "prog.cof"));
  }

  void EnableDebugger() {
    window_->Debugger()->Action("ActionDbgEnable")->trigger();
    QApplication::processEvents();
  }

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

  SourceEditor* Editor(const std::string& file) {
    const int page = window_->Controller().FindFilePage(file);
    return page < 0 ? nullptr : dynamic_cast<SourceEditor*>(window_->Controller().Pages().View(page));
  }

  std::string Value(const std::string& expression) {
    std::string value;
    EXPECT_TRUE(window_->Debugger()->Session().EvaluateForHint(expression, value)) << expression;
    return value;
  }

  std::vector<std::string> Errors() const {
    std::vector<std::string> texts;
    for (const MessageRequest& m : ui_.asked)
      if (m.icon == BoxIcon::kError) texts.push_back(m.text);
    return texts;
  }

  std::string root_, work_;
  ScriptedUi ui_;
  fakes::RecordingOpener opener_;
  std::unique_ptr<InstallDirs> dirs_;
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<jx::dbg::sim::UnitProcess> unit_;
  std::vector<std::string> verification_;
};

TEST_F(DebugRoadTest, CompileProgramRunToABreakpointStepAndSeeTheValues) {
  StartUnit("PIC18F452");
  OpenWindow(unit_->Path());
  CompileProgram();
  EnableDebugger();
  DebugForm* form = window_->Debugger();
  DebugSession& s = form->Session();
  ASSERT_EQ(s.State(), dsReady) << (Errors().empty() ? form->StateText().toStdString() : Errors().front());
  EXPECT_TRUE(form->StateText().startsWith("Ready MCU at ")) << form->StateText().toStdString();
  EXPECT_EQ(form->PcText(), "PC=0000");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  EXPECT_TRUE(verification_.empty());
  EXPECT_EQ(form->Configure()->Libraries()->currentText(), "ICD-KLINK");
  EXPECT_EQ(s.Options().GetOption("Processor"), "PIC18F452");
  EXPECT_TRUE(form->Action("ActionDbgRun")->isEnabled());
  EXPECT_FALSE(form->Action("ActionDbgEnable")->isEnabled());
  // The tool bar shows Run while halted; the menu lists Halt Program too, disabled.
  EXPECT_TRUE(form->ToolButton("ActionDbgRun")->isVisible());
  EXPECT_FALSE(form->ToolButton("ActionDbgHalt")->isVisible());
  EXPECT_TRUE(form->Action("ActionDbgHalt")->isVisible());
  EXPECT_FALSE(form->Action("ActionDbgHalt")->isEnabled());

  // The breakpoint from the editor's gutter.
  const std::string source = s.SourceFiles().at(0);
  SourceEditor* editor = Editor(source);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->Debug());
  ASSERT_TRUE(editor->on_gutter_double_click);
  editor->on_gutter_double_click(kCounterLine);
  ASSERT_EQ(s.Breakpoints().size(), 1u);
  EXPECT_EQ(editor->BreakpointLines(), std::set<int>{kCounterLine});

  // Run to it three times: at its k-th arrival the program has counted k-1 and added 1 .. k-1.
  for (int k = 1; k <= 3; ++k) {
    form->Action("ActionDbgRun")->trigger();
    ASSERT_EQ(s.State(), dsReady) << (Errors().empty() ? "" : Errors().front());
    EXPECT_EQ(s.PC(), s.Breakpoints()[0].Address);
    EXPECT_EQ(editor->ExecutionLine(), kCounterLine);
    EXPECT_EQ(Value("counter"), std::to_string(k - 1));
    EXPECT_EQ(Value("total"), std::to_string((k - 1) * k / 2));
  }
  // A debug profile saved in the middle of the session holds the breakpoint and leaves it set;
  // loaded, it sets it again.
  const std::string profile = root_ + "session.dbg";
  ui_.save_answers.push_back(root_ + "session");
  form->Configure()->SaveProfileButton()->click();
  EXPECT_EQ(IniFile(profile).ReadInteger("debugbreak", "count", 0), 1);
  EXPECT_EQ(IniFile(profile).ReadInteger("debugbreak", "l1", 0), kCounterLine);
  ASSERT_EQ(s.Breakpoints().size(), 1u);
  s.RemoveAllBreakpoints();
  EXPECT_TRUE(editor->BreakpointLines().empty());
  ui_.open_answers.push_back(FileDialogAnswer{profile, 1});
  form->Configure()->LoadProfileButton()->click();
  ASSERT_EQ(s.Breakpoints().size(), 1u);
  EXPECT_EQ(editor->BreakpointLines(), std::set<int>{kCounterLine});

  // A hexadecimal hint for the variable under the mouse.
  s.Options().MouseOverRadix = 1;
  const std::string line = editor->LineBytes(kCounterLine);
  form->HintAt(editor, {kCounterLine, static_cast<int>(line.find("counter")) + 3}, QPoint(200, 200));
  EXPECT_TRUE(form->Hint()->Showing());
  EXPECT_TRUE(form->Hint()->Text().startsWith("counter,h=")) << form->Hint()->Text().toStdString();
  EXPECT_TRUE(form->Hint()->CloseTimer()->isActive());
  // One line of text: the hint is as high as the line and its few pixels around it.
  EXPECT_EQ(form->Hint()->height(), form->Hint()->LineHeight() + 7);
  s.Options().MouseOverRadix = 0;
  // A move of more than one position closes it and waits for the mouse to rest again.
  form->EditorMouseMoved({kCounterLine, 8});
  EXPECT_TRUE(form->Hint()->Showing());
  form->EditorMouseMoved({kCounterLine, 12});
  EXPECT_FALSE(form->Hint()->Showing());
  EXPECT_TRUE(form->HintTimer()->isActive());
  form->HintTimer()->stop();
  // Over a word that is no variable nothing shows.
  form->HintAt(editor, {kCounterLine + 2, 4}, QPoint(200, 200));
  EXPECT_FALSE(form->Hint()->Showing());

  // Single Step goes to the next source line; Step Over runs the called function whole.
  form->Action("ActionDbgStep")->trigger();
  ASSERT_EQ(s.State(), dsReady);
  EXPECT_EQ(editor->ExecutionLine(), kCounterLine + 1);
  EXPECT_EQ(Value("counter"), "3");
  EXPECT_EQ(Value("total"), "3");
  // The halted session: the source with the execution mark, the Debug form, its Configure window.
  const std::string shots = std::string(JX_BINARY_DIR) + "/screenshots";
  fs::create_directories(shots);
  QApplication::processEvents();
  EXPECT_TRUE(window_->grab().save(QString::fromStdString(shots + "/jxw_debug_session.png")));
  // Step Over runs the called function whole and ends back in main, on the loop's closing brace
  // (the list file: add leaves by a jump to 002E, the brace's branch back to the loop's start).
  form->Action("ActionDbgStepOver")->trigger();
  ASSERT_EQ(s.State(), dsReady);
  EXPECT_EQ(editor->ExecutionLine(), kCounterLine + 2);
  EXPECT_EQ(Value("total"), "6");
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  // Run to cursor passes the breakpoint on the way: only the caret's line stops the run.
  editor->setCursorPosition(kCounterLine, 0);  // line 13, the call
  form->Action("ActionDbgRunTo")->trigger();
  ASSERT_EQ(s.State(), dsReady);
  EXPECT_EQ(editor->ExecutionLine(), kCounterLine + 1);
  EXPECT_EQ(Value("counter"), "4");
  EXPECT_EQ(Value("total"), "6");
  ASSERT_EQ(s.Breakpoints().size(), 1u);
  // Single Step on the call enters the function; its parameter is read in its own scope.
  form->Action("ActionDbgStep")->trigger();
  ASSERT_EQ(s.State(), dsReady);
  EXPECT_EQ(editor->ExecutionLine(), 6);
  EXPECT_EQ(Value("n"), "4");
  form->Action("ActionDbgStep")->trigger();
  ASSERT_EQ(s.State(), dsReady);
  EXPECT_EQ(Value("total"), "10");
  // Reset starts the program again: the breakpoint's first arrival finds nothing counted yet.
  form->Action("ActionDbgReset")->trigger();
  ASSERT_EQ(s.State(), dsReady);
  EXPECT_EQ(form->PcText(), "PC=0000");
  form->Action("ActionDbgRun")->trigger();
  ASSERT_EQ(s.State(), dsReady);
  EXPECT_EQ(editor->ExecutionLine(), kCounterLine);
  EXPECT_EQ(Value("counter"), "0");
  EXPECT_EQ(Value("total"), "0");
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  // A debug window on a page of its own: selecting its page while halted refreshes it once, after
  // the page change; a refresh asked for while halted that arrives once the target runs does nothing.
  auto* probe = new DebugDockWindow(s, "Probe");
  form->Pages()->addTab(probe, "Probe");
  form->Pages()->setCurrentWidget(probe);
  EXPECT_EQ(probe->RefreshCount(), 0);
  QApplication::processEvents();
  EXPECT_EQ(probe->RefreshCount(), 1);
  probe->RequestRefresh();
  s.SetState(dsRunning);
  QApplication::processEvents();
  EXPECT_EQ(probe->RefreshCount(), 1);
  s.SetState(dsReady);
  form->Pages()->setCurrentIndex(0);
  QApplication::processEvents();
  EXPECT_EQ(probe->RefreshCount(), 1);
  delete probe;

  // Disabled while the target runs freely, the library is unloaded cleanly.
  s.RemoveAllBreakpoints();
  QTimer::singleShot(400, window_.get(), [form] { form->Action("ActionDbgDisable")->trigger(); });
  form->Action("ActionDbgRun")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !s.IsDebuggerLoaded(); }));
  EXPECT_EQ(s.State(), dsOff);
  EXPECT_TRUE(form->Action("ActionDbgEnable")->isEnabled());
  EXPECT_FALSE(editor->Debug());
  for (int line = 0; line < editor->lines(); ++line) EXPECT_EQ(editor->markersAtLine(line), 0u) << line;
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(DebugRoadTest, WithoutAUnitTheFormShowsNoCommunicationAndResetTriesAgain) {
  OpenWindow(root_ + "no-such-terminal");
  CompileProgram();
  EnableDebugger();
  DebugForm* form = window_->Debugger();
  EXPECT_EQ(form->Session().State(), dsNoCommunication);
  EXPECT_EQ(form->StateText(), "No Communication");
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_FALSE(Errors()[0].empty());
  EXPECT_TRUE(form->Action("ActionDbgReset")->isEnabled());
  EXPECT_FALSE(form->Action("ActionDbgRun")->isEnabled());
  EXPECT_TRUE(form->Configure()->ProgramButton()->isEnabled());
  // Reset runs the start again: the same answer, nothing hangs.
  form->Action("ActionDbgReset")->trigger();
  EXPECT_EQ(form->Session().State(), dsNoCommunication);
  EXPECT_EQ(Errors().size(), 2u);

  // The Configure window stays usable: an option applied goes to the library's section, an
  // edit aborted comes back.
  ConfigureWindow* conf = form->Configure();
  ASSERT_GE(conf->Grid()->rowCount(), 8);
  EXPECT_EQ(conf->Grid()->item(0, 0)->text(), "Compile Reload");
  conf->SetGridValue(0, "False");
  EXPECT_TRUE(conf->ApplyButton()->isEnabled());
  conf->Apply();
  EXPECT_FALSE(conf->ApplyButton()->isEnabled());
  EXPECT_EQ(IniFile(root_ + "config/jxw.ini").ReadString("ICD-KLINK", "COMPILE_RELOAD", ""), "False");
  EXPECT_FALSE(form->Session().Options().CompileReload);
  conf->SetGridValue(1, "False");
  EXPECT_TRUE(conf->AbortButton()->isEnabled());
  conf->Abort();
  EXPECT_EQ(conf->GridValues().at(1), "True");
  EXPECT_EQ(conf->GridValues().at(0), "False");
  EXPECT_FALSE(conf->AbortButton()->isEnabled());
}

TEST_F(DebugRoadTest, AUnitWithAnotherPartAsksBeforeTheDownload) {
  StartUnit("PIC18F4520");
  OpenWindow(unit_->Path());
  CompileProgram();
  ui_.box_answers.push_back(BoxAnswer::kNo);  // do not download to another part
  window_->Debugger()->Action("ActionDbgEnable")->trigger();
  DebugForm* form = window_->Debugger();
  bool asked = false;
  for (const MessageRequest& m : ui_.asked)
    asked = asked || (m.text == "The detected target name: PIC18F4520 does not match the code's target: PIC18F452. "
                                "Do you want to continue anyway?" &&
                      m.caption == "ICD");
  EXPECT_TRUE(asked);
  EXPECT_EQ(form->Session().State(), dsNotReady);
  EXPECT_EQ(form->StateText(), "Not Ready");
  EXPECT_TRUE(form->Action("ActionDbgReset")->isEnabled());
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(DebugRoadTest, AVerificationDifferenceShowsTheResultsAndStopsBeforeTheRun) {
  StartUnit("PIC18F452", {"--damage-at", "0x10"});
  OpenWindow(unit_->Path());
  CompileProgram();
  EnableDebugger();
  DebugForm* form = window_->Debugger();
  EXPECT_EQ(form->Session().State(), dsNotReady);
  ASSERT_EQ(verification_.size(), 1u);
  EXPECT_NE(verification_[0].find("0010"), std::string::npos) << verification_[0];
  // The results window is the message: no error box follows.
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  EXPECT_FALSE(form->Action("ActionDbgRun")->isEnabled());
}

TEST_F(DebugRoadTest, AUnitUnpluggedDuringARunEndsTheRunWithTheLibrarysMessage) {
  StartUnit("PIC18F452");
  OpenWindow(unit_->Path());
  CompileProgram();
  EnableDebugger();
  DebugForm* form = window_->Debugger();
  ASSERT_EQ(form->Session().State(), dsReady) << (Errors().empty() ? "" : Errors().front());
  // The run looks like any run until the user halts it: then the unit's silence ends it.
  QTimer::singleShot(500, window_.get(), [this] { unit_.reset(); });
  // The tool bar's Halt button takes Run's place without moving the form's edge.
  const int width = form->width();
  QTimer::singleShot(1500, window_.get(), [form, width] {
    EXPECT_EQ(form->StateText(), "Running");
    EXPECT_EQ(form->width(), width);
    EXPECT_TRUE(form->ToolButton("ActionDbgHalt")->isVisible());
    EXPECT_FALSE(form->ToolButton("ActionDbgRun")->isVisible());
    form->Action("ActionDbgHalt")->trigger();
  });
  form->Action("ActionDbgRun")->trigger();
  EXPECT_EQ(form->Session().State(), dsNotReady);
  ASSERT_FALSE(Errors().empty());
  EXPECT_FALSE(Errors().back().empty());
  EXPECT_TRUE(form->Action("ActionDbgReset")->isEnabled());
  // Disable still unloads at once.
  form->Action("ActionDbgDisable")->trigger();
  EXPECT_TRUE(WaitFor([&] { return !form->Session().IsDebuggerLoaded(); }));
}

}  // namespace
}  // namespace jx::ide
