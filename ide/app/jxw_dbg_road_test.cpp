// The IDE as a debugger, offscreen: a program compiled in the IDE is downloaded through the
// serial debugger library into the simulated unit (a process of its own on a pseudo-terminal,
// running the program in gpsim), run to a breakpoint set from the editor's gutter, stepped, and
// its variables read through the watch library; the values are the ones the host computes for
// the same source. The start sequence's failures leave the form where the user can retry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_hex_size.h"
#include "common/testsupport/jx_tools.h"
#include "ide/app/jxw_dbg_road_fixture.h"
#include "ide/app/jxw_main_window.h"
#include "ide/debugger/qt/jxw_dbg_breaks_window.h"
#include "ide/debugger/qt/jxw_dbg_dock_window.h"
#include "ide/debugger/qt/jxw_dbg_eedata_window.h"
#include "ide/debugger/qt/jxw_dbg_eval_window.h"
#include "ide/debugger/qt/jxw_dbg_ram_window.h"
#include "ide/debugger/qt/jxw_dbg_rom_window.h"
#include "ide/debugger/qt/jxw_dbg_stack_window.h"
#include "ide/debugger/qt/jxw_dbg_watches_window.h"
#include "ide/shell/jxw_project.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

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

class DebugRoadTest : public DebugRoadFixture {
 protected:
  DebugRoadTest() : DebugRoadFixture("idedebug", 240, QSize(1200, 800)) {}

  void CompileProgram() { DebugRoadFixture::CompileProgram(kProgram); }

  SourceEditor* Editor(const std::string& file) {
    const int page = window_->Controller().FindFilePage(file);
    return page < 0 ? nullptr : dynamic_cast<SourceEditor*>(window_->Controller().Pages().View(page));
  }

  std::string Value(const std::string& expression) {
    std::string value;
    EXPECT_TRUE(window_->Debugger()->Session().EvaluateForHint(expression, value)) << expression;
    return value;
  }
};

TEST_F(DebugRoadTest, CompileProgramRunToABreakpointStepAndSeeTheValues) {
  ASSERT_NO_FATAL_FAILURE(StartSession(kProgram));
  DebugForm* form = form_;
  DebugSession& s = form->Session();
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
  // With the program's debug file read, the editor's pop-up offers breakpoints at the caret.
  window_->RefreshActionStates();
  EXPECT_TRUE(window_->NamedAction("AddBreakPoint")->isEnabled());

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
  // A debug profile saved in the middle of the session holds the breakpoint and leaves it set,
  // and the snapshot settings after every window's; loaded, it sets them again.
  SnapshotDialog* snap = form->Snapshots();
  SnapshotSettings chosen;
  chosen.where = kSnapUnique;
  chosen.filename = "mine.txt";
  chosen.nextc = chosen.eeprom = chosen.whenstep = true;
  chosen.watches = false;
  chosen.ramend = 0x1FF;
  chosen.romstart = 0x40;
  snap->Model().settings = chosen;
  // Two watches, shown with their values; saving the profile again and again keeps them two, in
  // the window and in the file, and their values stay.
  WatchesWindow* watches = form->Watches();
  watches->AddWatchExpression("counter");
  watches->AddWatchExpression("total");
  watches->EvaluateAll();
  const std::string profile = root_ + "session.dbg";
  for (int save = 0; save < 3; ++save) {
    ui_.save_answers.push_back(root_ + "session");
    form->Configure()->SaveProfileButton()->click();
    ASSERT_EQ(IniFile(profile).ReadInteger("debugwatch", "count", 0), 2) << save;
    ASSERT_EQ(watches->Watches().ElementCount(), 3) << save;
  }
  EXPECT_EQ(watches->Watches().Element(1).Expression, "total");
  EXPECT_EQ(watches->Watches().Element(1).Value, "3");
  EXPECT_EQ(IniFile(profile).ReadInteger("debugbreak", "count", 0), 1);
  EXPECT_EQ(IniFile(profile).ReadInteger("debugbreak", "l1", 0), kCounterLine);
  const std::string saved = test::ReadText(profile);
  const size_t snapshot_at = saved.find("[snapshot]");
  ASSERT_NE(snapshot_at, std::string::npos) << saved;
  for (const char* section : {"[debugram]", "[debugeedata]", "[debugbreak]", "[debugwatch]", "[debugperif]", "[debugexpr]"})
    EXPECT_LT(saved.find(section), snapshot_at) << section << "\n" << saved;
  EXPECT_EQ(IniFile(profile).ReadInteger("snapshot", "ramend", 0), 0x1FF);
  ASSERT_EQ(s.Breakpoints().size(), 1u);
  s.RemoveAllBreakpoints();
  EXPECT_TRUE(editor->BreakpointLines().empty());
  snap->Model().settings = SnapshotSettings{};
  snap->Show(SnapshotSettings{});
  ui_.open_answers.push_back(FileDialogAnswer{profile, 1});
  form->Configure()->LoadProfileButton()->click();
  ASSERT_EQ(s.Breakpoints().size(), 1u);
  // Loaded over the same watches, the profile's watches replace them.
  ASSERT_EQ(watches->Watches().ElementCount(), 3);
  EXPECT_EQ(watches->Watches().Element(0).Expression, "counter");
  EXPECT_EQ(editor->BreakpointLines(), std::set<int>{kCounterLine});
  const SnapshotSettings& back = snap->Model().settings;
  EXPECT_EQ(back.where, kSnapUnique);
  EXPECT_EQ(back.filename, "mine.txt");
  EXPECT_TRUE(back.nextc && back.eeprom && back.whenstep);
  EXPECT_FALSE(back.watches);
  EXPECT_EQ(back.ramend, 0x1FF);
  EXPECT_EQ(back.romstart, 0x40);
  // The dialog shows what was loaded, so closing it keeps them.
  EXPECT_EQ(snap->FileName()->text().toStdString(), "mine.txt");
  EXPECT_TRUE(snap->Box("nextc")->isChecked());
  EXPECT_FALSE(snap->Box("watches")->isChecked());
  EXPECT_EQ(snap->Read().ramend, 0x1FF);

  // A hexadecimal hint for the variable under the mouse, the radix chosen on the Configure page.
  ASSERT_NO_FATAL_FAILURE(ApplyOption("Mouse over radix", "Hexadecimal"));
  EXPECT_EQ(s.Options().MouseOverRadix, 1);
  const std::string line = editor->LineBytes(kCounterLine);
  form->HintAt(editor, {kCounterLine, static_cast<int>(line.find("counter")) + 3}, QPoint(200, 200));
  EXPECT_TRUE(form->Hint()->Showing());
  EXPECT_TRUE(form->Hint()->Text().startsWith("counter,h=")) << form->Hint()->Text().toStdString();
  EXPECT_TRUE(form->Hint()->CloseTimer()->isActive());
  // One line of text: the hint is as high as the line and its few pixels around it.
  EXPECT_EQ(form->Hint()->height(), form->Hint()->LineHeight() + 7);
  ASSERT_NO_FATAL_FAILURE(ApplyOption("Mouse over radix", "Default"));
  // A move of more than one pixel closes it and waits for the mouse to rest again.
  form->EditorMouseMoved(QPoint(200, 200));
  form->EditorMouseMoved(QPoint(201, 201));
  EXPECT_TRUE(form->Hint()->Showing());
  form->EditorMouseMoved(QPoint(204, 201));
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
  QApplication::processEvents();
  EXPECT_TRUE(window_->grab().save(QString::fromStdString(shots_ + "jxw_debug_session.png")));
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
  form->AddWindow(-1, probe, "Probe", "Probe");
  form->Pages()->setCurrentWidget(probe->Dock());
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
  delete probe->Dock();

  // The program compiled again outside the IDE, its source five lines longer above the same code,
  // and the IDE activated again, which reloads the page: with "Compile Reload" on, the debugger
  // reloads the target and the new program's line table, so a breakpoint on the counter's new
  // line halts there and the mark stands on it (the table read at Enable stayed: the new line had
  // no code in it, and the mark stood on the old line's number).
  s.RemoveAllBreakpoints();
  std::string shifted = std::string("// compiled\n// again\n// outside\n// the\n// IDE\n") + kProgram;
  // With the debugger's provisions, as the IDE's compile for the debugger has them.
  shifted.replace(shifted.find("#device PIC18F452"), 17, "#device PIC18F452 ICD=TRUE");
  ASSERT_TRUE(WriteFileAtomic(work_ + "prog.c", shifted));
  const jx::test::ToolRun outside = jx::test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "+DF", "prog.c"},
                                                      root_ + "tavc.log", work_);
  ASSERT_EQ(outside.exit_code, 0) << outside.output;
  ui_.box_answers.push_back(BoxAnswer::kYes);  // "Disk copy of ... has changed, Reload from disk?"
  window_->ApplicationActivated();
  ASSERT_TRUE(WaitFor([&] { return s.IsDebuggerLoaded() && !s.StopPending() && s.State() == dsReady; }))
      << (Errors().empty() ? form->StateText().toStdString() : Errors().back());
  editor = Editor(source);
  ASSERT_NE(editor, nullptr);
  EXPECT_NE(editor->LineBytes(kCounterLine + 5).find("counter++"), std::string::npos);
  ASSERT_GE(s.AddBreakpoint(source, kCounterLine + 5), 0);
  form->Action("ActionDbgRun")->trigger();
  ASSERT_EQ(s.State(), dsReady) << (Errors().empty() ? "" : Errors().front());
  EXPECT_EQ(s.PC(), s.Breakpoints()[0].Address);
  EXPECT_EQ(editor->ExecutionLine(), kCounterLine + 5);
  EXPECT_EQ(Value("counter"), "0");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  // With "Compile Reload" off the program in the target stays, and the user is told once.
  ASSERT_NO_FATAL_FAILURE(ApplyOption("Compile Reload", "False"));
  const jx::test::ToolRun again = jx::test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "+DF", "prog.c"},
                                                    root_ + "tavc.log", work_);
  ASSERT_EQ(again.exit_code, 0) << again.output;
  const size_t asked = ui_.asked.size();
  window_->ApplicationActivated();
  window_->ApplicationActivated();
  EXPECT_EQ(s.State(), dsReady);
  size_t told = 0;
  for (size_t i = asked; i < ui_.asked.size(); ++i)
    told += ui_.asked[i].text.find("The program was compiled again since the debugger loaded it") != std::string::npos;
  EXPECT_EQ(told, 1u);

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

// The files renamed into a folder: each is the last step of one replacement of a file there.
// (The temporary files' moves away are watched too: the system folds successive events that look
// alike into one, and each move away comes between two moves to the same name.)
class Replacements {
 public:
  explicit Replacements(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Replacements() {
    if (fd_ >= 0) close(fd_);
  }
  bool Watching() const { return fd_ >= 0; }
  // How often each file was replaced since the last call.
  std::map<std::string, int> Take() {
    std::map<std::string, int> names;
    alignas(inotify_event) char buffer[8192];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if ((event->mask & IN_MOVED_TO) && event->len > 0) ++names[event->name];
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

// Runs SAVE in a child process that may write files of at most LIMIT bytes: a write past it
// kills the child (SIGXFSZ), as a kill in the middle of the save would. The child's status.
int SaveWithFileLimit(const std::function<void()>& save, rlim_t limit) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    signal(SIGXFSZ, SIG_DFL);
    const rlimit size{limit, limit};
    setrlimit(RLIMIT_FSIZE, &size);
    save();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Each save of a debug profile, of the session into the project and of the settings replaces its
// file once with the whole new text: a kill in the middle leaves the old file whole (or none when
// there was none), never a part of the new one; a failed save says what was saved, the file and
// the system's cause.
TEST_F(DebugRoadTest, EachSaveReplacesItsFileOnceAndAKillLeavesTheOldFileWhole) {
  ASSERT_NO_FATAL_FAILURE(StartSession(kProgram));
  DebugForm* form = form_;
  DebugSession& s = form->Session();
  Replacements profiles(root_), project(work_), settings(root_ + "config");
  ASSERT_TRUE(profiles.Watching() && project.Watching() && settings.Watching());
  ASSERT_GE(s.AddBreakpoint(s.SourceFiles().at(0), kCounterLine), 0);
  form->Action("ActionDbgRun")->trigger();
  ASSERT_EQ(s.State(), dsReady);
  form->Watches()->AddWatchExpression("counter");
  form->Eval()->ExpressionEdit()->setText("counter * 2");
  SnapshotSettings chosen;
  chosen.breaks = chosen.stack = true;
  form->Snapshots()->Model().settings = chosen;

  // A new profile and the same one saved again after a change: one replacement each.
  const std::string profile = root_ + "p.dbg";
  for (int save = 0; save < 2; ++save) {
    if (save == 1) form->Watches()->AddWatchExpression("total");
    ui_.save_answers.push_back(root_ + "p");
    // Replacing the profile saved before is asked first.
    if (save == 1) ui_.box_answers.push_back(BoxAnswer::kYes);
    form->Configure()->SaveProfileButton()->click();
    EXPECT_EQ(profiles.Take(), (std::map<std::string, int>{{"p.dbg", 1}})) << save;
    EXPECT_EQ(IniFile(profile).ReadInteger("debugwatch", "count", 0), save + 1);
    EXPECT_TRUE(IniFile(profile).ReadBool("snapshot", "stack", false));
    EXPECT_EQ(s.Breakpoints().size(), 1u);
  }
  // Apply with two options changed writes the settings file once.
  ConfigureWindow* configure = form->Configure();
  for (int r = 0; r < configure->Grid()->rowCount(); ++r) {
    const QString name = configure->Grid()->item(r, 0) ? configure->Grid()->item(r, 0)->text() : QString();
    if (name == "Mouse over radix") configure->SetGridValue(r, "Hexadecimal");
    if (name == "Timeout Mouse over") configure->SetGridValue(r, "False");
  }
  settings.Take();
  configure->ApplyButton()->click();
  EXPECT_EQ(settings.Take(), (std::map<std::string, int>{{"jxw.ini", 1}}));
  EXPECT_EQ(IniFile(root_ + "config/jxw.ini").ReadString("ICD-KLINK", "MOUSE_OVER_RADIX", ""), "Hexadecimal");
  EXPECT_EQ(IniFile(root_ + "config/jxw.ini").ReadString("ICD-KLINK", "TIMEOUT_MOUSE_OVER", ""), "False");
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  // Killed while the whole text is written (a file limit one byte short of it): the profile and
  // the project hold what they held before, and a profile that did not exist is not there. The
  // new text differs from the old one in two windows' settings (a watch more, a longer Eval
  // expression), which a save section by section would have left half written. (No breakpoint
  // is set: the child process must not talk to the unit.)
  s.RemoveAllBreakpoints();
  ASSERT_TRUE(s.SaveSessionTo(work_ + "prog.pjt"));
  form->Watches()->AddWatchExpression("counter + total");
  form->Eval()->ExpressionEdit()->setText("counter * 2 + total * 3 + counter * 4 + total * 5 + counter * 6 + total * 7 + "
                                          "counter * 8 + total * 9");
  auto save_profile = [&](const std::string& base) {
    ui_.save_answers.push_back(base);
    // Replacing an existing profile is asked first.
    if (std::filesystem::exists(base + ".dbg")) ui_.box_answers.push_back(BoxAnswer::kYes);
    form->Configure()->SaveProfile();
  };
  struct KillCase {
    const char* name;
    std::string file;                          // the file the save replaces
    std::function<void(const std::string&)> save;  // the save into a file of that kind
  };
  const std::vector<KillCase> cases = {
      {"profile", profile, [&](const std::string& file) { save_profile(file.substr(0, file.size() - 4)); }},
      {"new profile", root_ + "fresh.dbg",
       [&](const std::string& file) { save_profile(file.substr(0, file.size() - 4)); }},
      {"project", work_ + "prog.pjt", [&](const std::string& file) { ASSERT_TRUE(s.SaveSessionTo(file)); }},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool existed = std::filesystem::exists(c.file);
    const std::string before = existed ? test::ReadText(c.file) : std::string();
    // What the save writes, rehearsed on a copy.
    const std::string rehearsal = root_ + "rehearsal" + std::filesystem::path(c.file).extension().string();
    std::filesystem::remove(rehearsal);
    if (existed) std::filesystem::copy_file(c.file, rehearsal);
    c.save(rehearsal);
    const std::string after = test::ReadText(rehearsal);
    ASSERT_NE(after, before);
    profiles.Take();
    project.Take();
    const int status = SaveWithFileLimit(
        [&] {
          if (c.file == work_ + "prog.pjt") s.SaveSessionToProject();
          else c.save(c.file);
        },
        static_cast<rlim_t>(after.size() - 1));
    ui_.save_answers.clear();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_EQ(std::filesystem::exists(c.file), existed);
    if (existed) EXPECT_EQ(test::ReadText(c.file), before);
    EXPECT_TRUE(profiles.Take().empty());
    EXPECT_TRUE(project.Take().empty());
    // Not killed, the save is whole, in one replacement.
    if (c.file == work_ + "prog.pjt") s.SaveSessionToProject();
    else c.save(c.file);
    EXPECT_EQ(test::ReadText(c.file), after);
    Replacements& folder = c.file == work_ + "prog.pjt" ? project : profiles;
    EXPECT_EQ(folder.Take(), (std::map<std::string, int>{{std::filesystem::path(c.file).filename().string(), 1}}));
  }

  // Saves that fail name what was saved, the file and the system's cause.
  ui_.asked.clear();
  ui_.save_answers.push_back(root_ + "missing/p");
  form->Configure()->SaveProfileButton()->click();
  ui_.save_answers.push_back(root_ + "missing/s");
  form->Snapshots()->SaveProfile();
  const std::string project_base = work_ + "prog";
  std::filesystem::rename(project_base + ".pjt", root_ + "kept.pjt");
  std::filesystem::create_directory(project_base + ".pjt");
  s.SaveSessionToProject();
  std::filesystem::remove(project_base + ".pjt");
  std::filesystem::rename(root_ + "kept.pjt", project_base + ".pjt");
  const std::vector<std::pair<std::string, std::string>> boxes = {
      {"Debug Profile", "The debug profile " + root_ + "missing/p.dbg could not be saved: "},
      {"Snapshot Profile", "The snapshot profile " + root_ + "missing/s.sna could not be saved: "},
      {"Debug Session",
       "The debug windows' settings could not be saved in the project file " + project_base + ".pjt: "}};
  const std::vector<const char*> causes = {"No such file or directory", "No such file or directory", "Is a directory"};
  ASSERT_EQ(ui_.asked.size(), boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(ui_.asked[i].caption, boxes[i].first);
    EXPECT_EQ(ui_.asked[i].text.rfind(boxes[i].second, 0), 0u) << ui_.asked[i].text;
    EXPECT_NE(ui_.asked[i].text.find(causes[i]), std::string::npos) << ui_.asked[i].text;
    EXPECT_EQ(ui_.asked[i].icon, BoxIcon::kError);
  }
  ui_.asked.clear();

  // Disable writes the windows' settings into the project and their visibility into the settings
  // file, once each.
  form->Watches()->AddWatchExpression("total * 2");
  project.Take();
  settings.Take();
  form->Action("ActionDbgDisable")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !s.IsDebuggerLoaded(); }));
  EXPECT_EQ(project.Take(), (std::map<std::string, int>{{"prog.pjt", 1}}));
  EXPECT_EQ(settings.Take(), (std::map<std::string, int>{{"jxw.ini", 1}}));
  EXPECT_TRUE(IniFile(root_ + "config/jxw.ini").SectionExists("DebugVisibility"));
  EXPECT_EQ(IniFile(work_ + "prog.pjt").ReadInteger("debugwatch", "count", 0), 4);
  // File > Save All keeps the list of open files in the project: one write of it.
  ASSERT_GE(window_->Controller().DoOpenFile(work_ + "prog.lst", 'R'), 0);
  project.Take();
  window_->NamedAction("ActionFileSaveAll")->trigger();
  EXPECT_EQ(project.Take(), (std::map<std::string, int>{{"prog.pjt", 1}}));
  const std::vector<std::string> opened = ReadOpenedFiles(work_ + "prog.pjt");
  EXPECT_NE(std::find(opened.begin(), opened.end(), work_ + "prog.lst"), opened.end());
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  // A settings file that cannot be replaced: the options' and the snapshot choices' saves say so.
  const std::string settings_file = root_ + "config/jxw.ini";
  std::filesystem::rename(settings_file, root_ + "kept.ini");
  std::filesystem::create_directory(settings_file);
  ui_.asked.clear();
  for (int r = 0; r < configure->Grid()->rowCount(); ++r)
    if (configure->Grid()->item(r, 0) && configure->Grid()->item(r, 0)->text() == "Mouse over radix")
      configure->SetGridValue(r, "Binary");
  configure->ApplyButton()->click();
  form->KeepSnapshotSettings();
  std::filesystem::remove(settings_file);
  std::filesystem::rename(root_ + "kept.ini", settings_file);
  const std::vector<std::pair<std::string, std::string>> settings_boxes = {
      {"Debug Configure", "The debugger options could not be saved in the settings file " + settings_file + ": "},
      {"Settings", "The snapshot choices could not be saved in the settings file " + settings_file + ": "}};
  ASSERT_EQ(ui_.asked.size(), settings_boxes.size());
  for (size_t i = 0; i < settings_boxes.size(); ++i) {
    EXPECT_EQ(ui_.asked[i].caption, settings_boxes[i].first);
    EXPECT_EQ(ui_.asked[i].text.rfind(settings_boxes[i].second, 0), 0u) << ui_.asked[i].text;
    EXPECT_NE(ui_.asked[i].text.find("Is a directory"), std::string::npos) << ui_.asked[i].text;
  }
}

TEST_F(DebugRoadTest, TheMemoryWindowsShowTheTargetAndAnEditedByteReachesTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StartSession(kProgram));
  DebugForm* form = form_;
  DebugSession& s = form->Session();
  SourceEditor* editor = Editor(s.SourceFiles().at(0));
  ASSERT_NE(editor, nullptr);
  editor->on_gutter_double_click(kCounterLine);
  for (int k = 1; k <= 2; ++k) {
    form->Action("ActionDbgRun")->trigger();
    ASSERT_EQ(s.State(), dsReady) << (Errors().empty() ? "" : Errors().front());
  }
  ASSERT_EQ(Value("counter"), "1");
  const int counter = std::stoi(Value("&counter"));
  const int total = std::stoi(Value("&total"));

  // Brought into view while halted, the RAM window reads the target once.
  auto* ram = ShowDebugWindow<RamWindow>("TDebugFormRAM");
  ASSERT_NE(ram, nullptr);
  EXPECT_EQ(ram->RefreshCount(), 1);
  ASSERT_EQ(ram->Ram().HighestAddress(), 0xFFF);
  auto cell = [ram](int address) { return ram->Model()->data(ram->IndexOf(address), Qt::DisplayRole).toString(); };
  EXPECT_EQ(cell(counter), "01");
  EXPECT_EQ(cell(total), "01");
  EXPECT_EQ(cell(total + 1), "00");

  // Refresh pressed again while the RAM is still being read (the library lets the click through
  // while it waits) is dropped: no error, and the read under way shows the values.
  bool clicked_during_read = false;
  QTimer::singleShot(0, ram, [ram, &clicked_during_read] {
    clicked_during_read = true;
    ram->RefreshButton()->click();
  });
  ram->RefreshButton()->click();
  EXPECT_TRUE(clicked_during_read);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  EXPECT_TRUE(ram->ErrorLine()->isHidden());
  EXPECT_EQ(cell(counter), "01");
  EXPECT_EQ(s.State(), dsReady);

  // A byte typed into a cell goes to the target: the program counts on from it.
  ASSERT_TRUE(ram->Model()->flags(ram->IndexOf(counter)) & Qt::ItemIsEditable);
  ASSERT_TRUE(ram->Model()->setData(ram->IndexOf(counter), "3F", Qt::EditRole));
  EXPECT_EQ(Value("counter"), "63");
  form->Action("ActionDbgRun")->trigger();
  ASSERT_EQ(s.State(), dsReady);
  EXPECT_EQ(Value("counter"), "64");
  EXPECT_EQ(Value("total"), "65");
  QApplication::processEvents();
  EXPECT_EQ(cell(counter), "40");
  EXPECT_EQ(cell(total), "41");
  EXPECT_EQ(ram->Model()->data(ram->IndexOf(counter), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_EQ(ram->Model()->data(ram->IndexOf(total + 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
  // While the target runs no cell takes a byte.
  s.SetState(dsRunning);
  EXPECT_FALSE(ram->Model()->flags(ram->IndexOf(counter)) & Qt::ItemIsEditable);
  s.SetState(dsReady);
  ram->Table()->scrollTo(ram->IndexOf(counter));
  QApplication::processEvents();
  EXPECT_TRUE(form->grab().save(QString::fromStdString(shots_ + "jxw_debug_ram.png")));

  // The data EEPROM: 256 bytes on this part, a typed byte written and read back.
  auto* ee = ShowDebugWindow<EeDataWindow>("TDebugFormDataEE");
  ASSERT_NE(ee, nullptr);
  EXPECT_EQ(ee->RefreshCount(), 1);
  ASSERT_EQ(ee->EeData().EESize(), 256);
  EXPECT_TRUE(ee->EeData().CacheValid());
  ASSERT_TRUE(ee->Model()->setData(ee->IndexOf(5), "A5", Qt::EditRole));
  ee->RefreshButton()->click();
  EXPECT_EQ(ee->Model()->data(ee->IndexOf(5), Qt::DisplayRole).toString(), "A5");
  EXPECT_TRUE(form->grab().save(QString::fromStdString(shots_ + "jxw_debug_data_ee.png")));
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  // The ROM window: every word gpdasm decodes from the program's HEX file is on the row of its
  // address with the same value and instruction; the PC's row is yellow, the breakpoint's red.
  auto* rom = ShowDebugWindow<RomWindow>("TDebugFormROM");
  ASSERT_NE(rom, nullptr);
  if (jx::test::ToolOnPath("gpdasm")) {
    const jx::test::ToolRun dasm =
        jx::test::RunTool({"gpdasm", "-p", "p18f452", work_ + "prog.hex"}, root_ + "gpdasm.log");
    ASSERT_TRUE(dasm.ok) << dasm.output;
    std::istringstream lines(dasm.output);
    std::string line;
    int compared = 0;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string address, word, mnemonic;
      if (!(fields >> address >> word >> mnemonic) || address.back() != ':') continue;
      // Configuration bytes lie above the program memory the window shows.
      const int byte_address = std::stoi(address, nullptr, 16);
      if (byte_address >= 0x40000) continue;
      const int row = byte_address / 2;
      const std::string text = rom->Rom().RowText(row);
      for (char& c : mnemonic) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::istringstream ours(text.substr(text.find(':') + 1));
      std::string our_word, our_mnemonic;
      ours >> our_word >> our_mnemonic;
      EXPECT_EQ(our_word, word) << line << " | " << text;
      EXPECT_EQ(our_mnemonic, mnemonic) << line << " | " << text;
      ++compared;
    }
    EXPECT_GT(compared, 20);
  } else if (jx::test::InCi()) {
    ADD_FAILURE() << "gpdasm missing";
  }
  const int pc_row = rom->Rom().RowOfAddress(s.PC());
  EXPECT_EQ(rom->Model()->data(rom->Model()->index(pc_row), Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
  EXPECT_EQ(rom->Model()->data(rom->Model()->index(pc_row), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_EQ(rom->Model()->data(rom->Model()->index(0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
  EXPECT_TRUE(rom->List()->visualRect(rom->Model()->index(pc_row)).intersects(rom->List()->viewport()->rect()));
  EXPECT_TRUE(form->grab().save(QString::fromStdString(shots_ + "jxw_debug_rom.png")));
  // A double-click on the PC's row shows the breakpoint's source line.
  editor->setCursorPosition(0, 0);
  rom->ShowSourceOf(pc_row);
  int line_now = -1, col = -1;
  editor->getCursorPosition(&line_now, &col);
  EXPECT_EQ(line_now + 1, kCounterLine);

  // The Breaks window: a breakpoint added there at the caret's line halts the program on that
  // line, and the project keeps it from one debugging to the next.
  auto* breaks = ShowDebugWindow<BreaksWindow>("TDebugFormBreaks");
  ASSERT_NE(breaks, nullptr);
  ASSERT_EQ(breaks->List()->count(), 1);
  breaks->List()->setCurrentRow(0);
  breaks->DeleteButton()->click();
  EXPECT_EQ(breaks->List()->count(), 0);
  EXPECT_TRUE(s.Breakpoints().empty());
  editor->setCursorPosition(kCounterLine, 0);  // line 13, the call
  ASSERT_TRUE(breaks->AddButton()->isEnabled());
  breaks->AddButton()->click();
  ASSERT_EQ(breaks->List()->count(), 1);
  const QString entry = breaks->List()->item(0)->text();
  EXPECT_TRUE(entry.endsWith("prog.c:13")) << entry.toStdString();
  EXPECT_EQ(entry.left(7), QString("%1   ").arg(s.Breakpoints()[0].Address, 4, 16, QChar('0')).toUpper());
  EXPECT_EQ(editor->BreakpointLines(), std::set<int>{kCounterLine + 1});
  form->Action("ActionDbgRun")->trigger();
  ASSERT_EQ(s.State(), dsReady);
  EXPECT_EQ(editor->ExecutionLine(), kCounterLine + 1);
  EXPECT_EQ(Value("counter"), "65");
  EXPECT_TRUE(form->grab().save(QString::fromStdString(shots_ + "jxw_debug_breaks.png")));
  // Kept in the project: written there (which clears the list and the target's breakpoints)
  // and read back from it, it halts the program on the same line again.
  s.SaveSessionToProject();
  EXPECT_EQ(breaks->List()->count(), 0);
  {
    IniFile project(work_ + "prog.pjt");
    EXPECT_EQ(project.ReadInteger("debugbreak", "count", 0), 1);
    EXPECT_EQ(project.ReadInteger("debugbreak", "l1", 0), kCounterLine + 1);
  }
  s.LoadSessionFrom(work_ + "prog.pjt");
  ASSERT_EQ(breaks->List()->count(), 1);
  EXPECT_TRUE(breaks->List()->item(0)->text().endsWith("prog.c:13"));
  form->Action("ActionDbgRun")->trigger();
  ASSERT_EQ(s.State(), dsReady);
  EXPECT_EQ(editor->ExecutionLine(), kCounterLine + 1);
  EXPECT_EQ(Value("counter"), "66");
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  // The Stack window inside the called function: add called from main; a double-click on main's
  // line shows main's source.
  form->Action("ActionDbgStep")->trigger();
  ASSERT_EQ(s.State(), dsReady);
  ASSERT_EQ(editor->ExecutionLine(), 6);
  auto* stack = ShowDebugWindow<StackWindow>("TDebugFormStack");
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->RefreshCount(), 1);
  std::vector<std::string> chain;
  for (int i = 0; i < stack->List()->count(); ++i) chain.push_back(stack->List()->item(i)->text().toStdString());
  // The called function with the value it was given, then its caller.
  EXPECT_EQ(chain, (std::vector<std::string>{"ADD(66)", "MAIN()"}));
  const int main_row = 1;
  ASSERT_EQ(stack->List()->count(), 2);
  EXPECT_TRUE(form->grab().save(QString::fromStdString(shots_ + "jxw_debug_stack.png")));
  editor->setCursorPosition(0, 0);
  stack->ShowSourceOf(main_row);
  editor->getCursorPosition(&line_now, &col);
  EXPECT_GE(line_now + 1, 8);
  EXPECT_LE(line_now + 1, 9);

  // A unit that stops answering: the read is reported, and the session can still be ended.
  unit_.reset();
  form->ShowWindow(form->WindowDock("TDebugFormRAM"));
  ram->RefreshButton()->click();
  EXPECT_FALSE(Errors().empty());
  // The window says so above the values it still shows.
  EXPECT_FALSE(ram->ErrorLine()->isHidden());
  EXPECT_EQ(ram->ErrorLine()->text().toStdString(), Errors().back());
  EXPECT_FALSE(cell(counter).isEmpty());
  EXPECT_TRUE(form->grab().save(QString::fromStdString(shots_ + "jxw_debug_ram_no_answer.png")));
  form->Action("ActionDbgDisable")->trigger();
  EXPECT_TRUE(WaitFor([&] { return !s.IsDebuggerLoaded(); }));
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

// The Configure window's port box shows the port the settings remember exactly as it was stored
// (blanks around a device path, ';' and '#' in it, as the programmer may have kept it), and Apply
// writes it back unchanged.
TEST_F(DebugRoadTest, TheConfigurePortBoxKeepsTheRememberedPortAsStored) {
  ASSERT_NO_FATAL_FAILURE(StartSession(kProgram));
  ConfigureWindow* conf = window_->Debugger()->Configure();
  int row = -1;
  for (int r = 0; r < conf->Grid()->rowCount(); ++r)
    if (conf->Grid()->item(r, 0) && conf->Grid()->item(r, 0)->text() == "Port") row = r;
  ASSERT_GE(row, 0);
  const std::string stored = IniFile(root_ + "config/jxw.ini").ReadString("ICD-KLINK", "PORT", "");
  for (const std::string& port : {"  " + stored + "  ", stored + ";x #1", std::string("\\\\.\\COM12")}) {
    SCOPED_TRACE(port);
    ASSERT_TRUE(IniFile(root_ + "config/jxw.ini").WriteString("ICD-KLINK", "PORT", port));
    // Abort reads the options from the settings file again.
    conf->SetGridValue(0, "False");
    conf->Abort();
    EXPECT_EQ(conf->GridValues().at(static_cast<size_t>(row)), port);
    // Another option changed and applied: the port goes back to the settings file as it was.
    conf->SetGridValue(0, "False");
    conf->Apply();
    EXPECT_EQ(IniFile(root_ + "config/jxw.ini").ReadString("ICD-KLINK", "PORT", ""), port);
    EXPECT_EQ(conf->GridValues().at(static_cast<size_t>(row)), port);
  }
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

// The debugger's provisions, once Enable Debugger compiled them in for a program without
// "#device ICD=TRUE", stay in every later compile: Enable's recompile for the other debug file, and
// each F9 while the debugger is enabled (whose image the reload downloads).
TEST_F(DebugRoadTest, TheDebuggersProvisionsStayInEveryCompileAfterEnableAskedForThem) {
  StartUnit("PIC18F452");
  OpenWindow(unit_->Path());
  MainController& c = window_->Controller();
  ASSERT_TRUE(WriteFileAtomic(work_ + "prog.c", kProgram));
  ASSERT_EQ(c.DoOpenFile(work_ + "prog.c", 'R'), 0);
  QComboBox* box = window_->CompilerSelect();
  box->setCurrentIndex(box->findText("Microchip PIC18"));
  auto provisions = [&] {
    return test::ReadText(work_ + "prog.sym").find("\n    ICD Provisions: Yes") != std::string::npos;
  };
  auto compile = [&] {
    window_->NamedAction("ActionCompile")->trigger();
    return !c.LastCompileFailed();
  };
  // The questions asked since the last look, their first words each.
  size_t seen = 0;
  auto questions = [&] {
    std::vector<std::string> texts;
    for (; seen < ui_.asked.size(); ++seen) texts.push_back(ui_.asked[seen].text.substr(0, 30));
    return texts;
  };
  ASSERT_TRUE(compile());
  ASSERT_FALSE(provisions());
  DebugSession& s = form_->Session();

  // Enable: Yes to the question about the provisions.
  ui_.box_answers.push_back(BoxAnswer::kYes);
  EnableDebugger();
  ASSERT_EQ(s.State(), dsReady) << (Errors().empty() ? form_->StateText().toStdString() : Errors().front());
  EXPECT_EQ(questions(), std::vector<std::string>{"Your code does not have ICD mo"});
  EXPECT_TRUE(provisions());

  // F9 while the debugger is enabled, with and without the reload that follows a compile.
  ASSERT_TRUE(compile());
  EXPECT_TRUE(provisions()) << "F9 while enabled";
  ASSERT_NO_FATAL_FAILURE(ApplyOption("Compile Reload", "True"));
  ASSERT_TRUE(compile());
  ASSERT_TRUE(WaitFor([&] { return s.IsDebuggerLoaded() && s.State() == dsReady; }, 60000))
      << (Errors().empty() ? form_->StateText().toStdString() : Errors().front());
  EXPECT_TRUE(provisions()) << "F9 with the reload";
  EXPECT_TRUE(questions().empty());

  // The other debug file: Enable asks to compile for it, and only that.
  form_->Action("ActionDbgDisable")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !s.IsDebuggerLoaded(); }));
  c.SetDebugFileFormat(3);
  ui_.box_answers.push_back(BoxAnswer::kYes);
  EnableDebugger();
  ASSERT_EQ(s.State(), dsReady) << (Errors().empty() ? form_->StateText().toStdString() : Errors().front());
  EXPECT_EQ(questions(), std::vector<std::string>{"The project was compiled with "});
  EXPECT_TRUE(fs::exists(work_ + "prog.cod"));
  EXPECT_TRUE(provisions()) << "Enable's recompile for the debug file";
  // So the next Enable asks nothing.
  form_->Action("ActionDbgDisable")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !s.IsDebuggerLoaded(); }));
  EnableDebugger();
  ASSERT_EQ(s.State(), dsReady) << (Errors().empty() ? form_->StateText().toStdString() : Errors().front());
  EXPECT_TRUE(questions().empty());
  // Disabled, a compile is the program's own again.
  form_->Action("ActionDbgDisable")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !s.IsDebuggerLoaded(); }));
  ASSERT_TRUE(compile());
  EXPECT_FALSE(provisions());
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
  ASSERT_NO_FATAL_FAILURE(StartSession(kProgram));
  DebugForm* form = form_;
  const std::string unit_path = unit_->Path();
  // The unit goes away in the middle of a run: the library finds its link lost, the run ends
  // with its message and the form goes Not Ready, without waiting for the user to halt.
  QTimer::singleShot(1000, window_.get(), [this] { unit_.reset(); });
  // The tool bar's Halt button takes Run's place without moving the form's edge.
  const int width = form->width();
  QTimer::singleShot(500, window_.get(), [form, width] {
    EXPECT_EQ(form->StateText(), "Running");
    EXPECT_EQ(form->width(), width);
    EXPECT_TRUE(form->ToolButton("ActionDbgHalt")->isVisible());
    EXPECT_FALSE(form->ToolButton("ActionDbgRun")->isVisible());
  });
  // Only a run that went unnoticed is halted, late.
  bool halted_late = false;
  QObject test_scope;
  QTimer::singleShot(20000, &test_scope, [form, &halted_late] {
    if (form->Session().State() != dsRunning) return;
    halted_late = true;
    form->Action("ActionDbgHalt")->trigger();
  });
  form->Action("ActionDbgRun")->trigger();
  EXPECT_FALSE(halted_late) << "the lost link went unnoticed";
  EXPECT_EQ(form->Session().State(), dsNotReady);
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors().back().rfind("Could not run program: The connection to " + unit_path + " was lost", 0), 0u)
      << Errors().back();
  EXPECT_TRUE(form->Action("ActionDbgReset")->isEnabled());
  // The tool bar shows Run again, as unusable as the command in Not Ready; Reset is usable.
  QWidget* run_button = form->Tools()->widgetForAction(form->ToolButton("ActionDbgRun"));
  ASSERT_NE(run_button, nullptr);
  EXPECT_TRUE(form->ToolButton("ActionDbgRun")->isVisible());
  EXPECT_FALSE(form->Action("ActionDbgRun")->isEnabled());
  EXPECT_FALSE(run_button->isEnabled());
  EXPECT_TRUE(form->Tools()->widgetForAction(form->ToolButton("ActionDbgReset"))->isEnabled());
  // Disable still unloads at once.
  form->Action("ActionDbgDisable")->trigger();
  EXPECT_TRUE(WaitFor([&] { return !form->Session().IsDebuggerLoaded(); }));
}

// A program compiled with Object File "16 Bit HEX": with the COFF debug file the debugger loads
// the program from the COFF file and the ROM window reads the word-addressed HEX file the compile
// wrote, word for word as srecord reads it; with the .cod file (whose debugger loads the HEX file
// of the byte form) Enable Debugger says which HEX format it needs.
class DebugWordHexTest : public DebugRoadTest, public ::testing::WithParamInterface<int> {};

TEST_P(DebugWordHexTest, TheRomWindowReadsTheWordFormOrTheFormatTheDebuggerNeedsIsNamed) {
  if (!test::ToolOnPath("srec_cat")) JX_MISSING_TOOL() << "srec_cat is not installed";
  debug_format_ = GetParam();
  object_format_ = 1;
  ASSERT_NO_FATAL_FAILURE(StartUnit(part_));
  OpenWindow(unit_->Path());
  ASSERT_NO_FATAL_FAILURE(CompileProgram());
  const std::string hex = work_ + "prog.hex";
  const std::string text = test::ReadText(hex);
  ASSERT_NE(test::ReadText(work_ + "prog.sym").find("    INHX16:"), std::string::npos);
  EnableDebugger();
  DebugSession& s = form_->Session();
  if (debug_format_ == 3) {
    EXPECT_EQ(s.State(), dsNotReady);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "The debugger loads the program from " + hex +
                               " in the 8 Bit HEX format, but the compile wrote it as 16 Bit HEX. Choose "
                               "\"8 Bit HEX\" under Options > File Formats > Object File (or the COFF debug file) "
                               "and compile again.");
    return;
  }
  ASSERT_EQ(s.State(), dsReady) << (Errors().empty() ? form_->StateText().toStdString() : Errors().front());
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  // srecord's reading of the word form: the data records below the first 64K words, turned into
  // the byte form.
  std::string words;
  bool upper = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(":02000004", 0) == 0) upper = line != ":020000040000FA";
    else if (!upper && line.size() > 9 && line[0] == ':' && line.compare(7, 2, "00") == 0) words += line + "\n";
  }
  ASSERT_TRUE(WriteFileAtomic(root_ + "words.hex", words + ":00000001FF\n"));
  const test::ToolRun cat =
      test::RunTool({"srec_cat", root_ + "words.hex", "-Intel_Hexadecimal_16", "-o", root_ + "bytes.hex", "-Intel"},
                    root_ + "cat.log");
  ASSERT_EQ(cat.exit_code, 0) << cat.output;
  const std::optional<std::map<uint32_t, uint8_t>> read = test::HexBytes(test::ReadText(root_ + "bytes.hex"));
  ASSERT_TRUE(read);
  const std::map<uint32_t, uint8_t>& bytes = *read;
  ASSERT_GT(bytes.size(), 20u);
  const RomModel& rom = form_->Rom()->Rom();
  int compared = 0;
  for (const auto& [address, value] : bytes) {
    if (address % 2 != 0) continue;
    const int row = static_cast<int>(address / 2);
    ASSERT_TRUE(rom.Present(row)) << row;
    EXPECT_EQ(rom.Word(row), value | (bytes.count(address + 1) ? bytes.at(address + 1) << 8 : 0)) << row;
    ++compared;
  }
  EXPECT_GT(compared, 10);
  EXPECT_NE(rom.RowText(0).find("GOTO"), std::string::npos) << rom.RowText(0);
  // And the program runs to a breakpoint as from the byte form.
  ASSERT_GE(s.AddBreakpoint(s.SourceFiles().at(0), kCounterLine), 0);
  form_->Action("ActionDbgRun")->trigger();
  ASSERT_EQ(s.State(), dsReady);
  EXPECT_EQ(s.PC(), s.Breakpoints()[0].Address);
}

INSTANTIATE_TEST_SUITE_P(DebugFiles, DebugWordHexTest, ::testing::Values(4, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 4 ? "Coff" : "Cod");
                         });

}  // namespace
}  // namespace jx::ide
