// The inline expansions of a compile as function ranges for the debug files: the call
// generator records each copy's labels while it translates, and once the code is placed the
// labels give the copy's addresses, so a debugger finds the copied code under the callee.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/codegen/isa/jx_rom_images.h"
#include "compiler/codegen/place/jx_placer.h"

namespace jx::codegen {

class InlineRangeLog {
 public:
  void Clear() { expansions_.clear(); }

  // `AddFunctionRange`: the copy of the function named CALLEE_NAME runs from START_LABEL up to
  // (not including) END_LABEL; INFO is the caller's identifier + 0x8000.
  void Add(uint16_t callee_name, uint32_t info, uint16_t start_label, uint16_t end_label);

  // Word-address ranges of the copies whose labels were placed. A copy translated more than
  // once (placement retried in another segment) counts where its labels last landed.
  std::vector<FunctionRange> Resolve(const RomImages& images) const;

 private:
  struct Expansion {
    uint16_t callee_name;
    uint16_t info;
    uint16_t start_label;
    uint16_t end_label;
  };
  std::vector<Expansion> expansions_;
};

}  // namespace jx::codegen
