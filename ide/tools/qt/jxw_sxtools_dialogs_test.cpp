// The SX wizard's form, Extract Calibration Data and View Data Sheet offscreen: each bound to its
// logic, driven as a user would, and leaving a screenshot under the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/tools/qt/jxw_gcal_dialog.h"
#include "ide/tools/qt/jxw_pdf_dialog.h"
#include "ide/tools/qt/jxw_pin_table_testing.h"
#include "ide/tools/qt/jxw_sxwiz_dialog.h"

namespace jx::jxw {
namespace {

void Screenshot(QWidget& w, const std::string& name) {
  const std::string dir = std::string(JX_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  // The layouts settle in the event loop, as they do before a user sees the window.
  QApplication::processEvents();
  EXPECT_TRUE(w.grab().save(QString::fromStdString(dir + "/" + name + ".png")));
}

std::string Devices() { return std::string(JX_STAGE_DIR) + "/utils/devices.dat"; }

TEST(SxWizardWidget, PagesFollowTheirHandlersAndOkWritesTheFiles) {
  ide::ScriptedUi ui;
  int helps = 0;
  SxWizardHost host(ui, Devices(), [&] { ++helps; }, nullptr);
  SxWizardForm& form = host.Form();
  form.show();
  EXPECT_EQ(form.windowTitle(), "New project");
  EXPECT_EQ(form.DeviceBox()->currentText(), "SX28AC");
  EXPECT_EQ(form.Tabs()->count(), 7);
  const auto oscillators = form.findChild<QGroupBox*>("osc")->findChildren<QRadioButton*>();
  ASSERT_EQ(oscillators.size(), 12);
  EXPECT_TRUE(oscillators[2]->isChecked());
  EXPECT_TRUE(oscillators[2]->isVisible());
  EXPECT_EQ(oscillators[2]->text(), "HS - 4-20 mhz clock");
  Screenshot(form, "jxw_sx_wizard_general");

  // The part with the multi-function timers, then the Other page: a 25 % PWM at 1 kHz.
  form.DeviceBox()->setCurrentIndex(form.DeviceBox()->findText("SX52BD"));
  EXPECT_EQ(form.Model().Device().name, "SX52BD");
  form.Clock()->setValue(4000000);
  form.ShowPage(kSxOther);
  QGroupBox* t1 = form.TimerGroup(1);
  ASSERT_TRUE(t1->isVisible());
  t1->findChildren<QRadioButton*>()[1]->click();  // "PWM"
  t1->findChild<QSpinBox*>("goalfreq")->setValue(1000);
  t1->findChild<QSpinBox*>("goalduty")->setValue(25);
  EXPECT_EQ(form.Model().timer1.compare1, 1000);
  EXPECT_EQ(form.Model().timer1.compare2, 3000);
  bool found = false;
  for (QLabel* l : t1->findChildren<QLabel*>()) found = found || l->text() == "PWM - Freq = 1000 Hz,  Duty = 25.00%";
  EXPECT_TRUE(found);
  Screenshot(form, "jxw_sx_wizard_other");

  std::string code;
  form.show_code = [&](const std::string& text) { code = text; };
  form.findChild<QPushButton*>("RzButton1")->click();
  EXPECT_NE(code.find("   setup_timer_1(tPWM,DIV_BY_1,1000,3000);"), std::string::npos) << code;
  form.findChild<QPushButton*>("HelpBtn")->click();
  EXPECT_EQ(helps, 1);

  // The I/O Pins page claims the PWM pin; a typed identifier becomes a define. A run starts on
  // the General page, which rebuilds the pin table, so the pins are named in the shown form.
  const std::string dir = jx::test::MakeTempDir("sxwizard-form");
  ui.save_answers.push_back(dir + "/motor");
  QTimer::singleShot(0, &form, [&] {
    form.ShowPage(kSxIoPins);
    QTableWidget* pins = form.PinTable();
    EXPECT_EQ(pins->rowCount(), 40);
    int b1 = -1;
    for (int r = 0; r < pins->rowCount(); ++r)
      if (pins->item(r, 0)->text() == "B1") b1 = r;
    EXPECT_GE(b1, 0);
    // The OK button is clicked whatever the checks found, so the form never waits.
    if (b1 >= 0 && b1 + 5 < pins->rowCount()) {
      EXPECT_EQ(pins->item(b1 + 5, 3)->text(), "PIN_B6,(PWM1)");
      pins->item(b1, 3)->setText("LED");
    }
    Screenshot(form, "jxw_sx_wizard_pins");
    form.findChild<QPushButton*>("OKBtn")->click();
  });
  const auto written = host.Run(dir);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, dir + "/motor.c");
  const std::string header = jx::test::ReadText(dir + "/motor.h");
  EXPECT_NE(header.find("#include <SX52BD.h>\r\n"), std::string::npos) << header;
  EXPECT_NE(header.find("#define LED   49\r\n"), std::string::npos) << header;
  EXPECT_NE(jx::test::ReadText(dir + "/motor.c").find("setup_timer_1(tPWM,DIV_BY_1,1000,3000);"), std::string::npos);

  // Cancel writes nothing and gives nothing.
  ui.save_answers.push_back(dir + "/other.c");
  QTimer::singleShot(0, &form, [&] { form.findChild<QPushButton*>("CancelBtn")->click(); });
  EXPECT_FALSE(host.Run(dir));
  EXPECT_FALSE(std::filesystem::exists(dir + "/other.c"));
}

// Every direction box of the pin table stands in its own cell of the I/O Type column: none is
// left over the table (the boxes of an earlier run, never placed, once stayed at the table's top
// and hid row 1's pin name). The wizard runs as the IDE's menu runs it: from the program's event
// loop, the form's own loop inside it.
TEST(SxWizardWidget, EveryPinDirectionBoxStandsInItsCell) {
  ide::ScriptedUi ui;
  SxWizardHost host(ui, Devices(), [] {}, nullptr);
  SxWizardForm& form = host.Form();
  const std::string dir = jx::test::MakeTempDir("sxwizard-pins");
  // STEP, when given, runs in the form's own loop.
  auto run_from_the_menu = [&](const std::function<void()>& step) {
    std::optional<std::string> written;
    QEventLoop program;
    QTimer::singleShot(0, &program, [&] {
      if (step) QTimer::singleShot(0, &form, step);
      written = host.Run(dir);
      program.quit();
    });
    program.exec();
    return written;
  };
  // A first run ends at the file dialog: its pin table was made and never shown.
  ui.save_answers.push_back(std::nullopt);
  EXPECT_FALSE(run_from_the_menu({}));
  ui.save_answers.push_back(dir + "/motor");
  int checked = 0;
  EXPECT_FALSE(run_from_the_menu([&] {
    form.ShowPage(kSxIoPins);
    QTimer::singleShot(0, &form, [&] {
      EXPECT_EQ(jx::test::PinTableFaults(*form.PinTable(), 1), std::vector<std::string>{});
      Screenshot(form, "jxw_sx_wizard_pins_second_run");
      ++checked;
      form.findChild<QPushButton*>("CancelBtn")->click();
    });
  }));
  EXPECT_EQ(checked, 1);
}

TEST(CalibrationWidget, OkWritesTheIncludeFileAndABadFileSaysWhy) {
  const std::string dir = jx::test::MakeTempDir("gcal-dialog");
  std::ofstream(dir + "/read.hex") << ":0203FE00A50C4C\r\n:00000001FF\r\n";
  std::ofstream(dir + "/bad.hex") << ":0203FE00A50C4D\r\n";
  ide::ScriptedUi ui;
  {
    CalibrationDialog d(ui, nullptr);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Extract Calibration Data");
    EXPECT_TRUE(d.findChild<QRadioButton*>("IS512")->isChecked());
    ui.open_answers.push_back(ide::FileDialogAnswer{dir + "/read.hex", 1});
    d.findChild<QPushButton*>("Button1")->click();
    EXPECT_EQ(ui.file_dialogs.back().title, "Input .HEX filename");
    d.OutputFile()->setText(QString::fromStdString(dir + "/cal.h"));
    Screenshot(d, "jxw_extract_cal_data");
    d.OkClicked();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(jx::test::ReadText(dir + "/cal.h"), "#rom 0x1ff={0x0CA5}\r\n");
  }
  CalibrationDialog d(ui, nullptr);
  d.InputFile()->setText(QString::fromStdString(dir + "/bad.hex"));
  d.OutputFile()->setText(QString::fromStdString(dir + "/bad.h"));
  d.OkClicked();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  ASSERT_FALSE(ui.asked.empty());
  EXPECT_EQ(ui.asked.back().text, "Line 1: record checksum is wrong");
  EXPECT_FALSE(std::filesystem::exists(dir + "/bad.h"));
}

TEST(DataSheetWidget, FolderEditsRefreshTheListAndViewEndsTheDialog) {
  const std::string dir = jx::test::MakeTempDir("datasheet-dialog");
  const std::string sheets = dir + "/sheets";
  std::filesystem::create_directories(sheets);
  for (const char* f : {"39564c.pdf", "errata.pdf", "2000.pdf"}) std::ofstream(sheets + "/" + f) << "%PDF\n";
  DataSheetPlaces places{dir + "/jxw.ini", dir + "/", Devices(), false};
  DataSheetFinder finder(places);
  finder.Start("");
  ide::ScriptedUi ui;
  DataSheetDialog d(finder, ui, nullptr);
  d.show();
  EXPECT_EQ(d.windowTitle(), "View Data Sheet");
  EXPECT_FALSE(d.Note()->text().isEmpty()) << "the default folder does not exist";
  d.Path()->clear();
  QTest::keyClicks(d.Path(), QString::fromStdString(sheets));
  EXPECT_EQ(finder.path, sheets + "/");
  ASSERT_EQ(d.OtherList()->count(), 1) << "names starting with a digit are left out";
  EXPECT_EQ(d.OtherList()->itemText(0), "errata");
  EXPECT_TRUE(d.Note()->isHidden());
  d.Target()->setCurrentIndex(d.Target()->findText("PIC18F452"));
  Screenshot(d, "jxw_view_data_sheet");
  d.findChild<QPushButton*>("BitBtn1")->click();
  EXPECT_EQ(d.result(), kViewDeviceSheet);
  EXPECT_EQ(finder.DeviceSheetFile(ui).value_or(""), sheets + "/39564c.pdf");
}

}  // namespace
}  // namespace jx::jxw
