/*
 * Turns Intel HEX text into a map from full address to byte, from which the code size is counted.
 */
#include "common/testsupport/jx_hex_size.h"

#include <sstream>

namespace jx::test {

std::optional<std::map<uint32_t, uint8_t>> HexBytes(const std::string& hex) {
  std::map<uint32_t, uint8_t> bytes;
  std::istringstream in(hex);
  std::string line;
  uint32_t upper = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    // The shortest record has 11 characters: the colon, four header bytes and the checksum, two
    // digits each.
    if (line.size() < 11 || line[0] != ':') return std::nullopt;
    auto byte = [&line](size_t k) { return static_cast<uint8_t>(std::stoul(line.substr(1 + 2 * k, 2), nullptr, 16)); };
    const size_t count = byte(0);
    if (line.size() < 11 + 2 * count) return std::nullopt;
    const uint32_t address = uint32_t{byte(1)} << 8 | byte(2);
    // Data bytes 00 30 make upper 0x00300000, which holds for the records after it until the next
    // type 4 record.
    if (byte(3) == 4 && count == 2) upper = (uint32_t{byte(4)} << 8 | byte(5)) << 16;
    if (byte(3) == 0)
      for (size_t k = 0; k < count; ++k) bytes[upper + address + static_cast<uint32_t>(k)] = byte(4 + k);
  }
  return bytes;
}

long HexCodeBytes(const std::string& hex, uint32_t below) {
  const std::optional<std::map<uint32_t, uint8_t>> bytes = HexBytes(hex);
  if (!bytes) return -1;
  long count = 0;
  // The map holds each address once, so a byte given twice counts once.
  for (const auto& [address, value] : *bytes) count += address < below ? 1 : 0;
  return count;
}

}  // namespace jx::test
