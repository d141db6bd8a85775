// The Advanced window with its side-panel frames, the production test, write one word, the
// configuration view and the troubleshooter offscreen over the scripted library, each leaving a
// screenshot under the build folder.
#include <QMenu>
#include <QTest>

#include "common/testsupport/jx_tools.h"
#include "vilmo/qt/vl_advanced_window.h"
#include "vilmo/qt/vl_screenshot_testing.h"
#include "vilmo/qt/vl_small_windows.h"
#include "vilmo/qt/vl_test_windows.h"
#include "vilmo/tests/vl_fixture.h"

namespace jx::vilmo::test {
namespace {

// Adds nothing to the fixture; it only gives these tests their suite name. Each test starts with a
// fresh fixture object.
class AdvancedWindows : public VilmoFixture {};

// One window is taken through its whole life, and later steps lean on earlier ones: the widths are
// compared with the one measured before a frame was opened, and the final close works only because
// the square wave was stopped.
TEST_F(AdvancedWindows, TheAdvancedWindowHostsItsFramesAndRunsItsButtons) {
  Connected();
  AdvancedController& controller = program_->Advanced();
  AdvancedWindow window(controller);
  window.show();
  // The checks below read what the window fills in and lays out when shown, so the test stops here
  // if it never appears.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), "ICD Advanced");
  EXPECT_EQ(window.Devices()->currentText(), "PIC16F877A");
  EXPECT_EQ(window.Result()->toPlainText(), "PIC16F877A detected.");
  EXPECT_GT(window.Devices()->count(), 10);
  EXPECT_TRUE(window.Button("cal1button")->isEnabled());
  for (const char* off : {"dspicframe", "pic16oscframe", "pic18oscframe", "dspicoscframe"})
    EXPECT_FALSE(window.Button(off)->isEnabled()) << off;
  EXPECT_TRUE(window.Radio("emBulkErase")->isChecked());
  EXPECT_TRUE(window.Radio("pmNormal")->isChecked());
  EXPECT_TRUE(window.MenuItem("WarnaboutCPUmodefuses1")->isChecked());
  EXPECT_TRUE(window.MenuItem("UserSelect1")->isChecked());

  // A mode button calls the library; the menu switches the options.
  QTest::mouseClick(window.Radio("emnoerase"), Qt::LeftButton);
  // Two effects are checked apart: the command that reached the scripted library and the text the
  // user sees.
  EXPECT_TRUE(api_.Called("DBG_SET_ERASE_MODE 2 1"));
  EXPECT_EQ(window.Result()->toPlainText(), "Erase mode is changed to no erase");
  EXPECT_TRUE(window.Radio("emnoerase")->isChecked());
  EXPECT_FALSE(window.Radio("emBulkErase")->isChecked());
  window.MenuItem("TAVFirmware1")->trigger();
  // The menu action has to change the shared state as well as its own check mark, and it clears
  // UserSelect1, which was checked at the start.
  EXPECT_EQ(state_.UpdateFirmwareMode, 1);
  EXPECT_TRUE(window.MenuItem("TAVFirmware1")->isChecked());
  EXPECT_FALSE(window.MenuItem("UserSelect1")->isChecked());
  QTest::mouseClick(window.Button("rchecksumbutton"), Qt::LeftButton);
  EXPECT_EQ(window.Result()->toPlainText(), "Checksum = 1234");

  // The side panel: the window grows, the frame's button turns bold; another frame replaces it.
  const int narrow = window.width();
  // The width was taken just before this click, with no frame hosted; both the growth and the
  // later shrinking are measured against it.
  QTest::mouseClick(window.Button("eraseverifyframe"), Qt::LeftButton);
  EXPECT_TRUE(window.FramePanel()->isVisible());
  EXPECT_TRUE(window.Button("eraseverifyframe")->font().bold());
  // ASSERT rather than EXPECT, because the clicks below would dereference a null button.
  ASSERT_NE(window.FrameButton("chiperasebut"), nullptr);
  // Every caption of the frame fits its button.
  QApplication::processEvents();
  for (const char* name : {"chiperasebut", "progerasebut", "dateeerasebut", "vdataeebut", "vprogmembut", "vblankbutton",
                           "SpeedButton1"}) {
    QPushButton* button = window.FrameButton(name);
    ASSERT_NE(button, nullptr) << name;
    // sizeHint() is the width the button wants for its caption, so a smaller actual width means
    // clipped text. The pending events were processed first so that the layout has settled.
    EXPECT_GE(button->width(), button->sizeHint().width()) << name;
  }
  SaveScreenshot(window, "vilmo_advanced_erase_verify");
  QTest::mouseClick(window.FrameButton("chiperasebut"), Qt::LeftButton);
  EXPECT_EQ(window.Result()->toPlainText(), "Chip erase complete");
  QTest::mouseClick(window.Button("pic16frame"), Qt::LeftButton);
  // The button lookup follows the hosted frame: once pic16frame replaces the erase frame, the old
  // name finds nothing. SpeedButton1 and its like are therefore looked up again after each switch.
  EXPECT_EQ(window.FrameButton("chiperasebut"), nullptr);
  ASSERT_NE(window.FrameButton("SpeedButton4"), nullptr);
  EXPECT_FALSE(window.Button("eraseverifyframe")->font().bold());
  EXPECT_TRUE(window.Button("pic16frame")->font().bold());
  EXPECT_GT(window.width(), narrow);
  SaveScreenshot(window, "vilmo_advanced");

  // The square wave: only its own button stays usable, the window refuses to close until it stops.
  QTest::mouseClick(window.FrameButton("SpeedButton4"), Qt::LeftButton);
  EXPECT_TRUE(window.FrameButton("SpeedButton4")->isEnabled());
  EXPECT_FALSE(window.FrameButton("SpeedButton1")->isEnabled());
  EXPECT_FALSE(window.Button("pic18frame")->isEnabled());
  // close() returns false when the window ignores the close event, so the window is still there
  // for the steps that follow.
  EXPECT_FALSE(window.close());
  ui_.Wait(50);
  // The second click ends the wave, after which the frame's other buttons come back.
  QTest::mouseClick(window.FrameButton("SpeedButton4"), Qt::LeftButton);
  EXPECT_EQ(window.Result()->toPlainText(), "Operation complete");
  EXPECT_TRUE(window.FrameButton("SpeedButton1")->isEnabled());

  // Pressing the hosted frame's button again removes it and shrinks the window back.
  QTest::mouseClick(window.Button("pic16frame"), Qt::LeftButton);
  EXPECT_FALSE(window.FramePanel()->isVisible());
  EXPECT_FALSE(window.Button("pic16frame")->font().bold());
  // The shrinking takes effect through the event loop, so the width is read only after pending
  // events have run. Five pixels of slack are allowed over the starting width.
  QApplication::processEvents();
  EXPECT_LE(window.width(), narrow + 5);
  // Counted just before closing, so that the difference of exactly one belongs to this close and
  // not to anything the earlier steps sent.
  const int forced = api_.Count("DBG_FORCE_CHIP");
  EXPECT_TRUE(window.close());
  EXPECT_EQ(api_.Count("DBG_FORCE_CHIP"), forced + 1);
}

TEST_F(AdvancedWindows, ProductionTestWindow) {
  Connected();
  // Set before the window exists, because the revision is already read by the time it is shown.
  // With 0x65 the window is expected to show revision 5 and the type ICDV-40.
  api_.revision = 0x65;
  ProductionTestWindow window(program_->Production());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), "Production Test");
  EXPECT_EQ(window.Revision()->value(), 5);
  EXPECT_EQ(window.TypeName()->text(), "ICDV-40");
  EXPECT_EQ(window.Results()->toPlainText(), "Revision number read");
  QTest::mouseClick(window.TestButton(), Qt::LeftButton);
  // Only the first line is compared, which leaves the detail below the headline free to vary.
  EXPECT_EQ(window.Results()->toPlainText().split('\n').first(), "All tests passed");
  EXPECT_TRUE(window.TestButton()->isEnabled());
  SaveScreenshot(window, "vilmo_production_test");
}

TEST_F(AdvancedWindows, WriteOneWordAndConfigurationWindows) {
  Connected();
  WriteOneWindow write(program_->WriteOne());
  write.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&write));
  EXPECT_EQ(write.windowTitle(), "Write One Word");
  // G is not a hexadecimal digit, so the click must bring up the message and leave the typed text
  // in place for correction.
  QTest::keyClicks(write.Address(), "1G");
  QTest::keyClicks(write.Value(), "3FF");
  QTest::mouseClick(write.WriteButton(), Qt::LeftButton);
  EXPECT_TRUE(ui_.Shown("Please enter valid hexidecimal values"));
  EXPECT_EQ(write.Address()->text(), "1G");
  // setText replaces the refused entry, where keyClicks would add to it. The accepted values are
  // reported padded to four digits: 1F as 001F and 3FF as 03FF.
  write.Address()->setText("1F");
  QTest::mouseClick(write.WriteButton(), Qt::LeftButton);
  EXPECT_EQ(state_.StatusMessage, "03FF was written to address 001F");
  EXPECT_TRUE(write.WriteButton()->isEnabled());
  SaveScreenshot(write, "vilmo_write_one_word");

  ConfigurationFusesWindow fuses;
  // The bytes come low byte first and are shown as words: 22 0F becomes 0F22, 0E 0E stays 0E0E,
  // and 00 81 becomes 8100. The tab-separated fuse names come out one to a line.
  fuses.SetConfiguration("22\t0F\t0E\t0E\t00\t81", "HS\tOSCSEN\tBOR\tBORV20\tWDT\tLVP");
  fuses.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fuses));
  EXPECT_EQ(fuses.windowTitle(), "Configuration Fuses");
  EXPECT_EQ(fuses.Raw()->toPlainText(), "0F22 0E0E 8100 ");
  EXPECT_EQ(fuses.Fuses()->toPlainText(), "HS\nOSCSEN\nBOR\nBORV20\nWDT\nLVP\n");
  SaveScreenshot(fuses, "vilmo_configuration_fuses");
}

TEST_F(AdvancedWindows, TroubleshooterWindow) {
  // Scripts a failed reply, which the baud rate test meets at 9600. The later check for a command
  // with Baud=19200 shows that the test goes on to another rate after a failure.
  api_.low_level[5] = {{false, "No response from the ICD"}};
  Troubleshooter troubleshooter(api_, ui_);
  TroubleshooterWindow window(troubleshooter);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), "ICD Serial Tests");
  EXPECT_EQ(window.Results()->toPlainText(), "Troubleshooter initialized");
  // Set before the click, since the port number goes into the command text as Port=4.
  window.Port()->setValue(4);
  QTest::mouseClick(window.Button("Baud Rate"), Qt::LeftButton);
  EXPECT_TRUE(api_.Called("DBG_SEND_LL_COMMAND 2 Port=4\n\rBaud=19200"));
  EXPECT_EQ(window.Results()->toPlainText().split('\n').first(), "Baud 9600: No response from the ICD");
  EXPECT_TRUE(window.Button("Port")->isEnabled());
  SaveScreenshot(window, "vilmo_troubleshooter");
  const std::string saved = dir_ + "/results.txt";
  // The scripted answer to the file question has to be in place before Save Results is clicked.
  ui_.files = {saved};
  QTest::mouseClick(window.Button("Save Results"), Qt::LeftButton);
  // The first line has 35 characters, so 38 also take in the CR LF and the first letter of the
  // next line. That proves the file gets CR LF line ends, while the window's text is split at a
  // plain LF.
  EXPECT_EQ(jx::test::ReadText(saved).substr(0, 38), "Baud 9600: No response from the ICD\r\nB");
  window.close();
  // Checked after close(), because closing the window is what sends low-level command 1.
  EXPECT_TRUE(api_.Called("DBG_SEND_LL_COMMAND 1 "));
}

}  // namespace
}  // namespace jx::vilmo::test
