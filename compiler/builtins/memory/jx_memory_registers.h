// Registers of the 16-bit core that the memory built-ins address directly, and the operand
// forms they share.
#pragma once

#include <cstdint>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::builtins {

inline constexpr uint16_t kFsr1L = 0xFE1;
inline constexpr uint16_t kFsr1H = 0xFE2;
inline constexpr uint16_t kIndf1 = 0xFE7;
inline constexpr uint16_t kPostinc1 = 0xFE6;
inline constexpr uint16_t kPostinc0 = 0xFEE;
inline constexpr uint16_t kTblptrH = 0xFF7;
inline constexpr uint16_t kTablat = 0xFF5;
inline constexpr uint16_t kIntcon = 0xFF2;
inline constexpr uint16_t kStatus = 0xFD8;
inline constexpr uint8_t kZeroBit = 2;

inline bool IsRegister(const jx::ir::OPERAND& operand, uint16_t address) {
  return operand.Kind == jx::ir::kOpAddr && operand.Value == address;
}

// Byte N of OPERAND (0 = low) as a byte operand.
inline jx::ir::OPERAND ByteOf(const jx::ir::OPERAND& operand, uint8_t n) {
  jx::ir::OPERAND part = jx::ir::OpBytePart(operand, n);
  part.VType = jx::ir::kTypeByte;
  return part;
}

inline jx::ir::OPERAND AsPointer(jx::ir::OPERAND operand) {
  operand.VType = jx::ir::kTypeBytePointer;
  return operand;
}

}  // namespace jx::builtins
