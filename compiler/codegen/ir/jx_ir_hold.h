// Stretches of code that keep the interrupts off as a whole. A call of a routine the
// interrupt code also calls is masked by the back end on its own; some code takes more from
// the routine than its call (a remainder read from the routine's own RAM after it returned)
// or keeps state across several calls that a handler's use of the same code would change (the
// pointer sprintf stores through, the EEPROM address and data registers). Such code opens a
// held stretch before its first step and releases it after its last: the back end then masks
// the interrupts once around the whole stretch, when the stretch calls a routine the
// interrupt code also calls (or always, for the EEPROM), and not call by call inside it.
#pragma once

#include <cstdint>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::ir {

// CGEN codes of a held stretch; the value is the scratch byte that keeps the enable bit's
// state while the stretch runs.
inline constexpr uint16_t kCGenHoldWhenShared = 10;  // held when it calls a shared routine
inline constexpr uint16_t kCGenHoldAlways = 12;      // held whatever it calls
inline constexpr uint16_t kCGenRelease = 11;

inline bool IsHoldDirective(const CODE_RECORD& r) {
  return r.Op == kCGen && (r.Src1.Value == kCGenHoldWhenShared || r.Src1.Value == kCGenHoldAlways ||
                           r.Src1.Value == kCGenRelease);
}

// Opens a held stretch (ALWAYS: whatever it calls); returns the scratch byte to release it
// with. A failed allocation sets status 42 and adds no record.
uint8_t HoldInterrupts(EXPR_RECORD& list, const TypeFacts& facts, bool always, Status& status);
// Ends the stretch HOLD opened and frees its byte.
void ReleaseInterrupts(EXPR_RECORD& list, const TypeFacts& facts, uint8_t hold);
// The same with a scratch byte BYTE the code keeps for itself (a routine's loop opens and
// ends its stretch at every turn).
void EmitHold(EXPR_RECORD& list, uint8_t byte, bool always);
void EmitRelease(EXPR_RECORD& list, uint8_t byte);

}  // namespace jx::ir
