// The 12-bit core (PIC10, PIC12 and PIC16C5x baseline parts): opcode rows and field layout.
#pragma once

#include <cstdint>
#include <span>

#include "common/isa/jx_isa_opcode.h"

namespace jx::isa {

// Rows in decoding order: the first matching row is the instruction.
std::span<const Opcode> Opcodes12();

// Takes one 12-bit word apart. Words of 0x1000 and above are out of range.
DecodedWord Decode12(uint16_t word);

}  // namespace jx::isa
