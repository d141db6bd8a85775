// Constants of the 12-bit core that the code generators name: the program page, the special
// registers and bits, the RAM banks. The core numbers its instructions as the 14-bit core does;
// it has no ADDLW, SUBLW, RETURN or RETFIE.
#pragma once

#include <cstdint>

#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core12 {

namespace op = core14::op;

// A program page holds 512 words; CALL reaches the first 256 of them, GOTO the whole page.
inline constexpr uint32_t kPageWords = 512;
inline constexpr uint32_t kCallReach = 256;

// Registers and bits the generated code names (bit address = register x 8 + bit).
inline constexpr uint16_t kIndf = 0x00;
inline constexpr uint16_t kTmr0 = 0x01;
inline constexpr uint16_t kPcl = 0x02;
inline constexpr uint16_t kStatus = 0x03;
inline constexpr uint16_t kFsr = 0x04;
inline constexpr uint16_t kCarry = kStatus * 8 + 0;
inline constexpr uint16_t kZero = kStatus * 8 + 2;
inline constexpr uint16_t kPa0 = kStatus * 8 + 5;  // page select, bit 0
inline constexpr uint16_t kPa1 = kStatus * 8 + 6;  // page select, bit 1
inline constexpr uint16_t kFsrBank0 = kFsr * 8 + 5;
inline constexpr uint16_t kFsrBank1 = kFsr * 8 + 6;
// RAM banks hold 32 addresses; the first 16 are the same registers in every bank.
inline constexpr uint16_t kBankSize = 32;
inline constexpr uint16_t kUnbankedTop = 16;

// An id this core has an instruction for (the pseudo-instructions that become one count).
inline bool IsCoreInstruction(uint8_t id) {
  return id < core14::kIdCount && id != op::ADDLW && id != op::SUBLW && id != op::RETURN &&
         id != op::RETFIE;
}

}  // namespace jx::core12
