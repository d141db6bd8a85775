// The IDE's hexadecimal text helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jx::ide {

// Two upper-case digits.
std::string ByteToHex(uint8_t b);
// Four upper-case digits of the low 16 bits, high byte first.
std::string WordToHex(uint32_t w);
// The value of a hexadecimal text (either letter case); nothing when it is empty, holds a
// character that is not a hexadecimal digit, or does not fit in 32 bits.
std::optional<uint32_t> HexToInt(std::string_view text);

}  // namespace jx::ide
