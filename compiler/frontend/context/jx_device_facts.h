// What the reader, the predefined names and GETENV ask of the current device. The current-
// device model implements this interface; until a #DEVICE has selected a part every answer is
// the model's empty state (EmptyDeviceFacts gives that state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jx::fe {

// Peripheral modules whose device value GETENV hands out as it stands (it may be above 1).
enum class DeviceModule {
  kSpi,
  kUsb,
  kCan,
  kI2cSlave,
  kI2cMaster,
  kPsp,
  kAddressableUart,
  kLcd,  // the LCD kind
  kUart,
  kUart2,
  kTimer1,
  kTimer2,
  kTimer3,
};

class DeviceFacts {
 public:
  virtual ~DeviceFacts() = default;

  // The selected part's name ("" before #DEVICE).
  virtual std::string DeviceName() const = 0;
  // 0: the device does not know the fuse keyword; 1: known; 2: known and selected.
  virtual int FuseIsSet(std::string_view keyword) const = 0;
  // The #ID words as one 16-bit number.
  virtual uint32_t GetIdValue() const = 0;
  // The interrupt slot of NAME in the device's interrupt set; 255 when it has none.
  virtual uint8_t FindInterruptByName(std::string_view name) const = 0;
  // Clock in Hz of the last #USE DELAY (the #DEVICE directive sets 4000000).
  virtual uint32_t ClockHz() const = 0;
  virtual uint32_t GetScratchAddress() const = 0;
  // Hardware return-stack levels.
  virtual uint32_t StackLimit() const = 0;
  // Program memory in words.
  virtual uint32_t GetRomSize() const = 0;
  // The type of a program address: 12 (DWord) when the part's addresses need more than 16 bits,
  // else 10 (Word).
  virtual uint8_t GetRomAddressType() const = 0;
  // Data EEPROM size in units of 16 bytes.
  virtual uint32_t GetDataEepromSize16() const = 0;
  virtual uint32_t ModuleValue(DeviceModule module) const = 0;
  virtual uint32_t GetComparatorKind() const = 0;
  // "None" when the part has no voltage reference.
  virtual std::string GetVrefKindText() const = 0;
  // The device's value for CCP unit N (1 to 9).
  virtual uint32_t DeviceHasCcp(int n) const = 0;
  // Address of the control register of CCP unit N; only asked for N of 1 to 5.
  virtual uint32_t GetCcpControlAddress(int n) const = 0;
  virtual bool IsIcdMode() const = 0;
  virtual uint32_t GetAdcChannelCount() const = 0;
  virtual uint32_t GetAdcResolution() const = 0;
  virtual uint32_t GetFlashAccessKind() const = 0;
  virtual uint32_t GetFlashWriteSize() const = 0;
  virtual uint32_t GetFlashEraseSize() const = 0;
  // Register address of port LETTER ('A' to 'K'); 0 when the part has no such port.
  virtual uint32_t PortAddressOfLetter(char letter) const = 0;
  virtual bool PortPinExists(uint32_t port_address, int bit) const = 0;
  // Width of a data pointer in bits (8 or 16).
  virtual uint8_t PointerBits() const = 0;
};

// The state without a device: every number 0, every text empty, no pins.
class EmptyDeviceFacts : public DeviceFacts {
 public:
  std::string DeviceName() const override { return ""; }
  int FuseIsSet(std::string_view) const override { return 0; }
  uint32_t GetIdValue() const override { return 0; }
  uint8_t FindInterruptByName(std::string_view) const override { return 255; }
  uint32_t ClockHz() const override { return 0; }
  uint32_t GetScratchAddress() const override { return 0; }
  uint32_t StackLimit() const override { return 0; }
  uint32_t GetRomSize() const override { return 0; }
  uint8_t GetRomAddressType() const override { return 10; }
  uint32_t GetDataEepromSize16() const override { return 0; }
  uint32_t ModuleValue(DeviceModule) const override { return 0; }
  uint32_t GetComparatorKind() const override { return 0; }
  std::string GetVrefKindText() const override { return "None"; }
  uint32_t DeviceHasCcp(int) const override { return 0; }
  uint32_t GetCcpControlAddress(int) const override { return 0; }
  bool IsIcdMode() const override { return false; }
  uint32_t GetAdcChannelCount() const override { return 0; }
  uint32_t GetAdcResolution() const override { return 0; }
  uint32_t GetFlashAccessKind() const override { return 0; }
  uint32_t GetFlashWriteSize() const override { return 0; }
  uint32_t GetFlashEraseSize() const override { return 0; }
  uint32_t PortAddressOfLetter(char) const override { return 0; }
  bool PortPinExists(uint32_t, int) const override { return false; }
  uint8_t PointerBits() const override { return 8; }
};

}  // namespace jx::fe
