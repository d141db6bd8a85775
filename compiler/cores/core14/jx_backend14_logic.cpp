// Single bits of the 14-bit and 12-bit back end: bit 0 of W through the zero flag, and toggles
// by XOR; complement, bitwise logic and byte assembly are the shared back end's.
#include "compiler/cores/core14/jx_backend14.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using namespace ir;

// W has no bit address here: ANDLW sets Z when bit 0 is clear.
void Backend14::BitFromW(bool inverted, const OPERAND& d, bool glitch) {
  Emit(op::ANDLW, 1);
  if (glitch) Emit(inverted ? op::BTFSS : op::BTFSC, kZero);
  EmitOp(op::BCF, d);
  Emit(inverted ? op::BTFSC : op::BTFSS, kZero);
  EmitOp(op::BSF, d);
}

// No BTG: a bit is toggled in place by XOR with its mask.
void Backend14::ToggleBit(const OPERAND& d) {
  const uint16_t bit = static_cast<uint16_t>(d.Value);
  Emit(op::MOVLW, static_cast<uint16_t>(1u << (bit & 7)));
  OPERAND byte = d;
  byte.Value = bit >> 3;
  EmitOp(op::XORWF_F, byte);
}

}  // namespace jx::core14
