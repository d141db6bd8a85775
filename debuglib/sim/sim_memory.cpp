#include "debuglib/sim/sim_memory.h"

namespace jx::dbg::sim {

Bytes SimMemory::Read(const Bytes& memory, uint32_t address, size_t count) {
  Bytes out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(address) + i;
    out.push_back(at < memory.size() ? memory[at] : 0xFF);
  }
  return out;
}

void SimMemory::Write(Bytes& memory, uint32_t address, const Bytes& data) {
  for (size_t i = 0; i < data.size(); ++i) {
    const size_t at = static_cast<size_t>(address) + i;
    if (at < memory.size()) memory[at] = data[i];
  }
}

SimMemory MakeSimMemory(SimCore core, uint8_t hardware_revision) {
  SimMemory m;
  m.core = core;
  switch (core) {
    case SimCore::Pic16:  // 8K words of 14 bits, 256 bytes EEPROM, 4 banks, 8-level stack
      m.rom.assign(0x4000, 0xFF);
      m.eeprom.assign(256, 0xFF);
      m.ram.assign(512, 0);
      m.stack.assign(16, 0);
      m.pc_step = 1;
      break;
    case SimCore::Pic18:  // 64 KB, 1 KB EEPROM, 16 banks, 31-level stack of 21-bit entries
      m.rom.assign(0x10000, 0xFF);
      m.eeprom.assign(1024, 0xFF);
      m.ram.assign(4096, 0);
      m.stack.assign(31 * 3, 0);
      m.pc_step = 2;
      break;
    case SimCore::DsPic:  // 32K instruction words of 3 bytes, 1 KB EEPROM, 8 KB RAM
      m.rom.assign(0x18000, 0xFF);
      m.eeprom.assign(1024, 0xFF);
      m.ram.assign(8192, 0);
      m.stack.assign(64, 0);
      m.pc_step = 2;
      break;
  }
  m.unit_rom.assign(0x8000, 0xFF);
  m.unit_data.assign(256, 0xFF);
  m.unit_data[0] = hardware_revision;
  return m;
}

}  // namespace jx::dbg::sim
