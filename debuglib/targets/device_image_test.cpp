// The image housekeeping of the device objects and the families' sorting of file records,
// without a link: repacking, address conversion, pending patches, loading, record sorting,
// configuration tests and checksums.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "debuglib/targets/family_pic16.h"
#include "debuglib/targets/family_pic18.h"
#include "debuglib/targets/target_factory.h"

namespace jx::dbg {
namespace {

using Blocks = std::vector<std::pair<int, size_t>>;

// Reduces a list to address and size pairs, so that a test can compare the layout without spelling
// out the data.
Blocks Shape(const TBlockList& list) {
  Blocks out;
  for (const StoredMem& b : list) out.emplace_back(b.Address, b.Data.size());
  return out;
}

// Rising values make each byte show its offset, up to the wrap after 255, so a test can tell where
// a split fell.
Bytes Count(size_t n, uint8_t first = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

class ImageTest : public ::testing::Test {
 protected:
  // Declared before chip, which is constructed with a reference to it; members are built in this
  // order.
  TTargetEnvironment env;
  TFPIC chip{env};
};

TEST_F(ImageTest, RepackSplitsAtThePacketSizeAndJoinsRuns) {
  struct Case {
    const char* what;
    TBlockList in;
    bool dspic;
    Blocks out;
  };
  const Case cases[] = {
      {"one long block", {{0, Count(100)}}, false, {{0, 64}, {64, 36}}},
      {"consecutive blocks", {{0, Count(10)}, {10, Count(10)}}, false, {{0, 20}}},
      {"a gap", {{0, Count(10)}, {12, Count(8)}}, false, {{0, 10}, {12, 8}}},
      {"dsPIC words leave a gap of four", {{0, Count(12)}, {12, Count(12)}}, true, {{0, 12}, {12, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Besides emptying the lists this resets AddressesConverted, without which RepackBlocks would
    // do nothing.
    chip.ClearImage();
    chip.DsPicLayout = c.dspic;
    chip.ProgramBlocks = c.in;
    chip.RepackBlocks(64);
    EXPECT_EQ(Shape(chip.ProgramBlocks), c.out);
  }
  chip.DsPicLayout = false;
  chip.ClearImage();
  chip.ProgramBlocks = {{0, Count(100)}};
  chip.RepackBlocks(64);
  // Count gave byte 64 the value 64, so the second block starts with the right data and not just
  // with the right address.
  ASSERT_EQ(chip.ProgramBlocks[1].Data[0], 64);
  chip.ToDeviceAddresses();
  // A size of 8 would cut both blocks further if the conversion had not closed the image to
  // repacking.
  chip.RepackBlocks(8);
  chip.ToDeviceAddresses();
  EXPECT_EQ(Shape(chip.ProgramBlocks), (Blocks{{0, 64}, {64, 36}})) << "converted images stay as they are";
}

TEST_F(ImageTest, PendingEEPROMChangeLandsWhereItsAddressIs) {
  chip.EEPROMBlocks = {{0, Bytes(8, 0)}, {8, Bytes(8, 0)}, {32, Bytes(4, 0)}};
  const uint8_t patch[] = {0xA1, 0xA2, 0xA3};
  // Address 9 is offset 1 of the second block, which covers 8 to 15.
  EXPECT_EQ(chip.SetPendingEEPROMChange(9, 3, patch), 3);
  chip.MergePendingEEPROMChange();
  EXPECT_EQ(chip.EEPROMBlocks[1].Data, (Bytes{0, 0xA1, 0xA2, 0xA3, 0, 0, 0, 0}));
  EXPECT_TRUE(chip.PendingEEPROMChange.Data.empty());
  // Past the end of a block, and past every block: the bytes become blocks of their own.
  chip.SetPendingEEPROMChange(14, 3, patch);
  chip.MergePendingEEPROMChange();
  EXPECT_EQ(chip.EEPROMBlocks[1].Data, (Bytes{0, 0xA1, 0xA2, 0xA3, 0, 0, 0xA1, 0xA2}));
  ASSERT_EQ(chip.EEPROMBlocks.size(), 4u);
  EXPECT_EQ(chip.EEPROMBlocks[3].Address, 16);
  EXPECT_EQ(chip.EEPROMBlocks[3].Data, (Bytes{0xA3}));
  // Appended calls collect; the address is the last one's.
  chip.SetPendingEEPROMChange(100, 1, patch);
  // The byte queued for address 100 is still waiting, so the count is 3 and all three bytes go to
  // 40, the earlier one first.
  EXPECT_EQ(chip.SetPendingEEPROMChange(40, 2, patch), 3);
  chip.MergePendingEEPROMChange();
  EXPECT_EQ(chip.EEPROMBlocks.back().Address, 40);
  EXPECT_EQ(chip.EEPROMBlocks.back().Data, (Bytes{0xA1, 0xA1, 0xA2}));
}

TEST_F(ImageTest, PendingChangesNeedTheirMemoryFlag) {
  chip.MemoryFlags = kMemEEPROM;
  const uint8_t patch[] = {1, 2};
  // A refused call returns 0 and must leave nothing behind that a later merge could write.
  EXPECT_EQ(chip.SetPendingROMChange(0, 2, patch), 0);
  EXPECT_TRUE(chip.PendingROMChange.Data.empty());
  chip.MemoryFlags = kMemProgram;
  EXPECT_EQ(chip.SetPendingEEPROMChange(0, 2, patch), 0);
  // The program memory is present here, so it is the negative count alone that refuses the call.
  EXPECT_EQ(chip.SetPendingROMChange(0, -1, patch), 0);
}

TEST_F(ImageTest, ClearImageKeepsTheConfigurationAndPatches) {
  chip.ConfigBlock = memdata{0x300000, {1, 2}, 0};
  const uint8_t patch[] = {7};
  chip.SetPendingROMChange(3, 1, patch);
  chip.ProgramBlocks = {{0, {1}}};
  chip.ExecutiveBlocks = {{0, {1}}};
  chip.AddressesConverted = true;
  // The patch and the configuration survive because they do not belong to the lists that a new
  // load fills.
  chip.ClearImage();
  EXPECT_TRUE(chip.ProgramBlocks.empty());
  EXPECT_TRUE(chip.ExecutiveBlocks.empty());
  EXPECT_FALSE(chip.AddressesConverted);
  EXPECT_EQ(chip.ConfigBlock.Data, (Bytes{1, 2}));
  EXPECT_EQ(chip.PendingROMChange.Data, (Bytes{7}));
}

TEST_F(ImageTest, BlockSumAddsMaskedWords) {
  // The words are read low byte first, 0x0201 and 0x0403. The fifth byte has no partner and does
  // not count.
  EXPECT_EQ(TFPIC::BlockSum(memdata{0, {0x01, 0x02, 0x03, 0x04, 0x05}, 0}, true, 255), 0x0201 + 0x0403);
  // The mask cuts each 0xFFFF to 0x3FFF, so the sum is 0x7FFE.
  EXPECT_EQ(TFPIC::BlockSum(memdata{0, {0xFF, 0xFF, 0xFF, 0xFF}, 0}, true, 0x3F), static_cast<uint16_t>(0x3FFF * 2));
  EXPECT_EQ(TFPIC::BlockSum(memdata{0, {}, 0}, true, 255), 0);
}

// A chip that counts its AfterLoad calls.
class CountingChip : public TFPIC {
 public:
  using TFPIC::TFPIC;
  // Counts without calling the base version, so the configuration records are not cleared by this
  // class after a load.
  void AfterLoad() override { ++after_loads; }
  int after_loads = 0;
};

TEST(LoadHexFile, AFileWithOnlyItsEndRecordGivesAnEmptyNamedImage) {
  TTargetEnvironment env;
  CountingChip chip(env);
  // An old block that the load has to clear, as the file brings no data to replace it.
  chip.ProgramBlocks = {{0, {1}}};
  const std::string folder = jx::test::MakeTempDir("loadhex");
  {
    std::ofstream out(folder + "/fw.hex");
    // The end record is the only record, so nothing is stored. The part name comes from the
    // comment line behind it.
    out << ":00000001FF\r\n;PIC18F452\r\n";
  }
  std::string chip_name, err;
  chip.LoadHexFile(folder + "/fw.hex", chip_name, err);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(chip.ProgramBlocks.empty());
  EXPECT_EQ(chip.ImageName, "fw.hex");
  EXPECT_EQ(chip_name, "PIC18F452");
  EXPECT_EQ(chip.after_loads, 1);
  // The second load stops at opening the file, so the message holds the path and the system's
  // reason.
  chip.LoadHexFile(folder + "/missing.hex", chip_name, err);
  EXPECT_EQ(err, "Could not open file: " + folder + "/missing.hex: No such file or directory");
}

// Family objects of real parts, with no link.
class FamilyTest : public ::testing::Test {
 protected:
  // The device file has to be named before a test asks the factory for a part.
  FamilyTest() { factory.Database.SetDeviceFileName(std::string(JX_STAGE_DIR) + "/utils/devices.dat"); }
  // An unknown part throws, which fails the test with the part's name instead of going on with a
  // null pointer.
  TFPIC& Part(const std::string& name) {
    TFPIC* target = factory.TargetByName(name);
    if (target == nullptr) throw std::runtime_error("no part " + name);
    return *target;
  }
  TGetPic factory;
};

TEST_F(FamilyTest, TwelveBitConfigurationMovesToThePartsLocation) {
  TFPIC& chip = Part("PIC10F200");
  // The file holds the word at 0x1FFE, but the record is kept at 0x3FE, the place this part uses.
  chip.StoreFileRecord(memdata{0x1FFE, {0xEB, 0x0F}, 0}, nullptr);
  // This record and the one of type 1 below must show up in neither list; only the type 0 record
  // at 0x10 becomes program data.
  chip.StoreFileRecord(memdata{0x1000, {1, 2}, 0}, nullptr);
  chip.StoreFileRecord(memdata{0x0010, {1, 2}, 0}, nullptr);
  chip.StoreFileRecord(memdata{0x0020, {1, 2}, 1}, nullptr);
  ASSERT_EQ(chip.FileConfigRecords.size(), 1u);
  EXPECT_EQ(chip.FileConfigRecords[0].Address, 0x3FE);
  EXPECT_EQ(Shape(chip.ProgramBlocks), (Blocks{{0x10, 2}}));
}

TEST_F(FamilyTest, FourteenBitRecordsSortIntoProgramConfigurationAndEEPROM) {
  auto& chip = dynamic_cast<TFPIC16&>(Part("PIC16F877A"));
  // The file gives each EEPROM byte a word of its own, so four file bytes from 0x4200 become the
  // two bytes 0x11 and 0x22 at EEPROM address 0.
  chip.StoreFileRecord(memdata{0x4200, {0x11, 0x00, 0x22, 0x00}, 0}, nullptr);
  chip.StoreFileRecord(memdata{0x4000, {1, 0, 2, 0}, 0}, nullptr);
  // A record that runs into the configuration word leaves it to the configuration.
  chip.StoreFileRecord(memdata{0x400C, {0xAA, 0x3F, 0x3A, 0x3F}, 0}, nullptr);
  ASSERT_EQ(chip.EEPROMBlocks.size(), 1u);
  EXPECT_EQ(chip.EEPROMBlocks[0].Address, 0);
  EXPECT_EQ(chip.EEPROMBlocks[0].Data, (Bytes{0x11, 0x22}));
  EXPECT_EQ(Shape(chip.ProgramBlocks), (Blocks{{0x4000, 4}, {0x400C, 2}}));
  ASSERT_EQ(chip.FileConfigRecords.size(), 1u);
  EXPECT_EQ(chip.FileConfigRecords[0].Address, 0x400E);
  // The way back to the file: EEPROM address 3 becomes 0x4200 + 2 * 3 = 0x4206, and the byte gets
  // a zero high byte.
  const memdata hex = chip.EEPROMBlockToHex(memdata{3, {0x5A}, 0});
  EXPECT_EQ(hex.Address, 0x4206);
  EXPECT_EQ(hex.Data, (Bytes{0x5A, 0x00}));
  // Program and configuration addresses count words on the device and bytes in the file, so they
  // are halved or doubled. 0x4200 is outside that rule and comes back unchanged.
  EXPECT_EQ(chip.FileToDeviceAddress(0x400E), 0x2007);
  EXPECT_EQ(chip.DeviceToFileAddress(0x2007), 0x400E);
  EXPECT_EQ(chip.DeviceToFileAddress(0x4200), 0x4200);
  // 0x4100 lies between the memories. The next record starts inside the EEPROM range but ends at
  // 0x4402, past its end at 0x4400; the one after it ends exactly there and fits.
  EXPECT_THROW(chip.CheckFileRecord(memdata{0x4100, {1, 2}, 0}), EICDException);
  EXPECT_THROW(chip.CheckFileRecord(memdata{0x43FE, {1, 2, 3, 4}, 0}), EICDException);
  EXPECT_NO_THROW(chip.CheckFileRecord(memdata{0x43FC, {1, 2, 3, 4}, 0}));
}

// A file address is an unsigned 32-bit number; the refusal of data the part has no memory for
// names it as the file gives it (it was shown sign-extended to 64 bits).
TEST_F(FamilyTest, DataAtTheTopOfTheFileAddressesIsNamedAsTheFileGivesIt) {
  for (const char* part : {"PIC18F452", "PIC16F877A", "PIC12F508", "DSPIC30F2010"}) {
    SCOPED_TRACE(part);
    TFPIC& chip = Part(part);
    try {
      // The address is stored in a signed field, where this value is negative; the check has to
      // turn it back into the unsigned number.
      chip.CheckFileRecord(memdata{static_cast<int32_t>(0xFFFFFFF0u), {1, 2, 3, 4}, 0});
      ADD_FAILURE() << "accepted";
    } catch (const EICDException& e) {
      EXPECT_EQ(e.Message(), std::string("The file holds data at 0xFFFFFFF0, outside the memories of ") + part);
    }
  }
}

TEST_F(FamilyTest, PendingROMChangeOfAFourteenBitPartTakesAWordAddress) {
  TFPIC& chip = Part("PIC16F877A");
  // Each block holds 60 bytes, which are 30 words, so the second starts at word address 30.
  chip.ProgramBlocks = {{0, Bytes(60, 0)}, {30, Bytes(60, 0)}};
  const uint8_t patch[] = {0xA1, 0xA2};
  // Word 3 is byte 6 of the first block. Word 40 below is byte 80, which is offset 20 in the block
  // that starts at byte 60.
  chip.SetPendingROMChange(3, 2, patch);
  chip.MergePendingROMChange();
  EXPECT_EQ(chip.ProgramBlocks[0].Data[6], 0xA1);
  EXPECT_EQ(chip.ProgramBlocks[0].Data[7], 0xA2);
  chip.SetPendingROMChange(40, 2, patch);
  chip.MergePendingROMChange();
  EXPECT_EQ(chip.ProgramBlocks[1].Data[20], 0xA1);
  EXPECT_EQ(chip.ProgramBlocks[1].Data[21], 0xA2);
}

TEST_F(FamilyTest, DebugBitOfTheConfigurationWord) {
  struct Case {
    const char* part;
    uint16_t word;
    bool debug;
  };
  // A cleared bit means debugging is enabled, and its place depends on the part: 0x377F clears bit
  // 11, which counts for the PIC16F877A, while the PIC16F917 looks at bit 12, cleared in 0x2F7F.
  for (const Case& c : {Case{"PIC16F877A", 0x3F7F, false}, Case{"PIC16F877A", 0x377F, true},
                        Case{"PIC16F917", 0x377F, false}, Case{"PIC16F917", 0x2F7F, true}}) {
    SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.word));
    TFPIC& chip = Part(c.part);
    chip.ConfigBlock.Data = {static_cast<uint8_t>(c.word), static_cast<uint8_t>(c.word >> 8)};
    EXPECT_EQ(chip.CanDebugWithConfig(), c.debug);
  }
  TFPIC& chip = Part("PIC16F877A");
  chip.ConfigBlock.Data = {0x7F, 0x37};
  // Sets bit 11 again and leaves the other bits alone, so 0x377F becomes 0x3F7F.
  chip.DisableDebugFuse();
  EXPECT_EQ(chip.ConfigBlock.Data, (Bytes{0x7F, 0x3F}));
  chip.ConfigBlock.Data = {0x7A, 0x0F};
  chip.MaskConfigBits();
  EXPECT_EQ(chip.ConfigBlock.Data, (Bytes{0x7A, 0x1F})) << "the unimplemented bits read as 1";
  // Half a configuration word is not enough to judge, so the answer is no.
  chip.ConfigBlock.Data = {0x7F};
  EXPECT_FALSE(chip.CanDebugWithConfig());
}

TEST_F(FamilyTest, Pic18RecordsSortByTheMemoryMap) {
  auto& chip = dynamic_cast<TFPIC18&>(Part("PIC18F452"));
  // PIC18 files hold the data EEPROM from 0xF00000 on, and the blocks keep the offset from there.
  // 0xF000FF is the last of the 256 bytes, so the record at 0xF00100 is dropped.
  chip.StoreFileRecord(memdata{0xF00010, {1, 2, 3, 4}, 0}, nullptr);
  chip.StoreFileRecord(memdata{0xF000FF, {5}, 0}, nullptr);
  chip.StoreFileRecord(memdata{0xF00100, {6}, 0}, nullptr);
  chip.StoreFileRecord(memdata{0x300000, {0, 0x22}, 0}, nullptr);
  // This address lies far above the program code but is still kept in the program list, not with
  // the configuration.
  chip.StoreFileRecord(memdata{0x200000, {1, 2}, 0}, nullptr);
  EXPECT_EQ(Shape(chip.EEPROMBlocks), (Blocks{{0x10, 4}, {0xFF, 1}})) << "nothing lies past the data EEPROM";
  EXPECT_EQ(Shape(chip.ProgramBlocks), (Blocks{{0x200000, 2}}));
  EXPECT_EQ(chip.FileConfigRecords.size(), 1u);
  EXPECT_EQ(chip.EEPROMBlockToHex(memdata{0x10, {9}, 0}).Address, 0xF00010);
  chip.ConfigBlock.Data = Bytes(14, 0xFF);
  EXPECT_FALSE(chip.CanDebugWithConfig());
  // Only bit 7 of byte 6 is cleared. That alone turns debugging on, and DisableDebugFuse must
  // restore the byte to 0xFF.
  chip.ConfigBlock.Data[6] = 0x7F;
  EXPECT_TRUE(chip.CanDebugWithConfig());
  chip.DisableDebugFuse();
  EXPECT_EQ(chip.ConfigBlock.Data[6], 0xFF);
  EXPECT_EQ(chip.AccessIndex(), 14) << "PIC18FXXX2/8 erase and program";
  // The index depends on the mode as well as on the part, so the same chip now gives another
  // value.
  chip.ProgramMode = 0;
  EXPECT_EQ(chip.AccessIndex(), 7);
}

TEST_F(FamilyTest, BlankImagesAreErasedMemoryOfThePartsSize) {
  TFPIC& pic14 = Part("PIC16F877A");
  pic14.MakeBlankImage();
  EXPECT_EQ(pic14.ImageName, "Blank");
  // There are 8192 program words of two bytes each. An erased 14-bit word is 0x3FFF, so the high
  // byte checked below is 0x3F and not 0xFF.
  EXPECT_EQ(pic14.ProgramImageSize(), 2 * 8192);
  EXPECT_EQ(pic14.EEPROMImageSize(), 256);
  EXPECT_EQ(pic14.ProgramBlocks[0].Data[1], 0x3F);
  EXPECT_TRUE(pic14.ConfigBlock.Data.empty());
  // Making a blank EEPROM image also removes the program blocks made just before.
  pic14.MakeBlankEEPROMImage();
  EXPECT_EQ(pic14.ImageName, "Blank EEPROM");
  EXPECT_EQ(pic14.ProgramImageSize(), 0);
  TFPIC& pic18 = Part("PIC18F452");
  // With the program memory alone selected, the blank image must hold the part's full 32768 bytes
  // and no EEPROM data.
  pic18.MemoryFlags = kMemProgram;
  pic18.MakeBlankProgramImage();
  EXPECT_EQ(pic18.ProgramImageSize(), 32768);
  EXPECT_EQ(pic18.EEPROMImageSize(), 0);
}

}  // namespace
}  // namespace jx::dbg
