// Constant folding of an operation whose two sources are constants, as the code generator
// does it before dispatching a record.
#pragma once

#include <cstdint>
#include <optional>

namespace jx::ir {

// The folded value of OP (MUL, ADD, DIV, MOD, SUB, >>, <<, BIT AND, XOR, BIT OR) for a
// destination of DEST_SIZE bytes; nothing for any other operation. A 4-byte destination is
// computed on the full 32 bits; smaller ones on the low 16 bits of both values, as unsigned
// 16-bit arithmetic. ">>" is a logical shift; a zero divisor gives 0.
std::optional<uint32_t> FoldConstantOperation(uint8_t op, uint32_t a, uint32_t b,
                                              uint16_t dest_size);

}  // namespace jx::ir
