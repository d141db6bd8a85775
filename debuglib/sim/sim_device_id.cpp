/*
 * Stores a 16-bit ID in the unit's program memory at an address chosen by its core.
 */
#include "debuglib/sim/sim_device_id.h"

namespace jx::dbg::sim {

void PlaceDeviceId(SimUnit& unit, uint16_t id) {
  SimMemory& memory = unit.Memory();
  uint32_t address = 0x2006;
  size_t bytes = 2;
  switch (memory.core) {
    case SimCore::Pic16: break;
    case SimCore::Pic18: address = 0x3FFFFE; break;
    case SimCore::DsPic:
      address = 0xFF0000;
      bytes = 3;
      break;
  }
  // Added bytes read 0xFF; for Pic16 the memory must reach 0x2006 + 2 = 0x2008 bytes.
  if (memory.rom.size() < address + bytes) memory.rom.resize(address + bytes, 0xFF);
  memory.rom[address] = static_cast<uint8_t>(id);
  memory.rom[address + 1] = static_cast<uint8_t>(id >> 8);
  if (bytes == 3) memory.rom[address + 2] = 0;
}

}  // namespace jx::dbg::sim
