// The memories a simulated debugger unit holds: the target part's program memory, data EEPROM,
// RAM and hardware stack, sized by the target's core, and the unit's own ROM and data EEPROM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jx::dbg::sim {

using Bytes = std::vector<uint8_t>;

enum class SimCore : uint8_t { Pic16 = 0, Pic18 = 1, DsPic = 2 };

struct SimMemory {
  SimCore core = SimCore::Pic16;
  Bytes rom;         // target program memory, byte addressed, erased to 0xFF
  Bytes eeprom;      // target data EEPROM, erased to 0xFF
  Bytes ram;         // target file registers
  Bytes stack;       // target hardware stack
  Bytes unit_rom;    // the unit's own program memory (its firmware)
  Bytes unit_data;   // the unit's own data EEPROM; byte 0 is its hardware revision
  // Program-counter step of one instruction (word-addressed PIC16: 1; byte-addressed: 2).
  uint32_t pc_step = 1;

  // Reads COUNT bytes of MEMORY from ADDRESS; bytes past the end read as 0xFF.
  static Bytes Read(const Bytes& memory, uint32_t address, size_t count);
  // Writes DATA at ADDRESS; bytes past the end are dropped, as a part without that memory would.
  static void Write(Bytes& memory, uint32_t address, const Bytes& data);
};

// A fresh memory model for CORE with the unit's HARDWARE_REVISION in its data EEPROM.
SimMemory MakeSimMemory(SimCore core, uint8_t hardware_revision);

}  // namespace jx::dbg::sim
