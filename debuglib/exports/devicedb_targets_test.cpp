// The database-backed target factory against the staged device database.
#include "debuglib/exports/devicedb_targets.h"

#include <gtest/gtest.h>

namespace jx::dbg {
namespace {

// The factory keeps a reference to the services, so they are declared first and destroyed last.
struct Factory {
  Factory() {
    services.device_file = std::string(JX_STAGE_DIR) + "/utils/devices.dat";
    factory = MakeDeviceDbTargetFactory(services);
  }
  TTargetServices services;
  std::unique_ptr<TTargetFactory> factory;
};

// The cases share one factory, so each lookup starts with the target the previous ones left. The
// first two rows give the same part for IDs that differ in the low five bits, and the third shows
// that the family set alone can rule a match out.
TEST(DeviceDbTargets, PartsByDeviceIdWithinTheirFamilies) {
  Factory f;
  const struct {
    uint16_t id;
    uint8_t families;
    const char* part;
  } cases[] = {
      {0x0E20, 0x02, "PIC16F877A"},  // 14-bit parts
      {0x0E3F, 0x02, "PIC16F877A"},  // revision bits are masked off
      {0x0E20, 0x08, nullptr},       // not a PIC18 id
      {0x0420, 0x08, "PIC18F452"},
      {0x0000, 0xFF, nullptr},       // no record matches an id of 0
      {0x3FFF, 0x02, nullptr},
  };
  for (const auto& c : cases) {
    TTarget* target = f.factory->TargetByDeviceID(c.id, c.families);
    if (c.part) {
      ASSERT_NE(target, nullptr) << c.part;
      EXPECT_EQ(target->GetPartName(), c.part);
      EXPECT_TRUE(target->IsDebugCapable());
    } else {
      EXPECT_EQ(target, nullptr) << std::hex << c.id;
    }
  }
}

// The lookup by ID and the lookup by name must meet in the same object, because callers may still
// hold the first pointer. After the change to the second part only the new pointer is used.
TEST(DeviceDbTargets, TheSamePartKeepsItsObject) {
  Factory f;
  TTarget* first = f.factory->TargetByDeviceID(0x0E21, 0x02);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(f.factory->TargetByName("PIC16F877A"), first);
  EXPECT_EQ(f.factory->CurrentTarget(), first);
  TTarget* other = f.factory->TargetByName("PIC18F452");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetPartName(), "PIC18F452");
  // A name the database lacks leaves the current target.
  EXPECT_EQ(f.factory->TargetByName("PIC99X"), nullptr);
  // Names match with their letter case, so the lower-case form counts as unknown.
  EXPECT_EQ(f.factory->TargetByName("pic18f452"), nullptr);
  EXPECT_EQ(f.factory->CurrentTarget(), other);
}

// A file that cannot be opened shows up as a null target from both lookups.
TEST(DeviceDbTargets, AMissingDatabaseFindsNothing) {
  TTargetServices services;
  services.device_file = "/nonexistent/devices.dat";
  auto factory = MakeDeviceDbTargetFactory(services);
  EXPECT_EQ(factory->TargetByDeviceID(0x0E20, 0x02), nullptr);
  EXPECT_EQ(factory->TargetByName("PIC16F877A"), nullptr);
}

}  // namespace
}  // namespace jx::dbg
