// The SX project wizard's logic against the staged device data: the page handlers' times, PWM
// values and pin claims, and the generated text of each generator and of the two files.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/tools/sxwizard/jxw_sxwiz_format.h"
#include "ide/tools/sxwizard/jxw_sxwiz_gen.h"
#include "ide/tools/sxwizard/jxw_sxwiz_run.h"

namespace jx::jxw {
namespace {

std::string Devices() { return std::string(JX_STAGE_DIR) + "/utils/devices.dat"; }

// The part must be loaded before a test calls other handlers: until then the timer byte is 0 and
// the pin table is empty.
SxWizard For(const char* part) {
  SxWizard w(Devices());
  w.device = part;
  w.UpdateGeneralPage();
  return w;
}

TEST(SxWizardFormat, PeriodsInTheirUnits) {
  struct Case {
    int64_t value;
    const char* us;
    const char* ns;
  } cases[] = {{0, ".0 us", ".0 ns"},           {5, ".5 us", ".5 ns"},
               {12, "1.2 us", "1.2 ns"},        {819, "81.9 us", "81.9 ns"},
               {999, "99.9 us", "99.9 ns"},     {1000, "100 us", "100 ns"},
               {9990, "999 us", "999 ns"},      {9991, ".9 ms", ".9 us"},
               {20000, "2.0 ms", "2.0 us"},     {9990000, "999 ms", "999 us"},
               {9990001, "999 ms", ".9 ms"}, {50000000, "5000 ms", "5.0 ms"}};
  // The same number is read as tenths of a microsecond, then as tenths of a nanosecond. Digits are
  // cut, not rounded, and a leading zero is left out: 9990 is still "999 us", while 9991 moves up
  // a unit and shows ".9 ms". From 1000 on the decimal goes.
  for (const Case& c : cases) {
    EXPECT_EQ(SxFormatPeriod(c.value), c.us) << c.value;
    EXPECT_EQ(SxFormatPeriodNs(c.value), c.ns) << c.value;
  }
  // 4 counts at 12500000 Hz last 0.32 microseconds, cut to one decimal.
  EXPECT_EQ(SxFormatDuration(12500000, 4), ".3 us");
  EXPECT_EQ(SxFormatDuration(0, 1), "1000 ms") << "a frequency of 0 counts as 1";
}

TEST(SxWizardGeneral, PartFillsOscillatorsPinsAndLinkPins) {
  SxWizard w = For("SX28AC");
  ASSERT_TRUE(w.Device().found);
  // Stops the test here on a short list, since the checks below index up to item 11.
  ASSERT_GE(w.osc_items.size(), 12u);
  EXPECT_EQ(w.osc_items[0], "LP - <= 200 khz clock");
  EXPECT_EQ(w.osc_items[2], "HS - 4-20 mhz clock");
  EXPECT_EQ(w.osc_items[3], "RC - Resistor/Capacitor <= 4 mhz");
  EXPECT_EQ(w.osc_items[4], "INT4MHZ - Internal 4 Mhz");
  EXPECT_EQ(w.osc_items[11], "INT31KHZ - Internal 31.25 Khz");
  EXPECT_EQ(w.osc, 2);
  EXPECT_EQ(w.Pins().Size(), 20u);  // A0-A3, B0-B7, C0-C7
  EXPECT_EQ(w.Pins().Pins()[0].ident, "PIN_A0");
  EXPECT_EQ(w.xmit, "C6");
  EXPECT_EQ(w.rcv, "C7");
  EXPECT_EQ(w.sda, "C4");
  EXPECT_EQ(w.scl, "C3");
  // Item 4 is INT4MHZ, whose clock replaces the default of 20000000.
  w.osc = 4;
  w.OscClick();
  EXPECT_EQ(w.clock, 4000000);
  w.osc = 2;
  w.OscClick();
  EXPECT_EQ(w.clock, 4000000) << "an external oscillator leaves the clock";

  // This part has no port C, so each link pin falls back to its second choice.
  SxWizard small = For("SX18AC");
  EXPECT_EQ(small.xmit, "A3");
  EXPECT_EQ(small.rcv, "A2");
  EXPECT_EQ(small.sda, "B6");
  EXPECT_EQ(small.scl, "B7");

  // An unknown part leaves what the page shows.
  w.device = "SX99";
  w.UpdateGeneralPage();
  EXPECT_EQ(w.Device().name, "SX28AC");
  EXPECT_EQ(w.Pins().Size(), 20u);
  // The names come sorted and hold SX parts only, whatever part is loaded.
  EXPECT_EQ(w.DeviceNames(), (std::vector<std::string>{"SX18AC", "SX28AC", "SX52BD"}));
}

TEST(SxWizardTimers, FiftyMegahertzWithTheRtccDividedByFour) {
  SxWizard w = For("SX28AC");
  w.clock = 50000000;
  // Resolution is an exponent: 2 means divide by 4, which is the RTCC_DIV_4 expected below.
  w.resolution = 2;
  w.UpdateTimersPage();
  EXPECT_EQ(w.frequency0, 12500000);
  EXPECT_FALSE(w.frequency0_enabled);
  EXPECT_EQ(w.resolution_captions[2], ".3 us");
  EXPECT_EQ(w.overflow0, "81.9 us");
  EXPECT_FALSE(w.resolution_enabled[0]);
  EXPECT_EQ(SxGenRtcc(w, kSxPhaseInMain), "   setup_counters(RTCC_INTERNAL,RTCC_DIV_4);\r\n");
  EXPECT_EQ(SxGenRtcc(w, kSxPhaseHeader), "");

  // A long watchdog period takes the prescaler.
  w.wdt = 6;  // 576 ms
  w.UpdateTimersPage();
  EXPECT_EQ(w.resolution, 0);
  EXPECT_TRUE(w.resolution_enabled[0]);
  EXPECT_FALSE(w.resolution_enabled[1]);
  w.ints.rtcc = true;
  // The watchdog period takes the place of the RTCC divisor in the second argument, as the two
  // share one prescaler.
  EXPECT_EQ(SxGenRtcc(w, kSxPhaseInMain), "   setup_counters(RTCC_INTERNAL|INT_RTCC,WDT_576MS);\r\n");
  // Back to a short one: resolution 1 gives way to 2.
  w.wdt = 1;
  w.UpdateTimersPage();
  EXPECT_EQ(w.resolution, 1);
  // The source must be external before the handler runs, or the typed 32768 would be replaced by a
  // quarter of the clock.
  w.rtcc_external = true;
  w.frequency0 = 32768;
  w.UpdateTimersPage();
  EXPECT_EQ(w.frequency0, 32768) << "an external source keeps the user's frequency";
  // INT_RTCC is still there because ints.rtcc was set above, and DIV_2 is the resolution 1 left by
  // the watchdog's return.
  EXPECT_EQ(SxGenRtcc(w, kSxPhaseInMain), "   setup_counters(RTCC_EXT_L_TO_H|INT_RTCC,RTCC_DIV_2);\r\n");
}

TEST(SxWizardTimers, PwmAndCaptureCompareOnTheMultiFunctionTimers) {
  SxWizard w = For("SX52BD");
  w.clock = 4000000;
  w.timer1.mode = SxTimerBox::kPwm;
  w.timer1.goal_frequency = 1000;
  w.timer1.duty = 25;
  // The first computation goes through the page handler because it makes the boxes visible;
  // TimerBoxClick alone would return at once.
  w.UpdateOtherPage();
  EXPECT_TRUE(w.timer1.visible);
  // 4000000 / 1000 = 4000 clocks fit 16 bits without a prescaler; 25% of them are high and the
  // other 3000 low. At 250 ns each, that is 250 us and 750 us.
  EXPECT_EQ(w.timer1.prescale, 0);
  EXPECT_EQ(w.timer1.compare1, 1000);
  EXPECT_EQ(w.timer1.compare2, 3000);
  EXPECT_EQ(w.timer1.labels[0], "PWM - Freq = 1000 Hz,  Duty = 25.00%");
  EXPECT_EQ(w.timer1.labels[1], "High for 250 us, Low for 750 us");
  EXPECT_EQ(w.timer1.labels[2], "Output on pin B6.");
  EXPECT_TRUE(w.timer1.goal_shown);
  EXPECT_FALSE(w.timer1.compare_shown);

  // A slow PWM needs the prescaler: 4 MHz / 10 Hz = 400000 ticks, halved three times.
  w.timer2.mode = SxTimerBox::kPwm;
  w.timer2.goal_frequency = 10;
  w.timer2.duty = 50;
  w.TimerBoxClick(2);
  EXPECT_EQ(w.timer2.prescale, 3);
  EXPECT_EQ(w.timer2.compare1 + w.timer2.compare2, 50000);
  EXPECT_EQ(w.timer2.labels[0], "PWM - Freq = 10 Hz,  Duty = 50.00%");

  w.timer1.mode = SxTimerBox::kCaptComp;
  // Set after the mode, since the PWM computation would overwrite it. 100 counts of 250 ns make
  // the 25.0 us in the third label.
  w.timer1.compare1 = 100;
  w.TimerBoxClick(1);
  EXPECT_EQ(w.timer1.labels[0], "When B4 or B5 rises timer 1 value is captured.");
  // 65536 * 250 ns is 16.384 ms, cut to 16.3.
  EXPECT_EQ(w.timer1.labels[1], "Timer increments every 250 ns, Overflows at 16.3 ms");
  EXPECT_EQ(w.timer1.labels[2], "When timer 1 reaches 25.0 us B6 is toggled.");
  w.ints.t1_capture = true;
  const std::string timers = SxGenTimers(w, kSxPhaseInMain);
  // The 3000 is compare2 left from the PWM run, as capture/compare mode keeps it. Timer 2 still
  // has prescale 3, hence DIV_BY_8 with 50000 counts split in two.
  EXPECT_EQ(timers,
            "   setup_timer_1(tCC|CAPT_L2H|CAPT_INT,DIV_BY_1,100,3000);\r\n"
            "   setup_timer_2(tPWM,DIV_BY_8,25000,25000);\r\n"
            "   read_comp(COMP_DISABLE);\r\n");

  w.timer2.mode = SxTimerBox::kTimer;
  w.timer2.external = true;
  w.timer2.rising = false;
  w.TimerBoxClick(2);
  EXPECT_EQ(w.timer2.labels[0], "Counter mode.");
  EXPECT_FALSE(w.timer2.prescale_shown);
  // Counter mode writes the full 16-bit range over the 25000 from the PWM run.
  EXPECT_EQ(w.timer2.compare1, 65535);
  w.timer2.external = false;
  // Item 2 is factor 4, so a step takes 4 * 250 ns = 1 us and 65536 steps take 65.5 ms.
  w.timer2.prescale = 2;
  w.TimerBoxClick(2);
  EXPECT_EQ(w.timer2.labels[0], "Timer increments every 1.0 us");
  EXPECT_EQ(w.timer2.labels[1], "Overflows every 65.5 ms");

  // A goal above the clock leaves both compare values 0 and says so instead of dividing by 0.
  w.timer1.mode = SxTimerBox::kPwm;
  // 4 MHz / 100 MHz is 0.04 clocks, which rounds to 0, so both compare values are 0 whatever the
  // duty.
  w.timer1.goal_frequency = 100000000;
  w.timer1.duty = 50;
  w.TimerBoxClick(1);
  EXPECT_EQ(w.timer1.compare1 + w.timer1.compare2, 0);
  EXPECT_NE(w.timer1.labels[0].find("above"), std::string::npos);
}

TEST(SxWizardOther, ComparatorStepsAndPartsWithoutTimers) {
  SxWizard w = For("SX28AC");
  w.UpdateOtherPage();
  // The part's timer byte is 0, so the boxes stay hidden and the generated text below has no
  // setup_timer lines.
  EXPECT_FALSE(w.timer1.visible);
  EXPECT_EQ(w.c1z, "off");
  w.SpinUp();
  EXPECT_EQ(w.c1z, "ON");
  w.SpinUp();
  EXPECT_EQ(w.c1z, "B0,ON");
  EXPECT_EQ(SxGenTimers(w, kSxPhaseInMain), "   read_comp(COMP_ENABLE|CMP_RB0);\r\n");
  // Up from 2 wraps to 0, and down from 0 wraps to 2.
  w.SpinUp();
  EXPECT_EQ(w.comparator, 0);
  w.SpinDown();
  EXPECT_EQ(w.comparator, 2);
  w.SpinDown();
  EXPECT_EQ(w.comparator, 1);
  w.UpdateInterruptsPage();
  EXPECT_FALSE(w.ints.timer_boxes_enabled);
  SxWizard big = For("SX52BD");
  big.UpdateInterruptsPage();
  EXPECT_TRUE(big.ints.timer_boxes_enabled);
}

TEST(SxWizardPins, ClaimsDefinesAndPortModes) {
  SxWizard w = For("SX52BD");
  w.i2c = true;
  w.comparator = 2;
  w.timer1.mode = SxTimerBox::kPwm;
  w.timer2.mode = SxTimerBox::kCaptComp;
  w.timer2.external = true;
  w.ints.port_b[3] = true;
  w.UpdateIoPinsPage();
  // RS-232 is on by default, so C6 is claimed without being asked for here. The transmit pin is
  // the one claim made as an output.
  EXPECT_EQ(w.Pins().Find("C6")->ident, "PIN_C6,(RS232_XMIT)");
  EXPECT_EQ(w.Pins().Find("C6")->direction, kSxOutput);
  EXPECT_TRUE(w.Pins().Find("C6")->taken);
  EXPECT_EQ(w.Pins().Find("C4")->ident, "PIN_C4,(I2C_SDA)");
  EXPECT_EQ(w.Pins().Find("B0")->ident, "PIN_B0,(COMP_OUT)");
  EXPECT_EQ(w.Pins().Find("B6")->ident, "PIN_B6,(PWM1)");
  // Two functions share C3; the I2C claim comes first because the handler applies it before the
  // timers.
  EXPECT_EQ(w.Pins().Find("C3")->ident, "PIN_C3,(I2C_SCL),(T2_IN)");
  EXPECT_EQ(w.Pins().Find("B3")->ident, "PIN_B3,(EXTINT)");
  EXPECT_EQ(w.Pins().GetPinIdentifier("C3"), "PIN_C3");
  EXPECT_EQ(SxGenPinDefines(w, kSxPhaseHeader), "") << "wizard claims give no define";

  // Replacing the whole text or adding a name after a comma both give a define. The blanks around
  // BUTTON are trimmed, and the bracketed claim is passed over. The numbers are 8 * 6 + 1 = 49 and
  // 8 * 6 + 2 = 50.
  w.Pins().Find("B1")->ident = "LED";
  w.Pins().Find("B2")->ident = "PIN_B2, BUTTON ,(COMPARE)";
  EXPECT_EQ(SxGenPinDefines(w, kSxPhaseHeader), "#define LED   49\r\n#define BUTTON   50\r\n");
  EXPECT_EQ(SxGenComm(w, kSxPhaseHeader),
            "#use rs232(baud=9600,parity=N,xmit=PIN_C6,rcv=PIN_C7)\r\n#use i2c(master,sda=PIN_C4,scl=PIN_C3)\r\n");

  for (int b = 0; b < 8; ++b) w.Pins().Find("C" + std::to_string(b))->direction = kSxOutput;
  // Ports with no pin in use give no #use line, which leaves just B and C in the expected text.
  for (char port : {'A', 'D', 'E'})
    for (int b = 0; b < 8; ++b) w.Pins().Find(std::string(1, port) + std::to_string(b))->direction = kSxNotUsed;
  w.Pins().Find("B0")->direction = kSxTtlInput;
  w.Pins().Find("B0")->pullup = true;
  w.Pins().Find("B7")->direction = kSxInputOutput;
  w.Pins().Find("B7")->pullup = true;  // no pull-up entry for Input/Output
  w.Pins().Find("B6")->direction = kSxCmosInput;
  w.Pins().Find("B5")->direction = kSxStInput;
  w.Pins().Find("B4")->direction = kSxNotUsed;
  EXPECT_EQ(SxGenPinDefines(w, kSxPhaseBeforeMain), "#use standard_io(B)\r\n#use fast_io(C)\r\n");
  // A single Input/Output pin is enough to move port C from fast_io to standard_io; B7 already did
  // this to port B.
  w.Pins().Find("C5")->direction = kSxInputOutput;
  EXPECT_EQ(SxGenPinDefines(w, kSxPhaseBeforeMain), "#use standard_io(B)\r\n#use standard_io(C)\r\n");
  const std::string modes = SxGenPinDefines(w, kSxPhaseInMain);
  // Entries run from bit 7 down to bit 0, so the empty fifth-from-right place is unused... B4, and
  // the pull-up at the end belongs to B0.
  EXPECT_NE(modes.find("   set_mode_B(mTTLIN,mCMOSIN,mSTIN,,mTTLIN,mTTLIN,mTTLIN,mTTLIN|mPULLUP);\r\n"),
            std::string::npos)
      << modes;
  EXPECT_NE(modes.find("   set_mode_A(,,,,,,,);\r\n"), std::string::npos) << modes;

  SxWizard small = For("SX18AC");
  // A pin the part lacks is written as 0 (A7 to A4 here), unlike a pin set to "Not used", which
  // leaves its place empty.
  EXPECT_EQ(SxGenPinDefines(small, kSxPhaseInMain),
            "   set_mode_A(0,0,0,0,mTTLIN,mTTLIN,mTTLIN,mTTLIN);\r\n"
            "   set_mode_B(mTTLIN,mTTLIN,mTTLIN,mTTLIN,mTTLIN,mTTLIN,mTTLIN,mTTLIN);\r\n");
}

TEST(SxWizardInterrupts, HandlersAndWakeUpEdges) {
  SxWizard w = For("SX52BD");
  w.ints.port_b[3] = true;
  w.ints.falling[3] = true;
  w.ints.t1_compare = true;
  w.ints.rtcc = true;
  // Handlers come out in a fixed order, port B, RTCC, then timers, not in the order the choices
  // were set above.
  EXPECT_EQ(SxGenInterrupts(w, kSxPhaseBeforeMain),
            "\r\n#int_rb3\r\nvoid rb3_isr() {\r\n\r\n}\r\n\r\n"
            "\r\n#int_rtcc\r\nvoid rtcc_isr() {\r\n\r\n}\r\n\r\n"
            "\r\n#int_t1_comp\r\nvoid t1_comp_isr() {\r\n\r\n}\r\n\r\n");
  // Bit 7 comes first, so B3 is the fifth entry; its falling flag makes it H2L.
  EXPECT_EQ(SxGenInterrupts(w, kSxPhaseInMain),
            "   setup_miwu(miwuOFF,miwuOFF,miwuOFF,miwuOFF,miwuH2L,miwuOFF,miwuOFF,miwuOFF);\r\n");
  w.ints.single_isr = true;
  w.ints.port_b[0] = true;
  // With one shared handler the pins' own names disappear. The first 28 characters reach just past
  // the opening brace's line end.
  EXPECT_EQ(SxGenInterrupts(w, kSxPhaseBeforeMain).substr(0, 28), "\r\n#int_rb\r\nvoid rb_isr() {\r\n");
  w.ints = {};
  // With no port B pin chosen, the setup_miwu line is left out altogether.
  EXPECT_EQ(SxGenInterrupts(w, kSxPhaseInMain), "");
}

// The two files for the defaults of the SX28AC (checked line by line by hand against the rules
// of each generator).
TEST(SxWizardRun, WritesTheMainFileAndItsHeader) {
  const std::string dir = jx::test::MakeTempDir("sxwizard-run");
  // The dot in the folder name checks that only the file's own name is searched for an extension
  // and cut for the header.
  const std::string dotted = dir + "/v1.2";
  std::filesystem::create_directories(dotted);
  ide::ScriptedUi ui;
  ui.save_answers.push_back(dotted + "/motor.old");
  SxWizard w(Devices());
  w.device = "SX28AC";
  std::string c = "untouched", h = "untouched";
  int forms = 0;
  // The callback plays the form. It must call UpdateIoPinsPage itself, or the RS-232 claims would
  // not be in the pin table and C6 would be written as an input.
  RunSxWizard(
      ui, w,
      [&] {
        ++forms;
        w.enable16 = true;
        w.UpdateIoPinsPage();
        return true;
      },
      dir, c, h);
  EXPECT_EQ(forms, 1);
  ASSERT_EQ(c, dotted + "/motor.old");
  EXPECT_EQ(h, dotted + "/motor.h");
  EXPECT_EQ(ui.file_dialogs.at(0).title, "New Project Main File Name");
  EXPECT_EQ(ui.file_dialogs.at(0).filter, "C Source Files|*.c|All files|*.*");
  // C6 is the second entry of set_mode_C and the only output, from the transmit claim. RTCC_DIV_2
  // is the default resolution of 1.
  EXPECT_EQ(jx::test::ReadText(c),
            "#include \"motor.h\"\r\n"
            "#use fast_io(A)\r\n#use fast_io(B)\r\n#use fast_io(C)\r\n"
            "\r\n\r\n"
            "void main() {\r\n"
            "\r\n"
            "   set_mode_A(0,0,0,0,mTTLIN,mTTLIN,mTTLIN,mTTLIN);\r\n"
            "   set_mode_B(mTTLIN,mTTLIN,mTTLIN,mTTLIN,mTTLIN,mTTLIN,mTTLIN,mTTLIN);\r\n"
            "   set_mode_C(mTTLIN,mOUTPUT,mTTLIN,mTTLIN,mTTLIN,mTTLIN,mTTLIN,mTTLIN);\r\n"
            "   setup_counters(RTCC_INTERNAL,RTCC_DIV_2);\r\n"
            "   read_comp(COMP_DISABLE);\r\n"
            "\r\n"
            "}\r\n");
  EXPECT_EQ(jx::test::ReadText(h),
            "#include <SX28AC.h>\r\n"
            "#device *=5\r\n"
            "#use delay(clock=20000000)\r\n"
            "#fuses HS,NOWDT\r\n"
            "#use rs232(baud=9600,parity=N,xmit=PIN_C6,rcv=PIN_C7)\r\n"
            "\r\n");

  // A name without an extension gets ".c"; an existing header is replaced only when the user
  // says so, and a cancelled form writes nothing.
  ui.save_answers.push_back(dir + "/blink");
  RunSxWizard(ui, w, [] { return false; }, dir, c, h);
  // The name is stored before the form opens, so it stays even though the form is cancelled; the
  // two output names are cleared by then.
  EXPECT_EQ(w.main_name, dir + "/blink.c");
  EXPECT_EQ(c, "");
  EXPECT_FALSE(std::filesystem::exists(dir + "/blink.c"));
  // Only motor.h exists from the first run, so the single question is about the header. Answering
  // no must also keep motor.c from being written, as both questions come before the first write.
  ui.save_answers.push_back(dotted + "/motor.c");
  ui.box_answers.push_back(ide::BoxAnswer::kNo);
  RunSxWizard(ui, w, [] { return true; }, dir, c, h);
  EXPECT_EQ(c, "");
  EXPECT_FALSE(std::filesystem::exists(dotted + "/motor.c"));
  ASSERT_FALSE(ui.asked.empty());
  EXPECT_EQ(ui.asked.back().text, dotted + "/motor.h already exists.  Replace it?");
  // A cancelled file dialog leaves the names alone.
  c = h = "kept";
  // No answer is queued for the file dialog, so it counts as cancelled and the run returns before
  // it clears the names.
  RunSxWizard(ui, w, [] { return true; }, dir, c, h);
  EXPECT_EQ(c, "kept");
}

TEST(SxWizardPreview, PhasesUnderTheirCaptions) {
  SxWizard w = For("SX28AC");
  // A caption appears only over a phase that has text, so the Timers page shows one and the
  // Drivers page shows nothing.
  EXPECT_EQ(SxPreviewText(w, kSxTimers),
            "\r\nInserted into .c file in main():\r\n\r\n   setup_counters(RTCC_INTERNAL,RTCC_DIV_2);\r\n");
  EXPECT_EQ(SxPreviewText(w, kSxDrivers), "");
  // The cut is at the first dot of the file name, which drops ".old.c" whole, while the dot in the
  // folder stays.
  EXPECT_EQ(SxHeaderFileName("/a.b/motor.old.c"), "/a.b/motor.h");
}

}  // namespace
}  // namespace jx::jxw
