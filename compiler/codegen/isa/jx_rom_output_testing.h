// The constant tables of an image a test builds by hand: none of them has a copy in program
// memory, so every burn-time line reads "0,0 ".
#pragma once

#include <cstdint>
#include <string>

#include "compiler/codegen/isa/jx_rom_output.h"

namespace jx::codegen::test {

class NoConstTables final : public ConstTableDescriber {
 public:
  std::string DescribeConstTable(uint32_t) const override { return "0,0 "; }
};

}  // namespace jx::codegen::test
