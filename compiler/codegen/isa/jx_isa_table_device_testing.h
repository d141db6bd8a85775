// Test support: an IsaDevice whose answers are plain fields, for the tests of the instruction
// set units that need a part without the device database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codegen/isa/jx_isa_device.h"

namespace jx::codegen {

// An IsaDevice whose answers are plain fields. The fuse queries walk the slots the way the
// device model walks a record's fuse slots: in order, stopping at the first unnamed slot.
class IsaTableDevice : public IsaDevice {
 public:
  std::string name;
  uint8_t family = 3;
  uint8_t access_split = 0x7F;
  uint16_t scratch_address = 0;
  uint8_t scratch_size = 2;
  uint32_t rom_words = 0;
  uint32_t external_rom_start = 0;
  uint32_t external_memory_start = 0;
  uint16_t osccal_address = 0;
  uint16_t rom_top_word = 0xFFFF;
  bool icd_support = false;
  bool icd_mode = false;
  std::vector<IsaFuseSlot> fuses;

  std::string GetDeviceName() const override { return name; }
  uint8_t GetDeviceFamily() const override { return family; }
  uint8_t GetAccessBankSplit() const override { return access_split; }
  uint16_t GetScratchAddress() const override { return scratch_address; }
  uint8_t GetScratchSize() const override { return scratch_size; }
  uint32_t GetRomSize() const override { return rom_words; }
  uint32_t GetExternalRomStart() const override { return external_rom_start; }
  uint32_t GetExternalMemoryStart() const override { return external_memory_start; }
  uint16_t GetOsccalAddress() const override { return osccal_address; }
  uint16_t GetRomTopWord() const override { return rom_top_word; }
  uint8_t GetConfigWordCount() const override;
  uint16_t GetConfigWordMask(uint8_t word) const override;
  bool FindFuse(std::string_view fuse, uint16_t& mask, uint16_t& value,
                uint16_t& word) const override;
  bool DeviceHasIcdSupport() const override { return icd_support; }
  bool IsIcdMode() const override { return icd_mode; }
};

}  // namespace jx::codegen
