// Complement, bitwise logic, single bits and byte assembly, shared by the back ends of every
// core. The cores differ through the hooks FitToPointerRegister, ClearSteppingPointer,
// StepsPointer, TempScratch, BitFromW and ToggleBit.
#include <algorithm>
#include <string>
#include <utility>

#include "compiler/codegen/backend/jx_backend_base.h"

namespace jx::codegen {

using namespace ir;

namespace {

// Position of the one set bit (0x01..0x80) or the one clear bit (0xFE..0x7F); -1 otherwise.
int SingleBit(uint8_t value, bool set) {
  for (int i = 0; i < 8; ++i) {
    const uint8_t bit = static_cast<uint8_t>(1u << i);
    // The complement is cast back to a byte because ~ yields an int, which would never equal the
    // byte value. With set false, 0xF7 gives 3.
    if ((set ? bit : static_cast<uint8_t>(~bit)) == value) return i;
  }
  return -1;
}

// Picks the instruction that combines W with a file register, the result going to the register or
// to W. Every op code other than kBitAnd and kXor falls to the OR form, as it does in LiteralForm
// and Apply.
uint8_t FileForm(const InstructionIds& ids, uint8_t op_code, bool to_file) {
  switch (op_code) {
    case kBitAnd:
      return to_file ? ids.ANDWF_F : ids.ANDWF_W;
    case kXor:
      return to_file ? ids.XORWF_F : ids.XORWF_W;
    default:
      return to_file ? ids.IORWF_F : ids.IORWF_W;
  }
}

uint8_t LiteralForm(const InstructionIds& ids, uint8_t op_code) {
  return op_code == kBitAnd ? ids.ANDLW : (op_code == kXor ? ids.XORLW : ids.IORLW);
}

uint8_t Apply(uint8_t op_code, uint8_t a, uint8_t b) {
  return op_code == kBitAnd ? (a & b) : (op_code == kXor ? (a ^ b) : (a | b));
}

}  // namespace

// Works from the low byte up, one LogicByte call per byte of dest. Bit fields are loaded
// beforehand, and a field destination is stored at the very end from W.
void BackendBase::GenLogic(uint8_t op_code, OPERAND dest, OPERAND src1, OPERAND src2) {
  MoveState state;
  LoadFieldOperands(dest, src1, src2, state);
  FitToPointerRegister(dest);
  OPERAND k = src1, f = src2;
  // k is the side that becomes a literal or is loaded into W, f the side addressed as a file
  // register. Making src1 the f side when it is also dest lets LogicByte work in place.
  if (IsConst(src2) || (IsReg(src1) && IsW(src2)) || SameReg(src1, dest)) {
    k = src2;
    f = src1;
  }
  const bool k_is_src2 = k.Kind == src2.Kind && k.Value == src2.Value && k.VType == src2.VType;
  const uint16_t dsize = Size(dest);
  bool parked = false;
  for (uint16_t n = 0; n < dsize; ++n) {
    OPERAND b2 = BytePart(src2, static_cast<uint8_t>(n), state);
    OPERAND b1 = BytePart(src1, static_cast<uint8_t>(n), state);
    OPERAND d = BytePart(dest, static_cast<uint8_t>(n), state);
    LogicByte(op_code, d, k_is_src2 ? b2 : b1, k_is_src2 ? b1 : b2);
    // The high byte is still to be computed and may pass through W, so the finished low byte of a
    // two-byte result is set aside here and reloaded after the loop.
    if (n == 0 && dsize == 2 && IsW(dest) && IsW(d)) {
      StoreWTo(state, ScratchAddr(0));
      parked = true;
    }
  }
  AdjustIndirectPointer(state);
  if (parked) Emit(ids_.MOVF_W, state.WLowAt);
  if (state.PendingField.Kind != kOpNone) StoreBitField(state.PendingField, Wop(), state);
}

// Computes d = k op f for one byte and tries the cheapest form first: folded constants, a single
// instruction on d itself, a literal applied to W, then two run-time bytes. The operators commute,
// so k and f may be swapped freely.
void BackendBase::LogicByte(uint8_t op_code, const OPERAND& d, OPERAND k, OPERAND f) {
  if (IsConst(f)) std::swap(k, f);
  if (IsConst(k) && IsConst(f)) {
    MoveByte(d, ConstByte(Apply(op_code, static_cast<uint8_t>(k.Value), static_cast<uint8_t>(f.Value))));
    return;
  }
  // This is tested after the swap above, so f is the non-constant side if there is one.
  const bool in_place = SameReg(f, d) || (IsW(f) && IsW(d));
  if (IsConst(k)) {
    const uint8_t c = static_cast<uint8_t>(k.Value);
    if (in_place && IsReg(d)) {
      if ((op_code == kBitAnd && c == 0xFF) || (op_code != kBitAnd && c == 0)) {
        // The byte keeps its value, but a pointer that reaches it by stepping still steps.
        if (StepsPointer(d)) EmitOp(ids_.MOVF_F, d);
        return;
      }
      int bit;
      // An AND that clears one bit or an OR that sets one needs neither W nor a literal: AND 0xF7
      // becomes BCF on bit 3, OR 0x10 becomes BSF on bit 4.
      if (op_code == kBitAnd && (bit = SingleBit(c, false)) >= 0) {
        EmitBit(ids_.BCF, d, static_cast<uint8_t>(bit));
      } else if (op_code == kBitOr && (bit = SingleBit(c, true)) >= 0) {
        EmitBit(ids_.BSF, d, static_cast<uint8_t>(bit));
      } else if (op_code == kXor && e_.OptLevel() >= 9 && (bit = SingleBit(c, true)) >= 0 &&
                 ToggleInPlace(d, static_cast<uint8_t>(bit))) {
        // Optimized code flips a single bit where it stands.
      } else if (op_code == kBitAnd && c == 0) {
        EmitOp(ids_.CLRF, d);
      } else {
        Emit(ids_.MOVLW, c);
        EmitOp(FileForm(ids_, op_code, true), d);
      }
      return;
    }
    if (op_code == kBitAnd && c == 0) {
      // The result is 0 whatever the byte holds; a byte named through a stepping form is still
      // read, for the step the following bytes rely on.
      if (IsW(d)) {
        if (StepsPointer(f)) EmitOp(ids_.MOVF_W, f);
        Emit(ids_.ANDLW, 0);
      } else if (ClearSteppingPointer(d, f)) {
        EmitOp(ids_.CLRF, f);  // the byte is reached by stepping the pointer: the clear steps it
      } else {
        if (StepsPointer(f) && !StepsPointer(d)) EmitOp(ids_.MOVF_W, f);
        EmitOp(ids_.CLRF, d);
      }
      return;
    }
    LoadW(f);
    // With AND 0xFF, or OR or XOR with 0, the literal step would change nothing, so the byte is
    // merely copied through W.
    const bool identity = (op_code == kBitAnd && c == 0xFF) || (op_code != kBitAnd && c == 0);
    if (!identity) Emit(LiteralForm(ids_, op_code), c);
    if (!IsW(d)) EmitOp(ids_.MOVWF, d);
    return;
  }
  if (IsW(f) && !IsW(k)) std::swap(k, f);  // the register goes to the file operand
  if (in_place && IsReg(d)) {
    LoadW(k);
    EmitOp(FileForm(ids_, op_code, true), d);
    return;
  }
  LoadW(k);
  if (IsW(f)) {
    // Both values are W: x op x.
    const uint16_t s = TempScratch({d});
    Emit(ids_.MOVWF, s);
    f = Reg(s);
  }
  EmitOp(FileForm(ids_, op_code, false), f);
  if (!IsW(d)) EmitOp(ids_.MOVWF, d);
}

// ---- GenNot --------------------------------------------------------------------------------

void BackendBase::GenNot(OPERAND dest, OPERAND src, uint32_t& index) {
  // A bit complement is an inverted bit assignment; everything wider is complemented byte by byte
  // further down.
  if (dest.VType == kTypeBit && src.VType == kTypeBit) {
    GenBitAssign(true, dest, src);
    // A postfix step toggles the bit; the record after it reads the value before the step in W:
    // the complement of the bit now (the toggle itself may go through W), as bit 0 of W. A
    // scratch reservation for a wide shift may stand between the two; it emits no instruction.
    uint32_t reader = index + 1;
    while (reader <= last_ && code_[reader].Label == 0 && code_[reader].Op == kCGen &&
           code_[reader].Src1.Value == 2)
      ++reader;
    if (IsReg(dest) && IsReg(src) && dest.Value == src.Value && reader <= last_) {
      CODE_RECORD& next = code_[reader];
      const auto old_bit = [](const OPERAND& o) { return o.Kind == kOpW && o.VType == kTypeBit; };
      // A record with its own label can be reached by a jump that bypasses the instructions
      // emitted here, so its operands are left as they are.
      if (next.Label == 0 && (old_bit(next.Src1) || old_bit(next.Src2))) {
        // If the bit is now 0, BTFSC skips the second load and W stays 1, the value before the
        // toggle; if it is now 1, W ends as 0.
        Emit(ids_.MOVLW, 1);
        EmitOp(ids_.BTFSC, dest);
        Emit(ids_.MOVLW, 0);
        for (OPERAND* o : {&next.Src1, &next.Src2})
          if (old_bit(*o)) o->BitNo = 0;
      }
    }
    return;
  }
  // When the next record only moves this W result elsewhere, the complement is written straight to
  // that destination and the move is consumed. The sizes must match, and a label on the move rules
  // this out because a jump could arrive there.
  if (IsW(dest) && index + 1 <= last_ && code_[index + 1].Op == kMove &&
      code_[index + 1].Src1.Kind == kOpW && code_[index + 1].Label == 0) {
    const uint16_t size = Size(dest);
    CODE_RECORD& next = code_[index + 1];
    if ((size == 1 || size == 2 || size == 4) && SizeOf(next.Src1.VType) == size) {
      dest = ResolveOperand(function_, next.Dest, next.Line);
      ++index;
      next_record_ = index + 1;
    }
  }
  if (!IsReg(src) && !IsW(src) && !IsConst(src))
    InternalError("MOVEBAD SCR=" + std::to_string(code_[index].Line) + " TYPE=" + std::to_string(src.Kind));
  MoveState state;
  if (IsFieldType(src.VType)) {
    LoadBitFieldToW(src, state);
    src = Wop();
  }
  const uint16_t dsize = Size(dest);
  // A source in W has its low byte there, and it must be used before another byte passes through
  // W. Other sources go from the high byte down, so a W destination receives its low byte last.
  const bool ascending = IsW(src);
  for (uint16_t i = 0; i < dsize; ++i) {
    const uint8_t n = static_cast<uint8_t>(ascending ? i : dsize - 1 - i);
    OPERAND s = BytePart(src, n, state);
    OPERAND d = BytePart(dest, n, state);
    if (IsConst(s)) {
      MoveByte(d, ConstByte(~s.Value));
    } else if (IsW(s)) {
      // COMF works on a file register only, so a byte already in W is complemented by XOR with
      // 0xFF.
      Emit(ids_.XORLW, 0xFF);
      if (!IsW(d)) EmitOp(ids_.MOVWF, d);
    } else if (SameReg(s, d)) {
      EmitOp(ids_.COMF_F, d);
    } else {
      EmitOp(ids_.COMF_W, s);
      if (!IsW(d)) EmitOp(ids_.MOVWF, d);
    }
  }
  AdjustIndirectPointer(state);
}

// ---- Single bits ---------------------------------------------------------------------------

void BackendBase::GenBitAssign(bool inverted, const OPERAND& dest, const OPERAND& src) {
  if (IsConst(src)) {
    // Only bit 0 of the constant counts: 1 with inverted set clears the bit, and 2 without it
    // clears the bit too.
    const bool set = ((src.Value & 1) != 0) != inverted;
    EmitOp(set ? ids_.BSF : ids_.BCF, dest);
    return;
  }
  const bool glitch = host_.IsGlitchSensitiveBit(static_cast<uint16_t>(dest.Value));
  if (IsW(src)) {
    BitFromW(inverted, dest, glitch);
    return;
  }
  CopyBit(inverted, src, dest, glitch);
}

// Bit S into bit D (inverted when INVERTED); a glitch-sensitive D is written once.
void BackendBase::CopyBit(bool inverted, const OPERAND& s, const OPERAND& d, bool glitch) {
  // Source and destination are the same bit, so a plain copy needs no code and an inverted one is
  // a toggle.
  if (static_cast<uint16_t>(s.Value) == static_cast<uint16_t>(d.Value)) {
    if (inverted) ToggleBit(d);
    return;
  }
  // This extra test skips the BCF when the result is to be 1. Without it a destination going from
  // 1 to 1 would briefly read 0. In a plain copy, S = 1 runs only the BSF and S = 0 only the BCF.
  if (glitch) EmitOp(inverted ? ids_.BTFSC : ids_.BTFSS, s);
  EmitOp(ids_.BCF, d);
  EmitOp(inverted ? ids_.BTFSS : ids_.BTFSC, s);
  EmitOp(ids_.BSF, d);
}

// XORs the two bytes and masks bit n, so the zero flag is set exactly when the bits are equal. A
// bit test in the next record is then generated against that flag.
void BackendBase::GenBitCompare(const OPERAND& a, const OPERAND& b, uint32_t& index) {
  const uint8_t n = static_cast<uint8_t>(a.Value & 7);
  OPERAND a_byte = Byte(a), b_byte = Byte(b);
  // Bit operands hold byte address times 8 plus bit number: 0x123 is bit 3 of byte 0x24.
  a_byte.Value = a.Value >> 3;
  b_byte.Value = b.Value >> 3;
  a_byte.BitNo = b_byte.BitNo = 0;
  if ((b.Value & 7) == n) {
    EmitOp(ids_.MOVF_W, a_byte);
    EmitOp(ids_.XORWF_W, b_byte);
  } else {
    // The bits sit at different positions, so b is first rebuilt at position n in a cleared
    // scratch byte, which then takes the place of b's byte in the XOR.
    const uint16_t s0 = TempScratch({a_byte, b_byte});
    Emit(ids_.CLRF, s0);
    EmitOp(ids_.BTFSC, b);
    Emit(ids_.BSF, static_cast<uint16_t>(s0 * 8 + n));
    EmitOp(ids_.MOVF_W, a_byte);
    Emit(ids_.XORWF_W, s0);
  }
  Emit(ids_.ANDLW, static_cast<uint16_t>(1u << n));
  if (index + 1 > last_) return;
  ++index;
  next_record_ = index + 1;
  CODE_RECORD& test = code_[index];
  const CODE_RECORD saved = test;
  // The test record is consumed here, so its label has to be defined before its code is emitted.
  DefineRecordLabel(index);
  OPERAND zero = NewOpAddrTyped(zero_bit_, kTypeBit);
  zero.BitNo = 0xFE;
  if (test.Op == kBitTest || test.Op == kNotBitTest) GenBitTest(test.Op, zero, test.Src1, test.Src2);
  test = saved;
}

// ---- GenMovePart ----------------------------------------------------------------------------

void BackendBase::GenMovePart(OPERAND dest, const OPERAND& src1, const OPERAND& src2, uint32_t& index) {
  MoveState state;
  if (IsConst(src2) && src2.Value >= 1000 && src2.Value < 1004) {
    // Selectors 1000 to 1003 pick byte 0 to 3 of src1: 1002 extracts byte 2. The rest of dest is
    // zeroed.
    const uint8_t n = static_cast<uint8_t>((src2.Value - 1000) & 3);
    OPERAND s = BytePart(src1, n, state);
    MoveByte(BytePart(dest, 0, state), s);
    for (uint16_t k = 1; k < Size(dest); ++k)
      MoveByte(BytePart(dest, static_cast<uint8_t>(k), state), ConstByte(0));
    AdjustIndirectPointer(state);
    return;
  }
  auto take_following_move = [&]() {
    // Saves a trip through W by adopting the destination of an unlabelled move that follows.
    if (IsW(dest) && index + 1 <= last_ && code_[index + 1].Op == kMove &&
        code_[index + 1].Src1.Kind == kOpW && code_[index + 1].Dest.Kind != kOpW &&
        code_[index + 1].Label == 0) {
      ++index;
      dest = ResolveOperand(function_, code_[index].Dest, code_[index].Line);
      next_record_ = index + 1;
    }
  };
  // Byte moves pass through W, so a part waiting there is put in scratch first, keeping its type
  // so that its size stays right.
  auto park = [&](OPERAND part) {
    if (IsW(part)) {
      Emit(ids_.MOVWF, ScratchAddr(0));
      OPERAND r = Scratch(0);
      r.VType = part.VType;
      return r;
    }
    return part;
  };
  // Two consecutive records build one double word: the first supplies the upper parts, the second
  // the lower ones and the real destination.
  if (IsW(dest) && Size(dest) == 4 && index + 1 <= last_ && code_[index + 1].Op == kMovePart) {
    OPERAND parts[4] = {src1, src2, {}, {}};
    ++index;
    OPERAND d2, s21, s22;
    ResolveRecordOperands(function_, index, d2, s21, s22);
    parts[2] = s21;
    parts[3] = s22;
    dest = d2;
    next_record_ = index + 1;
    take_following_move();
    for (OPERAND& p : parts) p = park(p);
    // Parts fill the destination from the top. Four bytes land in bytes 3, 2, 1 and 0; two words
    // take 3:2 and 1:0, and the third part then drives the counter negative and ends the loop.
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
  // The high byte goes first, so a W destination is left with the low byte in W. A one-byte
  // destination receives only src2's low byte.
  if (dsize >= 2) MoveByte(BytePart(dest, 1, state), BytePart(high, 0, state));
  MoveByte(BytePart(dest, 0, state), BytePart(low, 0, state));
  for (uint16_t k = 2; k < dsize; ++k)
    MoveByte(BytePart(dest, static_cast<uint8_t>(k), state), ConstByte(0));
  AdjustIndirectPointer(state);
}

}  // namespace jx::codegen
