/*
 * Computes an operation on two constants in 64 bits, then cuts the result to the destination's 16
 * or 32 bits.
 */
#include "compiler/codegen/ir/jx_ir_fold.h"

#include "compiler/codegen/ir/jx_ir_code.h"

namespace jx::ir {

std::optional<uint32_t> FoldConstantOperation(uint8_t op, uint32_t a, uint32_t b,
                                              uint16_t dest_size) {
  const uint32_t mask = dest_size >= 4 ? 0xFFFFFFFFu : 0xFFFFu;
  const unsigned width = dest_size >= 4 ? 32 : 16;
  a &= mask;
  b &= mask;
  uint64_t result = 0;
  switch (op) {
    case kMul: result = uint64_t{a} * b; break;
    case kAdd: result = uint64_t{a} + b; break;
    // A negative difference wraps: 1 - 2 becomes 0xFFFF for a 2-byte destination.
    case kSub: result = uint64_t{a} - b; break;
    case kDiv: result = b == 0 ? 0 : a / b; break;
    case kMod: result = b == 0 ? 0 : a % b; break;
    // Shifting a 32-bit value by 32 or more is undefined in C++, so large counts give 0
    // explicitly.
    case kShr: result = b >= width ? 0 : a >> b; break;
    case kShl: result = b >= width ? 0 : uint64_t{a} << b; break;
    case kBitAnd: result = a & b; break;
    case kXor: result = a ^ b; break;
    case kBitOr: result = a | b; break;
    default: return std::nullopt;
  }
  return static_cast<uint32_t>(result) & mask;
}

}  // namespace jx::ir
