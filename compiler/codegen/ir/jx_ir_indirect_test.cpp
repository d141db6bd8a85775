/*
 * Builds short code lists by hand, runs one generator over them and compares the whole list with
 * the text form that Compact gives each record. The fixture holds the list and the environment
 * shared by the pointer, user-memory and goto-pointer tests, and gtest makes a new fixture for
 * each test, so changed registers, types or services do not leak into the next one. In the tables,
 * each case empties the list before it adds its own records. The last two tests need no
 * environment: they check the constant folder and the code reference table directly.
 */
#include "compiler/codegen/ir/jx_ir_indirect.h"

#include <gtest/gtest.h>

#include "compiler/codegen/ir/jx_ir_coderefs.h"
#include "compiler/codegen/ir/jx_ir_fold.h"
#include "compiler/codegen/ir/jx_ir_test_fakes.h"
#include "compiler/codegen/ir/jx_ir_values.h"
#include "compiler/codegen/ir/jx_prc_test_host.h"

namespace jx::ir {
namespace {

using test::Compact;
using test::PointerInW;
using Lines = std::vector<std::string>;

// Makes the operand for an element of user memory. Its Value is not an address but the number of
// the access record that describes the element, so it has to be built with the number that record
// really has in the list. Only Kind and Value change; the element type comes from the typed W
// operand it starts from.
OPERAND Usa(uint32_t record, uint16_t element) {
  OPERAND op = NewOpWTyped(element);
  op.Kind = kOpUsa;
  op.Value = record;
  return op;
}

// Members are initialised in the order they are declared, so types, services and labels have to
// stand before env, which is built from them. Tests change types and services after that and
// expect the generators to see the change through env.
class IndirectTest : public ::testing::Test {
 protected:
  BasicTypeFacts types;
  test::FakeServices services;
  LabelCounter labels;
  IrEnv env{types, services, labels};
  EXPR_RECORD list;

  void SetUp() override { InitExprRecord(list); }
  // Appends a record with no operation whose Dest is the current value of the expression, which is
  // where the generators look for the operand to work on.
  void Plain(const OPERAND& value) {
    NewCodeRecord(list);
    list.Last().Dest = value;
  }
  // A user-memory-space access record of space 2 at address 0x100, as the expression
  // compiler leaves it, followed by its plain re-read.
  void Access(uint16_t element, const OPERAND& index) {
    // The argument is worked out before the record is appended, so Count + 1 is the number of the
    // access record itself. The constant packs the space into the top byte: 2 * 16777216 + 256 =
    // 33554688, the number seen in the store tests.
    EmitBinaryOp(list, kTypemodAccess, Usa(list.Count + 1, element),
                 NewOpConst32(2u << 24 | 0x100), index);
    // Count now is the number of the access record, because the operand is built before Plain
    // appends its own record. On an empty list the access is record 1 and this re-read is record
    // 2.
    Plain(Usa(list.Count, element));
  }
};

// The address is moved from W to 4073 (0xFE9, FSR0L) and the last record then names 4079 (0xFEF,
// INDF0) with the type of the element pointed to. The move takes its type from the pointer kind
// instead: ptr for kOpPtrW, Word for kOpPtrW2.
TEST_F(IndirectTest, DereferenceLoadsFsr0) {
  struct Case {
    const char* what;
    std::vector<OPERAND> before;  // plain or ADD records before the pointer
    OPERAND pointer;
    Lines expected;
  } cases[] = {
      {"byte pointer to a Word", {}, PointerInW(kOpPtrW, kTypeWord),
       {"MOVE|Addr(4073):ptr|W:ptr|", "NOP|Addr(4079):Word||"}},
      {"16-bit pointer", {}, PointerInW(kOpPtrW2, kTypeByte),
       {"MOVE|Addr(4073):Word|W:Word|", "NOP|Addr(4079):Byte||"}},
      {"a bit behind the pointer keeps its number", {}, PointerInW(kOpPtrW, kTypeBit, 6),
       {"MOVE|Addr(4073):ptr|W:ptr|", "NOP|Addr(4079.6):Bit||"}},
  };
  for (const Case& c : cases) {
    InitExprRecord(list);
    Plain(c.pointer);
    Status status;
    GenDereference(env, list, status);
    EXPECT_TRUE(status.ok()) << c.what;
    EXPECT_EQ(Compact(list), c.expected) << c.what;
    // A plain dereference leaves IndirectIndex at 0, while the user-memory reads further down set
    // it to the last record.
    EXPECT_EQ(list.IndirectIndex, 0) << c.what;
  }
  // Only the low byte of a 16-bit address computation goes into FSR0L.
  InitExprRecord(list);
  // NewOpW gives this ADD a Byte destination, yet the expected text shows W:ptr: the dereference
  // also changes the type of the record that computed the address, not just the records it
  // appends.
  EmitBinaryOp(list, kAdd, NewOpW(), NewOpVarTyped(3, kTypeWord), NewOpConst8(2));
  Plain(PointerInW(kOpPtrW, kTypeByte));
  Status status;
  GenDereference(env, list, status);
  EXPECT_EQ(Compact(list), (Lines{"ADD|W:ptr|Var(3):Word|Const(2):Byte",
                                  "MOVE|Addr(4073):ptr|W:ptr|", "NOP|Addr(4079):Byte||"}));
  // Variables and registers already name their object; anything else is no lvalue.
  InitExprRecord(list);
  // A variable passes through unchanged: no record is added and the type stays Byte.
  Plain(NewOpVarTyped(3, kTypeByte));
  GenDereference(env, list, status);
  EXPECT_EQ(Compact(list), (Lines{"NOP|Var(3):Byte||"}));
  InitExprRecord(list);
  Plain(NewOpConst8(3));
  GenDereference(env, list, status);
  EXPECT_EQ(status.code, kErrNotLValue);
  EXPECT_EQ(status.detail, "");
}

TEST_F(IndirectTest, CoreRegistersFollowTheBuild) {
  // On the 14-bit core the pointer register is at 4 and the indirect register at 0, so the same
  // input has to give the same two records with other addresses.
  env.regs = CoreRegisters::Core14();
  Plain(PointerInW(kOpPtrW, kTypeByte));
  Status status;
  GenDereference(env, list, status);
  EXPECT_EQ(Compact(list), (Lines{"MOVE|Addr(4):ptr|W:ptr|", "NOP|Addr(0):Byte||"}));
}

TEST_F(IndirectTest, LoadIndirectUsesTheRemovedRecordsPointerWidth) {
  // The record before holds a byte pointer; the last one a 16-bit pointer: W is a Word.
  EmitMove(list, NewOpVarTyped(2, kTypeByte), PointerInW(kOpPtrW, kTypeByte));
  // The last move is taken off the list and its source pointer decides the type of W: kOpPtrW2
  // gives W:Word. Taking the type from the record before would give W:Byte. The value read ends up
  // in Src1 of a new plain record, and Var(3), the old destination, is gone.
  EmitMove(list, NewOpVarTyped(3, kTypeByte), PointerInW(kOpPtrW2, kTypeWord));
  LoadIndirectToFSR(env, list);
  EXPECT_EQ(Compact(list), (Lines{"MOVE|Var(2):Byte|*W:Byte|", "MOVE|Addr(4073):Byte|W:Word|",
                                  "NOP||Addr(4079):Word|"}));
  InitExprRecord(list);
  EmitMove(list, NewOpVarTyped(2, kTypeByte), PointerInW(kOpPtrW2, kTypeByte));
  // The pointer kinds are swapped here, so W must now be a Byte although the record before holds a
  // 16-bit pointer. Bit number 2 has to survive as 4079.2.
  EmitMove(list, NewOpVarTyped(3, kTypeByte), PointerInW(kOpPtrW, kTypeBit, 2));
  LoadIndirectToFSR(env, list);
  EXPECT_EQ(Compact(list).back(), "NOP|.0|Addr(4079.2):Bit|");
  EXPECT_EQ(Compact(list)[1], "MOVE|Addr(4073):Byte|W:Byte|");
}

TEST_F(IndirectTest, LoadIndirectThroughAPointerOperand) {
  // The destination is passed as Byte and the element as Word, but both sides of the final move
  // are expected as ptr.
  GenLoadIndirect(env, list, NewOpVarTyped(3, kTypeByte), PointerInW(kOpPtrW, kTypeWord));
  EXPECT_EQ(Compact(list),
            (Lines{"MOVE|Addr(4073):Byte|W:ptr|", "MOVE|Var(3):ptr|Addr(4079):ptr|"}));
}

// A read replaces the access record and its re-read with a call whose arguments are the address,
// the address of the buffer and the element size in bytes. The index is added unscaled: Word
// element 4 at 0x100 gives 256 + 4 = 260. The second field of the FUNCTION record is the highest
// scratch byte in use: 2 for a Word buffer, and 3 for a Word address in bytes 1 and 2 plus a Byte
// buffer in 3.
TEST_F(IndirectTest, TypemodReadCallsTheSpaceRoutine) {
  struct Case {
    const char* what;
    uint16_t element;
    OPERAND index;
    Lines expected;
  } cases[] = {
      // The routine leaves every scratch byte in use intact, the buffer it fills among them.
      {"constant index: a constant address", kTypeWord, NewOpConst8(4),
       {"FUNCTION|Const(62):Word|Const(2):Byte|Const(162):Word", "NOP|Const(260):Word||",
        "NOP|&Dyn:Word||", "NOP|Const(2):Word||", "End Func|W:Byte|W:Byte|",
        "NOP|Dyn(1):Word||"}},
      {"variable index: an addition into a Word temporary first", kTypeByte,
       NewOpVarTyped(7, kTypeByte),
       {"ADD|Dyn(1):Word|Const(256):Word|Var(7):Byte",
        "FUNCTION|Const(62):Word|Const(3):Byte|Const(162):Word", "NOP|Dyn(1):Word||",
        "NOP|&Dyn:Byte||", "NOP|Const(1):Word||", "End Func|W:Byte|W:Byte|",
        "NOP|Dyn(3):Byte||"}},
      {"a 4-byte element passes 4 bytes", kTypeDWord, NewOpConst8(0),
       {"FUNCTION|Const(62):Word|Const(4):Byte|Const(162):Word", "NOP|Const(256):Word||",
        "NOP|&Dyn:DWord||", "NOP|Const(4):Word||", "End Func|W:Byte|W:Byte|",
        "NOP|Dyn(1):DWord||"}},
  };
  for (const Case& c : cases) {
    InitExprRecord(list);
    Access(c.element, c.index);
    Status status;
    MakeRValue(env, list, status);  // reading the element goes through GenTypemodLoad
    EXPECT_TRUE(status.ok()) << c.what;
    EXPECT_EQ(Compact(list), c.expected) << c.what;
    // The last record is the one that names the buffer, and IndirectIndex must point at it.
    EXPECT_EQ(list.IndirectIndex, list.Count) << c.what;
  }
}

TEST_F(IndirectTest, TypemodResultTemporaryStaysAllocated) {
  Access(kTypeWord, NewOpConst8(0));
  Status status;
  // With no destination given, the generator allocates a temporary for the routine to fill.
  OPERAND none = NewOpNone();
  GenTypemodLoad(env, list, none, status);
  ASSERT_TRUE(status.ok());
  const OPERAND value = list.Last().Dest;
  ASSERT_EQ(value, NewOpDynTyped(1, kTypeWord));
  // Whatever is allocated next must not share the bytes that hold the value.
  EXPECT_EQ(AllocTemp(list, types, kTypeWord, status), 3);
  // The address computed for a variable index is no longer needed after the call: its bytes
  // come free, the value's stay taken.
  InitExprRecord(list);
  Access(kTypeWord, NewOpVarTyped(7, kTypeByte));
  GenTypemodLoad(env, list, none, status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(list.Last().Dest, NewOpDynTyped(3, kTypeWord));
  // The address took bytes 1 and 2 and the value took 3 and 4. The first Word allocated afterwards
  // therefore gets the freed bytes at 1, and the next one has to skip the value and start at 5.
  EXPECT_EQ(AllocTemp(list, types, kTypeWord, status), 1);
  EXPECT_EQ(AllocTemp(list, types, kTypeWord, status), 5);
}

TEST_F(IndirectTest, TypemodReadIntoAVariable) {
  Access(kTypeWord, NewOpConst8(1));
  Status status;
  OPERAND destination = NewOpVarTyped(8, kTypeWord);
  GenTypemodLoad(env, list, destination, status);
  ASSERT_TRUE(status.ok());
  // The destination is changed in place: the caller's operand comes back as the address of the
  // variable, which is what the call passes. No temporary is needed, so the scratch count in the
  // FUNCTION record is 0.
  EXPECT_EQ(destination.Kind, kOpVarAddress);
  EXPECT_EQ(Compact(list),
            (Lines{"FUNCTION|Const(62):Word|Const(0):Byte|Const(162):Word",
                   "NOP|Const(257):Word||", "NOP|&Var(8):Word||", "NOP|Const(2):Word||",
                   "End Func|W:Byte|W:Byte|", "NOP|Var(8):Word||"}));
  InitExprRecord(list);
  // The last record now names a variable instead of a user-memory element, which has to end in an
  // internal error.
  Plain(NewOpVarTyped(8, kTypeWord));
  GenTypemodLoad(env, list, destination, status);
  EXPECT_EQ(status.code, kErrInternal);
  EXPECT_EQ(status.detail, "USA");
}

TEST_F(IndirectTest, TypemodWrite) {
  // A Word variable is passed by address.
  EmitBinaryOp(list, kTypemodAccess, Usa(1, kTypeWord), NewOpConst32(2u << 24 | 0x100),
               NewOpConst8(1));
  // The value to store is the last record, while the target is found through the record number in
  // the Usa operand. Unlike a read, a store keeps the access record at the head of the list, and
  // the value is named again after the call as the result of the expression.
  Plain(NewOpVarTyped(9, kTypeWord));
  Status status;
  GenTypemodStore(env, list, Usa(1, kTypeWord), status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(Compact(list),
            (Lines{"???|USA:Word|Const(33554688):DWord|Const(1):Byte", "NOP|Var(9):Word||",
                   "FUNCTION|Const(82):Word|Const(0):Byte|Const(182):Word",
                   "NOP|Const(257):Word||", "NOP|&Var(9):ptr||", "NOP|Const(2):Word||",
                   "End Func|W:Byte|W:Byte|", "NOP|Var(9):Word||"}));
  // A value in W goes through a temporary, which is read back and released.
  InitExprRecord(list);
  EmitBinaryOp(list, kTypemodAccess, Usa(1, kTypeByte), NewOpConst32(2u << 24 | 0x100),
               NewOpConst8(1));
  // The End Func record names W too, so the value is moved back from Dyn(1) into W for whatever
  // uses the expression next.
  Plain(NewOpW());
  GenTypemodStore(env, list, Usa(1, kTypeByte), status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(Compact(list),
            (Lines{"???|USA:Byte|Const(33554688):DWord|Const(1):Byte", "NOP|W:Byte||",
                   "MOVE|Dyn(1):Byte|W:Byte|",
                   "FUNCTION|Const(82):Word|Const(1):Byte|Const(182):Word",
                   "NOP|Const(257):Word||", "NOP|&Dyn:Byte||", "NOP|Const(1):Word||",
                   "End Func|W:Byte|W:Byte|", "MOVE|W:Byte|Dyn(1):Byte|", "NOP|W:Byte||"}));
  EXPECT_EQ(HighestTempInUse(list), 0);
  // A constant goes through a temporary too, but nothing is copied back into it: a constant
  // destination would be taken for a register address.
  InitExprRecord(list);
  EmitBinaryOp(list, kTypemodAccess, Usa(1, kTypeByte), NewOpConst32(2u << 24 | 0x100),
               NewOpConst8(0));
  Plain(NewOpConst8(0x5A));
  GenTypemodStore(env, list, Usa(1, kTypeByte), status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(Compact(list),
            (Lines{"???|USA:Byte|Const(33554688):DWord|Const(0):Byte", "NOP|Const(90):Byte||",
                   "MOVE|Dyn(1):Byte|Const(90):Byte|",
                   "FUNCTION|Const(82):Word|Const(1):Byte|Const(182):Word",
                   "NOP|Const(256):Word||", "NOP|&Dyn:Byte||", "NOP|Const(1):Word||",
                   "End Func|W:Byte|W:Byte|", "NOP|Const(90):Byte||"}));
  EXPECT_EQ(HighestTempInUse(list), 0);
  // A constant too large for the element is refused before any call is built.
  InitExprRecord(list);
  EmitBinaryOp(list, kTypemodAccess, Usa(1, kTypeByte), NewOpConst32(0), NewOpConst8(0));
  Plain(NewOpConst16(300));
  GenTypemodStore(env, list, Usa(1, kTypeByte), status);
  EXPECT_EQ(status.code, kErrConstRange);
  // 300 is above 255, the largest Byte value, so the list still holds just the access and the
  // constant.
  EXPECT_EQ(list.Count, 2);
}

TEST_F(IndirectTest, GotoPtrRoutineIsMadeOnceAsAnOrdinaryRoutine) {
  test::FakeHost host;
  ProcTable procs(host, labels);
  env.procs = &procs;
  // 900 is the identifier the first call is expected to return, and this gives the host its name.
  host.names[900] = "@GOTOPTR";
  Status status;
  const uint16_t first = MakeGotoPtrRoutine(env, status);
  const uint16_t second = MakeGotoPtrRoutine(env, status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(first, 900);
  EXPECT_EQ(second, first);
  // The second call must find the existing routine: one declaration, one procedure and the same
  // identifier.
  EXPECT_EQ(services.declared, std::vector<uint16_t>{900});
  ASSERT_EQ(procs.Count(), 1);
  const PROC_RECORD& routine = procs.Proc(1);
  EXPECT_EQ(routine.Class, kClassUnknown);  // a routine, not a constant table
  EXPECT_EQ(routine.ConstTableLabel, 0);
  ASSERT_EQ(routine.CodeCount, 1);
  EXPECT_EQ(procs.Code(routine.CodeStart).Op, kGoto);
  EXPECT_EQ(FormatOperand(procs.Code(routine.CodeStart).Dest), "Addr(4079):Word");

  // The new prefix gives the name @@GOTOPTR, so a second routine is made next to the first. With
  // large program memory its jump target is a DWord instead of a Word.
  services.prefix = "@@";
  types.large_program_memory = true;
  const uint16_t separate = MakeGotoPtrRoutine(env, status);
  EXPECT_NE(separate, first);
  EXPECT_EQ(services.interned.count("@@GOTOPTR"), 1u);
  EXPECT_EQ(FormatOperand(procs.Code(procs.Proc(2).CodeStart).Dest), "Addr(4079):DWord");
}

TEST(FoldTest, ConstantOperations) {
  struct Case {
    uint8_t op;
    uint32_t a, b;
    // Size of the destination in bytes. Below 4 the operands are cut to 16 bits before the
    // operation, which matters for division: 100000 becomes 34464, and 34464 / 3 = 11488, where
    // dividing first would give 33333.
    uint16_t size;
    // Empty when the operation is not folded, as for the comparison in the last row. Division and
    // remainder by zero do fold, to 0, and so does a shift by 40, which C++ leaves undefined for a
    // 32-bit value.
    std::optional<uint32_t> result;
  } cases[] = {
      {kMul, 70000, 2, 4, 140000u},          // full width for 4-byte destinations
      {kMul, 70000, 2, 2, (70000u * 2) & 0xFFFF},
      {kAdd, 0xFFFF, 1, 2, 0u},
      {kAdd, 0xFFFF, 1, 4, 0x10000u},
      {kSub, 1, 2, 4, 0xFFFFFFFFu},
      {kSub, 1, 2, 1, 0xFFFFu},             // one-byte destinations keep 16 bits
      {kDiv, 100000, 3, 4, 33333u},
      {kDiv, 100000, 3, 2, (100000u & 0xFFFF) / 3},
      {kDiv, 5, 0, 4, 0u},
      {kMod, 5, 0, 2, 0u},
      {kMod, 100000, 7, 4, 100000u % 7},
      {kShr, 0x80000000u, 31, 4, 1u},       // logical shift
      {kShr, 0x8000, 15, 2, 1u},
      {kShl, 1, 20, 4, 0x100000u},
      {kShl, 1, 20, 2, 0u},
      {kShl, 1, 40, 4, 0u},
      {kBitAnd, 0x12345678, 0xFF00FF00, 4, 0x12005600u},
      {kXor, 0xF0F0, 0xFFFF, 2, 0x0F0Fu},
      {kBitOr, 0x10000, 1, 4, 0x10001u},
      {kLess, 1, 2, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FoldConstantOperation(c.op, c.a, c.b, c.size), c.result)
        << int(c.op) << " " << c.a << " " << c.b << " size " << c.size;
  }
}

TEST(CodeRefTest, AFullTableRefusesInsteadOfOverwriting) {
  CodeRefTable refs;
  // Entries are numbered from 1, so 0 is free to mean that nothing was added. The 32 calls fill
  // the table, and entry 32 holds 0x100 + 32 = 0x120.
  for (uint16_t i = 1; i <= 32; ++i) {
    EXPECT_EQ(refs.AddCodeRef(0x100 + i, 2, i, 4, 7), i);
  }
  EXPECT_EQ(refs.AddCodeRef(0x999, 1, 99, 2), 0);
  EXPECT_EQ(refs.Count(), 32);
  EXPECT_EQ(refs.CodeRefProc(32), 32);
  EXPECT_EQ(refs.Entry(32)->Value, 0x120);
  // Numbers outside the filled range give procedure 0 instead of reading past the table.
  EXPECT_EQ(refs.CodeRefProc(33), 0);
  EXPECT_EQ(refs.CodeRefProc(0), 0);
  refs.ClearCodeRefs();
  EXPECT_EQ(refs.CodeRefProc(1), 0);
  // Numbering starts again at 1 after the table has been cleared.
  EXPECT_EQ(refs.AddCodeRef(0x50, 0, 3, 8), 1);
  EXPECT_EQ(refs.Entry(1)->Count, 1);  // a count of 0 is stored as 1
}

}  // namespace
}  // namespace jx::ir
