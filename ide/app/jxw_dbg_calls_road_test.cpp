// The IDE's debugger, offscreen, on a program with a timer interrupt, a function called from main
// and from the interrupt, another one a call deeper, and a line printed on the debugger's stream,
// run in the simulated unit: breakpoints passed again and again (PIC18 software breakpoints with
// the COFF file, a 14-bit part's hardware breakpoint with the .cod file), the Stack page's callers
// and their arguments against the values the program computes, a halt inside the compiler's
// putchar (on the page and in a snapshot), Step Over across the printf line, and the pop-up's
// breakpoint entries after a compile reloads the target; breakpoints kept across a change of the
// break mode, and a walk through breakpoints set, hit, removed and stepped over on both cores
// with both debug files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/ini/jx_ini.h"
#include "common/testsupport/jx_golden.h"
#include "ide/app/jxw_dbg_road_fixture.h"
#include "ide/debugger/jxw_dbg_stack.h"
#include "ide/debugger/qt/jxw_dbg_breaklog_window.h"
#include "ide/debugger/qt/jxw_dbg_configure_window.h"
#include "ide/debugger/qt/jxw_dbg_eval_window.h"
#include "ide/debugger/qt/jxw_dbg_monitor_window.h"
#include "ide/debugger/qt/jxw_dbg_rom_window.h"
#include "ide/debugger/qt/jxw_dbg_snapshot_dialog.h"
#include "ide/debugger/qt/jxw_dbg_stack_window.h"

namespace jx::ide {
namespace {

// Line numbers of the program below.
constexpr int kDepth2Line = 11;   // return n + 1;        in depth2, called by bump
constexpr int kBumpLine = 14;     // bump_count++; ...     in bump, called by main and the interrupt
constexpr int kIsrLine = 19;      // ticks++;             in the interrupt
constexpr int kMainLine = 31;     // total += i;           in main
constexpr int kPrintfLine = 33;   // printf(...);          in main
constexpr int kLoopEndLine = 34;  // }                     the loop's branch back
constexpr int kLoopLine = 30;     // i = bump(i);          where the branch goes

// PRINT_ABOVE: main prints i on each pass once i is above it; the timer's prescaler is
// TIMER_DIVIDER (an interrupt every 256 instructions at 1: characters sent meanwhile come out
// garbled, as on the part itself).
std::string CallsProgram(bool pic18, int print_above = 100, int timer_divider = 1) {
  const std::string divider = "RTCC_DIV_" + std::to_string(timer_divider);
  return std::string(pic18 ? "#include <18F452.h>\n" : "#include <16F877A.h>\n") +  // 1
         "#device ICD=TRUE\n"
         "#fuses HS,NOWDT,NOLVP,DEBUG\n"
         "#use delay(clock=4000000)\n"
         "#use rs232(DEBUGGER)\n"  // 5
         "int8 arr[8];\n"
         "int8 i;\n"
         "int16 total;\n"
         "int8 ticks, bump_count;\n"
         "int8 depth2(int8 n) {\n"  // 10
         "   return n + 1;\n"
         "}\n"
         "int8 bump(int8 n) {\n"
         "   bump_count++; arr[n & 7] = n;\n"
         "   return depth2(n);\n"  // 15
         "}\n"
         "#int_timer0\n"
         "void timer0_isr(void) {\n"
         "   ticks++;\n"
         "   bump(ticks);\n"  // 20
         "}\n"
         "void main() {\n"
         "   total = 0;\n"
         "   i = 0;\n"
         "   ticks = 0;\n"  // 25
         + (pic18 ? "   setup_timer_0(RTCC_INTERNAL | " + divider + " | RTCC_8_BIT);\n"
                  : "   setup_timer_0(RTCC_INTERNAL | " + divider + ");\n") +
         "   enable_interrupts(INT_TIMER0);\n"
         "   enable_interrupts(GLOBAL);\n"
         "   while (1) {\n"
         "      i = bump(i);\n"  // 30
         "      total += i;\n"
         "      if (i > " + std::to_string(print_above) + ")\n"
         "         printf(\"i=%u\\r\\n\", i);\n"
         "   }\n"
         "}\n";
}

class DebugCallsTest : public DebugRoadFixture {
 protected:
  DebugCallsTest() : DebugRoadFixture("idedebugcalls", 300, QSize(1280, 860)) {}

  DebugSession& Session() { return form_->Session(); }

  std::string Value(const std::string& expression) {
    std::string value;
    EXPECT_TRUE(Session().EvaluateForHint(expression, value)) << expression;
    return value;
  }

  int ExecutionLine() {
    const std::string source = Session().SourceFiles().at(0);
    const int page = window_->Controller().FindFilePage(source);
    auto* editor = page < 0 ? nullptr : dynamic_cast<SourceEditor*>(window_->Controller().Pages().View(page));
    return editor ? editor->ExecutionLine() : -1;
  }

  std::vector<std::string> StackItems() {
    std::vector<std::string> items;
    for (int r = 0; r < stack_->List()->count(); ++r) items.push_back(stack_->List()->item(r)->text().toStdString());
    return items;
  }

  void Press(const char* action) {
    form_->Action(action)->trigger();
    ASSERT_EQ(Session().State(), dsReady) << (Errors().empty() ? form_->StateText().toStdString() : Errors().back());
  }

  // The Stack page's lines below a frame of bump or depth2: main's, or the interrupt's over the
  // main it interrupted (bump runs from main with interrupts held off).
  static bool CallersAre(const std::vector<std::string>& items, size_t from, bool from_isr) {
    const std::vector<std::string> callers =
        from_isr ? std::vector<std::string>{"TIMER0_ISR() Interrupt", "MAIN()"} : std::vector<std::string>{"MAIN()"};
    return items.size() == from + callers.size() && std::equal(callers.begin(), callers.end(), items.begin() + from);
  }

  // Presses Run RUNS times and checks each halt against the program: where it stopped, the
  // values there and the Stack page. Returns how often each kind of halt came.
  std::map<std::string, int> Walk(int runs) {
    std::map<std::string, int> seen;
    int passes = 0;
    for (int run = 0; run < runs; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      Press("ActionDbgRun");
      if (HasFatalFailure()) return seen;
      const int line = ExecutionLine();
      const std::vector<std::string> items = StackItems();
      const std::string i = Value("i"), ticks = Value("ticks");
      std::string joined;
      for (const std::string& item : items) joined += item + " | ";
      SCOPED_TRACE("line " + std::to_string(line) + ": " + joined);
      ShowsTheBreakpointsInstruction(line);
      if (line == kMainLine) {
        // main's k-th pass: i is k, total the sum of 1 .. k-1.
        ++passes;
        EXPECT_EQ(i, std::to_string(passes));
        EXPECT_EQ(Value("total"), std::to_string(passes * (passes - 1) / 2));
        EXPECT_EQ(items, std::vector<std::string>{"MAIN()"});
        ++seen["main"];
      } else if (line == kLoopEndLine) {
        // The same pass of main, on its way back to the loop's start.
        EXPECT_EQ(i, std::to_string(passes));
        EXPECT_EQ(items, std::vector<std::string>{"MAIN()"});
        ++seen["loop end"];
      } else if (line == kIsrLine) {
        EXPECT_EQ(items, (std::vector<std::string>{"TIMER0_ISR() Interrupt", "MAIN()"}));
        ++seen["interrupt"];
      } else if (line == kBumpLine || line == kDepth2Line) {
        // The argument is i when main called, ticks when the interrupt did.
        const bool deeper = line == kDepth2Line;
        if (items.size() < (deeper ? 3u : 2u)) {
          ADD_FAILURE() << "too few frames";
          continue;
        }
        const bool from_isr = CallersAre(items, deeper ? 2 : 1, true);
        EXPECT_TRUE(from_isr || CallersAre(items, deeper ? 2 : 1, false));
        const std::string n = from_isr ? ticks : i;
        if (deeper) EXPECT_EQ(items[0], "DEPTH2(" + n + ")");
        EXPECT_EQ(items[deeper ? 1 : 0], "BUMP(" + n + ")");
        const std::string kind = std::string(deeper ? "depth2" : "bump") + (from_isr ? " from the interrupt" : " from main");
        ++seen[kind];
        // The deepest stack, for a person to look at.
        if (deeper && from_isr && seen[kind] == 1) {
          QApplication::processEvents();
          EXPECT_TRUE(window_->grab().save(QString::fromStdString(shots_ + shot_name_ + ".png")));
        }
      } else {
        ADD_FAILURE() << "halted on line " << line;
      }
    }
    return seen;
  }

  // bump_count less the calls of bump main and the interrupt made (i and ticks), as a signed
  // byte: 0 where every call has counted itself and none is under way.
  int BumpsAhead() {
    const int ahead = (std::stoi(Value("bump_count")) - std::stoi(Value("i")) - std::stoi(Value("ticks"))) & 0xFF;
    return ahead >= 128 ? ahead - 256 : ahead;
  }

  // After a run halted on the breakpoint of source line LINE: everything that shows where the
  // program stands shows the breakpoint's own instruction as the one that runs next (its code
  // has not run): the PC, the status bar, the ROM window's mark (that row and no other), the
  // editor's execution mark.
  void ShowsTheBreakpointsInstruction(int line) {
    const std::vector<TBreakItem>& breaks = Session().Breakpoints();
    const auto hit = std::find_if(breaks.begin(), breaks.end(), [line](const TBreakItem& b) { return b.Line == line; });
    ASSERT_NE(hit, breaks.end()) << "no breakpoint on line " << line;
    EXPECT_EQ(Session().PC(), hit->Address);
    char pc[16];
    std::snprintf(pc, sizeof pc, "PC=%04X", static_cast<unsigned>(hit->Address));
    EXPECT_EQ(form_->PcText().toStdString(), pc);
    EXPECT_EQ(ExecutionLine(), line);
    RomWindow* rom = form_->Rom();
    const int row = rom->Rom().RowOfAddress(hit->Address);
    for (int r = std::max(row - 2, 0); r <= row + 2; ++r)
      EXPECT_EQ(rom->Model()->data(rom->Model()->index(r), Qt::BackgroundRole).value<QColor>() == QColor(Qt::yellow),
                r == row)
          << "ROM row " << r;
  }

  // Step Over on the printf line (reached once i passes 100): the whole line runs, calls and
  // interrupts included, and the halt is on the loop's end in main.
  void StepOverThePrintf() {
    DebugSession& s = Session();
    s.RemoveAllBreakpoints();
    ASSERT_GE(s.AddBreakpoint(s.SourceFiles().at(0), kPrintfLine), 0);
    Press("ActionDbgRun");
    ASSERT_EQ(ExecutionLine(), kPrintfLine);
    const std::string i = Value("i");
    EXPECT_EQ(i, "101");
    QElapsedTimer clock;
    clock.start();
    Press("ActionDbgStepOver");
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(ExecutionLine(), kLoopEndLine);
    EXPECT_EQ(Value("i"), i);
    EXPECT_EQ(StackItems(), std::vector<std::string>{"MAIN()"});
  }

  // Whether ADDRESS lies in the code the compiler puts at the interrupt vector (saving and
  // restoring the registers, finding the handler): in no function of the debug file, past the
  // reset code.
  bool InEntryCode(int32_t address) {
    char name[TAVWATCH_NAME_SIZE] = {}, expression[TAVWATCH_RETURN_EXPRESSION_SIZE] = {};
    uint32_t end = 0;
    if (Session().GetWatchProxy()->FindFunction(static_cast<uint32_t>(address), &end, name, expression) != TAVWATCH_OK)
      return false;
    return address >= 4 && end == 0;
  }

  // Halted in the interrupt's entry code (a breakpoint set in the list file on its first
  // instruction after the vector): the Stack page shows the handler's frame over the main it
  // interrupted, not code outside all functions.
  void HaltInTheEntryCode(bool pic18) {
    DebugSession& s = Session();
    const uint32_t entry = pic18 ? 0x18 : 0x05;
    ASSERT_TRUE(InEntryCode(static_cast<int32_t>(entry)));
    const int list_line = ListLineOf(s.ListFileName(), entry);
    ASSERT_GT(list_line, 0);
    s.RemoveAllBreakpoints();
    ASSERT_GE(s.AddBreakpoint(s.ListFileName(), list_line), 0);
    Press("ActionDbgRun");
    ASSERT_EQ(s.PC(), static_cast<int32_t>(entry));
    const std::vector<std::string> items = StackItems();
    std::string joined;
    for (const std::string& item : items) joined += item + " | ";
    EXPECT_TRUE(InterruptedMain(items, 0)) << joined;
    s.RemoveAllBreakpoints();
  }

  // The frames from FROM on are the interrupt's over the main it interrupted: the handler, what
  // main was in (nothing more, or the compiler's routines of the printf line), and MAIN().
  static bool InterruptedMain(const std::vector<std::string>& items, size_t from) {
    if (items.size() < from + 2 || items[from] != "TIMER0_ISR() Interrupt" || items.back() != "MAIN()") return false;
    for (size_t k = from + 1; k + 1 < items.size(); ++k)
      if (items[k].rfind('@', 0) != 0) return false;
    return true;
  }

  // The list-file line of ADDRESS in the list file LIST ("00F2:  ..." lines).
  static int ListLineOf(const std::string& list, uint32_t address) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%04X:", address);
    const std::string text = test::ReadText(list);
    int line = 1;
    for (size_t at = 0; at < text.size(); ++line) {
      const size_t end = text.find('\n', at);
      if (text.compare(at, 5, prefix) == 0) return line;
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return 0;
  }

  StackWindow* stack_ = nullptr;
  std::string shot_name_;
};

TEST_F(DebugCallsTest, Pic18SoftwareBreakpointsPassCallsAndTheInterruptAgainAndAgain) {
  library_settings_ = {{"MULTIPLE_BREAKPOINTS_ENABLED", "True"}};
  ASSERT_NO_FATAL_FAILURE(StartSession(CallsProgram(true)));
  DebugSession& s = Session();
  ASSERT_TRUE(s.Options().MultipleBreakpoints);
  const std::string source = s.SourceFiles().at(0);
  // The loop's end is a branch: the breakpoint there goes back where it was after the step that
  // leaves it, not one word before the branch's target.
  for (int line : {kDepth2Line, kBumpLine, kIsrLine, kMainLine, kLoopEndLine})
    ASSERT_GE(s.AddBreakpoint(source, line), 0) << line;
  stack_ = ShowDebugWindow<StackWindow>("TDebugFormStack");
  ASSERT_NE(stack_, nullptr);
  shot_name_ = "jxw_debug_stack_pic18";
  const std::map<std::string, int> seen = Walk(30);
  for (const char* kind : {"main", "loop end", "interrupt", "bump from main", "bump from the interrupt",
                           "depth2 from main", "depth2 from the interrupt"})
    EXPECT_GE(seen.count(kind) ? seen.at(kind) : 0, kind == std::string("main") || kind == std::string("loop end") ? 2 : 1)
        << kind;
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  // Run to Cursor from a halt on a software breakpoint starts at the breakpoint's instruction,
  // which the run executes: bump counts the call.
  s.RemoveAllBreakpoints();
  ASSERT_GE(s.AddBreakpoint(source, kBumpLine), 0);
  for (int run = 0; run < 20 && (run == 0 || StackItems().size() != 2); ++run)
    ASSERT_NO_FATAL_FAILURE(Press("ActionDbgRun"));
  ASSERT_EQ(StackItems().size(), 2u) << "no halt in bump called from main";
  ShowsTheBreakpointsInstruction(kBumpLine);
  EXPECT_EQ(BumpsAhead(), 0);
  const int32_t on_break = s.PC();
  const int source_page = window_->Controller().FindFilePage(source);
  auto* source_editor = dynamic_cast<SourceEditor*>(window_->Controller().Pages().View(source_page));
  ASSERT_NE(source_editor, nullptr);
  window_->Controller().Pages().SetActive(source_page);
  source_editor->setCursorPosition(kMainLine - 1, 0);
  Press("ActionDbgRunTo");
  EXPECT_EQ(s.StartPC(), on_break);
  EXPECT_EQ(ExecutionLine(), kMainLine);
  EXPECT_EQ(BumpsAhead(), 0);
  EXPECT_EQ(StackItems(), std::vector<std::string>{"MAIN()"});

  // Step Over on the printf line runs the whole line and stops on main's next line.
  ASSERT_NO_FATAL_FAILURE(StepOverThePrintf());

  // Halted inside the compiler's putchar (a breakpoint in the list file at its start), the Stack
  // page shows its argument, the character of the format, and its caller; so does a snapshot.
  uint32_t putchar_address = 0;
  ASSERT_EQ(s.GetWatchProxy()->GetFunctionAddr("@PUTCHAR_1_", &putchar_address), TAVWATCH_OK);
  const std::string list = s.ListFileName();
  const int list_line = ListLineOf(list, putchar_address);
  ASSERT_GT(list_line, 0);
  s.RemoveAllBreakpoints();
  ASSERT_GE(s.AddBreakpoint(list, list_line), 0);
  Press("ActionDbgRun");
  EXPECT_EQ(StackItems(), (std::vector<std::string>{"@PUTCHAR_1_(105)", "MAIN()"}));
  SnapshotDialog* snap = form_->Snapshots();
  SnapshotSettings settings;
  settings.status = settings.watches = settings.rompc = false;
  settings.stack = true;
  settings.where = kSnapOverwrite;
  settings.filename = root_ + "snap.txt";
  snap->Model().settings = settings;
  form_->run_snapshot_dialog = [](SnapshotDialog& dialog) {
    dialog.NowButton()->click();
    return dialog.result() == QDialog::Accepted;
  };
  form_->Action("ActionDbgSnapshot")->trigger();
  EXPECT_EQ(test::ReadText(root_ + "snap.txt"), "\n\n   Stack:\n   @PUTCHAR_1_(105)\n   MAIN()\n\n");

  // Return evaluates the Eval window's expression, typed where the window takes it: "Eval" is
  // its default button, and the result is no place to type into.
  EvalWindow* eval = form_->Eval();
  form_->ShowWindow(form_->WindowDock("TDebugFormEval"));
  const std::string twice = std::to_string(2 * std::stoi(Value("i")));
  for (QWidget* focus : {static_cast<QWidget*>(eval->ExpressionEdit()), static_cast<QWidget*>(eval->Result()),
                         static_cast<QWidget*>(eval->SideEffects())}) {
    eval->ExpressionEdit()->setText("i * 2");
    eval->Result()->clear();
    QTest::keyClicks(eval->Result(), "x");
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_EQ(eval->Result()->toPlainText().toStdString(), twice) << focus->objectName().toStdString();
  }
  EXPECT_EQ(eval->focusProxy(), eval->ExpressionEdit());
  EXPECT_EQ(form_->WindowDock("TDebugFormLog")->windowTitle().toStdString(), "Break Log");

  // A compile reloads the target; the pop-up offers its breakpoint entries again.
  window_->NamedAction("ActionCompile")->trigger();
  ASSERT_TRUE(WaitFor([&] { return s.State() == dsReady; }));
  window_->RefreshActionStates();
  EXPECT_TRUE(window_->NamedAction("AddBreakPoint")->isVisible());
  EXPECT_TRUE(window_->NamedAction("RemoveBreakPoint")->isVisible());
  const int page = window_->Controller().FindFilePage(source);
  auto* editor = dynamic_cast<SourceEditor*>(window_->Controller().Pages().View(page));
  ASSERT_NE(editor, nullptr);
  QMenu menu;
  ASSERT_TRUE(editor->on_context_menu);
  editor->on_context_menu(&menu);
  QStringList entries;
  for (QAction* a : menu.actions())
    if (a->isVisible()) entries << a->text();
  EXPECT_TRUE(entries.contains("Add Break Point") && entries.contains("Remove Break Point"))
      << entries.join(", ").toStdString();

  // The snapshot's choices are there at the next run of the IDE.
  form_->Session().StopDebugger(true, nullptr);
  WaitFor([&] { return !form_->Session().StopPending(); });
  window_->close();
  window_.reset();
  OpenWindow(unit_->Path());
  EXPECT_TRUE(form_->Snapshots()->Model().settings.stack);
  EXPECT_EQ(form_->Snapshots()->Model().settings.filename, root_ + "snap.txt");
  EXPECT_TRUE(form_->Snapshots()->Box("stack")->isChecked());
}

TEST_F(DebugCallsTest, Pic16HardwareBreakpointWithTheCodFileShowsCallersAndStepsOverThePrintf) {
  part_ = "PIC16F877A";
  compiler_ = "Microchip 14 bit";
  debug_format_ = 3;
  ASSERT_NO_FATAL_FAILURE(StartSession(CallsProgram(false)));
  DebugSession& s = Session();
  EXPECT_FALSE(s.Options().MultipleBreakpoints);
  // One hardware breakpoint, in the function two calls deep, reached from main and from the
  // interrupt.
  ASSERT_GE(s.AddBreakpoint(s.SourceFiles().at(0), kDepth2Line), 0);
  stack_ = ShowDebugWindow<StackWindow>("TDebugFormStack");
  ASSERT_NE(stack_, nullptr);
  shot_name_ = "jxw_debug_stack_pic16";
  const std::map<std::string, int> seen = Walk(10);
  EXPECT_GE(seen.count("depth2 from main") ? seen.at("depth2 from main") : 0, 1);
  EXPECT_GE(seen.count("depth2 from the interrupt") ? seen.at("depth2 from the interrupt") : 0, 1);
  ASSERT_NO_FATAL_FAILURE(StepOverThePrintf());
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  // The Configure page takes a port typed in besides those the library lists: it is written to
  // the settings file, and the next start connects through it.
  ConfigureWindow* configure = form_->Configure();
  int port_row = -1;
  for (int r = 0; r < configure->Grid()->rowCount(); ++r)
    if (configure->Grid()->item(r, 0) && configure->Grid()->item(r, 0)->text() == "Port") port_row = r;
  ASSERT_GE(port_row, 0);
  const std::string path = unit_->Path();
  for (const std::string& typed : {std::string("/dev/ttyUSB7"), path}) {
    // (Apply shows the grid anew.)
    auto* port = qobject_cast<QComboBox*>(configure->Grid()->cellWidget(port_row, 1));
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->isEditable());
    port->lineEdit()->clear();
    QTest::keyClicks(port->lineEdit(), QString::fromStdString(typed));
    EXPECT_TRUE(configure->ApplyButton()->isEnabled());
    configure->ApplyButton()->click();
    EXPECT_EQ(IniFile(root_ + "config/jxw.ini").ReadString("ICD-KLINK", "PORT", ""), typed);
  }
  EXPECT_EQ(configure->GridValues().at(static_cast<size_t>(port_row)), path);
  form_->Action("ActionDbgReset")->trigger();
  ASSERT_TRUE(WaitFor([&] { return s.State() == dsReady; })) << (Errors().empty() ? "" : Errors().back());
}

// Multiple Breakpoints switched on with a breakpoint set, Apply, Reset, more breakpoints added:
// every breakpoint the Breaks list holds halts the program.
TEST_F(DebugCallsTest, EveryListedBreakpointHaltsAfterMultipleBreakpointsAreSwitchedOn) {
  ASSERT_NO_FATAL_FAILURE(StartSession(CallsProgram(true)));
  DebugSession& s = Session();
  ASSERT_FALSE(s.Options().MultipleBreakpoints);
  const std::string source = s.SourceFiles().at(0);
  ASSERT_GE(s.AddBreakpoint(source, kMainLine), 0);
  ASSERT_NO_FATAL_FAILURE(ApplyOption("Multiple Breakpoints Enabled", "True"));
  ASSERT_TRUE(s.Options().MultipleBreakpoints);
  form_->Action("ActionDbgReset")->trigger();
  ASSERT_EQ(s.State(), dsReady) << (Errors().empty() ? "" : Errors().front());
  for (int line : {kIsrLine, kDepth2Line})
    if (s.FindBreakpoint(source, line) < 0) ASSERT_GE(s.AddBreakpoint(source, line), 0) << line;
  stack_ = ShowDebugWindow<StackWindow>("TDebugFormStack");
  ASSERT_NE(stack_, nullptr);
  std::map<int, int> hits;
  for (int run = 0; run < 16; ++run) {
    Press("ActionDbgRun");
    const int line = ExecutionLine();
    ShowsTheBreakpointsInstruction(line);
    ++hits[line];
  }
  for (const TBreakItem& item : s.Breakpoints()) EXPECT_GE(hits[item.Line], 1) << "line " << item.Line << " never halted";
  EXPECT_GE(s.Breakpoints().size(), 2u);
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  // Another option edited and aborted: the stored values come back, the PIC18's Multiple
  // Breakpoints among them (an editable True still; it turned into the read-only False of the
  // list's defaults, and its change deleted every breakpoint).
  const size_t listed = s.Breakpoints().size();
  ConfigureWindow* configure = form_->Configure();
  configure->SetGridValue(1, "False");
  ASSERT_TRUE(configure->AbortButton()->isEnabled());
  configure->AbortButton()->click();
  EXPECT_EQ(configure->GridValues().at(1), "True");
  EXPECT_TRUE(s.Options().MultipleBreakpoints);
  bool found = false;
  for (const OptionRow& row : s.Options().Rows()) {
    if (row.caption != "Multiple Breakpoints Enabled") continue;
    found = true;
    EXPECT_FALSE(row.read_only);
    EXPECT_EQ(row.value, "True");
  }
  EXPECT_TRUE(found);
  ASSERT_EQ(s.Breakpoints().size(), listed);
  // And they still halt the program (without them the run would not end).
  Press("ActionDbgRun");
  EXPECT_EQ(s.State(), dsReady);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// A walk as a user takes it, on both cores with both debug files: breakpoints in main, in the
// nested calls and in the interrupt, runs until a halt in bump called from the interrupt, the
// breakpoints there removed, a run to main, Step Over across the printf line, breakpoints added
// and removed again. Every halt shows what the program holds: main's total is the sum of the
// i's before (the program never starts again), callers and arguments on the Stack page are the
// real ones (an interrupt frame only while halted in the interrupt, nothing below MAIN()), and
// no step or breakpoint ends in an error box.
struct WalkCase {
  const char* name;
  bool pic18;
  int debug_format;
};

class DebugWalkTest : public DebugCallsTest, public ::testing::WithParamInterface<WalkCase> {
 protected:
  // The kind of the halt that Run or a step left, checked against the program; empty after a
  // failure.
  std::string CheckHalt() {
    const int line = ExecutionLine();
    const std::vector<std::string> items = StackItems();
    std::string joined;
    for (const std::string& item : items) joined += item + " | ";
    SCOPED_TRACE("line " + std::to_string(line) + ": " + joined);
    const std::vector<std::string> main_only{"MAIN()"};
    const int i = std::stoi(Value("i"));
    if (line == kMainLine) {
      // i is the pass's number, total the sum of the numbers before it; i only grows. Every call
      // of bump has counted itself: main's i calls and the interrupt's ticks.
      EXPECT_EQ(std::stoi(Value("total")), i * (i - 1) / 2);
      EXPECT_EQ(BumpsAhead(), 0);
      EXPECT_GT(i, last_i_) << "the program started again";
      last_i_ = i;
      EXPECT_EQ(items, main_only);
      return "main";
    }
    if (line == kLoopEndLine || line == kLoopLine || line == kPrintfLine || line == kPrintfLine - 1) {
      EXPECT_GE(i, last_i_);
      EXPECT_EQ(items, main_only);
      return "main path";
    }
    if (line == kIsrLine) {
      EXPECT_TRUE(InterruptedMain(items, 0)) << joined;
      return "interrupt";
    }
    if (line == kBumpLine || line == kDepth2Line) {
      const bool deeper = line == kDepth2Line;
      if (items.size() < (deeper ? 3u : 2u)) {
        ADD_FAILURE() << "too few frames";
        return {};
      }
      const bool from_isr = InterruptedMain(items, deeper ? 2 : 1);
      EXPECT_TRUE(from_isr || CallersAre(items, deeper ? 2 : 1, false)) << joined;
      const std::string n = from_isr ? Value("ticks") : std::to_string(i);
      if (deeper) EXPECT_EQ(items[0], "DEPTH2(" + n + ")");
      EXPECT_EQ(items[deeper ? 1 : 0], "BUMP(" + n + ")");
      if (!from_isr) EXPECT_GE(i, last_i_);
      // On bump's line its count has not run yet; in depth2 it has.
      if (!from_isr) EXPECT_EQ(BumpsAhead(), deeper ? 1 : 0);
      return std::string(deeper ? "depth2" : "bump") + (from_isr ? " from the interrupt" : " from main");
    }
    ADD_FAILURE() << "halted on line " << line;
    return {};
  }

  // A halt after a single step, on whatever line it ended: the Stack page shows the function of
  // that line called from where it was, each frame once, and bump_count holds the calls made.
  // BumpsAhead is 0 in main but on the call's line (where bump may have returned before i
  // takes its value: 1); in bump before its count (on its first two lines) 0 when main called,
  // and -1 or 0 when the interrupt did (it counts ticks first; main may be ahead as in the call
  // line); after it 1 from main, 0 or 1 from the interrupt; in the interrupt -1 to 1. Returns
  // the function of the line ("main", "interrupt", "bump", "depth2"), empty after a failure.
  std::string CheckStep() {
    const int line = ExecutionLine();
    const std::vector<std::string> items = StackItems();
    std::string joined;
    for (const std::string& item : items) joined += item + " | ";
    SCOPED_TRACE("step to line " + std::to_string(line) + ": " + joined);
    const int ahead = BumpsAhead();
    const std::vector<std::string> main_only{"MAIN()"};
    if (InEntryCode(Session().PC())) {
      // The compiler's interrupt entry or exit, in no function (its code may carry the first
      // line): the handler's frame over the main it interrupted.
      EXPECT_TRUE(InterruptedMain(items, 0)) << joined;
      EXPECT_TRUE(ahead >= -1 && ahead <= 1) << ahead;
      return "interrupt entry";
    }
    if (line >= 22 && line <= 35) {
      EXPECT_EQ(items, main_only);
      if (line == kLoopLine) EXPECT_TRUE(ahead == 0 || ahead == 1) << ahead;
      else EXPECT_EQ(ahead, 0);
      if (line == kMainLine) {
        const int i = std::stoi(Value("i"));
        EXPECT_EQ(std::stoi(Value("total")), i * (i - 1) / 2);
      }
      return "main";
    }
    if (line >= 17 && line <= 21) {
      EXPECT_TRUE(InterruptedMain(items, 0)) << joined;
      EXPECT_TRUE(ahead >= -1 && ahead <= 1) << ahead;
      return "interrupt";
    }
    if (line >= 10 && line <= 16) {
      const bool deeper = line <= 12;
      const size_t callers = deeper ? 2 : 1;
      if (items.size() < callers + 1) {
        ADD_FAILURE() << "too few frames";
        return {};
      }
      const bool from_isr = InterruptedMain(items, callers);
      EXPECT_TRUE(from_isr || CallersAre(items, callers, false)) << joined;
      const std::string n = from_isr ? Value("ticks") : Value("i");
      if (deeper) EXPECT_EQ(items[0].rfind("DEPTH2(", 0), 0u) << joined;
      EXPECT_EQ(items[callers - 1].rfind("BUMP(", 0), 0u) << joined;
      // The arguments, once the function has taken them.
      if (line == kDepth2Line) EXPECT_EQ(items[0], "DEPTH2(" + n + ")");
      if (line == kBumpLine || line == kBumpLine + 1) EXPECT_EQ(items[callers - 1], "BUMP(" + n + ")");
      const bool counted = line != 13 && line != kBumpLine;
      if (!from_isr) EXPECT_EQ(ahead, counted ? 1 : 0);
      else if (counted) EXPECT_TRUE(ahead == 0 || ahead == 1) << ahead;
      else EXPECT_TRUE(ahead == -1 || ahead == 0) << ahead;
      return deeper ? "depth2" : "bump";
    }
    ADD_FAILURE() << "stepped to line " << line;
    return {};
  }

  // Single Steps until one ends in a halt for which DONE is true (each halt checked); false when
  // none did in STEPS steps.
  bool StepUntil(const std::function<bool(const std::string& function, int line)>& done, int steps) {
    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      Press("ActionDbgStep");
      if (HasFatalFailure()) return false;
      const std::string function = CheckStep();
      if (function.empty() || HasFailure()) return false;
      if (done(function, ExecutionLine())) return true;
    }
    return false;
  }

  std::string RunAndCheck() {
    Press("ActionDbgRun");
    if (HasFatalFailure()) return {};
    ShowsTheBreakpointsInstruction(ExecutionLine());
    return CheckHalt();
  }

  void SetAt(int line) { ASSERT_GE(Session().AddBreakpoint(Session().SourceFiles().at(0), line), 0) << line; }
  void RemoveAt(int line) {
    const int index = Session().FindBreakpoint(Session().SourceFiles().at(0), line);
    ASSERT_GE(index, 0) << line;
    ASSERT_TRUE(Session().RemoveBreakpoint(index)) << line;
  }
  // Runs until a halt of KIND; false when none came in RUNS runs.
  bool RunUntil(const std::string& kind, int runs) {
    for (int run = 0; run < runs; ++run) {
      SCOPED_TRACE("run " + std::to_string(run) + " for " + kind);
      if (RunAndCheck() == kind) return true;
      if (HasFatalFailure()) return false;
    }
    return false;
  }

  int last_i_ = 0;
};

TEST_P(DebugWalkTest, BreakpointsStepsAndRemovalsKeepTheProgramsValuesAndStack) {
  const WalkCase& c = GetParam();
  if (c.pic18) {
    library_settings_ = {{"MULTIPLE_BREAKPOINTS_ENABLED", "True"}};
  } else {
    part_ = "PIC16F877A";
    compiler_ = "Microchip 14 bit";
  }
  debug_format_ = c.debug_format;
  ASSERT_NO_FATAL_FAILURE(StartSession(CallsProgram(c.pic18, 0, 64)));
  DebugSession& s = Session();
  ASSERT_EQ(s.Options().MultipleBreakpoints, c.pic18);
  stack_ = ShowDebugWindow<StackWindow>("TDebugFormStack");
  ASSERT_NE(stack_, nullptr);

  // To bump called from the interrupt; then its breakpoint (and the handler's) goes, and the
  // next run halts in main. A hardware breakpoint is one: main's comes in its place.
  if (c.pic18) {
    for (int line : {kBumpLine, kIsrLine, kMainLine}) ASSERT_NO_FATAL_FAILURE(SetAt(line));
  } else {
    ASSERT_NO_FATAL_FAILURE(SetAt(kBumpLine));
  }
  ASSERT_TRUE(RunUntil("bump from the interrupt", 30));
  ASSERT_NO_FATAL_FAILURE(RemoveAt(kBumpLine));
  if (c.pic18) ASSERT_NO_FATAL_FAILURE(RemoveAt(kIsrLine));
  else ASSERT_NO_FATAL_FAILURE(SetAt(kMainLine));
  ASSERT_EQ(RunAndCheck(), "main");
  const int k = last_i_;

  // Step Over to the printf line and across it: the line is printed, the program is where it
  // was, one line on.
  for (int step = 0; step < 3 && ExecutionLine() != kPrintfLine; ++step) Press("ActionDbgStepOver");
  ASSERT_EQ(ExecutionLine(), kPrintfLine);
  EXPECT_EQ(CheckHalt(), "main path");
  Press("ActionDbgStepOver");
  EXPECT_EQ(ExecutionLine(), kLoopEndLine);
  EXPECT_EQ(CheckHalt(), "main path");
  EXPECT_EQ(Value("i"), std::to_string(k));
  const std::vector<std::string> lines = form_->Monitor()->Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "i=" + std::to_string(k)), lines.end())
      << form_->Monitor()->Terminal()->toPlainText().toStdString();
  Press("ActionDbgStepOver");
  CheckHalt();
  ASSERT_EQ(RunAndCheck(), "main");
  EXPECT_EQ(last_i_, k + 1);

  // Breakpoints in the nested calls and the interrupt again, passed a few times; then removed
  // while the target stands on one of them.
  std::map<std::string, int> seen;
  if (c.pic18) {
    for (int line : {kDepth2Line, kBumpLine, kIsrLine}) ASSERT_NO_FATAL_FAILURE(SetAt(line));
    for (int run = 0; run < 14; ++run) ++seen[RunAndCheck()];
    ASSERT_TRUE(RunUntil("depth2 from the interrupt", 30));
    for (int line : {kDepth2Line, kBumpLine, kIsrLine}) ASSERT_NO_FATAL_FAILURE(RemoveAt(line));
  } else {
    ASSERT_NO_FATAL_FAILURE(RemoveAt(kMainLine));
    ASSERT_NO_FATAL_FAILURE(SetAt(kDepth2Line));
    for (int run = 0; run < 10; ++run) ++seen[RunAndCheck()];
    ASSERT_TRUE(RunUntil("depth2 from the interrupt", 30));
    ASSERT_NO_FATAL_FAILURE(RemoveAt(kDepth2Line));
    ASSERT_NO_FATAL_FAILURE(SetAt(kMainLine));
  }
  EXPECT_GE(seen["depth2 from main"] + seen["depth2 from the interrupt"], 2);
  // On to main from the interrupt: the program went on from where it stood.
  const int before = last_i_;
  ASSERT_EQ(RunAndCheck(), "main");
  EXPECT_GE(last_i_, before + 1);
  ASSERT_EQ(RunAndCheck(), "main");
  // Into the interrupt's entry code, and on to main again.
  ASSERT_NO_FATAL_FAILURE(HaltInTheEntryCode(c.pic18));
  ASSERT_NO_FATAL_FAILURE(SetAt(kMainLine));
  ASSERT_EQ(RunAndCheck(), "main");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// Single Steps from breakpoints that were hit, removed and set again: from a halt in the
// interrupt into bump, onto its breakpoint and over it, through depth2 and back to main; then
// from bump's breakpoint hit from main, removed, one step, set again, and the steps round the
// loop onto it and over it. Each step runs the program's own instructions: every call of bump
// counts itself (bump_count is main's calls and the interrupt's at every halt in main), and the
// Stack page shows each frame once, from start to end.
TEST_P(DebugWalkTest, StepsFromBreakpointsHitRemovedAndSetAgainKeepTheProgramsValuesAndStack) {
  const WalkCase& c = GetParam();
  if (c.pic18) {
    library_settings_ = {{"MULTIPLE_BREAKPOINTS_ENABLED", "True"}};
  } else {
    part_ = "PIC16F877A";
    compiler_ = "Microchip 14 bit";
  }
  debug_format_ = c.debug_format;
  // (An interrupt every 512 instructions: a few passes of main's loop.)
  ASSERT_NO_FATAL_FAILURE(StartSession(CallsProgram(c.pic18, 200, 2)));
  DebugSession& s = Session();
  ASSERT_EQ(s.Options().MultipleBreakpoints, c.pic18);
  stack_ = ShowDebugWindow<StackWindow>("TDebugFormStack");
  ASSERT_NE(stack_, nullptr);

  // Breakpoints on bump's count and in the interrupt (a hardware breakpoint is one: the
  // interrupt's), run until the interrupt halts, then Single Step on: into bump, across its
  // breakpoint, and on until the program is back in main.
  if (c.pic18) ASSERT_NO_FATAL_FAILURE(SetAt(kBumpLine));
  ASSERT_NO_FATAL_FAILURE(SetAt(kIsrLine));
  ASSERT_TRUE(RunUntil("interrupt", 60));
  bool in_bump = false;
  ASSERT_TRUE(StepUntil(
      [&](const std::string& function, int line) {
        if (function == "bump" && line == kBumpLine) in_bump = true;
        return in_bump && function == "main";
      },
      40));
  ASSERT_NO_FATAL_FAILURE(RemoveAt(kIsrLine));

  // Bump's breakpoint, hit from main, removed; one step; set again; the steps go round the loop
  // onto it and over it.
  if (!c.pic18) ASSERT_NO_FATAL_FAILURE(SetAt(kBumpLine));
  ASSERT_TRUE(RunUntil("bump from main", 10));
  ASSERT_NO_FATAL_FAILURE(RemoveAt(kBumpLine));
  Press("ActionDbgStep");
  ASSERT_EQ(CheckStep(), "bump");
  ASSERT_NO_FATAL_FAILURE(SetAt(kBumpLine));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    bool left = false;
    ASSERT_TRUE(StepUntil(
        [&](const std::string& function, int line) {
          left = left || function == "main";
          return left && function == "bump" && line == kBumpLine;
        },
        60));
    // Over the count: the call has counted itself.
    ASSERT_TRUE(StepUntil([](const std::string&, int line) { return line != kBumpLine; }, 3));
  }

  // The runs on: every halt in main finds the calls counted.
  ASSERT_NO_FATAL_FAILURE(RemoveAt(kBumpLine));
  ASSERT_NO_FATAL_FAILURE(SetAt(kMainLine));
  for (int run = 0; run < 3; ++run) ASSERT_EQ(RunAndCheck(), "main") << run;
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// Halt pressed while the Break Log's loop goes on from its breakpoint in the timer interrupt (the
// target halts there again and again, the log writes its line and the run goes on): the halt
// often meets the target's own halt on the breakpoint. Wherever it lands the session stays
// Ready, the program's counts are the program's (each call of bump counted once: the next run
// skipped the breakpoint's ticks++, one count more per halt, or the run failed with "No response
// from the ICD"), every log line holds values the program had there, and a run on to main finds
// every call counted.
TEST_P(DebugWalkTest, HaltsDuringTheBreakLogsLoopLeaveTheProgramsValues) {
  const WalkCase& c = GetParam();
  if (c.pic18) {
    library_settings_ = {{"MULTIPLE_BREAKPOINTS_ENABLED", "True"}};
  } else {
    part_ = "PIC16F877A";
    compiler_ = "Microchip 14 bit";
  }
  debug_format_ = c.debug_format;
  ASSERT_NO_FATAL_FAILURE(StartSession(CallsProgram(c.pic18, 200, 2)));
  stack_ = ShowDebugWindow<StackWindow>("TDebugFormStack");
  ASSERT_NE(stack_, nullptr);
  ASSERT_NO_FATAL_FAILURE(SetAt(kIsrLine));
  BreakLogWindow* log = form_->BreakLog();
  log->LogOn()->setChecked(true);
  log->Expressions()->setText("i;ticks;bump_count");
  size_t lines_seen = 0;
  for (int cycle = 0; cycle < 6; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    // Each halt lands elsewhere, after at least one pass more was logged.
    const std::vector<std::string>& logged = log->Model().results;
    HaltWhen([&] { return logged.size() > lines_seen; }, 1500 + 300 * cycle);
    ASSERT_NO_FATAL_FAILURE(Press("ActionDbgRun"));
    // Wherever the halt landed, main and the interrupt are at most one count apart.
    const int ahead = BumpsAhead();
    EXPECT_TRUE(ahead >= -1 && ahead <= 1) << ahead;
    // At each pass of the breakpoint (ticks++ not run yet) bump_count is main's calls and the
    // interrupt's, or one more while main's call has counted itself and not returned.
    const std::vector<std::string>& lines = log->Model().results;
    EXPECT_GT(lines.size(), lines_seen);
    for (; lines_seen < lines.size(); ++lines_seen) {
      unsigned i = 0, ticks = 0, bumps = 0;
      ASSERT_EQ(std::sscanf(lines[lines_seen].c_str(), "%u\t%u\t%u", &i, &ticks, &bumps), 3) << lines[lines_seen];
      const unsigned pass_ahead = (bumps - i - ticks) & 0xFF;
      EXPECT_TRUE(pass_ahead == 0 || pass_ahead == 1) << lines[lines_seen];
    }
  }
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  // Logged off and on to main: every call counted, exactly.
  log->LogOn()->setChecked(false);
  ASSERT_NO_FATAL_FAILURE(RemoveAt(kIsrLine));
  ASSERT_NO_FATAL_FAILURE(SetAt(kMainLine));
  for (int run = 0; run < 2; ++run) ASSERT_EQ(RunAndCheck(), "main") << run;
}

// A breakpoint on a call through a function pointer halts on that line in main, before the call
// (it halted inside @GOTOPTR, the Stack page showing @GOTOPTR()); one on the body of an unbraced
// while whose test is false never halts (the test and the entry jump stood under the body's
// line). Both cores, with the debug file each writes by default.
constexpr int kPointerCallLine = 14;  // b = fp(a);
constexpr int kUnbracedBodyLine = 16;  // c -= 3;  never runs

std::string LinesProgram(bool pic18) {
  return std::string(pic18 ? "#include <18F452.h>\n" : "#include <16F877A.h>\n") +  // 1
         "#device ICD=TRUE\n"
         "#fuses HS,NOWDT,NOLVP,DEBUG\n"
         "#use delay(clock=4000000)\n"
         "int8 a, b, c, ran, spin;\n"  // 5
         "int8 twice(int8 n) {\n"
         "   return n + n;\n"
         "}\n"
         "int8 (*fp)(int8);\n"
         "void main() {\n"  // 10
         "   a = 3;\n"
         "   c = 5;\n"
         "   fp = twice;\n"
         "   b = fp(a);\n"
         "   while (c > 10)\n"  // 15
         "      c -= 3;\n"
         "   ran = 1;\n"
         "   while (1) { spin++; }\n"
         "}\n";
}

class DebugLinesTest : public DebugWalkTest {};

TEST_P(DebugLinesTest, APointerCallAndAnUnbracedLoopBodyHaltOnTheirOwnLines) {
  const WalkCase& c = GetParam();
  if (!c.pic18) {
    part_ = "PIC16F877A";
    compiler_ = "Microchip 14 bit";
  }
  debug_format_ = c.debug_format;
  ASSERT_NO_FATAL_FAILURE(StartSession(LinesProgram(c.pic18)));
  stack_ = ShowDebugWindow<StackWindow>("TDebugFormStack");
  ASSERT_NE(stack_, nullptr);

  ASSERT_NO_FATAL_FAILURE(SetAt(kPointerCallLine));
  Press("ActionDbgRun");
  EXPECT_EQ(ExecutionLine(), kPointerCallLine);
  EXPECT_EQ(StackItems(), std::vector<std::string>{"MAIN()"});
  EXPECT_EQ(Value("a"), "3");
  EXPECT_EQ(Value("b"), "0");  // the call has not run
  ASSERT_NO_FATAL_FAILURE(RemoveAt(kPointerCallLine));

  // The body's breakpoint is passed by: the run goes on into the last loop, halted there.
  ASSERT_NO_FATAL_FAILURE(SetAt(kUnbracedBodyLine));
  HaltWhen([] { return true; }, 2000);
  Press("ActionDbgRun");
  EXPECT_NE(ExecutionLine(), kUnbracedBodyLine);
  EXPECT_EQ(Value("b"), "6");
  EXPECT_EQ(Value("c"), "5");
  EXPECT_EQ(Value("ran"), "1");
  ASSERT_NO_FATAL_FAILURE(RemoveAt(kUnbracedBodyLine));
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

INSTANTIATE_TEST_SUITE_P(CoresAndDebugFiles, DebugLinesTest,
                         ::testing::Values(WalkCase{"Pic18Coff", true, 4}, WalkCase{"Pic16Cod", false, 3}),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(CoresAndDebugFiles, DebugWalkTest,
                         ::testing::Values(WalkCase{"Pic18Coff", true, 4}, WalkCase{"Pic18Cod", true, 3},
                                           WalkCase{"Pic16Cod", false, 3}, WalkCase{"Pic16Coff", false, 4}),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx::ide
