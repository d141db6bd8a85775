/*
 * Builds short code lists by hand, runs one of the value, condition or operand routines on the end
 * of the list, and compares what is left with expected text. Compact gives one string per record,
 * made of an optional label, the operation, Dest, Src1 and Src2, so a changed record order,
 * operand type or label number fails a test. The routines work on the list in place and report
 * through a Status or a VALUE_DESC. A list is therefore initialised again between cases unless the
 * previous call is known to have emptied it.
 */
#include "compiler/codegen/ir/jx_ir_values.h"

#include <functional>

#include <gtest/gtest.h>

#include "compiler/codegen/ir/jx_ir_test_fakes.h"

namespace jx::ir {
namespace {

using test::Compact;
using test::PointerInW;
using Lines = std::vector<std::string>;

OPERAND BitOf(uint32_t id, uint8_t bit) {
  OPERAND op = NewOpVarTyped(id, kTypeBit);
  op.BitNo = bit;
  return op;
}

class ValuesTest : public ::testing::Test {
 protected:
  BasicTypeFacts types;
  test::FakeServices services;
  LabelCounter labels;
  // Members are initialised in declaration order, so env must stay below the three objects it is
  // built from.
  IrEnv env{types, services, labels};
  EXPR_RECORD list;

  void SetUp() override {
    labels.ResetLabelCounter();
    InitExprRecord(list);
  }
  // Appends a record with just Dest set. Its operation keeps the default, which prints as NOP, so
  // the record stands for a finished result that needs no code of its own.
  void Plain(const OPERAND& value) {
    NewCodeRecord(list);
    list.Last().Dest = value;
  }
};

TEST_F(ValuesTest, BitsAndConditionsBecomeZeroOrOneInW) {
  Plain(BitOf(6, 5));
  Status status;
  MakeRValue(env, list, status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(Compact(list), (Lines{"MOVE|W:Byte|Var(6.5):Bit|", "NOP|W:Byte||"}));

  InitExprRecord(list);
  // Nothing refers to labels 10 and 11, so the test can shrink to a single MOVE and both labels
  // vanish. The negation survives as Const(1) in Src2, where the plain bit read above has nothing.
  EmitBinaryOp(list, kNotBitTest, BitOf(6, 5), NewOpLabel(10), NewOpLabel(11));
  MakeRValue(env, list, status);
  EXPECT_EQ(Compact(list), (Lines{"MOVE|W:Byte|Var(6.5):Bit|Const(1):Byte", "NOP|W:Byte||"}));
}

TEST_F(ValuesTest, ConditionAfterAComparisonTakesTheGeneralForm) {
  // The bit test has no operand of its own and depends on the comparison before it, so it cannot
  // become a single MOVE. Src1 names the false label and Src2 the true one: label 10 loads 0 and
  // jumps over the other load to the new label 1, while label 11 loads 1 and falls through to
  // label 1.
  EmitBinaryOp(list, kLess, NewOpW(), NewOpVarTyped(3, kTypeByte), NewOpConst8(5));
  EmitBinaryOp(list, kBitTest, NewOpNone(), NewOpLabel(10), NewOpLabel(11));
  Status status;
  MakeRValue(env, list, status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(Compact(list),
            (Lines{"<|W:Byte|Var(3):Byte|Const(5):Byte", "BIT TEST||Lab(10):|Lab(11):",
                   "L10 MOVE|W:Byte|Const(0):Byte|", "GOTO|Lab(1):||",
                   "L11 MOVE|W:Byte|Const(1):Byte|", "L1 NOP|W:Byte||", "NOP|W:Byte||"}));

  // A label that another record refers to also needs the general form.
  InitExprRecord(list);
  EmitGoto(list, 10);
  EmitBinaryOp(list, kBitTest, BitOf(6, 1), NewOpLabel(10), NewOpLabel(11));
  MakeRValue(env, list, status);
  // The seven records are the first GOTO, the bit test, L10 loading 0, the GOTO to the join, L11
  // loading 1, the join label and the final W result. Record 3 must still carry label 10, or the
  // first GOTO would have no target.
  EXPECT_EQ(list.Count, 7);
  EXPECT_EQ(list[3].Label, 10);
}

TEST_F(ValuesTest, RValueReadsThroughAPointerInW) {
  Plain(PointerInW(kOpPtrW, kTypeWord));
  Status status;
  MakeRValue(env, list, status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(Compact(list), (Lines{"MOVE|Addr(4073):Byte|W:ptr|", "MOVE|W:Word|Addr(4079):Word|",
                                  "NOP|W:Word||"}));
  // IndirectIndex is the number of the record that takes the pointer out of W, here the MOVE into
  // address 4073.
  EXPECT_EQ(list.IndirectIndex, 1);

  InitExprRecord(list);
  // The ADD is emitted with a byte result in W but is expected to end as W:ptr, so the record that
  // computes the pointer is retyped along with the result it feeds.
  EmitBinaryOp(list, kAdd, NewOpW(), NewOpVarTyped(3, kTypeWord), NewOpConst8(1));
  Plain(PointerInW(kOpPtrW, kTypeBit, 4));
  MakeRValue(env, list, status);
  // The 16-bit address goes into FSR0L as a byte; a pointed-to bit is read into a byte.
  EXPECT_EQ(Compact(list),
            (Lines{"ADD|W:ptr|Var(3):Word|Const(1):Byte", "MOVE|Addr(4073):Byte|W:ptr|",
                   "MOVE|W:Byte|Addr(4079.4):Bit|", "NOP|W:Byte||"}));
}

TEST_F(ValuesTest, ConditionsFromValues) {
  struct Case {
    const char* what;
    std::vector<CODE_RECORD> records;
    Lines expected;
  };
  auto plain = [](const OPERAND& op) {
    CODE_RECORD r;
    r.Dest = op;
    return r;
  };
  auto op = [](uint8_t code, const OPERAND& d, const OPERAND& a, const OPERAND& b) {
    CODE_RECORD r;
    r.Op = code;
    r.Dest = d;
    r.Src1 = a;
    r.Src2 = b;
    return r;
  };
  // In the first case 8 is 1 << 3, a single bit, so the AND disappears and bit 3 of the variable
  // is tested directly. For 16-bit values, address 4056 is 0xFD8, the PIC18 STATUS register, and
  // its bit 2 is Z. Z is set when the ORed bytes are zero, so the test is negated to make a
  // nonzero value true. A constant produces no test at all, which lets PopCondition hand it over
  // as a plain operand.
  const Case cases[] = {
      {"x & 8 tests bit 3",
       {op(kBitAnd, NewOpW(), NewOpVarTyped(3, kTypeByte), NewOpConst8(8)), plain(NewOpW())},
       {"BIT TEST|Var(3.3):Bit|Lab(1):|Lab(2):"}},
      {"a bit variable", {plain(BitOf(6, 2))}, {"BIT TEST|Var(6.2):Bit|Lab(1):|Lab(2):"}},
      {"a 16-bit value ORs its bytes and tests Z",
       {plain(NewOpVarTyped(3, kTypeWord))},
       {"BIT OR|W:Byte|Var(3):Byte|Var(3+1):Byte",
        "NOT BIT TST|Addr(4056.255.2):Bit|Lab(1):|Lab(2):"}},
      {"a 16-bit value in W takes its high byte from the pseudo register",
       {plain(NewOpWTyped(kTypeWord))},
       {"BIT OR|W:Byte|W:Byte|Addr(4100):Byte",
        "NOT BIT TST|Addr(4056.255.2):Bit|Lab(1):|Lab(2):"}},
      {"a byte is compared with 0",
       {plain(NewOpVarTyped(3, kTypeByte))},
       {"<>|W:Byte|Var(3):Byte|Const(0):Byte", "BIT TEST||Lab(1):|Lab(2):"}},
      {"a byte behind a pointer",
       {plain(PointerInW(kOpPtrW, kTypeByte))},
       {"MOVE|Addr(4073):Byte|W:Byte|", "<>|W:Byte|Addr(4079):Byte|Const(0):Byte",
        "BIT TEST||Lab(1):|Lab(2):"}},
      {"a bit behind a 16-bit pointer",
       {plain(PointerInW(kOpPtrW2, kTypeBit, 3))},
       {"MOVE|Addr(4073):Byte|W:Word|", "BIT TEST|Addr(4079.255.3):Bit|Lab(1):|Lab(2):"}},
      {"a constant stays", {plain(NewOpConst8(1))}, {"NOP|Const(1):Byte||"}},
  };
  for (const Case& c : cases) {
    // The expected texts name labels 1 and 2 in each case that makes a test, so numbering has to
    // restart for every case.
    labels.ResetLabelCounter();
    InitExprRecord(list);
    for (const CODE_RECORD& r : c.records) {
      NewCodeRecord(list);
      list.Last() = r;
    }
    Status status;
    MakeCondition(env, list, status);
    EXPECT_TRUE(status.ok()) << c.what;
    EXPECT_EQ(Compact(list), c.expected) << c.what;
  }
}

TEST_F(ValuesTest, Errors) {
  struct Case {
    const char* what;
    OPERAND value;
    std::function<void(const IrEnv&, EXPR_RECORD&, Status&)> routine;
    uint8_t code;
    std::string detail;
  };
  OPERAND str = NewOpConst8(1);
  str.Kind = kOpStr;
  // The wrappers give the routines one signature so that the table can hold them. The descriptor
  // PopLValue fills is dropped, since these cases look at the status alone.
  auto rvalue = [](const IrEnv& e, EXPR_RECORD& l, Status& s) { MakeRValue(e, l, s); };
  auto int_rvalue = [](const IrEnv& e, EXPR_RECORD& l, Status& s) { MakeIntRValue(e, l, s); };
  auto lvalue = [](const IrEnv& e, EXPR_RECORD& l, Status& s) {
    VALUE_DESC d;
    PopLValue(e, l, d, s);
  };
  const Case cases[] = {
      {"a string as a value", str, rvalue, kErrBadSyntax, ""},
      {"a label as a value", NewOpLabel(3), rvalue, kErrNumericExpected, ""},
      {"nothing as a value", NewOpNone(), rvalue, kErrNumericExpected, ""},
      {"a 16-bit pointer in W", PointerInW(kOpPtrW2, kTypeByte), rvalue, kErrNumericExpected,
       ""},
      {"a structure", NewOpVarTyped(3, 40), rvalue, kErrNumericExpected, ""},
      {"a float where integers are needed", NewOpVarTyped(3, kTypeFloat), int_rvalue,
       kErrFloatNotSupported, ""},
      {"assignment to a constant", NewOpConst8(4), lvalue, kErrNotLValue, ""},
      {"assignment to W", NewOpW(), lvalue, kErrNotLValue, ""},
  };
  for (const Case& c : cases) {
    InitExprRecord(list);
    Plain(c.value);
    Status status;
    c.routine(env, list, status);
    EXPECT_EQ(status.code, c.code) << c.what;
    EXPECT_EQ(status.detail, c.detail) << c.what;
  }
  // An operation that is not a condition is not a value; a shift operand must be plain.
  InitExprRecord(list);
  // The destination is what makes this fail: the ADD writes Var(3) and leaves nothing in W.
  // ShiftOperandTest shows an ADD into W being accepted as a shift operand.
  EmitBinaryOp(list, kAdd, NewOpVarTyped(3, kTypeByte), NewOpVarTyped(3, kTypeByte),
               NewOpConst8(1));
  Status status;
  MakeRValue(env, list, status);
  EXPECT_EQ(status.code, kErrNumericExpected);
  VALUE_DESC d;
  // A separate Status is needed because the first one still holds the error from MakeRValue.
  Status shift;
  PopShiftOperand(env, list, d, shift);
  EXPECT_EQ(shift.code, kErrInternal);
  EXPECT_EQ(shift.detail, "SL");
}

TEST_F(ValuesTest, PopOperandTakesPlainOperandsAndSavesOthers) {
  Plain(NewOpConst8(5));
  Status status;
  VALUE_DESC d;
  PopOperand(env, list, d, status);
  ASSERT_TRUE(status.ok());
  // Kind 0 means the descriptor holds the operand itself. Its record leaves the list, and
  // RecordIndex stays 0 because no record produces the value.
  EXPECT_EQ(d.Kind, 0);
  EXPECT_EQ(d.Operand, NewOpConst8(5));
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(d.RecordIndex, 0);

  // A bit is read into W and then saved; BitRecord remembers where it stood.
  Plain(BitOf(6, 5));
  // Reading the bit into W and saving W merge into one MOVE straight into the temporary, so
  // BitRecord 1 is the number of that MOVE.
  PopOperand(env, list, d, status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(d.Kind, 1);
  EXPECT_EQ(d.BitRecord, 1);
  EXPECT_EQ(Compact(list), (Lines{"MOVE|Dyn(1):Byte|Var(6.5):Bit|"}));

  // The result of an operation in W: the operation writes the temporary itself.
  InitExprRecord(list);
  EmitBinaryOp(list, kAdd, NewOpWTyped(kTypeWord), NewOpVarTyped(3, kTypeWord),
               NewOpVarTyped(4, kTypeWord));
  PushLastResult(list);
  PopOperand(env, list, d, status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(Compact(list), (Lines{"ADD|Dyn(1):Word|Var(3):Word|Var(4):Word"}));
  EXPECT_EQ(d.Operand, NewOpDynTyped(1, kTypeWord));
  // Unlike the constant above, this operand depends on code still in the list: record 1, the ADD
  // that now writes Dyn(1) instead of W.
  EXPECT_EQ(d.RecordIndex, 1);
  EXPECT_EQ(d.Extra, 4);

  // A pseudo register is saved, INDF0 too.
  InitExprRecord(list);
  Plain(NewOpAddrTyped(kPseudo2, kTypeWord));
  PopOperand(env, list, d, status);
  EXPECT_EQ(Compact(list), (Lines{"MOVE|Dyn(1):Word|Addr(4098):Word|"}));
}

TEST_F(ValuesTest, SaveResultOperandForms) {
  Status status;
  VALUE_DESC d;
  // After INC the plain copy is not merged into the operation.
  EmitUnaryOp(list, kDec, NewOpW());
  PushLastResult(list);
  SaveResultOperand(env, list, d, kTypeByte, status);
  EXPECT_EQ(Compact(list), (Lines{"DEC|W:Byte|W:Byte|", "MOVE|Dyn(1):Byte|W:Byte|"}));
  // A labelled result keeps its label on a record of its own.
  InitExprRecord(list);
  Plain(NewOpW());
  // Code that jumps to label 7 arrives with its value in W. With the label on a NOP ahead of the
  // MOVE, that path stores the temporary as well.
  SetRecordLabel(list, 7);
  SaveResultOperand(env, list, d, kTypeByte, status);
  EXPECT_EQ(Compact(list), (Lines{"L7 NOP|W:Byte||", "MOVE|Dyn(1):Byte|W:Byte|"}));
  // A float carries the byte count in Src2; a pointer is saved as a byte pointer.
  InitExprRecord(list);
  Plain(NewOpVarTyped(3, kTypeFloat));
  SaveResultOperand(env, list, d, kTypeFloat, status);
  EXPECT_EQ(Compact(list), (Lines{"MOVE|Dyn(1)|Var(3)|Const(4):Byte"}));
  // AppendFunctionCode passes this count to UpdateScratch, which raises the function's Dyn to at
  // least that many bytes. A float temporary takes 4.
  EXPECT_EQ(list.TempBytesNeeded, 4);
  EXPECT_EQ(d.Extra, 4);
  ASSERT_TRUE(status.ok());
}

TEST_F(ValuesTest, PopLValueTargets) {
  Status status;
  VALUE_DESC d;
  Plain(NewOpVarTyped(3, kTypeWord));
  PopLValue(env, list, d, status);
  EXPECT_EQ(d.Kind, 0);
  EXPECT_EQ(d.Operand, NewOpVarTyped(3, kTypeWord));
  EXPECT_EQ(list.Count, 0);

  // Through a byte pointer: the pointer goes into a temporary; the target names its object.
  Plain(PointerInW(kOpPtrW, kTypeWord));
  PopLValue(env, list, d, status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(Compact(list), (Lines{"MOVE|Dyn(1):ptr|W:ptr|"}));
  // The operand prints as Dyn(1):Word, just like a word temporary, although Dyn(1) holds a
  // pointer. Kind 3 marks the difference, and CondIndex gives the record that stored the pointer.
  EXPECT_EQ(d.Kind, 3);
  EXPECT_EQ(d.CondIndex, 1);
  EXPECT_EQ(FormatOperand(d.Operand), "Dyn(1):Word");
  EXPECT_EQ(list.IndirectIndex, 1);

  // A user memory space element whose index is in W: the index is saved first.
  InitExprRecord(list);
  OPERAND usa = NewOpWTyped(kTypeWord);
  usa.Kind = kOpUsa;
  usa.Value = 1;
  // The constant is 33554432 + 256 = 33554688, as in the expected text. Src2 goes in as W and must
  // come out as Dyn(1), so the index survives later use of W.
  EmitBinaryOp(list, kTypemodAccess, usa, NewOpConst32(2u << 24 | 0x100), NewOpW());
  Plain(usa);
  PopLValue(env, list, d, status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(d.Kind, 5);
  EXPECT_EQ(Compact(list), (Lines{"???|USA:Word|Const(33554688):DWord|Dyn(1):Byte",
                                  "MOVE|Dyn(1):Byte|W:Byte|"}));
}

TEST_F(ValuesTest, PopConditionAndHelpers) {
  Status status;
  VALUE_DESC d;
  Plain(NewOpConst8(0));
  PopCondition(env, list, d, status);
  EXPECT_EQ(d.Kind, 0);
  EXPECT_EQ(list.Count, 0);
  Plain(BitOf(6, 1));
  PopCondition(env, list, d, status);
  // A real condition keeps its test in the list, and CondIndex is the number of that record. The
  // constant before it left no record behind.
  EXPECT_EQ(d.Kind, 2);
  EXPECT_EQ(d.CondIndex, 1);

  InitExprRecord(list);
  // The three records load &Var(9) into a temporary, add 3 in W and push W. Since address and
  // offset are both known, they fold into the single operand &Var(9+3) with no code.
  EmitMove(list, NewOpDynTyped(1, kTypeBytePointer), NewOpVarAddress(9, 0));
  EmitBinaryOp(list, kAdd, NewOpW(), NewOpDynTyped(1, kTypeBytePointer), NewOpConst8(3));
  PushWResult(list, kTypeByte);
  FoldAddressOffset(list);
  EXPECT_EQ(Compact(list), (Lines{"NOP|&Var(9+3):ptr||"}));

  InitExprRecord(list);
  // The byte count 4 in Src2 must go along with the value, so the MOVE into W repeats it.
  EmitBinaryOp(list, kMove, NewOpDyn8(1), NewOpVarTyped(3, kTypeFloat), NewOpConst8(4));
  MoveResultToW(list);
  EXPECT_EQ(Compact(list).back(), "MOVE|W:Byte|Dyn(1):Byte|Const(4):Byte");
  InitExprRecord(list);
  Plain(NewOpVarTyped(3, kTypeByte));
  MoveResultToWFromSrc2(list);
  EXPECT_EQ(Compact(list), (Lines{"MOVE|W:Byte||Var(3):Byte"}));
}

TEST_F(ValuesTest, Predicates) {
  OPERAND usa = NewOpW();
  usa.Kind = kOpUsa;
  // The rows keep the four answers apart. A pseudo register can be assigned to but is not simple,
  // which fits PopOperand saving it. A temporary or the address of a variable is simple yet
  // neither assignable nor constant.
  struct Case {
    OPERAND value;
    bool lvalue, constant, simple, const_expression;
  } cases[] = {
      {NewOpConst8(1), false, true, true, true},
      {NewOpVarTyped(3, kTypeByte), true, false, true, false},
      {NewOpAddr8(0xF80), true, false, true, false},
      {NewOpAddr8(kPseudo2), true, false, false, false},
      {NewOpDyn8(1), false, false, true, false},
      {NewOpVarAddress(3, 0), false, false, true, false},
      {NewOpW(), false, false, false, false},
      {usa, true, false, false, false},
      {PointerInW(kOpPtrW2, kTypeByte), true, false, false, false},
  };
  for (const Case& c : cases) {
    InitExprRecord(list);
    Plain(c.value);
    EXPECT_EQ(IsLValueResult(list), c.lvalue) << FormatOperand(c.value);
    EXPECT_EQ(IsConstResult(list), c.constant) << FormatOperand(c.value);
    EXPECT_EQ(IsSimpleResult(list), c.simple) << FormatOperand(c.value);
    EXPECT_EQ(IsConstExpression(list), c.const_expression) << FormatOperand(c.value);
  }
  InitExprRecord(list);
  // IsConstResult looks at the last record alone, so the MOVE ahead of it does not change its
  // answer.
  EmitMove(list, NewOpW(), NewOpConst8(1));
  Plain(NewOpConst8(1));
  EXPECT_TRUE(IsConstResult(list));
  EXPECT_FALSE(IsConstExpression(list));  // code was generated on the way
}

}  // namespace
}  // namespace jx::ir

namespace jx::ir {
namespace {

TEST(ShiftOperandTest, TakesPlainOperandsAndSavesWAndPseudoRegisters) {
  BasicTypeFacts types;
  test::FakeServices services;
  LabelCounter labels;
  IrEnv env{types, services, labels};
  struct Case {
    const char* what;
    OPERAND value;
    bool operation;  // the value is the Dest of an ADD rather than a plain record
    uint8_t kind;
    std::vector<std::string> left;
  } cases[] = {
      {"a variable is taken", NewOpVarTyped(3, kTypeWord), false, 0, {}},
      {"INDF0 is taken as it is", NewOpAddr8(0xFEF), false, 0, {}},
      {"W is saved", NewOpWTyped(kTypeWord), false, 1, {"MOVE|Dyn(1):Word|W:Word|"}},
      {"0x1001 is saved", NewOpAddrTyped(kPseudo1, kTypeDWord), false, 1,
       {"MOVE|Dyn(1):DWord|Addr(4097):DWord|"}},
      {"an operation into W writes the temporary", NewOpW(), true, 1,
       {"ADD|Dyn(1):Byte|Var(3):Byte|Const(1):Byte"}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh list, and every saved value is expected in Dyn(1). The label counter
    // is not reset because no expected text here contains a label.
    EXPR_RECORD list;
    InitExprRecord(list);
    if (c.operation) {
      EmitBinaryOp(list, kAdd, c.value, NewOpVarTyped(3, kTypeByte), NewOpConst8(1));
    } else {
      NewCodeRecord(list);
      list.Last().Dest = c.value;
    }
    VALUE_DESC d;
    Status status;
    PopShiftOperand(env, list, d, status);
    EXPECT_TRUE(status.ok()) << c.what;
    EXPECT_EQ(d.Kind, c.kind) << c.what;
    EXPECT_EQ(test::Compact(list), c.left) << c.what;
    if (c.kind == 0) {
      EXPECT_EQ(d.Operand, c.value) << c.what;
    }
  }
  // A pointer in W is saved as W, in a byte-pointer temporary.
  EXPR_RECORD list;
  InitExprRecord(list);
  NewCodeRecord(list);
  list.Last().Dest = NewOpWTyped(kTypeByte);
  // Just the kind changes and the type stays Byte. The expected MOVE stores W itself, with no read
  // through address 4079 as MakeRValue would make.
  list.Last().Dest.Kind = kOpPtrW;
  VALUE_DESC d;
  Status status;
  PopShiftOperand(env, list, d, status);
  EXPECT_EQ(test::Compact(list), std::vector<std::string>{"MOVE|Dyn(1):Byte|W:Byte|"});
}

}  // namespace
}  // namespace jx::ir
