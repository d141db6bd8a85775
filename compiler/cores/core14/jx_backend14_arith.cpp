// Addition and subtraction of one byte with the carry of the byte below, and increments of
// wide values, on the 14-bit and 12-bit cores; the byte loops are the shared back end's. The
// core has no add or subtract with carry: the carry (or borrow) of the previous byte is folded into the
// operand that goes through W, and where that operand would wrap to 0 the add (subtract) is
// skipped, which leaves the result and the carry as the whole sum makes them.
#include "compiler/cores/core14/jx_backend14.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using namespace ir;

// Destination bytes from N up: cleared, and sign-extended from byte N-1 when asked.
void Backend14::FillUpperBytes(const OPERAND& dest, uint16_t n, bool sign_extend,
                               MoveState& state) {
  const uint16_t size = Size(dest);
  if (n == 0 || n >= size) return;
  if (IsIndf(dest) && sign_extend) {
    BytePart(dest, static_cast<uint8_t>(n - 1), state);
    Emit(op::MOVLW, 0);
    Emit(op::BTFSC, static_cast<uint16_t>(kIndf * 8 + 7));
    Emit(op::MOVLW, 0xFF);
    for (uint16_t k = n; k < size; ++k) EmitOp(op::MOVWF, BytePart(dest, static_cast<uint8_t>(k), state));
    return;
  }
  for (uint16_t k = n; k < size; ++k) MoveByte(BytePart(dest, static_cast<uint8_t>(k), state), ConstByte(0));
  if (!sign_extend) return;
  uint16_t sign;
  const OPERAND top = BytePart(dest, static_cast<uint8_t>(n - 1), state);
  if (IsW(top)) {
    Emit(op::MOVWF, ScratchAddr(0));
    sign = static_cast<uint16_t>(ScratchAddr(0) * 8 + 7);
  } else {
    sign = static_cast<uint16_t>(top.Value * 8 + 7);
  }
  SignExtendUpper(dest, n, sign, state);
}

// ---- Addition ------------------------------------------------------------------------------

// TARGET += Y + C, with the carry out in C. A Y that would wrap to 0 with the carry skips
// the add: the target keeps its value and the carry stays set, as the sum makes them.
void Backend14::AddInPlaceWithCarry(const OPERAND& target, const OPERAND& y) {
  if (IsConst(y)) {
    const uint8_t k = static_cast<uint8_t>(y.Value);
    Emit(op::MOVLW, k);
    if (k == 255) {
      Emit(op::BTFSS, kCarry);
    } else {
      Emit(op::BTFSC, kCarry);
      Emit(op::MOVLW, static_cast<uint8_t>(k + 1));
    }
  } else {
    EmitOp(op::MOVF_W, y);
    Emit(op::BTFSC, kCarry);
    EmitOp(op::INCFSZ_W, y);
  }
  EmitOp(op::ADDWF_F, target);
}

void Backend14::GenAddWithCarry(const OPERAND& d, OPERAND x, OPERAND y, bool& carry,
                                bool carry_out_used) {
  // Y becomes the constant, W or the operand that is not the destination.
  if (IsConst(x) && !IsConst(y)) {
    std::swap(x, y);
  } else if (IsW(x) && !IsConst(y)) {
    std::swap(x, y);
  } else if (SameReg(y, d) && !SameReg(x, d)) {
    std::swap(x, y);
  }
  if (!carry) {
    if (IsConst(x) && IsConst(y)) {
      const uint32_t sum = (x.Value & 0xFF) + (y.Value & 0xFF);
      MoveByte(d, ConstByte(sum));
      carry = false;
      if (carry_out_used) {
        Emit(sum > 255 ? op::BSF : op::BCF, kCarry);
        carry = true;
      }
      return;
    }
    if (IsConst(y) && (y.Value & 0xFF) == 0) {
      if (!(IsW(x) && IsW(d))) MoveByte(d, x);
      if (carry_out_used) {
        Emit(op::BCF, kCarry);
        carry = true;
      }
      return;
    }
    if (IsW(x) && IsConst(y)) {
      if (Core12()) {
        // No ADDLW: W goes to a scratch byte and the constant is added to it.
        const uint16_t s = FreeScratch({d});
        Emit(op::MOVWF, s);
        Emit(op::MOVLW, static_cast<uint8_t>(y.Value));
        Emit(op::ADDWF_W, s);
      } else {
        Emit(op::ADDLW, static_cast<uint8_t>(y.Value));
      }
      if (!IsW(d)) EmitOp(op::MOVWF, d);
      carry = true;
      return;
    }
    if (IsW(x) && IsW(y)) {
      // W + W: one copy goes through a scratch byte.
      const uint16_t s = FreeScratch({d});
      Emit(op::MOVWF, s);
      x = Reg(s);
    }
    LoadW(y);
    if (SameReg(x, d)) {
      EmitOp(op::ADDWF_F, d);
    } else {
      EmitOp(op::ADDWF_W, x);
      if (!IsW(d)) EmitOp(op::MOVWF, d);
    }
    carry = true;
    return;
  }
  // A carry comes in: the sum is made in place in a register. A destination that may be Y
  // itself (through FSR) is not written before Y is read: the sum is made in a scratch byte.
  OPERAND target = d;
  const bool aliased = !SameReg(d, x) && !SameReg(d, y) && MayAlias(d, y);
  const bool via_scratch = IsW(d) || aliased;
  if (via_scratch) target = Reg(FreeScratch({x, y, d}));
  if (IsW(y)) {
    const uint16_t s = FreeScratch({x, target, d});
    Emit(op::MOVWF, s);
    y = Reg(s);
  }
  if (!SameReg(target, x)) {
    if (SameReg(target, y)) {
      std::swap(x, y);
    } else {
      MoveByte(target, x);
    }
  }
  AddInPlaceWithCarry(target, y);
  if (via_scratch) EmitOp(op::MOVF_W, target);
  if (aliased) EmitOp(op::MOVWF, d);
  carry = true;
}

// W := K - Y with the carry and zero flags of the 14-bit core's SUBLW K (carry: K >= Y). From a
// register: K goes to a scratch byte and Y is subtracted from it. From W: K + 1 is added to
// Y's complement (for K = 255 the carry is set by hand).
void Backend14::SubtractFromConstant(uint8_t k, const OPERAND& y, std::initializer_list<OPERAND> in_use) {
  if (!Core12()) {
    LoadW(y);
    Emit(op::SUBLW, k);
    return;
  }
  if (IsConst(y)) {
    Emit(op::MOVLW, static_cast<uint8_t>(k - y.Value));
    Emit(op::IORLW, 0);
    Emit(k >= static_cast<uint8_t>(y.Value) ? op::BSF : op::BCF, kCarry);
    return;
  }
  std::vector<OPERAND> used(in_use);
  used.push_back(y);
  const uint16_t s = FreeScratch(used);
  if (!IsW(y)) {
    Emit(op::MOVLW, k);
    Emit(op::MOVWF, s);
    EmitOp(op::MOVF_W, y);
    Emit(op::SUBWF_W, s);
    return;
  }
  Emit(op::MOVWF, s);
  Emit(op::COMF_F, s);
  Emit(op::MOVLW, static_cast<uint8_t>(k + 1));
  Emit(op::ADDWF_W, s);
  if (k == 255) Emit(op::BSF, kCarry);
}

// ---- Subtraction ----------------------------------------------------------------------------

// D := X - Y - borrow. The carry is the inverted borrow. With a borrow pending, the borrow is
// added to the subtrahend before the subtraction (`LoadSubtrahendWithBorrow` and its constant
// form); a subtrahend that wraps to 0 skips the subtraction, which leaves the result and the
// borrow as they must be.
void Backend14::GenSubtractByte(const OPERAND& d, OPERAND x, OPERAND y, bool& borrow,
                                bool borrow_out_used) {
  if (!borrow) {
    if (IsConst(x) && IsConst(y)) {
      const uint8_t xv = static_cast<uint8_t>(x.Value), yv = static_cast<uint8_t>(y.Value);
      MoveByte(d, ConstByte(static_cast<uint8_t>(xv - yv)));
      if (borrow_out_used) {
        Emit(xv >= yv ? op::BSF : op::BCF, kCarry);
        borrow = true;
      }
      return;
    }
    if (IsW(x) && IsW(y)) {
      // X - X.
      MoveByte(d, ConstByte(0));
      if (borrow_out_used) Emit(op::BSF, kCarry);
      borrow = borrow_out_used;
      return;
    }
    if (IsConst(y)) {
      const uint8_t k = static_cast<uint8_t>(y.Value);
      if (IsW(x) && Core12()) {
        const uint16_t s = FreeScratch({d});
        Emit(op::MOVWF, s);
        Emit(op::MOVLW, k);
        Emit(op::SUBWF_W, s);
        if (!IsW(d)) EmitOp(op::MOVWF, d);
      } else if (IsW(x)) {
        Emit(op::ADDLW, static_cast<uint8_t>(0x100 - k));
        // Subtracting 0 borrows nothing, while ADDLW 0 leaves the carry clear.
        if (k == 0 && borrow_out_used) Emit(op::BSF, kCarry);
        if (!IsW(d)) EmitOp(op::MOVWF, d);
      } else {
        Emit(op::MOVLW, k);
        if (SameReg(x, d)) {
          EmitOp(op::SUBWF_F, d);
        } else {
          EmitOp(op::SUBWF_W, x);
          if (!IsW(d)) EmitOp(op::MOVWF, d);
        }
      }
      borrow = true;
      return;
    }
    if (IsConst(x)) {
      SubtractFromConstant(static_cast<uint8_t>(x.Value), y, {d});
      if (!IsW(d)) EmitOp(op::MOVWF, d);
      borrow = true;
      return;
    }
    if (IsW(x)) {
      const uint16_t s = FreeScratch({y, d});
      Emit(op::MOVWF, s);
      x = Reg(s);
    }
    LoadW(y);
    if (SameReg(x, d)) {
      EmitOp(op::SUBWF_F, d);
    } else {
      EmitOp(op::SUBWF_W, x);
      if (!IsW(d)) EmitOp(op::MOVWF, d);
    }
    borrow = true;
    return;
  }
  // A borrow comes in: the difference is made in place in a register.
  if (IsW(y)) {
    const uint16_t s = FreeScratch({x, d});
    Emit(op::MOVWF, s);
    y = Reg(s);
  }
  OPERAND target = d;
  if (IsW(d) || (SameReg(d, y) && !SameReg(d, x)) || (!SameReg(d, x) && MayAlias(d, y)))
    target = Reg(FreeScratch({x, y, d}));
  if (!SameReg(target, x)) MoveByte(target, x);
  if (IsConst(y)) {
    const uint8_t k = static_cast<uint8_t>(y.Value);
    Emit(op::MOVLW, k);
    if (k == 255) {
      Emit(op::BTFSC, kCarry);
    } else {
      Emit(op::BTFSS, kCarry);
      Emit(op::MOVLW, static_cast<uint8_t>(k + 1));
    }
  } else {
    EmitOp(op::MOVF_W, y);
    Emit(op::BTFSS, kCarry);
    EmitOp(op::INCFSZ_W, y);
  }
  EmitOp(op::SUBWF_F, target);
  if (!SameReg(target, d)) {
    EmitOp(op::MOVF_W, target);
    if (!IsW(d)) EmitOp(op::MOVWF, d);
  }
  borrow = true;
}

// ---- Increment and decrement ------------------------------------------------------------------

// DEST (SIZE bytes, a register or through FSR) += VALUE, the carry rippling up.
void Backend14::AddConstantInPlace(const OPERAND& dest, uint32_t value, uint16_t size,
                                   MoveState& state) {
  bool carry = false;
  for (uint16_t k = 0; k < size; ++k) {
    const uint8_t c = static_cast<uint8_t>(value >> (8 * k));
    if (!carry) {
      // Nothing comes in: bytes of the constant that are 0 leave the byte as it is.
      uint32_t rest = k < 4 ? value >> (8 * k) : 0;
      if (k < 4 && size < 4) rest &= (1u << (8 * (size - k))) - 1u;
      if (rest == 0) break;
      if (c == 0) continue;
      OPERAND b = BytePart(dest, static_cast<uint8_t>(k), state);
      Emit(op::MOVLW, c);
      EmitOp(op::ADDWF_F, b);
      carry = true;
      continue;
    }
    OPERAND b = BytePart(dest, static_cast<uint8_t>(k), state);
    AddInPlaceWithCarry(b, ConstByte(c));
  }
}

// Increment and decrement of a word or double word.
void Backend14::GenIncDecWide(const OPERAND& dest, bool inc, bool prel, uint32_t step,
                             MoveState& state) {
  const uint16_t size = Size(dest);
  const uint16_t s0 = ScratchAddr(0), s3 = ScratchAddr(3);
  const bool indf = IsIndf(dest);
  auto byte_reg = [&](uint8_t n) {
    OPERAND b = Byte(dest);
    b.Value = dest.Value + n;
    return b;
  };
  const uint32_t mask = size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1u;
  const uint32_t addend = (inc ? step : 0u - step) & mask;
  if (size == 2 && !indf) {
    const OPERAND lo = byte_reg(0), hi = byte_reg(1);
    if (step == 1) {
      if (prel) {
        EmitOp(op::MOVF_W, hi);
        Emit(op::MOVWF, s3);
      }
      StepWordByOne(lo, hi, inc, prel);
      return;
    }
    if (prel) {
      EmitOp(op::MOVF_W, hi);
      Emit(op::MOVWF, s3);
      EmitOp(op::MOVF_W, lo);
      Emit(op::MOVWF, s0);
    }
    AddConstantInPlace(dest, addend, 2, state);
    if (prel) Emit(op::MOVF_W, s0);
    return;
  }

  if (size == 2) {  // through FSR
    if (prel) {
      Emit(op::INCF_F, kFsr);
      Emit(op::MOVF_W, kIndf);
      Emit(op::DECF_F, kFsr);
      Emit(op::MOVWF, s3);
      Emit(op::MOVF_W, kIndf);
      Emit(op::MOVWF, s0);
    }
    AddConstantInPlace(dest, addend, 2, state);
    if (prel) Emit(op::MOVF_W, s0);
    AdjustIndirectPointerIfLive(state);
    return;
  }

  // Four bytes: the old value goes to S0..S3 (a 4-byte value "in W").
  if (prel) {
    for (uint8_t n = 0; n < 4; ++n) {
      OPERAND b = indf ? BytePart(dest, n, state) : byte_reg(n);
      EmitOp(op::MOVF_W, b);
      Emit(op::MOVWF, ScratchAddr(n));
    }
  }
  if (inc && step == 1 && !indf) {
    EmitOp(op::INCF_F, byte_reg(0));
    for (uint8_t n = 1; n < 4; ++n) {
      Emit(op::BTFSC, kZero);
      EmitOp(op::INCF_F, byte_reg(n));
    }
    return;
  }
  AddConstantInPlace(dest, addend, 4, state);
  if (indf) AdjustIndirectPointerIfLive(state);
}

}  // namespace jx::core14
