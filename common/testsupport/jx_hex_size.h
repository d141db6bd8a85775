// Intel HEX texts as tests read them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace jx::test {

// Every data byte of an Intel HEX text by its full address; ';' comment lines (the burn-time
// lines, the part-name comment after the end record) are passed over. Nothing when a line
// cannot be read.
std::optional<std::map<uint32_t, uint8_t>> HexBytes(const std::string& hex);

// Program-memory bytes of an Intel HEX text below BELOW (the code and its tables, not the ID
// and configuration areas); -1 when a line cannot be read.
long HexCodeBytes(const std::string& hex, uint32_t below);

}  // namespace jx::test
