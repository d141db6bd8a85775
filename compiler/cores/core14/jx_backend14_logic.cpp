// Complement, bitwise logic, single bits and byte assembly of the 14-bit and 12-bit back end:
// the shared text with this core's hooks.
#include "compiler/cores/core14/jx_backend14.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using namespace ir;
using Backend = Backend14;
using MoveState = MoveState14;

#include "compiler/codegen/backend/jx_backend_logic_shared.inc"

// W has no bit address here: ANDLW sets Z when bit 0 is clear.
void Backend::BitFromW(bool inverted, uint16_t d, bool glitch) {
  Emit(op::ANDLW, 1);
  if (glitch) Emit(inverted ? op::BTFSS : op::BTFSC, kZero);
  Emit(op::BCF, d);
  Emit(inverted ? op::BTFSC : op::BTFSS, kZero);
  Emit(op::BSF, d);
}

// No BTG: a bit is toggled in place by XOR with its mask.
void Backend::ToggleBit(uint16_t d) {
  Emit(op::MOVLW, static_cast<uint16_t>(1u << (d & 7)));
  Emit(op::XORWF_F, static_cast<uint16_t>(d >> 3));
}

}  // namespace jx::core14
