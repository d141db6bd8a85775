// Test support: what the compiler's list file shows of a program that includes one device header
// on its first line: each code word's address and the source line it is listed under.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx::watch::testing {

struct ListedCode {
  uint32_t address;
  int file;       // 0 the program, 1 the header it includes
  uint16_t line;  // in that file; 0: listed above the first line (code of no source line)
  std::string text;
  uint32_t list_line = 0;  // the line of the list file that shows it
};

inline std::string TrimmedLine(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

inline uint32_t HexNumber(const std::string& digits) {
  return static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
}

// The 1-based line of PROGRAM that holds TEXT.
inline uint16_t LineOf(const std::string& program, const std::string& text) {
  const std::vector<std::string> lines = SplitLines(program);
  for (size_t k = 0; k < lines.size(); ++k)
    if (lines[k].find(text) != std::string::npos) return static_cast<uint16_t>(k + 1);
  ADD_FAILURE() << "no line holds " << text;
  return 0;
}

// The code lines of the list file LIST, in the order listed. The header of HEADER_LINES lines
// is echoed after the program's first line (the #include).
inline std::vector<ListedCode> ReadListFile(const std::string& list, size_t header_lines) {
  std::vector<ListedCode> out;
  static const std::regex code(R"(^([0-9A-F]{4,6}):  (\S.*))");
  size_t echo = 0;
  uint32_t list_line = 0;
  for (const std::string& raw : SplitLines(test::ReadText(list))) {
    ++list_line;
    const std::string line = TrimmedLine(raw);
    std::smatch m;
    if (line.rfind("....................", 0) == 0) {
      ++echo;
    } else if (std::regex_match(line, m, code)) {
      // Echo 1 is the #include line; the header's lines follow it. What stands before the
      // first echo (the reset vector, an interrupt's entry code, the library's routines)
      // belongs to no line.
      const bool header = echo > 1 && echo <= 1 + header_lines;
      const size_t source = echo == 0 ? 0 : header ? echo - 1 : echo > 1 ? echo - header_lines : 1;
      out.push_back({HexNumber(m[1]), header ? 1 : 0, static_cast<uint16_t>(source), m[2], list_line});
    }
  }
  return out;
}

}  // namespace jx::watch::testing
