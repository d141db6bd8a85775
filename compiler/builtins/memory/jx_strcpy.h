// strcpy on the 16-bit core: the bytes of SOURCE up to and with its terminating 0 go to
// DESTINATION.
#pragma once

#include "compiler/builtins/memory/jx_memcpy.h"

namespace jx::builtins {

// SOURCE is a pointer (as for memcpy) or a string constant (Kind Str), read from its table
// with interrupts masked. An array variable as DESTINATION stands for its address. Sets status
// 41 for a string constant as destination. The last record is the value W (Byte).
void GenBuiltinStrcpy(const MemoryServices& services, jx::ir::EXPR_RECORD& list,
                      const jx::ir::OPERAND& destination, const jx::ir::OPERAND& source,
                      jx::ir::Status& status);

}  // namespace jx::builtins
