// The float multiply and divide routines, instruction by instruction.
#include "compiler/builtins/float/jx_float_body.h"
#include "compiler/builtins/float/jx_float_routines.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;

namespace {

using B = FloatBody;

// Exponent of a product into E (ea + eb - 127), or ZERO when an operand is 0 or the sum is
// out of 1..255.
void ProductExponent(FloatBody& b, uint16_t p1, uint16_t p2, const OPERAND& e, uint16_t zero) {
  const uint16_t carry = b.NewLabel(), done = b.NewLabel();
  b.I(op::MOVF_W, B::Param(p1, 0));
  b.IfZeroGoto(zero);
  b.I(op::MOVWF, e);
  b.I(op::MOVF_W, B::Param(p2, 0));
  b.IfZeroGoto(zero);
  b.I(op::ADDWF_F, e);
  b.IfCarryGoto(carry);
  b.Literal(op::MOVLW, 0x7F);
  b.I(op::SUBWF_F, e);
  b.IfNoCarryGoto(zero);
  b.IfZeroGoto(zero);
  b.Goto(done);
  // ea + eb >= 256: adding 129 takes 127 away modulo 256; a second carry is an overflow.
  b.Place(carry);
  b.Literal(op::MOVLW, 0x81);
  b.I(op::ADDWF_F, e);
  b.IfCarryGoto(zero);
  b.Place(done);
}

// Bit 7 of 0x1002 := the sign of a x b or a / b (bit 7 of P1.1 xor P2.1, held in work byte W).
void ApplyProductSign(FloatBody& b, uint16_t p1, uint16_t p2, const OPERAND& work,
                      uint16_t end) {
  const uint16_t clear = b.NewLabel();
  b.Move(work, B::Param(p1, 1));
  b.I(op::MOVF_W, B::Param(p2, 1));
  b.I(op::XORWF_F, work);
  b.IfBitClearGoto(work, 7, clear);
  b.Bit(op::BSF, B::Result(1), 7);
  b.Goto(end);
  b.Place(clear);
  b.Bit(op::BCF, B::Result(1), 7);
  b.Goto(end);
}

void WriteZero(FloatBody& b, uint16_t zero) {
  b.Place(zero);
  for (uint16_t k = 0; k < 4; ++k) b.I(op::CLRF, B::Result(k));
}

// One partial product P1.I x P2.J (W holds P1.I unless RELOAD is false).
void Multiply(FloatBody& b, uint16_t p1, uint16_t i, uint16_t p2, uint16_t j, bool reload = true) {
  if (reload) b.I(op::MOVF_W, B::Param(p1, i));
  b.I(op::MULWF, B::Param(p2, j));
}

// PRODL + LOW, PRODH + HIGH with the carry; then the carry through each of CARRIES.
void AddProduct(FloatBody& b, const OPERAND& low, const OPERAND& high,
                std::initializer_list<OPERAND> carries) {
  b.I(op::MOVF_W, B::Reg(b.Core().product_low));
  b.I(op::ADDWF_F, low);
  b.I(op::MOVF_W, B::Reg(b.Core().product_high));
  b.I(op::ADDWFC_F, high);
  if (carries.size() == 0) return;
  b.Literal(op::MOVLW, 0);
  for (const OPERAND& r : carries) b.I(op::ADDWFC_F, r);
}

// The trial subtraction of b's mantissa from the remainder R3..R0, byte by byte from the low
// end, each borrow taken from the higher bytes at once. FAIL[k] is where a borrow out of R3
// goes after byte k's subtraction (0: undo nothing yet).
struct Remainder {
  uint8_t r0, r1, r2, r3;
  OPERAND R(int k) const { return B::Temp(k == 0 ? r0 : k == 1 ? r1 : k == 2 ? r2 : r3); }
};

// Subtracts 1 from R(FROM) up to R3 while it borrows; falls through when R3 borrows, jumps to
// OK when a byte does not.
void PropagateBorrow(FloatBody& b, const Remainder& r, int from, uint16_t ok) {
  b.Literal(op::MOVLW, 1);
  for (int k = from; k <= 3; ++k) {
    b.I(op::SUBWF_F, r.R(k));
    b.IfCarryGoto(ok);
  }
}

// W := byte K of b's mantissa (with the leading one for the top byte).
void LoadDivisorByte(FloatBody& b, uint16_t p2, int k) {
  b.I(op::MOVF_W, B::Param(p2, static_cast<uint16_t>(3 - k)));
  if (k == 2) b.Literal(op::IORLW, 0x80);
}

// R - B without undoing: R < B jumps to LESS, R >= B to NOT_LESS.
void TrialSubtraction(FloatBody& b, const Remainder& r, uint16_t p2, uint16_t less,
                      uint16_t not_less) {
  for (int k = 0; k < 3; ++k) {
    const uint16_t next = k < 2 ? b.NewLabel() : not_less;
    LoadDivisorByte(b, p2, k);
    b.I(op::SUBWF_F, r.R(k));
    b.IfCarryGoto(next);
    PropagateBorrow(b, r, k + 1, next);
    b.Goto(less);
    if (k < 2) b.Place(next);
  }
}

}  // namespace

// The hardware multiplier: the 24 x 24 product from the low partial products up, its top 40
// bits in 0x1002, 0x1003, 0x1004, L1, L2 (the low byte of P1.3 x P2.3 carries nothing and is
// dropped). A product below 2 is shifted one place left; the result is rounded half up on the
// first bit below the mantissa. An exponent of 255 with a product of 2 or more wraps to 0.
void WriteFloatMultiply(FloatBody& b, uint16_t p1, uint16_t p2, bool) {
  const OPERAND s = B::Temp(b.Scratch()), l1 = B::Temp(b.Scratch()), l2 = B::Temp(b.Scratch());
  const uint16_t zero = b.NewLabel(), round = b.NewLabel(), sign = b.NewLabel();
  const uint16_t end = b.NewLabel();
  const OPERAND r1 = B::Result(1), r2 = B::Result(2), r3 = B::Result(3);
  const OPERAND prodl = B::Reg(b.Core().product_low), prodh = B::Reg(b.Core().product_high);

  ProductExponent(b, p1, p2, B::Result(0), zero);
  b.Move(s, B::Param(p1, 1));
  b.I(op::MOVF_W, B::Param(p2, 1));
  b.I(op::XORWF_F, s);
  b.Bit(op::BSF, B::Param(p1, 1), 7);
  b.Bit(op::BSF, B::Param(p2, 1), 7);

  Multiply(b, p1, 3, p2, 3);
  b.Move(l2, prodh);
  Multiply(b, p1, 2, p2, 2);
  b.Move(r3, prodh);
  b.Move(l1, prodl);
  Multiply(b, p1, 2, p2, 3, false);
  AddProduct(b, l2, l1, {r3});
  Multiply(b, p1, 3, p2, 2);
  b.I(op::MOVF_W, prodl);
  b.I(op::ADDWF_F, l2);
  b.I(op::MOVF_W, prodh);
  b.I(op::ADDWFC_F, l1);
  b.Literal(op::MOVLW, 0);
  b.I(op::CLRF, r2);
  b.I(op::ADDWFC_F, r3);
  b.I(op::ADDWFC_F, r2);
  Multiply(b, p1, 1, p2, 3);
  AddProduct(b, l1, r3, {r2});
  Multiply(b, p1, 1, p2, 2);
  b.I(op::MOVF_W, prodl);
  b.I(op::ADDWF_F, r3);
  b.I(op::MOVF_W, prodh);
  b.I(op::ADDWFC_F, r2);
  b.Literal(op::MOVLW, 0);
  b.I(op::CLRF, r1);
  b.I(op::ADDWFC_F, r1);
  Multiply(b, p1, 3, p2, 1);
  AddProduct(b, l1, r3, {r2, r1});
  Multiply(b, p1, 2, p2, 1);
  AddProduct(b, r3, r2, {r1});
  Multiply(b, p1, 1, p2, 1);
  AddProduct(b, r2, r1, {});

  b.I(op::INCF_F, B::Result(0));
  b.IfBitSetGoto(r1, 7, round);
  for (const OPERAND& r : {l1, r3, r2, r1}) b.I(op::RLCF_F, r);
  b.I(op::DECF_F, B::Result(0));

  b.Place(round);
  b.Literal(op::MOVLW, 0);
  b.IfBitClearGoto(l1, 7, sign);
  b.I(op::INCF_F, r3);
  b.I(op::ADDWFC_F, r2);
  b.I(op::ADDWFC_F, r1);
  for (const OPERAND& r : {r3, r2, r1}) {
    b.I(op::MOVF_W, r);
    b.IfNotZeroGoto(sign);
  }
  b.I(op::INCF_F, B::Result(0));

  b.Place(sign);
  b.Bit(op::BTFSC, s, 7);
  b.Bit(op::BSF, r1, 7);
  b.Bit(op::BTFSS, s, 7);
  b.Bit(op::BCF, r1, 7);
  b.Goto(end);
  WriteZero(b, zero);
  b.Place(end);
  b.End();
}

// Shift and add over the 48-bit register 0x1002:0x1003:0x1004:Q2:Q1:Q0: 24 passes, each
// adding b's mantissa to the top half when the low bit of a's is set and shifting the whole
// register right. The product is exact before rounding; an exponent that passes 255 gives 0.
void WriteFloatShiftAddMultiply(FloatBody& b, uint16_t p1, uint16_t p2, bool) {
  const OPERAND e = B::Temp(b.Scratch()), c7 = B::Temp(b.Scratch());
  const OPERAND q2 = B::Temp(b.Scratch()), q1 = B::Temp(b.Scratch()), q0 = B::Temp(b.Scratch());
  const uint16_t zero = b.NewLabel(), pass = b.NewLabel(), shift = b.NewLabel();
  const uint16_t add2 = b.NewLabel(), add1 = b.NewLabel(), round = b.NewLabel();
  const uint16_t sign = b.NewLabel(), end = b.NewLabel();
  const OPERAND r1 = B::Result(1), r2 = B::Result(2), r3 = B::Result(3);

  ProductExponent(b, p1, p2, e, zero);
  b.Move(B::Result(0), e);
  for (const OPERAND& r : {r1, r2, r3}) b.I(op::CLRF, r);
  b.Move(q2, B::Param(p1, 1));
  b.Bit(op::BSF, q2, 7);
  b.Move(q1, B::Param(p1, 2));
  b.Move(q0, B::Param(p1, 3));
  b.Literal(op::MOVLW, 24);
  b.I(op::MOVWF, e);

  b.Place(pass);
  b.I(op::CLRF, c7);
  b.IfBitClearGoto(q0, 0, shift);
  b.I(op::MOVF_W, B::Param(p2, 3));
  b.I(op::ADDWF_F, r3);
  b.IfNoCarryGoto(add2);
  b.I(op::INCF_F, r2);
  b.IfNotZeroGoto(add2);
  b.I(op::INCF_F, r1);
  b.Bit(op::BTFSC, b.Status(), b.Core().zero_bit);
  b.Bit(op::BSF, c7, 7);
  b.Place(add2);
  b.I(op::MOVF_W, B::Param(p2, 2));
  b.I(op::ADDWF_F, r2);
  b.IfNoCarryGoto(add1);
  b.I(op::INCF_F, r1);
  b.Bit(op::BTFSC, b.Status(), b.Core().zero_bit);
  b.Bit(op::BSF, c7, 7);
  // P1.2 (already copied to Q1) holds b's top byte with its leading one.
  b.Place(add1);
  b.Move(B::Param(p1, 2), B::Param(p2, 1));
  b.Bit(op::BSF, B::Param(p1, 2), 7);
  b.I(op::MOVF_W, B::Param(p1, 2));
  b.I(op::ADDWF_F, r1);
  b.Bit(op::BTFSC, b.Status(), b.Core().carry_bit);
  b.Bit(op::BSF, c7, 7);

  b.Place(shift);
  b.I(op::RLCF_F, c7);
  for (const OPERAND& r : {r1, r2, r3, q2, q1, q0}) b.I(op::RRCF_F, r);
  b.ClearCarry();
  b.I(op::DECFSZ_F, e);
  b.Goto(pass);

  b.Literal(op::MOVLW, 1);
  b.I(op::ADDWF_F, B::Result(0));
  b.IfCarryGoto(zero);
  b.IfBitSetGoto(r1, 7, round);
  for (const OPERAND& r : {q2, r3, r2, r1}) b.I(op::RLCF_F, r);
  b.I(op::DECF_F, B::Result(0));
  b.IfZeroGoto(zero);

  b.Place(round);
  b.IfBitClearGoto(q2, 7, sign);
  for (const OPERAND& r : {r3, r2, r1}) {
    b.I(op::INCF_F, r);
    b.IfNotZeroGoto(sign);
  }
  for (const OPERAND& r : {r1, r2, r3}) b.I(op::RRCF_F, r);
  b.I(op::INCF_F, B::Result(0));
  b.IfZeroGoto(zero);

  b.Place(sign);
  ApplyProductSign(b, p1, p2, c7, end);
  WriteZero(b, zero);
  b.Place(end);
  b.End();
}

// Restoring division of the mantissas: 25 quotient bits (A >= B gives a leading bit in Q4 bit
// 0 and one bit more) and one further bit for rounding. When A >= B the quotient is rounded up
// if either of the two bits below it is 1; when A < B, if the first bit below it is 1.
void WriteFloatDivide(FloatBody& b, uint16_t p1, uint16_t p2, bool) {
  const OPERAND e = B::Temp(b.Scratch());
  Remainder r{b.Scratch(), b.Scratch(), b.Scratch(), b.Scratch()};
  const OPERAND q4 = B::Temp(b.Scratch());
  const uint16_t zero = b.NewLabel(), borrow = b.NewLabel(), start = b.NewLabel();
  const uint16_t trial = b.NewLabel(), t2 = b.NewLabel(), t3 = b.NewLabel();
  const uint16_t undo0 = b.NewLabel(), one = b.NewLabel(), next = b.NewLabel();
  const uint16_t shift = b.NewLabel(), finish = b.NewLabel(), less = b.NewLabel();
  const uint16_t rnd = b.NewLabel(), up = b.NewLabel(), sign = b.NewLabel(), end = b.NewLabel();
  const OPERAND r1 = B::Result(1), r2 = B::Result(2), r3 = B::Result(3);

  // ea - eb + 127, or ZERO outside 1..255.
  b.I(op::MOVF_W, B::Param(p1, 0));
  b.IfZeroGoto(zero);
  b.I(op::MOVWF, e);
  b.I(op::MOVF_W, B::Param(p2, 0));
  b.IfZeroGoto(zero);
  b.I(op::SUBWF_F, e);
  b.IfNoCarryGoto(borrow);
  b.Literal(op::MOVLW, 0x7F);
  b.I(op::ADDWF_F, e);
  b.IfCarryGoto(zero);
  b.Goto(start);
  b.Place(borrow);
  b.Literal(op::MOVLW, 0x81);
  b.I(op::SUBWF_F, e);
  b.IfNoCarryGoto(zero);
  b.IfZeroGoto(zero);

  b.Place(start);
  b.Move(B::Result(0), e);
  for (const OPERAND& x : {r1, r2, r3, r.R(3)}) b.I(op::CLRF, x);
  b.Move(r.R(2), B::Param(p1, 1));
  b.Bit(op::BSF, r.R(2), 7);
  b.Move(r.R(1), B::Param(p1, 2));
  b.Move(r.R(0), B::Param(p1, 3));
  b.Literal(op::MOVLW, 25);
  b.I(op::MOVWF, e);

  // R >= B: R -= B and a quotient bit 1; otherwise R is restored and the bit is 0.
  b.Place(trial);
  LoadDivisorByte(b, p2, 0);
  b.I(op::SUBWF_F, r.R(0));
  b.IfCarryGoto(t2);
  PropagateBorrow(b, r, 1, t2);
  for (int k = 3; k >= 1; --k) b.I(op::INCF_F, r.R(k));
  LoadDivisorByte(b, p2, 0);
  b.I(op::ADDWF_F, r.R(0));
  b.Goto(next);

  b.Place(t2);
  LoadDivisorByte(b, p2, 1);
  b.I(op::SUBWF_F, r.R(1));
  b.IfCarryGoto(t3);
  PropagateBorrow(b, r, 2, t3);
  b.I(op::INCF_F, r.R(3));
  b.I(op::INCF_F, r.R(2));
  LoadDivisorByte(b, p2, 1);
  b.I(op::ADDWF_F, r.R(1));
  b.Place(undo0);
  LoadDivisorByte(b, p2, 0);
  b.I(op::ADDWF_F, r.R(0));
  b.IfNoCarryGoto(next);
  b.I(op::INCF_F, r.R(1));
  b.IfNotZeroGoto(next);
  b.I(op::INCF_F, r.R(2));
  b.IfNotZeroGoto(next);
  b.I(op::INCF_F, r.R(3));
  b.Goto(next);

  b.Place(t3);
  LoadDivisorByte(b, p2, 2);
  b.I(op::SUBWF_F, r.R(2));
  b.IfCarryGoto(one);
  PropagateBorrow(b, r, 3, one);
  b.I(op::INCF_F, r.R(3));
  LoadDivisorByte(b, p2, 2);
  b.I(op::ADDWF_F, r.R(2));
  LoadDivisorByte(b, p2, 1);
  b.I(op::ADDWF_F, r.R(1));
  b.IfNoCarryGoto(undo0);
  b.I(op::INCF_F, r.R(2));
  b.Bit(op::BTFSC, b.Status(), b.Core().zero_bit);
  b.I(op::INCF_F, r.R(3));
  b.Goto(undo0);

  b.Place(one);
  b.Bit(op::BSF, r3, 0);

  // 25 passes, 24 shifts: the first quotient bit ends in Q4 bit 0.
  b.Place(next);
  b.I(op::DECFSZ_F, e);
  b.Goto(shift);
  b.Goto(finish);
  b.Place(shift);
  b.ClearCarry();
  for (int k = 0; k <= 3; ++k) b.I(op::RLCF_F, r.R(k));
  b.ClearCarry();
  for (const OPERAND& x : {r3, r2, r1, q4}) b.I(op::RLCF_F, x);
  b.Goto(trial);

  b.Place(finish);
  b.IfBitClearGoto(q4, 0, less);
  b.ClearCarry();
  for (const OPERAND& x : {r1, r2, r3, q4}) b.I(op::RRCF_F, x);
  b.Goto(rnd);
  b.Place(less);
  b.I(op::DECF_F, B::Result(0));
  b.IfZeroGoto(zero);

  // The 25th bit (A >= B) rounds up at once; otherwise the next quotient bit decides.
  b.Place(rnd);
  b.IfBitSetGoto(q4, 7, up);
  b.ClearCarry();
  for (int k = 0; k <= 3; ++k) b.I(op::RLCF_F, r.R(k));
  TrialSubtraction(b, r, p2, sign, up);

  b.Place(up);
  for (const OPERAND& x : {r3, r2, r1}) {
    b.I(op::INCF_F, x);
    b.IfNotZeroGoto(sign);
  }
  b.I(op::INCF_F, B::Result(0));
  b.IfZeroGoto(zero);
  for (const OPERAND& x : {r1, r2, r3}) b.I(op::RRCF_F, x);

  b.Place(sign);
  ApplyProductSign(b, p1, p2, e, end);
  WriteZero(b, zero);
  b.Place(end);
  b.End();
}

}  // namespace jx::builtins
