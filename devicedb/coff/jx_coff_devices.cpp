#include "devicedb/coff/jx_coff_devices.h"

#include <algorithm>

#include "devicedb/jx_devdb.h"

namespace jx::coff {

namespace {
// Families 0 (12-bit), 1 (14-bit), 3 (PIC18) and 6 (dsPIC).
constexpr uint8_t kCoffFamilies = 0x4B;
}  // namespace

bool DeviceDbCoffSource::FindByProcessorId(uint32_t proc_type, CoffDeviceRecord& record) const {
  bool found = false;
  try {
    DeviceDb db(file_);
    db.ForEachDevice(
        [&](const TDeviceRecord& device) {
          if (device.U16(devrec::kMplabId) != proc_type) return true;
          std::copy(std::begin(device.bytes), std::end(device.bytes), record.begin());
          found = true;
          return false;
        },
        kCoffFamilies);
  } catch (const DeviceDbError&) {
    // A damaged database finds no part; the COFF file itself is still read.
    found = false;
  }
  return found;
}

}  // namespace jx::coff
