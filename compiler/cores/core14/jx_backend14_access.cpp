// Operand access of the 14-bit and 12-bit back end: bytes of an operand reached by explicit FSR
// steps, moves through W, the indirect bank bit, block copies and sign extension; the parts
// every core shares are the shared back end's.
#include "compiler/cores/core14/jx_backend14.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using namespace ir;

void Backend14::StepFsr(int32_t steps, bool flagged) {
  const uint16_t flags = flagged ? codegen::kFlagFsr0Step : 0;
  for (int32_t i = 0; i < steps; ++i) e_.EmitInstrFlags(op::INCF_F, flags, kFsr);
  for (int32_t i = 0; i < -steps; ++i) e_.EmitInstrFlags(op::DECF_F, flags, kFsr);
}

// ---- Bytes through FSR ----------------------------------------------------------------------

OPERAND Backend14::PointerByte(const OPERAND& operand, uint8_t n, MoveState& state) {
  StepFsr(n - state.PointerOffset, false);
  state.PointerOffset = n;
  return Byte(operand);
}

// ---- Moves through W -----------------------------------------------------------------------

void Backend14::MoveFromRegister(const OPERAND& dst, const OPERAND& src) {
  if (!IsReg(src))
    InternalError("MOVEBAD SCR=" + std::to_string(e_.EmitLine()) + " TYPE=" + std::to_string(src.Kind));
  EmitOp(op::MOVF_W, src);
  if (!IsW(dst)) EmitOp(op::MOVWF, dst);
}

void Backend14::CopyNextPointerByte(uint16_t reg) {
  Emit(op::INCF_F, kFsr);
  Emit(op::MOVF_W, kIndf);
  Emit(op::MOVWF, reg);
  Emit(op::DECF_F, kFsr);
}

// ---- Pointer restore -------------------------------------------------------------------------

void Backend14::AdjustIndirectPointer(MoveState& state) {
  const int32_t delta = state.PointerOffset;
  state.PointerOffset = 0;
  if (delta == 0) return;
  if (delta < 3 && delta > -3) {
    StepFsr(-delta, true);
    return;
  }
  e_.EmitInstrFlags(op::MOVLW, codegen::kFlagFsr0Step, static_cast<uint16_t>((-delta) & 0xFF));
  e_.EmitInstrFlags(op::ADDWF_F, codegen::kFlagFsr0Step, kFsr);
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


void Backend14::SignExtendMove(const OPERAND& dest, const OPERAND& src, MoveState& state) {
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

// ---- CopyBlock ---------------------------------------------------------------------------------

void Backend14::CopyBlock(OPERAND dest, OPERAND src, uint32_t n) {
  MoveState dstate, sstate;
  auto group = [&](OPERAND& o) {
    if (IsW(o)) o = NewOpAddrTyped(ScratchAddr(0), kTypeDWord);
  };
  group(dest);
  group(src);
  // Both operands through FSR share one pointer: a block copy has at most one of them.
  const bool shared = IsIndf(dest) && IsIndf(src);
  MoveState& ss = shared ? dstate : sstate;
  auto byte_of = [&](const OPERAND& o, uint32_t k, MoveState& state) {
    if (!IsIndf(o)) return BlockByte(o, k);
    StepFsr(static_cast<int32_t>(k) - state.PointerOffset, false);
    state.PointerOffset = static_cast<int32_t>(k);
    return Byte(o);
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
void Backend14::CopyBit0(const OPERAND& source, const OPERAND& d) {
  const uint16_t bit = static_cast<uint16_t>(d.Value);
  OPERAND s = source;
  if (IsReg(s) && s.Value == bit / 8) {
    LoadW(s);
    s = Wop();
  }
  const bool glitch = host_.IsGlitchSensitiveBit(bit);
  if (IsW(s)) {
    // Bit 0 of W: Z is clear when it is set.
    Emit(op::ANDLW, 1);
    if (glitch) {
      Emit(op::BTFSC, kZero);
      EmitOp(op::BCF, d);
    } else {
      EmitOp(op::BCF, d);
    }
    Emit(op::BTFSS, kZero);
    EmitOp(op::BSF, d);
  } else {
    OPERAND test_bit = s;  // bit 0 of the source byte
    test_bit.Value = s.Value * 8;
    if (glitch) EmitOp(op::BTFSS, test_bit);
    EmitOp(op::BCF, d);
    EmitOp(op::BTFSC, test_bit);
    EmitOp(op::BSF, d);
  }
}

}  // namespace jx::core14
