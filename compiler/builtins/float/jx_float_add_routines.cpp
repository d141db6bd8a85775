// The float add/subtract and compare routines, instruction by instruction.
//
// The add routine shares three blocks among its paths (negate the working mantissa, add an
// operand's mantissa to it, round it); each path sets its own bit of the selector byte F
// before jumping to a block, and the block's end jumps back by those bits.
#include "compiler/builtins/float/jx_float_body.h"
#include "compiler/builtins/float/jx_float_routines.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;

namespace {

using B = FloatBody;

// Selector bits of F.
constexpr uint8_t kNegateA = 0, kNegateB = 1, kNegateEqual = 2;
constexpr uint8_t kAddA = 4, kAddB = 5;
constexpr uint8_t kRoundA = 6, kRoundB = 7;

struct AddState {
  uint8_t f, g, x, d, m2, m1, m0;
  OPERAND F() const { return B::Temp(f); }
  OPERAND G() const { return B::Temp(g); }
  OPERAND X() const { return B::Temp(x); }
  OPERAND D() const { return B::Temp(d); }
  OPERAND M2() const { return B::Temp(m2); }
  OPERAND M1() const { return B::Temp(m1); }
  OPERAND M0() const { return B::Temp(m0); }
  // Entry points of the shared blocks and their return points.
  uint16_t negate, add_mantissa, round, store, zero, end;
  uint16_t negate_back[3], negate_back_equal;  // by kNegateA, kNegateB, kNegateEqual; none
  uint16_t add_back[2], add_back_equal;       // by kAddA, kAddB; none
  uint16_t sign[2], sign_equal;               // where ROUND returns: kRoundA, kRoundB; none
};

// M := the mantissa of parameter P with its leading one.
void LoadMantissa(FloatBody& b, const AddState& s, uint16_t p) {
  b.Move(s.M2(), B::Param(p, 1));
  b.Bit(op::BSF, s.M2(), 7);
  b.Move(s.M1(), B::Param(p, 2));
  b.Move(s.M0(), B::Param(p, 3));
}

// M:G one place right with the carry in at the top.
void ShiftRight(FloatBody& b, const AddState& s) {
  for (const OPERAND& r : {s.M2(), s.M1(), s.M0(), s.G()}) b.I(op::RRCF_F, r);
}

// M:G one place left with a zero in at the bottom.
void ShiftLeft(FloatBody& b, const AddState& s) {
  b.ClearCarry();
  for (const OPERAND& r : {s.G(), s.M0(), s.M1(), s.M2()}) b.I(op::RLCF_F, r);
}

// Bit 7 of M2 := bit 7 of X, then STORE.
void ApplySign(FloatBody& b, const AddState& s) {
  const uint16_t clear = b.NewLabel();
  b.IfBitClearGoto(s.X(), 7, clear);
  b.Bit(op::BSF, s.M2(), 7);
  b.Goto(s.store);
  b.Place(clear);
  b.Bit(op::BCF, s.M2(), 7);
  b.Goto(s.store);
}

// One operand's exponent is the larger: the other operand (SMALL) is aligned to it, negated
// when the signs differ and the larger operand's mantissa (LARGE) added. A true subtraction is
// normalized and not rounded; an addition shifts a carry back and rounds.
void WriteUnequalExponents(FloatBody& b, const AddState& s, uint16_t large, uint16_t small,
                           int side) {
  const uint8_t negate_bit = side == 0 ? kNegateA : kNegateB;
  const uint8_t add_bit = side == 0 ? kAddA : kAddB;
  const uint8_t round_bit = side == 0 ? kRoundA : kRoundB;
  const uint16_t align = b.NewLabel(), add = b.NewLabel(), normalize = b.NewLabel();
  const uint16_t same = b.NewLabel(), round = b.NewLabel();

  LoadMantissa(b, s, small);
  // Shifted right D places; G is cleared at every pass, so its bit 7 is the last bit out.
  b.Place(align);
  b.I(op::CLRF, s.G());
  b.ClearCarry();
  ShiftRight(b, s);
  b.I(op::DECFSZ_F, s.D());
  b.Goto(align);

  b.IfBitClearGoto(s.X(), 7, add);
  b.Bit(op::BSF, s.F(), negate_bit);
  b.Goto(s.negate);
  b.Place(s.negate_back[side]);
  b.Bit(op::BCF, s.F(), negate_bit);

  b.Place(add);
  b.Bit(op::BCF, s.D(), 0);
  b.Bit(op::BSF, s.F(), add_bit);
  b.PointAt(large, 3);
  b.Goto(s.add_mantissa);
  b.Place(s.add_back[side]);
  b.Bit(op::BCF, s.F(), add_bit);

  b.IfBitClearGoto(s.X(), 7, same);
  b.Place(normalize);
  b.IfBitSetGoto(s.M2(), 7, s.sign[side]);
  ShiftLeft(b, s);
  b.I(op::DECF_F, B::Result(0));
  b.IfZeroGoto(s.zero);
  b.Goto(normalize);

  b.Place(same);
  b.IfBitClearGoto(s.D(), 0, round);
  ShiftRight(b, s);
  b.I(op::INCF_F, B::Result(0));
  b.IfZeroGoto(s.zero);
  b.Place(round);
  b.Bit(op::BSF, s.F(), round_bit);
  b.Goto(s.round);

  b.Place(s.sign[side]);
  b.Move(s.X(), B::Param(large, 1));
  ApplySign(b, s);
}

// Equal exponents: b's mantissa (less its leading one when the signs differ) negated and a's
// added, so the difference's sign is bit 23; an addition always carries.
void WriteEqualExponents(FloatBody& b, const AddState& s, uint16_t p1, uint16_t p2) {
  const uint16_t add = b.NewLabel(), same = b.NewLabel(), a_not_less = b.NewLabel();
  const uint16_t normalize = b.NewLabel(), round = b.NewLabel();
  LoadMantissa(b, s, p2);
  b.IfBitClearGoto(s.X(), 7, add);
  b.Bit(op::BCF, s.M2(), 7);
  b.Bit(op::BSF, s.F(), kNegateEqual);
  b.Goto(s.negate);
  b.Place(s.negate_back[2]);
  b.Bit(op::BCF, s.F(), kNegateEqual);

  b.Place(add);
  b.I(op::CLRF, s.G());
  b.Bit(op::BCF, s.D(), 0);
  b.PointAt(p1, 3);
  b.Goto(s.add_mantissa);
  b.Place(s.add_back_equal);

  b.IfBitClearGoto(s.X(), 7, same);
  b.Literal(op::MOVLW, 0x80);
  b.I(op::XORWF_F, s.M2());
  b.IfBitClearGoto(s.M2(), 7, a_not_less);
  // a < b: the difference negated, b's sign.
  b.Goto(s.negate);
  b.Place(s.negate_back_equal);
  b.Move(s.X(), B::Param(p2, 1));
  b.Goto(normalize);
  b.Place(a_not_less);
  b.Move(s.X(), B::Param(p1, 1));
  b.I(op::MOVF_W, s.M2());
  b.I(op::IORWF_W, s.M1());
  b.I(op::IORWF_W, s.M0());
  b.IfNotZeroGoto(normalize);
  b.I(op::CLRF, B::Result(0));
  b.Goto(s.store);

  b.Place(same);
  b.Move(s.X(), B::Param(p1, 1));
  b.IfBitClearGoto(s.D(), 0, round);
  ShiftRight(b, s);
  b.I(op::INCF_F, B::Result(0));
  b.IfZeroGoto(s.zero);
  b.Place(round);
  b.Goto(s.round);

  b.Place(normalize);
  b.IfBitSetGoto(s.M2(), 7, s.sign_equal);
  ShiftLeft(b, s);
  b.I(op::DECFSZ_F, B::Result(0));
  b.Goto(normalize);
  b.Goto(s.zero);

  b.Place(s.sign_equal);
  ApplySign(b, s);
}

// The value is parameter P as it stands; the store follows.
void WriteResultOf(FloatBody& b, const AddState& s, uint16_t p) {
  b.Move(B::Result(0), B::Param(p, 0));
  b.Move(s.M2(), B::Param(p, 1));
  b.Move(s.M1(), B::Param(p, 2));
  b.Move(s.M0(), B::Param(p, 3));
}

// M:G := -(M:G) with G cleared first (the rounding bit is dropped).
void WriteNegate(FloatBody& b, const AddState& s) {
  const uint16_t back = b.NewLabel();
  b.Place(s.negate);
  b.I(op::CLRF, s.G());
  for (const OPERAND& r : {s.M0(), s.M1(), s.M2(), s.G()}) b.I(op::COMF_F, r);
  b.I(op::INCF_F, s.G());
  b.IfNotZeroGoto(back);
  b.I(op::INCF_F, s.M0());
  b.IfNotZeroGoto(back);
  b.I(op::INCF_F, s.M1());
  b.IfNotZeroGoto(back);
  b.I(op::INCF_F, s.M2());
  b.Place(back);
  b.IfBitSetGoto(s.F(), kNegateA, s.negate_back[0]);
  b.IfBitSetGoto(s.F(), kNegateB, s.negate_back[1]);
  b.IfBitSetGoto(s.F(), kNegateEqual, s.negate_back[2]);
  b.Goto(s.negate_back_equal);
}

// M += the mantissa (with its leading one) whose last byte the pointer register addresses; the
// carry out of the top goes to D bit 0.
void WriteAddMantissa(FloatBody& b, const AddState& s) {
  const uint16_t m1 = b.NewLabel(), m2 = b.NewLabel(), m3 = b.NewLabel();
  const OPERAND indirect = B::Reg(b.Core().indirect);
  b.Place(s.add_mantissa);
  b.I(op::MOVF_W, indirect);
  b.I(op::ADDWF_F, s.M0());
  b.IfNoCarryGoto(m1);
  b.I(op::INCF_F, s.M1());
  b.IfNotZeroGoto(m1);
  b.I(op::INCF_F, s.M2());
  b.Bit(op::BTFSC, b.Status(), b.Core().zero_bit);
  b.Bit(op::BSF, s.D(), 0);

  b.Place(m1);
  b.PointerDown();
  b.I(op::MOVF_W, indirect);
  b.I(op::ADDWF_F, s.M1());
  b.IfNoCarryGoto(m2);
  b.I(op::INCF_F, s.M2());
  b.Bit(op::BTFSC, b.Status(), b.Core().zero_bit);
  b.Bit(op::BSF, s.D(), 0);

  b.Place(m2);
  b.PointerDown();
  b.I(op::MOVF_W, indirect);
  b.IfBitSetGoto(indirect, 7, m3);
  b.Literal(op::XORLW, 0x80);
  b.Place(m3);
  b.I(op::ADDWF_F, s.M2());
  b.Bit(op::BTFSC, b.Status(), b.Core().carry_bit);
  b.Bit(op::BSF, s.D(), 0);

  b.IfBitSetGoto(s.F(), kAddA, s.add_back[0]);
  b.IfBitSetGoto(s.F(), kAddB, s.add_back[1]);
  b.Goto(s.add_back_equal);
}

// Rounds M half up on G bit 7; a mantissa that overflows becomes 1.0 one exponent up.
void WriteRound(FloatBody& b, const AddState& s) {
  const uint16_t back = b.NewLabel();
  b.Place(s.round);
  b.IfBitClearGoto(s.G(), 7, back);
  b.I(op::INCF_F, s.M0());
  b.IfNotZeroGoto(back);
  b.I(op::INCF_F, s.M1());
  b.IfNotZeroGoto(back);
  b.I(op::INCF_F, s.M2());
  b.IfNotZeroGoto(back);
  b.I(op::RRCF_F, s.M2());
  b.I(op::RRCF_F, s.M1());
  b.I(op::RRCF_F, s.M0());
  b.I(op::INCF_F, B::Result(0));
  b.IfZeroGoto(s.zero);
  b.Place(back);
  b.IfBitSetGoto(s.F(), kRoundA, s.sign[0]);
  b.IfBitSetGoto(s.F(), kRoundB, s.sign[1]);
  b.Goto(s.sign_equal);
}

}  // namespace

// a + b, or a - b when STATUS,DC is set at the first instruction: b's sign is inverted for a
// subtraction, so both are a + b with signs that are equal or differ.
void WriteFloatAdd(FloatBody& b, uint16_t p1, uint16_t p2, bool) {
  AddState s{};
  s.f = b.Scratch();
  s.g = b.Scratch();
  s.x = b.Scratch();
  s.d = b.Scratch();
  s.m2 = b.Scratch();
  s.m1 = b.Scratch();
  s.m0 = b.Scratch();
  for (uint16_t* label : {&s.negate, &s.add_mantissa, &s.round, &s.store, &s.zero, &s.end,
                          &s.negate_back[0], &s.negate_back[1], &s.negate_back[2],
                          &s.negate_back_equal, &s.add_back[0], &s.add_back[1],
                          &s.add_back_equal, &s.sign[0], &s.sign[1], &s.sign_equal})
    *label = b.NewLabel();
  const uint16_t result_a = b.NewLabel(), result_b = b.NewLabel(), equal = b.NewLabel();
  const uint16_t a_larger = b.NewLabel(), b_larger = b.NewLabel();

  b.Literal(op::MOVLW, 0x80);
  b.Bit(op::BTFSC, b.Status(), b.Core().digit_carry_bit);
  b.I(op::XORWF_F, B::Param(p2, 1));
  b.I(op::CLRF, s.F());
  b.I(op::CLRF, s.G());
  b.Move(s.X(), B::Param(p1, 1));
  b.I(op::MOVF_W, B::Param(p2, 1));
  b.I(op::XORWF_F, s.X());

  b.I(op::MOVF_W, B::Param(p1, 0));
  b.IfZeroGoto(result_b);
  b.I(op::MOVWF, s.D());
  b.Move(B::Result(0), s.D());
  b.I(op::MOVF_W, B::Param(p2, 0));
  b.IfZeroGoto(result_a);
  b.I(op::SUBWF_F, s.D());
  b.IfZeroGoto(equal);
  b.IfCarryGoto(a_larger);
  b.Goto(b_larger);

  b.Place(a_larger);
  WriteUnequalExponents(b, s, p1, p2, 0);

  b.Place(b_larger);
  b.Move(s.D(), B::Param(p2, 0));
  b.Move(B::Result(0), s.D());
  b.I(op::MOVF_W, B::Param(p1, 0));
  b.I(op::SUBWF_F, s.D());
  WriteUnequalExponents(b, s, p2, p1, 1);

  b.Place(equal);
  WriteEqualExponents(b, s, p1, p2);

  b.Place(result_b);
  WriteResultOf(b, s, p2);
  b.Goto(s.store);
  b.Place(result_a);
  WriteResultOf(b, s, p1);  // runs on into the store

  b.Place(s.store);
  b.Move(B::Result(1), s.M2());
  b.Move(B::Result(2), s.M1());
  b.Move(B::Result(3), s.M0());
  b.Goto(s.end);

  b.Place(s.zero);
  for (uint16_t k = 0; k < 4; ++k) b.I(op::CLRF, B::Result(k));
  b.Goto(s.end);

  WriteNegate(b, s);
  WriteAddMantissa(b, s);
  WriteRound(b, s);
  b.Place(s.end);
  b.End();
}

// STATUS,C := a < b, STATUS,Z := a == b. An operand with exponent 0 is made four zero bytes
// first (exponent 0 is the value 0, whatever the other bytes hold). Different signs decide at
// once; otherwise the bytes are compared from the exponent down, and for negative values the
// carry is inverted (the larger magnitude is the smaller value).
void WriteFloatCompare(FloatBody& b, uint16_t p1, uint16_t p2, bool) {
  const uint8_t x = b.Scratch(), t = b.Scratch();
  const uint16_t same = b.NewLabel(), end = b.NewLabel(), equal = b.NewLabel();
  for (uint16_t p : {p1, p2}) {
    const uint16_t nonzero = b.NewLabel();
    b.I(op::MOVF_F, B::Param(p, 0));
    b.IfNotZeroGoto(nonzero);
    for (uint16_t k = 1; k < 4; ++k) b.I(op::CLRF, B::Param(p, k));
    b.Place(nonzero);
  }
  b.Move(B::Temp(x), B::Param(p1, 1));
  b.I(op::MOVF_W, B::Param(p2, 1));
  b.I(op::XORWF_F, B::Temp(x));
  b.IfBitClearGoto(B::Temp(x), 7, same);
  b.Bit(op::BCF, b.Status(), b.Core().zero_bit);
  b.ClearCarry();
  b.Bit(op::BTFSC, B::Param(p1, 1), 7);
  b.Bit(op::BSF, b.Status(), b.Core().carry_bit);
  b.Goto(end);

  b.Place(same);
  b.Move(B::Temp(x), B::Param(p1, 1));
  for (uint16_t k = 0; k < 4; ++k) {
    const uint16_t next = k < 3 ? b.NewLabel() : equal;
    b.Move(B::Temp(t), B::Param(p2, k));
    b.I(op::MOVF_W, B::Param(p1, k));
    b.I(op::SUBWF_F, B::Temp(t));
    b.IfZeroGoto(next);
    b.IfBitClearGoto(B::Temp(x), 7, end);
    b.I(op::MOVF_W, b.Status());
    b.Literal(op::XORLW, 0x01);
    b.I(op::MOVWF, b.Status());
    b.Goto(end);
    if (k < 3) b.Place(next);
  }
  b.Place(equal);
  b.ClearCarry();
  b.Place(end);
  b.End();
}

}  // namespace jx::builtins
