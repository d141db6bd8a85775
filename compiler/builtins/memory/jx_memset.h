// memset on the 16-bit core: COUNT bytes from DESTINATION on set to the low byte of VALUE.
#pragma once

#include "compiler/builtins/memory/jx_memcpy.h"

namespace jx::builtins {

// DESTINATION is a pointer variable, &Var, an address in W, or INDF0 (FSR0 holds the address).
// Sets status 41 for a constant destination or a string constant anywhere, 90 for a constant
// count above 65536. The last record is the value W (Byte).
void GenBuiltinMemset(const MemoryServices& services, jx::ir::EXPR_RECORD& list,
                      const jx::ir::OPERAND& destination, const jx::ir::OPERAND& value,
                      const jx::ir::OPERAND& count, jx::ir::Status& status);

}  // namespace jx::builtins
