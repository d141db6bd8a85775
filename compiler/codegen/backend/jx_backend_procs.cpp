/*
 * Reads a scratch byte's address from a function's RamMap, counting both function and byte from 1,
 * or throws.
 */
#include "compiler/codegen/backend/jx_backend_procs.h"

#include <string>

namespace jx::codegen {

uint16_t ScratchByteFromProcTable(const ir::ProcTable& procs, uint16_t function, uint16_t n) {
  if (function == 0 || function > procs.Count() || n == 0 || n > 32)
    throw ir::IrError(ir::kErrInternal, "RAMMAP SCR=" + std::to_string(n));
  return procs.Proc(function).RamMap[n];
}

}  // namespace jx::codegen
