// The code array a back end walks and the state of one record's byte accesses, the same for the
// back end of every core.
#pragma once

#include <cstdint>

#include "compiler/codegen/ir/jx_ir_code.h"

namespace jx::codegen {

// A code array as the back end walks it: element i (from 1) is Base[i].
struct CodeArray {
  ir::CODE_RECORD* Base = nullptr;
  uint32_t Count = 0;
  ir::CODE_RECORD& operator[](uint32_t i) const { return Base[i]; }

  static CodeArray Of(ir::EXPR_RECORD& list) { return {list.Items.data(), list.Count}; }
};

// The state of one record's byte accesses (`MoveState`): how far the pointer register is
// advanced from the operand's first byte, where W's low byte was parked, and a bit-field
// destination stored at the end (kind none).
struct MoveState {
  int32_t PointerOffset = 0;
  uint16_t WLowAt = 0xFFFF;
  ir::OPERAND PendingField;
};

}  // namespace jx::codegen
