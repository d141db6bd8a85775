/*
 * Picks rows by first match for the 12-bit and 14-bit cores and lines up their mnemonics for
 * printing.
 */
#include "common/isa/jx_isa_opcode.h"

namespace jx::isa {

const Opcode* MatchOpcode(std::span<const Opcode> table, uint16_t word) {
  for (const Opcode& row : table) {
    if ((word & row.mask) == row.value) return &row;
  }
  return nullptr;
}

std::string MidRangeMnemonicColumn(const char* mnemonic) {
  std::string text = mnemonic;
  if (text.empty()) return "  ";
  if (text.size() < 5) text.append(5 - text.size(), ' ');
  // Both lengths end at seven columns: 5 + 2 and 6 + 1.
  text.append(text.size() == 6 ? " " : "  ");
  return text;
}

}  // namespace jx::isa
