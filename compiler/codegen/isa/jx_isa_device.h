// What the instruction encoder, the page images, the ROM image and the fuse state need to know
// about the selected part. The current-device model answers these questions from the device
// record; tests answer them from a table (jx_isa_table_device_testing.h).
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

}  // namespace jx::codegen
