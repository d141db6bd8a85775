/*
 * Exercises checking, storing and loading of fuse tables. The check runs on its own against good
 * and bad slot lists, the bad ones with the start of the message they must give. Storing runs
 * against a database file made for the test, because the names go into its name table; a refusal
 * must leave both record and file unchanged.
 */
#include "devicedb/jx_fuseslots.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

TDeviceRecord Device(uint8_t family) {
  TDeviceRecord r;
  r.SetName("P");
  r.SetU8(devrec::kFamily, family);
  r.MarkContinuation();
  return r;
}

TEST(FuseSlotSave, RefusesTablesThatWouldHideSlots) {
  using S = FuseSlotEdit;
  struct Case {
    const char* what;
    uint8_t family;
    std::vector<S> slots;
    const char* error;  // nullptr: accepted
  };
  // Slots are given as name, mask, value, configuration word; {} is an unused slot with word 1. In
  // the value case 4 & ~3 leaves 4, a bit outside the mask. A zero mask is refused for XT but
  // accepted for DEBUG, the one name kept without a mask.
  const std::vector<Case> cases = {
      {"plain", kFamily14Bit, {{"HS", 3, 2, 1}, {"NOWDT", 4, 0, 1}}, nullptr},
      {"trailing empty slots", kFamily14Bit, {{"HS", 3, 2, 1}, {}, {}}, nullptr},
      {"gap before a named slot", kFamily14Bit, {{"HS", 3, 2, 1}, {}, {"NOWDT", 4, 0, 1}}, "fuse slot 2 is empty"},
      {"mask without a name", kFamily14Bit, {{"HS", 3, 2, 1}, {"", 4, 0, 1}}, "fuse slot 2 has a mask"},
      {"zero mask before named", kFamily14Bit, {{"XT", 0, 0, 1}, {"NOWDT", 4, 0, 1}}, "fuse slot 1 (\"XT\") has no mask"},
      {"zero mask on the last named slot", kFamilyPic18, {{"HS", 3, 2, 1}, {"XT", 0, 0, 1}}, "fuse slot 2 (\"XT\") has no mask"},
      {"DEBUG keeps its name", kFamily14Bit, {{"DEBUG", 0, 0, 1}, {"NOWDT", 4, 0, 1}}, nullptr},
      {"word 3 on a 14-bit part", kFamily14Bit, {{"HS", 3, 2, 3}}, "fuse slot 1 (\"HS\"): configuration word 3"},
      {"value outside the mask", kFamily14Bit, {{"HS", 3, 4, 1}}, "fuse slot 1 (\"HS\"): the value"},
      {"blank in a name", kFamily14Bit, {{"H S", 3, 2, 1}}, "fuse slot 1: \"H S\""},
      {"slot 51 on a 14-bit part", kFamily14Bit, std::vector<S>(51, S{"A", 1, 1, 1}), "fuse slot 2 "},
      {"word 7 on a PIC18", kFamilyPic18, {{"HS", 0x0700, 0x0200, 7}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<S> slots = c.slots;
    // The 51 copies of one slot get the names F0 to F50 here, and the message expected for them is
    // chosen at the comparison below, not in the table.
    if (std::string(c.what) == "slot 51 on a 14-bit part")
      for (size_t i = 0; i < slots.size(); ++i) slots[i].name = "F" + std::to_string(i);
    std::string error;
    const bool ok = CheckFuseSlots(Device(c.family), slots, &error);
    if (!c.error) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      const std::string want = std::string(c.what) == "slot 51 on a 14-bit part" ? "fuse slot 51" : c.error;
      EXPECT_EQ(error.rfind(want, 0), 0u) << error;
    }
  }
}

class FuseSlotStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = test::MakeTempDir("fuseslots") + "/devices.dat";
    DeviceDb::CreateDatabase(path_, false);
    db_.SetDeviceFileName(path_);
  }
  std::string path_;
  DeviceDb db_;
};

TEST_F(FuseSlotStoreTest, StoresNamesAndGrowsThePic18Record) {
  TDeviceRecord rec = Device(kFamilyPic18);
  std::vector<FuseSlotEdit> slots;
  // Ninety slots pass the 80 of the first block. Slot 85 is entry 84, so its name is K84 and its
  // word 1 + 84 % 7 = 1.
  for (int i = 0; i < 90; ++i) slots.push_back({"K" + std::to_string(i), 0x0001, 0x0001, 1 + i % 7});
  StoreFuseSlots(rec, slots, db_);
  EXPECT_TRUE(rec.HasSecondBlock());
  EXPECT_EQ(db_.GetNameTableEntry(GetFuseNameIndex(rec, 85)), "K84");
  EXPECT_EQ(GetFuseConfigWord(rec, 85), 1 + 84 % 7);
  EXPECT_EQ(GetFuseNameIndex(rec, 91), 0);
  // Read back through the editor's view.
  const auto loaded = LoadFuseSlots(rec, db_);
  ASSERT_EQ(loaded.size(), 130u);
  EXPECT_EQ(loaded[89].name, "K89");
  EXPECT_EQ(loaded[90].name, "");
  // Storing fewer slots clears the rest.
  slots.resize(3);
  StoreFuseSlots(rec, slots, db_);
  EXPECT_EQ(GetFuseNameIndex(rec, 4), 0);
  // Slot 85 lies in the second block, so this shows that the clearing reaches it as well.
  EXPECT_EQ(GetFuseMask(rec, 85), 0);
}

// A table whose names do not fit is refused whole: no name is entered, the record is unchanged.
TEST_F(FuseSlotStoreTest, FullNameTableChangesNothing) {
  for (int i = 0; i < 25; ++i) db_.AddNameTableEntry("ALREADY_IN_THE_TABLE_WITH_A_LONG_NAME_" + std::to_string(i));
  std::vector<FuseSlotEdit> slots;
  // Fifty is the most a 14-bit part can have, so the slot check passes and the name table is what
  // refuses.
  for (int i = 0; i < 50; ++i) slots.push_back({"A_RATHER_LONG_FUSE_KEYWORD_" + std::to_string(i), 1, 1, 1});
  TDeviceRecord rec = Device(kFamily14Bit);
  // A slot already in use makes an early clearing of the record visible in the comparison.
  ASSERT_TRUE(SetFuseSlot(rec, 1, 1, 0, 1, 1));
  const TDeviceRecord before = rec;
  const std::string file_before = ReadFileBytes(path_).value_or("");
  EXPECT_THROW(StoreFuseSlots(rec, slots, db_), DeviceDbError);
  EXPECT_TRUE(rec == before);
  EXPECT_TRUE(ReadFileBytes(path_).value_or("") == file_before);
}

}  // namespace
}  // namespace jx
