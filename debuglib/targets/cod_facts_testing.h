// Test helper: what gputils' gpvc reads from a .cod file (the first address of each source
// line, and the symbols' addresses), so that tests find breakpoints and variables of a compiled
// program without our own reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "common/testsupport/jx_tools.h"

namespace jx::dbg::test {

struct CodFacts {
  std::map<int, uint32_t> line_address;
  std::map<std::string, uint32_t> symbol;
};

// With SOURCE given, only the lines of the source file whose name ends with it count (a
// program's line and a header's line of the same number are not mixed up).
inline CodFacts ReadCodWithGpvc(const std::string& cod, const std::string& folder, const std::string& source = "") {
  CodFacts facts;
  const jx::test::ToolRun lines = jx::test::RunTool({"gpvc", "-l", cod}, folder + "/gpvc_l.log");
  EXPECT_TRUE(lines.ok) << lines.output;
  // "    20     10  000014   2 ......N.  file": listing line, source line, address, flags.
  static const std::regex line_entry(R"(^\s*\d+\s+(\d+)\s+([0-9A-Fa-f]{6})\s+[0-9A-Fa-f]+\s+\S+\s+(\S+))");
  std::istringstream in(lines.output);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, line_entry)) continue;
    const std::string file = m[3].str();
    if (!source.empty() && (file.size() < source.size() || file.compare(file.size() - source.size(), source.size(), source) != 0))
      continue;
    const int source_line = std::stoi(m[1].str());
    const uint32_t address = static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16));
    if (facts.line_address.count(source_line) == 0) facts.line_address[source_line] = address;
  }
  const jx::test::ToolRun symbols = jx::test::RunTool({"gpvc", "-s", cod}, folder + "/gpvc_s.log");
  EXPECT_TRUE(symbols.ok) << symbols.output;
  // gpvc prints the address in hexadecimal without a prefix.
  static const std::regex symbol_entry(R"(^(\w+) = ([0-9A-Fa-f]+), type)");
  std::istringstream sin(symbols.output);
  while (std::getline(sin, line)) {
    std::smatch m;
    if (std::regex_search(line, m, symbol_entry)) facts.symbol[m[1].str()] = static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16));
  }
  return facts;
}

}  // namespace jx::dbg::test
