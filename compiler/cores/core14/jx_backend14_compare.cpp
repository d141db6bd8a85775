// The computed jump of the 14-bit and 12-bit back end, which goes through PCLATH here and
// through the STATUS page bits on the 12-bit core; comparisons, conditional jumps and switch
// are the shared back end's.
#include "compiler/cores/core14/jx_backend14.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using namespace ir;

void Backend14::GenJumpToOperand(const OPERAND& dest) {
  if (dest.Kind == kOpLab) {
    EmitGoto(static_cast<uint16_t>(dest.Value));
    return;
  }
  if (Core12()) {
    GenJumpToOperand12(dest);
    return;
  }
  // A computed address: PCLATH takes its high byte, then PCL its low byte.
  MoveState state;
  MoveByte(Reg(kPclath), BytePart(dest, 1, state));
  MoveByte(Wop(), BytePart(dest, 0, state));
  Emit(op::MOVWF, kPcl);
}

// A computed address on the 12-bit core: the page bits of STATUS take address bits 9 and up
// (as many as the part has pages for), then PCL its low byte. A write to PCL clears bit 8: the
// target lies in the first half of its page.
void Backend14::GenJumpToOperand12(const OPERAND& dest) {
  MoveState state;
  const uint8_t pages = device_.emit.rom_pages;
  const int n = pages <= 2 ? 1 : (pages <= 4 ? 2 : 3);
  OPERAND lo, hi;
  if (IsIndf(dest)) {
    const uint16_t a = FreeScratch({});
    MoveByte(Reg(a), BytePart(dest, 0, state));
    const uint16_t b = FreeScratch({Reg(a)});
    MoveByte(Reg(b), BytePart(dest, 1, state));
    AdjustIndirectPointer(state);
    lo = Reg(a);
    hi = Reg(b);
  } else {
    lo = BytePart(dest, 0, state);
    hi = BytePart(dest, 1, state);
  }
  if (IsW(lo)) {
    const uint16_t s = FreeScratch({hi});
    Emit(op::MOVWF, s);
    lo = Reg(s);
  }
  const uint8_t page_mask = static_cast<uint8_t>(((1u << n) - 1u) << 5);
  Emit(op::MOVLW, static_cast<uint8_t>(~(page_mask | 0x1F)));
  Emit(op::ANDWF_F, kStatus);
  for (int b = 1; b <= n; ++b) {
    const uint16_t page_bit = static_cast<uint16_t>(kStatus * 8 + 4 + b);
    if (IsConst(hi)) {
      if ((hi.Value >> b) & 1) Emit(op::BSF, page_bit);
      continue;
    }
    EmitBit(op::BTFSC, hi, static_cast<uint8_t>(b));
    Emit(op::BSF, page_bit);
  }
  MoveByte(Wop(), lo);
  // The target is entered in bank 0, as every function and jump target is; the FSR bank bits
  // may still hold a pointer's.
  if (e_.CurrentBank() != 0) emitter_.SelectRamBank(0);
  Emit(op::MOVWF, kPcl);
}

}  // namespace jx::core14
