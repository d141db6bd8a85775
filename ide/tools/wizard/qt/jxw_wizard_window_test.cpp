// The wizard's window bound to its model: every page drawn (a screenshot each), a change in a
// widget reaching the model and the live captions, the part's fuses, interrupts and pins
// listed, and a run that writes the project.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <filesystem>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/tools/wizard/jxw_wizard_project.h"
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
