// The function table's answers to the back end: the RAM address of a function's scratch byte.
#pragma once

#include <cstdint>

#include "compiler/codegen/ir/jx_prc.h"

namespace jx::codegen {

// RamMap[N] of FUNCTION's record. N outside 1..32 or an unknown function is an internal error
// (IrError 36, tag "RAMMAP SCR=" + N): a scratch index that was never allocated must not turn
// into a RAM address.
uint16_t ScratchByteFromProcTable(const ir::ProcTable& procs, uint16_t function, uint16_t n);

}  // namespace jx::codegen
