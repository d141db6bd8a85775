// A machine record in one expression, for the instruction set tests' tables.
#pragma once

#include <cstdint>

#include "compiler/codegen/isa/jx_machine_record.h"

namespace jx::codegen::test {

inline MACHINE_RECORD Rec(uint8_t id, uint16_t operand, uint16_t flags = 0, uint16_t line = 0) {
  MACHINE_RECORD r;
  r.InstrId = id;
  r.Flags = flags;
  r.Operand = operand;
  r.Line = line;
  return r;
}

}  // namespace jx::codegen::test
