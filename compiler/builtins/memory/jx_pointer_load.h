// Loading the destination address into FSR0 and the source address into FSR1.
//
// An operand that is INDF0 means FSR0 already holds that address. A source address held in W
// or in FSR0 is taken before FSR0 is loaded, since loading FSR0 may pass through W.
#pragma once

#include "compiler/builtins/memory/jx_memcpy.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::builtins {

// The address an array destination stands for: a Var whose type is not a pointer becomes
// &Var; anything else is returned as it is.
jx::ir::OPERAND ArrayAddress(const jx::ir::TypeFacts& types, const jx::ir::OPERAND& operand);

void LoadDestination(const MemoryServices& services, jx::ir::EXPR_RECORD& list,
                     const jx::ir::OPERAND& destination);
void LoadDestinationAndSource(const MemoryServices& services, jx::ir::EXPR_RECORD& list,
                              const jx::ir::OPERAND& destination,
                              const jx::ir::OPERAND& source);

}  // namespace jx::builtins
