#include "ide/shell/jxw_hexstuff.h"

namespace jx::ide {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

std::string ByteToHex(uint8_t b) { return {kDigits[b >> 4], kDigits[b & 15]}; }

std::string WordToHex(uint32_t w) { return ByteToHex(static_cast<uint8_t>(w >> 8)) + ByteToHex(static_cast<uint8_t>(w)); }

std::optional<uint32_t> HexToInt(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return value;
}

}  // namespace jx::ide
