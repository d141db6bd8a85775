// The libftdi1 binding: available only when the library loads and every call resolves.
#include "debuglib/transport/libftdi_driver.h"

#include <gtest/gtest.h>

#include "debuglib/protocol/icd_exceptions.h"
#include "debuglib/transport/d2_comm.h"
#include "debuglib/transport/usb_enumeration.h"

namespace jx::dbg {
namespace {

TEST(LibFtdiDriver, AMissingLibraryLeavesTheDriverUnavailable) {
  LibFtdiDriver driver("libno-such-ftdi.so.9");
  EXPECT_FALSE(driver.Available());
  EXPECT_THROW(TD2Comm comm(driver), EicdvDriversNotFound);
  std::vector<UsbUnit> units;
  EXPECT_FALSE(ListUsbUnits(driver, units));
  // Starts at 7 so that the 0 expected below must have been written by ListCount.
  uint32_t count = 7;
  EXPECT_NE(driver.ListCount(count), FT_OK);
  EXPECT_EQ(count, 0u);
  FtHandle handle = 0;
  EXPECT_NE(driver.Open(0, handle), FT_OK);
}

TEST(LibFtdiDriver, ALibraryWithoutTheCallsIsUnavailable) {
  // The maths library loads but has no ftdi_new, so the very first lookup fails; this covers the
  // path after a successful dlopen.
  LibFtdiDriver driver("libm.so.6");
  EXPECT_FALSE(driver.Available());
}

TEST(LibFtdiDriver, TheInstalledLibraryBinds) {
  // Needs the default libftdi1 installed on the machine, but no device attached.
  LibFtdiDriver driver;
  ASSERT_TRUE(driver.Available());
  // Unknown handles are refused without touching any device.
  uint32_t rx = 0, tx = 0, events = 0;
  EXPECT_EQ(driver.GetStatus(12345, rx, tx, events), FT_INVALID_HANDLE);
  EXPECT_EQ(driver.Close(12345), FT_INVALID_HANDLE);
  FtHandle handle = 0;
  // The flag 7 is refused before a search for a device starts.
  EXPECT_EQ(driver.OpenEx("x", 7, handle), FT_INVALID_PARAMETER);
}

}  // namespace
}  // namespace jx::dbg
