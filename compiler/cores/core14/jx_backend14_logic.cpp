// Single bits of the 14-bit and 12-bit back end: bit 0 of W through the zero flag, and toggles
// by XOR; complement, bitwise logic and byte assembly are the shared back end's.
#include "compiler/cores/core14/jx_backend14.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using namespace ir;

// W has no bit address here: ANDLW sets Z when bit 0 is clear.
void Backend14::BitFromW(bool inverted, uint16_t d, bool glitch) {
  Emit(op::ANDLW, 1);
  if (glitch) Emit(inverted ? op::BTFSS : op::BTFSC, kZero);
  Emit(op::BCF, d);
  Emit(inverted ? op::BTFSC : op::BTFSS, kZero);
  Emit(op::BSF, d);
}

// No BTG: a bit is toggled in place by XOR with its mask.
void Backend14::ToggleBit(uint16_t d) {
  Emit(op::MOVLW, static_cast<uint16_t>(1u << (d & 7)));
  Emit(op::XORWF_F, static_cast<uint16_t>(d >> 3));
}

}  // namespace jx::core14
