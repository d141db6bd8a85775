// Device headers (<part>.h) generated from device records: the #device line, the pin constants
// PIN_xn = port register address * 8 + bit for every pin the part has, and the constants the
// built-in functions take (interrupt levels, timer, watchdog and restart-cause values), with
// values that follow the part's registers. A README for the folder lists every constant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicedb/jx_devrec.h"

namespace jx {

// Data-memory address of a port's register (PORTx or GPIO) as the compilers number pins, or -1
// when the family has no pin numbering for that letter.
int PortRegisterAddress(uint8_t family, char port);

struct HeaderConstant {
  std::string name;
  uint32_t value;
  std::string meaning;  // for the README
};

// One group of constants: what they are for and the constants themselves.
struct HeaderSection {
  std::string title;  // "setup_timer_0(): T0CON"
  std::string note;   // how the values are formed (README)
  std::vector<HeaderConstant> constants;
};

// The constant groups of a device record (pins excluded), in header order.
std::vector<HeaderSection> DeviceHeaderSections(const TDeviceRecord& rec);

// The header text of one device record (LF line ends).
std::string DeviceHeaderText(const TDeviceRecord& rec);

// The header's file name: the part name in lower case, without its "PIC" or "DSPIC" prefix,
// + ".h" ("18f452.h").
std::string DeviceHeaderFileName(const TDeviceRecord& rec);

// The README of the headers folder: how to use the headers and every constant of every header
// of RECORDS, with its value and meaning.
std::string DeviceHeadersReadme(const std::vector<TDeviceRecord>& records);

}  // namespace jx
