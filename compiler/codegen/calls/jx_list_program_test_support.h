// Test support: one machine list laid out from program word 0 of a PIC18F452, with its labels
// resolved, written as Intel HEX and run in gpsim up to a label.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compiler/codegen/emit/jx_emit.h"

namespace jx::codegen::test {

struct ListRun {
  bool ok = false;
  std::string error;
  std::map<uint32_t, uint8_t> ram;
  uint32_t Byte(uint32_t a) const {
    auto it = ram.find(a);
    return it == ram.end() ? 0xFFFF : it->second;
  }
  uint32_t Word(uint32_t a) const { return Byte(a) | (Byte(a + 1) << 8); }
};

// The list's words with label operands replaced by addresses (GOTO/CALL label forms become
// absolute, relative forms get their target).
std::vector<uint16_t> EncodeList(const MachineEmitter& e);
// Runs the list in gpsim until the label STOP is reached; MAX_CYCLES bounds the run.
ListRun RunList(const MachineEmitter& e, uint16_t stop, const std::vector<uint32_t>& ram,
                uint64_t max_cycles = 200000);
std::string ListText(const MachineEmitter& e);

}  // namespace jx::codegen::test
