// The USB units attached: the enumeration behind DBG_Get_Device_info and the single-unit checks
// behind DBG_ICDV_CHECK and DBG_KORVO_CHECK. A unit counts when its EEPROM carries the unit
// maker's vendor and product ids and one of the unit descriptions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debuglib/transport/ftdi_driver.h"

namespace jx::dbg {

inline constexpr uint16_t kUnitVendorId = 0x0403;
inline constexpr uint16_t kIcdProductId = 0xF9D0;
inline constexpr uint16_t kIcdProductId2 = 0xF9D1;
inline constexpr uint16_t kKorvoProductId = 0xF9D2;
// At most this many attached devices are looked at.
inline constexpr uint32_t kMaxUsbUnits = 129;

struct UsbUnit {
  std::string Description;   // as the device list gives it
  std::string SerialNumber;
  int32_t Index = 0;         // the device index to open it with
};

// Lists the units among the attached devices, in device-index order. False when the driver is
// not available (no units) or a device listing failed (the units found before it are kept).
bool ListUsbUnits(FtdiDriver& driver, std::vector<UsbUnit>& units);
// True unless exactly one device is attached, it opens, and it is not a USB ICD unit (false
// also when the driver is not available or cannot count the devices).
bool IcdvCheck(FtdiDriver& driver);
// The same for the KORVO production programmer.
bool KorvoCheck(FtdiDriver& driver);

}  // namespace jx::dbg
