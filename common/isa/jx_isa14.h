// The 14-bit core (PIC12F6xx, PIC16 mid-range parts): opcode rows and field layout.
#pragma once

#include <cstdint>
#include <span>

#include "common/isa/jx_isa_opcode.h"

namespace jx::isa {

// Rows in decoding order: the first matching row is the instruction. The literal group ends in
// a row with an empty mnemonic that takes the sub-codes no literal instruction claims.
std::span<const Opcode> Opcodes14();

// Takes one 14-bit word apart. Words of 0x4000 and above are out of range.
DecodedWord Decode14(uint16_t word);

}  // namespace jx::isa
