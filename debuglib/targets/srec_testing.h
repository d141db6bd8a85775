// Test helpers: the address ranges a HEX file holds (srec_info lists them), and the comparison
// of a HEX file read back from a target with the file it was programmed from by srecord's
// srec_cmp, over those ranges.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/testsupport/jx_tools.h"

namespace jx::dbg::test {

// The address ranges HEX holds, as srec_info lists them ("0020 - 0023"): first and last address.
inline std::vector<std::pair<unsigned long, unsigned long>> HexFileRanges(const std::string& hex, const std::string& dir) {
  const jx::test::ToolRun info = jx::test::RunTool({"srec_info", hex, "-intel"}, dir + "/srec_info.log");
  EXPECT_TRUE(info.ok) << info.output;
  std::vector<std::pair<unsigned long, unsigned long>> ranges;
  std::istringstream in(info.output);
  std::string line;
  while (std::getline(in, line)) {
    // "Data:   0000 - 0041", then one range a line.
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    const size_t begin = line.find_last_of(" \t", dash - 1);
    const unsigned long first = std::stoul(line.substr(begin + 1, dash - begin - 1), nullptr, 16);
    const unsigned long last = std::stoul(line.substr(dash + 3), nullptr, 16);
    ranges.emplace_back(first, last);
  }
  return ranges;
}

// The ranges of HEX below LIMIT, as srecord's "first end" arguments.
inline std::vector<std::string> HexRangesBelow(const std::string& hex, unsigned long limit, const std::string& dir) {
  std::vector<std::string> ranges;
  for (const auto& [first, last] : HexFileRanges(hex, dir)) {
    if (last < limit) {
      ranges.push_back(std::to_string(first));
      ranges.push_back(std::to_string(last + 1));
    }
  }
  return ranges;
}

// VALUE as an srecord address argument ("0x1F").
inline std::string HexOf(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// All ranges of HEX, as srecord's "first end" arguments in hexadecimal.
inline std::vector<std::string> FileRanges(const std::string& hex, const std::string& dir) {
  std::vector<std::string> ranges;
  for (const auto& [first, last] : HexFileRanges(hex, dir)) {
    ranges.push_back(HexOf(first));
    ranges.push_back(HexOf(last + 1));
  }
  return ranges;
}

// srec_cmp of READ_BACK and FILE over FILE's ranges below LIMIT.
inline jx::test::ToolRun CompareOverFileRanges(const std::string& read_back, const std::string& file,
                                               unsigned long limit, const std::string& dir) {
  const std::vector<std::string> ranges = HexRangesBelow(file, limit, dir);
  EXPECT_FALSE(ranges.empty());
  std::vector<std::string> argv = {"srec_cmp", read_back, "-intel", "-crop"};
  argv.insert(argv.end(), ranges.begin(), ranges.end());
  argv.insert(argv.end(), {file, "-intel", "-crop"});
  argv.insert(argv.end(), ranges.begin(), ranges.end());
  return jx::test::RunTool(argv, dir + "/srec_cmp.log");
}

}  // namespace jx::dbg::test
