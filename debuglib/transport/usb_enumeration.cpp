/*
 * Finds the debug units among the attached FTDI devices by opening them one after another and
 * comparing their EEPROM contents with known ids and descriptions. ListUsbUnits collects the
 * matches, while IcdvCheck and KorvoCheck share a test that looks at a lone device. Both paths
 * count the devices first, since the indexes used for opening come from that listing, and both
 * close what they opened before they go on.
 */
#include "debuglib/transport/usb_enumeration.h"

#include <algorithm>
#include <initializer_list>

namespace jx::dbg {
namespace {

bool IsOneOf(const std::string& text, std::initializer_list<const char*> choices) {
  return std::any_of(choices.begin(), choices.end(), [&](const char* c) { return text == c; });
}

bool IsOneOf(uint16_t value, std::initializer_list<uint16_t> choices) {
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// Opens the only attached device and tests its EEPROM; true when nothing contradicts a unit
// with one of PRODUCT_IDS and DESCRIPTIONS.
bool CheckSingleUnit(FtdiDriver& driver, std::initializer_list<uint16_t> product_ids,
                     std::initializer_list<const char*> descriptions) {
  if (!driver.Available()) return false;
  uint32_t count = 0;
  if (!driver.Check(driver.ListCount(count), "FT_ListDevices")) return false;
  FtHandle handle = kNoFtHandle;
  // With none or several devices, or one that will not open, there is nothing to compare, and the
  // answer is true.
  if (count != 1 || !driver.Check(driver.Open(0, handle), "Unable to open")) return true;
  FtProgramData data;
  // A failed read does not end the check; the comparison below decides on what data then holds.
  driver.Check(driver.ReadEeprom(handle, data), "FT_EE_Read");
  const bool match = data.VendorId == kUnitVendorId && IsOneOf(data.ProductId, product_ids) &&
                     IsOneOf(data.Description, descriptions);
  driver.Check(driver.Close(handle), "Unable to close port");
  return match;
}

}  // namespace

bool ListUsbUnits(FtdiDriver& driver, std::vector<UsbUnit>& units) {
  units.clear();
  if (!driver.Available()) return false;
  uint32_t count = 0;
  bool result = driver.Check(driver.ListCount(count), "FT_ListDevices");
  if (!result) return false;
  // With the limit of 129, indexes 0 to 128 are examined and later devices are ignored.
  count = std::min(count, kMaxUsbUnits);
  for (uint32_t i = 0; i < count && result; ++i) {
    UsbUnit unit;
    unit.Index = static_cast<int32_t>(i);
    // A failed string read ends the whole enumeration with false, whereas a device that cannot be
    // opened is merely skipped and leaves the result true.
    result = driver.Check(driver.ListSerialNumber(i, unit.SerialNumber), "FT_ListDevices") &&
             driver.Check(driver.ListDescription(i, unit.Description), "FT_ListDevices");
    if (!result) break;
    FtHandle handle = kNoFtHandle;
    // A device another program holds open cannot be a unit for us: it is left out.
    if (!driver.Check(driver.Open(static_cast<int>(i), handle), "Unable to open")) continue;
    FtProgramData data;
    driver.Check(driver.ReadEeprom(handle, data), "FT_EE_Read");
    const bool valid = data.VendorId == kUnitVendorId &&
                       IsOneOf(data.ProductId, {kIcdProductId, kIcdProductId2, kKorvoProductId}) &&
                       IsOneOf(data.Description, {"TAV ICD-V40", "TAV ICD-V", "TAV KORVO"});
    driver.Check(driver.Close(handle), "Unable to close port");
    // The description tested above comes from the EEPROM, this one from the device list; a unit
    // the list gives no description for is dropped.
    if (valid && !unit.Description.empty()) units.push_back(std::move(unit));
  }
  return result;
}

bool IcdvCheck(FtdiDriver& driver) {
  return CheckSingleUnit(driver, {kIcdProductId, kIcdProductId2}, {"TAV ICD-V", "TAV ICD-V40"});
}

bool KorvoCheck(FtdiDriver& driver) { return CheckSingleUnit(driver, {kKorvoProductId}, {"TAV KORVO"}); }

}  // namespace jx::dbg
