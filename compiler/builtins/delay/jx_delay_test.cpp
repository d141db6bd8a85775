// The records of the delay built-ins and routines, the #USE DELAY parser and its errors.
#include "compiler/builtins/delay/jx_delay.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "compiler/builtins/testing/jx_use_library_fixture.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;
using test::Lines;

class Delay : public test::UseLibraryTest {};

const OPERAND kVar = NewOpVarTyped(40, kTypeByte);

TEST_F(Delay, DelayCyclesIsAThreeCycleLoopAndNops) {
  Start();
  EXPECT_EQ(Run(BuiltinDelayCycles, {NewOpConst8(7)}),
            (Lines{"MOVLW #2", "MOVWF 0x1001", "L1: DECFSZ,F 0x1001", "BRA L1", "NOP W"}));
  EXPECT_EQ(Run(BuiltinDelayCycles, {NewOpConst8(6)}),
            (Lines{"NOP", "NOP", "NOP", "NOP", "NOP", "NOP", "NOP W"}));
  EXPECT_EQ(Run(BuiltinDelayCycles, {NewOpConst16(765)}),
            (Lines{"MOVLW #254", "MOVWF 0x1001", "L1: DECFSZ,F 0x1001", "BRA L1", "NOP", "NOP",
                   "NOP W"}));
  EXPECT_EQ(Run(BuiltinDelayCycles, {NewOpConst8(0)}), (Lines{"NOP W"}));
  EXPECT_EQ(Run(BuiltinDelayCycles, {NewOpConstTyped(0xFFFB, kTypeSWord)}), (Lines{"NOP W"}));
  EXPECT_EQ(Run(BuiltinDelayCycles, {NewOpConst16(766)}), (Lines{"error 79: "}));
  EXPECT_EQ(Run(BuiltinDelayCycles, {kVar}), (Lines{"error 43: "}));
  EXPECT_EQ(Run(BuiltinDelayCycles, {NewOpW()}), (Lines{"error 79: "}));
}

TEST_F(Delay, TheRoutinesAt20MHzFollowTheirCyclesPerUnit) {
  Start();
  ASSERT_EQ(Use("DELAY(CLOCK=20000000)"), "ok");
  EXPECT_TRUE(Registered("delay_ms"));
  EXPECT_TRUE(Registered("delay_us"));
  // 5000 cycles a millisecond: one 771-cycle loop of 6 turns, a 3-cycle loop of 123, no NOP.
  EXPECT_EQ(Routine("@DELAY_MS1"),
            (Lines{"MOVE 0xFE9:ptr <- &v1:ptr", "MOVF,W 0xFEF", "BTFSC 0xFD8.2", "GOTO L1",
                   "L2: MOVLW #6", "MOVWF 0x1002", "L3: CLRF 0x1001", "L4: DECFSZ,F 0x1001",
                   "BRA L4", "DECFSZ,F 0x1002", "BRA L3", "MOVLW #123", "MOVWF 0x1001",
                   "L5: DECFSZ,F 0x1001", "BRA L5", "L6: DECFSZ,F 0xFEF", "BRA L2", "L1: " + test::AnchorText()}));
  // 5 cycles a microsecond: the entry takes off 3 units, the first pass skips its body.
  EXPECT_EQ(Routine("@DELAY_US1"),
            (Lines{"MOVLW #3", "SUBWF,F v1", "BTFSS 0xFD8.0", "GOTO L1",
                   "MOVE 0xFE9:ptr <- &v1:ptr", "MOVF,W 0xFEF", "BTFSC 0xFD8.2", "GOTO L1",
                   "GOTO L2", "L3: NOP", "NOP", "L2: DECFSZ,F 0xFEF", "BRA L3", "L1: " + test::AnchorText()}));
  // DELAY_MS(1000): 4 x 250 through a scratch counter.
  EXPECT_EQ(Run(BuiltinDelayMs, {NewOpConst16(1000)}),
            (Lines{"MOVE t1 <- #4", "L1: " + CallOf("@DELAY_MS1") + ", #1, #18:Word", "NOP #250",
                   "End Func W, W", "NOP W", "DECFSZ,F t1", "BRA L1", "NOP W"}));
  // DELAY_US(10) at 20 MHz: 50 cycles inline.
  EXPECT_EQ(Run(BuiltinDelayUs, {NewOpConst8(10)}),
            (Lines{"MOVLW #16", "MOVWF 0x1001", "L1: DECFSZ,F 0x1001", "BRA L1", "NOP",
                   "NOP W"}));
  EXPECT_EQ(Run(BuiltinDelayUs, {kVar}).front().rfind(CallOf("@DELAY_US1"), 0), 0u);
  EXPECT_EQ(Run(BuiltinDelayUs, {NewOpW()}), (Lines{"error 79: "}));
}

TEST_F(Delay, SlowClocksPassSeveralUnitsAtOnce) {
  Start();
  // 0.5 cycles a microsecond: m = 8, n = 4 and an entry of Nearest(23 / 0.5) = 46 units.
  ASSERT_EQ(Use("DELAY(CLOCK=2000000)"), "ok");
  const Lines us = Routine("@DELAY_US1");
  ASSERT_GE(us.size(), 13u);
  EXPECT_EQ(Lines(us.begin(), us.begin() + 12),
            (Lines{"MOVLW #46", "SUBWF,F v1", "BTFSS 0xFD8.0", "GOTO L1",
                   "MOVE 0xFE9:ptr <- &v1:ptr", "MOVLW #248", "ANDWF,F 0xFEF", "BCF 0xFD8.0",
                   "RRCF,F 0xFEF", "RRCF,F 0xFEF", "RRCF,F 0xFEF", "MOVF,W 0xFEF"}));
  // A clock of one hertz: the entry costs more than any count, which returns at once.
  Start();
  ASSERT_EQ(Use("DELAY(CLOCK=1)"), "ok");
  EXPECT_EQ(Routine("@DELAY_US1").front(), "MOVLW #255");
}

TEST_F(Delay, RestartWdtClearsTheWatchdogInEveryPass) {
  Start();
  ASSERT_EQ(Use("DELAY(CLOCK=4000000,RESTART_WDT)"), "ok");
  // 1000 cycles a millisecond: the long loop counts 191 per inner pass with a CLRWDT in each
  // turn, and the pass ends with one.
  EXPECT_EQ(Routine("@DELAY_MS1"),
            (Lines{"MOVE 0xFE9:ptr <- &v1:ptr", "MOVF,W 0xFEF", "BTFSC 0xFD8.2", "GOTO L1",
                   "L2: MOVLW #1", "MOVWF 0x1002", "L3: MOVLW #191", "MOVWF 0x1001",
                   "L4: CLRWDT", "DECFSZ,F 0x1001", "BRA L4", "DECFSZ,F 0x1002", "BRA L3",
                   "MOVLW #74", "MOVWF 0x1001", "L5: DECFSZ,F 0x1001", "BRA L5", "NOP",
                   "CLRWDT", "L6: DECFSZ,F 0xFEF", "BRA L2", "L1: " + test::AnchorText()}));
  EXPECT_EQ(Run(BuiltinDelayUs, {NewOpConst8(3)}), (Lines{"CLRWDT", "NOP", "NOP", "NOP W"}));
}

TEST_F(Delay, ASecondUseMakesNewRoutinesAndKeepsTheOscillator) {
  Start();
  std::vector<TDeviceRecord> parts;
  ASSERT_EQ(Use("DELAY(CLOCK=20000000)"), "ok");
  ASSERT_EQ(Use("DELAY(CLOCK=4000000)"), "ok");
  EXPECT_NE(Name("@DELAY_MS2"), 0);
  EXPECT_EQ(lib_->Use().delay.clock, 4000000u);
  EXPECT_EQ(Run(BuiltinDelayMs, {kVar}).front().rfind(CallOf("@DELAY_MS2"), 0), 0u);
  // A new device forgets the clock but not the routine numbers: its routines never take the
  // name of one made for other settings.
  RegisterDeviceBuiltins(*lib_, 9);
  EXPECT_EQ(lib_->Use().delay.clock, 0u);
  EXPECT_FALSE(Registered("delay_ms") && table_.Find(Name("delay_ms")) != nullptr);
  ASSERT_EQ(Use("DELAY(CLOCK=20000000)"), "ok");
  EXPECT_NE(Name("@DELAY_MS3"), 0);
}

// A part whose fuses select the internal oscillator.
class InternalOscillatorFuse : public fe::EmptyDeviceFacts {
 public:
  int FuseIsSet(std::string_view keyword) const override { return keyword == "INTRC_IO" ? 2 : 1; }
};

TEST_F(Delay, TheInternalOscillatorStartsAtTheFirstClock) {
  // PIC18F2550 has OSCCON; without a fuse that selects the internal oscillator nothing is set.
  Start("PIC18F2550");
  ASSERT_EQ(Use("DELAY(CLOCK=8000000)"), "ok");
  EXPECT_TRUE(startup_.empty());
  InternalOscillatorFuse intrc;
  Start("PIC18F2550");
  ctx_->host.device = &intrc;
  ASSERT_EQ(Use("DELAY(CLOCK=8000000)"), "ok");
  ASSERT_EQ(startup_.size(), 1u);
  EXPECT_EQ(test::Text(startup_[0]), (Lines{"MOVE 0xFD3 <- #112"}));
  // The second directive of the device sets nothing; a clock the oscillator lacks neither.
  ASSERT_EQ(Use("DELAY(CLOCK=4000000)"), "ok");
  EXPECT_EQ(startup_.size(), 1u);
  Start("PIC18F2550");
  ctx_->host.device = &intrc;
  ASSERT_EQ(Use("DELAY(CLOCK=20000000)"), "ok");
  EXPECT_TRUE(startup_.empty());
  ctx_->host.device = nullptr;
}

TEST_F(Delay, BadDirectivesAreRefused) {
  Start();
  EXPECT_EQ(Use("DELAY(CLK=20000000)"), "error 86: Expecting \"CLOCK\"");
  EXPECT_EQ(Use("DELAY(CLOCK=20MHZ)"), "error 87: Expecting number: 20MHZ");
  EXPECT_EQ(Use("DELAY(CLOCK=99999999999)"), "error 87: Expecting number: 99999999999");
  EXPECT_EQ(Use("DELAY(CLOCK=20000000,FAST)"), "error 86: \"FAST\"");
  EXPECT_EQ(Use("DELAY(CLOCK=0)"), "error 87: Clock out of range: 0");
  EXPECT_EQ(Use("DELAY(CLOCK=4000000000)"), "error 87: Clock out of range");
  EXPECT_EQ(Use("DELAY(CLOCK=20000000)X"), "error 91: \"X\"");
  // None of them set a clock or registered the built-ins.
  EXPECT_EQ(lib_->Use().delay.clock, 0u);
  EXPECT_FALSE(Registered("delay_ms"));
}

TEST_F(Delay, LongConstantsSplitIntoTwoBytes) {
  uint32_t outer = 0, inner = 0;
  SplitDelayCount(1000, outer, inner, 0);
  EXPECT_EQ(outer, 4u);
  EXPECT_EQ(inner, 250u);
  SplitDelayCount(257, outer, inner, 0);  // a prime: the smallest remainder, 2 x 128
  EXPECT_EQ(outer, 2u);
  EXPECT_EQ(inner, 128u);
  SplitDelayCount(500, outer, inner, 1);
  EXPECT_EQ(outer, 2u);
  EXPECT_EQ(inner, 249u);
  SplitDelayCount(65025, outer, inner, 0);
  EXPECT_EQ(outer, 255u);
  EXPECT_EQ(inner, 255u);
  try {
    SplitDelayCount(70000, outer, inner, 0);
    ADD_FAILURE() << "no error";
  } catch (const fe::Ecerror& e) {
    EXPECT_EQ(e.Code(), 90);
    EXPECT_STREQ(e.what(), "274 is not 0..255");
  }
  Start();
  ASSERT_EQ(Use("DELAY(CLOCK=20000000)"), "ok");
  EXPECT_EQ(Run(BuiltinDelayMs, {NewOpConst32(70000)}), (Lines{"error 90: 274 is not 0..255"}));
  // 300 ms of microseconds: a millisecond loop, not a count beyond the routine's byte.
  const Lines us = Run(BuiltinDelayUs, {NewOpConst32(300000)});
  EXPECT_EQ(us.front(), "MOVE t1 <- #2");
}

TEST_F(Delay, TheFourteenBitCoreUsesItsOwnRegistersAndJumps) {
  Start("PIC16F877A", JxmTraits());
  ASSERT_EQ(Use("DELAY(CLOCK=20000000)"), "ok");
  EXPECT_EQ(Run(BuiltinDelayCycles, {NewOpConst8(7)}),
            (Lines{"MOVLW #2", "MOVWF 0x1001", "L1: DECFSZ,F 0x1001", "GOTO L1", "NOP W"}));
  const Lines us = Routine("@DELAY_US1");
  // Entry overhead 13 cycles: Nearest(13 / 5) = 3 units.
  EXPECT_EQ(us, (Lines{"MOVLW #3", "SUBWF,F v1", "BTFSS 0x3.0", "GOTO L1",
                       "MOVE 0x4:ptr <- &v1:ptr", "MOVF,W 0x0", "BTFSC 0x3.2", "GOTO L1",
                       "GOTO L2", "L3: NOP", "NOP", "L2: DECFSZ,F 0x0", "GOTO L3", "L1: id57"}));
}

}  // namespace
}  // namespace jx::builtins
