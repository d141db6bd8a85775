/*
 * Feeds short hand-built record lists to the three rewrites and compares the outcome with the
 * expected list as text. A case lists its records from the first real one; Code puts the unused
 * element 0 in front, the rewrite changes the vector in place, and Dump turns it into one line per
 * record. Many cases are near misses that break a single condition of a rewrite and must come
 * through untouched. Each rewrite is called on its own, not through ShortenFunctionCode.
 */
#include "compiler/codegen/ir/jx_ir_shorten.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/ir/jx_ir_dump.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::ir {
namespace {

CODE_RECORD Rec(uint8_t op, OPERAND dest = NewOpNone(), OPERAND src1 = NewOpNone(),
                OPERAND src2 = NewOpNone(), uint16_t label = 0) {
  CODE_RECORD r;
  r.Op = op;
  r.Dest = dest;
  r.Src1 = src1;
  r.Src2 = src2;
  r.Label = label;
  return r;
}

// A label on a record that does nothing; TestLoopsAtTheBottom accepts a loop head only in this
// form.
CODE_RECORD Nop(uint16_t label) { return Rec(kNop, NewOpNone(), NewOpNone(), NewOpNone(), label); }

OPERAND Var(uint32_t id, uint16_t type) { return NewOpVarTyped(id, type); }

// Has to satisfy IsZeroFlag, which looks at the kind, the type, Offset and BitNo but not at the
// address value.
OPERAND ZeroFlag() {
  OPERAND z = NewOpAddrTyped(0xFD8, kTypeBit);
  z.Offset = 2;
  z.BitNo = kBitAddressMark;
  return z;
}

// Records from 1, as the back end takes them.
std::vector<CODE_RECORD> Code(std::vector<CODE_RECORD> records) {
  records.insert(records.begin(), CODE_RECORD{});
  return records;
}

// One line per record, without the padding.
std::string Dump(const std::vector<CODE_RECORD>& code) {
  std::string text;
  for (size_t i = 1; i < code.size(); ++i) {
    std::string line = FormatCodeRecord(code[i]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

struct Case {
  const char* name;
  std::vector<CODE_RECORD> before;
  std::vector<CODE_RECORD> expected;  // empty: left as it is
};

void Check(void (*rewrite)(std::vector<CODE_RECORD>&), const Case& c) {
  std::vector<CODE_RECORD> code = Code(c.before);
  rewrite(code);
  // An empty expected list falls back to the input, so a case cannot ask for a result without
  // records.
  EXPECT_EQ(Dump(code), Dump(Code(c.expected.empty() ? c.before : c.expected))) << c.name;
}

// OFFSET is the byte within the variable and BIT the place within that byte: bit 23 of a long is
// offset 23 / 8 = 2, bit 23 % 8 = 7.
OPERAND BitOf(uint32_t id, uint16_t offset, uint8_t bit) {
  OPERAND b = Var(id, kTypeBit);
  b.Offset = offset;
  b.BitNo = bit;
  return b;
}

// The three records become one test, which keeps both jump targets and inverts the operation where
// needed. For mask 0x8000 the bit is 15, so offset 1, bit 7; the zero flag is clear when that bit
// is set, so NotBitTest of the flag turns into BitTest of the variable.
TEST(ShortenBitConditions, OneBitOfAWiderVariableIsTestedWhereItStands) {
  const Case cases[] = {
      {"a word's bit 15 (the bytes ORed, Z tested)",
       {Rec(kBitAnd, NewOpWTyped(kTypeWord), Var(18, kTypeWord), NewOpConstTyped(0x8000, kTypeWord)),
        Rec(kBitOr, NewOpW(), NewOpW(), NewOpAddr8(kPseudo4)),
        Rec(kNotBitTest, ZeroFlag(), NewOpLabel(12), NewOpLabel(13))},
       {Rec(kBitTest, BitOf(18, 1, 7), NewOpLabel(12), NewOpLabel(13))}},
      {"a long's bit 23 compared with 0",
       {Rec(kBitAnd, NewOpWTyped(kTypeDWord), Var(21, kTypeDWord), NewOpConst32(0x00800000)),
        Rec(kNotEqual, NewOpW(), NewOpWTyped(kTypeDWord), NewOpConst8(0)),
        Rec(kBitTest, NewOpNone(), NewOpLabel(13), NewOpLabel(14))},
       {Rec(kBitTest, BitOf(21, 2, 7), NewOpLabel(13), NewOpLabel(14))}},
      {"a byte's bit equal to 0 is its complement",
       {Rec(kBitAnd, NewOpW(), Var(19, kTypeByte), NewOpConst8(4)),
        Rec(kEqual, NewOpW(), NewOpW(), NewOpConst8(0)),
        Rec(kBitTest, NewOpNone(), NewOpLabel(9), NewOpLabel(10))},
       {Rec(kNotBitTest, BitOf(19, 0, 2), NewOpLabel(9), NewOpLabel(10))}},
      {"two bits of the mask",
       {Rec(kBitAnd, NewOpWTyped(kTypeWord), Var(18, kTypeWord), NewOpConstTyped(0x8001, kTypeWord)),
        Rec(kBitOr, NewOpW(), NewOpW(), NewOpAddr8(kPseudo4)),
        Rec(kNotBitTest, ZeroFlag(), NewOpLabel(12), NewOpLabel(13))},
       {}},
      {"a jump into the test",
       {Rec(kBitAnd, NewOpWTyped(kTypeWord), Var(18, kTypeWord), NewOpConstTyped(0x8000, kTypeWord)),
        Rec(kBitOr, NewOpW(), NewOpW(), NewOpAddr8(kPseudo4), 30),
        Rec(kNotBitTest, ZeroFlag(), NewOpLabel(12), NewOpLabel(13))},
       {}},
      {"a temporary, not a variable",
       {Rec(kBitAnd, NewOpWTyped(kTypeWord), NewOpDynTyped(1, kTypeWord), NewOpConstTyped(0x8000, kTypeWord)),
        Rec(kBitOr, NewOpW(), NewOpW(), NewOpAddr8(kPseudo4)),
        Rec(kNotBitTest, ZeroFlag(), NewOpLabel(12), NewOpLabel(13))},
       {}},
      {"the low byte of a word's AND compared alone",
       {Rec(kBitAnd, NewOpWTyped(kTypeWord), Var(18, kTypeWord), NewOpConstTyped(0x8000, kTypeWord)),
        Rec(kNotEqual, NewOpW(), NewOpW(), NewOpConst8(0)),
        Rec(kBitTest, NewOpNone(), NewOpLabel(13), NewOpLabel(14))},
       {}},
  };
  // The last four cases stay as they are: 0x8001 is no power of two, label 30 would vanish with
  // its record, a temporary is not a kOpVar operand, and a one-byte compare of W does not match
  // the two-byte AND.
  for (const Case& c : cases) Check(ShortenBitConditions, c);
}

// Shifting in place is right only if nobody reads the temporary afterwards. In the first case the
// final MOVE overwrites both of its bytes, so the old value is dead. A write of byte 1 alone does
// not count, since byte 2 is still read. With the result stored elsewhere, the shift would destroy
// a variable that has to keep its value.
TEST(ShiftInPlace, AShiftStoredBackThroughALogicOperationShiftsTheVariable) {
  const OPERAND crc = Var(18, kTypeWord), temp = NewOpDynTyped(1, kTypeWord);
  const Case cases[] = {
      {"crc = (crc << 1) ^ 0x1021",
       {Rec(kShl, temp, crc, NewOpConst8(1)), Rec(kXor, crc, temp, NewOpConstTyped(0x1021, kTypeWord)),
        Rec(kMove, temp, NewOpConstTyped(5, kTypeWord))},
       {Rec(kShl, crc, crc, NewOpConst8(1)), Rec(kXor, crc, crc, NewOpConstTyped(0x1021, kTypeWord)),
        Rec(kMove, temp, NewOpConstTyped(5, kTypeWord))}},
      {"the temporary read again later",
       {Rec(kShl, temp, crc, NewOpConst8(1)), Rec(kXor, crc, temp, NewOpConstTyped(0x1021, kTypeWord)),
        Rec(kMove, Var(20, kTypeWord), temp)},
       {}},
      {"a byte of the temporary written, the other still read",
       {Rec(kShl, temp, crc, NewOpConst8(1)), Rec(kBitOr, crc, NewOpConstTyped(1, kTypeWord), temp),
        Rec(kMove, NewOpDyn8(1), NewOpConst8(0)), Rec(kMove, Var(20, kTypeByte), NewOpDyn8(2))},
       {}},
      {"the result stored elsewhere",
       {Rec(kShr, temp, crc, NewOpConst8(1)), Rec(kXor, Var(20, kTypeWord), temp, NewOpConstTyped(3, kTypeWord))},
       {}},
      {"a variable operand, not a constant",
       {Rec(kShl, temp, crc, NewOpConst8(1)), Rec(kXor, crc, temp, Var(20, kTypeWord))},
       {}},
  };
  for (const Case& c : cases) Check(ShiftInPlace, c);
}

// for (b = 0; b < N; b++) x++; with b Var(19), x Var(20); labels 5 (test), 6 (body), 8 (step),
// 7 (exit).
std::vector<CODE_RECORD> CountedLoop(uint32_t start, uint32_t bound) {
  // BitTest goes to Src2 when the condition holds and to Src1 when it does not, so label 6 is the
  // body and 7 the exit.
  return {Rec(kMove, Var(19, kTypeByte), NewOpConst8(start)),
          Nop(5),
          Rec(kLess, NewOpW(), Var(19, kTypeByte), NewOpConst8(bound)),
          Rec(kBitTest, NewOpNone(), NewOpLabel(7), NewOpLabel(6)),
          Nop(6),
          Rec(kInc, Var(20, kTypeByte), Var(20, kTypeByte), NewOpConst8(1)),
          Nop(8),
          Rec(kInc, Var(19, kTypeByte), Var(19, kTypeByte), NewOpConst8(1)),
          Rec(kGoto, NewOpLabel(5)),
          Nop(7)};
}

// In the counted loop the head is record 2, the conditional jump 4 and the jump back 9. Records 5
// to 8 move ahead of 2 to 4 and the jump back is dropped, leaving 9 of 10 records. Start 0 passes
// 0 < 8, so the body is entered directly; start 9 fails, so a GOTO to the test is put in front.
TEST(TestLoopsAtTheBottom, TheTestMovesBehindTheBodyAndTheJumpBackGoes) {
  const std::vector<CODE_RECORD> body_first = {
      Rec(kMove, Var(19, kTypeByte), NewOpConst8(0)),
      Nop(6),
      Rec(kInc, Var(20, kTypeByte), Var(20, kTypeByte), NewOpConst8(1)),
      Nop(8),
      Rec(kInc, Var(19, kTypeByte), Var(19, kTypeByte), NewOpConst8(1)),
      Nop(5),
      Rec(kLess, NewOpW(), Var(19, kTypeByte), NewOpConst8(8)),
      Rec(kBitTest, NewOpNone(), NewOpLabel(7), NewOpLabel(6)),
      Nop(7)};
  std::vector<CODE_RECORD> test_first = body_first;
  test_first[0].Src1 = NewOpConst8(9);
  test_first.insert(test_first.begin() + 1, Rec(kGoto, NewOpLabel(5)));
  std::vector<CODE_RECORD> with_call = CountedLoop(0, 8);
  // Lands between the head and the comparison; a call is not among the operations allowed in a
  // test that moves.
  with_call.insert(with_call.begin() + 2, Rec(kFunction, NewOpConst16(300)));
  std::vector<CODE_RECORD> labelled_jump = CountedLoop(0, 8);
  // The jump back is the record the rewrite removes, so a label on it would leave other jumps
  // without a target.
  labelled_jump[8].Label = 40;
  // The closing Nop matters: the scan stops before the last record, so without it the GOTO would
  // not be examined at all.
  std::vector<CODE_RECORD> forever = {Nop(16), Rec(kGoto, NewOpLabel(16)), Nop(17)};
  const Case cases[] = {
      {"a counter that starts inside the range enters the body", CountedLoop(0, 8), body_first},
      {"a counter that starts outside it jumps to the test", CountedLoop(9, 8), test_first},
      {"a call in the test", with_call, {}},
      {"a jump to the jump back", labelled_jump, {}},
      {"no test", forever, {}},
  };
  for (const Case& c : cases) Check(TestLoopsAtTheBottom, c);
}

TEST(TestLoopsAtTheBottom, NestedLoopsAreBothTurned) {
  // for (k = 0; k < 4; k++) for (b = 0; b < 8; b++) x++;
  std::vector<CODE_RECORD> code = Code({
      Rec(kMove, Var(21, kTypeByte), NewOpConst8(0)), Nop(1),
      Rec(kLess, NewOpW(), Var(21, kTypeByte), NewOpConst8(4)),
      Rec(kBitTest, NewOpNone(), NewOpLabel(3), NewOpLabel(2)), Nop(2),
      Rec(kMove, Var(19, kTypeByte), NewOpConst8(0)), Nop(5),
      Rec(kLess, NewOpW(), Var(19, kTypeByte), NewOpConst8(8)),
      Rec(kBitTest, NewOpNone(), NewOpLabel(7), NewOpLabel(6)), Nop(6),
      Rec(kInc, Var(20, kTypeByte), Var(20, kTypeByte), NewOpConst8(1)), Nop(8),
      Rec(kInc, Var(19, kTypeByte), Var(19, kTypeByte), NewOpConst8(1)), Rec(kGoto, NewOpLabel(5)), Nop(7),
      Nop(4), Rec(kInc, Var(21, kTypeByte), Var(21, kTypeByte), NewOpConst8(1)), Rec(kGoto, NewOpLabel(1)),
      Nop(3)});
  // The inner jump back comes first in the scan. Turning that loop shifts the records behind it,
  // so the labels are indexed again before the outer loop is matched.
  TestLoopsAtTheBottom(code);
  int jumps = 0, tests = 0;
  for (size_t i = 1; i < code.size(); ++i) {
    if (code[i].Op == kGoto) ++jumps;
    if (code[i].Op == kBitTest) {
      ++tests;
      // When the condition fails, control should simply fall out of the loop, so the record behind
      // the test must carry the false target.
      EXPECT_EQ(code[i + 1].Label, code[i].Src1.Value) << "the exit follows the test";
    }
  }
  // Both counters start at 0, inside their bounds, so neither loop needs a GOTO on entry.
  EXPECT_EQ(jumps, 0);
  EXPECT_EQ(tests, 2);
  // 19 records and the unused element 0 make 20; each loop loses its jump back.
  EXPECT_EQ(code.size(), 20u - 2u);
}

}  // namespace
}  // namespace jx::ir
