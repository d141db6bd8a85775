// Addition and subtraction of the PIC18 back end: the carry (borrow) of STATUS chains the bytes
// through ADDWFC and SUBWFB; increments of words and double words, and the upper bytes of a
// sum. The byte loops every core shares are the shared back end's.
#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

using namespace ir;

// Destination bytes from N up: cleared, and sign-extended from byte N-1 when asked.
void Backend::FillUpperBytes(const OPERAND& dest, uint16_t n, bool sign_extend,
                             MoveState& state) {
  const uint16_t size = Size(dest);
  if (n == 0 || n >= size) return;
  for (uint16_t k = n; k < size; ++k) MoveByte(BytePart(dest, static_cast<uint8_t>(k), state), ConstByte(0));
  if (!sign_extend) return;
  uint16_t sign;
  OPERAND top = PointAt(dest, static_cast<uint8_t>(n - 1), state);
  if (IsW(top)) {
    Emit(op::MOVWF, ScratchAddr(0));
    sign = static_cast<uint16_t>(ScratchAddr(0) * 8 + 7);
  } else if (IsIndf(top)) {
    // FSR0 moves on to the upper bytes: the sign byte is copied first.
    EmitOp(op::MOVF_W, top);
    Emit(op::MOVWF, ScratchAddr(0));
    sign = static_cast<uint16_t>(ScratchAddr(0) * 8 + 7);
  } else {
    sign = static_cast<uint16_t>(top.Value * 8 + 7);
  }
  SignExtendUpper(dest, n, sign, state);
}

// ---- Addition ------------------------------------------------------------------------------

void Backend::GenAddWithCarry(const OPERAND& d, OPERAND a, OPERAND b, bool& carry, bool) {
  // B is the constant, W or the operand that is not the destination.
  if (IsConst(a) && !IsConst(b)) {
    std::swap(a, b);
  } else if (IsW(a) && !IsConst(b)) {
    std::swap(a, b);
  } else if (SameReg(b, d) && !SameReg(a, d)) {
    std::swap(a, b);
  }
  auto store = [&]() {
    if (!IsW(d)) EmitOp(op::MOVWF, d);
  };
  if (IsConst(a) && IsConst(b)) {
    const uint8_t s = static_cast<uint8_t>(a.Value + b.Value);
    if (IsW(d)) {
      Emit(op::MOVLW, s);
      if (carry) {
        Emit(op::BTFSC, kCarry);
        Emit(op::ADDLW, 1);
      }
      return;
    }
    OPERAND k = a.Offset ? a : b;  // keep a code reference for the list file
    (void)k;
    if (s == 0) {
      EmitOp(op::CLRF, d);
    } else {
      Emit(op::MOVLW, s);
      EmitOp(op::MOVWF, d);
    }
    if (carry) {
      Emit(op::BTFSC, kCarry);
      EmitOp(op::INCF_F, d);
    }
    return;
  }
  if (IsW(a) && IsConst(b)) {
    const uint8_t k = static_cast<uint8_t>(b.Value);
    if (carry) {
      // W plus a constant plus the carry: the carry is added first, in a register.
      Emit(op::MOVWF, ScratchAddr(2));
      Emit(op::MOVLW, k);
      Emit(op::ADDWFC_W, ScratchAddr(2));
      store();
      return;
    }
    if (k != 0) {
      Emit(op::ADDLW, k);
      carry = true;
    }
    store();
    return;
  }
  if (IsConst(b) && (b.Value & 0xFF) == 0 && !carry) {
    if (SameReg(a, d)) return;
    if (IsW(d)) {
      LoadW(a);
      return;
    }
    MoveByte(d, a);
    return;
  }
  // A byte read through PREINC0 or POSTINC0 without a carry to add is loaded and B added to
  // it: gpsim executes ADDWF PREINC0,W (and POSTINC0) without stepping FSR0, while a load
  // through them steps as the device does; the code is as long either way.
  if (!carry && IsReg(a) && (a.Value == kPreinc0 || a.Value == kPostinc0) && !SameReg(a, d) &&
      (IsConst(b) || (IsReg(b) && !(b.Value >= 0xFEB && b.Value <= kIndf0)))) {
    EmitOp(op::MOVF_W, a);
    if (IsConst(b))
      Emit(op::ADDLW, static_cast<uint8_t>(b.Value));
    else
      EmitOp(op::ADDWF_W, b);
    store();
    carry = true;
    return;
  }
  // General case: B into W, then add the register A.
  LoadW(b);
  if (SameReg(a, d)) {
    EmitOp(carry ? op::ADDWFC_F : op::ADDWF_F, d);
  } else {
    EmitOp(carry ? op::ADDWFC_W : op::ADDWF_W, a);
    store();
  }
  carry = true;
}

// ---- Subtraction ----------------------------------------------------------------------------

bool Backend::NegateInPlace(const OPERAND& byte) {
  EmitOp(op::NEGF, byte);
  return true;
}

void Backend::GenSubtractByte(const OPERAND& d, OPERAND x, OPERAND y, bool& borrow,
                              bool borrow_out_used) {
  const bool first = !borrow;
  borrow = true;
  if (first) {
    bool w_form = false;
    if (IsW(y) && IsConst(x) && (x.Value & 0xFF) != 255) {
      Emit(op::XORLW, 0xFF);
      Emit(op::ADDLW, static_cast<uint16_t>(((x.Value & 0xFF) + 1) & 0xFF));
      w_form = true;
    } else if (IsW(x) && IsConst(y)) {
      const uint8_t c = static_cast<uint8_t>(y.Value);
      Emit(op::ADDLW, static_cast<uint16_t>((0x100 - c) & 0xFF));
      // Subtracting 0 borrows nothing, while ADDLW 0 leaves the carry clear.
      if (c == 0 && borrow_out_used) Emit(op::BSF, kCarry);
      w_form = true;
    } else if (IsW(y) && IsConst(x) && (x.Value & 0xFF) == 255) {
      Emit(op::SUBLW, 255);
      w_form = true;
    }
    if (w_form) {
      if (!IsW(d)) EmitOp(op::MOVWF, d);
      return;
    }
  }
  SubtractByteWithBorrow(d, x, y, !first);
}

void Backend::SubtractByteWithBorrow(const OPERAND& d, OPERAND x, OPERAND y, bool borrow) {
  if (IsConst(x) && IsConst(y)) {
    const uint8_t xv = static_cast<uint8_t>(x.Value), yv = static_cast<uint8_t>(y.Value);
    Emit(op::MOVLW, static_cast<uint8_t>(xv - yv));
    if (borrow) {
      Emit(op::BTFSS, kCarry);
      Emit(op::DECF_F, 0xFE8);
    }
    // The borrow out of two constant bytes is known unless a borrow came in.
    if (xv < yv) {
      Emit(op::BCF, kCarry);
    } else if (xv > yv || !borrow) {
      Emit(op::BSF, kCarry);
    }
    if (!IsW(d)) EmitOp(op::MOVWF, d);
    return;
  }
  bool reversed = false;
  if (IsReg(y) && !IsReg(x)) {
    std::swap(x, y);
    reversed = true;
  }
  LoadW(y);
  if (SameReg(x, d)) {
    if (reversed) {
      if (!borrow) Emit(op::BSF, kCarry);
      EmitOp(op::SUBFWB_F, x);
    } else {
      EmitOp(!borrow ? op::SUBWF_F : op::SUBWFB_F, x);
    }
    return;
  }
  if (reversed) {
    if (!borrow) Emit(op::BSF, kCarry);
    EmitOp(op::SUBFWB_W, x);
  } else {
    EmitOp(!borrow ? op::SUBWF_W : op::SUBWFB_W, x);
  }
  if (!IsW(d)) EmitOp(op::MOVWF, d);
}

// ---- Increment and decrement ------------------------------------------------------------------

// Increment and decrement of a word or double word.
void Backend::GenIncDecWide(const OPERAND& dest, bool inc, bool prel, uint32_t step,
                           MoveState& state) {
  const uint16_t size = Size(dest);
  const uint16_t s0 = ScratchAddr(0), s1 = ScratchAddr(1), s3 = ScratchAddr(3);
  const bool indf = IsIndf(dest);
  auto byte_reg = [&](uint8_t n) {
    OPERAND b = Byte(dest);
    b.Value = dest.Value + n;
    return b;
  };
  if (size == 2 && !indf) {
    const OPERAND lo = byte_reg(0), hi = byte_reg(1);
    if (prel) {
      EmitOp(op::MOVF_W, hi);
      Emit(op::MOVWF, s3);
    }
    if (step > 255) {
      // A step that does not fit a byte: a full 16-bit addition or subtraction.
      if (prel) {
        EmitOp(op::MOVF_W, lo);
        Emit(op::MOVWF, s0);
      }
      Emit(op::MOVLW, static_cast<uint8_t>(step));
      EmitOp(inc ? op::ADDWF_F : op::SUBWF_F, lo);
      Emit(op::MOVLW, static_cast<uint8_t>(step >> 8));
      EmitOp(inc ? op::ADDWFC_F : op::SUBWFB_F, hi);
      if (prel) Emit(op::MOVF_W, s0);
      return;
    }
    if (step == 1) {
      StepWordByOne(lo, hi, inc, prel);
      return;
    }
    if (prel) {
      EmitOp(op::MOVF_W, lo);
      Emit(op::MOVWF, s0);
    }
    Emit(op::MOVLW, static_cast<uint8_t>(inc ? step : 0x100 - step));
    EmitOp(op::ADDWF_F, lo);
    Emit(inc ? op::BTFSC : op::BTFSS, kCarry);
    EmitOp(inc ? op::INCF_F : op::DECF_F, hi);
    if (prel) Emit(op::MOVF_W, s0);
    return;
  }

  if (size == 2) {  // through FSR0
    if (prel) {
      Emit(op::MOVF_W, kPreinc0);
      Emit(op::MOVWF, s3);
      Emit(op::MOVF_F, kPostdec0);
      Emit(op::MOVF_W, kIndf0);
      Emit(op::MOVWF, s0);
    }
    const uint16_t l = NewLabel();
    if (step > 255) {
      Emit(op::MOVLW, static_cast<uint8_t>(step));
      Emit(inc ? op::ADDWF_F : op::SUBWF_F, kPostinc0);
      Emit(op::MOVLW, static_cast<uint8_t>(step >> 8));
      Emit(inc ? op::ADDWFC_F : op::SUBWFB_F, kIndf0);
      state.PointerOffset = 1;
    } else if (inc) {
      Emit(op::MOVLW, static_cast<uint8_t>(step));
      Emit(op::ADDWF_F, kPostinc0);
      Emit(op::BTFSS, kCarry);
      EmitGoto(l);
      Emit(op::INCF_F, kIndf0);
      DefineLabel(l);
      state.PointerOffset = 1;
    } else {
      Emit(op::MOVLW, static_cast<uint8_t>(0x100 - step));
      Emit(op::ADDWF_F, kIndf0);
      Emit(op::BTFSC, kCarry);
      EmitGoto(l);
      Emit(op::MOVF_F, kPostinc0);  // steps the whole FSR0, not FSR0L alone
      Emit(op::DECF_F, kPostdec0);
      DefineLabel(l);
      state.PointerOffset = 0;
    }
    if (prel) Emit(op::MOVF_W, s0);
    AdjustIndirectPointerIfLive(state);
    return;
  }

  // Four bytes.
  if (prel) {
    if (indf) {
      Emit(op::MOVLW, 3);
      Emit(op::ADDWF_F, kFsr0l);
      Emit(op::MOVF_W, kPostdec0);
      Emit(op::MOVWF, s3);
      Emit(op::MOVF_W, kPostdec0);
      Emit(op::MOVWF, ScratchAddr(2));
      Emit(op::MOVF_W, kPostdec0);
      Emit(op::MOVWF, s1);
      Emit(op::MOVF_W, kIndf0);
      Emit(op::MOVWF, s0);
    } else {
      for (int n = 3; n >= 0; --n) {
        EmitOp(op::MOVF_W, byte_reg(static_cast<uint8_t>(n)));
        Emit(op::MOVWF, ScratchAddr(static_cast<uint8_t>(n)));
      }
    }
  }
  if (indf) {
    // A carry chain without jumps: every run-time path ends with FSR0 three bytes up, so the
    // record's pointer offset (3) is true whatever the value was, and any step works.
    Emit(op::MOVLW, static_cast<uint8_t>(inc ? step : 0x100 - step));
    Emit(op::ADDWF_F, kPostinc0);
    Emit(op::MOVLW, inc ? 0 : 0xFF);
    Emit(op::ADDWFC_F, kPostinc0);
    Emit(op::ADDWFC_F, kPostinc0);
    Emit(op::ADDWFC_F, kIndf0);
    state.PointerOffset = 3;
    AdjustIndirectPointerIfLive(state);
    return;
  }
  if (inc) {
    if (step == 1) {
      Emit(op::MOVLW, 1);
      EmitOp(op::ADDWF_F, byte_reg(0));
      Emit(op::BTFSC, kCarry);
      EmitOp(op::INCF_F, byte_reg(1));
      Emit(op::BTFSC, kZero);
      EmitOp(op::INCF_F, byte_reg(2));
      Emit(op::BTFSC, kZero);
      EmitOp(op::INCF_F, byte_reg(3));
    } else {
      Emit(op::MOVLW, static_cast<uint8_t>(step));
      EmitOp(op::ADDWF_F, byte_reg(0));
      Emit(op::MOVLW, 0);
      for (uint8_t n = 1; n < 4; ++n) EmitOp(op::ADDWFC_F, byte_reg(n));
    }
  } else {
    Emit(op::MOVLW, static_cast<uint8_t>(0x100 - step));
    EmitOp(op::ADDWF_F, byte_reg(0));
    if (step == 1) {
      for (uint8_t n = 1; n < 4; ++n) {
        Emit(op::BTFSS, kCarry);
        EmitOp(op::ADDWF_F, byte_reg(n));
      }
    } else {
      // W is not 0xFF for a larger step: the borrow goes through ADDWFC of 0xFF.
      Emit(op::MOVLW, 0xFF);
      for (uint8_t n = 1; n < 4; ++n) EmitOp(op::ADDWFC_F, byte_reg(n));
    }
  }
}

}  // namespace jx::codegen
