#include "devicedb/jx_devheader.h"

#include "common/paths/jx_paths.h"

namespace jx {

int PortRegisterAddress(uint8_t family, char port) {
  if (family == kFamilyPic18) {
    if (port >= 'A' && port <= 'H') return 0xF80 + (port - 'A');
    if (port == 'J') return 0xF88;
    if (port == 'K') return 0xF7D;
    return -1;
  }
  if (family == kFamily12Bit || family == kFamily14Bit) {
    if (port >= 'A' && port <= 'E') return 5 + (port - 'A');
    return -1;
  }
  return -1;
}

std::string DeviceHeaderText(const TDeviceRecord& rec) {
  const std::string name = rec.Name();
  std::string s;
  s += "//////// Standard header file for the " + name + " (generated from the device database)\n";
  s += "#device " + name + "\n";
  std::string pins;
  for (char port : std::string("ABCDEFGHJK")) {
    const int address = PortRegisterAddress(rec.Family(), port);
    const uint8_t mask = rec.PortMask(port);
    if (address < 0 || mask == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(mask >> bit & 1)) continue;
      pins += "#define PIN_";
      pins += port;
      pins += static_cast<char>('0' + bit);
      pins += "  " + std::to_string(address * 8 + bit) + "\n";
    }
    pins += "\n";
  }
  if (!pins.empty()) {
    s += "\n//////// I/O pins: port register address * 8 + bit\n";
    s += pins;
  }
  return s;
}

std::string DeviceHeaderFileName(const TDeviceRecord& rec) { return ToLowerAscii(rec.Name()) + ".h"; }

}  // namespace jx
