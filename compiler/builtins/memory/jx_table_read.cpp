/*
 * Finds where a table copy starts and emits the records that mask interrupts around it. The save
 * and restore steps form a pair: both need the same scratch byte and bit address, and the scratch
 * byte must stay allocated in between.
 */
#include "compiler/builtins/memory/jx_table_read.h"

#include "compiler/builtins/memory/jx_memory_registers.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;

bool FindStartIndex(const EXPR_RECORD& list, const OPERAND& text, StartIndex& start) {
  // No index keeps the defaults, a known start of 0, so the caller has to pass a fresh StartIndex.
  if (text.Offset == 0) return true;
  if (text.Offset > list.Count) return false;
  const OPERAND& index = list[text.Offset].Dest;
  if (index.Kind == kOpConst) {
    start.value = index.Value;
  } else {
    start.known = false;
    start.operand = index;
  }
  return true;
}

void SaveInterruptMask(EXPR_RECORD& list, uint8_t saved, uint16_t gie_bit) {
  EmitMove(list, NewOpDyn8(saved), NewOpAddr8(kIntcon));
  // A bit address is the byte address times 8 plus the bit: 0x7F97 gives 0xFF2 and bit 7.
  EmitBitInstr(list, op::BCF, NewOpAddr8(gie_bit >> 3), gie_bit & 7);
}

void RestoreInterruptMask(EXPR_RECORD& list, uint8_t saved, uint16_t gie_bit, uint16_t label) {
  EmitBitInstr(list, op::BTFSC, NewOpDyn8(saved), gie_bit & 7);
  if (label) list.Last().Label = label;
  EmitBitInstr(list, op::BSF, NewOpAddr8(gie_bit >> 3), gie_bit & 7);
}

}  // namespace jx::builtins
