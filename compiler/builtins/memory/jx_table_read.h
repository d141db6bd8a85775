// Interrupt masking around table reads of the 16-bit core: an interrupt routine that reads a
// table of its own would move the table pointer under the copy.
#pragma once

#include <cstdint>

#include "compiler/codegen/ir/jx_ir_code.h"

namespace jx::builtins {

// Where a copy out of a string constant starts in its table: known at compile time, or the
// Dest of the record that the string operand's Offset names.
struct StartIndex {
  bool known = true;
  uint32_t value = 0;
  jx::ir::OPERAND operand;
};

// False when the string operand names a record the list does not have.
bool FindStartIndex(const jx::ir::EXPR_RECORD& list, const jx::ir::OPERAND& text,
                    StartIndex& start);

// Copies INTCON into scratch byte SAVED and clears the enable bit at GIE_BIT (a bit address).
void SaveInterruptMask(jx::ir::EXPR_RECORD& list, uint8_t saved, uint16_t gie_bit);
// Sets the enable bit again only when the saved copy has it set. The first record carries LABEL
// (0: none).
void RestoreInterruptMask(jx::ir::EXPR_RECORD& list, uint8_t saved, uint16_t gie_bit,
                          uint16_t label);

}  // namespace jx::builtins
