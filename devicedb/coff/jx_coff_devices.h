// The device database as the COFF readers' source of parts: a part is found by its processor
// id ("MPLAB ID") among the 12-bit, 14-bit, PIC18 and dsPIC families.
//
// CMake target: jx_coff_devices (links jx_devicedb; the readers in common/coff do not).
#pragma once

#include <string>
#include <utility>

#include "common/coff/jx_coff_base.h"

namespace jx::coff {

class DeviceDbCoffSource : public CoffDeviceSource {
 public:
  // DATABASE_FILE: the devices.dat to read (see DeviceDatabaseFileName); it is opened at each
  // lookup, and a missing file finds nothing.
  explicit DeviceDbCoffSource(std::string database_file) : file_(std::move(database_file)) {}
  bool FindByProcessorId(uint32_t proc_type, CoffDeviceRecord& record) const override;

 private:
  std::string file_;
};

}  // namespace jx::coff
