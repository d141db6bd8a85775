// The programmer's windows offscreen over the scripted library: each is driven through its
// controls and leaves a screenshot under the build folder for a person to look at.
#include <QApplication>
#include <QImage>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "common/ini/jx_ini.h"
#include "common/verification_qt/jx_verification_display.h"
#include "vilmo/qt/vl_connection_window.h"
#include "vilmo/qt/vl_firmware_window.h"
#include "vilmo/qt/vl_main_window.h"
#include "vilmo/qt/vl_screenshot_testing.h"
#include "vilmo/qt/vl_small_windows.h"
#include "vilmo/tests/vl_fixture.h"

namespace jx::vilmo::test {
namespace {

class Windows : public VilmoFixture {};

TEST_F(Windows, MainWindowShowsTheConnectionAndRunsItsButtons) {
  WriteIni("[ICD-VLINK]\nTarget Message X=150\nTarget Message Y=90\n");
  // The picture the build draws into the programmer's folder: the window's own.
  const std::string staged = std::string(JX_STAGE_DIR) + "/vilmo/spbu.bmp";
  ASSERT_EQ(QImage(QString::fromStdString(staged)).size(), QSize(563, 230));
  std::filesystem::create_directories(dir_ + "/vilmo");
  std::filesystem::copy_file(staged, dir_ + "/vilmo/spbu.bmp", std::filesystem::copy_options::overwrite_existing);
  MainController& controller = Connected();
  bool picture = false;
  MainWindow window(controller, [&] { picture = true; });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // It fills the picture area, which stands at the very top across the window.
  ASSERT_FALSE(window.Picture()->pixmap().isNull());
  EXPECT_EQ(window.PicturePanel()->mapTo(&window, QPoint(0, 0)), window.centralWidget()->pos());
  EXPECT_EQ(window.PicturePanel()->width(), window.width());
  EXPECT_EQ(window.Picture()->geometry(), window.PicturePanel()->rect());
  EXPECT_EQ(window.windowTitle(), "ICD Control Program   V1.0");
  EXPECT_EQ(window.Panel(0)->text(), "PIC16F877A");
  EXPECT_EQ(window.Panel(3)->text(), "TAV 2.15 Rev #65 for PIC16 PIC18 DSPIC");
  EXPECT_EQ(window.Panel(4)->text(), "USB - 250000");
  EXPECT_EQ(window.TargetsLabel()->text(), "Targets Supported: PIC16 and PIC18");
  EXPECT_TRUE(window.TargetsLabel()->isVisible());
  EXPECT_EQ(window.TargetsLabel()->pos(), QPoint(150, 90));
  EXPECT_TRUE(window.Button("testtarget")->isEnabled());
  EXPECT_FALSE(window.Button("checkcomm")->isEnabled());
  // Every status panel shows its whole text at the default font; a long port widens the window.
  auto whole_texts = [&] {
    QApplication::processEvents();
    for (int i = 0; i < 5; ++i) {
      QLabel* panel = window.Panel(i);
      EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text())) << i;
    }
  };
  whole_texts();
  const int usual = window.width();
  EXPECT_GE(usual, MainWindow::kDesignedWidth);
  controller.SetCOMM("115200 - /dev/serial/by-id/usb-TAV_ICD-K_0001-if00-port0");
  whole_texts();
  EXPECT_GT(window.width(), usual);
  SaveScreenshot(window, "vilmo_main_window_long_port");
  controller.SetCOMM("USB - 250000");
  whole_texts();
  EXPECT_EQ(window.width(), usual);
  SaveScreenshot(window, "vilmo_main_window");

  QTest::mouseClick(window.Button("runprogram"), Qt::LeftButton);
  EXPECT_EQ(window.Button("runprogram")->text(), "Stop Program");
  QTest::keyClick(&window, Qt::Key_F2);
  EXPECT_EQ(window.Button("runprogram")->text(), "Run Program");
  EXPECT_EQ(api_.Count("DBG_HALT"), 1);
  QTest::mouseClick(window.Button("testicd"), Qt::LeftButton);
  EXPECT_TRUE(ui_.Shown("ICD test passed"));
  QTest::mouseDClick(window.Picture(), Qt::LeftButton);
  EXPECT_TRUE(picture);
  // Shortcuts are swallowed while an operation runs, and the window will not close.
  controller.DisableControls();
  QTest::keyClick(&window, Qt::Key_F2);
  EXPECT_EQ(api_.Count("DBG_RUN"), 1);
  EXPECT_FALSE(window.Button("runprogram")->isEnabled());
  EXPECT_TRUE(window.Button("BitBtn1")->isEnabled());
  EXPECT_FALSE(window.close());
  controller.EnableControls(false);
  EXPECT_TRUE(window.close());
  EXPECT_TRUE(api_.Called("DBG_DISCONNECT"));
}

TEST_F(Windows, ConnectionDialogFollowsThePortAndConnects) {
  libs_.serial_ports = {1, 3};
  VilmoProgram& p = Program();
  p.Main().Create();
  ConnectionDialog& dialog = p.Main().Dialog();
  dialog.port_text = "TAV ICD-V40";
  ConnectionWindow window(dialog);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), "Start Connection");
  ASSERT_EQ(window.Ports()->count(), 3);
  EXPECT_EQ(window.Ports()->itemText(2), "COM3");
  EXPECT_TRUE(window.Rates()->isEditable());
  EXPECT_EQ(window.Rates()->currentText(), "250000");
  EXPECT_FALSE(window.Rates()->isEnabled());
  SaveScreenshot(window, "vilmo_connection_dialog");
  window.Ports()->setCurrentIndex(2);
  EXPECT_FALSE(window.Rates()->isEditable());
  EXPECT_EQ(window.Rates()->currentText(), "115200");
  EXPECT_TRUE(window.Rates()->isEnabled());
  api_.fail["DBG_ESTABLISH_COMMUNICATION"] = "No response from icd";
  QTest::mouseClick(window.ConnectButton(), Qt::LeftButton);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(ui_.Shown("Could not connect: No response from icd"));
  EXPECT_TRUE(window.ConnectButton()->isEnabled());
  api_.fail.clear();
  QTest::mouseClick(window.ConnectButton(), Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_EQ(libs_.Active(), LibrarySet::kSerial);
}

// The serial port remembered as a device path whose device is absent at start (an adapter not
// plugged in): Start Connection shows that path, and Connect keeps it in the settings file
// until the user picks another port.
TEST_F(Windows, ARememberedDevicePathIsShownAndKeptWhileItsDeviceIsAbsent) {
  const std::string path = dir_ + "/dev/ttyUSB0";  // no such device
  WriteIni("[ICD-K-DEBUGGER]\nICD-KIND=0\n[ICD-KLINK]\nPORT=" + path + "\nBAUD_RATE=115200\n");
  api_.name = "ICD-KLINK";
  libs_.usb.clear();
  libs_.serial_ports = {1};  // COM1 is there
  api_.fail["DBG_ESTABLISH_COMMUNICATION"] = "Can not open " + path;
  auto port_setting = [&] { return IniFile(dir_ + "/jxw.ini").ReadString("ICD-KLINK", "PORT", ""); };
  int shown = 0;
  ui_.connection_dialog = [&](ConnectionDialog& dialog) {
    ConnectionWindow window(dialog);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    ++shown;
    EXPECT_EQ(window.Ports()->currentText().toStdString(), path);
    // Connect with the remembered port: it fails and the setting stays.
    QTest::mouseClick(window.ConnectButton(), Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(port_setting(), path);
    if (shown == 1) {
      // The user picks COM1 and connects: now COM1 is remembered.
      api_.fail.clear();
      window.Ports()->setCurrentIndex(window.Ports()->findText("COM1"));
      QTest::mouseClick(window.ConnectButton(), Qt::LeftButton);
      EXPECT_EQ(window.result(), QDialog::Accepted);
    }
    return window.result() == QDialog::Accepted;
  };
  VilmoProgram& p = Program();
  p.CreateForms();
  EXPECT_TRUE(p.Main().Connect(true));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(p.Main().connection.PortName, "COM1");
  EXPECT_EQ(port_setting(), "COM1");
}

// A port and rate the settings remember come back exactly as they were stored, whatever they
// hold: Start Connection shows them, and Connect writes them back unchanged (a path with blanks
// around it showed COM1, and Connect wrote PORT=COM1; a remembered rate gave way to 115200).
TEST_F(Windows, ARememberedPortAndRateComeBackAsStored) {
  const struct {
    std::string port, rate;
    bool connects;  // Connect gets through to the library (a rate that is no number does not)
  } cases[] = {
      {"  " + dir_ + "/dev/p  ", "57600", true},
      {dir_ + "/dev/a;b #c", "19200", true},
      {"  COM3  ", "38400", true},
      {"\\\\.\\COM12", "9600", true},
      {dir_ + "/dev/p", "  57600  ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port + "|" + c.rate);
    {
      IniFile ini(dir_ + "/jxw.ini");
      ASSERT_TRUE(ini.WriteInteger("ICD-K-DEBUGGER", "ICD-KIND", 0));
      ASSERT_TRUE(ini.WriteString("ICD-KLINK", "PORT", c.port));
      ASSERT_TRUE(ini.WriteString("ICD-KLINK", "BAUD_RATE", c.rate));
    }
    api_.name = "ICD-KLINK";
    libs_.usb.clear();
    libs_.serial_ports = {1};  // COM1 is there
    api_.fail["DBG_ESTABLISH_COMMUNICATION"] = "Can not open the port";
    auto setting = [&](const char* key) { return IniFile(dir_ + "/jxw.ini").ReadString("ICD-KLINK", key, ""); };
    ui_.messages.clear();
    bool shown = false;
    ui_.connection_dialog = [&](ConnectionDialog& dialog) {
      ConnectionWindow window(dialog);
      window.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
      shown = true;
      EXPECT_EQ(window.Ports()->currentText().toStdString(), c.port);
      EXPECT_EQ(window.Rates()->currentText().toStdString(), c.rate);
      SaveScreenshot(window, "vilmo_connection_remembered_port");
      QTest::mouseClick(window.ConnectButton(), Qt::LeftButton);
      EXPECT_TRUE(window.isVisible());
      EXPECT_TRUE(ui_.Shown(c.connects ? "Could not connect: Can not open the port" : "Invalid Baud Rate"));
      EXPECT_EQ(setting("PORT"), c.port);
      EXPECT_EQ(setting("BAUD_RATE"), c.rate);
      if (c.connects) {
        api_.fail.clear();
        QTest::mouseClick(window.ConnectButton(), Qt::LeftButton);
        EXPECT_EQ(window.result(), QDialog::Accepted);
      }
      return window.result() == QDialog::Accepted;
    };
    VilmoProgram& p = Program();
    p.CreateForms();
    EXPECT_EQ(p.Main().Connect(true), c.connects);
    EXPECT_TRUE(shown);
    EXPECT_EQ(setting("PORT"), c.port);
    EXPECT_EQ(setting("BAUD_RATE"), c.rate);
    if (c.connects) EXPECT_EQ(p.Main().connection.PortName, c.port);
  }
}

// The other texts the programmer remembers come back as they were stored after a run that
// connects and closes: the folder of the file dialog, the recent files, the window picture (one
// that is missing at start was replaced by the program's own), the target message and the other
// firmware file. Only a choice the user makes in a window changes them.
TEST_F(Windows, EveryRememberedTextComesBackAsStored) {
  const std::string odd = "  " + dir_ + "/x;y #z\\w  ";
  const struct {
    const char* section;
    const char* key;
    std::string value;
  } settings[] = {
      {"ICD-KLINK", "PORT", "  " + dir_ + "/dev/p  "},
      {"ICD-KLINK", "BAUD_RATE", "57600"},
      {"ICD-KLINK", "BMP", odd + "missing.bmp"},
      {"ICD-KLINK", "Target Message Text", "  Targets: %t  "},
      {"ICD-KLINK", "other firmware file", odd + "fw.tar"},
      {"ICD Paths", "Last Path", odd},
      {"ICDMRU", "Item0", odd + "a.hex"},
      {"ICDMRU", "Item1", "\"quoted\".hex"},
  };
  {
    IniFile ini(dir_ + "/jxw.ini");
    ASSERT_TRUE(ini.WriteInteger("ICD-K-DEBUGGER", "ICD-KIND", 0));
    ASSERT_TRUE(ini.WriteInteger("ICDMRU", "Count", 2));
    for (const auto& s : settings) ASSERT_TRUE(ini.WriteString(s.section, s.key, s.value)) << s.key;
  }
  api_.name = "ICD-KLINK";
  libs_.usb.clear();
  libs_.serial_ports = {1};
  MainController& controller = Connected();
  EXPECT_EQ(controller.connection.PortName, settings[0].value);
  // The missing picture shows as the program's own.
  EXPECT_EQ(state_.BackgroundPicture, dir_ + "/vilmo/spbu.bmp");
  {
    MainWindow window(controller, [] {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.close());
  }
  const IniFile ini(dir_ + "/jxw.ini");
  for (const auto& s : settings) EXPECT_EQ(ini.ReadString(s.section, s.key, "(none)"), s.value) << s.key;
}

TEST_F(Windows, VerificationDisplayShowsItsTabs) {
  std::string text;
  for (int i = 0; i < 250; ++i) text += "0000" + std::to_string(1000 + i) + "\tFF\t00\t\r\n";
  text += "\r\n0010\t12\t34\t\r\n\r\n300000\t22\t21\t\r\n300001\t0F\t0E\t\r\nHS\tOSCSEN\r\nHS\tNOOSCSEN\tBOR\r\n";
  VerificationDisplay display;
  display.SetResults(text);
  display.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&display));
  EXPECT_EQ(display.windowTitle(), "Verification Results");
  ASSERT_EQ(display.Tabs()->count(), 3);
  EXPECT_EQ(display.Tabs()->tabText(0), "Program Memory Results");
  EXPECT_EQ(display.ProgramList()->rowCount(), 200);
  EXPECT_EQ(display.ProgramList()->item(199, 3)->text(), "Additional verification errors not shown");
  EXPECT_EQ(display.FuseList()->rowCount(), 3);
  EXPECT_EQ(display.FuseList()->item(1, 0)->foreground().color(), QColor(Qt::red));
  EXPECT_EQ(display.FuseList()->item(0, 0)->foreground().color(), QColor(Qt::black));
  EXPECT_EQ(display.ActualHex()->text(), "22 0F ");
  // Eight-digit addresses are shown whole: the column is as wide as its contents ask at least.
  QTableWidget* list = display.ProgramList();
  EXPECT_EQ(list->item(0, 0)->text(), "00001000");
  const int shown = list->columnWidth(0);
  list->resizeColumnToContents(0);
  EXPECT_LE(list->columnWidth(0), shown);
  EXPECT_GE(shown, 60);
  SaveScreenshot(display, "vilmo_verification_results");
  display.SetResults("\r\n0010\t12\t34\t\r\n");
  EXPECT_EQ(display.Tabs()->count(), 1);
  EXPECT_EQ(display.Tabs()->tabText(0), "Data Memory Results");
}

TEST_F(Windows, ProgressBurnCodeAndUnitTypeWindows) {
  bool cancelled = false;
  ProgressWindow progress([&] { cancelled = true; });
  ProgressView view;
  view.caption = "Write Data: prog.hex";
  view.visible = view.active = view.percent_shown = true;
  view.percent = 42;
  progress.Follow(view);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
  EXPECT_EQ(progress.windowTitle(), "Write Data: prog.hex");
  EXPECT_EQ(progress.Percentage()->text(), "42%");
  SaveScreenshot(progress, "vilmo_progress");
  EXPECT_FALSE(progress.close());
  QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
  EXPECT_TRUE(cancelled);

  BurnCodeDialog burn("There is a missing or invalid ID code. Please provide one.", "", true, ui_);
  burn.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&burn));
  EXPECT_EQ(burn.windowTitle(), "Download to Taget Prompt");
  QTest::keyClicks(burn.Edit(), "12a");
  QTest::mouseClick(burn.OkButton(), Qt::LeftButton);
  EXPECT_TRUE(burn.isVisible());
  EXPECT_TRUE(ui_.Shown("Please enter a decimal number"));
  SaveScreenshot(burn, "vilmo_burn_prompt");
  burn.Edit()->setText("12");
  QTest::mouseClick(burn.OkButton(), Qt::LeftButton);
  EXPECT_FALSE(burn.isVisible());
  EXPECT_EQ(burn.Answer(), "12");

  IcdSelectionDialog types(ui_);
  types.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&types));
  QTest::mouseClick(types.ContinueButton(), Qt::LeftButton);
  EXPECT_TRUE(ui_.Shown("Either select an ICD type or click Cancel"));
  types.Item(4)->setChecked(true);
  EXPECT_EQ(types.SelectedCode(), 96);
  SaveScreenshot(types, "vilmo_icd_selection");
}

TEST_F(Windows, FirmwareChoiceWindow) {
  VilmoProgram& p = Program();
  FirmwareSelection& s = p.Selection();
  s.UpdateTAVList({"a.hex", "b.hex"}, {"TAV ICDV for PIC16 targets v02.05", "TAV ICDV for PIC18 targets v02.07"}, {1});
  s.tav_enabled = s.other_enabled = true;
  s.tav_checked = s.combo_enabled = true;
  FirmwareWindow window(s);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), "Update Firmware");
  EXPECT_EQ(window.Combo()->count(), 2);
  EXPECT_FALSE(window.MplabButton()->isEnabled());
  SaveScreenshot(window, "vilmo_firmware_choice");
  window.OtherButton()->click();
  EXPECT_TRUE(s.other_checked);
  EXPECT_FALSE(window.Combo()->isEnabled());
  EXPECT_TRUE(window.OtherEdit()->isEnabled());
}

}  // namespace
}  // namespace jx::vilmo::test
