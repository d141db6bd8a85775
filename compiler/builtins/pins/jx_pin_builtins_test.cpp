// The records of the pin and port built-ins under each port direction mode, and their errors.
#include "compiler/builtins/pins/jx_pin_builtins.h"

#include <gtest/gtest.h>

#include "compiler/builtins/registry/jx_device_builtins.h"
#include "compiler/builtins/services/jx_library_test_fixture.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;
using test::LibraryTest;
using test::Lines;

// Pins are numbered as the handlers expect them: Pin(0xF81, 0) is 3969 * 8 = 31752, the same
// number the FIXED_IO directive below uses for B0.
constexpr uint32_t Pin(uint32_t reg, uint32_t bit) { return reg * 8 + bit; }
const OPERAND kB0 = NewOpConst16(Pin(0xF81, 0));
const OPERAND kB1 = NewOpConst16(Pin(0xF81, 1));
const OPERAND kB2 = NewOpConst16(Pin(0xF81, 2));
const OPERAND kC2 = NewOpConst16(Pin(0xF82, 2));
// A variable and not a constant; it prints as v5, and serves both as a run-time value and as a bad
// pin argument.
const OPERAND kValue = NewOpVarTyped(5, kTypeByte);

// Starts each test on a PIC18F452 with its device built-ins registered; tests for other parts
// select again.
class PinBuiltins : public LibraryTest {
 protected:
  void SetUp() override {
    Select("PIC18F452");
    RegisterDeviceBuiltins(*lib_, 1);
  }
  // The chosen mode stays in force for later runs of the same test, so the order of the steps
  // within a test matters.
  void Use(const char* directive) {
    std::string text = directive;
    DirectiveUse(*lib_, text, 1);
  }
};

TEST_F(PinBuiltins, DirectionCodeFollowsThePortMode) {
  // A port no directive named: its direction bit, then the latch.
  EXPECT_EQ(Run(BuiltinOutputLow, {kC2}), (Lines{"BCF 0xF94.2", "BCF 0xF8B.2", "NOP W"}));
  EXPECT_EQ(Run(BuiltinOutputHigh, {kB0}), (Lines{"BCF 0xF93.0", "BSF 0xF8A.0", "NOP W"}));
  // The level only (bit 15): no direction code.
  EXPECT_EQ(Run(BuiltinOutputHigh, {NewOpConst16(Pin(0xF81, 0) | 0x8000)}),
            (Lines{"BSF 0xF8A.0", "NOP W"}));
  Use("FAST_IO(B)");
  EXPECT_EQ(Run(BuiltinOutputHigh, {kB0}), (Lines{"BSF 0xF8A.0", "NOP W"}));
  EXPECT_EQ(Run(BuiltinOutputToggle, {kB1}), (Lines{"BIT/NBIT 0xF8A.1, 0xF8A.1, W", "NOP W"}));
  // The two numbers are B0 and B1. As outputs they clear bits 0 and 1 of the direction byte, 255 -
  // 3 = 252.
  Use("FIXED_IO(B_OUTPUTS=31752,31753)");
  EXPECT_EQ(Run(BuiltinOutputHigh, {kB0}),
            (Lines{"MOVLW #252", "MOVWF 0xF93", "BSF 0xF8A.0", "NOP W"}));
  // Bit 2 of 252 is set, so B2 is already an input; the whole fixed byte is written all the same.
  EXPECT_EQ(Run(BuiltinInput, {kB2}),
            (Lines{"MOVLW #252", "MOVWF 0xF93", "BIT TEST 0xF81.2, L1, L2"}));
  // A whole-port write also takes the fixed byte, not the 0 that the handler asks for.
  EXPECT_EQ(Run(BuiltinOutputPort, {kValue}, 'B'),
            (Lines{"MOVE 0xF93 <- #252", "MOVE 0xF8A <- v5", "NOP W"}));
  Use("STANDARD_IO(B)");
  EXPECT_EQ(Run(BuiltinOutputToggle, {kB1}),
            (Lines{"BCF 0xF93.1", "BIT/NBIT 0xF8A.1, 0xF8A.1, W", "NOP W"}));
  EXPECT_EQ(Run(BuiltinInput, {kB2}), (Lines{"BSF 0xF93.2", "BIT TEST 0xF81.2, L1, L2"}));
  // Unlike input just above, no direction record may appear.
  EXPECT_EQ(Run(BuiltinInputState, {kB2}), (Lines{"BIT TEST 0xF81.2, L1, L2"}));
  EXPECT_EQ(Run(BuiltinInputPort, {}, 'D'), (Lines{"MOVE 0xF95 <- #255", "MOVE W <- 0xF83", "NOP W"}));
}

TEST_F(PinBuiltins, OutputFloatMakesThePinAnInputEvenUnderFastIo) {
  Use("FAST_IO(B)");
  EXPECT_EQ(Run(BuiltinOutputFloat, {kB0}), (Lines{"BSF 0xF93.0", "NOP W"}));
  // The mode borrowed for the call must be gone afterwards, both for a FAST_IO port and for one
  // with no mode chosen.
  EXPECT_EQ(lib_->Ports().Mode('B'), kModeFast);
  EXPECT_EQ(Run(BuiltinOutputFloat, {kC2}), (Lines{"BSF 0xF94.2", "NOP W"}));
  EXPECT_EQ(lib_->Ports().Mode('C'), kModeNotChosen);
}

TEST_F(PinBuiltins, OutputBitFromAConstantAndFromACondition) {
  // The handler is called directly because its value must already be the last record of the list.
  Restart();
  SetConstOperand(list_, 3, 1, kTypeByte);
  std::vector<OPERAND> args(kMaxArguments + 1);
  // Slot 1 of the vector holds the first argument, which the handler reads as args[0].
  args[1] = kB0;
  BuiltinOutputBit(*lib_, list_, BuiltinArgs(args, 1), 0);
  // The end label is placed even for a constant, where nothing jumps to it.
  EXPECT_EQ(test::Text(list_), (Lines{"NOP #1", "BSF 0xF8A.0", "L1: BCF 0xF93.0"}));

  Restart();
  // The false label is made first and so prints as L1, the true one as L2; the handler's own end
  // label becomes L3.
  const uint16_t on_false = ctx_->labels.NewLabel(), on_true = ctx_->labels.NewLabel();
  EmitBinaryOp(list_, kBitTest, NewOpNone(), NewOpLabel(on_false), NewOpLabel(on_true));
  // FAST_IO suppresses the direction code, so the end label needs the extra empty record.
  Use("FAST_IO(B)");
  BuiltinOutputBit(*lib_, list_, BuiltinArgs(args, 1), 0);
  EXPECT_EQ(test::Text(list_), (Lines{"BIT TEST L1, L2", "L1: BCF 0xF8A.0", "GOTO L3",
                                      "L2: BSF 0xF8A.0", "L3: NOP"}));
}

TEST_F(PinBuiltins, PortEWithoutPinSevenKeepsTheSlavePortBits) {
  EXPECT_EQ(Run(BuiltinOutputPort, {kValue}, 'E'),
            (Lines{"BCF 0xF96.0", "BCF 0xF96.1", "BCF 0xF96.2", "MOVE 0xF8D <- v5", "NOP W"}));
  EXPECT_EQ(Run(BuiltinInputPort, {}, 'E'),
            (Lines{"BSF 0xF96.0", "BSF 0xF96.1", "BSF 0xF96.2", "MOVE W <- 0xF84", "NOP W"}));
  // 5 is binary 101: bits 0 and 2 become inputs and bit 1 an output.
  EXPECT_EQ(Run(BuiltinSetTrisE, {NewOpConst8(5)}),
            (Lines{"BSF 0xF96.0", "BCF 0xF96.1", "BSF 0xF96.2"}));
  // 248 is 0xF8, which keeps TRISE bits 3-7, and 7 limits the variable to the three direction
  // bits.
  EXPECT_EQ(Run(BuiltinSetTrisE, {kValue}),
            (Lines{"MOVF,W 0xF96", "ANDLW #248", "MOVE 0x1001 <- W", "MOVE W <- v5", "ANDLW #7",
                   "IORWF,W 0x1001", "MOVWF 0xF96"}));
  Use("FAST_IO(E)");
  EXPECT_EQ(Run(BuiltinOutputPort, {kValue}, 'E'), (Lines{"MOVE 0xF8D <- v5", "NOP W"}));
}

TEST_F(PinBuiltins, PortCThroughItsShadowOnPartsThatMustNotReadModifyWriteTrisc) {
  // A copy of the part's record under a new name, with one errata bit set, is what makes port C go
  // through a shadow byte.
  TDeviceRecord r = StagedRecord("PIC18F452", "PIC18F452E1");
  r.SetBit(devrec::kErrata, 1, true);
  Select("PIC18F452E1", JxhTraits(), DevicesWith({r}));
  RegisterDeviceBuiltins(*lib_, 1);
  // The bit changes in the shadow, and the full byte is then copied to TRISC, so TRISC itself is
  // never read.
  EXPECT_EQ(Run(BuiltinOutputLow, {kC2}),
            (Lines{"BCF v900.2", "MOVF,W v900", "MOVWF 0xF94", "BCF 0xF8B.2", "NOP W"}));
  ASSERT_EQ(declared_.count("@TRIS_C"), 1u);
  // 255 marks all pins as inputs, which matches the direction register after a reset.
  EXPECT_EQ(declared_["@TRIS_C"].initial, 255);
  // The shadow follows every direction write, once declared for the compile.
  EXPECT_EQ(Run(BuiltinSetTris, {kValue}, 'C'), (Lines{"MOVE W <- v5", "MOVWF 0xF94", "MOVWF v900"}));
  // Still one declaration: set_tris_c reused the shadow that output_low had made.
  EXPECT_EQ(declared_.size(), 1u);
  // Other ports change their direction bits in place.
  EXPECT_EQ(Run(BuiltinSetTris, {kValue}, 'B'), (Lines{"MOVE W <- v5", "MOVWF 0xF93"}));
}

TEST_F(PinBuiltins, PullUpsAndInterruptEdges) {
  // The enable bit is active low, so switching the pull-ups on clears it.
  EXPECT_EQ(Run(BuiltinPortPullups, {NewOpConst8(1)}), (Lines{"BCF 0xFF1.7"}));
  EXPECT_EQ(Run(BuiltinPortPullups, {NewOpConst8(0)}), (Lines{"BSF 0xFF1.7"}));
  EXPECT_EQ(Run(BuiltinExtIntEdge, {NewOpConst8(0)}), (Lines{"BCF 0xFF1.6"}));
  // The edge bits run downwards from bit 6, so source 2 is bit 4.
  EXPECT_EQ(Run(BuiltinExtIntEdge, {NewOpConst8(2), NewOpConst8(1)}), (Lines{"BSF 0xFF1.4"}));
}

TEST_F(PinBuiltins, BadArguments) {
  struct Case {
    BuiltinHandler handler;
    std::vector<OPERAND> args;
    const char* error;
  };
  // The groups are: pins that are not constants, constants that name no pin of this part, a
  // missing argument, and settings or interrupt sources that are not constant or not present. The
  // printed number is the pin constant in decimal, so 0xF85 * 8 gives 31784.
  const Case cases[] = {
      {BuiltinOutputHigh, {kValue}, "error 21: "},
      {BuiltinOutputToggle, {kValue}, "error 21: "},
      {BuiltinInput, {kValue}, "error 21: "},
      {BuiltinOutputHigh, {NewOpConst16(Pin(0xF85, 0))}, "error 95: Not a valid pin: 31784"},
      {BuiltinOutputLow, {NewOpConst16(Pin(0xF80, 7))}, "error 95: Not a valid pin: 31751"},
      {BuiltinInputState, {NewOpConst16(0x40)}, "error 95: Not a valid pin: 64"},
      {BuiltinOutputHigh, {}, "error 95: Argument 1 missing"},
      {BuiltinPortPullups, {kValue}, "error 43: "},
      {BuiltinExtIntEdge, {kValue}, "error 43: "},
      {BuiltinExtIntEdge, {kValue, NewOpConst8(1)}, "error 43: "},
      {BuiltinExtIntEdge, {NewOpConst8(3), NewOpConst8(1)}, "error 95: No external interrupt 3 on this part"},
  };
  // The error must be the only line, so a handler that emitted records before its check would fail
  // here.
  for (const Case& c : cases) EXPECT_EQ(Run(c.handler, c.args), (Lines{c.error})) << c.error;
}

TEST_F(PinBuiltins, FourteenBitCore) {
  Select("PIC16F877A", JxmTraits());
  RegisterDeviceBuiltins(*lib_, 1);
  // No latches: the port register takes the level; TRISB sits in bank 1.
  EXPECT_EQ(Run(BuiltinOutputHigh, {NewOpConst16(Pin(0x06, 3))}), (Lines{"BCF 0x86.3", "BSF 0x6.3", "NOP W"}));
  // On this core the source 2 is ignored, and the single edge bit, bit 6 of 0x81, is set.
  EXPECT_EQ(Run(BuiltinExtIntEdge, {NewOpConst8(2), NewOpConst8(1)}), (Lines{"BSF 0x81.6"}));
}

}  // namespace
}  // namespace jx::builtins
