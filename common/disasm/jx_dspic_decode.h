// The IDE's dsPIC instruction decoder: one 24-bit program word in, one or two listing lines
// out, each "address   word   text".
#pragma once

#include <cstdint>
#include <string>

namespace jx::jxw {

// ADDRESS is the word's program address (program-counter units, two per word). PENDING is the
// run's first word of a two-word instruction (0 = none): a CALL, GOTO or DO first word is kept
// there and yields an empty text; the next NOP-class word completes it and yields both lines,
// joined by CR LF. A decoding run starts with PENDING = 0.
std::string DecodeDsPicInstruction(uint32_t address, uint32_t word, uint32_t& pending);

}  // namespace jx::jxw
