// The MC writers against the simulated MC unit on the fake clock: a download leaves the target's
// memories equal to a HEX file that gpasm built (checked with srec_cmp), the firmware writer puts
// the switch code last and ends with the start word, and the record sorting of both images.
#include "debuglib/mc/mc_writers.h"

#include <fstream>

#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/protocol/fake_transport.h"
#include "debuglib/sim/sim_mc_unit.h"
#include "debuglib/sim/sim_peer.h"

namespace jx::dbg {
namespace {

struct McWriterFixture {
  McWriterFixture() {
    transport.SetPeer(&peer);
    holder.CommDevice = &transport;
    env.Commands = &commands;
  }
  jx::FakeClock clock{0};
  FakeTransport transport{clock};
  sim::SimMcUnit unit;
  sim::SimPeer peer{unit, clock};
  TCommHolder holder{clock};
  TPacketLink link{holder};
  TIcdCommands commands{link};
  TMcLink mc{holder};
  TTargetEnvironment env;
  std::string dir = jx::test::MakeTempDir("jx_mc_writers");
};

std::string WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A 14-bit program with two code runs and a gap, data EEPROM, ID locations and a configuration
// word.
constexpr const char* kProgram = R"(
    processor 16f877a
    __config 0x3F72
    __idlocs 0x1234
    org 0
    movlw 0x12
    movwf 0x20
    goto 0x40
    org 0x40
    incf 0x20, f
    decfsz 0x21, f
    goto 0x40
    retlw 0xA5
    org 0x48
    retlw 0x5A
    org 0x2100
    de 0x01, 0x02, 0x03, 0x55
    end
)";

TEST(McWriters, ADownloadLeavesTheTargetEqualToTheHexFile) {
  if (!jx::test::ToolOnPath("gpasm") || !jx::test::ToolOnPath("srec_cmp")) JX_MISSING_TOOL() << "gputils or srecord missing";
  McWriterFixture f;
  std::string error;
  const std::string hex = jx::test::AssembleWithGpasm("p16f877a", kProgram, f.dir, &error);
  ASSERT_FALSE(hex.empty()) << error;
  std::vector<int> percents;
  TDbgProgressCallback progress = [&](int percent, uint8_t, const std::string& caption) {
    percents.push_back(percent);
    EXPECT_EQ(caption.rfind("Write Data: ", 0), 0u) << caption;
    return true;
  };
  uint8_t option = 1;
  ASSERT_TRUE(McDownload(f.mc, f.env, hex, option, progress, error)) << error;
  EXPECT_EQ(option, 0);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(f.unit.TargetEeprom[3], 0x55);
  // The program stream was closed at the end.
  EXPECT_EQ(f.unit.Words().back(), 0x7001);
  // What the unit holds equals the file without the ID locations and the configuration word,
  // which the reload stream cannot address.
  const std::string written = WriteFile(f.dir + "/written.hex", f.unit.WrittenHex(true));
  const jx::test::ToolRun cmp = jx::test::RunTool(
      {"srec_cmp", hex, "-intel", "-exclude", "0x4000", "0x4010", written, "-intel"}, f.dir + "/cmp.log");
  EXPECT_TRUE(cmp.ok) << cmp.output;
}

TEST(McWriters, RecordsLandInTheirLists) {
  McWriterFixture f;
  // Records at word 0x0010, at the configuration word, at data EEPROM word 0x2108, and a record
  // that runs over the configuration word.
  const std::string hex = WriteFile(f.dir + "/r.hex",
                                    ":0400200001000200D9\n"
                                    ":02400E00723FFF\n"
                                    ":02421000C300E9\n"
                                    ":06400A00111122223333E4\n"
                                    ":00000001FF\n");
  TFMCTARGET target(f.env, f.mc);
  std::string chip, error;
  target.LoadHexFile(hex, chip, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(target.ProgramBlocks.size(), 1u);
  EXPECT_EQ(target.ProgramBlocks[0].Address, 0x10);
  ASSERT_EQ(target.EEPROMBlocks.size(), 1u);
  EXPECT_EQ(target.EEPROMBlocks[0].Address, 0x08);
  EXPECT_EQ(target.EEPROMBlocks[0].Data, (Bytes{0xC3, 0x00}));
  TFMCICD firmware(f.env, f.mc);
  firmware.LoadHexFile(hex, chip, error);
  ASSERT_EQ(error, "");
  // The unit's image keeps words 0x2005 and 0x2006 (its own ID area) but drops 0x2007.
  ASSERT_EQ(firmware.ProgramBlocks.size(), 2u);
  EXPECT_EQ(firmware.ProgramBlocks[1].Address, 0x2005);
  EXPECT_EQ(firmware.ProgramBlocks[1].Data, (Bytes{0x11, 0x11, 0x22, 0x22}));
  ASSERT_EQ(firmware.EEPROMBlocks.size(), 1u);
  EXPECT_EQ(firmware.EEPROMBlocks[0].Address, 0x2108);
}

TEST(McWriters, WordBlocksAreRepackedByWords) {
  // Two runs of 8 words with a gap of 8 words between them stay apart; a run of 40 words is cut
  // at 32 words with the second part at its own word address.
  TBlockList list = {{0, Bytes(16, 1)}, {16, Bytes(16, 2)}, {32, Bytes(80, 3)}};
  RepackWordBlocks(list, 64);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].Address, 0);
  EXPECT_EQ(list[1].Address, 16);
  EXPECT_EQ(list[2].Address, 32);
  EXPECT_EQ(list[2].Data.size(), 64u);
  EXPECT_EQ(list[3].Address, 64);
  EXPECT_EQ(list[3].Data.size(), 16u);
  // Adjacent runs are joined; a break address starts a block of its own.
  TBlockList joined = {{0, Bytes(16, 1)}, {8, Bytes(16, 2)}};
  RepackWordBlocks(joined, 64, {12});
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(joined[0].Data.size(), 24u);
  EXPECT_EQ(joined[1].Address, 12);
}

std::string FirmwareHex(bool with_switch_code) {
  std::string text;
  if (with_switch_code) text += "; SWITCH_CODE_START = 0x1F00\n; SWITCH_CODE_LENGTH = 0x100\n";
  // Words 0x0000-0x0007, the switch code at 0x1F00-0x1F07 and 0x2000 (inclusive end), then
  // words 0x0100-0x0103.
  text +=
      ":1000000001000200030004000500060007000800CC\n"
      ":020000040000FA\n"
      ":103E000011112222333344045505660677078808CA\n"
      ":0240000099091C\n"
      ":08020000AA00BB00CC00DD00E8\n"
      ":00000001FF\n";
  return text;
}

TEST(McWriters, TheFirmwareGoesToTheUnitWithItsSwitchCodeLast) {
  McWriterFixture f;
  const std::string hex = WriteFile(f.dir + "/fw.hex", FirmwareHex(true));
  TFMCICD firmware(f.env, f.mc);
  std::string chip, error;
  firmware.LoadHexFile(hex, chip, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(firmware.SwitchCodeStart, 0x1F00);
  EXPECT_EQ(firmware.SwitchCodeLength, 0x100);
  std::vector<int> percents;
  TDbgProgressCallback progress = [&](int percent, uint8_t cancel, const std::string& caption) {
    // The first call comes before any word is sent.
    if (percents.empty()) {
      EXPECT_TRUE(f.unit.UnitWriteOrder.empty());
    }
    percents.push_back(percent);
    EXPECT_EQ(caption, "Update Firmware");
    EXPECT_EQ(cancel, 1);
    return true;
  };
  firmware.RepackBlocks(64);  // the flow of the firmware export: nothing for word images
  const int64_t start = f.clock.NowMs();
  firmware.Program(progress, true, true, true);
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
  const std::vector<uint32_t> order = f.unit.UnitWriteOrder;
  ASSERT_EQ(order.size(), 8u + 4u + 8u + 1u);
  EXPECT_EQ(order[0], 0x0000u);
  EXPECT_EQ(order[8], 0x0100u);
  EXPECT_EQ(order[12], 0x1F00u);
  EXPECT_EQ(order.back(), 0x2000u);
  EXPECT_EQ(f.unit.UnitMemory[0x1F07], 0x0888);
  EXPECT_EQ(f.unit.UnitMemory[0x0103], 0x00DD);
  // The start word goes out once, without an echo check, between two pauses of a second.
  EXPECT_EQ(f.transport.Writes().back(), TMcLink::Frame(0x6308));
  EXPECT_GE(f.clock.NowMs() - start, 2000);
}

TEST(McWriters, AFirmwareWithoutSwitchCodeIsRefused) {
  McWriterFixture f;
  const std::string hex = WriteFile(f.dir + "/fw.hex", FirmwareHex(false));
  TFMCICD firmware(f.env, f.mc);
  std::string chip, error;
  firmware.LoadHexFile(hex, chip, error);
  try {
    firmware.Program(nullptr, true, true, true);
    FAIL();
  } catch (const EICDException& e) {
    EXPECT_STREQ(e.what(), "The firmware file declares no switch code");
  }
  EXPECT_TRUE(f.unit.Words().empty());
}

TEST(McWriters, CancelStopsTheWrite) {
  McWriterFixture f;
  const std::string hex = WriteFile(f.dir + "/fw.hex", FirmwareHex(true));
  TFMCICD firmware(f.env, f.mc);
  std::string chip, error;
  firmware.LoadHexFile(hex, chip, error);
  int calls = 0;
  try {
    firmware.Program([&](int, uint8_t, const std::string&) { return ++calls < 2; }, true, true, true);
    FAIL();
  } catch (const EICDMemoryWriteFailed& e) {
    EXPECT_STREQ(e.what(), "Canceled by the user");
  }
  EXPECT_EQ(f.unit.UnitWriteOrder.size(), 8u);
}

TEST(McWriters, DownloadFailures) {
  McWriterFixture f;
  uint8_t option = 7;
  std::string error;
  EXPECT_FALSE(McDownload(f.mc, f.env, f.dir + "/missing.hex", option, nullptr, error));
  EXPECT_EQ(error, "Could not open file: " + f.dir + "/missing.hex: No such file or directory");
  EXPECT_EQ(option, 7);
  const std::string hex = WriteFile(f.dir + "/p.hex", ":0400200001000200D9\n:00000001FF\n");
  f.unit.Faults().mute = true;
  EXPECT_FALSE(McDownload(f.mc, f.env, hex, option, nullptr, error));
  EXPECT_EQ(error, "Cannot start target reload: The ICD did not respond to a MC command 7005");
  EXPECT_EQ(option, 0);
}

}  // namespace
}  // namespace jx::dbg
