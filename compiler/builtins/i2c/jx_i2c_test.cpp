// The records of #USE I2C and the I2C built-ins: the SSP set-up, the software and SSP forms of
// the built-ins, routine names that differ for different settings, and the refusals.
#include "compiler/builtins/i2c/jx_i2c.h"

#include <gtest/gtest.h>

#include "compiler/builtins/testing/jx_use_library_fixture.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;
using test::Lines;

constexpr uint32_t kC3 = 0xF82 * 8 + 3, kC4 = 0xF82 * 8 + 4;

// LINES has a record ending in TEXT (after any label).
bool Has(const Lines& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0)
      return true;
  return false;
}

class I2c : public test::UseLibraryTest {
 protected:
  std::string Bus(const std::string& more = "", uint32_t clock = 20000000) {
    EXPECT_EQ(Use("DELAY(CLOCK=" + std::to_string(clock) + ")"), "ok");
    return Use("I2C(MASTER,SCL=" + std::to_string(kC3) + ",SDA=" + std::to_string(kC4) + more +
               ")");
  }
};

TEST_F(I2c, TheSspMasterRunsAtTheAskedSpeed) {
  Start();
  ASSERT_EQ(Bus(",FORCE_HW,FAST"), "ok");
  // Nearest(20 MHz / (4 x 400 kHz)) = Nearest(12.5) = 12, less one; fast: no slew-rate control.
  EXPECT_EQ(Startup(), (Lines{"BSF 0xF94.3", "BSF 0xF94.4", "MOVE 0xFC8 <- #11",
                              "MOVE 0xFC6 <- #40", "BCF 0xFC7.7", "BCF 0xFC7.6"}));
  for (const char* name : {"i2c_read", "i2c_write", "i2c_start", "i2c_stop", "i2c_poll"})
    EXPECT_TRUE(Registered(name)) << name;
  EXPECT_EQ(Run(BuiltinI2cStop, {}),
            (Lines{"BSF 0xFC5.2", "L1: BTFSC 0xFC5.2", "GOTO L1", "NOP W"}));
  EXPECT_EQ(Run(BuiltinI2cPoll, {}), (Lines{"BIT TEST 0xFC7.0, L1, L2"}));
  const Lines start = Run(BuiltinI2cStart, {});
  EXPECT_TRUE(Has(start, "BSF 0xFC5.0"));  // SEN
  const Lines restart = Run(BuiltinI2cStart, {});  // no stop between: a repeated start
  EXPECT_TRUE(Has(restart, "BSF 0xFC5.1"));  // RSEN
  EXPECT_EQ(Routine("@I2C_READU_1_" + std::to_string(kC3) + "_" + std::to_string(kC4) +
                    "_20000000_400000_1100")
                .back(),
            "MOVE 0x1002 <- 0xFC9");
  // A slave at its address.
  Start();
  ASSERT_EQ(Use("DELAY(CLOCK=20000000)"), "ok");
  ASSERT_EQ(Use("I2C(SLAVE,SCL=" + std::to_string(kC3) + ",SDA=" + std::to_string(kC4) +
                ",ADDRESS=0xA0)"),
            "ok");
  EXPECT_EQ(Startup(), (Lines{"BSF 0xF94.3", "BSF 0xF94.4", "MOVE 0xFC8 <- #160",
                              "MOVE 0xFC6 <- #54"}));
  EXPECT_EQ(Run(BuiltinI2cRead, {}),
            (Lines{"L1: BTFSS 0xFC7.0", "GOTO L1", "MOVE W <- 0xFC9", "NOP W"}));
}

TEST_F(I2c, SoftwareBusesCallTheirRoutines) {
  Start();
  // Without FORCE_HW the SSP's own pins still get software.
  ASSERT_EQ(Bus(), "ok");
  EXPECT_TRUE(Startup().empty());
  const std::string key = "1_" + std::to_string(kC3) + "_" + std::to_string(kC4) + "_20000000";
  EXPECT_NE(Name("@I2C_WRITE_" + key), 0);
  EXPECT_NE(Name("@I2C_READ_" + key), 0);
  // I2C_READ() acknowledges, I2C_READ(0) does not.
  EXPECT_EQ(Run(BuiltinI2cRead, {})[0], "MOVE 0x1001 <- #1");
  EXPECT_EQ(Run(BuiltinI2cRead, {NewOpConst8(0)})[0], "MOVE 0x1001 <- #0");
  EXPECT_EQ(Run(BuiltinI2cWrite, {NewOpConst8(0xA0)})[0].rfind(CallOf("@I2C_WRITE_" + key), 0),
            0u);
  EXPECT_EQ(Run(BuiltinI2cPoll, {}), (Lines{"error 95: The bus does not use the SSP"}));
  // A start after a start is a repeated one: it waits while a slave stretches the clock.
  auto stretches = [](const Lines& l) { return Has(l, "BTFSS 0xF82.3"); };
  EXPECT_FALSE(stretches(Run(BuiltinI2cStart, {})));
  EXPECT_TRUE(stretches(Run(BuiltinI2cStart, {})));
  EXPECT_FALSE(stretches(Run(BuiltinI2cStart, {NewOpConst8(1)})));
  Run(BuiltinI2cStop, {});
  EXPECT_FALSE(stretches(Run(BuiltinI2cStart, {})));
}

TEST_F(I2c, AtFourMegahertzAndAHundredKilohertzTheBitDelaysAreEmpty) {
  Start();
  ASSERT_EQ(Bus("", 4000000), "ok");
  // Half a bit is 5 cycles: both kinds of delay come to nothing.
  const Lines stop = Run(BuiltinI2cStop, {});
  EXPECT_EQ(stop, (Lines{"BCF 0xF94.4", "NOP", "BSF 0xF94.3", "L1: BTFSS 0xF82.3", "GOTO L1",
                         "NOP", "NOP", "NOP", "BSF 0xF94.4", "NOP W"}));
}

TEST_F(I2c, RoutinesOfOtherSettingsAreNeverShared) {
  Start();
  ASSERT_EQ(Bus(), "ok");
  const uint16_t plain = lib_->Use().i2c.write_routine;
  ASSERT_EQ(Bus(",SLOW=50000"), "ok");
  const uint16_t slow = lib_->Use().i2c.write_routine;
  ASSERT_EQ(Bus(",NOFLOAT_HIGH"), "ok");
  const uint16_t driven = lib_->Use().i2c.write_routine;
  ASSERT_EQ(Bus(), "ok");
  EXPECT_EQ(lib_->Use().i2c.write_routine, plain);  // the same settings share the routine
  EXPECT_NE(slow, plain);
  EXPECT_NE(driven, plain);
  EXPECT_NE(driven, slow);
  RegisterDeviceBuiltins(*lib_, 30);
  ASSERT_EQ(Bus(), "ok");
  EXPECT_NE(lib_->Use().i2c.write_routine, plain);  // another device's routine is not taken
}

TEST_F(I2c, BadDirectivesAreRefused) {
  Start();
  EXPECT_EQ(Bus(",XYZ"), "error 86: Bad Option: XYZ");
  EXPECT_EQ(Bus(",FAST=0"), "error 87: Bad speed: 0");
  EXPECT_EQ(Bus(",SCL=7"), "error 87: Not a valid pin: 7");
  // The PIC18 has no default bus pins; a 12-bit part whose register 5 is OSCCAL has no A0 and A1.
  EXPECT_EQ(Use("I2C(MASTER)"),
            "error 87: The PIC18F452 has no default SCL and SDA pins: name them with SCL= and SDA=");
  Start("PIC12F509", JxbTraits());
  ASSERT_EQ(Use("DELAY(CLOCK=4000000)"), "ok");
  EXPECT_EQ(Use("I2C(MASTER,SCL=" + std::to_string(6 * 8) + ")"),
            "error 87: The PIC12F509 has no pin A1, the default SDA: name it with SDA=");
  EXPECT_EQ(Use("I2C(MASTER,SCL=" + std::to_string(6 * 8) + ",SDA=" + std::to_string(6 * 8 + 1) + ")"), "ok");
  Start();
  EXPECT_EQ(Use("I2C(MASTER,SCL=" + std::to_string(kC3) + ",SDA=" + std::to_string(kC4) + ")"),
            "error 87: Must have a #USE DELAY before a #USE I2C");
  EXPECT_FALSE(Registered("i2c_start"));
}

TEST_F(I2c, TheFourteenBitSspHasItsOwnRegisters) {
  Start("PIC16F877A", JxmTraits());
  ASSERT_EQ(Use("DELAY(CLOCK=20000000)"), "ok");
  const uint32_t c3 = 0x07 * 8 + 3, c4 = 0x07 * 8 + 4;
  ASSERT_EQ(Use("I2C(MASTER,FORCE_HW,SCL=" + std::to_string(c3) + ",SDA=" + std::to_string(c4) + ")"),
            "ok");
  EXPECT_EQ(Startup(), (Lines{"BSF 0x87.3", "BSF 0x87.4", "MOVE 0x93 <- #49", "MOVE 0x14 <- #40",
                              "BSF 0x94.7", "BCF 0x94.6"}));
  EXPECT_EQ(Run(BuiltinI2cStop, {}),
            (Lines{"BSF 0x91.2", "L1: BTFSC 0x91.2", "GOTO L1", "NOP W"}));
}

}  // namespace
}  // namespace jx::builtins
