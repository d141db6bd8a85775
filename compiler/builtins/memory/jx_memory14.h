// The memory built-ins of the cores with one indirect pointer (FSR and INDF, the 14-bit and the
// 12-bit core): block copies keep both addresses in scratch and load FSR with each in turn,
// fills and string copies step FSR themselves, and copies out of a string constant call the
// constant's RETLW table for each byte.
#pragma once

#include "compiler/builtins/memory/jx_memcpy.h"

namespace jx::builtins {

// The core has no second indirect pointer and no table reads.
bool HasSingleIndirectPointer(const MemoryServices& services);

// As GenBuiltinMemcpy, GenMemcpy (SOURCE a string constant), GenBuiltinMemset and
// GenBuiltinStrcpy, after their argument checks. The last record is the value W (Byte).
void GenMemcpy14(const MemoryServices& services, jx::ir::EXPR_RECORD& list,
                 const jx::ir::OPERAND& destination, const jx::ir::OPERAND& source,
                 const jx::ir::OPERAND& count, jx::ir::Status& status);
void GenMemcpyFromConst14(const MemoryServices& services, jx::ir::EXPR_RECORD& list,
                          const jx::ir::OPERAND& destination, const jx::ir::OPERAND& source,
                          const jx::ir::OPERAND& count, jx::ir::Status& status);
void GenMemset14(const MemoryServices& services, jx::ir::EXPR_RECORD& list,
                 const jx::ir::OPERAND& destination, const jx::ir::OPERAND& value,
                 const jx::ir::OPERAND& count, jx::ir::Status& status);
void GenStrcpy14(const MemoryServices& services, jx::ir::EXPR_RECORD& list,
                 const jx::ir::OPERAND& destination, const jx::ir::OPERAND& source,
                 jx::ir::Status& status);

}  // namespace jx::builtins
