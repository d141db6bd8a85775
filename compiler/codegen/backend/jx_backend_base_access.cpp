// Operand access shared by the back ends of every core: bytes of an operand, byte moves, loads
// of W, values parked from W, bit fields loaded into and stored from W, the move generator, and
// the sign and bit copies the cores' own moves build on.
#include <string>

#include "compiler/codegen/backend/jx_backend_base.h"

namespace jx::codegen {

using namespace ir;

void BackendBase::FieldOf(const OPERAND& o, uint16_t& reg, uint8_t& bit, uint8_t& width) const {
  width = static_cast<uint8_t>(o.VType);
  if (o.BitNo == 0xFE) {
    reg = static_cast<uint16_t>(o.Value >> 3);
    bit = static_cast<uint8_t>(o.Value & 7);
  } else {
    reg = static_cast<uint16_t>(o.Value);
    bit = static_cast<uint8_t>(o.BitNo & 7);
  }
}

void BackendBase::LoadW(const OPERAND& o) {
  if (IsW(o)) return;
  if (IsConst(o)) {
    Emit(ids_.MOVLW, static_cast<uint16_t>(o.Value & 0xFF));
  } else {
    EmitOp(ids_.MOVF_W, o);
  }
}

void BackendBase::StoreWTo(MoveState& state, uint16_t reg) {
  Emit(ids_.MOVWF, reg);
  state.WLowAt = reg;
}

// ---- Bit fields --------------------------------------------------------------------------------

void BackendBase::LoadBitFieldToW(const OPERAND& operand, MoveState& state, uint8_t rotate_in) {
  (void)state;
  if (!IsFieldType(operand.VType)) {
    LoadW(operand);
    return;
  }
  uint16_t reg;
  uint8_t bit, width;
  FieldOf(operand, reg, bit, width);
  const uint8_t mask = BitFieldMask(width);
  if (IsConst(operand)) {
    Emit(ids_.MOVLW, static_cast<uint16_t>(operand.Value & mask));
    return;
  }
  // A field in W is the whole register byte when the operand still names the field's bit (the
  // old value a postfix step leaves); a value already aligned names bit 0.
  if (!IsW(operand)) {
    OPERAND r = Byte(operand);
    r.Value = reg;
    r.BitNo = 0;
    EmitOp(ids_.MOVF_W, r);
  }
  const uint16_t s0 = ScratchAddr(rotate_in);
  if (bit > 0) Emit(ids_.MOVWF, s0);
  if (bit > 3) {
    Emit(bit == 4 ? ids_.SWAPF_W : ids_.SWAPF_F, s0);
    bit = static_cast<uint8_t>(bit - 4);
  }
  for (uint8_t i = 0; i < bit; ++i) Emit(i + 1 == bit ? ids_.RRCF_W : ids_.RRCF_F, s0);
  if (mask != 0xFF) Emit(ids_.ANDLW, mask);
}

void BackendBase::StoreBitField(const OPERAND& dest, OPERAND src, MoveState& state) {
  uint16_t reg;
  uint8_t bit, width;
  FieldOf(dest, reg, bit, width);
  if (IsW(dest)) {
    reg = 0;
    bit = 0;
  }
  const uint8_t m = BitFieldMask(width);
  const uint8_t clear = static_cast<uint8_t>(~(m << bit));
  OPERAND d = Byte(dest);
  d.Value = reg;
  d.BitNo = 0;
  if (bit == 0 && IsW(dest)) return;
  const uint16_t s0 = ScratchAddr(0);
  if (IsConst(src)) {
    Emit(ids_.MOVLW, clear);
    EmitOp(ids_.ANDWF_W, d);
    Emit(ids_.IORLW, static_cast<uint16_t>(((src.Value & m) << bit) & 0xFF));
    EmitOp(ids_.MOVWF, d);
    return;
  }
  if (IsFieldType(src.VType)) {
    LoadBitFieldToW(src, state);
    src = Wop();
  } else if (!IsW(src)) {
    src = BytePart(src, 0, state);
  }
  if (bit < 4) {
    LoadW(src);
    if (m != 0xFF) Emit(ids_.ANDLW, m);
    Emit(ids_.MOVWF, s0);
  } else {
    if (IsW(src)) {
      Emit(ids_.MOVWF, s0);
      src = Scratch(0);
    }
    EmitOp(ids_.SWAPF_W, src);
    Emit(ids_.ANDLW, static_cast<uint16_t>((m << 4) & 0xF0));
    Emit(ids_.MOVWF, s0);
    bit = static_cast<uint8_t>(bit - 4);
  }
  if (bit > 0) {
    Emit(ids_.BCF, carry_bit_);
    for (uint8_t i = 0; i < bit; ++i) Emit(ids_.RLCF_F, s0);
  }
  if (IsW(dest)) {
    Emit(ids_.MOVF_W, s0);
    return;
  }
  Emit(ids_.MOVLW, clear);
  EmitOp(ids_.ANDWF_W, d);
  Emit(ids_.IORWF_W, s0);
  EmitOp(ids_.MOVWF, d);
}

void BackendBase::ParkW(OPERAND& operand, MoveState& state) {
  // The value in W waits in a scratch byte while a field loaded through W is aligned (a field's
  // own value in W is aligned first). A word in W has its high byte in S3 already: its low byte
  // waits in S2 and the word is read from S2..S3. A double word in W lives in S0..S3, not in W.
  if (IsFieldType(operand.VType)) {
    LoadBitFieldToW(operand, state);
    operand = Wop();
  }
  const uint16_t type = operand.VType;
  const uint8_t at = Size(operand) == 2 ? 2 : 1;
  Emit(ids_.MOVWF, ScratchAddr(at));
  operand = Scratch(at);
  operand.VType = type;
}

void BackendBase::LoadFieldOperands(OPERAND& dest, OPERAND& src1, OPERAND& src2, MoveState& state) {
  if (IsFieldType(dest.VType)) {
    state.PendingField = dest;
    dest = Wop();
  }
  if (IsFieldType(src1.VType) && !IsW(src1) && IsW(src2) && Size(src2) <= 2) ParkW(src2, state);
  if (IsFieldType(src1.VType)) {
    // A double word in W lives in S0..S3: the field is aligned in S4 (a program with double
    // words has five scratch bytes at least).
    LoadBitFieldToW(src1, state, IsW(src2) && Size(src2) >= 4 ? 4 : 0);
    src1 = Wop();
  }
  if (IsFieldType(src2.VType)) {
    if (IsW(src1)) {
      Emit(ids_.MOVWF, ScratchAddr(1));
      src1 = Scratch(1);
    }
    LoadBitFieldToW(src2, state);
    src2 = Wop();
  }
}

// ---- GenMoveValue -----------------------------------------------------------------------------

void BackendBase::GenMoveValue(uint8_t op_code, OPERAND dest, OPERAND src, const OPERAND& third) {
  MoveState state;
  bool into_pointer = false, out_of_pointer = false;
  EnterPointerMove(dest, src, into_pointer, out_of_pointer);
  if (IsConst(src) && src.VType == kTypeBit) {
    src.Value &= 1;
    src.VType = dest.VType;
  }
  if (IsW(src) && IsW(dest) && src.VType == dest.VType) {
    AdjustIndirectPointer(state);
    return;
  }
  if (IsConst(third) && third.Value != 1) {
    CopyBlock(dest, src, third.Value & 0xFF);
    return;
  }
  if (dest.VType == kTypeBit && IsConst(src)) {
    EmitOp(src.Value != 0 ? ids_.BSF : ids_.BCF, dest);
    return;
  }
  if (dest.VType == kTypeBit && src.VType == kTypeBit) {
    // Bit 0 of W (a postfix step's old value) or another bit.
    GenBitAssign(false, dest, src);
    return;
  }
  if (src.VType == kTypeBit) {
    MoveBitToValue(dest, src, IsConst(third) && third.Value == 1);
    return;
  }
  if (dest.VType == kTypeBit) {
    // A bit takes bit 0 of its source, as a 1-bit field would.
    CopyBit0(BytePart(src, 0, state), dest);
    AdjustIndirectPointer(state);
    return;
  }
  if (IsFieldType(dest.VType)) {
    StoreBitField(dest, src, state);
    AdjustIndirectPointer(state);
    return;
  }
  const uint16_t dsize = Size(dest);
  const uint16_t ssize = IsFieldType(src.VType) ? 1 : Size(src);
  const bool ascending = (IsW(src) && ssize == 2) || (IsW(dest) && dsize > 2) ||
                         (ssize == 4 && (IsIndf(src) || IsIndf(dest)));
  for (uint16_t i = 0; i < dsize; ++i) {
    const uint8_t n = static_cast<uint8_t>(ascending ? i : dsize - 1 - i);
    // The destination byte is taken first: with both operands through the pointer it would not
    // matter, and with one it keeps the steps in byte order.
    OPERAND d = BytePart(dest, n, state);
    OPERAND s = BytePart(src, n, state);
    MoveByte(d, s);
  }
  const bool sign_extend = (op_code == kMoveSe || (Signed(dest) && Signed(src))) &&
                           dsize > ssize && !IsConst(src);
  if (sign_extend) SignExtendMove(dest, src, state);
  AdjustIndirectPointer(state);
  LeavePointerMove(dest, src, into_pointer, out_of_pointer);
}

// ---- BytePart ------------------------------------------------------------------------------

OPERAND BackendBase::BytePart(const OPERAND& operand, uint8_t n, MoveState& state) {
  const uint16_t size = Size(operand);
  if (IsFieldType(operand.VType)) {
    if (n > 0) return ConstByte(0);
    LoadBitFieldToW(operand, state);
    return Wop();
  }
  if (n >= size) return ConstByte(NegativeConst(operand) ? 0xFF : 0);
  if (IsConst(operand)) {
    OPERAND c = operand;
    c.Value = n < 4 ? (operand.Value >> (8 * n)) & 0xFF : 0;
    c.VType = kTypeByte;
    return c;
  }
  if (IsIndf(operand)) return PointerByte(operand, n, state);
  if (IsReg(operand)) {
    OPERAND r = Byte(operand);
    r.Value = operand.Value + n;
    return r;
  }
  if (IsW(operand)) {
    if (size == 2) {
      if (n == 0) return state.WLowAt != 0xFFFF ? Reg(state.WLowAt) : Wop();
      return Scratch(3);
    }
    if (size >= 4) return Scratch(n);
    return Wop();
  }
  return Byte(operand);
}

OPERAND BackendBase::PointAt(const OPERAND& operand, uint8_t n, MoveState& state) {
  return BytePart(operand, n, state);
}

// ---- MoveByte ------------------------------------------------------------------------------

void BackendBase::MoveByte(const OPERAND& dst, const OPERAND& src) {
  if (IsW(dst) && IsW(src)) return;
  // A byte named through a stepping form is a new byte at every use.
  if (IsReg(dst) && IsReg(src) && dst.Value == src.Value && !StepsPointer(dst)) return;
  if (IsConst(src)) {
    const uint16_t k = static_cast<uint16_t>(src.Value & 0xFF);
    if (IsW(dst)) {
      Emit(ids_.MOVLW, k);
    } else if (k == 0) {
      EmitOp(ids_.CLRF, dst);
    } else {
      Emit(ids_.MOVLW, k);
      EmitOp(ids_.MOVWF, dst);
    }
    return;
  }
  if (IsW(src)) {
    EmitOp(ids_.MOVWF, dst);
    return;
  }
  MoveFromRegister(dst, src);
}

// ---- Pointer restore -------------------------------------------------------------------------

void BackendBase::AdjustIndirectPointerIfLive(MoveState& state) {
  if (state.PointerOffset != 0 && indirect_live_) AdjustIndirectPointer(state);
  state.PointerOffset = 0;
}

// ---- LoadWordToRegs ------------------------------------------------------------------------------

void BackendBase::LoadWordToRegs(uint16_t reg_low, uint16_t reg_high, uint16_t type,
                                 const OPERAND& operand) {
  const bool two = SizeOf(type) >= 2;
  if (IsConst(operand)) {
    SetRegister(reg_low, static_cast<uint8_t>(operand.Value));
    if (two) SetRegister(reg_high, static_cast<uint8_t>(operand.Value >> 8));
    return;
  }
  if (IsW(operand)) {
    Emit(ids_.MOVWF, reg_low);
    if (two && reg_high != ScratchAddr(3)) {
      Emit(ids_.MOVF_W, ScratchAddr(3));
      Emit(ids_.MOVWF, reg_high);
    }
    return;
  }
  EmitOp(ids_.MOVF_W, Byte(operand));
  Emit(ids_.MOVWF, reg_low);
  if (!two) return;
  if (IsIndf(operand)) {
    CopyNextPointerByte(reg_high);
    return;
  }
  OPERAND high = Byte(operand);
  high.Value = operand.Value + 1;
  EmitOp(ids_.MOVF_W, high);
  Emit(ids_.MOVWF, reg_high);
}

// ---- Sign extension ------------------------------------------------------------------------------

void BackendBase::SignExtendUpper(const OPERAND& dest, uint16_t from, uint16_t sign_bit,
                                  MoveState& state) {
  const uint16_t dsize = Size(dest);
  if (from >= dsize) return;
  if (IsIndf(dest) || dsize - from == 1) {
    for (uint16_t n = from; n < dsize; ++n) {
      OPERAND b = PointAt(dest, static_cast<uint8_t>(n), state);
      Emit(ids_.BTFSC, sign_bit);
      EmitOp(ids_.DECF_F, b);
    }
    return;
  }
  const uint16_t done = NewLabel();
  Emit(ids_.BTFSS, sign_bit);
  EmitGoto(done);
  for (uint16_t n = from; n < dsize; ++n) EmitOp(ids_.DECF_F, BytePart(dest, static_cast<uint8_t>(n), state));
  DefineLabel(done);
}

// ---- MoveBitToValue ---------------------------------------------------------------------------

// A 1-bit value held in W is bit 0 of W: it is masked in W itself.
void BackendBase::MoveBitToValue(const OPERAND& dest, const OPERAND& src, bool inverted) {
  MoveState state;
  const bool src_in_w = IsW(src);
  const uint16_t bit = static_cast<uint16_t>(src.Value);  // the source bit, when not W
  OPERAND d0 = BytePart(dest, 0, state);
  if (IsW(d0)) {
    if (src_in_w) {
      Emit(ids_.ANDLW, 1);
      if (inverted) Emit(ids_.XORLW, 1);
    } else {
      Emit(ids_.MOVLW, 0);
      EmitOp(inverted ? ids_.BTFSS : ids_.BTFSC, src);
      Emit(ids_.MOVLW, 1);
    }
  } else if (src_in_w || bit == zero_bit_ || (IsReg(d0) && (bit >> 3) == d0.Value) ||
             StepsPointer(d0)) {
    // CLRF would destroy the zero flag or the source byte itself, or step the pointer twice.
    if (src_in_w) {
      Emit(ids_.ANDLW, 1);
      if (inverted) Emit(ids_.XORLW, 1);
    } else {
      Emit(ids_.MOVLW, 0);
      EmitOp(inverted ? ids_.BTFSS : ids_.BTFSC, src);
      Emit(ids_.XORLW, 1);
    }
    EmitOp(ids_.MOVWF, d0);
  } else {
    EmitOp(ids_.CLRF, d0);
    EmitOp(inverted ? ids_.BTFSS : ids_.BTFSC, src);
    EmitOp(ids_.INCF_F, d0);
  }
  const uint16_t dsize = Size(dest);
  for (uint16_t n = 1; n < dsize; ++n) MoveByte(BytePart(dest, static_cast<uint8_t>(n), state), ConstByte(0));
  AdjustIndirectPointer(state);
}

}  // namespace jx::codegen
