// Firmware update and unit service through the library's frame: the unit's firmware memory
// equals the firmware file afterwards (an MC unit's switch code written last), the loader road of
// an MC unit without an endless repeat, the self-tests, the revision, the target supply, and the
// oscillator calibration's refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "debuglib/exports/part_library_fixture_test.h"
#include "debuglib/sim/sim_mc_unit.h"
#include "debuglib/targets/unit_firmware.h"

namespace jx::dbg {
namespace {

using test::PartLibrary;

// Firmware of a unit built on a 14-bit core: words 0-7 and 0x100-0x103 (byte addresses twice the
// word addresses), with a configuration word that stays out of the unit's memory.
constexpr const char* kUnitFirmware =
    ":1000000001000200030004000500060007000800CC\n"
    ":08020000AA00BB00CC00DD00E8\n"
    ":02400E00723FFF\n"
    ":00000001FF\n";

// Firmware for a unit of the MC family, with its switch code at 0x1F00-0x1FFF.
constexpr const char* kMcFirmware =
    "; SWITCH_CODE_START = 0x1F00\n"
    "; SWITCH_CODE_LENGTH = 0x100\n"
    ":1000000001000200030004000500060007000800CC\n"
    ":020000040000FA\n"
    ":103E000011112222333344045505660677078808CA\n"
    ":08020000AA00BB00CC00DD00E8\n"
    ":00000001FF\n";

bool Update(PartLibrary& f, const std::string& file, std::string& error,
            const TDbgProgressCallbackFn& progress = nullptr) {
  return f.Call(rules::kUpdateFirmware, error,
                [&](std::string& e) { return f.library->UpdateFirmware(file, progress, e); });
}

void ExpectUnitRom(sim::SimUnit& unit, uint32_t byte, const Bytes& bytes) {
  EXPECT_EQ(sim::SimMemory::Read(unit.Memory().unit_rom, byte, bytes.size()), bytes) << byte;
}

TEST(FirmwareUpdate, AnIcdRunningItsFirmwareTakesTheFileWordForWord) {
  PartLibrary f("");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  std::vector<int> percents;
  const auto progress = [&](int percent, uint8_t, const std::string& caption) {
    EXPECT_EQ(caption, "Update Firmware");
    percents.push_back(percent);
    return true;
  };
  ASSERT_TRUE(Update(f, f.Write("firmware.hex", kUnitFirmware), error, progress)) << error;
  ExpectUnitRom(*f.unit, 0x0000, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0});
  ExpectUnitRom(*f.unit, 0x0200, {0xAA, 0, 0xBB, 0, 0xCC, 0, 0xDD, 0});
  ExpectUnitRom(*f.unit, 0x400E, {0xFF, 0xFF});
  // The unit runs its new firmware and the link is confirmed.
  EXPECT_EQ(f.unit->Mode(), sim::UnitMode::IcdFirmware);
  ASSERT_FALSE(percents.empty());
  for (size_t i = 1; i < percents.size(); ++i) EXPECT_GE(percents[i], percents[i - 1]);
  EXPECT_EQ(percents.back(), 100);
}

TEST(FirmwareUpdate, AnIcdStartedFromItsLoaderIsResetIntoItAndVerified) {
  sim::SimConfig config;
  config.mode = sim::UnitMode::IcdBootloader;
  config.unit_rom_unit = 1;
  PartLibrary f("", config);
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  // The last line names a PIC18 part in lower case: the unit is built on a 16-bit core.
  const std::string text = std::string(":1000000001000200030004000500060007000800CC\n:00000001FF\n") + ";pic18f452";
  ASSERT_TRUE(Update(f, f.Write("firmware.hex", text), error)) << error;
  ExpectUnitRom(*f.unit, 0, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0});
  auto* writer = dynamic_cast<TFTAVICD*>(f.Pics().FirmwareWriterObject.get());
  ASSERT_NE(writer, nullptr);
  EXPECT_TRUE(writer->Pic18Layout);
  ASSERT_FALSE(f.unit->UnitRomErases().empty());
  EXPECT_EQ(f.unit->Mode(), sim::UnitMode::IcdFirmware);
  // The loader owns the revision of a unit it started.
  const size_t before = f.unit->Commands().size();
  ASSERT_TRUE(f.Call(rules::kWriteRevision, error, [&](std::string& e) { return f.library->WriteRevision(0x42, e); }));
  for (size_t i = before; i < f.unit->Commands().size(); ++i) EXPECT_NE(f.unit->Commands()[i], 0x17);
}

struct McLibrary {
  McLibrary() : peer(mc, f.clock) {
    f.driver.Devices[0].Peer = &peer;
    std::string error;
    EXPECT_FALSE(f.Establish(error));
    EXPECT_EQ(f.library->UnitKind(), ikNoAnswer);
  }
  PartLibrary f{""};
  sim::SimMcUnit mc;
  sim::SimPeer peer;
};

// A file that leaves nothing to write fails with that text and the unit keeps its firmware (the
// update reported success without writing a word).
TEST(FirmwareUpdate, AFileWithNothingToWriteIsRefused) {
  PartLibrary f("");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  ASSERT_TRUE(Update(f, f.Write("firmware.hex", kUnitFirmware), error)) << error;
  struct Case {
    const char* what;
    const char* text;
  } cases[] = {
      {"an empty file", ""},
      {"only the end record", ":00000001FF\n"},
      {"only a configuration word, which stays out of the unit", ":02400E00723FFF\n:00000001FF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = f.Write("nothing.hex", c.text);
    EXPECT_FALSE(Update(f, file, error));
    EXPECT_EQ(error, "There is no data to write in " + file);
    ExpectUnitRom(*f.unit, 0x0000, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0});
    EXPECT_FALSE(f.library->Busy());
  }
}

TEST(FirmwareUpdate, AnMcUnitGetsItsMemoryEqualToTheFileWithTheSwitchCodeLast) {
  McLibrary m;
  std::string error;
  ASSERT_TRUE(Update(m.f, m.f.Write("firmware.hex", kMcFirmware), error)) << error;
  const std::vector<uint32_t>& order = m.mc.UnitWriteOrder;
  ASSERT_EQ(order.size(), 20u);
  for (size_t i = 0; i < 12; ++i) EXPECT_LT(order[i], 0x1F00u) << i;
  for (size_t i = 12; i < 20; ++i) EXPECT_EQ(order[i], 0x1F00u + (i - 12)) << i;
  EXPECT_EQ(m.mc.UnitMemory[0x0003], 0x0004);
  EXPECT_EQ(m.mc.UnitMemory[0x0103], 0x00DD);
  EXPECT_EQ(m.mc.UnitMemory[0x1F07], 0x0888);
  // A file without its switch code writes nothing and says so.
  const size_t written = order.size();
  EXPECT_FALSE(Update(m.f, m.f.Write("plain.hex", ":020000000100FD\n:00000001FF\n"), error));
  EXPECT_EQ(error, "The firmware file declares no switch code");
  EXPECT_EQ(m.mc.UnitWriteOrder.size(), written);
}

TEST(FirmwareUpdate, AnMcUnitTakesTheLoaderOnceAndNoMore) {
  McLibrary m;
  // The loader in the host program's folder, found whatever its letter case.
  m.f.Write("BooLoad.HEX", kMcFirmware);
  // Firmware for the packet protocol (it names its part): it needs the loader first.
  const std::string firmware = m.f.Write("icd.hex", std::string(kMcFirmware) + ";PIC16F877A\n");
  std::string error;
  EXPECT_FALSE(Update(m.f, firmware, error));
  // The loader went in; the unit still answers as an MC unit, so the firmware is not written
  // again and again.
  EXPECT_EQ(error, "The ICD did not start the firmware loader");
  EXPECT_EQ(m.mc.UnitWriteOrder.size(), 20u);
  EXPECT_FALSE(m.f.library->Busy());
  // A loader file named so goes in directly, whatever its last line says.
  m.mc.UnitWriteOrder.clear();
  const std::string loader = m.f.Write("BOOLOAD.HEX", std::string(kMcFirmware) + ";PIC16F877A\n");
  ASSERT_TRUE(Update(m.f, loader, error)) << error;
  EXPECT_EQ(m.mc.UnitWriteOrder.size(), 20u);
}

TEST(UnitService, SelfTestsRevisionSupplyAndLoaderStart) {
  PartLibrary f("");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  ASSERT_TRUE(f.Call(rules::kTestIcd, error, [&](std::string& e) { return f.library->TestIcd(e); })) << error;
  std::string result;
  ASSERT_TRUE(f.Call(rules::kTestIcd1, error, [&](std::string& e) { return f.library->TestIcd1(result, e); }));
  EXPECT_EQ(result, "TAV 2.15");
  f.unit->Config().link_test_fails_at = f.unit->BaudRate();
  EXPECT_FALSE(f.Call(rules::kTestIcd, error, [&](std::string& e) { return f.library->TestIcd(e); }));
  EXPECT_EQ(error.rfind("ICD test failed: RS232 link", 0), 0u) << error;
  f.unit->Config().link_test_fails_at = 0;

  ASSERT_TRUE(f.Call(rules::kWriteRevision, error, [&](std::string& e) { return f.library->WriteRevision(0x63, e); }))
      << error;
  EXPECT_EQ(f.unit->Memory().unit_data[0], 0x63);

  f.unit->Config().signal_states[3] = 191;
  double volts = 0;
  ASSERT_TRUE(f.Call(rules::kReadVdd, error, [&](std::string& e) { return f.library->ReadVdd(0, volts, e); }));
  EXPECT_NEAR(volts, 5.003245, 1e-9);

  ASSERT_TRUE(f.Call(rules::kStartBootloader, error, [&](std::string& e) { return f.library->StartBootloader(e); }))
      << error;
  EXPECT_EQ(f.unit->Mode(), sim::UnitMode::NeedsReload);
}

TEST(UnitService, TheProductionProgrammersSupply) {
  sim::SimConfig config;
  config.mode = sim::UnitMode::KorvoBootloader;
  config.korvo_vdd = 330;
  PartLibrary f("", config);
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  double volts = 0;
  ASSERT_TRUE(f.Call(rules::kReadVdd, error, [&](std::string& e) { return f.library->ReadVdd(0, volts, e); })) << error;
  EXPECT_DOUBLE_EQ(volts, 3.30);
}

TEST(UnitService, APartWithoutTheDebuggerIsCalibratedWithTheSuitesCalibrationProgram) {
  if (!sim::GpsimSession::Available()) GTEST_SKIP() << "gpsim missing";
  // A PIC12F675 whose program runs in gpsim; the unit times the calibration program's signal at
  // the clock its oscillator runs at with the calibration register's value (4 MHz at 0x9C).
  PartLibrary f("PIC12F675", {}, true);
  // The host is a program of the install tree: the calibration program is in its utils folder.
  f.library->AppInfo().ExeName = std::string(JX_STAGE_DIR) + "/vilmo/vilmo";
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  uint16_t value = 0;
  double mhz = 0;
  ASSERT_TRUE(f.Call(rules::kCalibrateTarget, error,
                     [&](std::string& e) { return f.library->CalibrateTarget(value, mhz, 0, e); }))
      << error;
  EXPECT_EQ(value, 0x349C);  // RETLW 0x9C
  EXPECT_DOUBLE_EQ(mhz, 4.0);
  // The calibration program was programmed from its start, and the value is the part's last
  // program word now.
  bool programmed = false;
  for (const sim::ProgrammingAccess& access : f.unit->ProgrammingLog())
    programmed = programmed || (access.command == 0x42 && access.address == 0 && access.accepted);
  EXPECT_TRUE(programmed);
  EXPECT_EQ(f.target->ReadProgram(0x3FF, 2), (sim::Bytes{0x9C, 0x34}));
  EXPECT_EQ(f.unit->Gpsim()->ReadRegister(0x90) & 0xFC, 0x9C);  // the value the bisection ended on
  // A missing calibration program is named.
  f.library->AppInfo().ExeName = f.dir + "/host";
  EXPECT_FALSE(f.Call(rules::kCalibrateTarget, error,
                      [&](std::string& e) { return f.library->CalibrateTarget(value, mhz, 0, e); }));
  EXPECT_EQ(error.rfind("Could not find the calibration program ", 0), 0u) << error;
  EXPECT_NE(error.find("tavdbgpic12f629_675-calib.hex"), std::string::npos) << error;
}

TEST(UnitService, CalibrationRefusals) {
  uint16_t value = 0;
  double mhz = 0;
  std::string error;
  {
    PartLibrary f("PIC16F84A");
    ASSERT_TRUE(f.Establish(error)) << error;
    // No calibration program exists for this part.
    EXPECT_FALSE(f.Call(rules::kCalibrateTarget, error,
                        [&](std::string& e) { return f.library->CalibrateTarget(value, mhz, 0, e); }));
    EXPECT_EQ(error, "Invalid file format. This format is not supported.");
  }
  {
    PartLibrary f("");
    ASSERT_TRUE(f.Establish(error));
    EXPECT_FALSE(f.Call(rules::kCalibrateTarget, error,
                        [&](std::string& e) { return f.library->CalibrateTarget(value, mhz, 1, e); }));
    EXPECT_EQ(error, "Could not detect target");
  }
}

}  // namespace
}  // namespace jx::dbg
