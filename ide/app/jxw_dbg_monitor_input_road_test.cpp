// Typing in the Monitor window reaches the program: a program built in ICD mode reads the
// debugger's stream with getc() and echoes each character; the IDE runs it against the
// simulated unit, a user types into the Monitor while it runs, and what the program echoes comes
// back into the Monitor, on both cores; keys typed in later runs reach it too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <string>

#include "ide/app/jxw_dbg_road_fixture.h"
#include "ide/debugger/qt/jxw_dbg_monitor_window.h"

namespace jx::ide {
namespace {

std::string EchoProgram(const std::string& header) {
  return "#include <" + header + ".h>\n"
         "#device ICD=TRUE\n"
         "#fuses HS,NOWDT,NOLVP,DEBUG\n"
         "#use delay(clock=20000000)\n"
         "#use rs232(DEBUGGER)\n"
         "char c;\n"
         "unsigned int8 count;\n"
         "void main() {\n"
         "   count = 0;\n"
         "   printf(\"ready\\r\\n\");\n"
         "   while (1) {\n"
         "      c = getc();\n"
         "      count++;\n"
         "      putc(c);\n"
         "   }\n"
         "}\n";
}

struct MonitorCase {
  const char* name;
  const char* part;
  const char* compiler;
  const char* header;
};

class MonitorInputTest : public DebugRoadFixture, public ::testing::WithParamInterface<MonitorCase> {
 protected:
  MonitorInputTest() : DebugRoadFixture("idemonitorin", 300, QSize(1200, 800)) {}
};

TEST_P(MonitorInputTest, WhatTheUserTypesInTheMonitorReachesTheProgramWhichEchoesIt) {
  const MonitorCase& c = GetParam();
  part_ = c.part;
  compiler_ = c.compiler;
  ASSERT_NO_FATAL_FAILURE(StartSession(EchoProgram(c.header), {"--clock", "20000000"}));
  DebugSession& s = form_->Session();
  MonitorWindow* monitor = form_->Monitor();
  ASSERT_TRUE(monitor->Model().Active());
  ASSERT_TRUE(s.Options().UserStream);
  // The Monitor's own echo of the keys off (on the Configure page), so what shows is what the
  // program sends back.
  ASSERT_NO_FATAL_FAILURE(ApplyOption("Echo on Monitor", "False"));
  ASSERT_FALSE(s.Options().EchoOnMonitor);
  form_->Pages()->setCurrentWidget(monitor->Dock());
  monitor->Terminal()->setFocus();

  // While the program runs, the user types one key after the echo of the one before (after the
  // greeting, the first); once the last echo is there the run is halted. The Monitor shows the
  // keys only as the program sends them back (the Monitor writes control characters and those
  // below '0' itself as well, so the keys typed here are letters and digits).
  const std::string typed = "Hello2PIC";
  size_t sent = 0;
  QTimer typist;
  QElapsedTimer waited;
  waited.start();
  QObject::connect(&typist, &QTimer::timeout, [&] {
    const std::string shown = monitor->Terminal()->toPlainText().toStdString();
    const bool echoed = shown == "ready\n" + typed.substr(0, sent);
    if (echoed && sent < typed.size() && s.State() == dsRunning) {
      QTest::keyClick(monitor->Terminal(), typed[sent]);
      ++sent;
    } else if ((echoed && sent == typed.size()) || waited.elapsed() > 60000) {
      typist.stop();
      form_->Action("ActionDbgHalt")->trigger();
    }
  });
  typist.start(50);
  form_->Action("ActionDbgRun")->trigger();
  typist.stop();
  ASSERT_EQ(s.State(), dsReady) << (Errors().empty() ? "" : Errors().front());
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  EXPECT_EQ(sent, typed.size());
  EXPECT_EQ(monitor->Terminal()->toPlainText().toStdString(), "ready\n" + typed);
  // The program's own variables: how many characters it read, and the last one.
  std::string count, last;
  ASSERT_TRUE(s.EvaluateForHint("count", count));
  EXPECT_EQ(count, std::to_string(typed.size()));
  ASSERT_TRUE(s.EvaluateForHint("c", last));
  EXPECT_TRUE(last.find('C') != std::string::npos || last == "67") << last;
  EXPECT_TRUE(monitor->grab().save(QString::fromStdString(shots_ + "jxw_debug_monitor_typed_" + c.name + ".png")));
}

// The program asks the unit for each character once, as it waits in getc(); a run halted while
// it waits leaves that request standing. Keys typed in the Monitor during the next runs still
// reach it (they stayed in the library's queue: the run went on with the program waiting and
// nothing sent): one key per run, halted a while after its echo, a run with no key between.
TEST_P(MonitorInputTest, KeysTypedInALaterRunReachTheProgramThatWaitedThroughTheHalt) {
  const MonitorCase& c = GetParam();
  part_ = c.part;
  compiler_ = c.compiler;
  ASSERT_NO_FATAL_FAILURE(StartSession(EchoProgram(c.header), {"--clock", "20000000"}));
  DebugSession& s = form_->Session();
  MonitorWindow* monitor = form_->Monitor();
  ASSERT_NO_FATAL_FAILURE(ApplyOption("Echo on Monitor", "False"));
  form_->Pages()->setCurrentWidget(monitor->Dock());
  monitor->Terminal()->setFocus();
  std::string echoed = "ready\n";
  for (const char key : std::string("AB-C")) {
    SCOPED_TRACE(std::string("key ") + key);
    // '-': a run with no key, halted after a second and a half.
    const bool typing = key != '-';
    if (typing) echoed += key;
    bool typed = false;
    QElapsedTimer waited, since_echo;
    waited.start();
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
      const std::string shown = monitor->Terminal()->toPlainText().toStdString();
      if (typing && !typed && s.State() == dsRunning && waited.elapsed() > 300) {
        QTest::keyClick(monitor->Terminal(), key);
        typed = true;
      }
      if (shown == echoed && !since_echo.isValid()) since_echo.start();
      const bool settled = since_echo.isValid() && since_echo.elapsed() > (typing ? 400 : 1500);
      if (settled || waited.elapsed() > 30000) {
        typist.stop();
        form_->Action("ActionDbgHalt")->trigger();
      }
    });
    typist.start(50);
    form_->Action("ActionDbgRun")->trigger();
    typist.stop();
    ASSERT_EQ(s.State(), dsReady) << (Errors().empty() ? "" : Errors().front());
    EXPECT_EQ(monitor->Terminal()->toPlainText().toStdString(), echoed);
  }
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  std::string count, last;
  ASSERT_TRUE(s.EvaluateForHint("count", count));
  EXPECT_EQ(count, "3");
  ASSERT_TRUE(s.EvaluateForHint("c", last));
  EXPECT_TRUE(last.find('C') != std::string::npos || last == "67") << last;
}

INSTANTIATE_TEST_SUITE_P(Cores, MonitorInputTest,
                         ::testing::Values(MonitorCase{"pic18", "PIC18F452", "Microchip PIC18", "18F452"},
                                           MonitorCase{"pic16", "PIC16F877A", "Microchip 14 bit", "16F877A"}),
                         [](const ::testing::TestParamInfo<MonitorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx::ide
