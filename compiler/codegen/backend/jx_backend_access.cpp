// Operand access of the PIC18 back end: bytes of an operand reached through FSR0's stepping
// forms, moves with MOVFF, and the move generator; the parts every core shares come from the
// shared text.
#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

using namespace ir;

namespace {
constexpr uint16_t kIndf0 = 0xFEF;
constexpr uint16_t kPostinc0 = 0xFEE;
constexpr uint16_t kPostdec0 = 0xFED;
constexpr uint16_t kPreinc0 = 0xFEC;
constexpr uint16_t kFsr0l = 0xFE9;
constexpr uint16_t kWreg = 0xFE8;
}  // namespace

#include "compiler/codegen/backend/jx_backend_access_shared.inc"

void Backend::StepFsr0(int32_t steps, bool flagged) {
  for (int32_t i = 0; i < steps; ++i)
    e_.EmitInstrFlags(op::MOVF_F, flagged ? kFlagFsr0Step : 0, kPostinc0);
  for (int32_t i = 0; i < -steps; ++i)
    e_.EmitInstrFlags(op::MOVF_F, flagged ? kFlagFsr0Step : 0, kPostdec0);
}

// ---- BytePart ------------------------------------------------------------------------------

OPERAND Backend::BytePart(const OPERAND& operand, uint8_t n, MoveState& state) {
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
  if (IsIndf(operand)) {
    OPERAND r = Byte(operand);
    const int32_t cur = state.PointerOffset;
    if (n > cur) {
      StepFsr0(n - cur - 1, false);
      r.Value = kPreinc0;
    } else if (n < cur) {
      StepFsr0(n - cur, false);
      r.Value = kIndf0;
    }
    state.PointerOffset = n;
    return r;
  }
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

OPERAND Backend::PointAt(const OPERAND& operand, uint8_t n, MoveState& state) {
  if (!IsIndf(operand) || n >= Size(operand)) return BytePart(operand, n, state);
  StepFsr0(n - state.PointerOffset, false);
  state.PointerOffset = n;
  return Byte(operand);
}

// ---- MoveByte ------------------------------------------------------------------------------

void Backend::MoveByte(const OPERAND& dst, const OPERAND& src) {
  if (IsW(dst) && IsW(src)) return;
  if (IsReg(dst) && IsReg(src) && dst.Value == src.Value && dst.Value != kPreinc0 &&
      dst.Value != kPostinc0 && dst.Value != kPostdec0)
    return;
  if (IsConst(src)) {
    const uint16_t k = static_cast<uint16_t>(src.Value & 0xFF);
    if (IsW(dst)) {
      Emit(op::MOVLW, k);
    } else if (k == 0) {
      EmitOp(op::CLRF, dst);
    } else {
      Emit(op::MOVLW, k);
      EmitOp(op::MOVWF, dst);
    }
    return;
  }
  if (IsW(src)) {
    EmitOp(op::MOVWF, dst);
    return;
  }
  if (IsW(dst)) {
    EmitOp(op::MOVF_W, src);
    return;
  }
  if (!IsReg(src)) InternalError("MOVEBAD SCR=" + std::to_string(e_.EmitLine()) +
                                 " TYPE=" + std::to_string(src.Kind));
  EmitOp(op::MOVFF, src);
  EmitOp(op::SECOND_WORD, dst);
}

// ---- Pointer restore -------------------------------------------------------------------------

void Backend::AdjustIndirectPointer(MoveState& state) {
  if (state.PointerOffset > 0) {
    for (int32_t i = 0; i < state.PointerOffset; ++i)
      e_.EmitInstrFlags(op::MOVF_F, kFlagFsr0Step, kPostdec0);
  } else {
    for (int32_t i = 0; i < -state.PointerOffset; ++i)
      e_.EmitInstrFlags(op::MOVF_F, kFlagFsr0Step, kPreinc0);
  }
  state.PointerOffset = 0;
}

void Backend::AdjustIndirectPointerIfLive(MoveState& state) {
  if (indf0_live_) AdjustIndirectPointer(state);
}


// ---- LoadWordToRegs ------------------------------------------------------------------------------

void Backend::LoadWordToRegs(uint16_t reg_low, uint16_t reg_high, uint16_t type,
                             const OPERAND& operand) {
  const bool two = SizeOf(type) >= 2;
  if (IsConst(operand)) {
    Emit(op::MOVLW, static_cast<uint16_t>(operand.Value & 0xFF));
    Emit(op::MOVWF, reg_low);
    if (two) {
      Emit(op::MOVLW, static_cast<uint16_t>((operand.Value >> 8) & 0xFF));
      Emit(op::MOVWF, reg_high);
    }
    return;
  }
  if (IsW(operand)) {
    Emit(op::MOVWF, reg_low);
    if (two && reg_high != ScratchAddr(3)) {
      Emit(op::MOVF_W, ScratchAddr(3));
      Emit(op::MOVWF, reg_high);
    }
    return;
  }
  EmitOp(op::MOVF_W, Byte(operand));
  Emit(op::MOVWF, reg_low);
  if (!two) return;
  if (IsIndf(operand)) {
    // FSR0 stepped as a whole, so a pointer that crosses a 256-byte boundary stays right.
    Emit(op::MOVF_W, kPreinc0);
    Emit(op::MOVWF, reg_high);
    Emit(op::MOVF_F, kPostdec0);
    return;
  }
  OPERAND high = Byte(operand);
  high.Value = operand.Value + 1;
  EmitOp(op::MOVF_W, high);
  Emit(op::MOVWF, reg_high);
}

// The bit that holds the sign of the first SIZE bytes of OPERAND; 0 when there is none.
uint16_t Backend::SignBitOf(const OPERAND& operand, uint16_t size, MoveState& state) {
  (void)state;
  if (IsReg(operand) && !IsIndf(operand))
    return static_cast<uint16_t>((operand.Value + size - 1) * 8 + 7);
  return 0;
}

void Backend::SignExtendUpper(const OPERAND& dest, uint16_t from, uint16_t sign_bit,
                              MoveState& state) {
  const uint16_t dsize = Size(dest);
  if (from >= dsize) return;
  if (IsIndf(dest) || dsize - from == 1) {
    for (uint16_t n = from; n < dsize; ++n) {
      OPERAND b = PointAt(dest, static_cast<uint8_t>(n), state);
      Emit(op::BTFSC, sign_bit);
      EmitOp(op::DECF_F, b);
    }
    return;
  }
  const uint16_t done = NewLabel();
  Emit(op::BTFSS, sign_bit);
  EmitGoto(done);
  for (uint16_t n = from; n < dsize; ++n) EmitOp(op::DECF_F, BytePart(dest, static_cast<uint8_t>(n), state));
  DefineLabel(done);
}

void Backend::SignExtendMove(const OPERAND& dest, const OPERAND& src, MoveState& state) {
  const uint16_t ssize = Size(src);
  uint16_t sign = 0;
  if (IsW(dest)) {
    if (ssize == 1) {
      if (Size(dest) <= 2) {
        Emit(op::MOVWF, ScratchAddr(0));
      }
      sign = static_cast<uint16_t>(ScratchAddr(0) * 8 + 7);
    } else {
      sign = static_cast<uint16_t>(ScratchAddr(Size(dest) >= 4 ? 1 : 3) * 8 + 7);
    }
  } else if (!IsIndf(dest)) {
    sign = static_cast<uint16_t>((dest.Value + ssize - 1) * 8 + 7);
  } else if (IsW(src)) {
    sign = ssize == 1 ? static_cast<uint16_t>(kWreg * 8 + 7)
                      : static_cast<uint16_t>(ScratchAddr(ssize >= 4 ? 1 : 3) * 8 + 7);
  } else {
    sign = SignBitOf(src, ssize, state);
    if (sign == 0) InternalError("MOVEBAD SCR=" + std::to_string(e_.EmitLine()) + " TYPE=3");
  }
  SignExtendUpper(dest, ssize, sign, state);
}

// ---- MoveBitToValue ---------------------------------------------------------------------------

// A 1-bit value held in W is bit 0 of WREG: it is tested there (BTFSC WREG,0), or masked in
// W itself when W is also the destination, so it never has to be stored first.
void Backend::MoveBitToValue(const OPERAND& dest, const OPERAND& src, bool inverted) {
  MoveState state;
  const bool src_in_w = IsW(src);
  const uint16_t bit = src_in_w ? static_cast<uint16_t>(kWreg * 8) : static_cast<uint16_t>(src.Value);
  OPERAND d0 = BytePart(dest, 0, state);
  if (IsW(d0)) {
    if (src_in_w) {
      Emit(op::ANDLW, 1);
      if (inverted) Emit(op::XORLW, 1);
    } else {
      Emit(op::MOVLW, 0);
      Emit(inverted ? op::BTFSS : op::BTFSC, bit);
      Emit(op::MOVLW, 1);
    }
  } else if (bit == kZero || src_in_w || (IsReg(d0) && (bit >> 3) == d0.Value) ||
             d0.Value == kPreinc0) {
    // CLRF would destroy the zero flag or the source byte itself.
    if (src_in_w) {
      Emit(op::ANDLW, 1);
      if (inverted) Emit(op::XORLW, 1);
    } else {
      Emit(op::MOVLW, 0);
      Emit(inverted ? op::BTFSS : op::BTFSC, bit);
      Emit(op::XORLW, 1);
    }
    EmitOp(op::MOVWF, d0);
  } else {
    EmitOp(op::CLRF, d0);
    Emit(inverted ? op::BTFSS : op::BTFSC, bit);
    EmitOp(op::INCF_F, d0);
  }
  const uint16_t dsize = Size(dest);
  for (uint16_t n = 1; n < dsize; ++n) MoveByte(BytePart(dest, static_cast<uint8_t>(n), state), ConstByte(0));
  AdjustIndirectPointer(state);
}

// ---- CopyBlock ---------------------------------------------------------------------------------

void Backend::CopyBlock(OPERAND dest, OPERAND src, uint32_t n) {
  MoveState state;
  auto group = [&](OPERAND& o) {
    if (IsW(o)) o = NewOpAddrTyped(ScratchAddr(0), kTypeDWord);
  };
  group(dest);
  group(src);
  // Untyped for the byte walk: any byte number is a real byte of the object.
  auto byte_of = [&](const OPERAND& o, uint8_t k) {
    if (IsConst(o)) {
      OPERAND c = o;
      c.Value = k < 4 ? (o.Value >> (8 * k)) & 0xFF : 0;  // a constant has four bytes
      c.VType = kTypeByte;
      return c;
    }
    if (IsIndf(o)) {
      OPERAND w = o;
      w.VType = kTypeDWord;
      if (k >= 4) {
        // Beyond four bytes the pointer walks on the same way.
        StepFsr0(k - state.PointerOffset - 1, false);
        state.PointerOffset = k;
        OPERAND r = Byte(o);
        r.Value = k > 0 ? 0xFEC : 0xFEF;
        return r;
      }
      return BytePart(w, k, state);
    }
    OPERAND r = Byte(o);
    r.Value = o.Value + k;
    return r;
  };
  if (n == 255) {
    if (IsConst(src)) {
      OPERAND c = src;
      if ((c.Value & 0xFF) != 0) c.Value ^= 0x8000;
      for (uint8_t k = 0; k < 4; ++k) MoveByte(byte_of(dest, k), byte_of(c, k));
    } else {
      for (uint8_t k = 0; k < 4; ++k) {
        OPERAND d = byte_of(dest, k);
        OPERAND s = byte_of(src, k);
        if (k != 1) {
          MoveByte(d, s);
        } else if (IsReg(d) && IsReg(s) && d.Value == s.Value && !IsIndf(dest)) {
          Emit(op::MOVLW, 0x80);
          EmitOp(op::XORWF_F, d);
        } else {
          LoadW(s);
          Emit(op::XORLW, 0x80);
          EmitOp(op::MOVWF, d);
        }
      }
    }
  } else {
    for (uint32_t k = 0; k < n; ++k) {
      OPERAND d = byte_of(dest, static_cast<uint8_t>(k));
      OPERAND s = byte_of(src, static_cast<uint8_t>(k));
      MoveByte(d, s);
    }
  }
  AdjustIndirectPointer(state);
}


// With 2-byte pointers FSR0L names the whole pointer register FSR0L:FSR0H.
void Backend::EnterPointerMove(OPERAND& dest, OPERAND& src, bool&, bool&) {
  if (!device_.pointer16) return;
  if (IsReg(dest) && dest.Value == kFsr0l && dest.VType >= 8) dest.VType = kTypeWord;
  if (IsReg(src) && src.Value == kFsr0l && src.VType >= 8) src.VType = kTypeWord;
}

void Backend::LeavePointerMove(const OPERAND&, const OPERAND&, bool, bool) {}

// Bit 0 of S into bit D: WREG's bit 0 is tested where it is.
void Backend::CopyBit0(const OPERAND& s, uint16_t d) {
  uint16_t test_bit;
  if (IsW(s)) {
    test_bit = kWreg * 8;
  } else if (IsReg(s) && s.Value != kPreinc0) {
    test_bit = static_cast<uint16_t>(s.Value * 8);
  } else {
    LoadW(s);
    test_bit = kWreg * 8;
  }
  if (host_.IsGlitchSensitiveBit(d)) {
    Emit(op::BTFSS, test_bit);
  }
  Emit(op::BCF, d);
  Emit(op::BTFSC, test_bit);
  Emit(op::BSF, d);
}

}  // namespace jx::codegen
