// The staged IDE on a virtual X server with a window manager (openbox), its wizards and its data
// sheet finder used as a user does, with the mouse and the keys (xdotool), in a settings folder
// of the run's own: the PIC wizard's pages, pin table and drivers give a project the staged
// compiler builds; the SX wizard's timers and pins reach its files; View > Data Sheet hands the
// chosen PDF to the desktop's opener (a stand-in xdg-open that notes what it was given) and keeps
// the folder the user typed. Screenshots of the whole screen go under the build folder. The
// program runs itself again on a server of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx::jxw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOnTheScreen = "JX_WIZARDS_ON_THE_SCREEN";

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

class WizardsOnTheScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv(kOnTheScreen) == nullptr)
      JX_MISSING_TOOL() << "Xvfb, openbox, xwininfo or xdotool is not installed: no screen with a window manager";
    dir_ = jx::test::MakeTempDir("wizards_desktop");
    fs::create_directories(dir_ + "/config");
    fs::create_directories(dir_ + "/state");
    fs::create_directories(dir_ + "/run");
    fs::permissions(dir_ + "/run", fs::perms::owner_all);
    fs::create_directories(dir_ + "/bin");
    fs::create_directories(dir_ + "/sheets");
    // The settings of the user's own (not the installation's).
    std::ofstream(dir_ + "/config/jxw.ini") << "[datasheets]\ndirectory=" << dir_ << "/sheets/\n";
    // The desktop's opener: notes each file it is asked to open.
    const std::string opener = dir_ + "/bin/xdg-open";
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << dir_ << "/opened.txt'\n";
    fs::permissions(opener, fs::perms::owner_all);
  }

  void TearDown() override {
    if (ide_.state() != QProcess::NotRunning) {
      ide_.kill();
      ide_.waitForFinished();
    }
  }

  void Start() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_ + "/config"));
    env.insert("XDG_STATE_HOME", QString::fromStdString(dir_ + "/state"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_ + "/run"));
    env.insert("HOME", QString::fromStdString(dir_));
    env.insert("PATH", QString::fromStdString(dir_ + "/bin:") + env.value("PATH"));
    env.remove("QT_QPA_PLATFORM");
    ide_.setProcessEnvironment(env);
    ide_.setWorkingDirectory(QString::fromStdString(dir_));
    ide_.start(QString::fromStdString(std::string(JX_STAGE_DIR) + "/jxw"), {});
    ASSERT_TRUE(ide_.waitForStarted(20000));
    ASSERT_FALSE(WaitForWindow("JXW C Compiler IDE").empty()) << ide_.readAllStandardError().toStdString();
    QTest::qWait(2000);
  }

  // The IDE's window (other than NOT_THIS) whose title starts with TITLE (ASCII: the search
  // takes no other letters) once it is shown with the window manager's frame; "" when it does
  // not come within SECONDS.
  std::string WaitForWindow(const std::string& title, int seconds = 60, const std::string& not_this = "") {
    QElapsedTimer clock;
    clock.start();
    const std::string pid = std::to_string(ide_.processId());
    while (clock.elapsed() < seconds * 1000 && ide_.state() != QProcess::NotRunning) {
      const std::string found = Shell("xdotool search --all --onlyvisible --pid " + pid + " --name '^" + title +
                                          "' 2>/dev/null | grep -vx '" + (not_this.empty() ? "-" : not_this) + "' | head -1",
                                      5);
      if (!found.empty() &&
          Shell("xprop -id " + found + " _NET_FRAME_EXTENTS").find(" = ") != std::string::npos)
        return found;
      QTest::qWait(100);
    }
    return {};
  }

  // The height of WINDOW's inside.
  int Height(const std::string& window) {
    return std::atoi(Shell("xwininfo -id " + window + " | sed -n 's/^ *Height: //p'").c_str());
  }

  void Click(const std::string& window, int x, int y, int times = 1) {
    Shell("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click --repeat " +
          std::to_string(times) + " --delay 80 1");
    QTest::qWait(400);
  }

  // Opens the editor of the table cell at X, Y of WINDOW: a click selects it and F2 opens it (a
  // double click would need its two clicks close enough in time, which a loaded machine may not
  // give the program sending them).
  void EditCell(const std::string& window, int x, int y) {
    Click(window, x, y);
    Keys("key F2");
  }

  // How many windows of the IDE are shown (its drop-down lists among them).
  int ShownWindows() {
    return std::atoi(Shell("xdotool search --all --onlyvisible --pid " + std::to_string(ide_.processId()) +
                           " 2>/dev/null | wc -l")
                         .c_str());
  }

  // Clicks the drop-down box at X, Y of WINDOW and waits for its list to show, as a user waits
  // before typing into it (keys typed before it shows go to the window, whose default button
  // takes the Return). False when no list showed.
  bool OpenList(const std::string& window, int x, int y) {
    const int before = ShownWindows();
    for (int attempt = 0; attempt < 2; ++attempt) {
      Click(window, x, y);
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() < 10000) {
        if (ShownWindows() > before) return true;
        QTest::qWait(100);
      }
    }
    return false;
  }

  // Keys (xdotool's commands) to the window that has the keyboard.
  void Keys(const std::string& keys) {
    Shell("xdotool " + keys);
    QTest::qWait(300);
  }

  // Types NAME into the file dialog whose title starts with TITLE and takes it.
  void SaveAs(const std::string& title, const std::string& name) {
    const std::string dialog = WaitForWindow(title, 30);
    file_dialog_ = dialog;
    if (dialog.empty()) SaveScreen("jxw_desktop_no_file_dialog");
    ASSERT_FALSE(dialog.empty()) << title;
    QTest::qWait(500);
    Keys("type --delay 20 '" + name + "'");
    Keys("key --clearmodifiers Return");
  }

  std::string dir_;
  std::string file_dialog_;  // the window of the last file dialog SaveAs answered
  QProcess ide_;
};

// Project > New > PIC Wizard: a PIC16F877A, the Communications page shown (its stream), the
// Status LED driver (a free pin named LED), the user's two names for B0 and a name that is no C
// identifier (refused in a box); the header holds a define for each name and the stream, the
// source the driver, and the staged compiler builds the project without an error.
TEST_F(WizardsOnTheScreen, ThePicWizardWritesAProjectTheCompilerBuilds) {
  Start();
  Keys("key --clearmodifiers alt+p");
  Keys("key Right Return");
  SaveAs("New project", dir_ + "/blink");
  const std::string wizard = WaitForWindow("New project - .*blink\\.c");
  ASSERT_FALSE(wizard.empty());
  QTest::qWait(800);
  // The part: its list drops from the Device box at the top.
  ASSERT_TRUE(OpenList(wizard, 300, 31)) << "the Device box's list did not show";
  Keys("type --delay 40 PIC16F877A");
  Keys("key Return");
  SaveScreen("jxw_desktop_pic_wizard_general");
  // The page tabs along the bottom; six steps of the arrow bring Drivers and I/O Pins into view.
  Click(wizard, 145, Height(wizard) - 24);
  SaveScreen("jxw_desktop_pic_wizard_communications");
  for (int i = 0; i < 6; ++i) Click(wizard, 606, Height(wizard) - 24);
  Click(wizard, 106, Height(wizard) - 24);
  Click(wizard, 32, 29);  // Status LED
  SaveScreen("jxw_desktop_pic_wizard_drivers");
  Click(wizard, 175, Height(wizard) - 24);
  // Identifiers of B0 (the seventh row) and A1 (the second).
  EditCell(wizard, 380, 260);
  Keys("key ctrl+a");
  Keys("type --delay 20 'GREEN,STATUS'");
  Keys("key Return");
  EditCell(wizard, 380, 110);
  Keys("key ctrl+a");
  Keys("type --delay 20 'my led'");
  Keys("key Return");
  const std::string refused = WaitForWindow("New project", 20, wizard);
  EXPECT_FALSE(refused.empty()) << "no box for a name that is no C identifier";
  QTest::qWait(500);
  SaveScreen("jxw_desktop_pic_wizard_refused_name");
  Keys("key --clearmodifiers Return");
  SaveScreen("jxw_desktop_pic_wizard_pins");
  Click(wizard, 684, 21);  // OK
  QElapsedTimer clock;
  clock.start();
  while (!fs::exists(dir_ + "/blink.pjt") && clock.elapsed() < 30000) QTest::qWait(200);
  QTest::qWait(1000);
  SaveScreen("jxw_desktop_pic_wizard_done");
  const std::string header = jx::test::ReadText(dir_ + "/blink.h");
  const std::string source = jx::test::ReadText(dir_ + "/blink.c");
  EXPECT_EQ(header.rfind("#include <16F877A.h>\r\n", 0), 0u) << header;
  EXPECT_NE(header.find("#define LED   PIN_A0\r\n#define GREEN   PIN_B0\r\n#define STATUS   PIN_B0\r\n"
                        "#use rs232(baud=9600,parity=N,xmit=PIN_C6,rcv=PIN_C7,bits=9)\r\n"),
            std::string::npos)
      << header;
  EXPECT_EQ(header.find("my led"), std::string::npos) << header;
  EXPECT_NE(source.find("#include <led.c>\r\n"), std::string::npos) << source;
  EXPECT_NE(source.find("   setup_timer_1(T1_DISABLED);\r\n"), std::string::npos) << source;
  EXPECT_NE(source.find("   led_init();\r\n"), std::string::npos) << source;
  const jx::test::ToolRun run =
      jx::test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FM", "blink.c"}, dir_ + "/tavc.log", dir_);
  EXPECT_TRUE(run.ok) << run.output << jx::test::ReadText(dir_ + "/blink.err");
  EXPECT_NE(jx::test::ReadText(dir_ + "/blink.err").find("No Errors"), std::string::npos)
      << jx::test::ReadText(dir_ + "/blink.err");
  EXPECT_TRUE(fs::exists(dir_ + "/blink.hex"));
  ide_.terminate();
  ide_.waitForFinished(30000);
}

// Project > New > SX Wizard: an SX52BD whose Timer 1 makes a 40 kHz PWM (250 ticks high, 250
// low at 20 MHz), with a name of the user's for B0 on the I/O Pins page: the timer's setup, the
// pin's define (its number, 48) and the port modes of the claimed pins reach the files.
TEST_F(WizardsOnTheScreen, TheSxWizardWritesItsTimersAndPins) {
  Start();
  Keys("key --clearmodifiers alt+p");
  Keys("key Right Down Return");
  SaveAs("New Project Main File Name", dir_ + "/sxp");
  // The wizard, not the file dialog before it while it closes (the search takes no letter case).
  const std::string wizard = WaitForWindow("New project", 60, file_dialog_);
  ASSERT_FALSE(wizard.empty());
  QTest::qWait(800);
  ASSERT_TRUE(OpenList(wizard, 214, 30)) << "the Device box's list did not show";
  Keys("type --delay 40 SX52BD");
  Keys("key Return");
  Click(wizard, 334, Height(wizard) - 26);  // Other
  Click(wizard, 62, 171);                   // Timer 1: PWM
  Click(wizard, 372, 167, 3);               // its goal frequency
  Keys("key ctrl+a");
  Keys("type --delay 30 40000");
  Keys("key Tab");
  SaveScreen("jxw_desktop_sx_wizard_other");
  Click(wizard, 577, Height(wizard) - 26);  // I/O Pins
  EditCell(wizard, 300, 228);               // B0's identifiers (the ninth row)
  Keys("key ctrl+a");
  Keys("type --delay 20 'PIN_B0,BUTTON'");
  Keys("key Return");
  SaveScreen("jxw_desktop_sx_wizard_pins");
  Click(wizard, 684, 21);  // OK
  QElapsedTimer clock;
  clock.start();
  while (!fs::exists(dir_ + "/sxp.h") && clock.elapsed() < 30000) QTest::qWait(200);
  QTest::qWait(1000);
  const std::string header = jx::test::ReadText(dir_ + "/sxp.h");
  const std::string source = jx::test::ReadText(dir_ + "/sxp.c");
  EXPECT_EQ(header,
            "#include <SX52BD.h>\r\n#use delay(clock=20000000)\r\n#fuses HS,NOWDT\r\n#define BUTTON   48\r\n"
            "#use rs232(baud=9600,parity=N,xmit=PIN_C6,rcv=PIN_C7)\r\n\r\n");
  EXPECT_NE(source.find("   setup_timer_1(tPWM,DIV_BY_1,250,250);\r\n"), std::string::npos) << source;
  // Bits 7 down to 0: C6, the transmit pin, is an output.
  EXPECT_NE(source.find("   set_mode_C(mTTLIN,mOUTPUT,mTTLIN,mTTLIN,mTTLIN,mTTLIN,mTTLIN,mTTLIN);\r\n"), std::string::npos)
      << source;
  ide_.terminate();
  ide_.waitForFinished(30000);
}

// View > Data Sheet: the part chosen with the keys, its sheet missing (the box offers Retry),
// then there: the desktop's opener gets it; the other PDFs (not those named by a number) open
// as well; a folder typed without its trailing '/' lists its PDFs and is kept in the settings.
TEST_F(WizardsOnTheScreen, TheDataSheetGoesToTheDesktopsOpener) {
  std::ofstream(dir_ + "/sheets/errata.pdf") << "%PDF-1.4\n";
  fs::create_directories(dir_ + "/other");
  std::ofstream(dir_ + "/other/notes.pdf") << "%PDF-1.4\n";
  Start();
  auto open_finder = [&] {
    Keys("key --clearmodifiers alt+v");
    // "Data Sheet", the sixth entry of the View menu.
    Shell("xdotool mousemove 320 186 click 1");
    const std::string finder = WaitForWindow("View Data Sheet", 30);
    QTest::qWait(600);
    return finder;
  };
  std::string finder = open_finder();
  ASSERT_FALSE(finder.empty());
  // The device box has the keyboard: the part is typed, Return presses View.
  Keys("type --delay 40 PIC16F877A");
  SaveScreen("jxw_desktop_data_sheet");
  Keys("key Return");
  const std::string missing = WaitForWindow("Warning", 20);
  ASSERT_FALSE(missing.empty());
  QTest::qWait(500);
  SaveScreen("jxw_desktop_data_sheet_not_found");
  std::ofstream(dir_ + "/sheets/39582b.pdf") << "%PDF-1.4\n";
  Keys("key --clearmodifiers Return");  // Retry
  QTest::qWait(2000);
  EXPECT_EQ(jx::test::ReadText(dir_ + "/opened.txt"), "file://" + dir_ + "/sheets/39582b.pdf\n");

  // The other PDFs: Tab reaches their View button (the one numbered is not listed).
  finder = open_finder();
  ASSERT_FALSE(finder.empty());
  Keys("key Tab Tab Tab space");
  QTest::qWait(2000);
  EXPECT_EQ(jx::test::ReadText(dir_ + "/opened.txt"),
            "file://" + dir_ + "/sheets/39582b.pdf\nfile://" + dir_ + "/sheets/errata.pdf\n");

  // Another folder typed into Dir: its PDF is listed and opened, and the folder kept.
  finder = open_finder();
  ASSERT_FALSE(finder.empty());
  Keys("key Tab Tab Tab Tab ctrl+a");
  Keys("type --delay 20 '" + dir_ + "/other'");
  SaveScreen("jxw_desktop_data_sheet_other_folder");
  Keys("key shift+Tab space");
  QTest::qWait(2000);
  EXPECT_EQ(jx::test::ReadText(dir_ + "/opened.txt"), "file://" + dir_ + "/sheets/39582b.pdf\nfile://" + dir_ +
                                                          "/sheets/errata.pdf\nfile://" + dir_ + "/other/notes.pdf\n");
  EXPECT_NE(jx::test::ReadText(dir_ + "/config/jxw.ini").find("[datasheets]\ndirectory=" + dir_ + "/other/\n"),
            std::string::npos)
      << jx::test::ReadText(dir_ + "/config/jxw.ini");
  ide_.terminate();
  ide_.waitForFinished(30000);
}

}  // namespace
}  // namespace jx::jxw

// Runs the tests on a virtual X server of their own with a window manager; without one they say
// what is missing.
int main(int argc, char** argv) {
  if (std::getenv(jx::jxw::kOnTheScreen) == nullptr && jx::test::XServerAvailable(true) &&
      jx::test::ToolOnPath("xdotool") && jx::test::ToolOnPath("xprop") && jx::test::ToolOnPath("xwininfo")) {
    std::vector<std::string> command = jx::test::XServerCommand("1280x1024x24", true);
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    command.push_back(n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]));
    for (int i = 1; i < argc; ++i) command.push_back(argv[i]);
    setenv(jx::jxw::kOnTheScreen, "1", 1);
    unsetenv("QT_QPA_PLATFORM");
    const std::string suppressions = "suppressions=" + jx::test::SourcePath("ide/app/jxw_lsan.supp");
    setenv("LSAN_OPTIONS", suppressions.c_str(), 1);
    return jx::RunProcess(command).exit_code;
  }
  if (std::getenv(jx::jxw::kOnTheScreen) == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
