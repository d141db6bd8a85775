// The programmer's windows on a real X server (a virtual one, without a window manager), opened
// the way the program opens them over the scripted library: each comes up at least at the size
// its layout asks for, as the X server sees it (a window shown while events are processed could be
// mapped at the toolkit's default of 100 x 30 there, which an offscreen test never sees), and a
// request to end the program ends every modal window as if cancelled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "vilmo/core/vl_program.h"
#include "vilmo/qt/vl_forms.h"
#include "vilmo/qt/vl_qt_ui.h"
#include "vilmo/qt/vl_small_windows.h"
#include "vilmo/tests/vl_fakes.h"

namespace jx::vilmo::test {
namespace {

struct Seen {
  bool found = false;
  QSize widget;  // the window's own idea of its size
  QSize server;  // the X server's
  QSize wanted;  // what the window's layout asks for at least
};

// The size the X server gives the window W.
QSize ServerSize(QWidget* w) {
  const std::string log = jx::test::MakeTempDir("xwininfo") + "/out.txt";
  const jx::test::ToolRun run =
      jx::test::RunTool({"xwininfo", "-id", std::to_string(static_cast<unsigned long long>(w->winId()))}, log);
  std::istringstream lines(run.output);
  std::string line;
  int width = -1, height = -1;
  while (std::getline(lines, line)) {
    if (line.find("  Width: ") == 0) width = std::atoi(line.c_str() + 9);
    if (line.find("  Height: ") == 0) height = std::atoi(line.c_str() + 10);
  }
  return {width, height};
}

Seen Measure(QWidget* w) {
  return {true, w->size(), ServerSize(w), w->minimumSizeHint().expandedTo(w->minimumSize())};
}

// Runs OPEN, which shows the modal window titled TITLE and waits for it; once it has been up a
// while, ON_UP runs with it (by default the window is measured and hidden, which ends its wait).
Seen WhileModal(const QString& title, const std::function<void()>& open,
                const std::function<void(QWidget*)>& on_up = {}) {
  Seen seen;
  int settled = 0;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || w->windowTitle() != title || !w->isVisible() || seen.found) return;
    if (++settled < 6) return;  // 300 ms after it came up: the deferred work of its showing is done
    seen = Measure(w);
    if (on_up) on_up(w);
    else w->hide();
  });
  poll.start();
  open();
  poll.stop();
  return seen;
}

void ExpectDesignedSize(const char* name, const Seen& seen) {
  ASSERT_TRUE(seen.found) << name << " never came up";
  EXPECT_GE(seen.server.width(), seen.wanted.width()) << name;
  EXPECT_GE(seen.server.height(), seen.wanted.height()) << name;
  EXPECT_EQ(seen.server, seen.widget) << name;
  EXPECT_GT(seen.server.width(), 150) << name;
  EXPECT_GT(seen.server.height(), 60) << name;
}

class XWindows : public ::testing::Test {
 protected:
  XWindows()
      : dir_(jx::test::MakeTempDir("vilmo_xvfb")),
        devices_(std::string(JX_STAGE_DIR) + "/utils/devices.dat"),
        finder_(dir_ + "/", archives_),
        messages_(ui_),
        libs_(api_),
        program_(libs_, state_, messages_, devices_, archives_, finder_,
                 VilmoPaths{dir_ + "/", dir_ + "/dll/", dir_ + "/", dir_ + "/", dir_ + "/jxw.ini",
                            std::string(JX_STAGE_DIR) + "/utils/devices.dat", dir_ + "/"},
                 CommandLine{}) {
    // The library's waits process the program's events, as the real one's idle routine does.
    api_.idle = [] {
      QThread::msleep(20);
      QApplication::processEvents();
    };
    state_.AddListener(&program_.Selection());
    program_.CreateForms();
    forms_ = std::make_unique<VilmoForms>(program_, ui_);
    EXPECT_TRUE(program_.Main().Connect(true));
    program_.Main().EnableControls(false);
  }
  ~XWindows() override {
    forms_.reset();
    state_.ClearListeners();
  }

  std::string dir_;
  FakeDebugger api_;
  QtVilmoUi ui_;
  TargetState state_;
  DeviceDb devices_;
  TFWArchiveAccess archives_;
  TFirmwareFinder finder_;
  Messages messages_;
  FakeLibraries libs_;
  VilmoProgram program_;
  std::unique_ptr<VilmoForms> forms_;
};

TEST_F(XWindows, EveryWindowComesUpAtTheSizeItsLayoutAsksFor) {
  MainWindow& main = forms_->Main();
  main.show();
  for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 30);
  const Seen main_seen = Measure(&main);
  ExpectDesignedSize("main window", main_seen);
  EXPECT_GE(main_seen.server.width(), 583);
  EXPECT_GE(main_seen.server.height(), 411);

  ExpectDesignedSize("Start Connection",
                     WhileModal("Start Connection", [&] { ui_.RunConnectionDialog(program_.Main().Dialog()); }));
  const Seen advanced = WhileModal("ICD Advanced", [&] { ui_.ShowAdvanced(); });
  ExpectDesignedSize("ICD Advanced", advanced);
  EXPECT_GE(advanced.server.width(), 440);
  ExpectDesignedSize("Production Test", WhileModal("Production Test", [&] { ui_.ShowProductionTest(); }));
  ExpectDesignedSize("Write One Word", WhileModal("Write One Word", [&] { ui_.ShowWriteOne(); }));
  ExpectDesignedSize("Configuration Fuses", WhileModal("Configuration Fuses", [&] {
                       ui_.ShowConfigurationFuses("22\t0F", "HS\tPUT");
                     }));
  ExpectDesignedSize("ICD Serial Tests", WhileModal("ICD Serial Tests", [&] { ui_.ShowTroubleshooter(); }));
  ExpectDesignedSize("ICD Selection", WhileModal("ICD Selection", [&] { ui_.SelectIcdType(); }));
  ExpectDesignedSize("Update Firmware", WhileModal("Update Firmware", [&] { ui_.RunFirmwareSelection(program_.Selection()); }));
  ExpectDesignedSize("Firmware Selection",
                     WhileModal("Firmware Selection", [&] { ui_.SelectArchiveMember({"one image", "another"}); }));
  ExpectDesignedSize("Firmware Message", WhileModal("Firmware Message", [&] {
                       bool again = true;
                       ui_.ShowSplitFirmwareNotice(again);
                     }));
  ExpectDesignedSize("Configure", WhileModal("Configure", [&] { ui_.ConfigurePicture(); }));
  ExpectDesignedSize("Download to Taget Prompt", WhileModal("Download to Taget Prompt", [&] {
                       ui_.PromptBurnCode("There is a missing or invalid ID code. Please provide one.", "", true);
                     }));
  ExpectDesignedSize("ICD Error", WhileModal("ICD Error", [&] { messages_.Error("Could not detect target chip"); }));
  // The status message of a batch run and the progress window are not modal.
  ui_.ShowStatusText("ICD", "Connecting to ICD");
  for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 30);
  ExpectDesignedSize("status message", Measure(&ui_.Status()));
  ui_.HideStatusText();
}

TEST_F(XWindows, ARequestToEndEndsEveryModalWindowAsIfCancelled) {
  forms_->Main().show();
  // Start Connection, the Advanced window and a question each end when the request comes.
  bool connected = true;
  WhileModal("Start Connection", [&] { connected = ui_.RunConnectionDialog(program_.Main().Dialog()); },
             [&](QWidget*) { ui_.RequestEnd(); });
  EXPECT_FALSE(connected);
  EXPECT_TRUE(ui_.EndRequested());
  // From now on nothing waits for an answer: a question gets its unattended answer at once.
  EXPECT_EQ(ui_.Ask(MessageRequest{"Continue?", "ICD Warning", BoxStyle::kYesNo, BoxIcon::kWarning}), BoxAnswer::kNo);
  EXPECT_FALSE(ui_.RunConnectionDialog(program_.Main().Dialog()));
  ui_.ShowAdvanced();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(XWindows, AnIdCodePromptEndedOnRequestGivesNoValue) {
  forms_->Main().show();
  // An ID code prompt with a value typed: the request gives no value, so nothing is downloaded.
  std::optional<std::string> code = "";
  WhileModal("Download to Taget Prompt", [&] { code = ui_.PromptBurnCode("Please provide an ID code.", "", true); },
             [&](QWidget* w) {
               static_cast<BurnCodeDialog*>(w)->Edit()->setText("1234");
               ui_.RequestEnd();
             });
  EXPECT_EQ(code, std::nullopt);
}

TEST_F(XWindows, APictureConfigurationEndedOnRequestIsCancelled) {
  forms_->Main().show();
  const std::string before = state_.TargetMessageText;
  // The values applied in the window go back, as its Cancel would take them back.
  WhileModal("Configure", [&] { ui_.ConfigurePicture(); },
             [&](QWidget*) {
               state_.SetTargetMessageText(before + " applied");
               ui_.RequestEnd();
             });
  EXPECT_EQ(state_.TargetMessageText, before);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(XWindows, TheAdvancedWindowAndAMessageOverItEndOnRequest) {
  forms_->Main().show();
  bool asked = false;
  BoxAnswer answer = BoxAnswer::kYes;
  WhileModal("ICD Advanced", [&] { ui_.ShowAdvanced(); },
             [&](QWidget*) {
               // A question over the Advanced window; the request ends both.
               asked = true;
               QTimer::singleShot(300, [&] { ui_.RequestEnd(); });
               answer = messages_.YesNo("The address is already programmed. Continue?", "ICD Warning") ? BoxAnswer::kYes
                                                                                                         : BoxAnswer::kNo;
             });
  EXPECT_TRUE(asked);
  EXPECT_NE(answer, BoxAnswer::kYes);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace jx::vilmo::test

int main(int argc, char** argv) {
  // A real X server is the point: the display comes from scripts/with-xvfb.sh.
  qputenv("QT_QPA_PLATFORM", "xcb");
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "no X display: run under scripts/with-xvfb.sh\n");
    return std::getenv("CI") && std::string(std::getenv("CI")) == "true" ? 1 : 0;
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
