/*
 * Checks the code lists, operand builders, emitters, label counter and text dump without a shared
 * fixture: each test makes its own list or counter and reads the fields back. The list tests
 * concentrate on what is left behind when a list grows, is cut back or is emptied, since slots are
 * used again and a stale field would turn up in later code. The emitter tests look mostly at the
 * last record after each call. The dump tests compare complete text, one with a golden file and
 * one with a literal.
 */
#include "compiler/codegen/ir/jx_ir_list.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/testsupport/jx_golden.h"
#include "compiler/codegen/ir/jx_ir_dump.h"

namespace jx::ir {
namespace {

TEST(CodeListTest, FreshListNumbersFromOneAndGrowsAsRecordsAreAdded) {
  EXPR_RECORD list;
  InitExprRecord(list);
  EXPR_RECORD empty;  // a list never initialised still accepts records
  NewCodeRecord(empty);
  EXPECT_EQ(empty.Count, 1);
  EXPECT_EQ(list.Count, 0);
  // Storage comes as records are handed out, not sized for the longest list up front.
  EXPECT_LE(list.Items.size(), 150u);
  // Starting from 64 slots, 5000 records take seven doublings, up to 8192. Each record carries its
  // own number in Line, so the loop below notices a record lost or moved while the storage grew.
  for (uint32_t i = 1; i <= 5000; ++i) {
    NewCodeRecord(list);
    list.Last().Line = static_cast<uint16_t>(i);
  }
  EXPECT_EQ(list.Count, 5000);
  // Strictly greater, because record 5000 sits at index 5000 and slot 0 is unused.
  EXPECT_GT(list.Items.size(), 5000u);
  for (uint16_t i = 1; i <= 5000; ++i) ASSERT_EQ(list[i].Line, i);
  list.Count = 149;  // cut back, as the expression parser does
  NewCodeRecord(list);
  const CODE_RECORD& fresh = list[150];
  EXPECT_EQ(fresh.Line, 0);
  EXPECT_EQ(fresh.Op, kNop);
  EXPECT_EQ(fresh.Dest.Kind, kOpNone);
  EXPECT_EQ(fresh.Dest.VType, kTypeByte);
  EXPECT_EQ(fresh.Src2.VType, kTypeByte);
}

// The last record number stays unused: a loop over the records with a 16-bit index then ends.
TEST(CodeListTest, RecordCountLimitIsAnExplicitError) {
  EXPR_RECORD list;
  InitFunctionCode(list);
  // 65534 is the highest record number that is accepted.
  for (uint32_t i = 0; i < 65534; ++i) NewCodeRecord(list);
  EXPECT_EQ(list.Count, 65534);
  try {
    NewCodeRecord(list);
    FAIL() << "a 65535th record was accepted";
  } catch (const IrError& e) {
    EXPECT_EQ(e.code(), kErrLimit);
  }
  EXPECT_EQ(list.Count, 65534);  // nothing wrapped
}

TEST(CodeListTest, InitEmptiesAListForReuse) {
  EXPR_RECORD list;
  InitExprRecord(list);
  NewCodeRecord(list);
  // These fields are set by hand because the list routines only ever clear them. A bit left in
  // TempsInUse would make scratch byte 3 look taken in the next statement.
  list.TempBytesNeeded = 4;
  list.IndirectIndex = 1;
  list.TempsInUse.set(3);
  InitExprRecord(list);
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.TempBytesNeeded, 0);
  EXPECT_EQ(list.IndirectIndex, 0);
  EXPECT_TRUE(list.TempsInUse.none());
}

// Emptying a list clears every record it handed out, however it was shortened since: by
// RemoveLastRecord, by cutting Count back, or after growing; the list keeps its storage.
TEST(CodeListTest, InitClearsEveryRecordUsedSinceTheLastInit) {
  struct Case {
    const char* what;
    uint16_t capacity;
    uint32_t records;
    // Applied after all the records are appended; the removals then count down from here. In the
    // second case 120 records are cut to 4 and two more are removed, which leaves Count at 2 with
    // 118 filled slots beyond it.
    uint16_t cut_to;  // Count set back to this (as the expression parser does)
    uint32_t removed;
  } cases[] = {
      {"one statement", 150, 3, 3, 0},
      {"cut back", 150, 120, 4, 2},
      {"removed to empty", 150, 5, 5, 5},
      {"grown past capacity", 150, 400, 400, 0},
      {"function list", 2400, 2399, 7, 1},
  };
  for (const Case& c : cases) {
    EXPR_RECORD list;
    InitFunctionCode(list, c.capacity);
    // The second round starts on storage that the first one has already grown and emptied, so
    // clearing has to work for reused slots and not just for new ones.
    for (int round = 0; round < 2; ++round) {
      for (uint32_t i = 1; i <= c.records; ++i) {
        NewCodeRecord(list);
        list.Last().Line = static_cast<uint16_t>(i);
        list.Last().Op = kMove;
        list.Last().Src2 = NewOpConst16(i);
      }
      list.Count = c.cut_to;
      for (uint32_t i = 0; i < c.removed; ++i) RemoveLastRecord(list);
      // Taken before the emptying, to show that the list gives no storage back.
      const size_t grown_to = list.Items.size();
      InitFunctionCode(list, c.capacity);
      ASSERT_EQ(list.Items.size(), grown_to) << c.what;
      ASSERT_GT(list.Items.size(), c.records) << c.what;
      // Goes over the whole storage, slot 0 and the slots beyond Count included, since a record
      // left there would not show through Count.
      for (size_t i = 0; i < list.Items.size(); ++i)
        ASSERT_EQ(list.Items[i], CODE_RECORD{}) << c.what << ", record " << i << ", round " << round;
    }
  }
  // A function list emptied as a statement list starts from cleared records too.
  EXPR_RECORD list;
  InitFunctionCode(list, 2000);
  NewCodeRecord(list);
  list.Last().Op = kMove;
  InitExprRecord(list);
  EXPECT_EQ(list.Items[1], CODE_RECORD{});
}

// The constants show that a part is a quotient and not a masked byte: byte 0 of 0x1234 stays
// 0x1234, while byte 3 of 0x12345678 is 0x12. Operands of other kinds keep their Value and move
// their Offset, so byte 1 of a variable at offset 1 is at offset 2.
TEST(OperandTest, BytePart) {
  struct Case {
    OPERAND op;
    uint8_t n;
    uint32_t value;
    uint16_t offset;
  } cases[] = {
      {NewOpConst16(0x1234), 1, 0x12, 0},
      {NewOpConst16(0x1234), 0, 0x1234, 0},
      {NewOpConst32(0x12345678), 3, 0x12, 0},
      {NewOpConstTyped(static_cast<uint32_t>(-512), kTypeSWord), 1, static_cast<uint32_t>(-2), 0},
      // signed division truncates toward zero: -1 / 256 = 0
      {NewOpConstTyped(static_cast<uint32_t>(-1), kTypeSWord), 1, 0, 0},
      {NewOpVarOffset(7, 1, kTypeDWord), 1, 7, 2},
      {NewOpAddr16(0xFE9), 1, 0xFE9, 1},
  };
  for (const Case& c : cases) {
    OPERAND part = OpBytePart(c.op, c.n);
    EXPECT_EQ(part.Value, c.value) << FormatOperand(c.op) << " byte " << int(c.n);
    EXPECT_EQ(part.Offset, c.offset) << FormatOperand(c.op) << " byte " << int(c.n);
    // Kind and type stay those of the whole operand; a part of a DWord is still typed DWord.
    EXPECT_EQ(part.Kind, c.op.Kind);
    EXPECT_EQ(part.VType, c.op.VType);
  }
}

TEST(OperandTest, BuildersFillKindTypeAndValue) {
  struct Case {
    OPERAND op;
    uint8_t kind;
    uint16_t type;
    uint32_t value;
    uint16_t offset;
  } cases[] = {
      {NewOpW(), kOpW, kTypeByte, 0, 0},
      {NewOpWTyped(kTypeSWord), kOpW, kTypeSWord, 0, 0},
      {NewOpNone(), kOpNone, kTypeByte, 0, 0},
      {NewOpConst8(300), kOpConst, kTypeByte, 300, 0},
      {NewOpConst32(70000), kOpConst, kTypeDWord, 70000, 0},
      {NewOpConstBit(1), kOpConst, kTypeBit, 1, 0},
      {NewOpAddr8(0x11FE9), kOpAddr, kTypeByte, 0x1FE9, 0},  // addresses modulo 65536
      {NewOpVarAddress(9, 3), kOpVarAddress, kTypeBytePointer, 9, 3},
      {NewOpVarAddress8(9), kOpVarAddress, kTypeByte, 9, 0},
      {NewOpDynAddress(2, kTypeWord), kOpDynAddress, kTypeWord, 2, 0},
      {NewOpLabel(70000), kOpLab, kTypeNone, 70000 - 65536, 0},
      {NewOpDyn8(5), kOpDyn, kTypeByte, 5, 0},
  };
  // The rows contrast two rules: constants are stored whole, so NewOpConst8(300) holds 300 under
  // type Byte, while label numbers and addresses wrap at 65536, so label 70000 becomes 4464.
  for (const Case& c : cases) {
    EXPECT_EQ(c.op.Kind, c.kind) << FormatOperand(c.op);
    EXPECT_EQ(c.op.VType, c.type) << FormatOperand(c.op);
    EXPECT_EQ(c.op.Value, c.value) << FormatOperand(c.op);
    EXPECT_EQ(c.op.Offset, c.offset) << FormatOperand(c.op);
    EXPECT_EQ(c.op.BitNo, 0) << FormatOperand(c.op);
  }
}

// Only an unsigned Byte or Word widens, and only when the value is above its maximum: 255 stays a
// Byte and 300 becomes a Word. 300 as a signed byte and -70000 as a Word keep the type they were
// given.
TEST(EmitterTest, SetConstOperandWidensByteTypes) {
  struct Case {
    int32_t value;
    uint16_t type;
    uint16_t stored;
  } cases[] = {
      {255, kTypeByte, kTypeByte},     {300, kTypeByte, kTypeWord},
      {70000, kTypeByte, kTypeDWord},  {70000, kTypeWord, kTypeDWord},
      {300, kTypeSByte, kTypeSByte},   {-5, kTypeByte, kTypeByte},
      {-70000, kTypeWord, kTypeWord},  {65535, kTypeWord, kTypeWord},
  };
  for (const Case& c : cases) {
    EXPR_RECORD list;
    InitExprRecord(list);
    EmitBinaryOp(list, kAdd, NewOpW(), NewOpVarTyped(3, kTypeByte), NewOpVarTyped(4, kTypeByte));
    // Slot 2 overwrites the second source of the ADD that is already there, so Count must stay at
    // 1.
    SetConstOperand(list, 2, c.value, c.type);
    EXPECT_EQ(list.Count, 1);
    EXPECT_EQ(list.Last().Src2.Kind, kOpConst);
    EXPECT_EQ(list.Last().Src2.VType, c.stored) << c.value;
    // A negative value is kept as its 32-bit pattern: -5 is stored as 0xFFFFFFFB.
    EXPECT_EQ(list.Last().Src2.Value, static_cast<uint32_t>(c.value));
    SetConstOperand(list, 3, c.value, c.type);  // slot 3 appends a plain record
    EXPECT_EQ(list.Count, 2);
    EXPECT_EQ(list.Last().Op, kNop);
    EXPECT_EQ(list.Last().Dest.VType, c.stored);
  }
}

TEST(EmitterTest, MachineInstructionOperands) {
  EXPR_RECORD list;
  InitExprRecord(list);
  // 159 is 128 + 31: the part above 127 asks for a bit address, and 31 = 3 * 8 + 7 is the bit
  // number that remains.
  EmitInstr(list, 53, kOpAddr, 0x20, 159);  // bit 7 of byte 3
  EXPECT_EQ(list.Last().Op, kMachCode);
  EXPECT_EQ(list.Last().Dest.Kind, kOpNone);
  EXPECT_EQ(list.Last().Src1, NewOpConst8(53));
  EXPECT_EQ(list.Last().Src2.Offset, 31);
  EXPECT_EQ(list.Last().Src2.BitNo, kBitAddressMark);
  EmitInstr(list, 27, kOpAddr, 0x20, 5);
  EXPECT_EQ(list.Last().Src2.Offset, 5);
  EXPECT_EQ(list.Last().Src2.BitNo, 0);
  EmitInstrMasked(list, 27, kOpAddr, 0x20, 300, 5);  // flag source small: offset as is
  EXPECT_EQ(list.Last().Src2.Offset, 300);
  EXPECT_EQ(list.Last().Src2.BitNo, 0);
  // The flag source 200 turns the offset into a bit address, so 130 is cut to 130 - 128 = 2.
  EmitInstrMasked(list, 53, kOpAddr, 0x20, 130, 200);
  EXPECT_EQ(list.Last().Src2.Offset, 2);
  EXPECT_EQ(list.Last().Src2.BitNo, kBitAddressMark);
  // Byte offset 2 and bit 3 become bit number 2 * 8 + 3 = 19, while the variable number 8 stays in
  // Value.
  EmitBitInstr(list, 54, NewOpVarOffset(8, 2, kTypeWord), 3);
  EXPECT_EQ(list.Last().Src2.Offset, 19);
  EXPECT_EQ(list.Last().Src2.BitNo, kBitAddressMark);
  EXPECT_EQ(list.Last().Src2.Value, 8u);
  EmitGoto(list, 44);
  EXPECT_EQ(list.Last().Src1.Value, kInstrGotoLabel);
  EXPECT_EQ(list.Last().Src2, NewOpLabel(44));
  // Both arguments lose everything above 16 bits, which leaves 2 and 5.
  EmitCGen(list, 0x10002, 0x20005);
  EXPECT_EQ(list.Last().Op, kCGen);
  EXPECT_EQ(list.Last().Src1.Value, 2u);
  EXPECT_EQ(list.Last().Src2.Value, 5u);
  EXPECT_EQ(list.Last().Dest.Kind, kOpNone);
}

TEST(EmitterTest, ResultRecords) {
  EXPR_RECORD list;
  InitExprRecord(list);
  EmitBinaryOp(list, kAdd, NewOpDynTyped(1, kTypeWord), NewOpVarTyped(3, kTypeWord),
               NewOpConst8(1));
  // Copies just the destination of the ADD into a plain record; the operation and its sources are
  // not repeated.
  PushLastResult(list);
  EXPECT_EQ(list.Count, 2);
  EXPECT_EQ(list.Last().Op, kNop);
  EXPECT_EQ(list.Last().Dest, NewOpDynTyped(1, kTypeWord));
  PushWResult(list, kTypeSWord);
  EXPECT_EQ(list.Last().Dest, NewOpWTyped(kTypeSWord));
  // The label goes on the record that is last at this moment, here the W result, and not on the
  // next one to be emitted.
  SetRecordLabel(list, 9);
  EXPECT_EQ(list.Last().Label, 9);
  EmitUnaryOp(list, kInc, NewOpVarTyped(3, kTypeWord));
  EXPECT_EQ(list.Last().Dest, list.Last().Src1);
  EmitMove(list, NewOpW(), NewOpVarTyped(3, kTypeByte));
  EXPECT_EQ(list.Last().Op, kMove);
  EXPECT_EQ(list.Last().Src2.Kind, kOpNone);
}

// The last label handed out is 0xFFED; from 0xFFEE on every request is refused with 99
// "labels", and the counter stays where it is.
TEST(LabelCounterTest, CountsFromOneAndRefusesFromTheSpareLabel) {
  LabelCounter labels;
  labels.ResetLabelCounter();
  EXPECT_EQ(labels.NewLabel(), 1);
  EXPECT_EQ(labels.NewLabel(), 2);
  while (labels.Peek() != 0xFFED) labels.NewLabel();
  EXPECT_EQ(labels.NewLabel(), 0xFFED);
  // The second attempt shows that the first refusal changed nothing: it has to fail in the same
  // way and leave Peek at 0xFFEE.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      labels.NewLabel();
      ADD_FAILURE() << "a label at the limit was handed out";
    } catch (const IrError& e) {
      EXPECT_EQ(e.code(), kErrLimit);
      EXPECT_EQ(e.detail(), "labels");
    }
    EXPECT_EQ(labels.Peek(), kLabelLimit);
  }
  // A reset makes a used-up counter work again from 1.
  labels.ResetLabelCounter();
  EXPECT_EQ(labels.NewLabel(), 1);
}

// A list that exercises every column rule of the dump; the golden text was written by hand.
TEST(DumpTest, CodeListText) {
  EXPR_RECORD list;
  InitExprRecord(list);
  list.TempBytesNeeded = 3;
  EmitMove(list, NewOpVarTyped(5, kTypeByte), NewOpConst16(300));
  PushWResult(list, kTypeByte);
  SetRecordLabel(list, 12);
  EmitBinaryOp(list, kAdd, NewOpDynTyped(1, kTypeWord), NewOpVarOffset(7, 2, kTypeWord),
               NewOpVarAddress(9, 1));
  // A register bit in the marked form: with kBitAddressMark in BitNo, the bit number 2 is in
  // Offset.
  OPERAND status_z = NewOpAddrTyped(0xFD8, kTypeBit);
  status_z.Offset = 2;
  status_z.BitNo = kBitAddressMark;
  EmitBinaryOp(list, kNotBitTest, status_z, NewOpLabel(3), NewOpLabel(4));
  EmitBinaryOp(list, kFunction, NewOpConst16(77), NewOpConst8(3), NewOpConst16(12));
  // 130 comes out as bit 2 with the mark, the same form as the operand set up by hand above.
  EmitInstr(list, 53, kOpAddr, 0xFD8, 130);
  OPERAND usa;
  usa.Kind = kOpUsa;
  usa.VType = kTypeWord;
  usa.Value = 7;
  OPERAND odd;
  odd.Kind = 15;
  EmitBinaryOp(list, kTypemodAccess, usa, odd, NewOpConstTyped(2, kTypeSDWord));
  SetRecordLabel(list, 12345);
  EmitCGen(list, 2, 5);
  EmitBinaryOp(list, 99, NewOpWTyped(kTypeBytePointer), NewOpVarTyped(4, kTypeFloat),
               NewOpDynTyped(4, 3));
  // The list code has no builder for a pointer held in W, so a typed W operand is made first and
  // its Kind replaced, which keeps the Float type.
  OPERAND ptr_w = NewOpWTyped(kTypeFloat);
  ptr_w.Kind = kOpPtrW;
  EmitBinaryOp(list, kMoveSe, ptr_w, NewOpDynAddress(2, 0x800C), NewOpVarTyped(6, kTypeSByte));
  OPERAND bit = NewOpVarTyped(6, kTypeBit);
  // Here the bit number is in BitNo itself, without the mark, so the dump has to show both ways of
  // naming a bit.
  bit.BitNo = 5;
  EmitBinaryOp(list, kBitBit, bit, NewOpConstTyped(1, kTypeBit), NewOpConstTyped(0, 0x800F));
  std::ostringstream text;
  // The line end is passed in so that the golden file can use plain newlines; the default is
  // checked in the next test.
  DumpExprRecord(text, list, "\n");
  EXPECT_TRUE(jx::test::MatchesGolden(text.str(), jx::test::SourcePath(
                                                       "compiler/codegen/ir/testdata/dump_basic.txt")));
}

TEST(DumpTest, DefaultLineEndIsCrLf) {
  EXPR_RECORD list;
  InitExprRecord(list);
  EmitMove(list, NewOpW(), NewOpConst8(1));
  std::ostringstream text;
  DumpExprRecord(text, list);
  // Compared character by character: the spelling of the heading, the column widths and the
  // trailing spaces are all part of the expected output, so any change to the dump layout has to
  // be repeated here and in the golden file.
  EXPECT_EQ(text.str(),
            "Expresion Record:   Needs 0 temp bytes.\r\n"
            "      MOVE          W:Byte            Const(1):Byte                       \r\n");
}

}  // namespace
}  // namespace jx::ir
