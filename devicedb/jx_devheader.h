// Device headers (<part>.h) generated from device records: the #device line and the pin
// constants PIN_xn = port register address * 8 + bit for every pin the part has.
#pragma once

#include <string>

#include "devicedb/jx_devrec.h"

namespace jx {

// Data-memory address of a port's register (PORTx or GPIO) as the compilers number pins, or -1
// when the family has no pin numbering for that letter.
int PortRegisterAddress(uint8_t family, char port);

// The header text of one device record (LF line ends).
std::string DeviceHeaderText(const TDeviceRecord& rec);

// The header's file name: the part name in lower case + ".h".
std::string DeviceHeaderFileName(const TDeviceRecord& rec);

}  // namespace jx
