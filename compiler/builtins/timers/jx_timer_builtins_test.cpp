// The records of the timer, watchdog, restart, interrupt and PWM-duty built-ins, and their
// errors.
#include "compiler/builtins/timers/jx_timer_builtins.h"

#include <gtest/gtest.h>

#include "compiler/builtins/registry/jx_device_builtins.h"
#include "compiler/builtins/services/jx_library_test_fixture.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;
using test::LibraryTest;
using test::Lines;

// Both operands name the same variable, v5, and differ only in type. A test that passes one and
// then the other therefore shows the effect of the argument's width alone: the byte prints as v5,
// the word as v5:Word.
const OPERAND kByte = NewOpVarTyped(5, kTypeByte);
const OPERAND kWord = NewOpVarTyped(5, kTypeWord);

class TimerBuiltins : public LibraryTest {
 protected:
  // The part is selected before its built-ins are registered; a test that selects another part has
  // to register them again.
  void SetUp() override {
    Select("PIC18F452");
    RegisterDeviceBuiltins(*lib_, 1);
  }
};

TEST_F(TimerBuiltins, TimerRegisters) {
  // The low byte is read first, into W, and the high byte then goes to 0x1004; with 16-bit access
  // on, reading TMR1L is what latches TMR1H. The CGEN 4 1 and CGEN 4 0 records bracket the read.
  EXPECT_EQ(Run(BuiltinGetTimer, {}, 1),
            (Lines{"CGEN 4 1", "MOVE W <- 0xFCE", "MOVE 0x1004 <- 0xFCF", "CGEN 4 0", "NOP W:Word"}));
  // Timer 2 is 8 bits wide, so one register is read and the result is a plain W.
  EXPECT_EQ(Run(BuiltinGetTimer, {}, 2), (Lines{"CGEN 4 1", "MOVE W <- 0xFCC", "CGEN 4 0", "NOP W"}));
  // The high byte first: the timer takes it with the low byte.
  EXPECT_EQ(Run(BuiltinSetTimer, {NewOpConst16(0x1234)}, 1),
            (Lines{"MOVE 0xFCF <- #18", "MOVE 0xFCE <- #4660:Word", "NOP W"}));
  // A byte argument still writes both halves of the 16-bit timer 0: the high register gets 0, so
  // no old value stays in it.
  EXPECT_EQ(Run(BuiltinSetTimer, {kByte}, 0), (Lines{"MOVE 0xFD7 <- #0", "MOVE 0xFD6 <- v5", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSetTimer, {kWord}, 3),
            (Lines{"MOVE 0xFB3 <- v5+1", "MOVE 0xFB2 <- v5:Word", "NOP W"}));
  // With a word for the 8-bit timer 2, no move of v5+1 appears; only the low byte has a register
  // to go to.
  EXPECT_EQ(Run(BuiltinSetTimer, {kWord}, 2), (Lines{"MOVE 0xFCC <- v5:Word", "NOP W"}));
}

TEST_F(TimerBuiltins, TimerZeroWatchdogRestartAndSleep) {
  // T0CON takes the mode with bit 7 inverted: the constants say "off" with bit 7.
  EXPECT_EQ(Run(BuiltinSetupTimer0, {NewOpConst8(0x48)}), (Lines{"MOVE 0xFD5 <- #200"}));
  // A mode known only at run time gets the same inversion by XORLW #128 that the constant above
  // gets at compile time (0x48 ^ 0x80 = 0xC8 = 200).
  EXPECT_EQ(Run(BuiltinSetupTimer0, {kByte}), (Lines{"MOVE W <- v5", "XORLW #128", "MOVWF 0xFD5"}));
  // The first argument 0x100 turns the watchdog bit on and has a low byte of 0. Inverting bit 7
  // gives 0x80, and the prescaler 3 makes 0x83 = 131.
  EXPECT_EQ(Run(BuiltinSetupCounters, {NewOpConst16(0x100), NewOpConst8(3)}),
            (Lines{"BSF 0xFD1.0", "MOVE 0xFD5 <- #131", "NOP W"}));
  // 0x20 leaves the watchdog off and becomes 0xA0 = 160 once bit 7 is inverted; the variable
  // prescaler is ORed in at run time.
  EXPECT_EQ(Run(BuiltinSetupCounters, {NewOpConst8(0x20), kByte}),
            (Lines{"BCF 0xFD1.0", "BIT OR 0xFD5, #160, v5", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSetupWdt, {NewOpConst8(1)}), (Lines{"BSF 0xFD1.0", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSetupWdt, {NewOpConst8(0)}), (Lines{"BCF 0xFD1.0", "NOP W"}));
  // The bit is cleared first and set again only for a nonzero argument. IORLW #0 sets Z from W,
  // and BTFSS on STATUS bit 2 skips the BSF when Z is set.
  EXPECT_EQ(Run(BuiltinSetupWdt, {kByte}),
            (Lines{"BCF 0xFD1.0", "MOVE W <- v5", "IORLW #0", "BTFSS 0xFD8.2", "BSF 0xFD1.0", "NOP W"}));
  // Mask 14 keeps bits 1-3 of RCON. The cause is taken into W before bit 1 (POR) is set again; in
  // the other order a power-on could no longer be told from a later restart.
  EXPECT_EQ(Run(BuiltinRestartCause, {}), (Lines{"BIT AND W, 0xFD0, #14", "BSF 0xFD0.1", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSleep, {}), (Lines{"SLEEP #0", "NOP W"}));
  EXPECT_EQ(Run(BuiltinRestartWdt, {}), (Lines{"CLRWDT #0", "NOP W"}));
  EXPECT_EQ(Run(BuiltinResetCpu, {}), (Lines{"RESET #0", "NOP W"}));
}

TEST_F(TimerBuiltins, InterruptLevels) {
  // 0xF220 splits into register 0xFF2 and mask 0x20 = 32, which is ORed in so that the other
  // enables keep their state.
  EXPECT_EQ(Run(BuiltinEnableInterrupts, {NewOpConst16(0xF220)}),
            (Lines{"BIT OR 0xFF2, #32, 0xFF2", "NOP W"}));
  EXPECT_EQ(Run(BuiltinEnableInterrupts, {NewOpConst16(0xF2C0)}),
            (Lines{"BIT OR 0xFF2, #192, 0xFF2", "NOP W"}));
  // Disabling ANDs with the complement of the mask: 0x01 gives 254.
  EXPECT_EQ(Run(BuiltinDisableInterrupts, {NewOpConst16(0x9D01)}),
            (Lines{"BIT AND 0xF9D, 0xF9D, #254", "NOP W"}));
  // The global level: cleared until it reads 0 (an interrupt taken meanwhile sets it again).
  EXPECT_EQ(Run(BuiltinDisableInterrupts, {NewOpConst16(0xF2C0)}),
            (Lines{"BCF 0xFF2.6", "L1: BCF 0xFF2.7", "BTFSC 0xFF2.7", "GOTO L1"}));
  // Without the 0x40 bit in the mask, the BCF of bit 6 is left out and just the loop on bit 7
  // remains.
  EXPECT_EQ(Run(BuiltinDisableInterrupts, {NewOpConst16(0xF280)}),
            (Lines{"L1: BCF 0xFF2.7", "BTFSC 0xFF2.7", "GOTO L1"}));
  // The flag of the level's enable bit: TMR0IF for TMR0IE, TMR1IF in PIR1 for TMR1IE.
  EXPECT_EQ(Run(BuiltinClearInterrupt, {NewOpConst16(0xF220)}),
            (Lines{"BIT AND 0xFF2, 0xFF2, #251", "NOP W"}));
  // The flag sits at the same bit in 0xF9E as the enable in 0xF9D, so the mask is 254 again. In
  // INTCON the two differ: enable bit 5 goes with flag bit 2, hence 251 above.
  EXPECT_EQ(Run(BuiltinClearInterrupt, {NewOpConst16(0x9D01)}),
            (Lines{"BIT AND 0xF9E, 0xF9E, #254", "NOP W"}));
  EXPECT_EQ(Run(BuiltinJumpToIsr, {NewOpConst16(0x800)}), (Lines{"CGEN 129 2048", "NOP W"}));
  EXPECT_EQ(interrupt_area_, 1);
}

TEST_F(TimerBuiltins, GlobalDisableOnAPartThatNeedsANopAfterClearingGie) {
  // Erratum bit 10 is set on a staged record based on the PIC18F452. Each BCF on INTCON is then
  // followed by a NOP, inside the loop too, so that BTFSC tests bit 7 after the delay. Clearing a
  // flag in INTCON gets the NOP as well.
  TDeviceRecord r = StagedRecord("PIC18F452", "PIC18F452E10");
  r.SetBit(devrec::kErrata, 10, true);
  Select("PIC18F452E10", JxhTraits(), DevicesWith({r}));
  RegisterDeviceBuiltins(*lib_, 1);
  EXPECT_EQ(Run(BuiltinDisableInterrupts, {NewOpConst16(0xF2C0)}),
            (Lines{"BCF 0xFF2.6", "NOP #0", "L1: BCF 0xFF2.7", "NOP #0", "BTFSC 0xFF2.7", "GOTO L1"}));
  EXPECT_EQ(Run(BuiltinClearInterrupt, {NewOpConst16(0xF220)}),
            (Lines{"BIT AND 0xFF2, 0xFF2, #251", "NOP #0", "NOP W"}));
}

// The duty has 10 bits: the upper eight go to CCPRxL, the lower two to bits 4-5 of CCPxCON, which
// ANDLW #207 clears first. 0x203 gives 0x203 >> 2 = 128 and 3 << 4 = 48. For a word variable, four
// rotations leave the upper eight bits in 0x1002; three more bring the two low bits from the carry
// down to bits 4-5 of 0x1003.
TEST_F(TimerBuiltins, PwmDuty) {
  EXPECT_EQ(Run(BuiltinSetPwmDuty, {NewOpConst16(512)}, 1),
            (Lines{"MOVE 0xFBE <- #128", "MOVF,W 0xFBD", "ANDLW #207", "IORLW #0", "MOVWF 0xFBD", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSetPwmDuty, {NewOpConst16(0x203)}, 2),
            (Lines{"MOVE 0xFBB <- #128", "MOVF,W 0xFBA", "ANDLW #207", "IORLW #48", "MOVWF 0xFBA", "NOP W"}));
  // A byte is taken as the upper eight bits alone, and CCPxCON is left untouched.
  EXPECT_EQ(Run(BuiltinSetPwmDuty, {kByte}, 1), (Lines{"MOVE 0xFBE <- v5", "NOP W"}));
  // A variable is copied first, so that it keeps its value.
  EXPECT_EQ(Run(BuiltinSetPwmDuty, {kWord}, 1),
            (Lines{"MOVE 0x1002:Word <- v5:Word", "RRCF,F 0x1003", "RRCF,F 0x1002", "RRCF,F 0x1003",
                   "RRCF,F 0x1002", "RRCF,F 0x1003", "MOVE 0xFBE <- 0x1002", "RRCF,F 0x1003",
                   "RRCF,W 0x1003", "ANDLW #48", "MOVWF 0x1001", "MOVF,W 0xFBD", "ANDLW #207",
                   "IORWF,W 0x1001", "MOVWF 0xFBD", "NOP W"}));
}

TEST_F(TimerBuiltins, BadArguments) {
  struct Case {
    BuiltinHandler handler;
    std::vector<OPERAND> args;
    const char* error;
  };
  // Error 43 answers a level or address that is no constant. The 95s cover a level without a
  // register byte (0xC0), a bit that is no enable bit there (0xF201, 0xF020), an empty mask
  // (0xF200), and, for clearing, masks with two bits (0xC0, 0x30), which have no single flag.
  const Case cases[] = {
      {BuiltinEnableInterrupts, {kByte}, "error 43: "},
      {BuiltinDisableInterrupts, {kWord}, "error 43: "},
      {BuiltinJumpToIsr, {kWord}, "error 43: "},
      {BuiltinEnableInterrupts, {NewOpConst8(0xC0)}, "error 95: Not an interrupt level: 0xC0"},
      {BuiltinEnableInterrupts, {NewOpConst16(0xF201)}, "error 95: Not an interrupt of this part: 0xF201"},
      {BuiltinEnableInterrupts, {NewOpConst16(0xF020)}, "error 95: Not an interrupt of this part: 0xF020"},
      {BuiltinEnableInterrupts, {NewOpConst16(0xF200)}, "error 95: Not an interrupt of this part: 0xF200"},
      {BuiltinClearInterrupt, {NewOpConst16(0xF2C0)}, "error 95: No interrupt flag for level 0xF2C0"},
      {BuiltinClearInterrupt, {NewOpConst16(0xF230)}, "error 95: No interrupt flag for level 0xF230"},
      {BuiltinSetupCounters, {kByte}, "error 95: Argument 2 missing"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.handler, c.args), (Lines{c.error})) << c.error;
}

}  // namespace
}  // namespace jx::builtins
