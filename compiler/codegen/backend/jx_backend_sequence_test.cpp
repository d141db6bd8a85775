// The instruction sequences the back end chooses for typical records (access-bank variables,
// default optimisation level).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/codegen/backend/jx_backend_test_harness.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen::test {
namespace {

using namespace ir;

// Marks an operand the test does not compare, such as a GOTO target and its second word, so that
// no case depends on label numbers.
constexpr uint16_t kAny = 0xFFFF;
// A bit address is byte address * 8 + bit number. STATUS of the PIC18 lies at 0xFD8, so its carry
// (bit 0) is 0xFD8 * 8 = 0x7EC0 and its zero flag (bit 2) is 0x7EC2.
constexpr uint16_t kC = 0x7EC0, kZ = 0x7EC2;
constexpr uint16_t X = 0x20, Y = 0x30, S0 = 0x000, S3 = 0x003;

struct Word {
  uint8_t id;
  uint16_t operand;
};

struct Case {
  const char* name;
  std::function<void(BackendHarness&)> build;  // records of line 2 (and after)
  std::vector<Word> expected;                  // machine records of line 2
};

std::string Show(const MachineEmitter& e, uint16_t line) {
  std::string s;
  for (uint16_t i = 1; i <= e.Count(); ++i)
    if (e.Record(i).Line == line)
      s += std::to_string(e.Record(i).InstrId) + ":" + std::to_string(e.Record(i).Operand) + " ";
  return s;
}

OPERAND Bx(uint16_t t = kTypeByte) { return NewOpAddrTyped(X, t); }
OPERAND By(uint16_t t = kTypeByte) { return NewOpAddrTyped(Y, t); }

// The true label is placed straight after the test, so one jump is enough, taken when the
// comparison fails. For x < 5, SUBLW 4 computes 4 - x and leaves carry set for x = 0 to 4, where
// BTFSS skips the GOTO; for 5 < x, SUBLW 5 leaves carry clear from x = 6 on and BTFSC skips it.
void CompareThen(BackendHarness& h, uint8_t op, OPERAND a, OPERAND b) {
  const uint16_t yes = h.NewLabel(), no = h.NewLabel();
  h.Add(op, NewOpNone(), a, b);
  h.Add(kBitTest, NewOpNone(), NewOpLabel(no), NewOpLabel(yes), true);
  h.Place(yes);
  h.Add(kInc, By(), NewOpNone(), NewOpConst8(1));
  h.Place(no);
}

// The signed compare flips bit 7 of both bytes, so that -1 (0xFF) becomes 0x7F, 1 becomes 0x81 and
// an unsigned subtraction orders them. Rotations pull stale carry bits in at the top, which the
// mask removes: 0x1F keeps the five real bits after three of them. The word decrement tests the
// low byte before changing it, because the high byte drops only when the low one is zero.
const Case kCases[] = {
    {"constant added in place", [](BackendHarness& h) { h.Add(kAdd, Bx(), Bx(), NewOpConst8(5)); },
     {{op::MOVLW, 5}, {op::ADDWF_F, X}}},
    {"x < 5, true target next",
     [](BackendHarness& h) { CompareThen(h, kLess, Bx(), NewOpConst8(5)); },
     {{op::MOVF_W, X}, {op::SUBLW, 4}, {op::BTFSS, kC}, {op::GOTO_LABEL, kAny}, {op::SECOND_WORD, kAny}}},
    {"5 < x, true target next",
     [](BackendHarness& h) { CompareThen(h, kLess, NewOpConst8(5), Bx()); },
     {{op::MOVF_W, X}, {op::SUBLW, 5}, {op::BTFSC, kC}, {op::GOTO_LABEL, kAny}, {op::SECOND_WORD, kAny}}},
    {"x == 255", [](BackendHarness& h) { CompareThen(h, kEqual, Bx(), NewOpConst8(255)); },
     {{op::INCFSZ_W, X}, {op::GOTO_LABEL, kAny}, {op::SECOND_WORD, kAny}}},
    {"x == 1", [](BackendHarness& h) { CompareThen(h, kEqual, Bx(), NewOpConst8(1)); },
     {{op::DECFSZ_W, X}, {op::GOTO_LABEL, kAny}, {op::SECOND_WORD, kAny}}},
    {"x == 0", [](BackendHarness& h) { CompareThen(h, kEqual, Bx(), NewOpConst8(0)); },
     {{op::MOVF_F, X}, {op::BTFSS, kZ}, {op::GOTO_LABEL, kAny}, {op::SECOND_WORD, kAny}}},
    {"unsigned x < 0 only jumps",
     [](BackendHarness& h) { CompareThen(h, kLess, Bx(), NewOpConst8(0)); },
     {{op::GOTO_LABEL, kAny}, {op::SECOND_WORD, kAny}}},
    {"two signed bytes a < b",
     [](BackendHarness& h) { CompareThen(h, kLessSigned, Bx(kTypeSByte), By(kTypeSByte)); },
     {{op::MOVF_W, X}, {op::XORLW, 0x80}, {op::MOVWF, S0}, {op::MOVF_W, Y}, {op::XORLW, 0x80},
      {op::SUBWF_W, S0}, {op::BTFSC, kC}, {op::GOTO_LABEL, kAny}, {op::SECOND_WORD, kAny}}},
    {"16-bit x < 0x100 decided by the high byte",
     [](BackendHarness& h) { CompareThen(h, kLess, Bx(kTypeWord), NewOpConst16(0x100)); },
     {{op::MOVF_W, X + 1}, {op::SUBLW, 0}, {op::BTFSS, kC}, {op::GOTO_LABEL, kAny},
      {op::SECOND_WORD, kAny}}},
    {"switch on a byte with cases 1, 2, 3",
     [](BackendHarness& h) {
       // Each XORLW also undoes the one before: W holds x ^ 1, then x ^ 1 ^ 3 = x ^ 2, then x ^ 2
       // ^ 1 = x ^ 3, so it is zero exactly when x equals the case being tested.
       h.Add(kSwitch, NewOpNone(), Bx(), NewOpNone());
       for (uint32_t k : {1u, 2u, 3u})
         h.Add(kCase, NewOpConst8(k), NewOpLabel(h.NewLabel()), NewOpNone(), true);
     },
     {{op::MOVF_W, X}, {op::XORLW, 1}, {op::BTFSC, kZ}, {op::GOTO_LABEL, kAny},
      {op::SECOND_WORD, kAny}, {op::XORLW, 3}, {op::BTFSC, kZ}, {op::GOTO_LABEL, kAny},
      {op::SECOND_WORD, kAny}, {op::XORLW, 1}, {op::BTFSC, kZ}, {op::GOTO_LABEL, kAny},
      {op::SECOND_WORD, kAny}}},
    {"single-bit AND and OR in place",
     [](BackendHarness& h) {
       // 0xF7 clears bit 3 alone and 0x10 below sets bit 4 alone, hence BCF 0x103 and BSF 0x104
       // for X = 0x20.
       h.Add(kBitAnd, Bx(), Bx(), NewOpConst8(0xF7));
       h.Add(kBitOr, Bx(), Bx(), NewOpConst8(0x10), true);
       // AND with 0xFF changes nothing, so no record is expected for it.
       h.Add(kBitAnd, Bx(), Bx(), NewOpConst8(0xFF), true);
       h.Add(kXor, Bx(), Bx(), NewOpConst8(0x01), true);
     },
     {{op::BCF, X * 8 + 3}, {op::BSF, X * 8 + 4}, {op::MOVLW, 1}, {op::XORWF_F, X}}},
    {"byte shifted left by 1", [](BackendHarness& h) { h.Add(kShl, Bx(), Bx(), NewOpConst8(1)); },
     {{op::BCF, kC}, {op::RLCF_F, X}}},
    {"byte shifted right by 3 in place",
     [](BackendHarness& h) { h.Add(kShr, Bx(), Bx(), NewOpConst8(3)); },
     {{op::RRCF_F, X}, {op::RRCF_F, X}, {op::RRCF_F, X}, {op::MOVLW, 0x1F}, {op::ANDWF_F, X}}},
    {"byte shifted right by 5 in place",
     [](BackendHarness& h) { h.Add(kShr, Bx(), Bx(), NewOpConst8(5)); },
     {{op::SWAPF_F, X}, {op::RRCF_F, X}, {op::MOVLW, 0x07}, {op::ANDWF_F, X}}},
    {"byte shifted left by 7 into another byte",
     [](BackendHarness& h) { h.Add(kShl, By(), Bx(), NewOpConst8(7)); },
     {{op::CLRF, Y}, {op::BTFSC, X * 8}, {op::BSF, Y * 8 + 7}}},
    {"16-bit variable into W", [](BackendHarness& h) {
       // A word in W keeps its low byte in W and its high byte in scratch byte 3. The low byte is
       // loaded last and MOVFF leaves W alone, so the second move finds both.
       h.Add(kMove, NewOpWTyped(kTypeWord), Bx(kTypeWord));
       h.Add(kMove, By(kTypeWord), NewOpWTyped(kTypeWord), NewOpNone(), true);
     },
     {{op::MOVFF, X + 1}, {op::SECOND_WORD, S3}, {op::MOVF_W, X}, {op::MOVWF, Y},
      {op::MOVFF, S3}, {op::SECOND_WORD, Y + 1}}},
    {"signed byte into a signed word",
     [](BackendHarness& h) { h.Add(kMoveSe, By(kTypeSWord), Bx(kTypeSByte)); },
     {{op::CLRF, Y + 1}, {op::MOVFF, X}, {op::SECOND_WORD, Y}, {op::BTFSC, Y * 8 + 7},
      {op::DECF_F, Y + 1}}},
    {"ten minus x in place",
     [](BackendHarness& h) { h.Add(kSub, Bx(), NewOpConst8(10), Bx()); },
     {{op::MOVLW, 10}, {op::BSF, kC}, {op::SUBFWB_F, X}}},
    {"decrement a byte by 3", [](BackendHarness& h) { h.Add(kDec, Bx(), NewOpNone(), NewOpConst8(3)); },
     {{op::MOVLW, 0xFD}, {op::ADDWF_F, X}}},
    {"decrement a word by 1", [](BackendHarness& h) { h.Add(kDec, Bx(kTypeWord), NewOpNone(), NewOpConst8(1)); },
     {{op::MOVF_W, X}, {op::BTFSC, kZ}, {op::DECF_F, X + 1}, {op::DECF_F, X}}},
    {"computed GOTO writes PCLATH before PCL",
     [](BackendHarness& h) { h.Add(kGoto, Bx(kTypeWord), NewOpNone()); },
     {{op::MOVFF, X + 1}, {op::SECOND_WORD, 0xFFA}, {op::MOVF_W, X}, {op::MOVWF, 0xFF9}}},
    {"a constant 1 into a bit", [](BackendHarness& h) {
       OPERAND bit = NewOpAddrTyped(X, kTypeBit);
       // Replaces the byte address by the bit address 0x20 * 8 + 2 = 0x102, which BSF must carry.
       bit.Value = X * 8 + 2;
       bit.BitNo = 0xFE;
       h.Add(kMove, bit, NewOpConstBit(1));
     },
     {{op::BSF, X * 8 + 2}}},
    {"the zero flag into a byte never starts with CLRF",
     [](BackendHarness& h) {
       // CLRF sets the zero flag, so clearing the destination first would destroy the source.
       // MOVLW changes no flag: W starts at 0 and XORLW makes it 1 only when the flag is set.
       OPERAND z = NewOpAddrTyped(kZ, kTypeBit);
       z.BitNo = 0xFE;
       h.Add(kMove, By(), z);
     },
     {{op::MOVLW, 0}, {op::BTFSC, kZ}, {op::XORLW, 1}, {op::MOVWF, Y}}},
};

class Sequences : public ::testing::TestWithParam<Case> {};

TEST_P(Sequences, AreTheExpectedOnes) {
  const Case& c = GetParam();
  BackendHarness h;
  c.build(h);
  ASSERT_TRUE(h.Translate().ok());
  const MachineEmitter& e = h.Emitter();
  std::vector<Word> got;
  for (uint16_t i = 1; i <= e.Count(); ++i)
    if (e.Record(i).Line == 2) got.push_back({e.Record(i).InstrId, e.Record(i).Operand});
  // A differing length fails at once and keeps the loop from indexing past the shorter list.
  bool same = got.size() == c.expected.size();
  for (size_t i = 0; same && i < got.size(); ++i)
    same = got[i].id == c.expected[i].id &&
           (c.expected[i].operand == kAny || got[i].operand == c.expected[i].operand);
  EXPECT_TRUE(same) << c.name << ": " << Show(e, 2);
}

INSTANTIATE_TEST_SUITE_P(Backend, Sequences, ::testing::ValuesIn(kCases));

// From level 9 an in-place XOR with a single-bit constant flips the bit with BTG (below it
// stays MOVLW and XORWF, as the case above shows at the default level); a byte reached through
// a form that steps FSR0 keeps MOVLW and XORWF, so it is read and written once.
TEST(Sequences9, SingleBitXorInPlaceIsOneBtg) {
  BackendHarness h(9);
  // 0x1021 splits into 0x21 for the low byte, two bits and so MOVLW 33 with XORWF, and 0x10 for
  // the high byte, one bit and so BTG at (0x20 + 1) * 8 + 4 = 268.
  h.Add(kXor, Bx(kTypeWord), Bx(kTypeWord), NewOpConst16(0x1021));
  h.Add(kXor, NewOpAddr8(0xFEE), NewOpAddr8(0xFEE), NewOpConst8(0x10), true);
  ASSERT_TRUE(h.Translate().ok());
  EXPECT_EQ(Show(h.Emitter(), 2), std::to_string(op::MOVLW) + ":33 " + std::to_string(op::XORWF_F) + ":32 " +
                                      std::to_string(op::BTG) + ":" + std::to_string((X + 1) * 8 + 4) + " " +
                                      std::to_string(op::MOVLW) + ":16 " + std::to_string(op::XORWF_F) + ":4078 ");
}

}  // namespace
}  // namespace jx::codegen::test
