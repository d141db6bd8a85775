// Block copies of the 16-bit core: memcpy and the structure assignment that calls it.
//
// The generator appends intermediate code that copies COUNT bytes from SOURCE to DESTINATION.
// Both addresses may be the address of a variable (&Var), a pointer variable, an address in W,
// or the object the indirect register points at (INDF0); the source may also be a string
// constant (Kind Str: its table number, and 0 or the record that computes the start index).
// The count may be a constant or a variable. The last record is the value W (Byte).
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
  // Number of elements of ROM constant table "@const<n>".
  std::function<uint16_t(uint32_t table)> const_table_length;
  // Element INDEX of ROM constant table "@const<n>" (0 when there is none).
  std::function<uint16_t(uint32_t table, uint16_t index)> const_table_value;
};

// Sets status 41 for a string constant as destination or count, 90 for a constant count above
// 65536; does nothing once the status holds an error.
void GenBuiltinMemcpy(const MemoryServices& services, jx::ir::EXPR_RECORD& list,
                      const jx::ir::OPERAND& destination, const jx::ir::OPERAND& source,
                      const jx::ir::OPERAND& count, jx::ir::Status& status);

}  // namespace jx::builtins
