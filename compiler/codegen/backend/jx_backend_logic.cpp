// Complement, bitwise logic, single bits and byte assembly.
#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

using namespace ir;

namespace {
constexpr uint16_t kWreg = 0xFE8;
constexpr uint16_t kPreinc0 = 0xFEC;
constexpr uint16_t kIndf0 = 0xFEF;

// Position of the one set bit (0x01..0x80) or the one clear bit (0xFE..0x7F); -1 otherwise.
int SingleBit(uint8_t value, bool set) {
  static constexpr uint8_t kSet[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
  static constexpr uint8_t kClear[8] = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F};
  for (int i = 0; i < 8; ++i)
    if ((set ? kSet[i] : kClear[i]) == value) return i;
  return -1;
}

uint8_t FileForm(uint8_t op_code, bool to_file) {
  switch (op_code) {
    case kBitAnd:
      return to_file ? op::ANDWF_F : op::ANDWF_W;
    case kXor:
      return to_file ? op::XORWF_F : op::XORWF_W;
    default:
      return to_file ? op::IORWF_F : op::IORWF_W;
  }
}

uint8_t LiteralForm(uint8_t op_code) {
  return op_code == kBitAnd ? op::ANDLW : (op_code == kXor ? op::XORLW : op::IORLW);
}

uint8_t Apply(uint8_t op_code, uint8_t a, uint8_t b) {
  return op_code == kBitAnd ? (a & b) : (op_code == kXor ? (a ^ b) : (a | b));
}

}  // namespace

// ---- GenLogic ------------------------------------------------------------------------------

void Backend::GenLogic(uint8_t op_code, OPERAND dest, OPERAND src1, OPERAND src2) {
  MoveState state;
  LoadFieldOperands(dest, src1, src2, state);
  OPERAND k = src1, f = src2;
  if (IsConst(src2) || (IsReg(src1) && IsW(src2)) || SameReg(src1, dest)) {
    k = src2;
    f = src1;
  }
  const uint16_t dsize = Size(dest);
  bool parked = false;
  for (uint16_t n = 0; n < dsize; ++n) {
    // Bytes in the order Src2's, Src1's, the destination's.
    OPERAND b2 = BytePart(src2, static_cast<uint8_t>(n), state);
    OPERAND b1 = BytePart(src1, static_cast<uint8_t>(n), state);
    OPERAND d = BytePart(dest, static_cast<uint8_t>(n), state);
    const bool k_is_src2 = k.Kind == src2.Kind && k.Value == src2.Value && k.VType == src2.VType;
    LogicByte(op_code, d, k_is_src2 ? b2 : b1, k_is_src2 ? b1 : b2);
    if (n == 0 && dsize == 2 && IsW(dest) && IsW(d)) {
      StoreWTo(state, ScratchAddr(0));
      parked = true;
    }
  }
  AdjustIndirectPointer(state);
  if (parked) Emit(op::MOVF_W, state.WLowAt);
  if (state.PendingField.Kind != kOpNone) StoreBitField(state.PendingField, Wop(), state);
}

void Backend::LogicByte(uint8_t op_code, const OPERAND& d, OPERAND k, OPERAND f) {
  if (IsConst(f)) std::swap(k, f);
  if (IsConst(k) && IsConst(f)) {
    MoveByte(d, ConstByte(Apply(op_code, static_cast<uint8_t>(k.Value), static_cast<uint8_t>(f.Value))));
    return;
  }
  const bool in_place = SameReg(f, d) || (IsW(f) && IsW(d));
  if (IsConst(k)) {
    const uint8_t c = static_cast<uint8_t>(k.Value);
    if (in_place && IsReg(d)) {
      if ((op_code == kBitAnd && c == 0xFF) || (op_code != kBitAnd && c == 0)) return;
      int bit;
      if (op_code == kBitAnd && (bit = SingleBit(c, false)) >= 0) {
        EmitBit(op::BCF, d, static_cast<uint8_t>(bit));
      } else if (op_code == kBitOr && (bit = SingleBit(c, true)) >= 0) {
        EmitBit(op::BSF, d, static_cast<uint8_t>(bit));
      } else if (op_code == kBitAnd && c == 0) {
        EmitOp(op::CLRF, d);
      } else {
        Emit(op::MOVLW, c);
        EmitOp(FileForm(op_code, true), d);
      }
      return;
    }
    if (op_code == kBitAnd && c == 0) {
      if (IsW(d))
        Emit(op::ANDLW, 0);
      else if (IsReg(f) && f.Value == kPreinc0 && IsReg(d) && d.Value == kIndf0)
        EmitOp(op::CLRF, f);  // the byte is reached by stepping FSR0: the clear steps it
      else
        EmitOp(op::CLRF, d);
      return;
    }
    LoadW(f);
    const bool identity = (op_code == kBitAnd && c == 0xFF) || (op_code != kBitAnd && c == 0);
    if (!identity) Emit(LiteralForm(op_code), c);
    if (!IsW(d)) EmitOp(op::MOVWF, d);
    return;
  }
  if (IsW(f) && !IsW(k)) std::swap(k, f);  // the register goes to the file operand
  if (in_place && IsReg(d)) {
    LoadW(k);
    EmitOp(FileForm(op_code, true), d);
    return;
  }
  LoadW(k);
  if (IsW(f)) {
    // Both values are W: x op x.
    Emit(op::MOVWF, ScratchAddr(0));
    f = Scratch(0);
  }
  EmitOp(FileForm(op_code, false), f);
  if (!IsW(d)) EmitOp(op::MOVWF, d);
}

// ---- GenNot --------------------------------------------------------------------------------

void Backend::GenNot(OPERAND dest, OPERAND src, uint32_t& index) {
  if (dest.VType == kTypeBit && src.VType == kTypeBit) {
    GenBitAssign(true, dest, src);
    return;
  }
  if (IsW(dest) && index + 1 <= last_ && code_[index + 1].Op == kMove &&
      code_[index + 1].Src1.Kind == kOpW) {
    const uint16_t size = Size(dest);
    CODE_RECORD& next = code_[index + 1];
    if ((size == 1 || size == 2 || size == 4) && SizeOf(next.Src1.VType) == size) {
      dest = ResolveOperand(function_, next.Dest, next.Line);
      ++index;
      next_record_ = index + 1;
    }
  }
  if (!IsReg(src) && !IsW(src) && !IsConst(src))
    InternalError("MOVEBAD SCR=" + std::to_string(code_[index].Line) +
                  " TYPE=" + std::to_string(src.Kind));
  MoveState state;
  if (IsFieldType(src.VType)) {
    LoadBitFieldToW(src, state);
    src = Wop();
  }
  const uint16_t dsize = Size(dest);
  const bool ascending = IsW(src);
  for (uint16_t i = 0; i < dsize; ++i) {
    const uint8_t n = static_cast<uint8_t>(ascending ? i : dsize - 1 - i);
    OPERAND s = BytePart(src, n, state);
    OPERAND d = BytePart(dest, n, state);
    if (IsConst(s)) {
      MoveByte(d, ConstByte(~s.Value));
    } else if (IsW(s)) {
      Emit(op::XORLW, 0xFF);
      if (!IsW(d)) EmitOp(op::MOVWF, d);
    } else if (SameReg(s, d)) {
      EmitOp(op::COMF_F, d);
    } else {
      EmitOp(op::COMF_W, s);
      if (!IsW(d)) EmitOp(op::MOVWF, d);
    }
  }
  AdjustIndirectPointer(state);
}

// ---- Single bits ---------------------------------------------------------------------------

void Backend::GenBitAssign(bool inverted, const OPERAND& dest, const OPERAND& src) {
  const uint16_t d = static_cast<uint16_t>(dest.Value);
  if (IsConst(src)) {
    const bool set = ((src.Value & 1) != 0) != inverted;
    Emit(set ? op::BSF : op::BCF, d);
    return;
  }
  const uint16_t s = IsW(src) ? static_cast<uint16_t>(kWreg * 8) : static_cast<uint16_t>(src.Value);
  if (s == d) {
    if (inverted) Emit(op::BTG, d);
    return;
  }
  if (host_.IsGlitchSensitiveBit(d)) Emit(inverted ? op::BTFSC : op::BTFSS, s);
  Emit(op::BCF, d);
  Emit(inverted ? op::BTFSS : op::BTFSC, s);
  Emit(op::BSF, d);
}

void Backend::GenBitCompare(const OPERAND& a, const OPERAND& b, uint32_t& index) {
  const uint8_t n = static_cast<uint8_t>(a.Value & 7);
  OPERAND a_byte = Byte(a), b_byte = Byte(b);
  a_byte.Value = a.Value >> 3;
  b_byte.Value = b.Value >> 3;
  a_byte.BitNo = b_byte.BitNo = 0;
  if ((b.Value & 7) == n) {
    EmitOp(op::MOVF_W, a_byte);
    EmitOp(op::XORWF_W, b_byte);
  } else {
    const uint16_t s0 = ScratchAddr(0);
    Emit(op::CLRF, s0);
    Emit(op::BTFSC, static_cast<uint16_t>(b.Value));
    Emit(op::BSF, static_cast<uint16_t>(s0 * 8 + n));
    EmitOp(op::MOVF_W, a_byte);
    Emit(op::XORWF_W, s0);
  }
  Emit(op::ANDLW, static_cast<uint16_t>(1u << n));
  if (index + 1 > last_) return;
  ++index;
  next_record_ = index + 1;
  CODE_RECORD& test = code_[index];
  const CODE_RECORD saved = test;
  DefineRecordLabel(index);
  test.Dest = NewOpAddrTyped(0xFD8, kTypeBit);
  OPERAND zero = NewOpAddrTyped(kZero, kTypeBit);
  zero.BitNo = 0xFE;
  if (test.Op == kBitTest || test.Op == kNotBitTest)
    GenBitTest(test.Op, zero, test.Src1, test.Src2, index);
  test = saved;
}

// ---- GenMovePart ----------------------------------------------------------------------------

void Backend::GenMovePart(OPERAND dest, const OPERAND& src1, const OPERAND& src2,
                          uint32_t& index) {
  MoveState state;
  if (IsConst(src2) && src2.Value >= 1000 && src2.Value < 1004) {
    const uint8_t n = static_cast<uint8_t>((src2.Value - 1000) & 3);
    OPERAND s = BytePart(src1, n, state);
    MoveByte(BytePart(dest, 0, state), s);
    for (uint16_t k = 1; k < Size(dest); ++k)
      MoveByte(BytePart(dest, static_cast<uint8_t>(k), state), ConstByte(0));
    AdjustIndirectPointer(state);
    return;
  }
  auto take_following_move = [&]() {
    if (IsW(dest) && index + 1 <= last_ && code_[index + 1].Op == kMove &&
        code_[index + 1].Src1.Kind == kOpW && code_[index + 1].Dest.Kind != kOpW) {
      ++index;
      dest = ResolveOperand(function_, code_[index].Dest, code_[index].Line);
      next_record_ = index + 1;
    }
  };
  auto park = [&](OPERAND part) {
    if (IsW(part)) {
      Emit(op::MOVWF, ScratchAddr(0));
      OPERAND r = Scratch(0);
      r.VType = part.VType;
      return r;
    }
    return part;
  };
  if (IsW(dest) && Size(dest) == 4 && index + 1 <= last_ && code_[index + 1].Op == kMovePart) {
    OPERAND parts[4] = {src1, src2, {}, {}};
    ++index;
    CODE_RECORD& second = code_[index];
    OPERAND d2, s21, s22;
    ResolveRecordOperands(function_, index, d2, s21, s22);
    parts[2] = s21;
    parts[3] = s22;
    dest = d2;
    next_record_ = index + 1;
    (void)second;
    take_following_move();
    for (OPERAND& p : parts) p = park(p);
    int counter = 4;
    for (const OPERAND& p : parts) {
      const uint16_t size = std::min<uint16_t>(Size(p), 2);
      counter -= size;
      if (counter < 0) break;
      if (size == 2) MoveByte(BytePart(dest, static_cast<uint8_t>(counter + 1), state), BytePart(p, 1, state));
      MoveByte(BytePart(dest, static_cast<uint8_t>(counter), state), BytePart(p, 0, state));
    }
    AdjustIndirectPointer(state);
    return;
  }
  take_following_move();
  const OPERAND high = park(src1);
  const OPERAND low = park(src2);
  const uint16_t dsize = Size(dest);
  if (dsize >= 2) MoveByte(BytePart(dest, 1, state), BytePart(high, 0, state));
  MoveByte(BytePart(dest, 0, state), BytePart(low, 0, state));
  for (uint16_t k = 2; k < dsize; ++k)
    MoveByte(BytePart(dest, static_cast<uint8_t>(k), state), ConstByte(0));
  AdjustIndirectPointer(state);
}

}  // namespace jx::codegen
