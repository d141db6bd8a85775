// Addition, subtraction, negation, increment and decrement, shared by the back ends of every
// core: byte by byte through the core's add and subtract with carry, the upper bytes filled
// after. A sum stored into the pointer register is sized by the hook FitSumToPointerRegister.
#include <algorithm>
#include <string>
#include <utility>

#include "compiler/codegen/backend/jx_backend_base.h"

namespace jx::codegen {

using namespace ir;

void BackendBase::GenAdd(OPERAND dest, OPERAND src1, OPERAND src2) {
  MoveState state;
  FitSumToPointerRegister(dest);
  LoadFieldOperands(dest, src1, src2, state);
  const bool swap = SameReg(src2, dest) || (IsConst(src1) && (IsReg(src2) || IsW(src2))) ||
                    (IsReg(src1) && IsReg(src2) && Size(src1) < Size(src2) &&
                     !SameReg(src1, dest));
  if (swap) std::swap(src1, src2);
  const OPERAND& a = src1;
  const OPERAND& b = src2;
  const uint16_t dsize = Size(dest);
  const uint16_t n = std::min<uint16_t>(dsize, std::max(Size(a), Size(b)));
  bool carry = false;
  bool parked = false;
  for (uint16_t k = 0; k < n; ++k) {
    // Sources before the destination: the first access to a byte through the pointer must be
    // the first one executed.
    OPERAND bk = BytePart(b, static_cast<uint8_t>(k), state);
    OPERAND ak = BytePart(a, static_cast<uint8_t>(k), state);
    OPERAND dk = BytePart(dest, static_cast<uint8_t>(k), state);
    GenAddWithCarry(dk, ak, bk, carry, k + 1 < n);
    if (k == 0 && n > 1 && IsW(dest) && dsize == 2 && IsW(dk)) {
      // S0 holds nothing still to be read: a source in the scratch bytes (a long result
      // narrowed to its low word) has its high byte in S1.
      StoreWTo(state, ScratchAddr(0));
      parked = true;
    }
  }
  FillUpperBytes(dest, n, Signed(dest) && (Signed(a) || Signed(b)), state);
  AdjustIndirectPointer(state);
  if (parked) Emit(ids_.MOVF_W, state.WLowAt);
  if (state.PendingField.Kind != kOpNone) StoreBitField(state.PendingField, Wop(), state);
}

// ---- Subtraction ----------------------------------------------------------------------------

void BackendBase::GenNegate(const OPERAND& dest, const OPERAND& src, MoveState& state) {
  const uint16_t size = Size(dest);
  if (size == 1 && SameReg(dest, src) && NegateInPlace(BytePart(dest, 0, state))) return;
  for (uint16_t k = 0; k < size; ++k) {
    OPERAND s = BytePart(src, static_cast<uint8_t>(k), state);
    OPERAND d = BytePart(dest, static_cast<uint8_t>(k), state);
    if (SameReg(dest, src)) {
      EmitOp(ids_.COMF_F, d);
    } else {
      EmitOp(ids_.COMF_W, s);
      EmitOp(ids_.MOVWF, d);
    }
  }
  EmitOp(ids_.INCF_F, PointAt(dest, 0, state));
  for (uint16_t k = 1; k < size; ++k) {
    OPERAND d = PointAt(dest, static_cast<uint8_t>(k), state);
    Emit(ids_.BTFSC, zero_bit_);
    EmitOp(ids_.INCF_F, d);
  }
}

void BackendBase::GenSub(OPERAND dest, OPERAND src1, OPERAND src2) {
  MoveState state;
  LoadFieldOperands(dest, src1, src2, state);
  FitToPointerRegister(dest);
  const uint16_t dsize = Size(dest);
  if (IsConst(src1) && src1.Value == 0 && IsReg(src2) && IsReg(dest) &&
      (NegatesThroughPointer() || (!IsIndf(dest) && !IsIndf(src2))) && Size(src2) >= dsize) {
    GenNegate(dest, src2, state);
    AdjustIndirectPointer(state);
    return;
  }
  const uint16_t n = std::min<uint16_t>(dsize, std::max(Size(src1), Size(src2)));
  bool borrow = false;
  bool parked = false;
  for (uint16_t k = 0; k < n; ++k) {
    OPERAND y = BytePart(src2, static_cast<uint8_t>(k), state);
    OPERAND x = BytePart(src1, static_cast<uint8_t>(k), state);
    OPERAND d = BytePart(dest, static_cast<uint8_t>(k), state);
    GenSubtractByte(d, x, y, borrow, k + 1 < n);
    if (k == 0 && n > 1 && IsW(dest) && dsize == 2 && IsW(d)) {
      StoreWTo(state, ScratchAddr(0));
      parked = true;
    }
  }
  const bool same = src1.Kind == src2.Kind && src1.Value == src2.Value;
  FillUpperBytes(dest, n, !same && Signed(dest) && (Signed(src1) || Signed(src2)), state);
  AdjustIndirectPointer(state);
  if (parked) Emit(ids_.MOVF_W, state.WLowAt);
  if (state.PendingField.Kind != kOpNone) StoreBitField(state.PendingField, Wop(), state);
}

// ---- Increment and decrement ------------------------------------------------------------------

// A bit field or a byte here; a word or double word in the core's GenIncDecWide.
void BackendBase::GenIncDec(uint8_t op_code, OPERAND dest, const OPERAND& src2, uint32_t index) {
  MoveState state;
  const bool inc = op_code == kInc || op_code == kIncPrel;
  const bool prel = op_code == kIncPrel || op_code == kDecPrel;
  const uint32_t step = IsConst(src2) ? src2.Value : 1;
  if (!IsReg(dest)) InternalError("INCDEC SCR=" + std::to_string(code_[index].Line));
  const bool next_other_line =
      index + 1 > code_.Count || code_[index + 1].Line != code_[index].Line;
  const uint16_t size = Size(dest);
  const uint16_t s0 = ScratchAddr(0), s1 = ScratchAddr(1);

  if (IsFieldType(dest.VType)) {
    uint16_t reg;
    uint8_t bit, width;
    FieldOf(dest, reg, bit, width);
    OPERAND x = Byte(dest);
    x.Value = reg;
    x.BitNo = 0;
    const uint8_t m = static_cast<uint8_t>(BitFieldMask(width) << bit);
    const uint8_t add = inc ? static_cast<uint8_t>((1u << bit) & m)
                            : static_cast<uint8_t>((0xFFu << bit) & m);
    for (uint32_t i = 0; i < step; ++i) {
      if (prel || LiteralArithmetic()) EmitOp(ids_.MOVF_W, x);
      if (prel) Emit(ids_.MOVWF, s1);
      if (!LiteralArithmetic()) {
        Emit(ids_.MOVLW, add);
        EmitOp(ids_.ADDWF_W, x);
      } else {
        Emit(ids_.ADDLW, add);
      }
      Emit(ids_.ANDLW, m);
      Emit(ids_.MOVWF, s0);
      Emit(ids_.MOVLW, static_cast<uint8_t>(0xFF - m));
      EmitOp(ids_.ANDWF_W, x);
      Emit(ids_.IORWF_W, s0);
      EmitOp(ids_.MOVWF, x);
      if (prel) Emit(ids_.MOVF_W, s1);
    }
    return;
  }

  if (size == 1) {
    if (step > 2 && (!prel || next_other_line)) {
      Emit(ids_.MOVLW, static_cast<uint8_t>(inc ? step : 0x100 - step));
      EmitOp(ids_.ADDWF_F, dest);
      return;
    }
    if (prel) EmitOp(ids_.MOVF_W, dest);
    if (step > 2) {
      Emit(ids_.MOVWF, s1);
      Emit(ids_.MOVLW, static_cast<uint8_t>(inc ? step : 0x100 - step));
      EmitOp(ids_.ADDWF_F, dest);
      Emit(ids_.MOVF_W, s1);
      return;
    }
    for (uint32_t i = 0; i < step; ++i) EmitOp(inc ? ids_.INCF_F : ids_.DECF_F, dest);
    return;
  }
  GenIncDecWide(dest, inc, prel, step, state);
}

void BackendBase::StepWordByOne(const OPERAND& lo, const OPERAND& hi, bool inc, bool prel) {
  // Neither form changes W after its first load: W keeps the old low byte.
  if (inc) {
    if (prel) EmitOp(ids_.MOVF_W, lo);
    EmitOp(ids_.INCF_F, lo);
    Emit(ids_.BTFSC, zero_bit_);
    EmitOp(ids_.INCF_F, hi);
  } else {
    EmitOp(ids_.MOVF_W, lo);
    Emit(ids_.BTFSC, zero_bit_);
    EmitOp(ids_.DECF_F, hi);
    EmitOp(ids_.DECF_F, lo);
  }
}

}  // namespace jx::codegen
