// The staged programmer's batch download (-T, as the IDE's Program Chip runs it) on a virtual X
// server with a window manager (openbox), against the simulated unit on a pseudo-terminal: the
// status window shows each step of the run and its outcome as the run goes, and the questions of
// the run are shown and answered by the user (the burn-time prompt, the part-mismatch and the
// assign questions), in windows that show no button they are not meant to have. Then the main
// window, whose fixed border cannot be maximised, the serial troubleshooter and the Advanced
// window's frames. Screenshots of the whole screen go under the build folder. The program runs
// itself again on a server of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "vilmo/tests/vl_unit_process.h"

namespace jx::vilmo::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnderWindowManager = "JX_UNDER_WINDOW_MANAGER";

constexpr const char* kProgram = R"(#include <18F452.h>
int counter;
void main() {
   counter = 0;
   while (1) counter++;
}
)";

constexpr const char* kProgram12 = R"(#include <12F509.h>
int counter;
void main() {
   counter = 0;
   while (1) counter++;
}
)";

void SaveScreen(const std::string& name) {
  const std::string dir = std::string(JX_BINARY_DIR) + "/screenshots";
  fs::create_directories(dir);
  QApplication::processEvents();
  EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(dir + "/" + name + ".png")));
}

// What COMMAND (run by the shell, at most SECONDS long) prints on its standard output.
std::string Shell(const std::string& command, int seconds = 20) {
  QProcess shell;
  shell.start("sh", {"-c", QString::fromStdString(command)});
  if (!shell.waitForFinished(seconds * 1000)) {
    shell.kill();
    shell.waitForFinished();
  }
  return shell.readAllStandardOutput().trimmed().toStdString();
}

// The first line of what xprop prints of PROPERTY of WINDOW.
std::string XProperty(const std::string& window, const char* property) {
  const std::string line = Shell("xprop -id " + window + " " + property);
  return line.substr(0, line.find('\n'));
}

// WINDOW's place and size on the screen, as the X server has them.
QRect Geometry(const std::string& window) {
  const std::string shell = Shell("xdotool getwindowgeometry --shell " + window);
  auto value = [&](const char* key) {
    std::smatch m;
    return std::regex_search(shell, m, std::regex(std::string("(^|\n)") + key + "=(-?\\d+)")) ? std::stoi(m[2].str()) : -1;
  };
  return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

class BatchOnADisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv(kUnderWindowManager) == nullptr)
      JX_MISSING_TOOL() << "Xvfb, openbox, xprop or xdotool is not installed: no screen with a window manager";
    if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable() || !jx::test::ToolOnPath("gpsim"))
      JX_MISSING_TOOL() << "pseudo-terminals or gpsim missing";
    dir_ = jx::test::MakeTempDir("vilmo_desktop");
    config_ = dir_ + "/config";
    runtime_ = dir_ + "/run";
    fs::create_directories(config_);
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
  }

  // A unit of PART on a pseudo-terminal, named by the serial build's settings.
  void ServeUnit(const std::string& part) {
    unit_.reset();
    unit_.emplace(UnitProgram(), SerialUnitArguments({"--part", part, "--database", StagedDatabase()}));
    ASSERT_FALSE(unit_->Path().empty());
    std::ofstream(config_ + "/jxw.ini") << "[ICD-K-DEBUGGER]\nICD-KIND=0\n[ICD-KLINK]\nPORT=" << unit_->Path()
                                        << "\nLOW_VOLTAGE_WARNING=False\n";
  }

  std::string Compile(const std::string& name, const char* source, const std::string& core = "+FH") {
    std::string why;
    const std::string hex = CompileProgram(dir_, name, source, why, core);
    EXPECT_FALSE(hex.empty()) << why;
    return hex;
  }

  // Starts the staged programmer with ARGS on this display.
  void Start(const std::vector<std::string>& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config_));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_));
    env.insert("XDG_STATE_HOME", QString::fromStdString(config_ + "/state"));
    env.remove("QT_QPA_PLATFORM");
    vilmo_.setProcessEnvironment(env);
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    vilmo_.start(QString::fromStdString(std::string(JX_STAGE_DIR) + "/vilmo/vilmo"), list);
    ASSERT_TRUE(vilmo_.waitForStarted(20000));
  }

  // The window of the programmer titled TITLE (a regular expression) once it is shown (and, with
  // FRAMED, has the window manager's frame: a box, not the status window of the same title), ""
  // when it does not come within SECONDS or the program ends first.
  std::string WaitForWindow(const std::string& title, bool framed = false, int seconds = 60) {
    QElapsedTimer clock;
    clock.start();
    const std::string pid = std::to_string(vilmo_.processId());
    while (clock.elapsed() < seconds * 1000 && vilmo_.state() != QProcess::NotRunning) {
      const std::string found =
          Shell("xdotool search --all --onlyvisible --pid " + pid + " --name '" + title + "' 2>/dev/null", 5);
      size_t start = 0;
      while (start < found.size()) {
        size_t end = found.find('\n', start);
        if (end == std::string::npos) end = found.size();
        const std::string window = found.substr(start, end - start);
        start = end + 1;
        if (window.empty()) continue;
        const std::string extents = XProperty(window, "_NET_FRAME_EXTENTS");
        if (!framed || (extents.find(" = ") != std::string::npos && extents.find("= 0, 0, 0, 0") == std::string::npos))
          return window;
      }
      QTest::qWait(100);
    }
    return {};
  }

  // Waits for the programmer to end; its exit code.
  int Finish(int seconds = 120) {
    QElapsedTimer clock;
    clock.start();
    while (vilmo_.state() != QProcess::NotRunning && clock.elapsed() < seconds * 1000) QTest::qWait(100);
    const bool ended = vilmo_.state() == QProcess::NotRunning;
    if (!ended) {
      SaveScreen("vilmo_desktop_not_ended");
      vilmo_.kill();
      vilmo_.waitForFinished();
    }
    out_ = vilmo_.readAllStandardOutput().toStdString();
    err_ = vilmo_.readAllStandardError().toStdString();
    if (!ended) {
      ADD_FAILURE() << "the programmer did not end\n" << out_ << err_;
      return -1;
    }
    return vilmo_.exitStatus() == QProcess::NormalExit ? vilmo_.exitCode() : -1;
  }

  // Gives WINDOW the keyboard (the window manager takes a moment over a window just shown) and
  // sends it KEYS (xdotool's commands after "windowactivate").
  void TypeInto(const std::string& window, const std::string& keys) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      Shell("xdotool windowactivate --sync " + window + " 2>/dev/null");
      if (Shell("xdotool getactivewindow") == window) break;
      QTest::qWait(200);
    }
    EXPECT_EQ(Shell("xdotool getactivewindow"), window);
    QTest::qWait(300);
    Shell("xdotool " + keys);
  }

  // Answers the box titled "ICD" (a question) with KEY once it shows, after a screenshot.
  void AnswerBox(const std::string& shot, const std::string& key) {
    const std::string box = WaitForWindow("^ICD$", true);
    ASSERT_FALSE(box.empty()) << err_;
    QTest::qWait(800);
    SaveScreen(shot);
    // A question of the run can be neither minimised nor maximised.
    const std::string allowed = XProperty(box, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_NE(allowed.find("_NET_WM_ACTION_MOVE"), std::string::npos) << allowed;
    EXPECT_EQ(allowed.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << allowed;
    TypeInto(box, "key --clearmodifiers " + key);
  }

  std::string dir_, config_, runtime_, out_, err_;
  std::optional<jx::dbg::sim::UnitProcess> unit_;
  QProcess vilmo_;
};

// A run's steps and its outcome (a burn log that cannot be written) show in the status window as
// the run goes, the window's own title naming each: it follows the run instead of standing at
// "Connecting to ICD" until it closes. The window has no border icons.
TEST_F(BatchOnADisplay, TheStatusWindowFollowsTheRun) {
  ServeUnit("PIC18F452");
  const std::string plain = Compile("count", kProgram);
  ASSERT_FALSE(plain.empty());
  const std::string hex = dir_ + "/logged.hex";
  std::ofstream(hex) << ";BURNTIME 1000,1001 BINARY NEXT=\"41\" LOG=" << dir_ << "/no/such/folder/serials.log\n"
                     << jx::test::ReadText(plain);
  Start({"-T" + hex});
  const std::string status = WaitForWindow("^ICD$");
  ASSERT_FALSE(status.empty()) << vilmo_.readAllStandardError().toStdString();
  // Every title the window takes from now on.
  QProcess spy;
  spy.start("xprop", {"-spy", "-id", QString::fromStdString(status), "WM_NAME", "WM_STATE"});
  ASSERT_TRUE(spy.waitForStarted());
  // No frame from the window manager: its own title bar, no button.
  const std::string extents = XProperty(status, "_NET_FRAME_EXTENTS");
  EXPECT_NE(extents.find("= 0, 0, 0, 0"), std::string::npos) << extents;
  SaveScreen("vilmo_desktop_batch_connecting");
  int shots = 0;
  QElapsedTimer clock;
  clock.start();
  while (vilmo_.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
    QTest::qWait(250);
    if (shots < 40) SaveScreen("vilmo_desktop_batch_" + std::to_string(shots++));
  }
  EXPECT_EQ(Finish(), 2) << out_ << err_;
  spy.kill();
  spy.waitForFinished();
  const std::string titles = spy.readAllStandardOutput().toStdString();
  // The titles in the order they came, each once.
  std::vector<std::string> seen;
  const std::regex line("WM_NAME\\(\\w+\\) = \"([^\"]*)\"");
  for (std::sregex_iterator m(titles.begin(), titles.end(), line), end; m != end; ++m)
    if (seen.empty() || seen.back() != (*m)[1].str()) seen.push_back((*m)[1].str());
  std::string joined;
  for (const std::string& t : seen) joined += t + " | ";
  const std::vector<std::string> wanted = {"Write Data: logged.hex", "Verify Data: logged.hex", "ICD Warning", "ICD"};
  size_t at = 0;
  for (const std::string& t : seen)
    if (at < wanted.size() && t == wanted[at]) ++at;
  EXPECT_EQ(at, wanted.size()) << "titles: " << joined;
  // The window stays on the screen from the first title to the last: the window manager never
  // saw it withdrawn in between (it went while the part was written and verified, and came back
  // only for a step's percentage).
  const size_t last_title = titles.rfind("WM_NAME(");
  const size_t withdrawn = std::min(titles.find("WM_STATE:  not found"), titles.find("Withdrawn"));
  EXPECT_TRUE(withdrawn == std::string::npos || withdrawn > last_title) << titles;
  EXPECT_NE(err_.find("ICD Warning: The burn log " + dir_ + "/no/such/folder/serials.log could not be written"),
            std::string::npos)
      << err_;
  EXPECT_NE(out_.find("Download completed. 100% success.\nThe program should now be running"), std::string::npos) << out_;
}

// The burn-time prompt of a BURNTIME line with PROMPT shows, without a close button, and the
// value typed is written, logged and counted on; the part-mismatch question is asked and its
// answer decides; a part without a device ID asks whether to assign it.
TEST_F(BatchOnADisplay, TheQuestionsOfTheRunAreAsked) {
  ServeUnit("PIC18F452");
  const std::string plain = Compile("count", kProgram);
  ASSERT_FALSE(plain.empty());
  const std::string log = dir_ + "/serials.log";
  const std::string hex = dir_ + "/prompted.hex";
  std::ofstream(hex) << ";BURNTIME 1000,1003 BINARY NEXT=\"41\" PROMPT=\"Enter the serial number\" LOG=" << log << "\n"
                     << jx::test::ReadText(plain);
  Start({"-T" + hex});
  const std::string prompt = WaitForWindow("^Download to Taget Prompt$");
  ASSERT_FALSE(prompt.empty()) << vilmo_.readAllStandardError().toStdString();
  QTest::qWait(800);
  SaveScreen("vilmo_desktop_burn_prompt");
  EXPECT_NE(XProperty(prompt, "_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0"), std::string::npos)
      << "no frame, so no close button";
  // A value that is no number: the box saying so stands over the prompt, its title bar on the
  // screen (it opened in the screen's corner with its title above the screen's edge).
  TypeInto(prompt, "key --clearmodifiers ctrl+a type --delay 50 abc");
  Shell("xdotool key --clearmodifiers Return");
  const std::string invalid = WaitForWindow("^Invalid number$", true);
  ASSERT_FALSE(invalid.empty()) << vilmo_.readAllStandardError().toStdString();
  QTest::qWait(800);
  SaveScreen("vilmo_desktop_burn_prompt_invalid_number");
  const QRect over = Geometry(prompt), box = Geometry(invalid);
  std::smatch extents;
  const std::string frame = XProperty(invalid, "_NET_FRAME_EXTENTS");
  ASSERT_TRUE(std::regex_search(frame, extents, std::regex("= (\\d+), (\\d+), (\\d+), (\\d+)"))) << frame;
  EXPECT_GE(box.top() - std::stoi(extents[3].str()), 0) << box.top() << " " << frame;
  EXPECT_TRUE(over.contains(box.center())) << box.center().x() << "," << box.center().y() << " outside the prompt at "
                                           << over.x() << "," << over.y() << " " << over.width() << "x" << over.height();
  TypeInto(invalid, "key --clearmodifiers Return");
  TypeInto(prompt, "key --clearmodifiers ctrl+a type --delay 50 1234");
  Shell("xdotool key --clearmodifiers Return");
  EXPECT_EQ(Finish(), 0) << out_ << err_;
  EXPECT_NE(err_.find("Download to Taget Prompt: Enter the serial number\nInvalid number: Please enter a decimal number\n"
                      "  (answered 1234)"),
            std::string::npos)
      << err_;
  EXPECT_NE(jx::test::ReadText(log).find("ID value: 1234"), std::string::npos) << jx::test::ReadText(log);
  EXPECT_NE(jx::test::ReadText(hex).find("NEXT=\"1235\""), std::string::npos) << jx::test::ReadText(hex);

  // A file built for another part: the question, answered No, stops the run; Yes programs.
  std::string other = jx::test::ReadText(plain);
  other.replace(other.find(";PIC18F452"), 10, ";PIC18F4520");
  const std::string mismatched = dir_ + "/other.hex";
  std::ofstream(mismatched) << other;
  const struct {
    const char* key;
    int status;
    const char* answered;
  } answers[] = {{"Escape", 1, "No"}, {"Return", 0, "Yes"}};
  for (const auto& a : answers) {
    SCOPED_TRACE(a.key);
    Start({"-T" + mismatched});
    AnswerBox(std::string("vilmo_desktop_mismatch_") + a.answered, a.key);
    EXPECT_EQ(Finish(), a.status) << out_ << err_;
    EXPECT_NE(err_.find("ICD: The detected target name: PIC18F452 does not match the code's target: PIC18F4520. Do you "
                        "want to continue anyway?\n  (answered " +
                        std::string(a.answered) + ")"),
              std::string::npos)
        << err_;
  }

  // A part without a device ID: assigned on Yes, and the download goes on.
  ServeUnit("PIC12F509");
  const std::string twelve = Compile("count12", kProgram12, "+FB");
  ASSERT_FALSE(twelve.empty());
  Start({"-T" + twelve});
  AnswerBox("vilmo_desktop_assign", "Return");
  EXPECT_EQ(Finish(), 0) << out_ << err_;
  EXPECT_NE(err_.find("ICD: The code's target cannot be automatically detected. Would you like to assign the "
                      "device?\n  (answered Yes)"),
            std::string::npos)
      << err_;
  EXPECT_NE(out_.find("The program should now be running"), std::string::npos) << out_;

  // A request to end while the prompt waits: it ends unanswered, nothing is written or counted.
  ServeUnit("PIC18F452");
  Start({"-T" + hex});
  ASSERT_FALSE(WaitForWindow("^Download to Taget Prompt$").empty());
  vilmo_.terminate();
  EXPECT_EQ(Finish(30), 1) << out_ << err_;
  EXPECT_NE(jx::test::ReadText(hex).find("NEXT=\"1235\""), std::string::npos) << jx::test::ReadText(hex);
  EXPECT_EQ(jx::test::ReadText(log).find("ID value: 1235"), std::string::npos) << jx::test::ReadText(log);
}

// The connection dialog has no close icon: with the remembered port gone the program shows it,
// with its own title bar and no frame (so no button) from the window manager; Abort ends the
// program (Escape does not).
TEST_F(BatchOnADisplay, TheConnectionDialogHasNoCloseButton) {
  std::ofstream(config_ + "/jxw.ini") << "[ICD-K-DEBUGGER]\nICD-KIND=0\n[ICD-KLINK]\nPORT=/dev/jx-no-such-port\n";
  Start({});
  const std::string dialog = WaitForWindow("^Start Connection$");
  ASSERT_FALSE(dialog.empty()) << vilmo_.readAllStandardError().toStdString();
  QTest::qWait(800);
  SaveScreen("vilmo_desktop_start_connection");
  const std::string extents = XProperty(dialog, "_NET_FRAME_EXTENTS");
  EXPECT_NE(extents.find("= 0, 0, 0, 0"), std::string::npos) << extents;
  // Only Connect and Abort end it: Escape does not.
  TypeInto(dialog, "key --clearmodifiers Escape");
  QTest::qWait(1500);
  EXPECT_EQ(vilmo_.state(), QProcess::Running);
  // Abort, bottom right.
  Shell("xdotool mousemove --window " + dialog + " $(xdotool getwindowgeometry --shell " + dialog +
        " | sed -n 's/WIDTH=//p' | awk '{print int($1 * 3 / 4)}') $(xdotool getwindowgeometry --shell " + dialog +
        " | sed -n 's/HEIGHT=//p' | awk '{print $1 - 14}') click 1");
  EXPECT_EQ(Finish(), 0) << out_ << err_;
}

// The main window has a fixed border with the system menu, a minimise and a close button: the
// window manager is asked for no maximise button and no maximise function (the Motif hints the
// window managers that draw the buttons the window asks for read), openbox offers no maximise
// (it draws that button on every window with a minimise button and ignores it here), a double
// click on the title bar leaves the size, and the window minimises.
TEST_F(BatchOnADisplay, TheMainWindowCannotBeMaximised) {
  ServeUnit("PIC18F452");
  std::ofstream(config_ + "/jxw.ini", std::ios::app) << "[Global Warnings]\nSplitFW=False\n";
  Start({});
  const std::string main = WaitForWindow("^ICD Control Program", true);
  ASSERT_FALSE(main.empty()) << vilmo_.readAllStandardError().toStdString();
  QTest::qWait(1500);
  SaveScreen("vilmo_desktop_main_window");
  // Flags, functions, decorations.
  const std::string hints = XProperty(main, "_MOTIF_WM_HINTS");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(hints, m, std::regex("= (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)"))) << hints;
  const unsigned long functions = std::stoul(m[2].str(), nullptr, 16), decorations = std::stoul(m[3].str(), nullptr, 16);
  constexpr unsigned long kFunctionMinimise = 0x08, kFunctionMaximise = 0x10, kFunctionClose = 0x20;
  constexpr unsigned long kDecorationMenu = 0x10, kDecorationMinimise = 0x20, kDecorationMaximise = 0x40;
  EXPECT_EQ(functions & (kFunctionMinimise | kFunctionMaximise | kFunctionClose), kFunctionMinimise | kFunctionClose)
      << hints;
  EXPECT_EQ(decorations & (kDecorationMenu | kDecorationMinimise | kDecorationMaximise),
            kDecorationMenu | kDecorationMinimise)
      << hints;
  const std::string allowed = XProperty(main, "_NET_WM_ALLOWED_ACTIONS");
  EXPECT_NE(allowed.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << allowed;
  EXPECT_NE(allowed.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << allowed;
  EXPECT_EQ(allowed.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << allowed;
  // A double click on the middle of the title bar (openbox: maximise).
  const std::string size = Shell("xdotool getwindowgeometry " + main + " | grep Geometry");
  Shell("xdotool mousemove --window " + main + " $(xdotool getwindowgeometry --shell " + main +
        " | sed -n 's/WIDTH=//p' | awk '{print int($1 / 2)}') -8 click --repeat 2 --delay 80 1");
  QTest::qWait(1500);
  EXPECT_EQ(Shell("xdotool getwindowgeometry " + main + " | grep Geometry"), size);
  EXPECT_EQ(XProperty(main, "_NET_WM_STATE").find("MAXIMIZED"), std::string::npos);
  Shell("xdotool windowminimize --sync " + main, 10);
  EXPECT_NE(XProperty(main, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN"), std::string::npos);
  vilmo_.terminate();
  EXPECT_EQ(Finish(30), 0) << out_ << err_;
}

// The serial troubleshooter (+T) against a unit on COM1: a dialog with a minimise and a close
// button in its own title bar and no maximise button (openbox drew one beside the minimise button
// of its frame), whose size stays (it cannot be resized or maximised); each test's line shows in
// the results (red for a moment) and Save Results writes it; the window does not close while a
// test runs; a port that cannot be opened is listed by its number and the window goes on; Escape
// ends the program.
TEST_F(BatchOnADisplay, TheSerialTroubleshooterTestsThePort) {
  ServeUnit("PIC18F452");
  std::ofstream(config_ + "/jxw.ini", std::ios::app) << "[Serial Ports]\nCOM1=" << unit_->Path() << "\n";
  Start({"+T"});
  const std::string window = WaitForWindow("^ICD Serial Tests$");
  ASSERT_FALSE(window.empty()) << vilmo_.readAllStandardError().toStdString();
  QTest::qWait(1000);
  SaveScreen("vilmo_desktop_troubleshooter");
  const std::string allowed = XProperty(window, "_NET_WM_ALLOWED_ACTIONS");
  EXPECT_NE(allowed.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << allowed;
  EXPECT_NE(allowed.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << allowed;
  EXPECT_EQ(allowed.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << allowed;
  EXPECT_EQ(allowed.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << allowed;
  // No frame of the window manager's, so none of its buttons: the dialog's own title bar (the
  // caption in bold, as the program draws it) holds its minimise button and its close button.
  EXPECT_NE(XProperty(window, "_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0"), std::string::npos);
  QFont bold = QApplication::font();
  bold.setBold(true);
  const int bar = QFontMetrics(bold).height() + 8 + 1;
  const QRect own = Geometry(window);
  // The minimise button, second from the right end of the bar, minimises the window; activated
  // again it comes back.
  Shell("xdotool mousemove --window " + window + " " + std::to_string(own.width() - 5 - (bar - 5) * 3 / 2) + " " +
        std::to_string(bar / 2) + " click 1");
  QTest::qWait(800);
  EXPECT_NE(Shell("xprop -id " + window + " WM_STATE").find("Iconic"), std::string::npos);
  Shell("xdotool windowactivate --sync " + window + " 2>/dev/null");
  QTest::qWait(800);
  EXPECT_NE(Shell("xprop -id " + window + " WM_STATE").find("Normal"), std::string::npos);
  const std::string geometry = "$(xdotool getwindowgeometry --shell " + window + " | sed -n 's/";
  const std::string width = geometry + "WIDTH=//p')", height = geometry + "HEIGHT=//p')";
  // A click at the given part of the window's width, BOTTOM pixels above its lower edge.
  auto click = [&](int sixths, int bottom) {
    Shell("xdotool mousemove --window " + window + " $((" + width + " * " + std::to_string(sixths) + " / 6)) $((" +
          height + " - " + std::to_string(bottom) + ")) click 1");
  };
  // Save Results spans the bottom of the window; FILE is typed into its file dialog. The button
  // is disabled while a test runs: it is clicked until the dialog shows.
  auto save_results = [&](const std::string& file) {
    std::string dialog;
    for (int attempt = 0; attempt < 30 && dialog.empty(); ++attempt) {
      click(3, 24);
      dialog = WaitForWindow("^Save Results$", false, 1);
    }
    ASSERT_FALSE(dialog.empty());
    TypeInto(dialog, "type --delay 20 '" + file + "'");
    Shell("xdotool key --clearmodifiers Return");
    QTest::qWait(1500);
  };
  // The tests' buttons stand in a row above Save Results: Port, Reset, Baud Rate.
  const struct {
    const char* port;  // typed into the port number's box, or "" to keep it
    int button;        // sixths of the width to the button's middle; 0: Return (Port, the default)
    const char* shot;
    const char* results;
  } tests[] = {
      {"", 0, "vilmo_desktop_troubleshooter_port", "Port test finished sucessfully\r\n"},
      {"", 3, "vilmo_desktop_troubleshooter_reset", "Reset test finished sucessfully\r\n"},
      {"", 5, "vilmo_desktop_troubleshooter_baud", "Baud rate test finished sucessfully\r\n"},
      {"4", 0, "vilmo_desktop_troubleshooter_no_port", "Invalid com port number: 4\r\n"},
  };
  int n = 0;
  for (const auto& t : tests) {
    SCOPED_TRACE(t.shot);
    if (*t.port) {
      // The box stands at the top left, under the title bar.
      Shell("xdotool mousemove --window " + window + " 110 " + std::to_string(22 + bar) + " click 1");
      TypeInto(window, std::string("key --clearmodifiers ctrl+a type ") + t.port);
    }
    if (t.button == 0) TypeInto(window, "key --clearmodifiers Return");
    else click(t.button, 66);
    QTest::qWait(200);
    SaveScreen(t.shot);
    // Closing the window while a test runs is refused (the baud rates take a few seconds).
    if (t.button == 5) {
      Shell("xdotool key --clearmodifiers alt+F4");
      QTest::qWait(500);
      EXPECT_NE(Shell("xdotool search --onlyvisible --name '^ICD Serial Tests$'"), "");
    }
    const std::string file = dir_ + "/results" + std::to_string(n++) + ".txt";
    save_results(file);
    EXPECT_EQ(jx::test::ReadText(file), t.results);
  }
  TypeInto(window, "key --clearmodifiers Escape");
  EXPECT_EQ(Finish(30), 0) << out_ << err_;
}

// The Advanced window's side frames against the unit (a PIC18F452 on a pseudo-terminal), each
// button clicked as a user does and its outcome read from the result box: the erase and blank
// checks, a verify against a file the erased chip does not hold (the verification results show),
// the MCLR buttons, a single device-ID read and the supply (in boxes), the square wave and the
// continuous reads started and stopped by their own button (the window refuses to close
// meanwhile), and a unit lost during the reads: its error shows in a box, the reads' summary
// stays, and the button still stops them and gives the window back.
TEST_F(BatchOnADisplay, TheAdvancedWindowsFramesDriveTheUnit) {
  ServeUnit("PIC18F452");
  std::ofstream(config_ + "/jxw.ini", std::ios::app) << "[Global Warnings]\nSplitFW=False\n";
  const std::string hex = Compile("count", kProgram);
  ASSERT_FALSE(hex.empty());
  Start({});
  const std::string main = WaitForWindow("^ICD Control Program", true);
  ASSERT_FALSE(main.empty()) << vilmo_.readAllStandardError().toStdString();
  QTest::qWait(1500);
  // "Advanced...", bottom right of the buttons.
  Shell("xdotool mousemove --window " + main + " 546 338 click 1");
  const std::string advanced = WaitForWindow("^ICD Advanced$", true, 30);
  ASSERT_FALSE(advanced.empty());
  QTest::qWait(1000);
  auto click = [&](int x, int y) {
    Shell("xdotool mousemove --window " + advanced + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  };
  // The result box's text, copied from it as a user would.
  auto result = [&] {
    click(481, 425);
    Shell("xdotool key --clearmodifiers ctrl+a ctrl+c");
    QTest::qWait(200);
    return Shell("xclip -o -selection clipboard");
  };
  // Waits up to SECONDS for the result box to hold WANTED (a regular expression); the last text.
  auto await_result = [&](const std::string& wanted, int seconds = 30) {
    QElapsedTimer clock;
    clock.start();
    std::string text;
    while (!std::regex_search(text = result(), std::regex(wanted)) && clock.elapsed() < seconds * 1000)
      QTest::qWait(300);
    return text;
  };
  // A box titled CAPTION shows; the result box gets the text it showed once it is answered.
  auto await_box = [&](const std::string& caption, const std::string& shot) {
    const std::string box = WaitForWindow("^" + caption + "$", true, 30);
    EXPECT_FALSE(box.empty()) << caption;
    if (box.empty()) return;
    QTest::qWait(500);
    SaveScreen(shot);
    TypeInto(box, "key --clearmodifiers Return");
    QTest::qWait(500);
  };

  // Erase/Verify Options: its buttons stand in the side panel, erases above the checks.
  click(486, 281);
  QTest::qWait(1000);
  SaveScreen("vilmo_desktop_erase_verify_frame");
  const struct {
    int y;
    const char* result;
  } erase_verify[] = {
      {79, "^Chip erase complete$"},         {259, "^Verification 100% complete$"},
      {107, "^Program Memory Erased$"},      {231, "^Verification 100% complete$"},
      {134, "^Data EEPROM erased$"},         {203, "^Verification 100% complete$"},
  };
  for (const auto& b : erase_verify) {
    SCOPED_TRACE(b.result);
    click(724, b.y);
    EXPECT_TRUE(std::regex_search(await_result(b.result), std::regex(b.result))) << result();
  }
  // Verify Against File: the program is not on the erased chip.
  click(724, 288);
  const std::string open = WaitForWindow("^Verify Hex file$", false, 20);
  ASSERT_FALSE(open.empty());
  TypeInto(open, "type --delay 20 '" + hex + "'");
  Shell("xdotool key --clearmodifiers Return");
  const std::string results = WaitForWindow("^Verification Results$", true, 60);
  EXPECT_FALSE(results.empty());
  QTest::qWait(800);
  SaveScreen("vilmo_desktop_verify_against_file");
  if (!results.empty()) TypeInto(results, "key --clearmodifiers Escape");
  EXPECT_EQ(await_result("^There were verification errors$"), "There were verification errors");

  // Pic18 Interface: MCLR, B6/B7 and Vdd boxes stand top to bottom in the side panel.
  click(486, 116);
  QTest::qWait(1000);
  SaveScreen("vilmo_desktop_pic18_frame");
  for (const auto& [y, line] : std::vector<std::pair<int, std::string>>{
           {98, "There should now be Vpp on MCLR."}, {126, "There should now be Vdd on MCLR."},
           {154, "There should now be Vss on MCLR."}}) {
    click(717, y);
    EXPECT_EQ(await_result("^" + line + "$", 10), line);
  }
  click(717, 251);  // Single Shot
  await_box("ICD", "vilmo_desktop_single_shot");
  EXPECT_EQ(await_result("^Device ID: ", 10), "Device ID: 0423");
  click(717, 348);  // Read Vdd
  await_box("ICD", "vilmo_desktop_read_vdd");
  EXPECT_TRUE(std::regex_search(await_result("^Target Vdd = ", 10), std::regex("^Target Vdd = [0-9]+\\.[0-9]{2}$")))
      << result();

  // Square Wave, then Continuous: started and stopped by the same button; no close meanwhile.
  click(717, 182);
  EXPECT_EQ(await_result("square wave", 10),
            "Now generating a 13v square wave on MCLR.\nClick on the same button again to stop");
  Shell("xdotool key --clearmodifiers alt+F4");
  QTest::qWait(800);
  EXPECT_NE(Shell("xdotool search --onlyvisible --name '^ICD Advanced$'"), "") << "closed while the wave runs";
  click(717, 182);
  EXPECT_EQ(await_result("^Operation complete$", 20), "Operation complete");
  // The stop gives the thread a second to end before the window is given back.
  QTest::qWait(2500);
  click(717, 279);
  EXPECT_NE(await_result("Correct count: [1-9]", 60).find("Now generating a signal on B6 and B7."), std::string::npos);
  SaveScreen("vilmo_desktop_continuous_reads");
  click(717, 279);
  EXPECT_TRUE(std::regex_search(await_result("Percentage correct", 20),
                                std::regex("^Device ID: 00000423 Correct count: [1-9][0-9]* Incorrect count: 0 "
                                           "Percentage correct: 100\\.00$")))
      << result();
  // The unit goes while the reads run.
  QTest::qWait(2500);
  click(717, 279);
  EXPECT_NE(await_result("Correct count: [1-9]", 60).find("Now generating a signal on B6 and B7."), std::string::npos);
  unit_.reset();
  await_box("ICD Error", "vilmo_desktop_continuous_unit_lost");
  const std::string summary = await_result("Percentage correct", 20);
  EXPECT_TRUE(std::regex_search(summary, std::regex("^Device ID: 00000423 Correct count: [1-9][0-9]* Incorrect count: "
                                                    "0 Percentage correct: 100\\.00$")))
      << summary;
  // Still refused: the thread is ended but not yet stopped by its button.
  Shell("xdotool key --clearmodifiers alt+F4");
  QTest::qWait(800);
  EXPECT_NE(Shell("xdotool search --onlyvisible --name '^ICD Advanced$'"), "");
  click(717, 279);
  QTest::qWait(2000);
  // The window is given back: Ok closes it.
  click(267, 497);
  QElapsedTimer clock;
  clock.start();
  while (Shell("xdotool search --onlyvisible --name '^ICD Advanced$'") != "" && clock.elapsed() < 30000) QTest::qWait(300);
  EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^ICD Advanced$'"), "") << "Ok did not close the window";
  vilmo_.terminate();
  Finish(30);
}

}  // namespace
}  // namespace jx::vilmo::test

// Runs the tests on a virtual X server of their own with a window manager; without one they say
// what is missing.
int main(int argc, char** argv) {
  if (std::getenv(jx::vilmo::test::kUnderWindowManager) == nullptr && jx::test::XServerAvailable(true) &&
      jx::test::ToolOnPath("xdotool") && jx::test::ToolOnPath("xprop")) {
    std::vector<std::string> command = jx::test::XServerCommand("1280x1024x24", true);
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    command.push_back(n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]));
    for (int i = 1; i < argc; ++i) command.push_back(argv[i]);
    setenv(jx::vilmo::test::kUnderWindowManager, "1", 1);
    unsetenv("QT_QPA_PLATFORM");
    const std::string suppressions = "suppressions=" + jx::test::SourcePath("ide/app/jxw_lsan.supp");
    setenv("LSAN_OPTIONS", suppressions.c_str(), 1);
    return jx::RunProcess(command).exit_code;
  }
  if (std::getenv(jx::vilmo::test::kUnderWindowManager) == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
