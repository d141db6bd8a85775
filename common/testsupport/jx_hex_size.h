#pragma once

#include <cstdint>
#include <string>

namespace jx::test {

// Program-memory bytes of an Intel HEX text below BELOW (the code and its tables, not the ID
// and configuration areas); -1 when a line cannot be read. The part-name comment the compiler
// writes after the end record is passed over.
long HexCodeBytes(const std::string& hex, uint32_t below);

}  // namespace jx::test
