/*
 * Runs the scratch-byte allocator, and the routines that add records on top of it, against
 * hand-made code lists. Some tests set bits straight into TempsInUse to force a layout of free
 * bytes; others add records first, so that a routine meets a chosen last record. The checks then
 * read the list back: the bytes marked, the highest byte ever needed, and the order and operands
 * of the records. Bytes and records both count from 1, so an index of 0 can stand for a failed
 * allocation.
 */
#include "compiler/codegen/ir/jx_ir_scratch.h"

#include <gtest/gtest.h>

#include "compiler/codegen/ir/jx_ir_dump.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::ir {
namespace {

// Marks the bytes directly, without the allocator, so TempBytesNeeded is not raised for them and a
// later check of it sees only what AllocTemp did.
EXPR_RECORD WithBytesInUse(std::initializer_list<int> bytes) {
  EXPR_RECORD list;
  InitExprRecord(list);
  for (int b : bytes) list.TempsInUse.set(b);
  return list;
}

TEST(ScratchTest, AllocTempTakesTheFirstRunThatFits) {
  BasicTypeFacts facts;
  facts.pointer_bytes = 2;
  struct Case {
    std::initializer_list<int> in_use;
    uint16_t type;
    uint8_t index;  // 0: status 42
  } cases[] = {
      {{}, kTypeByte, 1},
      {{1, 3}, kTypeWord, 4},          // 2 alone is too small
      {{1, 5}, kTypeDWord, 6},         // 2..4 are free but 5 is taken
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
        25, 26, 27, 28},
       kTypeDWord, 29},                // 29..32 is the last place for 4 bytes
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
        25, 26, 27, 28, 29},
       kTypeDWord, 0},                 // only 30..32 free
      {{1}, kTypeBit, 2},              // bits take a whole byte
      {{1}, kTypeFloat, 2},
      {{1}, 0x8008, 2},                // a 2-byte pointer takes 2 bytes
      {{1}, kTypeVoid, 2},             // size 255 counts as 1
  };
  for (const Case& c : cases) {
    EXPR_RECORD list = WithBytesInUse(c.in_use);
    Status status;
    const uint8_t index = AllocTemp(list, facts, c.type, status);
    EXPECT_EQ(index, c.index) << "type " << c.type;
    if (c.index == 0) {
      EXPECT_EQ(status.code, kErrTooComplex);
      EXPECT_EQ(list.TempsInUse.count(), c.in_use.size());  // nothing marked
    } else {
      EXPECT_TRUE(status.ok());
      // The mark is the last byte of the run: a word at 4 covers 4 and 5, so 4 + 2 - 1 = 5.
      EXPECT_EQ(list.TempBytesNeeded, c.index + TempBytes(facts, c.type) - 1);
    }
  }
}

TEST(ScratchTest, FreeTempClearsExactlyItsBytes) {
  BasicTypeFacts facts;
  EXPR_RECORD list;
  InitExprRecord(list);
  Status status;
  EXPECT_EQ(HighestTempInUse(list), 0);
  // With 1 to 3 taken, the word gets 4 and 5 and the byte after it gets 6.
  list.TempsInUse.set(1);
  list.TempsInUse.set(2);
  list.TempsInUse.set(3);
  EXPECT_EQ(AllocTemp(list, facts, kTypeWord, status), 4);
  EXPECT_EQ(AllocTemp(list, facts, kTypeByte, status), 6);
  EXPECT_EQ(HighestTempInUse(list), 6);
  FreeTemp(list, facts, 4, kTypeWord);
  EXPECT_FALSE(list.TempsInUse.test(4));
  EXPECT_FALSE(list.TempsInUse.test(5));
  EXPECT_TRUE(list.TempsInUse.test(6));
  EXPECT_EQ(HighestTempInUse(list), 6);
  EXPECT_EQ(list.TempBytesNeeded, 6);  // the high-water mark stays
}

TEST(ScratchTest, CGenScratch32GoesBeforeTheLastRecord) {
  BasicTypeFacts facts;
  EXPR_RECORD list;
  InitExprRecord(list);
  Status status;
  // Two records are needed: with a single one the directive would be appended, not placed before
  // the shift.
  EmitMove(list, NewOpW(), NewOpConst8(1));
  EmitBinaryOp(list, kShl, NewOpVarTyped(3, kTypeDWord), NewOpVarTyped(3, kTypeDWord),
               NewOpW());
  list.Last().Label = 7;
  list.Last().Line = 12;
  // The larger size is 2, so the routine returns before it allocates, and byte 1 stays free for
  // the next call.
  EmitCGenScratch32(list, facts, kTypeWord, kTypeByte, status);  // no 4-byte type: nothing
  EXPECT_EQ(list.Count, 2);
  EmitCGenScratch32(list, facts, kTypeByte, kTypeDWord, status);
  ASSERT_TRUE(status.ok());
  ASSERT_EQ(list.Count, 3);
  EXPECT_EQ(list[2].Op, kCGen);
  EXPECT_EQ(list[2].Src1.Value, 2u);
  EXPECT_EQ(list[2].Src2.Value, 1u);
  EXPECT_EQ(list[2].Label, 7);
  EXPECT_EQ(list[2].Line, 12);
  EXPECT_EQ(list[3].Op, kShl);
  // The label has gone to the directive; left on both records it would be defined twice.
  EXPECT_EQ(list[3].Label, 0);
  EXPECT_TRUE(list.TempsInUse.test(1));

  // A condition at the end, or a single record, gets the directive appended.
  EmitBinaryOp(list, kBitTest, NewOpNone(), NewOpLabel(1), NewOpLabel(2));
  EmitCGenScratch32(list, facts, kTypeSDWord, kTypeByte, status);
  EXPECT_EQ(list.Last().Op, kCGen);
  EXPECT_EQ(list[list.Count - 1].Op, kBitTest);
}

TEST(ScratchTest, AllocationFailuresAreReportedAndChangeNothing) {
  BasicTypeFacts facts;
  EXPR_RECORD list;
  InitExprRecord(list);
  for (int b = 1; b <= 32; ++b) list.TempsInUse.set(b);
  EmitMove(list, NewOpVarTyped(3, kTypeDWord), NewOpConst32(70000));
  EmitMove(list, NewOpVarTyped(4, kTypeDWord), NewOpConst32(70000));
  const EXPR_RECORD before = list;

  // Each call gets a fresh Status: with one that had already failed, the routine would return
  // early and the check would prove nothing.
  Status cgen;
  EmitCGenScratch32(list, facts, kTypeDWord, kTypeDWord, cgen);
  EXPECT_EQ(cgen.code, kErrTooComplex);
  Status spill;
  OPERAND w = NewOpWTyped(kTypeWord);
  SpillBeforeLast(list, facts, w, spill);
  EXPECT_EQ(spill.code, kErrTooComplex);
  EXPECT_EQ(w, NewOpWTyped(kTypeWord));
  Status result;
  SpillResultToTemp(list, facts, kTypeWord, result);
  EXPECT_EQ(result.code, kErrTooComplex);
  EXPECT_EQ(list.Count, before.Count);
  for (uint16_t i = 1; i <= list.Count; ++i) EXPECT_EQ(list[i], before[i]);
}

TEST(ScratchTest, SpillBeforeLastSavesTheOperandAheadOfTheLastRecord) {
  BasicTypeFacts facts;
  EXPR_RECORD list;
  InitExprRecord(list);
  EmitMove(list, NewOpW(), NewOpVarTyped(3, kTypeWord));
  EmitBinaryOp(list, kFunction, NewOpConst16(40), NewOpConst8(0), NewOpConst16(9));
  Status status;
  // W holds the loaded word until the call record, so the save has to stand between the two. The
  // operand is passed by reference and names the temporary afterwards.
  OPERAND value = NewOpWTyped(kTypeWord);
  SpillBeforeLast(list, facts, value, status);
  ASSERT_TRUE(status.ok());
  ASSERT_EQ(list.Count, 3);
  EXPECT_EQ(FormatCodeRecord(list[2]),
            "      MOVE          Dyn(1):Word       W:Word                              ");
  EXPECT_EQ(list[3].Op, kFunction);
  EXPECT_EQ(value, NewOpDynTyped(1, kTypeWord));
}

TEST(ScratchTest, SpillResultToTempMovesThePlainResult) {
  BasicTypeFacts facts;
  EXPR_RECORD list;
  InitExprRecord(list);
  // A record with only a Dest is plain, so it is itself turned into the MOVE; the closing
  // PushLastResult adds the second record, which names the temporary.
  NewCodeRecord(list);
  list.Last().Dest = NewOpVarAddress(5, 0);
  Status status;
  SpillResultToTemp(list, facts, kTypeByte, status);
  ASSERT_TRUE(status.ok());
  ASSERT_EQ(list.Count, 2);
  EXPECT_EQ(list[1].Op, kMove);
  EXPECT_EQ(list[1].Src1, NewOpVarAddress(5, 0));
  EXPECT_EQ(list[1].Dest, NewOpDynTyped(1, kTypeByte));
  EXPECT_EQ(list[2].Op, kNop);
  EXPECT_EQ(list[2].Dest, NewOpDynTyped(1, kTypeByte));
}

}  // namespace
}  // namespace jx::ir
