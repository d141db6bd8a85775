// The intermediate code of multiplications, divisions and remainders: which routine each
// operation calls and where its result is read, the inline byte product, one routine per
// compile, the FSR0 save around a routine that moves FSR0, and constants out of range.
#include "compiler/builtins/library/jx_muldiv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/ir/jx_ir_hold.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/codegen/ir/jx_ir_test_fakes.h"
#include "compiler/codegen/ir/jx_prc_test_host.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/ids/jx_ids_context.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;

// PIC18 data addresses the checks compare with: INDF0 is the byte FSR0 points at, FSR0L the low
// half of that pointer, PRODL the low byte of the hardware product.
constexpr uint16_t kIndf0 = 0xFEF, kFsr0l = 0xFE9, kProdl = 0xFF3;

// Shared setup for the generator tests. GoogleTest builds a new fixture object for each test, so
// names, identifiers, routines and the code list start fresh, and "one routine per compile" means
// one per test here.
class MulDivCode : public ::testing::Test {
 protected:
  MulDivCode() {
    ctx_.labels.ResetLabelCounter();
    ctx_.ids.BindHost(&ids_host_);
    ctx_.ids.InitIdentifierTable();
    ctx_.procs.Bind(proc_host_, ctx_.labels);
    ctx_.procs.InitFunctionTables();
    // The list has to be initialised before the first append; records are then numbered from 1,
    // which the index arithmetic in the tests relies on.
    InitExprRecord(list_);
  }

  // Appends OP with W of the wider type as destination, and generates it.
  Status Generate(uint8_t op, const OPERAND& left, const OPERAND& right) {
    // The comparison is strict, so at equal size the left operand's type wins: SWord * Word is
    // generated with an SWord destination, while Word / Byte takes Word from either side.
    const uint16_t type = TypeSize(types_, right.VType) > TypeSize(types_, left.VType) ? right.VType
                                                                                       : left.VType;
    EmitBinaryOp(list_, op, NewOpWTyped(type), left, right);
    // Each call starts with a clean status but appends to the same list_, so a test can generate
    // two operations and look at how the second follows the first.
    Status status;
    muldiv_.GenIntMulDiv(list_, status);
    return status;
  }
  // Gives 0 for a name that was never entered; the inline product tests use this to prove that no
  // routine was made.
  uint16_t Name(const std::string& text) { return ctx_.names.LookupName(false, text); }
  // Identifiers carrying the name (a routine declared twice would show two).
  int Declarations(uint16_t name_id) {
    int n = 0;
    for (uint16_t id = 1; id <= ctx_.ids.Count(); ++id) n += ctx_.ids.Rec(id).NameId == name_id;
    return n;
  }
  // Records whose Op is OP.
  std::vector<uint16_t> Records(uint8_t op) {
    // Record numbers are returned rather than records, so that a test can step to the neighbours
    // of a match with +1 or -1.
    std::vector<uint16_t> found;
    for (uint16_t i = 1; i <= list_.Count; ++i)
      if (list_[i].Op == op) found.push_back(i);
    return found;
  }

  // Members are constructed in this order and destroyed in reverse. The later ones refer to the
  // earlier ones (env_ to types_ and services_, muldiv_ to calls_ and env_), so a member must stay
  // below everything it is built from.
  fe::CompileContext ctx_;
  fe::ContextIdsHost ids_host_{ctx_, ctx_.labels};
  test::FakeHost proc_host_;
  fe::IdsTypeFacts types_{ctx_.ids};
  test::FakeServices services_;
  IrEnv env_{types_, services_, ctx_.labels, CoreRegisters::Core16(), &ctx_.procs};
  LibraryCalls calls_{ctx_};
  // Raised by the second device callback below, which lets a test see whether the generator made
  // that call. It is never lowered again within a test.
  bool large_scratch_ = false;
  IntMulDiv muldiv_{calls_, env_,
                    MulDivDevice{[] { return uint16_t{0}; }, [this] { large_scratch_ = true; },
                                 [] { return true; }}};
  EXPR_RECORD list_;
};

// One row per combination of operation and operand types. param_type is the type both parameters
// of the routine have, which can differ from the operand types; move_type and value_type differ
// only for the word remainders.
struct RoutineCase {
  const char* name;
  uint8_t op;
  uint16_t left, right;
  const char* routine;
  uint16_t param_type;
  uint16_t read_from;    // the register the result move reads
  uint16_t move_type;    // type of that move
  uint16_t value_type;   // type of the W record left as the value
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in a
// failure message instead of the bytes of the structure.
void PrintTo(const RoutineCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from Test, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second Test base.
class RoutineByOperation : public MulDivCode, public ::testing::WithParamInterface<RoutineCase> {};

// FUNCTION, the two arguments, End Func, the move out of the result registers, the W value. A
// remainder of 32 bits is read from the routine's RAM: the call and the move stand in a held
// stretch, so that a handler's call of the routine cannot come between them.
TEST_P(RoutineByOperation, CallsTheRoutineAndReadsItsResult) {
  const RoutineCase& c = GetParam();
  // Two different variable numbers, so that swapped arguments would be noticed below.
  const OPERAND left = NewOpVarTyped(100, c.left), right = NewOpVarTyped(101, c.right);
  Status status = Generate(c.op, left, right);
  ASSERT_TRUE(status.ok()) << status.detail;

  const uint16_t routine = Name(c.routine);
  ASSERT_NE(routine, 0) << c.routine;
  const bool held = c.read_from == kIndf0;
  // The hold record, when there is one, comes first and moves the call and all that follows it
  // down by one.
  const uint16_t at = held ? 1 : 0;
  // Six records are the call, two arguments, End Func, the result move and the W value. A held
  // stretch adds two: the hold at 1 and the release at 7, after the move at 6 and before the W
  // value at 8.
  ASSERT_EQ(list_.Count, held ? 8 : 6) << ::testing::PrintToString(test::Compact(list_));
  if (held) {
    EXPECT_EQ(list_[1].Op, kCGen);
    EXPECT_EQ(list_[1].Src1.Value, kCGenHoldWhenShared);
    EXPECT_EQ(list_[7].Op, kCGen);
    EXPECT_EQ(list_[7].Src1.Value, kCGenRelease);
    // Hold and release must name the same scratch byte, or the release would not belong to this
    // hold.
    EXPECT_EQ(list_[7].Src2.Value, list_[1].Src2.Value);
    // The stretch's byte is in use at the call: the routine's frame lies above it.
    EXPECT_GE(list_[2].Src1.Value, list_[1].Src2.Value);
  }
  const CODE_RECORD& call = list_[at + 1];
  EXPECT_EQ(call.Op, kFunction);
  EXPECT_EQ(call.Dest.Value, routine);
  // The call names its routine twice: Dest holds the name id, Src2 the number of the function's
  // identifier. The parameters are the identifiers directly after the function's own.
  const uint16_t identifier = static_cast<uint16_t>(call.Src2.Value);
  ASSERT_TRUE(ctx_.ids.IsFunctionIdentifier(identifier));
  EXPECT_EQ(ctx_.ids.Rec(identifier).NameId, routine);
  // Both parameters take the routine's type, not that of the operand passed: in Word / Byte the
  // Byte divisor still goes to a Word parameter.
  for (uint16_t p : {uint16_t(identifier + 1), uint16_t(identifier + 2)})
    EXPECT_EQ(ctx_.ids.Rec(p).TypeId, c.param_type) << "parameter " << p - identifier;
  // The operands are passed on unconverted, left before right, which matters for quotients and
  // remainders.
  EXPECT_EQ(list_[at + 2].Dest, left);
  EXPECT_EQ(list_[at + 3].Dest, right);
  EXPECT_EQ(list_[at + 4].Op, kEndFunc);

  const CODE_RECORD& move = list_[at + 5];
  EXPECT_EQ(move.Op, kMove);
  EXPECT_EQ(move.Dest.Kind, kOpW);
  EXPECT_EQ(move.Src1.Kind, kOpAddr);
  EXPECT_EQ(move.Src1.Value, c.read_from);
  EXPECT_EQ(move.Src1.VType, c.move_type);
  EXPECT_EQ(move.Dest.VType, c.move_type);
  // The value of the expression is a record without an operation whose Dest is W; code that uses
  // the result reads its type from there.
  EXPECT_EQ(list_.Last().Op, kNop);
  EXPECT_EQ(list_.Last().Dest, NewOpWTyped(c.value_type));
  // Only a remainder of 32 bits is read through FSR0.
  EXPECT_EQ(list_.IndirectIndex != 0, c.read_from == kIndf0);
  // The callback is expected for results wider than one byte only: not for a byte quotient, but
  // for a word or long one.
  EXPECT_EQ(large_scratch_, TypeSize(types_, c.value_type) > 1);

  const uint16_t f = ctx_.procs.FunctionIndex(routine);
  ASSERT_NE(f, 0);
  // Params counts bytes, not parameters: two Word parameters give 4, two DWord parameters 8.
  EXPECT_EQ(ctx_.procs.Proc(f).Params, 2 * TypeSize(types_, c.param_type));
}

// Products need no signed routine, because the low bits do not depend on the sign: -1 * 3 as bytes
// is 255 * 3 = 765, whose low byte 253 is -3. Quotients and remainders do depend on it, hence the
// separate routines with an S. A product of two unsigned bytes is not here; the inline cases cover
// it.
const RoutineCase kRoutineCases[] = {
    {"byte_product_signed", kMul, kTypeSByte, kTypeByte, "@MUL88", kTypeByte, kPseudo2, kTypeSByte, kTypeSByte},
    {"byte_quotient", kDiv, kTypeByte, kTypeByte, "@DIV88", kTypeByte, kPseudo2, kTypeByte, kTypeByte},
    {"byte_remainder_signed", kMod, kTypeSByte, kTypeSByte, "@DIVS88", kTypeSByte, kPseudo1, kTypeSByte, kTypeSByte},
    {"word_product", kMul, kTypeWord, kTypeWord, "@MUL1616", kTypeWord, kPseudo2, kTypeWord, kTypeWord},
    {"word_product_signed", kMul, kTypeSWord, kTypeWord, "@MUL1616", kTypeWord, kPseudo2, kTypeSWord, kTypeSWord},
    {"word_by_byte_quotient", kDiv, kTypeWord, kTypeByte, "@DIV1616", kTypeWord, kPseudo2, kTypeWord, kTypeWord},
    {"word_quotient_signed", kDiv, kTypeSWord, kTypeSWord, "@DIVS1616", kTypeSWord, kPseudo2, kTypeSWord, kTypeSWord},
    // The low byte moves into W; the high byte stays in 0x1004, where a word in W keeps it.
    {"word_remainder", kMod, kTypeWord, kTypeWord, "@DIV1616", kTypeWord, kPseudo1, kTypeByte, kTypeWord},
    {"word_remainder_signed", kMod, kTypeSWord, kTypeByte, "@DIVS1616", kTypeSWord, kPseudo1, kTypeByte, kTypeSWord},
    {"long_product", kMul, kTypeDWord, kTypeWord, "@MUL3232", kTypeDWord, kPseudo1, kTypeDWord, kTypeDWord},
    {"long_quotient_signed", kDiv, kTypeSDWord, kTypeSDWord, "@DIVS3232", kTypeSDWord, kPseudo1, kTypeSDWord, kTypeSDWord},
    {"long_remainder", kMod, kTypeDWord, kTypeDWord, "@DIV3232", kTypeDWord, kIndf0, kTypeDWord, kTypeDWord},
};

// The row's name becomes part of the test's name, so names must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RoutineByOperation, ::testing::ValuesIn(kRoutineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Gives the compact text of one machine instruction by emitting it into a list of its own.
// Expected and generated code thus pass through the same formatter, and a change of the text
// format does not break the cases. It uses no fixture, since the case table calls it during static
// initialisation.
std::string Mach(uint8_t id, const OPERAND& operand) {
  EXPR_RECORD l;
  InitExprRecord(l);
  EmitInstrOp(l, id, operand);
  return test::Compact(l)[0];
}

// The counterpart of Mach for a record that only carries a value, such as the W value that closes
// each expected sequence.
std::string Plain(const OPERAND& value) { return test::Compact(test::ListWith(value))[0]; }

// Instruction ids as EmitInstrOp takes them. MULWF and MULLW leave their product in PRODH:PRODL
// and not in W, which is why each expected sequence fetches PRODL afterwards.
constexpr uint8_t kMovfW = 27, kMulwf = 30, kMullw = 77;

struct InlineCase {
  const char* name;
  OPERAND left, right;
  // The text of the whole list, W value included, so an extra record fails the test as well.
  std::vector<std::string> code;
};

void PrintTo(const InlineCase& c, std::ostream* os) { *os << c.name; }

class InlineByteProduct : public MulDivCode, public ::testing::WithParamInterface<InlineCase> {};

TEST_P(InlineByteProduct, UsesTheHardwareMultiplierWithoutARoutine) {
  const InlineCase& c = GetParam();
  ASSERT_TRUE(Generate(kMul, c.left, c.right).ok());
  EXPECT_EQ(test::Compact(list_), c.code);
  // Neither the name nor a function table entry may appear: a routine made but not called would
  // still take up program memory.
  EXPECT_EQ(Name("@MUL88"), 0);
  EXPECT_EQ(ctx_.procs.Count(), 0);
}

// PRODL alone is read because the result is a byte: 20 * 13 = 260 leaves 4.
const InlineCase kInlineCases[] = {
    {"two_variables", NewOpVarTyped(100, kTypeByte), NewOpVarTyped(101, kTypeByte),
     {Mach(kMovfW, NewOpVarTyped(100, kTypeByte)), Mach(kMulwf, NewOpVarTyped(101, kTypeByte)),
      Mach(kMovfW, NewOpAddr8(kProdl)), Plain(NewOpWTyped(kTypeByte))}},
    // A constant goes second, as the literal of MULLW.
    {"constant_first", NewOpConstTyped(7, kTypeByte), NewOpVarTyped(101, kTypeByte),
     {Mach(kMovfW, NewOpVarTyped(101, kTypeByte)), Mach(kMullw, NewOpConstTyped(7, kTypeByte)),
      Mach(kMovfW, NewOpAddr8(kProdl)), Plain(NewOpWTyped(kTypeByte))}},
    // W goes first and needs no load.
    {"w_second", NewOpVarTyped(100, kTypeByte), NewOpWTyped(kTypeByte),
     {Mach(kMulwf, NewOpVarTyped(100, kTypeByte)), Mach(kMovfW, NewOpAddr8(kProdl)), Plain(NewOpWTyped(kTypeByte))}},
};

INSTANTIATE_TEST_SUITE_P(Cases, InlineByteProduct, ::testing::ValuesIn(kInlineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MulDivCode, TwoUsesOfARoutineGenerateItOnce) {
  ASSERT_TRUE(Generate(kDiv, NewOpVarTyped(100, kTypeWord), NewOpVarTyped(101, kTypeWord)).ok());
  // The second operation differs in kind and has a Byte constant, yet its wider type is Word, so
  // it needs the same routine; quotient and remainder come from one division.
  ASSERT_TRUE(Generate(kMod, NewOpVarTyped(102, kTypeWord), NewOpConstTyped(10, kTypeByte)).ok());
  const uint16_t routine = Name("@DIV1616");
  ASSERT_NE(routine, 0);
  EXPECT_EQ(Declarations(routine), 1);
  EXPECT_EQ(ctx_.procs.Count(), 1);
  const std::vector<uint16_t> calls = Records(kFunction);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(list_[calls[0]].Dest.Value, routine);
  EXPECT_EQ(list_[calls[1]].Dest.Value, routine);
  // Both calls must refer to the same function identifier, not just to the same name.
  EXPECT_EQ(list_[calls[0]].Src2.Value, list_[calls[1]].Src2.Value);
}

TEST_F(MulDivCode, ALongCallAfterALongRemainderKeepsFsr0) {
  ASSERT_TRUE(Generate(kMod, NewOpVarTyped(100, kTypeDWord), NewOpVarTyped(101, kTypeDWord)).ok());
  // A nonzero IndirectIndex marks a value that is still to be read through FSR0. This is the
  // condition for the save, so the test makes sure of it before going on.
  ASSERT_NE(list_.IndirectIndex, 0);
  // The second operation's records begin at before + 1.
  const uint16_t before = list_.Count;
  ASSERT_TRUE(Generate(kMul, NewOpVarTyped(102, kTypeDWord), NewOpVarTyped(103, kTypeDWord)).ok());

  // MOVE T <- FSR0, the call, the result move, MOVE FSR0 <- T, the W value.
  const CODE_RECORD& save = list_[before + 1];
  EXPECT_EQ(save.Op, kMove);
  EXPECT_EQ(save.Dest.Kind, kOpDyn);
  EXPECT_EQ(save.Dest.VType, kTypeBytePointer);
  EXPECT_EQ(save.Src1, NewOpAddrTyped(kFsr0l, kTypeBytePointer));
  EXPECT_EQ(list_[before + 2].Op, kFunction);
  EXPECT_EQ(list_[before + 2].Dest.Value, Name("@MUL3232"));
  // Counted from the end, past the W value and the restore, so the position does not depend on how
  // many records the call takes.
  const uint16_t result = list_.Count - 2;
  EXPECT_EQ(list_[result].Src1.Value, kPseudo1);
  const CODE_RECORD& restore = list_[result + 1];
  EXPECT_EQ(restore.Op, kMove);
  EXPECT_EQ(restore.Dest, NewOpAddrTyped(kFsr0l, kTypeBytePointer));
  // The restore must read the very temporary the save wrote; otherwise the earlier remainder would
  // be fetched from a wrong address.
  EXPECT_EQ(restore.Src1, save.Dest);
  EXPECT_EQ(list_.Last().Dest, NewOpWTyped(kTypeDWord));
}

// The counterpart of the test above: the same product in a list without a pending remainder must
// not read FSR0 at all.
TEST_F(MulDivCode, WithoutTheMarkNothingIsSaved) {
  ASSERT_TRUE(Generate(kMul, NewOpVarTyped(102, kTypeDWord), NewOpVarTyped(103, kTypeDWord)).ok());
  for (uint16_t i = 1; i <= list_.Count; ++i)
    EXPECT_FALSE(list_[i].Src1 == NewOpAddrTyped(kFsr0l, kTypeBytePointer)) << i;
}

// Passing arguments would overwrite W, so the dividend goes to a temporary ahead of the call:
// record 1 is the spill, 2 the call, 3 the first argument, which now names the temporary.
TEST_F(MulDivCode, AnOperandInWIsSavedFirstAndReleasedAfterwards) {
  ASSERT_TRUE(Generate(kDiv, NewOpWTyped(kTypeWord), NewOpVarTyped(101, kTypeWord)).ok());
  const CODE_RECORD& spill = list_[1];
  EXPECT_EQ(spill.Op, kMove);
  EXPECT_EQ(spill.Src1.Kind, kOpW);
  EXPECT_EQ(spill.Dest.Kind, kOpDyn);
  EXPECT_EQ(list_[2].Op, kFunction);
  EXPECT_EQ(list_[3].Dest, spill.Dest);
  // No temporary may stay in use after the operation, or later expressions would find less room.
  EXPECT_EQ(HighestTempInUse(list_), 0);
}

struct RangeCase {
  const char* name;
  OPERAND constant;
  uint16_t other_type;
  const char* detail;  // empty: in range
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class ConstantRange : public MulDivCode, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ConstantRange, OutOfItsTypesRangeIsReportedAndTheCodeGenerated) {
  const RangeCase& c = GetParam();
  // The constant is judged by its own type, not by that of the operation: 300 typed Byte is
  // refused even though the division is done in Word.
  Status status = Generate(kDiv, NewOpVarTyped(100, c.other_type), c.constant);
  if (*c.detail == 0) {
    EXPECT_TRUE(status.ok()) << status.detail;
  } else {
    EXPECT_EQ(status.code, kErrConstRange);
    EXPECT_EQ(status.detail, c.detail);
  }
  // A range error does not stop generation: the call and the W value are there in either case.
  EXPECT_EQ(Records(kFunction).size(), 1u);
  EXPECT_EQ(list_.Last().Op, kNop);
}

// The pairs sit on both sides of a limit. The whole 32-bit value counts, not its low byte: -128 is
// held as 0xFFFFFF80 and passes as SByte, while 200 does not.
const RangeCase kRangeCases[] = {
    {"byte_300", NewOpConstTyped(300, kTypeByte), kTypeWord, "300 is not 0..255"},
    {"signed_byte_200", NewOpConstTyped(200, kTypeSByte), kTypeSByte, "200 is not -128..127"},
    {"signed_byte_minus_128", NewOpConstTyped(static_cast<uint32_t>(-128), kTypeSByte), kTypeSByte, ""},
    {"word_70000", NewOpConstTyped(70000, kTypeWord), kTypeWord, "70000 is not 0..65535"},
    {"word_65535", NewOpConstTyped(65535, kTypeWord), kTypeWord, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConstantRange, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MulDivCode, OtherOperationsAreLeftAlone) {
  EmitBinaryOp(list_, kAdd, NewOpW(), NewOpVarTyped(100, kTypeWord), NewOpVarTyped(101, kTypeWord));
  // The text is taken before the call, since the generator works on the list in place.
  const std::vector<std::string> before = test::Compact(list_);
  Status status;
  muldiv_.GenIntMulDiv(list_, status);
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(test::Compact(list_), before);
}

// ---- The call mechanism ------------------------------------------------------------------------

TEST_F(MulDivCode, ACallOfAMissingRoutineIsRefused) {
  Status missing;
  // The name is entered but no routine is defined under it, so the refusal comes from the missing
  // routine.
  calls_.EmitLibraryCall(list_, ctx_.names.InternName("@NOWHERE"), NewOpNone(), NewOpNone(),
                         NewOpNone(), missing);
  EXPECT_EQ(missing.code, kErrNoRoutine);
  EXPECT_EQ(missing.detail, "In call_1");
  // The refusal comes before the first record is appended, so the list is not left with half a
  // call.
  EXPECT_EQ(list_.Count, 0);
}

TEST_F(MulDivCode, ACallLeavesTheResultWhereItIsAsked) {
  const uint16_t routine = muldiv_.MakeDiv88Routine(false);
  Status status;
  // Three calls of one routine that differ in the last operand, the place for the result: none,
  // the result register itself, and a variable.
  calls_.EmitLibraryCall(list_, routine, NewOpConst8(1), NewOpNone(), NewOpNone(), status);
  calls_.EmitLibraryCall(list_, routine, NewOpConst8(2), NewOpNone(), NewOpAddr8(kPseudo2), status);
  calls_.EmitLibraryCall(list_, routine, NewOpConst8(3), NewOpNone(), NewOpVarTyped(100, kTypeWord),
                         status);
  ASSERT_TRUE(status.ok());
  // Absent: the value is in W. 0x1002 itself: nothing. Else a move typed as the result.
  const std::vector<uint16_t> ends = Records(kEndFunc);
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(list_[ends[0] - 1].Dest, NewOpConst8(1));
  EXPECT_EQ(list_[ends[0] + 1].Op, kNop);
  EXPECT_EQ(list_[ends[0] + 1].Dest, NewOpW());
  // The third call follows the second one's End Func directly, which shows that no move was added.
  EXPECT_EQ(list_[ends[1] + 1].Op, kFunction);
  EXPECT_EQ(list_[ends[2] + 1].Op, kMove);
  EXPECT_EQ(list_[ends[2] + 1].Dest, NewOpVarTyped(100, kTypeWord));
  EXPECT_EQ(list_[ends[2] + 1].Src1, NewOpAddrTyped(kPseudo2, kTypeWord));
  EXPECT_EQ(list_.Count, ends[2] + 1);
}

TEST_F(MulDivCode, TableRoutinesReachTheFunctionTableAtTheLibraryLine) {
  // Must be set before the routine is defined, because the line is copied into its code records.
  calls_.SetLibraryLine(7);
  EXPR_RECORD table;
  InitExprRecord(table);
  EmitInstr(table, 0, kOpConst, 0xFF9, 0);
  EmitInstr(table, 83, kOpConst, 'A', 0);
  EmitInstr(table, 83, kOpConst, 0, 0);
  calls_.DefineRoutineFromCode("@CONST10001", table);
  // Defined in upper case and looked up in lower case: the lookup ignores case here.
  const uint16_t name = Name("@const10001");
  ASSERT_NE(name, 0);
  const uint16_t f = ctx_.procs.FunctionIndex(name);
  ASSERT_NE(f, 0);
  const PROC_RECORD& p = ctx_.procs.Proc(f);
  EXPECT_EQ(p.Class, kClassConst);
  // One code record for each of the three instructions emitted above.
  EXPECT_EQ(p.CodeCount, 3);
  EXPECT_EQ(ctx_.procs.Code(p.CodeStart).Line, 7);
  EXPECT_TRUE(ctx_.ids.IsFunctionIdentifier(ctx_.ids.FindGlobalIdentifier(name)));
}

}  // namespace
}  // namespace jx::builtins
