// The emitted records of a test as (instruction id, operand) pairs that compare and print.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/codegen/emit/jx_emit.h"

namespace jx::codegen::test {

struct Word {
  uint8_t id;
  uint16_t operand;
  bool operator==(const Word&) const = default;
};

inline std::vector<Word> Words(const MachineEmitter& e) {
  std::vector<Word> out;
  for (uint16_t i = 1; i <= e.Count(); ++i) out.push_back({e.Record(i).InstrId, e.Record(i).Operand});
  return out;
}

inline std::string Show(const std::vector<Word>& words) {
  std::string s;
  for (const Word& w : words) s += std::to_string(w.id) + ":" + std::to_string(w.operand) + " ";
  return s;
}

}  // namespace jx::codegen::test
