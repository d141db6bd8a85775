// The debug windows in the IDE, offscreen, against the simulated unit running programs our
// compiler built: the Watches window with each display format, the watch dialog and Eval with a
// side effect written back, the Peripherals report beside the target's registers, a Break Log
// that logs at one breakpoint while the run goes on, a snapshot file with every section, the
// RTOS Tasks window of an RTOS program, and a screenshot of each window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/app/jxw_dbg_road_fixture.h"
#include "ide/debugger/jxw_dbg_ram.h"
#include "ide/debugger/qt/jxw_dbg_breaklog_window.h"
#include "ide/debugger/qt/jxw_dbg_breaks_window.h"
#include "ide/debugger/qt/jxw_dbg_configure_window.h"
#include "ide/debugger/qt/jxw_dbg_eedata_window.h"
#include "ide/debugger/qt/jxw_dbg_rom_window.h"
#include "ide/debugger/qt/jxw_dbg_snapshot_dialog.h"
#include "ide/app/jxw_main_window.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWindowsProgram =
    "#device PIC18F452\n"
    "#fuses HS,NOWDT,NOLVP,DEBUG\n"
    "unsigned int8 counter;\n"
    "unsigned int16 total;\n"
    "char letter;\n"
    "char text[6];\n"
    "float ratio;\n"
    "void add(unsigned int8 n) {\n"
    "   total += n;\n"
    "}\n"
    "void main() {\n"
    "   counter = 0;\n"
    "   total = 0;\n"
    "   letter = 'K';\n"
    "   text[0] = 'h'; text[1] = 'e'; text[2] = 'l'; text[3] = 'l'; text[4] = 'o'; text[5] = 0;\n"
    "   ratio = 2.75;\n"
    "   while (1) {\n"
    "      counter++;\n"  // line 18
    "      add(counter);\n"
    "   }\n"
    "}\n";
constexpr int kWindowsCounterLine = 18;

constexpr const char* kRtosProgram =
    "#include <18F452.h>\n"
    "#fuses HS,NOWDT,NOLVP,DEBUG\n"
    "#use delay(clock=4000000)\n"
    "#use rtos(timer=2, minor_cycle=1ms)\n"
    "unsigned int8 n, m;\n"
    "#task(rate=2ms, max=100us)\n"
    "void first(void) {\n"
    "  n++;\n"
    "}\n"
    "#task(rate=1ms, max=100us)\n"
    "void second(void) {\n"
    "  m++;\n"  // line 12
    "}\n"
    "void main() {\n"
    "  rtos_run();\n"
    "}\n";

// A program that writes to the debugger's stream, built in ICD mode: the stream is the serial
// line on pin B3 that the unit receives. It runs at 20 MHz, as the unit's board does; it keeps a
// byte in its data EEPROM and after its greeting prints a count without end.
constexpr const char* kStreamProgram =
    "#include <18F452.h>\n"
    "#device ICD=TRUE\n"
    "#fuses HS,NOWDT,NOLVP,DEBUG\n"
    "#use delay(clock=20000000)\n"
    "#use rs232(DEBUGGER)\n"
    "unsigned int8 n;\n"
    "void main() {\n"
    "   n = 42;\n"
    "   write_eeprom(3, n);\n"
    "   printf(\"Hello %u\\r\\n\", n);\n"
    "   putchar('Z');\n"
    "   printf(\"\\r\\nbye\\r\\n\");\n"
    "   n = 7;\n"  // line 13
    "   while (1) {\n"
    "      n++;\n"
    "      printf(\"%u\\r\\n\", n);\n"
    "      delay_ms(30);\n"
    "   }\n"
    "}\n";
constexpr int kStreamDoneLine = 13;

class DebugWindowsTest : public DebugRoadFixture {
 protected:
  DebugWindowsTest() : DebugRoadFixture("idedebugwin", 300, QSize(1280, 860)) {}

  DebugSession& Session() { return form_->Session(); }

  // The target's byte at ADDRESS, read by the library itself.
  uint8_t TargetByte(uint16_t address) {
    uint8_t value = 0;
    std::string err;
    EXPECT_TRUE(Session().GetDbgProxy()->ReadRAM(address, 1, &value, err)) << err;
    return value;
  }

  // The page of W, shown and grabbed to NAME.png.
  void Screenshot(QWidget* w, const std::string& name) {
    auto* window = dynamic_cast<DebugDockWindow*>(w);
    form_->Pages()->setCurrentWidget(window && window->Dock() ? window->Dock() : w);
    QApplication::processEvents();
    EXPECT_TRUE(window_->grab().save(QString::fromStdString(shots_ + name + ".png")));
  }

  void Run() {
    form_->Action("ActionDbgRun")->trigger();
    ASSERT_EQ(Session().State(), dsReady) << (Errors().empty() ? "" : Errors().front());
  }
};

std::string Binary(unsigned value) {
  std::string bits;
  for (int b = 7; b >= 0; --b) bits += (value >> b & 1) ? '1' : '0';
  return bits;
}

TEST_F(DebugWindowsTest, WatchesEvalPeripheralsBreakLogAndSnapshotOnTheSimulatedUnit) {
  ASSERT_NO_FATAL_FAILURE(StartSession(kWindowsProgram));
  DebugSession& s = Session();
  const std::string source = s.SourceFiles().at(0);
  ASSERT_GE(s.AddBreakpoint(source, kWindowsCounterLine), 0);
  for (int k = 0; k < 3; ++k) Run();
  // At the third arrival the program has counted 2 and added 1 and 2.
  WatchesWindow* watches = form_->Watches();
  form_->Pages()->setCurrentWidget(watches->Dock());
  for (const char* e : {"counter", "counter,h", "counter,b", "letter,c", "text,s", "ratio,.2", "total", "nosuchvar"})
    watches->AddWatchExpression(e);
  const WatchList& list = watches->Watches();
  ASSERT_EQ(list.ElementCount(), 9);
  EXPECT_EQ(list.Element(7).Count, "8");
  // The host's values of the same variables.
  const unsigned counter = 2, total = 3;
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.2f", 2.75);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%02X", counter);
  EXPECT_EQ(list.Element(0).Value, std::to_string(counter));
  EXPECT_EQ(list.Element(1).Value, hex);
  EXPECT_EQ(list.Element(2).Value, Binary(counter));
  EXPECT_EQ(list.Element(3).Value, "'K'");
  EXPECT_NE(list.Element(4).Value.find("\"hello\""), std::string::npos) << list.Element(4).Value;
  EXPECT_EQ(list.Element(5).Value, ratio);
  EXPECT_EQ(list.Element(6).Value, std::to_string(total));
  // The library's refusal is the value's text; the session goes on.
  EXPECT_FALSE(list.Element(7).Value.empty());
  EXPECT_NE(list.Element(7).Value, "0");
  EXPECT_EQ(watches->Table()->item(0, 2)->text().toStdString(), std::to_string(counter));
  // Typed into the empty row: numbered and evaluated.
  watches->Table()->item(8, 1)->setText("counter + 1");
  ASSERT_EQ(list.ElementCount(), 10);
  EXPECT_EQ(list.Element(8).Count, "9");
  EXPECT_EQ(list.Element(8).Value, std::to_string(counter + 1));
  // The dialog: its lists hold the program's variables; OK adds the expression with the suffix.
  watches->run_dialog = [this](WatchDialog& dialog) {
    EXPECT_GE(dialog.Variables()->findText("total", Qt::MatchStartsWith), 0);
    dialog.Variables()->setCurrentIndex(dialog.Variables()->findText("total", Qt::MatchStartsWith));
    dialog.InsertVariable();
    dialog.Formats()->button(kWatchHex)->click();
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(shots_ + "jxw_debug_watch_dialog.png")));
    dialog.Ok();
    return dialog.result() == QDialog::Accepted;
  };
  watches->AddWatch();
  ASSERT_EQ(list.ElementCount(), 11);
  // The compiler's symbols are upper case.
  EXPECT_EQ(list.Element(9).Expression, "TOTAL,h");
  Screenshot(watches, "jxw_debug_watches");

  // Eval of an assignment with its side effect kept: the target holds the new value.
  EvalWindow* eval = form_->Eval();
  eval->ExpressionEdit()->setText("counter = 5");
  eval->SideEffects()->setChecked(true);
  eval->EvalButton()->click();
  EXPECT_EQ(eval->Result()->toPlainText().toStdString(), "5");
  EXPECT_EQ(eval->Model().WrittenBytes(), 1);
  uint32_t address = 0;
  s.InvalidateCache();
  std::string value;
  ASSERT_TRUE(s.EvaluateForHint("&counter", value));
  address = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
  EXPECT_EQ(TargetByte(static_cast<uint16_t>(address)), 5);
  // The RAM table shows the byte the evaluation wrote, without reading the target again.
  EXPECT_EQ(s.Ram().Value(static_cast<int>(address)), 5);
  // Without it, the target keeps its value.
  eval->SideEffects()->setChecked(false);
  eval->ExpressionEdit()->setText("counter = 9");
  eval->EvalButton()->click();
  EXPECT_EQ(eval->Model().WrittenBytes(), 0);
  EXPECT_EQ(TargetByte(static_cast<uint16_t>(address)), 5);
  eval->ExpressionEdit()->setText("total * 2");
  eval->EvalButton()->click();
  EXPECT_EQ(eval->Result()->toPlainText().toStdString(), std::to_string(total * 2));
  Screenshot(eval, "jxw_debug_eval");

  // Peripherals: the list is the part's; each value is the target's register.
  PeripheralsWindow* periph = form_->Peripherals();
  EXPECT_EQ(periph->Selection()->itemText(0), "Analog/Digital Conv");
  form_->Pages()->setCurrentWidget(periph->Dock());
  periph->Selection()->setCurrentIndex(periph->Selection()->findText("Misc MPU Registers"));
  QApplication::processEvents();
  const QString report = periph->Report()->toPlainText();
  char stkptr[16];
  std::snprintf(stkptr, sizeof stkptr, "0x%02X", TargetByte(0xFFC));
  const QStringList lines = report.split('\n');
  bool seen = false;
  for (const QString& line : lines)
    if (line.startsWith("STKPTR     FFC   ")) {
      seen = true;
      EXPECT_TRUE(line.contains(stkptr)) << line.toStdString();
    }
  EXPECT_TRUE(seen) << report.toStdString();
  periph->Selection()->setCurrentIndex(periph->Selection()->findText("I/O Ports"));
  QApplication::processEvents();
  EXPECT_TRUE(periph->Report()->toPlainText().contains("LATA       F89")) << periph->Report()->toPlainText().toStdString();
  periph->Selection()->setCurrentIndex(periph->Selection()->findText("Timer 0"));
  QApplication::processEvents();
  EXPECT_TRUE(periph->Report()->toPlainText().contains("T0CON      FD5")) << periph->Report()->toPlainText().toStdString();
  EXPECT_TRUE(periph->Notice()->isHidden());
  Screenshot(periph, "jxw_debug_peripherals");

  // Break Log: the breakpoint logs and the run goes on until the user halts it; each line holds
  // the values the program had at that pass.
  BreakLogWindow* log = form_->BreakLog();
  EXPECT_EQ(log->Breakpoint()->maximum(), 1);
  log->LogOn()->setChecked(true);
  log->Expressions()->setText("%TIME;counter;total;%DATE");
  log->Model().clock = [] { return "01:02"; };
  const std::vector<std::string>& results = log->Model().results;
  HaltWhen([&] { return results.size() >= 2; }, 2500);
  Run();
  ASSERT_GE(results.size(), 2u) << (Errors().empty() ? "" : Errors().front());
  // Counter was 5 and total 3 at the halt: the first pass finds 6 counted and added.
  unsigned c = 6, t = 9;
  for (const std::string& line : results) {
    EXPECT_EQ(line, "01:02\t" + std::to_string(c) + "\t" + std::to_string(t) + "\t[Error: unsupported flag]");
    ++c;
    t = (t + c) & 0xFFFF;
  }
  EXPECT_TRUE(log->Results()->toPlainText().contains(QString::fromStdString(results.back())));
  Screenshot(log, "jxw_debug_breaklog");
  // Unticked, the breakpoint halts again.
  log->LogOn()->setChecked(false);
  const size_t lines_before = results.size();
  Run();
  EXPECT_EQ(s.PC(), s.Breakpoints()[0].Address);
  EXPECT_EQ(results.size(), lines_before);

  // A snapshot with every box, overwriting its file.
  SnapshotDialog* snap = form_->Snapshots();
  SnapshotSettings all;
  for (bool SnapshotSettings::*f :
       {&SnapshotSettings::status, &SnapshotSettings::watches, &SnapshotSettings::breaks, &SnapshotSettings::ram,
        &SnapshotSettings::eeprom, &SnapshotSettings::rompc, &SnapshotSettings::rompcpm6, &SnapshotSettings::romrange,
        &SnapshotSettings::lastc, &SnapshotSettings::nextc, &SnapshotSettings::perifs, &SnapshotSettings::stack,
        &SnapshotSettings::eval, &SnapshotSettings::monitorall, &SnapshotSettings::monitornew,
        &SnapshotSettings::logall, &SnapshotSettings::lognew, &SnapshotSettings::errors, &SnapshotSettings::config})
    all.*f = true;
  all.where = kSnapOverwrite;
  all.filename = root_ + "snap.txt";
  all.ramstart = 0;
  all.ramend = 0x1F;
  all.romstart = 0;
  all.romend = 4;
  snap->Model().settings = all;
  // A byte typed into the Data EE window reaches the target; the report shows the target's.
  EeDataWindow* ee = form_->DataEE();
  ASSERT_TRUE(ee->EeData().HasEE());
  ASSERT_TRUE(ee->EeData().Edit(5, 0x5A));
  form_->run_snapshot_dialog = [](SnapshotDialog& dialog) {
    dialog.NowButton()->click();
    return dialog.result() == QDialog::Accepted;
  };
  form_->Action("ActionDbgSnapshot")->trigger();
  const std::string text = test::ReadText(root_ + "snap.txt");
  for (const char* header : {"   PC=", "   Watches:", "   Breaks:", "   Ram Data:", "   RAM  000: ", "   Eeprom Data:",
                             "   Rom Data:", "   Next C line:", "   Last => ", "   Next => ", "   Evaluate Expressions:",
                             "   Monitor Data:", "   Log Data:", "   Log:  01:02\t6\t9", "   Errors:", "   Configuration:",
                             "   Debugger: ICD-KLINK    PIC18F452", "      counter  =>  ", "   Break set at "})
    EXPECT_NE(text.find(header), std::string::npos) << header << "\n" << text;
  EXPECT_NE(text.find("   total * 2  =>  "), std::string::npos) << text;
  // The ROM sections hold the ROM window's rows: the PC's row marked, the range's rows (bytes 0
  // to 4 are rows 0 to 2 of a PIC18), each with its address and word.
  const RomModel& rom = form_->Rom()->Rom();
  const int pc_row = s.PC() / 2;
  EXPECT_NE(text.find("\n   " + rom.RowText(pc_row) + "    <<<<<<\n"), std::string::npos) << text;
  for (int row = pc_row - 3; row <= pc_row + 3; ++row) {
    ASSERT_TRUE(rom.Present(row)) << row;
    EXPECT_NE(text.find("\n   " + rom.RowText(row)), std::string::npos) << row << "\n" << text;
  }
  for (int row = 0; row <= 2; ++row) {
    char word[16];
    std::snprintf(word, sizeof word, "%04X:  %04X   ", row * 2, rom.Word(row));
    EXPECT_EQ(rom.RowText(row).rfind(word, 0), 0u) << rom.RowText(row);
    EXPECT_NE(text.find("\n   " + rom.RowText(row) + "\n"), std::string::npos) << row << "\n" << text;
  }
  // The program starts with the jump to main; its second word is no instruction of its own.
  EXPECT_NE(rom.RowText(0).find("GOTO"), std::string::npos) << rom.RowText(0);
  EXPECT_EQ(text.find("\n   " + rom.RowText(3) + "\n"), std::string::npos) << text;
  // The Data EEPROM section holds the target's bytes, 16 a line.
  std::vector<uint8_t> eeprom(static_cast<size_t>(ee->EeData().EESize()));
  std::string ee_error;
  ASSERT_TRUE(s.GetDbgProxy()->ReadEEPROM(0, static_cast<uint16_t>(eeprom.size()), eeprom.data(), ee_error)) << ee_error;
  EXPECT_EQ(eeprom[5], 0x5A);
  for (size_t line = 0; line < eeprom.size() / 16; ++line) {
    char expected[80];
    int n = std::snprintf(expected, sizeof expected, "\n   Data EEPROM  %02X: ", static_cast<unsigned>(line * 16));
    for (size_t i = 0; i < 16; ++i)
      n += std::snprintf(expected + n, sizeof expected - static_cast<size_t>(n), "%02X ", eeprom[line * 16 + i]);
    EXPECT_NE(text.find(std::string(expected) + "\n"), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  // A snapshot through a link of the user's own (overwriting or appending), the Break Log's
  // output and the debug profile saved through one: one question first, naming the file the
  // link leads to; No writes nothing. A snapshot agreed to goes on into that file without asking
  // again, and the link stays.
  const std::string kept = root_ + "kept.txt", linked = root_ + "linked.txt";
  ASSERT_TRUE(WriteFileAtomic(kept, "kept\n"));
  std::filesystem::create_symlink(kept, linked);
  const std::string question =
      linked + " is a link to " + kept + ".  Writing " + linked + " replaces " + kept + ".  Replace it?";
  for (const int where : {kSnapOverwrite, kSnapAppend}) {
    SCOPED_TRACE(where);
    SnapshotSettings through = all;
    through.where = where;
    through.filename = linked;
    snap->Model().settings = through;
    ui_.asked.clear();
    ui_.box_answers = {BoxAnswer::kNo};
    form_->Action("ActionDbgSnapshot")->trigger();
    ASSERT_FALSE(ui_.asked.empty());
    EXPECT_EQ(ui_.asked[0].text, question);
    EXPECT_EQ(test::ReadText(kept), "kept\n");
  }
  ui_.asked.clear();
  ui_.box_answers = {BoxAnswer::kYes};
  form_->Action("ActionDbgSnapshot")->trigger();
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(ui_.asked[0].text, question);
  const std::string appended = test::ReadText(kept);
  EXPECT_EQ(appended.rfind("kept\n", 0), 0u);
  EXPECT_NE(appended.find("   PC="), std::string::npos) << appended;
  form_->Action("ActionDbgSnapshot")->trigger();
  EXPECT_EQ(ui_.asked.size(), 1u) << ui_.asked.back().text;
  EXPECT_GT(test::ReadText(kept).size(), appended.size());
  EXPECT_TRUE(std::filesystem::is_symlink(linked));
  ASSERT_TRUE(WriteFileAtomic(kept, "kept\n"));
  const struct {
    const char* what;
    std::string link;
    std::function<void()> save;
  } saves[] = {
      {"the Break Log's output", root_ + "log.txt", [&] { form_->BreakLog()->Save(); }},
      {"the debug profile", root_ + "all.dbg", [&] { form_->Configure()->SaveProfile(); }},
  };
  for (const auto& c : saves) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_symlink(kept, c.link);
    ui_.asked.clear();
    ui_.save_answers = {c.link};
    ui_.box_answers = {BoxAnswer::kNo};
    c.save();
    EXPECT_EQ(ui_.asked.size(), 1u);
    ASSERT_FALSE(ui_.asked.empty());
    EXPECT_EQ(ui_.asked[0].text, c.link + " is a link to " + kept + ".  Writing " + c.link + " replaces " + kept + ".  Replace it?");
    EXPECT_EQ(test::ReadText(kept), "kept\n");
    ui_.asked.clear();
    ui_.save_answers = {c.link};
    ui_.box_answers = {BoxAnswer::kYes};
    c.save();
    EXPECT_EQ(ui_.asked.size(), 1u);
    EXPECT_NE(test::ReadText(kept), "kept\n");
    EXPECT_TRUE(std::filesystem::is_symlink(c.link));
    ASSERT_TRUE(WriteFileAtomic(kept, "kept\n"));
  }
  Screenshot(form_->Configure(), "jxw_debug_after_snapshot");
  // The dialog itself.
  snap->show();
  QApplication::processEvents();
  EXPECT_TRUE(snap->grab().save(QString::fromStdString(shots_ + "jxw_debug_snapshot_dialog.png")));
  snap->hide();

  // The unit stops answering while halted: the watch shows the failure, the Peripherals report
  // stays with a note, and the form can still be disabled.
  watches->DeleteAllWatches();
  watches->AddWatchExpression("total");
  const QString before = periph->Report()->toPlainText();
  unit_.reset();
  s.InvalidateCache();
  watches->EvaluateAll();
  // Not a number: the library's text for a read that failed.
  const std::string failed = watches->Watches().Element(0).Value;
  EXPECT_NE(failed.find_first_not_of("0123456789"), std::string::npos) << failed;
  form_->Pages()->setCurrentWidget(periph->Dock());
  periph->Refresh();
  EXPECT_EQ(periph->Report()->toPlainText(), before);
  EXPECT_FALSE(periph->Notice()->isHidden());
  form_->Action("ActionDbgDisable")->trigger();
  EXPECT_TRUE(WaitFor([&] { return !s.IsDebuggerLoaded(); }));
}

TEST_F(DebugWindowsTest, TheMonitorShowsWhatTheProgramWritesToTheDebuggersStream) {
  ASSERT_NO_FATAL_FAILURE(StartSession(kStreamProgram, {"--clock", "20000000"}));
  DebugSession& s = Session();
  MonitorWindow* monitor = form_->Monitor();
  ASSERT_TRUE(monitor->Model().Active());
  ASSERT_TRUE(s.Options().UserStream);
  EXPECT_EQ(form_->StateText(), "Ready MCU at 20.00 MHz");
  ASSERT_GE(s.AddBreakpoint(s.SourceFiles().at(0), kStreamDoneLine), 0);
  Run();
  EXPECT_EQ(s.PC(), s.Breakpoints()[0].Address);
  // What printf and putchar sent, line by line as the terminal shows it.
  const std::vector<std::string> expected{"Hello 42", "Z", "bye"};
  std::vector<std::string> lines = monitor->Lines();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  EXPECT_EQ(lines, expected) << monitor->Terminal()->toPlainText().toStdString();
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  // The Data EE window shows the byte the program wrote (the rest erased by the download).
  auto* ee = ShowDebugWindow<EeDataWindow>("TDebugFormDataEE");
  ASSERT_NE(ee, nullptr);
  ee->RefreshButton()->click();
  EXPECT_EQ(ee->Model()->data(ee->IndexOf(3), Qt::DisplayRole).toString(), "2A");
  EXPECT_EQ(ee->Model()->data(ee->IndexOf(4), Qt::DisplayRole).toString(), "FF");
  form_->Pages()->setCurrentWidget(monitor->Dock());

  // Run on without a breakpoint while the program prints, and halt after a while: the target
  // stops, and the count it printed stands line by line in the Monitor.
  s.RemoveAllBreakpoints();
  bool ran = false;
  HaltWhen(
      [&] {
        ran = form_->StateText() == "Running";
        return monitor->Lines().size() >= 8;
      },
      3000);
  Run();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  lines = monitor->Lines();
  ASSERT_GE(lines.size(), 8u) << monitor->Terminal()->toPlainText().toStdString();
  for (size_t i = 3; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i], std::to_string(i + 5)) << i;
  std::string n;
  ASSERT_TRUE(s.EvaluateForHint("n", n));
  EXPECT_GE(std::stoi(n), static_cast<int>(lines.size()) + 3);
  Screenshot(monitor, "jxw_debug_monitor_stream");

  // With the user stream off (on the Configure page) the unit does not listen on the line: the
  // same run shows nothing new.
  ASSERT_NO_FATAL_FAILURE(ApplyOption("Userstream enabled", "False"));
  EXPECT_FALSE(s.Options().UserStream);
  const QString before = monitor->Terminal()->toPlainText();
  form_->Action("ActionDbgReset")->trigger();
  ASSERT_EQ(s.State(), dsReady) << (Errors().empty() ? "" : Errors().front());
  ASSERT_GE(s.AddBreakpoint(s.SourceFiles().at(0), kStreamDoneLine), 0);
  Run();
  EXPECT_EQ(s.PC(), s.Breakpoints()[0].Address);
  EXPECT_EQ(monitor->Terminal()->toPlainText(), before);
}

// The Debug form's pop-up menu and a snapshot's breakpoints, with each debug file: a right click
// on the status bar, the tab strip or the tool bar opens the menu with the Debug Windows menu's
// entries, whose commands act; the snapshot's Breaks section writes each line of the Breaks
// window after "Break set at ", a source breakpoint and one set in the list file.
class DebugFormPopupTest : public DebugWindowsTest, public ::testing::WithParamInterface<int> {
 protected:
  // The pop-up a right click at the middle of W opens (it reaches W's parents as a real one does);
  // null when none opens.
  QMenu* RightClick(QWidget* w) {
    const QPoint local = w->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, w->mapToGlobal(local));
    QApplication::sendEvent(w, &event);
    QApplication::processEvents();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }
  static QStringList Entries(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions()) texts << (a->isSeparator() ? QString("-") : a->text());
    return texts;
  }
};

TEST_P(DebugFormPopupTest, ThePopUpMenuOffersTheWindowCommandsAndTheSnapshotWritesTheBreaksLines) {
  debug_format_ = GetParam();
  // (Two breakpoints: software breakpoints.)
  library_settings_ = {{"MULTIPLE_BREAKPOINTS_ENABLED", "True"}};
  ASSERT_NO_FATAL_FAILURE(StartSession(kWindowsProgram));
  DebugSession& s = Session();
  const QStringList expected = {"Show &All", "&Hide All", "R&eset Debug Windows", "-",     "&Breaks",
                                "&Stack",    "&Watches", "&RAM",                 "R&OM",  "&Data EE",
                                "&Peripherals", "E&val", "&Monitor",             "&Log",  "&Configure"};
  QStatusBar* status = form_->findChild<QStatusBar*>();
  ASSERT_NE(status, nullptr);
  QWidget* state_pane = nullptr;
  for (QLabel* label : status->findChildren<QLabel*>())
    if (label->text() == form_->StateText()) state_pane = label;
  ASSERT_NE(state_pane, nullptr);
  QWidget* run_button = form_->Tools()->widgetForAction(form_->ToolButton("ActionDbgRun"));
  const std::pair<const char*, QWidget*> places[] = {{"status bar", state_pane},
                                                     {"tab strip", form_->Pages()->tabBar()},
                                                     {"tool bar", form_->Tools()},
                                                     {"tool bar button", run_button}};
  for (const auto& [name, place] : places) {
    SCOPED_TRACE(name);
    QMenu* menu = RightClick(place);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Entries(menu), expected);
    if (std::string(name) == "status bar")
      EXPECT_TRUE(menu->grab().save(QString::fromStdString(shots_ + "jxw_debug_form_popup.png")));
    menu->close();
    QApplication::processEvents();
  }
  // Its entries are the commands: Hide All closes every window, Show All shows them, an entry
  // brings its window to the front.
  auto choose = [&](const QString& text) {
    QMenu* menu = RightClick(form_->Pages()->tabBar());
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions())
      if (a->text() == text) {
        a->trigger();
        break;
      }
    menu->close();
    QApplication::processEvents();
  };
  choose("&Hide All");
  for (const DebugWindowDock* dock : form_->WindowDocks())
    EXPECT_FALSE(form_->WindowShown(dock)) << dock->objectName().toStdString();
  // With every page closed the page control is still there to click on.
  QMenu* menu = RightClick(form_->Pages());
  ASSERT_NE(menu, nullptr);
  menu->close();
  choose("Show &All");
  for (const DebugWindowDock* dock : form_->WindowDocks())
    EXPECT_TRUE(form_->WindowShown(dock)) << dock->objectName().toStdString();
  choose("R&OM");
  EXPECT_EQ(form_->Pages()->currentWidget(), form_->WindowDock("TDebugFormROM"));

  // A breakpoint on a source line and one on the list file's line of another statement.
  const std::string source = s.SourceFiles().at(0);
  ASSERT_GE(s.AddBreakpoint(source, 9), 0);
  const int list_line = s.Breakpoints().back().ListLine;
  ASSERT_GT(list_line, 0);
  ASSERT_TRUE(s.RemoveBreakpoint(0));
  ASSERT_GE(s.AddBreakpoint(source, kWindowsCounterLine), 0);
  ASSERT_GE(s.AddBreakpoint(s.ListFileName(), list_line), 0);
  Run();
  SnapshotSettings breaks_only;
  breaks_only.status = breaks_only.watches = breaks_only.rompc = false;
  breaks_only.breaks = true;
  breaks_only.where = kSnapOverwrite;
  breaks_only.filename = root_ + "breaks.txt";
  form_->Snapshots()->Model().settings = breaks_only;
  form_->run_snapshot_dialog = [](SnapshotDialog& dialog) {
    dialog.NowButton()->click();
    return dialog.result() == QDialog::Accepted;
  };
  form_->Action("ActionDbgSnapshot")->trigger();
  char lines[2][512];
  std::snprintf(lines[0], sizeof lines[0], "%04X   %s:%d", static_cast<unsigned>(s.Breakpoints()[0].Address),
                source.c_str(), kWindowsCounterLine);
  std::snprintf(lines[1], sizeof lines[1], "%04X   %s:%d", static_cast<unsigned>(s.Breakpoints()[1].Address),
                s.ListFileName().c_str(), list_line);
  // They are the Breaks window's lines.
  auto* breaks = dynamic_cast<BreaksWindow*>(form_->WindowDock("TDebugFormBreaks")->Window());
  ASSERT_NE(breaks, nullptr);
  const QListWidget* list = breaks->List();
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text().toStdString(), lines[0]);
  EXPECT_EQ(list->item(1)->text().toStdString(), lines[1]);
  EXPECT_EQ(test::ReadText(root_ + "breaks.txt"), std::string("\n\n   Breaks:\n   Break set at ") + lines[0] +
                                                      "\n   Break set at " + lines[1] + "\n\n");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

INSTANTIATE_TEST_SUITE_P(DebugFiles, DebugFormPopupTest, ::testing::Values(4, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 4 ? "Coff" : "Cod");
                         });

TEST_F(DebugWindowsTest, ProfilesGoToTheInstallsProfilesFolderAndItsListShowsThem) {
  ASSERT_NO_FATAL_FAILURE(StartSession(kWindowsProgram));
  // The staged install has the folder; the Configure window's and the snapshot dialog's save
  // dialogs open there, and a snapshot profile saved there is in the dialog's list.
  const std::string folder = std::string(JX_STAGE_DIR) + "/Debugger Profiles/";
  ASSERT_TRUE(fs::is_directory(folder));
  const std::string name = "road-" + std::to_string(getpid());
  ui_.save_answers.push_back(folder + name);
  form_->Configure()->SaveProfileButton()->click();
  SnapshotDialog* snap = form_->Snapshots();
  ui_.save_answers.push_back(folder + name);
  snap->SaveProfile();
  ASSERT_EQ(ui_.file_dialogs.size(), 2u);
  for (const FileDialogRequest& request : ui_.file_dialogs) EXPECT_EQ(request.folder, folder) << request.title;
  EXPECT_TRUE(fs::exists(folder + name + ".dbg"));
  EXPECT_FALSE(snap->Profiles()->findItems(QString::fromStdString(name + ".sna"), Qt::MatchExactly).isEmpty());
  fs::remove(folder + name + ".dbg");
  fs::remove(folder + name + ".sna");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// What killed saves of a profile left beside it goes with the next save of that profile, and
// nothing of another file's: the left temporary files of another profile stay.
TEST_F(DebugWindowsTest, SavingAProfileRemovesWhatAKilledSaveOfItLeft) {
  ASSERT_NO_FATAL_FAILURE(StartSession(kWindowsProgram));
  const std::string folder = test::MakeTempDir("dbg-profile-left") + "/";
  const std::vector<std::string> left = {folder + ".mine.dbg.~jxAAAAAAAA", folder + ".mine.sna.~jxBBBBBBBB"};
  const std::vector<std::string> others = {folder + ".other.dbg.~jxAAAAAAAA", folder + ".mine.~jxCCCCCCCC",
                                           folder + ".mine.dbg.bak.~jxDDDDDDDD"};
  for (const auto* names : {&left, &others})
    for (const std::string& name : *names) std::ofstream(name) << "a killed save's only copy";
  ui_.save_answers.push_back(folder + "mine");
  form_->Configure()->SaveProfileButton()->click();
  ui_.save_answers.push_back(folder + "mine");
  form_->Snapshots()->SaveProfile();
  EXPECT_TRUE(fs::exists(folder + "mine.dbg"));
  EXPECT_TRUE(fs::exists(folder + "mine.sna"));
  for (const std::string& name : left) EXPECT_FALSE(fs::exists(name)) << name;
  for (const std::string& name : others) EXPECT_EQ(test::ReadText(name), "a killed save's only copy") << name;
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(DebugWindowsTest, DisableThenEnableAgainOnTheSameUnitReconnects) {
  ASSERT_NO_FATAL_FAILURE(StartSession(kWindowsProgram));
  DebugSession& s = Session();
  ASSERT_GE(s.AddBreakpoint(s.SourceFiles().at(0), kWindowsCounterLine), 0);
  // The serial link resets the unit by reopening its terminal each time; each new start must find
  // the unit announcing itself and the program halting where it did before.
  for (int round = 0; round < 2; ++round) {
    Run();
    EXPECT_EQ(s.PC(), s.Breakpoints()[0].Address) << round;
    form_->Action("ActionDbgDisable")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !s.IsDebuggerLoaded(); })) << round;
    form_->Action("ActionDbgEnable")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(s.State(), dsReady) << round << ": " << (Errors().empty() ? form_->StateText().toStdString() : Errors().front());
  }
  Run();
  EXPECT_EQ(s.PC(), s.Breakpoints()[0].Address);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// A compile while the debugger is on reloads it ("Compile Reload"): the breakpoints are stored
// away and come back, and the Break Log's tick comes back with its breakpoint, which goes on
// logging.
TEST_F(DebugWindowsTest, TheBreakLogsChoiceComesBackAfterTheReloadThatFollowsACompile) {
  ASSERT_NO_FATAL_FAILURE(StartSession(kWindowsProgram));
  DebugSession& s = Session();
  ASSERT_GE(s.AddBreakpoint(s.SourceFiles().at(0), kWindowsCounterLine), 0);
  ASSERT_NO_FATAL_FAILURE(ApplyOption("Compile Reload", "True"));
  Run();
  ASSERT_EQ(s.PC(), s.Breakpoints()[0].Address);
  BreakLogWindow* log = form_->BreakLog();
  log->LogOn()->setChecked(true);
  log->Expressions()->setText("counter");
  window_->NamedAction("ActionCompile")->trigger();
  // The reload stops the debugger and starts it again on the new program, reset.
  ASSERT_TRUE(WaitFor([&] { return s.IsDebuggerLoaded() && s.State() == dsReady && s.PC() == 0; }, 60000))
      << (Errors().empty() ? form_->StateText().toStdString() : Errors().front());
  ASSERT_EQ(s.Breakpoints().size(), 1u);
  EXPECT_TRUE(log->LogOn()->isEnabled());
  EXPECT_TRUE(log->LogOn()->isChecked());
  // It logs at each pass while the run goes on, until the user halts it.
  HaltWhen([&] { return log->Model().results.size() >= 2; }, 2000);
  Run();
  EXPECT_GE(log->Model().results.size(), 2u);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(DebugWindowsTest, RtosTasksListsTheTasksOfAnRtosProgram) {
  ASSERT_NO_FATAL_FAILURE(StartSession(kRtosProgram));
  DebugSession& s = Session();
  TasksWindow* tasks = form_->Tasks();
  // Its page, dock and menu entry carry the window's caption.
  EXPECT_EQ(form_->WindowDock("TDebugFormTasks")->windowTitle().toStdString(), "RTOS Tasks");
  EXPECT_EQ(form_->Action("ActionDebugTasks")->text().toStdString(), "RTOS Tasks");
  ASSERT_EQ(tasks->Selection()->count(), 2) << tasks->Text()->toPlainText().toStdString();
  EXPECT_EQ(tasks->Selection()->itemText(1), "Task2");
  ASSERT_GE(s.AddBreakpoint(s.SourceFiles().at(0), 12), 0);
  Run();
  form_->Pages()->setCurrentWidget(tasks->Dock());
  QApplication::processEvents();
  // The block the window shows is the one the library reads at the task's symbol.
  std::string address;
  ASSERT_TRUE(s.EvaluateForHint("&(" + tasks->Model().symbols[0] + "[0])", address));
  uint8_t block[7] = {};
  std::string err;
  ASSERT_TRUE(s.GetDbgProxy()->ReadRAM(static_cast<uint16_t>(std::stoul(address, nullptr, 0)), 7, block, err)) << err;
  QString expected = QString::fromStdString(TaskBlockText(block));
  expected.replace("\r\n", "\n");
  const QString text = tasks->Text()->toPlainText();
  EXPECT_EQ(text.trimmed().toStdString(), expected.trimmed().toStdString());
  EXPECT_TRUE(text.contains("Lower Minor Cycle Per Run:")) << text.toStdString();
  std::string current;
  ASSERT_TRUE(s.EvaluateForHint("(@CURRENT_TASK[0])", current));
  EXPECT_EQ(tasks->Current()->text().toStdString(), std::to_string(std::stoi(current) + 1));
  tasks->Selection()->setCurrentIndex(1);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  // The Monitor took the library's user stream; what arrives shows in it.
  MonitorWindow* monitor = form_->Monitor();
  EXPECT_TRUE(monitor->Model().Active());
  for (char c : std::string("hi\r\nthere")) monitor->AppendChar(c);
  EXPECT_EQ(monitor->Lines(), (std::vector<std::string>{"hi", "there"}));
  Screenshot(monitor, "jxw_debug_monitor");
  Screenshot(tasks, "jxw_debug_tasks");
}

}  // namespace
}  // namespace jx::ide
