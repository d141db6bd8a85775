// Test support: where the symbol file puts a variable ("0C8     DONE", "0C8-0CF R_ADD", a bit as
// "FF2.7   GIE"), so a test that runs a compiled program in gpsim knows which RAM bytes to read.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace jx::test {

struct SymbolRange {
  int first = -1;  // -1: NAME is not in the file
  int last = -1;
};

inline SymbolRange FindSymbol(const std::string& sym, const std::string& name) {
  std::istringstream in(sym);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const size_t text = line.find_first_not_of(' ', space);
    if (text == std::string::npos || line.compare(text, std::string::npos, name) != 0) continue;
    const std::string field = line.substr(0, std::min(space, line.find('.')));
    const size_t dash = field.find('-');
    auto hex = [](const std::string& digits) {
      if (digits.empty() || digits.size() > 6) return -1;
      for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
      return std::stoi(digits, nullptr, 16);
    };
    SymbolRange range;
    range.first = hex(field.substr(0, dash));
    range.last = dash == std::string::npos ? range.first : hex(field.substr(dash + 1));
    if (range.first < 0 || range.last < range.first) return {};
    return range;
  }
  return {};
}

inline int SymbolAddress(const std::string& sym, const std::string& name) {
  return FindSymbol(sym, name).first;
}

// The program addresses of the symbol file ("1000  MAIN", "00FE42  TB"): name -> address.
inline std::map<std::string, uint32_t> RomSymbols(const std::string& sym) {
  std::map<std::string, uint32_t> out;
  static const std::regex line(R"(^([0-9A-F]{4,6})  (\S+)\r?$)");
  std::istringstream in(sym);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (std::regex_match(text, m, line)) out[m[2]] = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
  }
  return out;
}

}  // namespace jx::test
