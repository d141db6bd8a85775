// The integer/float conversion routines, instruction by instruction.
#include "compiler/builtins/float/jx_float_body.h"
#include "compiler/builtins/float/jx_float_routines.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;

namespace {

using B = FloatBody;

// X := -X over the bytes BYTE(0) (low) .. BYTE(N - 1).
template <typename ByteOf>
void Negate(FloatBody& b, ByteOf byte, int n) {
  for (int k = 0; k < n; ++k) b.I(op::COMF_F, byte(k));
  b.I(op::INCF_F, byte(0));
  for (int k = 1; k < n; ++k) {
    b.Bit(op::BTFSC, b.Status(), b.Core().zero_bit);
    b.I(op::INCF_F, byte(k));
  }
}

}  // namespace

// A 16-bit integer: its magnitude shifted left until the top bit is set, the exponent counted
// down from 142 (a top bit at bit 15). Exact for every input.
void WriteIntToFloat(FloatBody& b, uint16_t p, uint16_t, bool is_signed) {
  const uint16_t a = b.NewLabel(), shift = b.NewLabel(), done = b.NewLabel(), end = b.NewLabel();
  b.Move(B::Result(0), NewOpConst8(0x8E));
  b.Move(B::Result(1), B::Param(p, 1));
  b.Move(B::Result(2), B::Param(p, 0));
  b.Move(B::Result(3), NewOpConst8(0));
  if (is_signed) {
    b.IfBitClearGoto(B::Result(1), 7, a);
    b.I(op::COMF_F, B::Result(1));
    b.I(op::COMF_F, B::Result(2));
    b.I(op::INCF_F, B::Result(2));
    b.IfNotZeroGoto(a);
    b.I(op::INCF_F, B::Result(1));
  }
  // A zero high byte: a whole byte at once.
  b.Place(a);
  b.I(op::MOVF_F, B::Result(1));
  b.IfNotZeroGoto(shift);
  b.Move(B::Result(1), B::Result(2));
  b.Move(B::Result(2), NewOpConst8(0));
  b.Literal(op::MOVLW, 8);
  b.I(op::SUBWF_F, B::Result(0));
  b.I(op::MOVF_F, B::Result(1));
  b.IfNotZeroGoto(shift);
  b.Move(B::Result(0), NewOpConst8(0));
  b.Goto(end);

  b.Place(shift);
  b.ClearCarry();
  b.IfBitSetGoto(B::Result(1), 7, done);
  b.I(op::RLCF_F, B::Result(2));
  b.I(op::RLCF_F, B::Result(1));
  b.I(op::DECF_F, B::Result(0));
  b.Goto(shift);

  // The leading one's place takes the sign: a negative input keeps it set.
  b.Place(done);
  if (is_signed) b.IfBitSetGoto(B::Param(p, 1), 7, end);
  b.Bit(op::BCF, B::Result(1), 7);
  b.Place(end);
  b.End();
}

// A 32-bit integer: a 56-bit register P.0..P.3, 0x1004, 0x1003, 0x1002 shifted left until bit
// 55 is set, the exponent counted down from 182. The bits left behind in P are dropped, so the
// conversion truncates toward zero.
void WriteLongToFloat(FloatBody& b, uint16_t p, uint16_t, bool is_signed) {
  const uint16_t a = b.NewLabel(), shift = b.NewLabel(), done = b.NewLabel(), end = b.NewLabel();
  const uint8_t s = is_signed ? b.Scratch() : 0;
  b.Move(B::Result(0), NewOpConst8(0xB6));
  for (uint16_t k = 3; k >= 1; --k) b.I(op::CLRF, B::Result(k));
  if (is_signed) {
    b.Bit(op::BCF, B::Temp(s), 0);
    b.IfBitClearGoto(B::Param(p, 3), 7, a);
    b.Bit(op::BSF, B::Temp(s), 0);
    for (uint16_t k = 0; k < 4; ++k) b.I(op::COMF_F, B::Param(p, k));
    b.I(op::INCF_F, B::Param(p, 0));
    b.IfNotZeroGoto(a);
    b.I(op::INCF_F, B::Param(p, 1));
    b.IfNotZeroGoto(a);
    b.I(op::INCF_F, B::Param(p, 2));
    b.Bit(op::BTFSC, b.Status(), b.Core().zero_bit);
    b.I(op::INCF_F, B::Param(p, 3));
  }
  b.Place(a);
  b.I(op::MOVF_W, B::Param(p, 0));
  for (uint16_t k = 1; k < 4; ++k) b.I(op::IORWF_W, B::Param(p, k));
  b.IfNotZeroGoto(shift);
  b.Move(B::Result(0), NewOpConst8(0));
  b.Goto(end);

  b.Place(shift);
  b.ClearCarry();
  b.IfBitSetGoto(B::Result(1), 7, done);
  for (uint16_t k = 0; k < 4; ++k) b.I(op::RLCF_F, B::Param(p, k));
  for (uint16_t k = 3; k >= 1; --k) b.I(op::RLCF_F, B::Result(k));
  b.I(op::DECFSZ_F, B::Result(0));
  b.Goto(shift);

  b.Place(done);
  b.Bit(op::BCF, B::Result(1), 7);
  if (is_signed) {
    b.Bit(op::BTFSC, B::Temp(s), 0);
    b.Bit(op::BSF, B::Result(1), 7);
  }
  b.Place(end);
  b.End();
}

// Float to a 16-bit integer: the top 16 mantissa bits shifted right 142 - e places (modulo
// 256), stopping early once nothing is left; negative inputs negated. Truncates toward zero.
void WriteFloatToInt(FloatBody& b, uint16_t p, uint16_t, bool) {
  const uint16_t step = b.NewLabel(), shift = b.NewLabel(), done = b.NewLabel();
  const uint16_t end = b.NewLabel();
  b.Move(B::Result(0), NewOpConst8(0x8E));
  b.I(op::MOVF_W, B::Param(p, 0));
  b.I(op::SUBWF_F, B::Result(0));
  b.Move(B::Result(2), B::Param(p, 1));
  b.Move(B::Result(1), B::Param(p, 2));
  b.Bit(op::BSF, B::Result(2), 7);
  b.I(op::MOVF_F, B::Result(0));
  b.IfZeroGoto(done);

  b.Place(step);
  b.ClearCarry();
  b.I(op::MOVF_F, B::Result(2));
  b.IfNotZeroGoto(shift);
  b.I(op::MOVF_F, B::Result(1));
  b.IfZeroGoto(done);
  b.Place(shift);
  b.I(op::RRCF_F, B::Result(2));
  b.I(op::RRCF_F, B::Result(1));
  b.I(op::DECFSZ_F, B::Result(0));
  b.Goto(step);

  b.Place(done);
  b.IfBitClearGoto(B::Param(p, 1), 7, end);
  Negate(b, [](int k) { return B::Result(static_cast<uint16_t>(k + 1)); }, 2);
  b.Place(end);
  b.End();
}

// Float to a 32-bit integer: the 56-bit register P.1..P.3, 0x1004 .. 0x1001 shifted right
// 182 - e places. Only 0x1004 is cleared first: up to exponent 158 (magnitudes below 2^32) at
// least 24 places are shifted, which empties 0x1001..0x1003 of what they held.
void WriteFloatToLong(FloatBody& b, uint16_t p, uint16_t, bool) {
  const uint16_t shift = b.NewLabel(), end = b.NewLabel();
  const uint8_t s = b.Scratch();
  b.I(op::MOVF_W, B::Param(p, 0));
  b.Literal(op::SUBLW, 0xB6);
  b.I(op::MOVWF, B::Param(p, 0));
  b.I(op::CLRF, B::Result(3));
  b.Move(B::Temp(s), B::Param(p, 1));
  b.Bit(op::BSF, B::Param(p, 1), 7);

  b.Place(shift);
  b.ClearCarry();
  for (uint16_t k = 1; k < 4; ++k) b.I(op::RRCF_F, B::Param(p, k));
  for (uint16_t k = 3; k < 4; --k) b.I(op::RRCF_F, B::Result(k));
  b.I(op::DECFSZ_F, B::Param(p, 0));
  b.Goto(shift);

  b.IfBitClearGoto(B::Temp(s), 7, end);
  Negate(b, [](int k) { return B::Result(static_cast<uint16_t>(k)); }, 4);
  b.Place(end);
  b.End();
}

}  // namespace jx::builtins
