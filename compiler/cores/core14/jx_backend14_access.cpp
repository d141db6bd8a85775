// Operand access of the 14-bit and 12-bit back end: bytes of an operand reached by explicit FSR
// steps, moves through W, the indirect bank bit, and the move generator; the parts every core
// shares come from the shared text.
#include "compiler/cores/core14/jx_backend14.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using namespace ir;

using Backend = Backend14;
using MoveState = MoveState14;

#include "compiler/codegen/backend/jx_backend_access_shared.inc"

void Backend14::StepFsr(int32_t steps, bool flagged) {
  const uint16_t flags = flagged ? codegen::kFlagFsr0Step : 0;
  for (int32_t i = 0; i < steps; ++i) e_.EmitInstrFlags(op::INCF_F, flags, kFsr);
  for (int32_t i = 0; i < -steps; ++i) e_.EmitInstrFlags(op::DECF_F, flags, kFsr);
}

// ---- BytePart ------------------------------------------------------------------------------

OPERAND Backend14::BytePart(const OPERAND& operand, uint8_t n, MoveState14& state) {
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
    // Every byte is reached by explicit steps of FSR.
    StepFsr(n - state.PointerOffset, false);
    state.PointerOffset = n;
    return Byte(operand);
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

// ---- GenMoveViaW ---------------------------------------------------------------------------

void Backend14::MoveByte(const OPERAND& dst, const OPERAND& src) {
  if (IsW(dst) && IsW(src)) return;
  if (IsReg(dst) && IsReg(src) && dst.Value == src.Value) return;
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
  if (!IsReg(src))
    InternalError("MOVEBAD SCR=" + std::to_string(e_.EmitLine()) + " TYPE=" + std::to_string(src.Kind));
  EmitOp(op::MOVF_W, src);
  if (!IsW(dst)) EmitOp(op::MOVWF, dst);
}

// ---- Pointer restore -------------------------------------------------------------------------

void Backend14::AdjustIndirectPointer(MoveState14& state, bool force) {
  const int32_t delta = state.PointerOffset;
  state.PointerOffset = 0;
  if (delta == 0) return;
  if (delta < 3 && delta > -3) {
    StepFsr(-delta, true);
    return;
  }
  if (force) {
    StepFsr(-delta, true);
    return;
  }
  e_.EmitInstrFlags(op::MOVLW, codegen::kFlagFsr0Step, static_cast<uint16_t>((-delta) & 0xFF));
  e_.EmitInstrFlags(op::ADDWF_F, codegen::kFlagFsr0Step, kFsr);
}

void Backend14::AdjustIndirectPointerIfLive(MoveState14& state) {
  if (state.PointerOffset != 0 && indf_live_) AdjustIndirectPointer(state);
  state.PointerOffset = 0;
}


// ---- The indirect bank bit ----------------------------------------------------------------------

void Backend14::LoadIndirectBankBit(const OPERAND& src) {
  if (IsConst(src)) {
    Emit((src.Value & 0xFFFF) > 255 ? op::BSF : op::BCF, kIrp);
    return;
  }
  uint16_t high;
  if (IsW(src)) {
    high = ScratchAddr(3);
  } else if (IsReg(src) && !IsIndf(src)) {
    high = static_cast<uint16_t>(src.Value + 1);
  } else {
    InternalError("IRP SCR=" + std::to_string(e_.EmitLine()));
  }
  Emit(op::BCF, kIrp);
  Emit(op::BTFSC, static_cast<uint16_t>(high * 8));
  Emit(op::BSF, kIrp);
}

void Backend14::StoreIndirectBankBit(const OPERAND& dest) {
  uint16_t high;
  if (IsW(dest)) {
    high = ScratchAddr(3);
  } else if (IsReg(dest) && !IsIndf(dest)) {
    high = static_cast<uint16_t>(dest.Value + 1);
  } else {
    InternalError("IRP SCR=" + std::to_string(e_.EmitLine()));
  }
  Emit(op::CLRF, high);
  Emit(op::BTFSC, kIrp);
  Emit(op::BSF, static_cast<uint16_t>(high * 8));
}


// ---- LoadWordToRegs ------------------------------------------------------------------------------

void Backend14::LoadWordToRegs(uint16_t reg_low, uint16_t reg_high, uint16_t type,
                               const OPERAND& operand) {
  const bool two = SizeOf(type) >= 2;
  if (IsConst(operand)) {
    MoveByte(Reg(reg_low), ConstByte(operand.Value));
    if (two) MoveByte(Reg(reg_high), ConstByte(operand.Value >> 8));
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
    Emit(op::INCF_F, kFsr);
    Emit(op::MOVF_W, kIndf);
    Emit(op::MOVWF, reg_high);
    Emit(op::DECF_F, kFsr);
    return;
  }
  OPERAND high = Byte(operand);
  high.Value = operand.Value + 1;
  EmitOp(op::MOVF_W, high);
  Emit(op::MOVWF, reg_high);
}

void Backend14::SignExtendUpper(const OPERAND& dest, uint16_t from, uint16_t sign_bit,
                                MoveState14& state) {
  const uint16_t dsize = Size(dest);
  if (from >= dsize) return;
  if (dsize - from == 1) {
    OPERAND b = BytePart(dest, static_cast<uint8_t>(from), state);
    Emit(op::BTFSC, sign_bit);
    EmitOp(op::DECF_F, b);
    return;
  }
  const uint16_t done = NewLabel();
  Emit(op::BTFSS, sign_bit);
  EmitGoto(done);
  for (uint16_t n = from; n < dsize; ++n) EmitOp(op::DECF_F, BytePart(dest, static_cast<uint8_t>(n), state));
  DefineLabel(done);
}

void Backend14::SignExtendMove(const OPERAND& dest, const OPERAND& src, MoveState14& state) {
  const uint16_t ssize = Size(src);
  const uint16_t dsize = Size(dest);
  if (IsIndf(dest)) {
    // The sign byte is already in place: its bit 7 decides the fill of the bytes above it.
    BytePart(dest, static_cast<uint8_t>(ssize - 1), state);
    Emit(op::MOVLW, 0);
    Emit(op::BTFSC, static_cast<uint16_t>(kIndf * 8 + 7));
    Emit(op::MOVLW, 0xFF);
    for (uint16_t n = ssize; n < dsize; ++n) EmitOp(op::MOVWF, BytePart(dest, static_cast<uint8_t>(n), state));
    return;
  }
  uint16_t sign = 0;
  if (IsReg(src) && !IsIndf(src) && !IsW(dest)) {
    sign = static_cast<uint16_t>((src.Value + ssize - 1) * 8 + 7);
  } else if (IsW(dest)) {
    if (ssize == 1) {
      if (dsize <= 2) Emit(op::MOVWF, ScratchAddr(0));
      sign = static_cast<uint16_t>(ScratchAddr(0) * 8 + 7);
    } else {
      sign = static_cast<uint16_t>(ScratchAddr(dsize >= 4 ? 1 : 3) * 8 + 7);
    }
  } else {
    sign = static_cast<uint16_t>((dest.Value + ssize - 1) * 8 + 7);
  }
  SignExtendUpper(dest, ssize, sign, state);
}

// ---- MoveBitToValue ---------------------------------------------------------------------------

// A 1-bit value held in W is bit 0 of W: it is masked in W, never tested where it is.
void Backend14::MoveBitToValue(const OPERAND& dest, const OPERAND& src, bool inverted) {
  MoveState14 state;
  const bool src_in_w = IsW(src);
  const uint16_t bit = static_cast<uint16_t>(src.Value);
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
  } else if (src_in_w || bit == kZero || (IsReg(d0) && (bit >> 3) == d0.Value)) {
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

void Backend14::CopyBlock(OPERAND dest, OPERAND src, uint32_t n) {
  MoveState14 dstate, sstate;
  auto group = [&](OPERAND& o) {
    if (IsW(o)) o = NewOpAddrTyped(ScratchAddr(0), kTypeDWord);
  };
  group(dest);
  group(src);
  // Both operands through FSR share one pointer: a block copy has at most one of them.
  const bool shared = IsIndf(dest) && IsIndf(src);
  MoveState14& ss = shared ? dstate : sstate;
  auto byte_of = [&](const OPERAND& o, uint32_t k, MoveState14& state) {
    if (IsConst(o)) {
      OPERAND c = o;
      c.Value = k < 4 ? (o.Value >> (8 * k)) & 0xFF : 0;  // a constant has four bytes
      c.VType = kTypeByte;
      return c;
    }
    if (IsIndf(o)) {
      StepFsr(static_cast<int32_t>(k) - state.PointerOffset, false);
      state.PointerOffset = static_cast<int32_t>(k);
      return Byte(o);
    }
    OPERAND r = Byte(o);
    r.Value = o.Value + k;
    return r;
  };
  if (n == 255) {
    // A float with its sign moved between the two formats.
    if (IsConst(src)) {
      OPERAND c = src;
      if ((c.Value & 0xFF) != 0) c.Value ^= 0x8000;
      for (uint8_t k = 0; k < 4; ++k) MoveByte(byte_of(dest, k, dstate), byte_of(c, k, ss));
    } else {
      for (uint8_t k = 0; k < 4; ++k) {
        OPERAND s = byte_of(src, k, ss);
        if (k != 1) {
          OPERAND d = byte_of(dest, k, dstate);
          MoveByte(d, s);
        } else {
          LoadW(s);
          Emit(op::XORLW, 0x80);
          EmitOp(op::MOVWF, byte_of(dest, k, dstate));
        }
      }
    }
  } else {
    for (uint32_t k = 0; k < n; ++k) {
      OPERAND s = byte_of(src, k, ss);
      if (!IsConst(s) && !IsW(s) && IsIndf(dest) && !shared) {
        LoadW(s);
        s = Wop();
      }
      OPERAND d = byte_of(dest, k, dstate);
      MoveByte(d, s);
    }
  }
  AdjustIndirectPointer(dstate);
  if (!shared) AdjustIndirectPointer(sstate);
}

// FSR holds one byte; with 2-byte pointers the bank bit travels in bit 0 of the second byte.
void Backend14::EnterPointerMove(OPERAND& dest, OPERAND& src, bool& into_fsr, bool& out_of_fsr) {
  if (IsFsr(dest) && dest.VType >= 8 && !IsFieldType(dest.VType)) {
    into_fsr = !Core12() && (device_.pointer16 || (IsConst(src) && (src.Value & 0xFFFF) > 255));
    dest.VType = kTypeByte;
  }
  if (IsFsr(src) && src.VType >= 8 && !IsFieldType(src.VType)) {
    out_of_fsr = device_.pointer16 && Size(dest) >= 2;
    src.VType = kTypeByte;
  }
}

void Backend14::LeavePointerMove(const OPERAND& dest, const OPERAND& src, bool into_fsr,
                                 bool out_of_fsr) {
  if (into_fsr) LoadIndirectBankBit(src);
  if (out_of_fsr) StoreIndirectBankBit(dest);
}

// Bit 0 of S into bit D: W has no bit address, so bit 0 of W is tested through Z.
void Backend14::CopyBit0(OPERAND s, uint16_t d) {
  if (IsReg(s) && s.Value == d / 8) {
    LoadW(s);
    s = Wop();
  }
  const bool glitch = host_.IsGlitchSensitiveBit(d);
  if (IsW(s)) {
    // Bit 0 of W: Z is clear when it is set.
    Emit(op::ANDLW, 1);
    if (glitch) {
      Emit(op::BTFSC, kZero);
      Emit(op::BCF, d);
    } else {
      Emit(op::BCF, d);
    }
    Emit(op::BTFSS, kZero);
    Emit(op::BSF, d);
  } else {
    const uint16_t test_bit = static_cast<uint16_t>(s.Value * 8);
    if (glitch) Emit(op::BTFSS, test_bit);
    Emit(op::BCF, d);
    Emit(op::BTFSC, test_bit);
    Emit(op::BSF, d);
  }
}

}  // namespace jx::core14
