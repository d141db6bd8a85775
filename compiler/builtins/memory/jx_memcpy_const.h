// memcpy out of a string constant (a ROM constant table) on the 16-bit core.
#pragma once

#include "compiler/builtins/memory/jx_memcpy.h"

namespace jx::builtins {

// SOURCE is Kind Str. A short copy from a known start index becomes constant moves; any other
// reads the table with TBLRD*+ in a counted loop with interrupts masked.
void GenMemcpy(const MemoryServices& services, jx::ir::EXPR_RECORD& list,
               const jx::ir::OPERAND& destination, const jx::ir::OPERAND& source,
               const jx::ir::OPERAND& count, jx::ir::Status& status);

}  // namespace jx::builtins
