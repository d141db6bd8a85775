// The code-reference table of the function being translated: up to 32 operands whose
// machine records carry a variable, scratch byte or function (list file and debug output).
#pragma once

#include <array>
#include <cstdint>

namespace jx::ir {

struct CODE_REF {
  uint16_t Value = 0;  // register address or label
  uint8_t Count = 1;   // access size in bytes (0 stored as 1)
  uint16_t Proc = 0;   // identifier, scratch index or function index
  uint8_t Flags = 0;   // 4 variable, 2 scratch byte, 8 function label, 0x10 final jump
  uint16_t Line = 0;
};

class CodeRefTable {
 public:
  static constexpr uint8_t kCapacity = 32;

  void ClearCodeRefs() { count_ = 0; }
  // Index (1..32) of the new entry; 0 (no reference) once the table is full, so an earlier
  // entry is never overwritten.
  uint8_t AddCodeRef(uint16_t value, uint8_t count, uint16_t proc, uint8_t flags,
                     uint16_t line = 0);
  uint16_t CodeRefProc(uint8_t index) const;
  // Entry INDEX (1..count); nullptr for 0 or past the count.
  const CODE_REF* Entry(uint8_t index) const;
  uint8_t Count() const { return count_; }

 private:
  std::array<CODE_REF, kCapacity + 1> entries_{};
  uint8_t count_ = 0;
};

}  // namespace jx::ir
