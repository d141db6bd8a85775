// The records of the bit, byte and value built-ins, and their errors.
#include "compiler/builtins/bits/jx_bit_builtins.h"

#include <gtest/gtest.h>

#include "compiler/builtins/registry/jx_device_builtins.h"
#include "compiler/builtins/services/jx_library_test_fixture.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;
using test::LibraryTest;
using test::Lines;

// The same variable number under three types, so the expected lines differ only in the type
// suffix: v5, v5:Word and v5:12.
const OPERAND kByte = NewOpVarTyped(5, kTypeByte);
const OPERAND kWord = NewOpVarTyped(5, kTypeWord);
const OPERAND kDWord = NewOpVarTyped(5, kTypeDWord);
// A variable bit number, or a variable count where the built-ins demand a constant.
const OPERAND kBitNumber = NewOpVarTyped(6, kTypeByte);
// The array is an address known at compile time, the pointer a variable holding one; shifts and
// rotates emit different code for the two.
const OPERAND kArray = NewOpVarAddress(1, 0);
const OPERAND kPointer = NewOpVarTyped(2, kTypeBytePointer);

class BitBuiltins : public LibraryTest {
 protected:
  // The device is chosen before its built-ins are registered; a test that selects another device
  // registers them again.
  void SetUp() override {
    Select("PIC18F452");
    RegisterDeviceBuiltins(*lib_, 1);
  }
  // Runs HANDLER after a plain record holding the constant VALUE (a trailing condition that
  // folded) or, with VALUE < 0, after a condition with the labels 1 (false) and 2 (true).
  Lines WithCondition(BuiltinHandler handler, std::vector<OPERAND> args, int value,
                      uint16_t param) {
    Restart();
    if (value >= 0) {
      SetConstOperand(list_, 3, value, kTypeByte);
    } else {
      // Created in this order after Restart, so the false label is 1 and the true label 2 in the
      // expected text.
      const uint16_t f = ctx_->labels.NewLabel(), t = ctx_->labels.NewLabel();
      EmitBinaryOp(list_, kBitTest, NewOpNone(), NewOpLabel(f), NewOpLabel(t));
    }
    // Slot 0 of the argument array stays unused; the first argument sits at index 1.
    std::vector<OPERAND> array(kMaxArguments + 1);
    for (size_t i = 0; i < args.size(); ++i) array[i + 1] = args[i];
    try {
      handler(*lib_, list_, BuiltinArgs(array, static_cast<uint8_t>(args.size())), param);
    } catch (const fe::Ecerror& e) {
      // An error becomes a single line of text, so a refusal is compared in the same way as
      // emitted records.
      return {"error " + std::to_string(e.Code()) + ": " + e.what()};
    }
    return test::Text(list_);
  }
};

TEST_F(BitBuiltins, BitSetClearAndTest) {
  // Bit 3 gives the mask 8, and 4294967167 below is 0xFFFFFF7F, all bits but bit 7. Both masks
  // carry the 32-bit type.
  EXPECT_EQ(Run(BuiltinBitSet, {kWord, NewOpConst8(3)}), (Lines{"BIT OR v5:Word, v5:Word, #8:12", "NOP W"}));
  EXPECT_EQ(Run(BuiltinBitClear, {kByte, NewOpConst8(7)}),
            (Lines{"BIT AND v5, v5, #4294967167:12", "NOP W"}));
  // With a variable bit number the 32-bit case needs the scratch record CGEN first; the byte case
  // after it does not.
  EXPECT_EQ(Run(BuiltinBitSet, {kDWord, kBitNumber}),
            (Lines{"CGEN 2 1", "<< W:12, #1:12, v6", "BIT OR v5:12, W:12, v5:12", "NOP W"}));
  EXPECT_EQ(Run(BuiltinBitClear, {kByte, kBitNumber}),
            (Lines{"<< W, #1, v6", "XOR W, W, #4294967295", "BIT AND v5, W, v5", "NOP W"}));
  // A bit of an upper byte is tested in that byte, without a shift.
  EXPECT_EQ(Run(BuiltinBitTest, {kWord, NewOpConst8(9)}), (Lines{"BIT TEST v5+1.1, L1, L2"}));
  // A low bit of a word is tested in place, with no byte offset.
  EXPECT_EQ(Run(BuiltinBitTest, {kWord, NewOpConst8(2)}), (Lines{"BIT TEST v5.2, L1, L2"}));
  EXPECT_EQ(Run(BuiltinBitTest, {kByte, kBitNumber}),
            (Lines{">> 0x1001, v5, v6", "BIT TEST 0x1001.0, L1, L2"}));
  // Through the pointer register: the pointer steps to the byte.
  EXPECT_EQ(Run(BuiltinBitTest, {NewOpAddrTyped(0xFEF, kTypeDWord), NewOpConst8(17)}),
            (Lines{"INCF,F 0xFE9", "INCF,F 0xFE9", "BIT TEST 0xFEF.1, L1, L2"}));
}

TEST_F(BitBuiltins, ValuesOfSwapAbsAndMake) {
  EXPECT_EQ(Run(BuiltinSwap, {kByte}), (Lines{"SWAPF,F v5", "NOP v5"}));
  // 0xFB as a signed byte is -5. In the next case only the low 16 bits count: 0xFF85 is -123.
  EXPECT_EQ(Run(BuiltinAbs, {NewOpConstTyped(0xFB, kTypeSByte)}), (Lines{"NOP #5:9"}));
  EXPECT_EQ(Run(BuiltinAbs, {NewOpConstTyped(0xFFFFFF85, kTypeSWord)}), (Lines{"NOP #123:11"}));
  EXPECT_EQ(Run(BuiltinAbs, {kByte}), (Lines{"MOVE W <- v5", "NOP v5"}));
  // Bit 15 is the sign of the word. When clear it leads to L1 with the value already in W; when
  // set, to the subtraction at L2.
  EXPECT_EQ(Run(BuiltinAbs, {NewOpVarTyped(5, kTypeSWord)}),
            (Lines{"MOVE W:11 <- v5:11", "BIT TEST v5.15, L1, L2", "L2: SUB W:11, #0:11, v5:11",
                   "L1: NOP W:11"}));
  EXPECT_EQ(Run(BuiltinMake8, {kDWord, NewOpConst8(3)}), (Lines{"MOVE PART W, v5:12, #1003"}));
  EXPECT_EQ(Run(BuiltinMake16, {kByte, NewOpConst8(7)}), (Lines{"MOVE PART W:Word, v5, #7"}));
  // One byte is padded in front with a zero byte and a zero word, and the word and byte below with
  // one zero byte. A full 32-bit part passes through without any move.
  EXPECT_EQ(Run(BuiltinMake32, {kByte}),
            (Lines{"MOVE PART W:12, #0, #0:Word", "MOVE PART W:12, v5"}));
  EXPECT_EQ(Run(BuiltinMake32, {kWord, kByte}),
            (Lines{"MOVE PART W:12, #0, v5:Word", "MOVE PART W:12, v5"}));
  EXPECT_EQ(Run(BuiltinMake32, {kDWord}), (Lines{"NOP v5:12"}));
}

TEST_F(BitBuiltins, LabelAndGotoAddresses) {
  // The high byte waits in scratch 0x1004 while the low byte stays in W.
  EXPECT_EQ(Run(BuiltinLabelAddress, {NewOpLabel(7)}),
            (Lines{"MOVPHW L7", "MOVWF 0x1004", "MOVPLW L7", "NOP W:Word"}));
  EXPECT_EQ(Run(BuiltinGotoAddress, {kWord}), (Lines{"GOTO v5:Word"}));
  Select("PIC18F8722");  // 65536 words: the address takes three bytes
  RegisterDeviceBuiltins(*lib_, 1);
  // Three bytes are stored from the upper one down, and CLRF zeroes the fourth byte of the 32-bit
  // result.
  EXPECT_EQ(Run(BuiltinLabelAddress, {NewOpLabel(7)}),
            (Lines{"MOVPUW L7", "MOVWF 0x1003", "MOVPHW L7", "MOVWF 0x1002", "MOVPLW L7",
                   "MOVWF 0x1001", "CLRF 0x1004", "NOP W:12"}));
}

TEST_F(BitBuiltins, ShiftsThroughTheCarry) {
  // A folded condition sets the carry with a single BSF. A left shift then runs from byte 0
  // upwards, so the carry out of one byte enters the next.
  EXPECT_EQ(WithCondition(BuiltinShift, {kArray, NewOpConst8(3)}, 1, 1),
            (Lines{"NOP #1", "L1: BSF 0xFD8.0", "RLCF,F v1", "RLCF,F v1+1", "RLCF,F v1+2",
                   "NOP 0xFD8.0"}));
  // An open condition is first turned into the carry: label 1 clears it, label 2 sets it, and both
  // meet at L3. A right shift starts at the last byte, so the pointer is stepped there with MOVF,
  // which leaves the carry alone.
  EXPECT_EQ(WithCondition(BuiltinShift, {kPointer, NewOpConst8(3)}, -1, 0),
            (Lines{"BIT TEST L1, L2", "L1: BCF 0xFD8.0", "GOTO L3", "L2: BSF 0xFD8.0",
                   "L3: MOVE 0xFE9:ptr <- v2:ptr", "MOVF,F 0xFEC", "MOVF,F 0xFEC", "RRCF,F 0xFED",
                   "RRCF,F 0xFED", "RRCF,F 0xFED", "NOP 0xFD8.0"}));
  // A constant is no address, and the byte count must be a constant; both are refused with error
  // 95.
  EXPECT_EQ(WithCondition(BuiltinShift, {NewOpConst8(0x20), NewOpConst8(3)}, 1, 1), (Lines{"error 95: "}));
  EXPECT_EQ(WithCondition(BuiltinShift, {kArray, kBitNumber}, 1, 1), (Lines{"error 95: "}));
}

// The form depends on the count and on how the bytes are reached. In the loop case 300 is 256 +
// 44, so the low counter starts at 44 and the high one at 2: the first pass turns 44 times, the
// second 256 times.
TEST_F(BitBuiltins, RotateForms) {
  OPERAND third = kArray;
  third.Offset = 2;
  // One byte needs no carry, so the rotate without carry does it in a single instruction.
  EXPECT_EQ(Run(BuiltinRotate, {third, NewOpConst8(1)}, 0), (Lines{"RRNCF,F v1+2"}));
  // The first RLCF writes to W only; it brings the top bit of the last byte into the carry without
  // changing that byte.
  EXPECT_EQ(Run(BuiltinRotate, {kArray, NewOpConst8(2)}, 1),
            (Lines{"RLCF,W v1+1", "RLCF,F v1", "RLCF,F v1+1"}));
  // Behind a pointer the steps leave the carry alone (MOVF on the stepping registers).
  EXPECT_EQ(Run(BuiltinRotate, {kPointer, NewOpConst8(2)}, 1),
            (Lines{"MOVE 0xFE9:ptr <- v2:ptr", "MOVF,F 0xFEC", "RLCF,W 0xFEF", "MOVF,F 0xFED",
                   "RLCF,F 0xFEF", "RLCF,F 0xFEC"}));
  // Many bytes: a loop; above 256 the counter takes two bytes that turn exactly N times.
  EXPECT_EQ(Run(BuiltinRotate, {kArray, NewOpConst16(300)}, 1),
            (Lines{"MOVE 0xFE9:ptr <- &v1:ptr", "ADD 0xFE9:ptr, 0xFE9:ptr, #299:Word",
                   "RLCF,W 0xFEF", "MOVE 0xFE9:ptr <- &v1:ptr", "MOVE 0x1001 <- #44",
                   "MOVE 0x1002 <- #2", "L1: RLCF,F 0xFEE", "DECFSZ,F 0x1001", "GOTO L1",
                   "DECFSZ,F 0x1002", "GOTO L1"}));
}

TEST_F(BitBuiltins, IsamongAndCaseChanges) {
  // The index is the string number that a string operand carries in Value.
  strings_[3] = "0123";
  strings_[4] = "0123456789";
  strings_[5] = "ace";
  // A number of type byte is not a string operand, even when its value matches a stored string.
  EXPECT_EQ(Run(BuiltinIsAmong, {NewOpConst8('5'), NewOpConstTyped(3, kTypeByte)}), (Lines{"error 2: "}));
  OPERAND text = NewOpConst8(3);
  text.Kind = kOpStr;
  EXPECT_EQ(Run(BuiltinIsAmong, {NewOpConst8('5'), text}), (Lines{"NOP #0"}));
  EXPECT_EQ(Run(BuiltinIsAmong, {NewOpConst8('3'), text}), (Lines{"NOP #1"}));
  text.Value = 4;
  // Ten consecutive digits need only two comparisons, 48 and 57. L1 is the true label, allocated
  // first and not placed in the list.
  EXPECT_EQ(Run(BuiltinIsAmong, {kByte, text}),
            (Lines{"L2: <= W, #48, v5", "BIT TEST L3, L4", "L4: <= W, v5, #57", "BIT TEST L3, L1"}));
  text.Value = 5;
  // No two codes are neighbours, so each gets its own test for equality, chained through the false
  // labels.
  EXPECT_EQ(Run(BuiltinIsAmong, {kByte, text}),
            (Lines{"L2: == W, v5, #97", "BIT TEST L3, L1", "L3: == W, v5, #99", "BIT TEST L4, L1",
                   "L4: == W, v5, #101", "BIT TEST L5, L1"}));
  // 113 - 32 is 81 and 81 + 32 is 113; '!' is no letter and stays 33.
  EXPECT_EQ(Run(BuiltinToUpperLower, {NewOpConst8('q')}, 1), (Lines{"NOP #81"}));
  EXPECT_EQ(Run(BuiltinToUpperLower, {NewOpConst8('Q')}, 0), (Lines{"NOP #113"}));
  EXPECT_EQ(Run(BuiltinToUpperLower, {NewOpConst8('!')}, 1), (Lines{"NOP #33"}));
  // The labels are numbered in the order end, other character, letter, upper-bound test. Both the
  // converted and the copied value are in W when L1 is reached.
  EXPECT_EQ(Run(BuiltinToUpperLower, {kByte}, 1),
            (Lines{"<= W, #97, v5", "BIT TEST L2, L4", "L4: <= W, v5, #122", "BIT TEST L2, L3",
                   "L3: BIT AND W, v5, #223", "GOTO L1", "L2: MOVE W <- v5", "L1: NOP W"}));
}

TEST_F(BitBuiltins, BadArguments) {
  struct Case {
    BuiltinHandler handler;
    std::vector<OPERAND> args;
    const char* error;
  };
  // The bit numbers and the make8 index used here are the first ones past the allowed range,
  // except for bit 9 of a byte. The range check of bit_test comes before the operand check, so the
  // constant 5 with bit 1 reports 41 and not 29.
  const Case cases[] = {
      {BuiltinBitSet, {kByte, NewOpConst8(8)}, "error 29: Bit 8 is beyond the variable"},
      {BuiltinBitClear, {kDWord, NewOpConst8(32)}, "error 29: Bit 32 is beyond the variable"},
      {BuiltinBitTest, {kByte, NewOpConst8(9)}, "error 29: Bit 9 is beyond the variable"},
      {BuiltinBitTest, {NewOpConst8(5), NewOpConst8(1)}, "error 41: "},
      {BuiltinBitSet, {NewOpW(), kBitNumber}, "error 41: "},
      {BuiltinSwap, {NewOpConst8(5)}, "error 41: "},
      {BuiltinMake8, {kDWord, NewOpConst8(4)}, "error 95: "},
      {BuiltinMake8, {NewOpAddr8(0xF81), NewOpConst8(0)}, "error 95: "},
      {BuiltinMake8, {kWord, kBitNumber}, "error 95: "},
      {BuiltinMake16, {NewOpW(), kByte}, "error 95: "},
      {BuiltinMake32, {kDWord, kByte}, "error 95: make32 takes at most 32 bits"},
      {BuiltinOffsetOfBit, {NewOpConst8(1), NewOpConst8(2)}, "error 48: "},
      {BuiltinRotate, {kArray}, "error 95: Argument 2 missing"},
      {BuiltinRotate, {kArray, NewOpConst8(0)}, "error 95: "},
  };
  // The expected text is printed on failure, as the loop would otherwise not show which case
  // broke.
  for (const Case& c : cases) EXPECT_EQ(Run(c.handler, c.args), (Lines{c.error})) << c.error;
}

}  // namespace
}  // namespace jx::builtins
