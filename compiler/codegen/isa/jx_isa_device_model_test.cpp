// The ROM image of a PIC18F452 from the staged device database, checked against gpasm.
#include "compiler/codegen/isa/jx_isa_device_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/isa/pic18_opcodes.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/codegen/isa/isa_tool_runner.h"
#include "compiler/codegen/isa/jx_rom_output.h"
#include "compiler/codegen/isa/jx_rom_output_testing.h"

namespace jx::codegen {
namespace {

const std::string kDevicesDat = std::string(JX_STAGE_DIR) + "/utils/devices.dat";

// One set of fuse settings in both notations. The two lists need not match one to one: PROTECT on
// our side is paired with CP0 to CP3 on gpasm's.
struct FuseCase {
  const char* fuses;   // #FUSES list
  const char* config;  // the same settings for gpasm's CONFIG directive
};

// Builds a one-instruction image for each fuse list, assembles the equivalent CONFIG source with
// gpasm, and compares the configuration bytes of the two HEX files.
TEST(DeviceModelImage, ConfigurationBytesAgreeWithGpasm) {
  ASSERT_TRUE(std::filesystem::exists(kDevicesDat)) << kDevicesDat << " is not built";
  if (!test::HaveTool("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  DeviceDb db(kDevicesDat);
  DeviceModel model(JxhTraits(), db);
  model.ResetDeviceState();
  ASSERT_TRUE(model.SelectDevice("PIC18F452"));
  const DeviceModelIsaDevice device(model);
  // The size is in words: 16384 words are 32768 bytes of program memory.
  EXPECT_EQ(device.GetRomSize(), 16384u);
  EXPECT_EQ(device.GetAccessBankSplit(), 0x7F);

  const FuseCase cases[] = {
      {"HS,NOWDT", "OSC=HS, WDT=OFF"},
      {"XT,PUT,BROWNOUT,BORV27,WDT,WDT32", "OSC=XT, PWRT=ON, BOR=ON, BORV=27, WDT=ON, WDTPS=32"},
      {"H4,NOOSCSEN,CCP2B3,NOSTVREN,NOLVP,NODEBUG",
       "OSC=HSPLL, OSCS=OFF, CCP2MUX=OFF, STVR=OFF, LVP=OFF, DEBUG=OFF"},
      {"RC_IO,PROTECT,CPB,CPD,WRT,WRTC,WRTB,WRTD,EBTR,EBTRB",
       "OSC=RCIO, CP0=ON, CP1=ON, CP2=ON, CP3=ON, CPB=ON, CPD=ON, WRT0=ON, WRT1=ON, WRT2=ON, "
       "WRT3=ON, WRTC=ON, WRTB=ON, WRTD=ON, EBTR0=ON, EBTR1=ON, EBTR2=ON, EBTR3=ON, EBTRB=ON"},
  };
  const std::string folder = jx::test::MakeTempDir("isa-devmodel");
  for (const FuseCase& c : cases) {
    RomImages images;
    // The page must be attached before the write, which would otherwise be dropped. Id 32 is NOP,
    // matching the `nop` at `org 0` in the gpasm source.
    images.AttachPage(0);
    MACHINE_RECORD nop;
    nop.InstrId = 32;
    images.WriteRomWord(nop, 0);
    RomOutput output;
    FuseState fuses;
    // The device's starting fuse state is set up first, and the case's list is then applied on top
    // of it.
    fuses.InitFusesForDevice(device, output.Runs());
    std::string list = c.fuses;
    IsaStatus status;
    fuses.ApplyFuses(list, device, status);
    ASSERT_TRUE(status.ok()) << c.fuses << status.tag;
    ASSERT_TRUE(output.BuildRomImage(images, device, fuses).ok());
    std::map<uint32_t, uint8_t> ours, theirs;
    std::string error;
    ASSERT_TRUE(test::HexToBytes(output.HexText(images, device, kHexInhx32, test::NoConstTables()), ours, &error));

    const std::string hex = test::AssembleP18f452(
        folder, "config", std::string("        CONFIG ") + c.config + "\n        org 0\n        nop\n        end\n",
        {}, &error);
    ASSERT_FALSE(hex.empty()) << error;
    ASSERT_TRUE(test::HexToBytes(test::ReadText(hex), theirs, &error)) << error;
    int compared = 0;
    for (const auto& [address, value] : theirs) {
      // Program bytes are skipped; configuration word 1 starts at 0x300000.
      if (address < 0x300000) continue;
      // Indexing the map inserts 0 for an address our file lacks, so an absent byte is compared as
      // 0.
      EXPECT_EQ(ours[address], value) << c.fuses << ": byte 0x" << std::hex << address;
      ++compared;
    }
    // The count keeps the loop from passing without having compared anything.
    EXPECT_EQ(compared, 11) << c.fuses;
  }
}

}  // namespace
}  // namespace jx::codegen
