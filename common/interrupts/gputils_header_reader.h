// Test helper: reads a gputils processor header (p<part>.inc) into register addresses and the
// bit numbers of each register's named bits, so tests can compare our tables with an
// independent source.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace jx::test {

class GputilsHeader {
 public:
  // Loads /usr/share/gputils/header/p<part>.inc (PART in lower case, e.g. "18f452").
  bool Load(const std::string& part) {
    std::ifstream in("/usr/share/gputils/header/p" + part + ".inc");
    if (!in) return false;
    std::string line, section;
    bool in_registers = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(";=====", 0) == 0) {
        if (in_registers || !section.empty()) {
          in_registers = false;
          section.clear();
        }
        continue;
      }
      if (line.rfind(";-----", 0) == 0) {
        if (line.find("Register Files") != std::string::npos) {
          in_registers = true;
        } else if (auto pos = line.find(" Bits"); pos != std::string::npos) {
          in_registers = false;
          std::istringstream words(line.substr(6, pos - 6));
          words >> section;
        }
        continue;
      }
      std::istringstream words(line);
      std::string name, equ, value;
      if (!(words >> name >> equ >> value) || equ != "EQU" || value.rfind("H'", 0) != 0) continue;
      const uint32_t number = static_cast<uint32_t>(std::stoul(value.substr(2), nullptr, 16));
      if (in_registers)
        registers_.emplace(name, number);
      else if (!section.empty())
        bits_[section].emplace(name, number);
    }
    return !registers_.empty();
  }

  // Names of the bits defined at BIT_ADDRESS (register address x 8 + bit), over every register
  // at that address.
  std::vector<std::string> BitNamesAt(uint32_t bit_address) const {
    std::vector<std::string> names;
    for (const auto& [reg, address] : registers_) {
      if (address != bit_address / 8) continue;
      auto section = bits_.find(reg);
      if (section == bits_.end()) continue;
      for (const auto& [name, bit] : section->second)
        if (bit == bit_address % 8) names.push_back(name);
    }
    return names;
  }

  std::optional<uint32_t> Register(const std::string& name) const {
    auto it = registers_.find(name);
    if (it == registers_.end()) return std::nullopt;
    return it->second;
  }

  // Bit address (register address x 8 + bit) of bit BIT of register REG.
  std::optional<uint32_t> BitAddress(const std::string& reg, const std::string& bit) const {
    auto address = Register(reg);
    auto section = bits_.find(reg);
    if (!address || section == bits_.end()) return std::nullopt;
    auto it = section->second.find(bit);
    if (it == section->second.end()) return std::nullopt;
    return *address * 8 + it->second;
  }

 private:
  std::map<std::string, uint32_t> registers_;
  std::map<std::string, std::map<std::string, uint32_t>> bits_;
};

}  // namespace jx::test
