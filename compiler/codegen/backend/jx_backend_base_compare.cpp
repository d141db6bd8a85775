// Comparisons, conditional jumps and switch, shared by the back ends of every core. Every jump to
// a label is emitted as the jump-to-label form of GOTO; the emission layer gives it its bank.
// The cores differ through the hooks LiteralArithmetic, SubtractFromConstant and ThroughPointer.
#include <algorithm>
#include <string>
#include <utility>

#include "compiler/codegen/backend/jx_backend_base.h"

namespace jx::codegen {

using namespace ir;

namespace {
constexpr uint16_t kNoLabel = 0xFFFF;
}  // namespace

bool BackendBase::FallsThrough(uint16_t label, uint16_t follow) const {
  if (label == kNoLabel || label == 0) return false;
  if (follow != 0 && label == follow) return true;
  if (record_fall_through_ && compare_end_ != 0 && label == compare_end_) return true;
  if (!record_fall_through_) return false;
  return ReachedWithoutCode(next_record_, label, 0, EmitterBase::kNoBank);
}

bool BackendBase::JumpFallsThrough(uint16_t label) const {
  if (label == kNoLabel || label == 0 || !record_fall_through_) return false;
  return ReachedWithoutCode(next_record_, label, 0, e_.CurrentBank());
}

bool BackendBase::ReachedWithoutCode(uint32_t from, uint16_t label, int depth, uint8_t bank) const {
  // A run of labels ends a block (a switch's end, a loop's exit, the function's return), each on
  // a NOP of its own; a jump between them to a label further on gives no code either (a break
  // at the end of a switch's last case, a continue at the end of a loop's body). A record that
  // says which bank the code after it is entered in (after a case's break) is passed only when
  // that is the bank in force, and only before any other label (whose bank select may come
  // first). The chains followed are kept short.
  constexpr int kMaxChain = 8;
  for (uint32_t r = from; r <= last_ && r <= code_.Count; ++r) {
    const CODE_RECORD& record = code_[r];
    if (record.Label == label) return true;
    if (record.Label != 0) bank = EmitterBase::kNoBank;
    if (record.Op == kNop) continue;
    if (record.Op == kCGen && record.Src1.Value == 5 && bank != EmitterBase::kNoBank &&
        record.Src2.Value == bank)
      continue;
    if (record.Op == kGoto && record.Dest.Kind == kOpLab && depth < kMaxChain &&
        ReachedWithoutCode(r + 1, static_cast<uint16_t>(record.Dest.Value), depth + 1, bank))
      continue;
    break;
  }
  return false;
}

void BackendBase::JumpUnlessFalls(uint16_t label, uint16_t follow) {
  if (label == kNoLabel || label == 0 || FallsThrough(label, follow)) return;
  EmitGoto(label);
}

void BackendBase::BitTestJump(const OPERAND& bit, uint16_t label_a, uint16_t label_b,
                              bool jump_when_set, uint16_t follow) {
  if (label_b == kNoLabel || FallsThrough(label_b, follow)) {
    jump_when_set = !jump_when_set;
    std::swap(label_a, label_b);
  }
  // Both targets the code that follows: no test at all (a branch over nothing).
  if (label_b != kNoLabel && !FallsThrough(label_b, follow)) {
    EmitOp(jump_when_set ? ids_.BTFSC : ids_.BTFSS, bit);
    EmitGoto(label_b);
  }
  JumpUnlessFalls(label_a, follow);
}

void BackendBase::GenBitTest(uint8_t op_code, const OPERAND& dest, const OPERAND& src1,
                         const OPERAND& src2) {
  OPERAND bit = dest;
  if (dest.BitNo != 0xFE && dest.VType != kTypeBit) {
    // A byte tested as a condition: bit 0 of it.
    bit.Value = dest.Value * 8;
  }
  BitTestJump(bit, static_cast<uint16_t>(src1.Value), static_cast<uint16_t>(src2.Value),
              op_code == kBitTest, 0);
}

// ---- Byte builders ------------------------------------------------------------------------------

void BackendBase::EqualityBuilder(bool equal, OPERAND a, OPERAND b, uint16_t false_label,
                              uint16_t true_label, uint16_t follow) {
  if (IsConst(a)) std::swap(a, b);
  if (IsConst(a) && IsConst(b)) {
    const bool same = (a.Value & 0xFF) == (b.Value & 0xFF);
    JumpUnlessFalls(same == equal ? true_label : false_label, follow);
    return;
  }
  const bool both_labels = false_label != kNoLabel && true_label != kNoLabel;
  if (IsConst(b)) {
    const uint8_t c = static_cast<uint8_t>(b.Value);
    if (c == 0) {
      if (IsW(a)) {
        // The flags of a MOVF into W stand only when no jump joins after it (the other
        // arm of a conditional may have loaded W with MOVLW).
        if (e_.MachineRecordInstr(0) != ids_.MOVF_W || e_.LabelAtNextRecord()) Emit(ids_.XORLW, 0);
      } else {
        EmitOp(ids_.MOVF_F, a);
      }
    } else if ((c == 0xFF || c == 1) && IsReg(a) && both_labels) {
      uint16_t f = false_label, t = true_label;
      if (!equal) std::swap(f, t);
      EmitOp(c == 0xFF ? ids_.INCFSZ_W : ids_.DECFSZ_W, a);
      EmitGoto(f);
      JumpUnlessFalls(t, follow);
      return;
    } else if (!LiteralArithmetic() && IsW(a)) {
      Emit(ids_.XORLW, c);
    } else if (!LiteralArithmetic()) {
      Emit(ids_.MOVLW, c);
      EmitOp(ids_.SUBWF_W, a);
    } else {
      LoadW(a);
      Emit(ids_.SUBLW, c);
    }
  } else {
    if (IsW(a)) std::swap(a, b);
    LoadW(b);
    EmitOp(ids_.SUBWF_W, a);
  }
  BitTestJump(UnnamedBit(zero_bit_), true_label, false_label, !equal, follow);
}

void BackendBase::ConstantBuilder(uint8_t op_code, const OPERAND& a, const OPERAND& b,
                              uint16_t false_label, uint16_t true_label, uint16_t follow,
                              bool inner, uint16_t inner_true, uint16_t inner_next) {
  const bool const_first = IsConst(a);
  uint8_t k = static_cast<uint8_t>(const_first ? a.Value : b.Value);
  const OPERAND& x = const_first ? b : a;
  const bool less = op_code == kLess;
  // Decided at compile time.
  if (less && !const_first && k == 0) {
    JumpUnlessFalls(false_label, follow);
    return;
  }
  if (less && const_first && k == 255) {
    JumpUnlessFalls(false_label, follow);
    return;
  }
  if (!less && const_first && k == 0) {
    if (inner) {
      if (IsW(x))
        Emit(ids_.XORLW, 0);
      else
        EmitOp(ids_.MOVF_F, x);
      Emit(ids_.BTFSS, zero_bit_);
      EmitGoto(inner_true);
      JumpUnlessFalls(inner_next, follow);
      return;
    }
    JumpUnlessFalls(true_label, follow);
    return;
  }
  // The carry alone decides: x < k becomes x <= k - 1, k <= x becomes k - 1 < x.
  bool adjusted = false;
  if ((less && !const_first) || (!less && const_first)) {
    k = static_cast<uint8_t>(k - 1);
    adjusted = true;
  }
  SubtractFromConstant(k, x, {});
  // Carry set: x <= k, which is the false outcome when the constant comes first.
  const bool jump_when_set = const_first;
  if (!inner) {
    BitTestJump(UnnamedBit(carry_bit_), true_label, false_label, jump_when_set, follow);
    return;
  }
  const uint16_t n = NewLabel();
  Emit(jump_when_set ? ids_.BTFSC : ids_.BTFSS, carry_bit_);
  EmitGoto(false_label);
  DefineLabel(n);
  if (adjusted) Emit(ids_.XORLW, 0xFF);
  Emit(ids_.BTFSS, zero_bit_);
  EmitGoto(inner_true);
  JumpUnlessFalls(inner_next, follow);
}

void BackendBase::RegisterBuilder(uint8_t op_code, OPERAND a, OPERAND b, uint16_t false_label,
                              uint16_t true_label, uint16_t follow, bool inner,
                              uint16_t inner_true, uint16_t inner_next) {
  const bool less_eq = op_code == kLessEq;
  if (!IsW(a) && !IsW(b)) {
    if (less_eq) {
      LoadW(a);
      a = Wop();
    } else {
      LoadW(b);
      b = Wop();
    }
  }
  const bool a_is_reg = !IsW(a);
  EmitOp(ids_.SUBWF_W, a_is_reg ? a : b);  // W := a - b, or W := b - a
  if (!inner) {
    const bool reversed = (!less_eq && !a_is_reg) || (less_eq && a_is_reg);
    if (reversed) {
      Emit(ids_.BTFSC, zero_bit_);
      EmitGoto(less_eq ? true_label : false_label);
    }
    BitTestJump(UnnamedBit(carry_bit_), true_label, false_label, a_is_reg, follow);
    return;
  }
  const uint16_t n = NewLabel();
  Emit(a_is_reg ? ids_.BTFSC : ids_.BTFSS, carry_bit_);
  EmitGoto(false_label);
  DefineLabel(n);
  Emit(ids_.BTFSS, zero_bit_);
  EmitGoto(inner_true);
  JumpUnlessFalls(inner_next, follow);
}

void BackendBase::CompareBytes(uint8_t op_code, OPERAND a, OPERAND b, uint16_t false_label,
                           uint16_t true_label, uint16_t follow, bool inner, uint16_t inner_true,
                           uint16_t inner_next) {
  if (op_code == kEqual || op_code == kNotEqual) {
    EqualityBuilder(op_code == kEqual, a, b, false_label, true_label, follow);
    return;
  }
  if (IsConst(a) && IsConst(b)) {
    const uint8_t x = static_cast<uint8_t>(a.Value), y = static_cast<uint8_t>(b.Value);
    if (inner) {
      if (x > y) EmitGoto(false_label);
      else if (x < y) EmitGoto(inner_true);
      else JumpUnlessFalls(inner_next, follow);
      return;
    }
    const bool result = op_code == kLess ? x < y : x <= y;
    JumpUnlessFalls(result ? true_label : false_label, follow);
    return;
  }
  if (IsConst(a) || IsConst(b)) {
    ConstantBuilder(op_code, a, b, false_label, true_label, follow, inner, inner_true, inner_next);
  } else {
    RegisterBuilder(op_code, a, b, false_label, true_label, follow, inner, inner_true, inner_next);
  }
}

// ---- Signed bytes ---------------------------------------------------------------------------------

void BackendBase::SignedByteCompare(uint8_t op_code, OPERAND a, OPERAND b, uint16_t false_label,
                                uint16_t true_label) {
  op_code = op_code == kLessSigned ? kLess : kLessEq;
  if (IsConst(a) && Signed(a) && !NegativeConst(a)) a.VType = kTypeByte;
  if (IsConst(b) && Signed(b) && !NegativeConst(b)) b.VType = kTypeByte;
  // An unsigned value against a negative constant: decided by the values.
  if (NegativeConst(b) && !IsConst(a) && !Signed(a)) {
    JumpUnlessFalls(false_label, 0);
    return;
  }
  if (NegativeConst(a) && !IsConst(b) && !Signed(b)) {
    JumpUnlessFalls(true_label, 0);
    return;
  }
  // The work byte: a scratch byte that holds neither operand (the right one is often itself
  // in scratch byte 0).
  uint16_t s0 = ScratchAddr(0);
  for (uint8_t n = 0; n < 3; ++n) {
    const OPERAND candidate = Scratch(n);
    if (!SameReg(candidate, a) && !SameReg(candidate, b)) {
      s0 = ScratchAddr(n);
      break;
    }
  }
  auto bias = [&](OPERAND& o) {
    if (IsConst(o)) {
      o.Value = (o.Value ^ 0x80) & 0xFF;
    } else if (IsW(o)) {
      Emit(ids_.XORLW, 0x80);
    } else {
      EmitOp(ids_.MOVF_W, o);
      Emit(ids_.XORLW, 0x80);
      o = Wop();
    }
    o.VType = kTypeByte;
  };
  const bool sa = Signed(a), sb = Signed(b);
  if (sa && sb) {
    if (IsW(b)) {
      bias(b);
      if (IsReg(a)) {
        Emit(ids_.MOVWF, s0);
        b = NewOpAddr8(s0);
      }
      bias(a);
    } else {
      bias(a);
      if (IsReg(b) && IsW(a)) {
        Emit(ids_.MOVWF, s0);
        a = NewOpAddr8(s0);
      }
      bias(b);
    }
  } else if (sa && !IsConst(a)) {
    if (IsW(a)) {
      Emit(ids_.MOVWF, s0);
      a = NewOpAddr8(s0);
    }
    EmitBit(ids_.BTFSC, a, 7);
    EmitGoto(true_label);
  } else if (sb && !IsConst(b)) {
    if (IsW(b)) {
      Emit(ids_.MOVWF, s0);
      b = NewOpAddr8(s0);
    }
    EmitBit(ids_.BTFSC, b, 7);
    EmitGoto(false_label);
  }
  CompareBytes(op_code, a, b, false_label, true_label, 0, false, 0, 0);
}

// ---- Multi-byte comparisons -------------------------------------------------------------------

void BackendBase::MultiByteEquality(uint8_t op_code, const OPERAND& a, const OPERAND& b,
                                uint16_t false_label, uint16_t true_label) {
  MoveState state;
  const uint16_t n = std::max(Size(a), Size(b));
  for (uint16_t k = 0; k + 1 < n; ++k) {
    const uint16_t l = NewLabel();
    OPERAND bk = BytePart(b, static_cast<uint8_t>(k), state);
    OPERAND ak = BytePart(a, static_cast<uint8_t>(k), state);
    // Only the last byte's jumps may fall through to the code after the comparison.
    record_fall_through_ = false;
    if (op_code == kEqual)
      EqualityBuilder(true, ak, bk, false_label, l, l);
    else
      EqualityBuilder(false, ak, bk, l, true_label, l);
    record_fall_through_ = true;
    DefineLabel(l);
  }
  OPERAND bk = BytePart(b, static_cast<uint8_t>(n - 1), state);
  OPERAND ak = BytePart(a, static_cast<uint8_t>(n - 1), state);
  EqualityBuilder(op_code == kEqual, ak, bk, false_label, true_label, 0);
}

void BackendBase::MultiByteOrdered(uint8_t op_code, OPERAND a, OPERAND b, uint16_t false_label,
                               uint16_t true_label) {
  MoveState state;
  auto narrow = [&](OPERAND& o) {
    if (IsConst(o) && Size(o) > 1 && o.Value <= 255) o.VType = kTypeByte;
  };
  narrow(a);
  narrow(b);
  const uint16_t n = std::max(Size(a), Size(b));
  for (OPERAND* o : {&a, &b}) {
    if (IsW(*o) && Size(*o) == 2) StoreWTo(state, ScratchAddr(1));
  }
  if (op_code == kLessSigned || op_code == kLessEqSigned) {
    // An unsigned value against a negative constant: decided by the values.
    if (NegativeConst(b) && !IsConst(a) && !Signed(a)) {
      JumpUnlessFalls(false_label, 0);
      return;
    }
    if (NegativeConst(a) && !IsConst(b) && !Signed(b)) {
      JumpUnlessFalls(true_label, 0);
      return;
    }
    // Values of different signs are decided by the sign bits; values of the same sign
    // compare like unsigned numbers. No constant is adjusted by one here, so "<=" against the
    // largest positive value and "<" against -1 need no special case: the byte comparison
    // that follows decides them by the values (always true, always false). An unsigned
    // K < x with K = 0xFFFFFFFF likewise ends in the false target through the byte compares.
    const OPERAND a_top = IsConst(a) ? a : BytePart(a, static_cast<uint8_t>(n - 1), state);
    const OPERAND b_top = IsConst(b) ? b : BytePart(b, static_cast<uint8_t>(n - 1), state);
    auto sign_bit = [&](const OPERAND& top) {
      if (ThroughPointer(top)) {
        EmitOp(ids_.MOVF_W, top);
        Emit(ids_.MOVWF, ScratchAddr(0));
        return static_cast<uint16_t>(ScratchAddr(0) * 8 + 7);
      }
      return static_cast<uint16_t>(top.Value * 8 + 7);
    };
    // A signed operand takes part at the comparison's full width (the front end sign-extends
    // the narrower one); its sign byte is never a constant.
    if ((Signed(a) && !IsConst(a) && Size(a) < n) || (Signed(b) && !IsConst(b) && Size(b) < n))
      InternalError("SIGNCMP SCR=" + std::to_string(e_.EmitLine()));
    const bool a_signed = Signed(a) || IsConst(a);
    const bool b_signed = Signed(b) || IsConst(b);
    if (IsConst(a) && b_signed) {
      const uint16_t bb = sign_bit(b_top);
      if (NegativeConst(a)) {
        Emit(ids_.BTFSS, bb);
        EmitGoto(true_label);
      } else {
        Emit(ids_.BTFSC, bb);
        EmitGoto(false_label);
      }
    } else if (IsConst(b) && a_signed) {
      const uint16_t ab = sign_bit(a_top);
      if (NegativeConst(b)) {
        Emit(ids_.BTFSS, ab);
        EmitGoto(false_label);
      } else {
        Emit(ids_.BTFSC, ab);
        EmitGoto(true_label);
      }
    } else if (!IsConst(a) && !IsConst(b) && !Signed(b) && Size(b) < n) {
      // An unsigned operand narrower than the comparison is not negative: its top byte is no
      // register to read a sign from.
      if (a_signed) {
        Emit(ids_.BTFSC, sign_bit(a_top));
        EmitGoto(true_label);
      }
    } else if (!IsConst(a) && !IsConst(b) && !Signed(a) && Size(a) < n) {
      if (b_signed) {
        Emit(ids_.BTFSC, sign_bit(b_top));
        EmitGoto(false_label);
      }
    } else if (!IsConst(a) && !IsConst(b)) {
      const uint16_t ab = sign_bit(a_top);
      const uint16_t bb = sign_bit(b_top);
      const uint16_t la = NewLabel(), lb = NewLabel();
      Emit(ids_.BTFSS, ab);
      EmitGoto(la);
      Emit(ids_.BTFSS, bb);
      EmitGoto(true_label);
      EmitGoto(lb);
      DefineLabel(la);
      Emit(ids_.BTFSC, bb);
      EmitGoto(false_label);
      DefineLabel(lb);
    }
    op_code = op_code == kLessSigned ? kLess : kLessEq;
  }
  auto low_bytes_zero = [&](const OPERAND& c, uint16_t k) {
    return IsConst(c) && (k >= 4 || (c.Value & ((1u << (8 * k)) - 1)) == 0);
  };
  for (int k = n - 1; k >= 1; --k) {
    // A constant whose bytes below k are all zero decides at byte k.
    if ((op_code == kLess && low_bytes_zero(b, static_cast<uint16_t>(k))) ||
        (op_code == kLessEq && low_bytes_zero(a, static_cast<uint16_t>(k)))) {
      OPERAND bk = BytePart(b, static_cast<uint8_t>(k), state);
      OPERAND ak = BytePart(a, static_cast<uint8_t>(k), state);
      CompareBytes(op_code, ak, bk, false_label, true_label, 0, false, 0, 0);
      return;
    }
    const uint16_t l = NewLabel();
    OPERAND bk = BytePart(b, static_cast<uint8_t>(k), state);
    OPERAND ak = BytePart(a, static_cast<uint8_t>(k), state);
    record_fall_through_ = false;
    if (IsConst(ak) && (ak.Value & 0xFF) == 0) {
      EqualityBuilder(false, ak, bk, l, true_label, l);
    } else if (IsConst(bk) && (bk.Value & 0xFF) == 0) {
      EqualityBuilder(true, ak, bk, false_label, l, l);
    } else {
      CompareBytes(kLessEq, ak, bk, false_label, 0, l, true, true_label, l);
    }
    record_fall_through_ = true;
    DefineLabel(l);
  }
  OPERAND b0 = BytePart(b, 0, state);
  OPERAND a0 = BytePart(a, 0, state);
  CompareBytes(op_code, a0, b0, false_label, true_label, 0, false, 0, 0);
}

// ---- Records ---------------------------------------------------------------------------------------

void BackendBase::GenCompareRecord(uint8_t op_code, OPERAND src1, OPERAND src2, uint32_t& index) {
  uint16_t true_label = kNoLabel, false_label = kNoLabel;
  if (index + 1 <= last_) {
    const CODE_RECORD& t = code_[index + 1];
    if (t.Op == kBitTest || (op_code == kNotEqual && t.Op == kNotBitTest)) {
      true_label = static_cast<uint16_t>(t.Src2.Value);
      false_label = static_cast<uint16_t>(t.Src1.Value);
      if (op_code == kNotEqual && t.Op == kNotBitTest) op_code = kEqual;
    } else {
      true_label = static_cast<uint16_t>(t.Src1.Value);
      false_label = static_cast<uint16_t>(t.Src2.Value);
    }
    ++index;
    next_record_ = index + 1;
  }
  // A target that is "no jump" continues after the comparison.
  compare_end_ = 0;
  if (true_label == kNoLabel || false_label == kNoLabel) {
    compare_end_ = NewLabel();
    if (true_label == kNoLabel) true_label = compare_end_;
    if (false_label == kNoLabel) false_label = compare_end_;
  }
  GenCompareOperands(op_code, src1, src2, false_label, true_label);
  if (compare_end_ != 0) DefineLabel(compare_end_);
  compare_end_ = 0;
}

void BackendBase::GenCompareOperands(uint8_t op_code, OPERAND src1, OPERAND src2,
                                 uint16_t false_label, uint16_t true_label) {
  if (IsFieldType(src1.VType)) {
    MoveState st;
    if (!IsW(src1) && IsW(src2) && Size(src2) <= 2) ParkW(src2, st);
    LoadBitFieldToW(src1, st);
    if (IsFieldType(src2.VType) || IsW(src2)) {
      Emit(ids_.MOVWF, ScratchAddr(1));
      src1 = Scratch(1);
    } else {
      src1 = Wop();
    }
  }
  if (IsFieldType(src2.VType)) {
    MoveState st;
    LoadBitFieldToW(src2, st);
    src2 = Wop();
  }
  if (Size(src1) == 1 && Size(src2) == 1) {
    if (op_code == kLessSigned || op_code == kLessEqSigned) {
      SignedByteCompare(op_code, src1, src2, false_label, true_label);
    } else {
      CompareBytes(op_code, src1, src2, false_label, true_label, 0, false, 0, 0);
    }
    return;
  }
  if (op_code == kEqual || op_code == kNotEqual)
    MultiByteEquality(op_code, src1, src2, false_label, true_label);
  else
    MultiByteOrdered(op_code, src1, src2, false_label, true_label);
}

void BackendBase::GenTestZero(const OPERAND& dest, const OPERAND& src1, const OPERAND& src2) {
  MoveState state;
  OPERAND value = BytePart(dest, 0, state);
  EqualityBuilder(true, value, ConstByte(0), static_cast<uint16_t>(src1.Value),
                  static_cast<uint16_t>(src2.Value), 0);
  AdjustIndirectPointer(state);
}

// ---- Switch ------------------------------------------------------------------------------------

void BackendBase::GenSwitch(const OPERAND& value, uint32_t& index, uint32_t last) {
  MoveState state;
  const uint16_t size = Size(value);
  const bool is_signed = Signed(value);
  // Case constants the selector can never hold are dropped.
  auto in_range = [&](uint32_t k) {
    if (size >= 4) return true;
    const uint32_t top = size == 1 ? 0xFF : 0xFFFF;
    if (k <= top) return true;
    const int32_t v = static_cast<int32_t>(k);
    return is_signed && v < 0 && v >= -static_cast<int32_t>((top + 1) / 2);
  };
  const uint16_t s0 = ScratchAddr(0), s3 = ScratchAddr(3);
  if (size == 1) {
    LoadW(BytePart(value, 0, state));
  } else if (size == 2) {
    LoadWordToRegs(s0, s3, kTypeWord, value);
  } else if (!IsW(value)) {
    for (uint8_t k = 0; k < 4; ++k) MoveByte(Scratch(k), BytePart(value, k, state));
  }
  AdjustIndirectPointer(state);
  uint32_t previous = 0;
  while (index + 1 <= last && index + 1 <= code_.Count) {
    const CODE_RECORD& r = code_[index + 1];
    if (r.Op != kCase && r.Op != kDefault) break;
    ++index;
    next_record_ = index + 1;
    const uint16_t target = static_cast<uint16_t>(r.Src1.Value);
    if (r.Op == kDefault) {
      JumpUnlessFalls(target, 0);
      continue;
    }
    const uint32_t k = r.Dest.Value;
    if (!in_range(k)) continue;
    // The last case's code follows the dispatch: matched or not, the switch goes on there.
    if (FallsThrough(target, 0)) continue;
    if (size == 1) {
      Emit(ids_.XORLW, static_cast<uint8_t>((k ^ previous) & 0xFF));
      previous = k;
      CodeDirective(1, 0);
      Emit(ids_.BTFSC, zero_bit_);
      EmitGoto(target);
      continue;
    }
    const uint16_t next = NewLabel();
    const int top = size == 2 ? 1 : 3;
    for (int j = top; j >= 1; --j) {
      const uint16_t reg = size == 2 ? s3 : ScratchAddr(static_cast<uint8_t>(j));
      const uint8_t h = static_cast<uint8_t>(k >> (8 * j));
      if (h == 0) {
        Emit(ids_.MOVF_W, reg);
      } else {
        Emit(ids_.MOVLW, h);
        Emit(ids_.SUBWF_W, reg);
      }
      Emit(ids_.BTFSS, zero_bit_);
      EmitGoto(next);
    }
    const uint8_t low = static_cast<uint8_t>(k);
    if (low == 0) {
      Emit(ids_.MOVF_F, s0);
    } else {
      Emit(ids_.MOVLW, low);
      Emit(ids_.SUBWF_W, s0);
    }
    CodeDirective(1, 0);
    Emit(ids_.BTFSC, zero_bit_);
    EmitGoto(target);
    DefineLabel(next);
  }
}

}  // namespace jx::codegen
