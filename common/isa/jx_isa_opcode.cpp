#include "common/isa/jx_isa_opcode.h"

namespace jx::isa {

const Opcode* MatchOpcode(std::span<const Opcode> table, uint16_t word) {
  for (const Opcode& row : table) {
    if ((word & row.mask) == row.value) return &row;
  }
  return nullptr;
}

}  // namespace jx::isa
