// What the instruction encoder, the page images, the ROM image and the fuse state need to know
// about the selected part. The current-device model answers these questions from the device
// record; tests and tools answer them from a table (IsaTableDevice).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jx::codegen {

class IsaDevice {
 public:
  virtual ~IsaDevice() = default;

  virtual std::string GetDeviceName() const = 0;
  virtual uint8_t GetDeviceFamily() const = 0;
  // Last RAM address of the access bank's lower part (0x7F on most parts).
  virtual uint8_t GetAccessBankSplit() const = 0;
  virtual uint16_t GetScratchAddress() const = 0;
  virtual uint8_t GetScratchSize() const = 0;
  // Program memory in words.
  virtual uint32_t GetRomSize() const = 0;
  // First program word written to the image.
  virtual uint32_t GetExternalRomStart() const = 0;
  // Byte offset of program memory in the HEX file (#BUILD memory start; 0 when none).
  virtual uint32_t GetExternalMemoryStart() const = 0;
  virtual uint16_t GetOsccalAddress() const = 0;
  virtual uint16_t GetRomTopWord() const = 0;

  // Configuration words are numbered from 1; word i sits at byte 0x300000 + 2 (i - 1).
  virtual uint8_t GetConfigWordCount() const = 0;
  // OR of the masks of the word's fuses, reserved bits at their fixed values.
  virtual uint16_t GetConfigWordMask(uint8_t word) const = 0;
  // A fuse keyword of the part (exact, upper-case name): its mask, value and word.
  virtual bool FindFuse(std::string_view name, uint16_t& mask, uint16_t& value,
                        uint16_t& word) const = 0;

  virtual bool DeviceHasIcdSupport() const = 0;
  virtual bool IsIcdMode() const = 0;
};

// One named fuse of a part.
struct IsaFuseSlot {
  std::string name;
  uint16_t mask = 0;
  uint16_t value = 0;
  uint16_t word = 0;  // configuration word; 255 = none
};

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
