// Block copies of the 16-bit core: memcpy and the structure assignment that calls it.
//
// The generator appends intermediate code that copies COUNT bytes from SOURCE to DESTINATION.
// Both addresses may be the address of a variable (&Var), a pointer variable, or the object
// the indirect register points at (INDF0); the count may be a constant or a variable.
#pragma once

#include <cstdint>
#include <functional>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_env.h"

namespace jx::builtins {

struct MemoryServices {
  jx::ir::IrEnv* env = nullptr;  // types, labels, registers, services, procs
  // Appends the call of ROM constant table "@const<n>" (index in W); see
  // ExprParser::EmitConstTableCall.
  std::function<void(jx::ir::EXPR_RECORD&, uint32_t table)> emit_const_table_call;
  // Bit address of the global interrupt enable bit (GIE) of the current device.
  std::function<uint16_t()> gie_bit_address;
};

void GenBuiltinMemcpy(const MemoryServices& services, jx::ir::EXPR_RECORD& list,
                      const jx::ir::OPERAND& destination, const jx::ir::OPERAND& source,
                      const jx::ir::OPERAND& count, jx::ir::Status& status);

}  // namespace jx::builtins
