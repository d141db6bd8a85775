// The IDE's hexadecimal text helpers.
#pragma once

#include <cstdint>
#include <string>

namespace jx::ide {

// Two upper-case digits.
std::string ByteToHex(uint8_t b);
// Four upper-case digits of the low 16 bits, high byte first.
std::string WordToHex(uint32_t w);

}  // namespace jx::ide
