// The wizard's window bound to its model: every page drawn (a screenshot each), a change in a
// widget reaching the model and the live captions, the part's fuses, interrupts and pins
// listed, and a run that writes the project.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QEventLoop>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/tools/wizard/jxw_wizard_project.h"
#include "ide/tools/qt/jxw_pin_table_testing.h"
#include "ide/tools/wizard/qt/jxw_wizard_window.h"

namespace jx::jxw {
namespace {

WizardFolders StagedFolders() {
  return {std::string(JX_STAGE_DIR) + "/utils/", std::string(JX_STAGE_DIR) + "/dorn/", std::string(JX_STAGE_DIR) + "/dll/"};
}

void SaveScreenshot(QWidget& w, const std::string& name) {
  const std::string dir = std::string(JX_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(w.grab().save(QString::fromStdString(dir + "/" + name + ".png")));
}

TEST(WizardWindowTest, EveryPageIsDrawnFromTheModel) {
  const std::string dir = test::MakeTempDir("wizard-window");
  ide::ScriptedUi ui;
  PicProjectWizard wizard(ui, StagedFolders(), dir + "/jxw.ini", nullptr);
  std::string error;
  ASSERT_TRUE(ApplyChoices(wizard.Model(), "device=PIC18F452\nccpx=CCP1\nccp1mode=PWM\nt2enabled=1\n", &error)) << error;
  WizardWindow& window = wizard.Window();
  window.Rebuild();
  window.resize(760, 560);
  window.show();
  // One widget per fuse control on the General page.
  EXPECT_EQ(window.PageWidget(kPageGeneral)->findChildren<QCheckBox*>().size() +
                window.PageWidget(kPageGeneral)->findChildren<QComboBox*>().size(),
            wizard.Model().Fuses().Controls().size() + 7);
  for (int page = 0; page < kPageCount; ++page) {
    window.ShowPage(page);
    SaveScreenshot(window, "jxw_wizard_page" + std::to_string(page));
  }
  window.ShowPage(kPageTimers);
  // A change in a widget reaches the model and redraws the live captions.
  auto* t2p = qobject_cast<QSpinBox*>(window.ControlWidget("t2p"));
  ASSERT_NE(t2p, nullptr);
  t2p->setValue(249);
  EXPECT_EQ(wizard.Model().C("t2p").number, 249);
  EXPECT_EQ(qobject_cast<QLabel*>(window.ControlWidget("t2ptime"))->text().toStdString(), "50.0 us");
  auto* clock = qobject_cast<QSpinBox*>(window.ControlWidget("np_clock"));
  clock->setValue(4'000'000);
  window.ShowPage(kPageTimers);
  EXPECT_EQ(qobject_cast<QLabel*>(window.ControlWidget("t2ptime"))->text().toStdString(), "250 us");
  // The part's interrupts, pins and fuses.
  window.ShowPage(kPageInterrupts);
  auto* interrupts = window.findChild<QListWidget*>("intchecklist");
  ASSERT_NE(interrupts, nullptr);
  EXPECT_GT(interrupts->count(), 5);
  interrupts->item(0)->setCheckState(Qt::Checked);
  EXPECT_TRUE(wizard.Model().InterruptChecks()[0]);
  window.ShowPage(kPageIoPins);
  auto* pins = window.findChild<QTableWidget*>("pintable");
  ASSERT_NE(pins, nullptr);
  EXPECT_EQ(pins->rowCount(), static_cast<int>(wizard.Model().Pins().Pins().size()));
  // A pin label becomes a #define of the header: a C identifier is taken, anything else is
  // refused with a message and the row keeps its label.
  int b0 = 0;
  while (b0 < pins->rowCount() && pins->item(b0, 0)->text() != "B0") ++b0;
  ASSERT_LT(b0, pins->rowCount());
  pins->item(b0, 2)->setText("LED");
  EXPECT_EQ(wizard.Model().Pins().Find("B0")->identifiers, "LED");
  EXPECT_TRUE(ui.asked.empty());
  pins->item(b0, 2)->setText("LED\"); system(\"x");
  EXPECT_EQ(wizard.Model().Pins().Find("B0")->identifiers, "LED");
  EXPECT_EQ(pins->item(b0, 2)->text().toStdString(), "LED");
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text, "Pin B0: the pin label \"LED\"); system(\"x\" is not a C identifier.");
  EXPECT_GT(wizard.Model().Fuses().Controls().size(), 3u);
  // The preview of the Timers page.
  window.ShowPage(kPageTimers);
  EXPECT_NE(window.PreviewText().find("Inserted into .c file in main():"), std::string::npos);
}

// "More Options" (the PWM frequency prompt) stands and goes with the PWM choices: the CCP mode
// "Off" hides every option control, Capture and Compare show their own groups, PWM shows both.
TEST(WizardWindowTest, MoreOptionsShowsOnlyWithThePwmChoices) {
  const std::string dir = test::MakeTempDir("wizard-more");
  ide::ScriptedUi ui;
  PicProjectWizard wizard(ui, StagedFolders(), dir + "/jxw.ini", nullptr);
  std::string error;
  ASSERT_TRUE(ApplyChoices(wizard.Model(), "device=PIC16F877A\nccpx=CCP1\n", &error)) << error;
  WizardWindow& window = wizard.Window();
  window.Rebuild();
  window.resize(760, 560);
  window.show();
  window.ShowPage(kPageOther);
  auto* mode = qobject_cast<QComboBox*>(window.ControlWidget("ccp1mode"));
  ASSERT_NE(mode, nullptr);
  QWidget* more = window.findChild<QWidget*>("ccp1new");
  ASSERT_NE(more, nullptr);
  const struct {
    int mode;  // "Off", "Capture ", "Compare", "PWM"
    bool shown;
    const char* group;  // the option group the mode shows
  } cases[] = {{3, true, "ccp1pwm"}, {0, false, nullptr}, {1, false, "ccp1input"}, {2, false, "ccp1match"}, {3, true, "ccp1pwm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(mode->itemText(c.mode).toStdString());
    mode->setCurrentIndex(c.mode);
    QApplication::processEvents();
    EXPECT_EQ(more->isVisible(), c.shown);
    if (c.shown) EXPECT_TRUE(more->isEnabled());
    for (const char* group : {"ccp1input", "ccp1match", "ccp1pwm"})
      EXPECT_EQ(window.ControlWidget(group)->isVisible(), c.group && std::string(group) == c.group) << group;
    if (c.mode == 0) SaveScreenshot(window, "jxw_wizard_ccp_off");
  }
}

// Runs its steps one after another, each from the event loop of WINDOW (as the user's clicks
// come), then rejects the window.
class Steps {
 public:
  Steps(QDialog& window, std::vector<std::function<void()>> steps) : window_(window), steps_(std::move(steps)) {
    QTimer::singleShot(0, &window_, [this] { Next(); });
  }

 private:
  void Next() {
    if (at_ == steps_.size() || ::testing::Test::HasFatalFailure()) {
      window_.reject();
      return;
    }
    steps_[at_++]();
    QTimer::singleShot(0, &window_, [this] { Next(); });
  }
  QDialog& window_;
  std::vector<std::function<void()>> steps_;
  size_t at_ = 0;
};

// Runs the wizard as the IDE's menu does: from the program's event loop, the wizard's own
// window's loop inside it. STEPS, when given, run in the window's loop.
std::optional<std::string> RunFromTheMenu(PicProjectWizard& wizard, std::vector<std::function<void()>> steps = {}) {
  std::optional<std::string> written;
  QEventLoop program;
  std::unique_ptr<Steps> clicks;
  QTimer::singleShot(0, &program, [&] {
    if (!steps.empty()) clicks = std::make_unique<Steps>(wizard.Window(), std::move(steps));
    written = wizard.Run("");
    program.quit();
  });
  program.exec();
  return written;
}

// Every direction box of the pin table stands in its own cell of the I/O Type column: none is
// left over the table (the boxes of an earlier run, never placed, once stayed at the table's top
// and hid row 1's pin name), also after the pins are claimed anew when the page is shown again.
TEST(WizardWindowTest, EveryPinDirectionBoxStandsInItsCell) {
  const std::string dir = test::MakeTempDir("wizard-pins");
  ide::ScriptedUi ui;
  PicProjectWizard wizard(ui, StagedFolders(), dir + "/jxw.ini", nullptr);
  WizardWindow& window = wizard.Window();
  // A first run ends at the file dialog: its pin table was made and never shown.
  ui.save_answers.push_back(std::nullopt);
  EXPECT_FALSE(RunFromTheMenu(wizard));
  ui.save_answers.push_back(dir + "/wz");
  QTableWidget* pins = window.findChild<QTableWidget*>("pintable");
  ASSERT_NE(pins, nullptr);
  int checked = 0;
  auto check_pins = [&](const std::string& shot) {
    EXPECT_EQ(test::PinTableFaults(*pins, 1), std::vector<std::string>{}) << shot;
    SaveScreenshot(window, shot);
    ++checked;
  };
  const std::vector<std::function<void()>> steps{
      [&] { window.ShowPage(kPageIoPins); },
      [&] { check_pins("jxw_wizard_pin_table_first"); },
      [&] {
        window.ShowPage(kPageGeneral);
        auto* device = qobject_cast<QComboBox*>(window.ControlWidget("NP_DEVICE"));
        ASSERT_NE(device, nullptr);
        ASSERT_GE(device->findText("PIC16F877A"), 0);
        device->setCurrentIndex(device->findText("PIC16F877A"));
        ASSERT_EQ(wizard.Model().Device().Name(), "PIC16F877A");
      },
      [&] { window.ShowPage(kPageDrivers); },
      [&] {
        auto* drivers = window.findChild<QListWidget*>("driverlist");
        ASSERT_NE(drivers, nullptr);
        const auto led = drivers->findItems("Status LED", Qt::MatchExactly);
        ASSERT_EQ(led.size(), 1);
        led[0]->setCheckState(Qt::Checked);
      },
      [&] { window.ShowPage(kPageIoPins); },
      [&] {
        EXPECT_EQ(pins->item(0, 0)->text().toStdString(), "A0");
        check_pins("jxw_wizard_pin_table_led");
      },
      [&] { window.ShowPage(kPageGeneral); },
      [&] { window.ShowPage(kPageIoPins); },
      [&] { check_pins("jxw_wizard_pin_table_again"); },
  };
  EXPECT_FALSE(RunFromTheMenu(wizard, steps));
  EXPECT_EQ(checked, 3);
}

TEST(WizardWindowTest, FinishWritesTheProjectAndAsksBeforeReplacing) {
  const std::string dir = test::MakeTempDir("wizard-finish");
  ide::ScriptedUi ui;
  {
    PicProjectWizard wizard(ui, StagedFolders(), dir + "/jxw.ini", nullptr);
    std::string error;
    ASSERT_TRUE(ApplyChoices(wizard.Model(), "device=PIC16F887\nfunctiongenoptions=1\n", &error)) << error;
    const auto written = wizard.Finish(dir + "/motor.c", "");
    ASSERT_TRUE(written);
    EXPECT_NE(test::ReadText(*written).find("void main() {"), std::string::npos);
    // An existing file is replaced only on Yes.
    ui.box_answers.push_back(ide::BoxAnswer::kNo);
    EXPECT_FALSE(wizard.Finish(dir + "/motor.c", ""));
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_NE(ui.asked[0].text.find("motor.c"), std::string::npos);
  }
  // The code style is kept in the settings file.
  EXPECT_NE(test::ReadText(dir + "/jxw.ini").find("CODESTYLE=sameline"), std::string::npos);
}

}  // namespace
}  // namespace jx::jxw
