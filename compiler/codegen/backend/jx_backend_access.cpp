// Operand access of the PIC18 back end: bytes of an operand reached through FSR0's stepping
// forms, moves with MOVFF, block copies and sign extension; the parts every core shares are the
// shared back end's.
#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

using namespace ir;

// MOVF f,F writes each byte back unchanged, so only the pointer moves; it alters Z and N but
// leaves the carry alone, so a step can stand inside a carry chain. A negative count runs only the
// second loop: -2 gives two POSTDEC0 accesses.
void Backend::StepFsr0(int32_t steps, bool flagged) {
  for (int32_t i = 0; i < steps; ++i)
    e_.EmitInstrFlags(op::MOVF_F, flagged ? kFlagFsr0Step : 0, kPostinc0);
  for (int32_t i = 0; i < -steps; ++i)
    e_.EmitInstrFlags(op::MOVF_F, flagged ? kFlagFsr0Step : 0, kPostdec0);
}

// ---- Bytes through FSR0 ----------------------------------------------------------------------

OPERAND Backend::PointerByte(const OPERAND& operand, uint8_t n, MoveState& state) {
  // When moving up, the last step is left to the returned operand: from offset 0 to byte 2, one
  // POSTINC0 is emitted here and PREINC0 does the rest when the operand is used. That operand must
  // therefore be used exactly once, as PointerOffset already counts its step.
  OPERAND r = Byte(operand);
  const int32_t cur = state.PointerOffset;
  if (n > cur) {
    StepFsr0(n - cur - 1, false);
    r.Value = kPreinc0;
  } else if (n < cur) {
    // Going down, all steps are emitted at once: from offset 3 to byte 1, two POSTDEC0 and then a
    // plain INDF0.
    StepFsr0(n - cur, false);
    r.Value = kIndf0;
  }
  state.PointerOffset = n;
  return r;
}

// Unlike PointerByte, this emits every step beforehand, so the operand still names INDF0 and can
// be used repeatedly or skipped without upsetting PointerOffset.
OPERAND Backend::PointAt(const OPERAND& operand, uint8_t n, MoveState& state) {
  if (!IsIndf(operand) || n >= Size(operand)) return BytePart(operand, n, state);
  StepFsr0(n - state.PointerOffset, false);
  state.PointerOffset = n;
  return Byte(operand);
}

// ---- Moves -------------------------------------------------------------------------------------

void Backend::MoveFromRegister(const OPERAND& dst, const OPERAND& src) {
  if (IsW(dst)) {
    EmitOp(op::MOVF_W, src);
    return;
  }
  if (!IsReg(src)) InternalError("MOVEBAD SCR=" + std::to_string(e_.EmitLine()) +
                                 " TYPE=" + std::to_string(src.Kind));
  // MOVFF takes two words, source then destination, so nothing may be emitted between them. It
  // leaves W and STATUS as they were, unlike the MOVF into W above.
  EmitOp(op::MOVFF, src);
  EmitOp(op::SECOND_WORD, dst);
}

void Backend::SetRegister(uint16_t reg, uint8_t k) {
  Emit(op::MOVLW, k);
  Emit(op::MOVWF, reg);
}

// FSR0 stepped as a whole, so a pointer that crosses a 256-byte boundary stays right.
void Backend::CopyNextPointerByte(uint16_t reg) {
  Emit(op::MOVF_W, kPreinc0);
  Emit(op::MOVWF, reg);
  Emit(op::MOVF_F, kPostdec0);
}

// ---- Pointer restore -------------------------------------------------------------------------

void Backend::AdjustIndirectPointer(MoveState& state) {
  // The flagged steps take FSR0 back to the operand's first byte: offset 3 gives three POSTDEC0,
  // offset -1 one PREINC0, offset 0 nothing.
  if (state.PointerOffset > 0) {
    for (int32_t i = 0; i < state.PointerOffset; ++i)
      e_.EmitInstrFlags(op::MOVF_F, kFlagFsr0Step, kPostdec0);
  } else {
    for (int32_t i = 0; i < -state.PointerOffset; ++i)
      e_.EmitInstrFlags(op::MOVF_F, kFlagFsr0Step, kPreinc0);
  }
  state.PointerOffset = 0;
}

// A two-byte value at 0x20 gives 0x21 * 8 + 7 = 0x10F. A real result is at least 7, so 0 can mean
// that no fixed address holds the sign.
uint16_t Backend::SignBitOf(const OPERAND& operand, uint16_t size) {
  if (IsReg(operand) && !IsIndf(operand))
    return static_cast<uint16_t>((operand.Value + size - 1) * 8 + 7);
  return 0;
}

// The low bytes must already have been moved, because the sign is looked up in a place that still
// holds it after the move.
void Backend::SignExtendMove(const OPERAND& dest, const OPERAND& src, MoveState& state) {
  const uint16_t ssize = Size(src);
  uint16_t sign = 0;
  if (IsW(dest)) {
    if (ssize == 1) {
      if (Size(dest) <= 2) {
        // The upper bytes are built after this, so W is kept where its sign bit can still be
        // tested.
        Emit(op::MOVWF, ScratchAddr(0));
      }
      sign = static_cast<uint16_t>(ScratchAddr(0) * 8 + 7);
    } else {
      sign = static_cast<uint16_t>(ScratchAddr(Size(dest) >= 4 ? 1 : 3) * 8 + 7);
    }
  } else if (!IsIndf(dest)) {
    // The sign is read from the top byte just copied into the destination, not from the source.
    sign = static_cast<uint16_t>((dest.Value + ssize - 1) * 8 + 7);
  } else if (IsW(src)) {
    sign = ssize == 1 ? static_cast<uint16_t>(kWreg * 8 + 7)
                      : static_cast<uint16_t>(ScratchAddr(ssize >= 4 ? 1 : 3) * 8 + 7);
  } else {
    // Testing a destination byte behind FSR0 would mean moving the pointer, so the source
    // register's sign is used. A source that is a constant or behind FSR0 as well has no such bit
    // and ends in the error.
    sign = SignBitOf(src, ssize);
    if (sign == 0) InternalError("MOVEBAD SCR=" + std::to_string(e_.EmitLine()) + " TYPE=3");
  }
  SignExtendUpper(dest, ssize, sign, state);
}

// ---- CopyBlock ---------------------------------------------------------------------------------

void Backend::CopyBlock(OPERAND dest, OPERAND src, uint32_t n) {
  // One state serves both operands, since there is only one FSR0 to track.
  MoveState state;
  auto group = [&](OPERAND& o) {
    // A block in W stands for the four scratch bytes from byte 0 up.
    if (IsW(o)) o = NewOpAddrTyped(ScratchAddr(0), kTypeDWord);
  };
  group(dest);
  group(src);
  // Untyped for the byte walk: any byte number is a real byte of the object.
  auto byte_of = [&](const OPERAND& o, uint8_t k) {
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
    return BlockByte(o, k);
  };
  if (n == 255) {
    if (IsConst(src)) {
      OPERAND c = src;
      // The flip hits bit 7 of byte 1, so 0x0000007F becomes 0x0000807F; a constant whose low byte
      // is 0 is copied unchanged.
      if ((c.Value & 0xFF) != 0) c.Value ^= 0x8000;
      for (uint8_t k = 0; k < 4; ++k) MoveByte(byte_of(dest, k), byte_of(c, k));
    } else {
      for (uint8_t k = 0; k < 4; ++k) {
        OPERAND d = byte_of(dest, k);
        OPERAND s = byte_of(src, k);
        if (k != 1) {
          // When source and destination are the same register, the bit is flipped where it stands.
          // Behind FSR0 equal values prove nothing of the kind, as they may both name a stepping
          // form.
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
  // The byte walk may leave FSR0 up to n - 1 bytes on; later code expects it at the first byte.
  AdjustIndirectPointer(state);
}


// With 2-byte pointers FSR0L names the whole pointer register FSR0L:FSR0H.
void Backend::EnterPointerMove(OPERAND& dest, OPERAND& src, bool&, bool&) {
  if (!device_.pointer16) return;
  // Types below 8 are left alone so that a bit field keeps its own width.
  if (IsReg(dest) && dest.Value == kFsr0l && dest.VType >= 8) dest.VType = kTypeWord;
  if (IsReg(src) && src.Value == kFsr0l && src.VType >= 8) src.VType = kTypeWord;
}

// FSR0 carries its full address itself, so no bank bit has to follow the move.
void Backend::LeavePointerMove(const OPERAND&, const OPERAND&, bool, bool) {}

// Bit 0 of S into bit D: WREG's bit 0 is tested where it is.
void Backend::CopyBit0(const OPERAND& s, const OPERAND& d) {
  OPERAND test_bit = UnnamedBit(static_cast<uint16_t>(kWreg * 8));
  // PREINC0 is excluded because the bit may be tested twice and each access would step FSR0; it is
  // loaded into W once instead.
  if (IsReg(s) && !IsW(s) && s.Value != kPreinc0) {
    test_bit = s;  // bit 0 of the source byte
    test_bit.Value = s.Value * 8;
  } else if (!IsW(s)) {
    LoadW(s);
  }
  // With a source bit of 1 this test skips the BCF, so D never drops to 0 on its way to 1. Other
  // bits are simply cleared first and then set if needed.
  if (host_.IsGlitchSensitiveBit(static_cast<uint16_t>(d.Value))) {
    EmitOp(op::BTFSS, test_bit);
  }
  EmitOp(op::BCF, d);
  EmitOp(op::BTFSC, test_bit);
  EmitOp(op::BSF, d);
}

}  // namespace jx::codegen
