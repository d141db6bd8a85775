/*
 * Turns bytes and 16-bit words into hexadecimal text, looking up each four-bit half in one digit
 * table.
 */
#include "ide/shell/jxw_hexstuff.h"

namespace jx::ide {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

std::string ByteToHex(uint8_t b) { return {kDigits[b >> 4], kDigits[b & 15]}; }

std::string WordToHex(uint32_t w) { return ByteToHex(static_cast<uint8_t>(w >> 8)) + ByteToHex(static_cast<uint8_t>(w)); }

}  // namespace jx::ide
