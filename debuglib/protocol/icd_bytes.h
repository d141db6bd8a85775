// Byte strings and the hexadecimal text forms used in the debugger library's messages and log.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace jx::dbg {

using Bytes = std::vector<uint8_t>;

// Two upper-case hexadecimal digits ("%.2x" in the library's format texts).
std::string Hex2(unsigned value);
// At least four upper-case hexadecimal digits ("%.4x").
std::string Hex4(unsigned value);
// As many upper-case hexadecimal digits as needed ("%x").
std::string HexN(unsigned value);

// Byte I of BYTES, or 0 when BYTES is shorter (replies shorter than their layout read as zeros).
inline uint8_t ByteAt(const Bytes& bytes, size_t i) { return i < bytes.size() ? bytes[i] : 0; }

}  // namespace jx::dbg
