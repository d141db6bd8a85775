// Enumeration of the USB units and the single-unit checks over a fake driver.
#include "debuglib/transport/usb_enumeration.h"

#include <gtest/gtest.h>

#include "debuglib/transport/fake_ftdi_driver.h"

namespace jx::dbg {
namespace {

// The vendor id equals the units' own, so the product id and the description have to tell this
// device apart.
FakeFtdiDevice OtherFtdiDevice(const std::string& serial) {
  FakeFtdiDevice device;
  device.SerialNumber = serial;
  device.Description = "FT232R USB UART";
  device.Eeprom = {0x0403, 0x6001, "FTDI", "FT", "FT232R USB UART", serial};
  return device;
}

// The description goes into both the device list and the EEPROM; tests that need them to differ
// change one afterwards.
FakeFtdiDevice Unit(const std::string& serial, uint16_t product = 0xF9D0, const std::string& description = "TAV ICD-V40") {
  FakeFtdiDevice device;
  device.SerialNumber = serial;
  device.Description = description;
  device.Eeprom = {0x0403, product, "TAV", "TV", description, serial};
  return device;
}

TEST(UsbEnumeration, OnlyUnitsAreListedWithTheirDeviceIndex) {
  FakeFtdiDriver driver;
  // The unit sits between two other devices, so its expected index 1 differs from its position 0
  // in the result.
  driver.Devices = {OtherFtdiDevice("A1"), Unit("U1"), OtherFtdiDevice("A2")};
  std::vector<UsbUnit> units;
  EXPECT_TRUE(ListUsbUnits(driver, units));
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].Index, 1);
  EXPECT_EQ(units[0].Description, "TAV ICD-V40");
  EXPECT_EQ(units[0].SerialNumber, "U1");
  EXPECT_EQ(driver.OpenHandles(), 0);  // every device opened is closed again
}

TEST(UsbEnumeration, AUnitHeldByAnotherProgramIsLeftOut) {
  FakeFtdiDriver driver;
  driver.Devices = {Unit("U0"), Unit("U1"), Unit("U2", 0xF9D2, "TAV KORVO")};
  // U1 would pass the EEPROM test, so its absence comes from the failed open alone. The indexes 0
  // and 2 below show that the gap is not closed up.
  driver.Devices[1].HeldByOtherProgram = true;
  std::vector<UsbUnit> units;
  EXPECT_TRUE(ListUsbUnits(driver, units));
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].Index, 0);
  EXPECT_EQ(units[1].Index, 2);
  EXPECT_EQ(units[1].Description, "TAV KORVO");
}

TEST(UsbEnumeration, UnitsNeedTheirIdsAndDescriptions) {
  FakeFtdiDriver driver;
  // Q fails by its product id and R by its description; S matches in everything and is the one
  // unit expected.
  driver.Devices = {Unit("P"), Unit("Q", 0xF9D3), Unit("R", 0xF9D1, "TAV ICD-X"), Unit("S", 0xF9D1, "TAV ICD-V"),
                    Unit("T")};
  // P differs from a valid unit in the EEPROM's vendor id alone.
  driver.Devices[0].Eeprom.VendorId = 0x0404;
  // T keeps a valid description in its EEPROM, so it passes that comparison and falls out only
  // because the listed one is empty.
  driver.Devices[4].Description.clear();  // the device list gives no description
  std::vector<UsbUnit> units;
  EXPECT_TRUE(ListUsbUnits(driver, units));
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].SerialNumber, "S");
}

TEST(UsbEnumeration, AFailedListingStopsTheEnumeration) {
  FakeFtdiDriver driver;
  driver.Devices = {Unit("U0"), Unit("U1"), Unit("U2")};
  // U0 is complete by the time index 1 fails, so it stays in the result, and U2 is never reached.
  driver.FailListingAt = 1;
  std::vector<UsbUnit> units;
  EXPECT_FALSE(ListUsbUnits(driver, units));
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].SerialNumber, "U0");
}

TEST(UsbEnumeration, NothingWithoutTheDriver) {
  FakeFtdiDriver driver;
  driver.Devices = {Unit("U0")};
  // A valid unit is attached, so the empty list must come from the missing driver. The checks give
  // false here, although they give true when no device is attached.
  driver.Loaded = false;
  std::vector<UsbUnit> units;
  EXPECT_FALSE(ListUsbUnits(driver, units));
  EXPECT_TRUE(units.empty());
  EXPECT_FALSE(IcdvCheck(driver));
  EXPECT_FALSE(KorvoCheck(driver));
}

// Runs both checks over the same devices, as a true from one check alone does not prove that a
// unit is there.
TEST(UsbEnumeration, SingleUnitChecks) {
  struct Case {
    std::vector<FakeFtdiDevice> devices;
    bool icdv;
    bool korvo;
  };
  // If it could be opened, this unit would give false and true like the programmer in the table;
  // held by another program, it gives true for both.
  FakeFtdiDevice held = Unit("H", 0xF9D2, "TAV KORVO");
  held.HeldByOtherProgram = true;
  const Case cases[] = {
      {{}, true, true},                                          // nothing attached contradicts nothing
      {{Unit("A"), Unit("B")}, true, true},                      // two devices: no single unit to test
      {{Unit("A")}, true, false},                                // one ICD
      {{Unit("A", 0xF9D1, "TAV ICD-V")}, true, false},           // the older ICD
      {{Unit("A", 0xF9D2, "TAV KORVO")}, false, true},           // one production programmer
      {{OtherFtdiDevice("F")}, false, false},                    // some other FTDI device
      {{held}, true, true},                                      // cannot be opened
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // A fresh driver for each row keeps handles and settings from carrying over; the row number i
    // is printed with a failure.
    FakeFtdiDriver driver;
    driver.Devices = cases[i].devices;
    EXPECT_EQ(IcdvCheck(driver), cases[i].icdv) << i;
    EXPECT_EQ(KorvoCheck(driver), cases[i].korvo) << i;
    // Covers the mismatching rows too, where the device must be closed although the check says
    // false.
    EXPECT_EQ(driver.OpenHandles(), 0) << i;
  }
}

}  // namespace
}  // namespace jx::dbg
