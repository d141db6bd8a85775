#include "common/testsupport/jx_hex_size.h"

#include <sstream>

namespace jx::test {

long HexCodeBytes(const std::string& hex, uint32_t below) {
  std::istringstream in(hex);
  std::string line;
  long bytes = 0;
  unsigned long upper = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line.size() < 11 || line[0] != ':') return -1;
    const unsigned long count = std::stoul(line.substr(1, 2), nullptr, 16);
    const unsigned long address = std::stoul(line.substr(3, 4), nullptr, 16);
    const unsigned long type = std::stoul(line.substr(7, 2), nullptr, 16);
    if (type == 4 && line.size() >= 13) upper = std::stoul(line.substr(9, 4), nullptr, 16);
    if (type == 0 && (upper << 16 | address) < below) bytes += static_cast<long>(count);
  }
  return bytes;
}

}  // namespace jx::test
