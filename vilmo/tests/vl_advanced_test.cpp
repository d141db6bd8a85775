// The Advanced window, its frames, the production test, write one word, the configuration view
// and the troubleshooter over the scripted library.
#include <gtest/gtest.h>

#include <chrono>

#include "common/ini/jx_ini.h"
#include "vilmo/core/vl_advanced.h"
#include "vilmo/core/vl_frames.h"
#include "vilmo/core/vl_small_forms.h"
#include "vilmo/core/vl_troubleshooter.h"
#include "vilmo/tests/vl_fixture.h"

namespace jx::vilmo::test {
namespace {

// Each test reaches its controller through Window(), presses its buttons as method calls, then
// checks three places: the controller's public fields, the call texts recorded by api_, and the
// messages and dialogs recorded by ui_. Frames and small forms are driven the same way and report
// through the controller's result_text or their own fields.
class Advanced : public VilmoFixture {
 protected:
  // Connects first, since the tests expect a detected target, and then hands out the program's own
  // controller, not a copy. Connecting also applies the saved modes, so a test that needs its own
  // ini text or mode refusals must set them before calling this.
  AdvancedController& Window() {
    MainController& main = Connected();
    (void)main;
    AdvancedController& a = program_->Advanced();
    return a;
  }
};

TEST_F(Advanced, ControlsFollowTheOperationsAndTheMcp250xx) {
  AdvancedController& a = Window();
  a.Show();
  EXPECT_TRUE(a.enabled["cal1button"] && a.enabled["cal2button"]);
  for (const char* off : AdvancedController::kAlwaysOff) EXPECT_FALSE(a.enabled[off]) << off;
  EXPECT_EQ(a.combo_text, "PIC16F877A");
  EXPECT_EQ(a.result_text, "PIC16F877A detected.");
  EXPECT_FALSE(a.busy);
  EXPECT_TRUE(a.CanClose());
  // A part of its own kind: modes forced, four groups off after every operation.
  api_.target = "MCP250XX";
  // The new target name takes effect at this detection; until then the window still holds the
  // PIC16F877A found on connecting.
  a.Redetect();
  EXPECT_EQ(state_.ProgramMode, 0);
  EXPECT_EQ(state_.EraseMode, 2);
  for (const char* group : {"Erase Modes", "Other Options", "Program Modes", "Target State"})
    EXPECT_FALSE(a.enabled[group]) << group;
  EXPECT_TRUE(a.enabled["Read Device"]);
  // An operation switches the controls off and on again. The group must still be off afterwards,
  // or re-enabling would undo what the detection decided.
  a.Checksum();
  EXPECT_FALSE(a.enabled["Erase Modes"]);
  // The file holds limited erase while the part forces erase mode 2. Saving must leave
  // deLimitedErase in place, so a mode forced by this part does not replace the user's own choice
  // for later targets.
  WriteIni("[EraseSettings]\nEraseMode=deLimitedErase\n");
  IniFile ini(dir_ + "/jxw.ini");
  a.SaveSettings(ini, "ICD-VLINK");
  EXPECT_EQ(IniFile(dir_ + "/jxw.ini").ReadString("EraseSettings", "EraseMode", ""), "deLimitedErase");
  EXPECT_EQ(IniFile(dir_ + "/jxw.ini").ReadString("ICD-VLINK", "CPU_FUSE_WARNING", ""), "True");
  const int forced = api_.Count("DBG_FORCE_CHIP");
  a.Hide();
  // Compared with a count taken just before, because earlier steps may have forced a chip too.
  // Hiding the window adds exactly one such call, and it is the last one the library sees.
  EXPECT_EQ(api_.Count("DBG_FORCE_CHIP"), forced + 1);
  EXPECT_EQ(api_.calls.back(), "DBG_FORCE_CHIP");
  EXPECT_EQ(state_.StatusMessage, "");
}

TEST_F(Advanced, AssignFindsThePartInAnyCase) {
  AdvancedController& a = Window();
  a.Show();
  // The lower-case text is matched against the device list, and the library receives the list's
  // spelling, PIC16F877A.
  a.Assign("pic16f877a");
  EXPECT_TRUE(api_.Called("DBG_FORCE_CHIP PIC16F877A"));
  EXPECT_TRUE(a.combo_red);
  EXPECT_EQ(a.result_text,
            "The ICD software will now behave as if it detects the PIC16F877A. It will not try to redetect the chip "
            "until the redetect button is pressed.");
  a.Assign("PIC99X1");
  EXPECT_TRUE(ui_.Shown("Please enter a valid device"));
  // A refused name does not stay in the box: the text returns to the part assigned before.
  EXPECT_EQ(a.combo_text, "PIC16F877A");
  EXPECT_FALSE(a.device_names.empty());
  for (const std::string& n : a.device_names) EXPECT_NE(n[0], '@');
}

TEST_F(Advanced, RefusedSettingsModesFallBack) {
  // Refuses just the pair erase 2 with program 0, which is what deNoErase and pmProgramOnly in the
  // ini text below ask for. The pair 0 and 0 is accepted, so the fallback has somewhere to land.
  api_.accepts_modes = [](int erase, int program) { return !(erase == 2 && program == 0); };
  WriteIni("[EraseSettings]\nEraseMode=deNoErase\n[ProgramSettings]\nProgramMode=pmProgramOnly\n"
           "[ICD-VLINK]\nCPU_FUSE_WARNING=false\nDownload Complete Message=TRUE\n[ICD Settings]\nUpdate Index=3\n");
  AdvancedController& a = Window();
  EXPECT_TRUE(api_.Called("DBG_SET_ERASE_MODE 2 0"));
  EXPECT_TRUE(api_.Called("DBG_SET_ERASE_MODE 0 0"));
  EXPECT_EQ(state_.EraseMode, 0);
  EXPECT_EQ(state_.ProgramMode, 0);
  EXPECT_FALSE(state_.CpuFuseWarning);
  // The ini text has no entry for this warning, so it shows the default. The neighbouring values
  // also show that false and TRUE are read whatever their case.
  EXPECT_TRUE(state_.LowVoltageWarning);
  EXPECT_TRUE(state_.DownloadCompleteMessage);
  EXPECT_EQ(state_.UpdateFirmwareMode, 3);
  EXPECT_EQ(a.menu_firmware_mode, 3);
  EXPECT_EQ(a.erase_checked, 0);
  EXPECT_EQ(a.program_checked, 0);
  // A radio button acts only when the mode differs; a refusal puts the buttons back.
  const int before = api_.Count("DBG_SET_ERASE_MODE");
  a.EraseModeClicked(0);
  EXPECT_EQ(api_.Count("DBG_SET_ERASE_MODE"), before);
  a.EraseModeClicked(1);
  EXPECT_EQ(state_.EraseMode, 1);
  EXPECT_EQ(a.result_text, "Erase mode is changed to limited erase");
  a.ProgramModeClicked(1);
  EXPECT_EQ(a.result_text, "Programming mode changed to erase program");
  api_.accepts_modes = [](int erase, int) { return erase != 2; };
  // A radio button has already moved when its click is handled, so the test moves it by hand. The
  // refusal must bring it back to 1, the mode set by the accepted click above.
  a.erase_checked = 2;
  a.EraseModeClicked(2);
  EXPECT_EQ(a.erase_checked, 1);
  EXPECT_TRUE(ui_.Shown("The target cannot use that erase mode"));
  EXPECT_EQ(program_->Main().status[2], "When needed");
}

TEST_F(Advanced, ReadOperationsShowAndReport) {
  AdvancedController& a = Window();
  a.Show();
  a.DeviceId();
  EXPECT_EQ(a.result_text, "Pic16 Device ID: 0E21\n\rPic18 Device ID: 0420");
  // The argument 6 is 2 + 4: the PIC16 frame reads with 2 and the PIC18 frame with 4, so one call
  // here asks for both IDs.
  EXPECT_TRUE(api_.Called("DBG_GET_DEVICE_ID 6"));
  a.Checksum();
  EXPECT_EQ(a.result_text, "Checksum = 1234");
  a.Configuration();
  EXPECT_EQ(ui_.forms.back(), "fuses 22\t0F|HS\tPUT");
  EXPECT_EQ(a.result_text, "Configuration fuses read");
  a.Calibrate(false);
  EXPECT_TRUE(api_.Called("DBG_CALIBRATE_TARGET 0"));
  EXPECT_EQ(a.result_text, "Calibration value found:final clock:4.013 opcode3480");
  EXPECT_TRUE(ui_.Shown("Opcode: 3480\n\rFinal Speed: 4.013"));
  ui_.files = {dir_ + "/read.hex"};
  a.ToHexfile();
  EXPECT_EQ(a.result_text, "Target device memory was saved at: " + dir_ + "/read.hex");
  // A scripted failure carries the library's own error text, and the window shows that text
  // unchanged in place of a checksum.
  api_.fail["DBG_CALC_CHECKSUM"] = "Could not read target ROM: No response";
  a.Checksum();
  EXPECT_EQ(a.result_text, "Could not read target ROM: No response");
  a.Run();
  EXPECT_TRUE(state_.Running);
  EXPECT_TRUE(a.run_checked);
  a.Halt();
  EXPECT_EQ(a.result_text, "Target halted");
  state_.SetLowVoltageWarning(false);  // the stand-in is an early 40 MHz unit
  ui_.files = {dir_ + "/one.hex"};
  Write("one.hex", ":020000000028D6\n:00000001FF\n");
  a.FromHexCoffFile();
  EXPECT_EQ(a.result_text, dir_ + "/one.hex was written to the target device");
  // A file with nothing to program is refused before the library is asked to download.
  const int downloads = api_.Count("DBG_DOWNLOAD_TO_TARGET");
  ui_.files = {dir_ + "/none.hex"};
  Write("none.hex", ":00000001FF\n");
  a.FromHexCoffFile();
  EXPECT_TRUE(ui_.Shown("There is no data to write in " + dir_ + "/none.hex"));
  EXPECT_NE(a.result_text, dir_ + "/none.hex was written to the target device");
  EXPECT_EQ(api_.Count("DBG_DOWNLOAD_TO_TARGET"), downloads);
}

// The window has room for one frame. Another kind replaces the hosted one, so the width stays at
// one panel extra and does not grow twice; asking for the kind already shown closes it and takes
// the panel width away.
TEST_F(Advanced, FramesToggleAndTheWindowGrows) {
  AdvancedController& a = Window();
  a.ShowFrame(FrameKind::kEraseVerify);
  EXPECT_EQ(a.width, AdvancedController::kWidth + AdvancedController::kPanelWidth);
  EXPECT_EQ(a.HostedKind(), FrameKind::kEraseVerify);
  a.ShowFrame(FrameKind::kPic16);
  EXPECT_EQ(a.width, AdvancedController::kWidth + AdvancedController::kPanelWidth);
  EXPECT_EQ(a.HostedKind(), FrameKind::kPic16);
  a.DisableControls();
  // The frame keeps its own table of enabled controls, so the window has to pass both switching
  // off and switching on down to it.
  EXPECT_FALSE(a.Frame()->enabled["SpeedButton1"]);
  a.EnableControls();
  EXPECT_TRUE(a.Frame()->enabled["SpeedButton1"]);
  a.ShowFrame(FrameKind::kPic16);
  EXPECT_EQ(a.width, AdvancedController::kWidth);
  EXPECT_EQ(a.Frame(), nullptr);
}

TEST_F(Advanced, EraseAndVerifyOptions) {
  AdvancedController& a = Window();
  a.ShowFrame(FrameKind::kEraseVerify);
  // The cast is unchecked and holds because the line before hosts the erase and verify frame.
  // Showing another frame destroys that assumption, so the reference must not be used past such a
  // call.
  auto& frame = *static_cast<EraseVerifyFrame*>(a.Frame());
  frame.Erase(2);
  EXPECT_EQ(a.result_text, "Chip erase complete");
  frame.Erase(0);
  EXPECT_EQ(a.result_text, "Program Memory Erased");
  frame.Erase(1);
  EXPECT_EQ(a.result_text, "Data EEPROM erased");
  frame.BlankCheck(1);
  EXPECT_TRUE(api_.Called("DBG_VERIFY_BLANK 1 1"));
  EXPECT_EQ(a.result_text, "Verification 100% complete");
  EXPECT_TRUE(ui_.verifications.empty());
  // A non-empty report means differences even though the library call itself succeeds. The blank
  // check before it had an empty report and opened no list, hence exactly one list below.
  api_.verification = "0010\tFF\t3F\t\r\n";
  frame.BlankCheck(2);
  EXPECT_EQ(a.result_text, "There were verification errors");
  ASSERT_EQ(ui_.verifications.size(), 1u);
  // A cancelled file dialog keeps the dialog's title.
  frame.VerifyAgainstFile();
  EXPECT_EQ(ui_.file_requests.back().title, "Verify Hex file");
  EXPECT_EQ(a.open_dialog_title, "Download To Target");
  api_.fail["DBG_VERIFY_HEX_FILE"] = "Unrecognized file format for file: x";
  ui_.files = {dir_ + "/x"};
  // Puts the progress window up by hand, as a running verification would. The failure must take it
  // down and clear busy, or the window would stay blocked behind an operation that has ended.
  a.Main().progress.visible = true;
  a.Main().progress.active = true;
  frame.VerifyAgainstFile();
  EXPECT_EQ(a.result_text, "Unrecognized file format for file: x");
  EXPECT_FALSE(a.Main().progress.visible);
  EXPECT_FALSE(a.busy);
}

// Repeated values win: 0E21, 0E22, 0E22 gives 0E22. With three different values the first is
// taken. 3FFF, FFFF, 0 and -1 do not count as IDs, so a list of nothing else gives 0, as does an
// empty list.
TEST(ReferenceDeviceId, ScoresTheReads) {
  EXPECT_EQ(ReferenceDeviceId({0x3FFF, 0x3FFF, 0x3FFF}), 0);
  EXPECT_EQ(ReferenceDeviceId({0x0E21, 0x0E22, 0x0E22}), 0x0E22);
  EXPECT_EQ(ReferenceDeviceId({0x0E21, 0x0E22, 0x0E23}), 0x0E21);
  EXPECT_EQ(ReferenceDeviceId({-1, 0, 0xFFFF}), 0);
  EXPECT_EQ(ReferenceDeviceId({}), 0);
}

TEST_F(Advanced, TheSquareWaveStopsWithinItsTimeOutAndLeavesNoVoltage) {
  AdvancedController& a = Window();
  a.ShowFrame(FrameKind::kPic16);
  auto& frame = *static_cast<InterfaceFrame*>(a.Frame());
  // The same method starts and stops the wave. While it runs the window is busy and cannot close,
  // and SpeedButton4 stays enabled while SpeedButton1 goes off.
  frame.SquareWave();
  EXPECT_TRUE(frame.SquareWaveRunning());
  EXPECT_TRUE(a.busy);
  EXPECT_FALSE(a.CanClose());
  EXPECT_TRUE(frame.enabled["SpeedButton4"]);
  EXPECT_FALSE(frame.enabled["SpeedButton1"]);
  ui_.Wait(100);
  const auto start = std::chrono::steady_clock::now();
  frame.SquareWave();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  EXPECT_FALSE(frame.SquareWaveRunning());
  EXPECT_FALSE(a.busy);
  ui_.Wait(0);
  EXPECT_EQ(a.result_text, "Operation complete");
  // The final library call must be the one that sets the voltage to 0; a later pulse from the wave
  // would leave voltage on the target.
  EXPECT_EQ(api_.calls.back(), "DBG_SET_PROGRAMMING_VOLTAGE 0");
}

TEST_F(Advanced, AFailingSquareWaveShowsItsErrorAndSwitchesTheVoltageOff) {
  AdvancedController& a = Window();
  a.ShowFrame(FrameKind::kPic18);
  auto& frame = *static_cast<InterfaceFrame*>(a.Frame());
  api_.fail["DBG_SET_PROGRAMMING_VOLTAGE"] = "No response from the ICD";
  frame.SquareWave();
  ui_.Wait(200);
  EXPECT_TRUE(ui_.Shown("No response from the ICD"));
  EXPECT_EQ(a.result_text, "No response from the ICD");
  // The error alone does not end the operation: the window stays busy until the button is pressed
  // a second time.
  EXPECT_TRUE(a.busy);
  frame.SquareWave();
  EXPECT_FALSE(a.busy);
}

TEST_F(Advanced, ContinuousReadsCountAgainstTheReference) {
  AdvancedController& a = Window();
  a.ShowFrame(FrameKind::kPic16);
  auto& frame = *static_cast<InterfaceFrame*>(a.Frame());
  frame.Continuous();
  // Stopped once the reads count against the reference (the first three reads make it), however
  // slowly the reading thread gets going on a loaded machine.
  for (int i = 0; i < 500 && a.result_text.find("Correct count: ") == std::string::npos; ++i) ui_.Wait(20);
  frame.Continuous();
  ui_.Wait(0);
  // rfind with position 0 tests for a prefix. The number of correct reads depends on timing, so
  // the text is checked before and after it but not the count itself.
  EXPECT_EQ(a.result_text.rfind("Device ID: 00000E21 Correct count: ", 0), 0u) << a.result_text;
  EXPECT_NE(a.result_text.find(" Incorrect count: 0 Percentage correct: 100.00"), std::string::npos) << a.result_text;
  EXPECT_TRUE(api_.Called("DBG_GET_DEVICE_ID 2"));
  // No target: every read is 3FFF.
  api_.device_id_text = "PIC16=3FFF\r\n";
  frame.Continuous();
  ui_.Wait(100);
  frame.Continuous();
  ui_.Wait(0);
  EXPECT_EQ(a.result_text, "A valid device ID could not be found");
}

TEST_F(Advanced, InterfaceButtons) {
  AdvancedController& a = Window();
  a.ShowFrame(FrameKind::kPic18);
  auto& frame = *static_cast<InterfaceFrame*>(a.Frame());
  frame.Vpp();
  EXPECT_EQ(a.result_text, "There should now be Vpp on MCLR.");
  frame.Vdd();
  EXPECT_TRUE(state_.Running);
  frame.Vss();
  EXPECT_FALSE(state_.Running);
  frame.SingleShot();
  EXPECT_TRUE(api_.Called("DBG_GET_DEVICE_ID 4"));
  EXPECT_EQ(a.result_text, "Device ID: 0420");
  // An early 40 MHz USB unit cannot measure its target's supply.
  api_.revision = 0x62;
  // The refusal comes from the revision, before the library is asked for a voltage, so the count
  // of reads must not move. With revision 0x65 the read goes ahead and 4.987 is shown rounded to
  // 4.99.
  const int reads = api_.Count("DBG_READ_VDD");
  frame.ReadVdd();
  EXPECT_EQ(api_.Count("DBG_READ_VDD"), reads);
  EXPECT_EQ(a.result_text, "V40 cannot read target Vdd");
  api_.revision = 0x65;
  api_.vdd = 4.987;
  frame.ReadVdd();
  EXPECT_EQ(a.result_text, "Target Vdd = 4.99");
}

TEST_F(Advanced, ProductionTest) {
  Window();
  ProductionTest test(program_->Advanced());
  api_.revision = 0x60;
  test.Show();
  EXPECT_EQ(test.revision_number, 0);
  EXPECT_EQ(test.type_name, "ICDV-40");
  EXPECT_EQ(test.results, "Revision number read");
  test.revision_number = 31;
  // The revision byte combines the unit type with the number: 0x60 is 96 with number 0, so number
  // 31 is written as 96 + 31 = 127.
  test.Set();
  EXPECT_TRUE(api_.Called("DBG_WRITE_REVISION 127"));
  EXPECT_EQ(test.results, "Revision number set");
  test.Test();
  EXPECT_EQ(test.results, "All tests passed\nFirmware Version: 2.15\nCurrent: 35mA\nVdd: 200\nVpp: 180");
  EXPECT_EQ(api_.Count("DBG_TEST_PRODUCTION"), 8);
  api_.production_failures = {"3:The ICD did not report B4 correctly"};
  test.Test();
  EXPECT_EQ(test.results, "(Test #3) The ICD did not report B4 correctly");
  // The first run made 8 calls. This one stops at the failing third test, so the total is 8 + 3 =
  // 11, and the prefix "3:" of the scripted failure becomes "(Test #3)".
  EXPECT_EQ(api_.Count("DBG_TEST_PRODUCTION"), 11);
  EXPECT_TRUE(test.controls_enabled);
  EXPECT_EQ(UnitTypeName(0x80), "ICDK-A");
  EXPECT_EQ(UnitTypeName(0xE0), "Unknown ICD type");
}

TEST_F(Advanced, WriteOneWord) {
  Window();
  WriteOneWord write(program_->Advanced());
  write.address_text = "1G";
  write.value_text = "12";
  write.Write();
  EXPECT_TRUE(ui_.Shown("Please enter valid hexidecimal values"));
  write.address_text = "1234567";
  write.Write();
  // Neither bad input reached the library: 1G has a character that is not hex, and 1234567 has
  // seven digits where six are the most accepted.
  EXPECT_EQ(api_.Count("DBG_WRITE_ROM"), 0);
  std::string error;
  EXPECT_FALSE(ParseWordHex("1234567", &error));
  EXPECT_EQ(error, "Invalid hex conversion");
  EXPECT_FALSE(ParseWordHex("1G", &error));
  EXPECT_EQ(error, "Invalid hex conversion 1G");
  EXPECT_EQ(ParseWordHex(" ffffff "), 0xFFFFFF);
  // Fast mode: an erased word is written without asking.
  state_.SetProgramMode(0);
  write.address_text = "10";
  write.value_text = "2abc";
  write.Write();
  // The address text is hex, so "10" arrives as 16. The status line gives it back as four hex
  // digits.
  EXPECT_TRUE(api_.Called("DBG_WRITE_ROM 16 1"));
  EXPECT_EQ(state_.StatusMessage, "2ABC was written to address 0010");
  // A programmed word asks first.
  ui_.messages.clear();
  // The same address now holds 2ABC from the write before, so it is no longer erased. The question
  // is not answered with yes here, and the count of writes stays at 1.
  write.Write();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, "ICD Warning");
  EXPECT_EQ(api_.Count("DBG_WRITE_ROM"), 1);
  // A read-back that differs is shown with what was read.
  state_.SetProgramMode(1);
  api_.rom[0x20] = 0x1111;
  // A stuck address keeps its old word when written. The 3FFF is lost, the read-back gives 1111,
  // and the message reports that word, not the one typed.
  api_.stuck_rom.insert(0x20);
  write.address_text = "20";
  write.value_text = "3FFF";
  write.Write();
  EXPECT_TRUE(ui_.Shown("1111 was written to address 0020"));
  EXPECT_EQ(state_.StatusMessage, "1111 was written to address 0020");
  EXPECT_TRUE(write.write_enabled);
}

TEST(ConfigurationView, WordsHighByteFirstAndOneFuseALine) {
  // Bytes come low first and are paired: 00 and 22 become 2200, 0F and 0E become 0E0F. The odd
  // last byte 81 stands alone, and the empty fuse field between two tabs gives no line.
  const ConfigurationView view = LayOutConfiguration("00\t22\t0F\t0E\t81", "XT\tPUT\t\tLVP");
  EXPECT_EQ(view.raw_line, "2200 0E0F 81 ");
  EXPECT_EQ(view.fuse_lines, "XT\nPUT\nLVP\n");
}

// These tests build a Troubleshooter directly over the scripted library and never connect, as its
// tests talk to the port with low-level commands.
class Troubles : public VilmoFixture {};

TEST_F(Troubles, AllStepsSucceedAndOnlyTheFinishingLineShows) {
  api_.low_level[5] = {{true, std::string("\x06", 1)}};
  // The length is given because the answer contains a zero byte, where a plain C string would end
  // after three bytes.
  api_.low_level[7] = {{true, std::string("\x04\x04\x91\x00\x6B", 5)}};
  Troubleshooter t(api_, ui_);
  t.Shown();
  EXPECT_EQ(t.lines, std::vector<std::string>{"Troubleshooter initialized"});
  t.port = 3;
  t.BaudRateTest();
  // Comparing the whole list shows that a test clears the earlier lines: the initialized line is
  // gone, and rates that succeed add none of their own.
  EXPECT_EQ(t.lines, std::vector<std::string>{"Baud rate test finished sucessfully"});
  EXPECT_TRUE(api_.Called("DBG_SEND_LL_COMMAND 2 Port=3\n\rBaud=19200"));
  EXPECT_TRUE(api_.Called("DBG_SEND_LL_COMMAND 2 Port=3\n\rBaud=115200"));
  EXPECT_TRUE(api_.Called(std::string("DBG_SEND_LL_COMMAND 5 \x11\x06", 24)));
  EXPECT_FALSE(t.busy);
  EXPECT_TRUE(t.controls_enabled);
  t.Hidden();
  EXPECT_EQ(t.lines, std::vector<std::string>{"Troubleshooter closed"});
}

TEST_F(Troubles, AUnitThatNeverAnswersListsEachRate) {
  // One scripted answer serves all five rates, so each of them gives a line, and a rate that fails
  // does not stop the next.
  api_.low_level[5] = {{false, "No response from the ICD"}};
  Troubleshooter t(api_, ui_);
  t.BaudRateTest();
  EXPECT_EQ(t.lines, (std::vector<std::string>{"Baud 9600: No response from the ICD", "Baud 19200: No response from the ICD",
                                               "Baud 38400: No response from the ICD", "Baud 57600: No response from the ICD",
                                               "Baud 115200: No response from the ICD"}));
  // A port that cannot be opened is listed and the test goes on.
  api_.low_level[2] = {{false, "Invalid com port number: 99"}};
  t.port = 99;
  t.PortTest();
  EXPECT_EQ(t.lines, std::vector<std::string>{"Invalid com port number: 99"});
  EXPECT_TRUE(t.controls_enabled);
  // Bad answers to the rate command.
  api_.low_level[2] = {{true, ""}};
  api_.low_level[5] = {{true, std::string("\x15", 1)}};
  api_.low_level[7] = {{true, std::string("\x04\x04\x90", 3)}};
  t.BaudRateTest();
  // Five rates with two lines each: a missing ack is listed, and the response is still read and
  // judged. The bytes appear as hex, so 04 04 90 reads 040490.
  ASSERT_EQ(t.lines.size(), 10u);
  EXPECT_EQ(t.lines[0], "Baud 9600: No ack for baud rate command: 15");
  EXPECT_EQ(t.lines[1], "Baud 9600: Bad rsp for baud rate command: 040490");
  EXPECT_EQ(BaudRateCode(250000), 7);
  // A rate without a code gives 255.
  EXPECT_EQ(BaudRateCode(4800), 255);
}

}  // namespace
}  // namespace jx::vilmo::test
