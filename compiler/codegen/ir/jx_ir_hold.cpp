/*
 * Brackets a stretch of records with hold and release directives that name the same scratch byte.
 */
#include "compiler/codegen/ir/jx_ir_hold.h"

#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"

namespace jx::ir {

uint8_t HoldInterrupts(EXPR_RECORD& list, const TypeFacts& facts, bool always, Status& status) {
  const uint8_t hold = AllocTemp(list, facts, kTypeByte, status);
  if (!status.ok()) return 0;
  EmitHold(list, hold, always);
  return hold;
}

void EmitHold(EXPR_RECORD& list, uint8_t byte, bool always) {
  EmitCGen(list, always ? kCGenHoldAlways : kCGenHoldWhenShared, byte);
}

void EmitRelease(EXPR_RECORD& list, uint8_t byte) { EmitCGen(list, kCGenRelease, byte); }

void ReleaseInterrupts(EXPR_RECORD& list, const TypeFacts& facts, uint8_t hold) {
  // 0 is what HoldInterrupts returns on failure, so no stretch was opened.
  if (hold == 0) return;
  // The byte stays allocated until the release that names it is in the list.
  EmitRelease(list, hold);
  FreeTemp(list, facts, hold, kTypeByte);
}

}  // namespace jx::ir
