// A scripted run of every command against the simulated unit; the communication log it writes
// must equal the golden file byte for byte. The golden was checked entry by entry by hand: the
// header and footer, the time stamps' form, each host and unit entry's title and fields as the
// log's decoding table gives them for its code (titles with or without their line end, the tab
// that closes a packet entry, the checksum complaint with the frame dump), the link's error
// lines, and every address, count and data byte against the commands issued below (an odd last
// byte of an ICD ROM write is not sent; a stack reply echoes address and count before the data).
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"
#include "debuglib/protocol/command_utils.h"
#include "debuglib/protocol/debug_log.h"
#include "debuglib/protocol/fake_transport.h"
#include "debuglib/protocol/icd_commands.h"
#include "debuglib/protocol/link_fixture_test.h"
#include "debuglib/sim/sim_peer.h"

namespace jx::dbg {
namespace {

using test::Block;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CommandSession, EveryCommandLogsAsTheGoldenFile) {
  jx::FakeClock clock(0);
  FakeTransport transport(clock);

  sim::SimConfig icd_config;
  icd_config.mode = sim::UnitMode::IcdBootloader;
  icd_config.core = sim::SimCore::Pic18;
  icd_config.target_output = {0x08, 0x02, 0x08, 0x41, 0x08, 0x01};
  sim::SimUnit icd(icd_config);
  sim::SimPeer icd_peer(icd, clock);
  transport.SetPeer(&icd_peer);

  TCommHolder holder(clock);
  holder.CommDevice = &transport;
  TDebugLog log(clock, [] { return std::string("2026-01-02 03:04:05"); });
  holder.Log = &log;
  TPacketLink link(holder);
  TIcdCommands cmd(link);
  const std::string path = jx::test::MakeTempDir("dbgsession") + "/icdVlog.txt";
  log.StartLog(path);

  // Connection: reset, probe (the ICD starts in its bootloader), identification.
  holder.ResetLink();
  ASSERT_EQ(link.ProbeFirmwareMode(), 0x90);
  EXPECT_EQ(cmd.CmdGetFirmwareVersion(), "2.15");
  cmd.CmdChangeBaudRate(115200, 1000);
  cmd.CmdTestRS232Link(1000);
  EXPECT_EQ(cmd.CmdSetSignalStates({0x00, 0xFF, 0x3F, 0x01, 0x02, 0x03}),
            (std::array<uint8_t, 5>{0x01, 0x02, 0x03, 0xC1, 0x00}));
  EXPECT_NEAR(ReadTargetVdd(cmd), 5.056, 0.001);
  cmd.CmdWriteICDData(Block(0x10, {0xAB, 0xCD}));
  EXPECT_EQ(cmd.CmdReadICDData(0x10, 2).Data, (Bytes{0xAB, 0xCD}));
  EXPECT_EQ(cmd.CmdGetTargetFamily(), 7);
  EXPECT_EQ(cmd.CmdGetMaxPacketSize(), 64);
  cmd.CmdToggleClockData();

  // Programming.
  cmd.CmdSetTargetAccess(1, 7);
  SelectProgrammingVoltage(cmd, 0x41, true);
  EraseByMemoryFlags(cmd, 0x07, false);
  cmd.CmdWriteTargetROM(Block(0x0100, {0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(cmd.CmdReadTargetROM(0x0100, 4).Data, (Bytes{0x12, 0x34, 0x56, 0x78}));
  cmd.CmdWriteTargetDataEEPROM(Block(0x0010, {0x01, 0x02}));
  EXPECT_EQ(cmd.CmdReadTargetDataEEPROM(0x0010, 2).Data, (Bytes{0x01, 0x02}));
  cmd.CmdProgrammingVoltageOff();

  // Debugging.
  cmd.CmdHoldReset();
  cmd.CmdReleaseReset();
  cmd.CmdResetIntoDebugger();
  cmd.CmdDebugWriteRAM(Block(0x0020, {0x55}));
  EXPECT_EQ(cmd.CmdDebugReadRAM(0x0020, 1).Data, (Bytes{0x55}));
  cmd.CmdDebugWriteDataEEPROM(Block(0x0004, {0x66}));
  EXPECT_EQ(cmd.CmdDebugReadDataEEPROM(0x0004, 1).Data, (Bytes{0x66}));
  cmd.CmdDebugWriteROM(Block(0x0200, {0xFF, 0xEF}));
  EXPECT_EQ(cmd.CmdDebugReadROM(0x0200, 2).Data, (Bytes{0xFF, 0xEF}));
  cmd.CmdDebugWriteStack(Block(0x0000, {0x34, 0x12, 0x00}));
  EXPECT_EQ(cmd.CmdDebugReadStack(0x0000, 3).Data, (Bytes{0x34, 0x12, 0x00}));
  EXPECT_EQ(cmd.CmdGetTargetSpeed(), 16);
  EXPECT_EQ(cmd.CmdSingleStep(), 2u);

  // A run with the user stream: the target pushes "A", asks for a byte, then halts.
  cmd.CmdContinue(0x0100, true);
  std::string pushed;
  bool halted = false;
  for (int pass = 0; pass < 10 && !halted; ++pass) {
    TAVPacket p;
    uint8_t first = 0;
    if (!link.WaitPacketOrStream(p, first, 100)) continue;
    if (first == kUserStream && p.Data[0] == 0x02) pushed += static_cast<char>(p.Data[2]);
    if (first == kUserStream && p.Data[0] == 0x01) link.SendRawByte('z');
    if (first != kUserStream) halted = p.Data[1] == 0xD0;
  }
  EXPECT_TRUE(halted);
  EXPECT_EQ(pushed, "A");
  EXPECT_EQ(icd.TargetInput(), (Bytes{'z'}));
  EXPECT_EQ(cmd.CmdCheckDebugger(), 0x0123u);
  EXPECT_EQ(cmd.CmdHaltTarget(), 0x0123u);

  // Faults on the way: a damaged reply, a lost reply, a refused packet, the wrong mode.
  icd.Faults().corrupt_replies = 1;
  EXPECT_EQ(cmd.CmdHaltTarget(), 0x0123u);
  icd.Faults().drop_replies = 1;
  EXPECT_EQ(cmd.CmdCheckDebugger(), 0x0123u);
  icd.Faults().nak_packets = 1;
  EXPECT_EQ(cmd.CmdSingleStep(), 0x0125u);
  icd.Faults().wrong_mode_replies = 3;
  EXPECT_EQ(cmd.CmdGetMaxPacketSize(), 0);

  // Firmware reload of the unit's own memory.
  cmd.CmdStartFirmwareReload(2000);
  cmd.CmdEraseICDROM(0x000800, 2);
  cmd.CmdWriteICDROM(Block(0x000800, {0x01, 0x02, 0x03, 0x04, 0x05}));
  EXPECT_EQ(cmd.CmdReadICDROM(0x000800, 4).Data, (Bytes{0x01, 0x02, 0x03, 0x04}));
  cmd.CmdFinishFirmwareReload();
  cmd.CmdStartIcdFirmware();

  // The production programmer, started from its bootloader.
  sim::SimConfig korvo_config;
  korvo_config.mode = sim::UnitMode::KorvoBootloader;
  korvo_config.hardware_revision = 0xA2;
  sim::SimUnit korvo(korvo_config);
  sim::SimPeer korvo_peer(korvo, clock);
  transport.SetPeer(&korvo_peer);
  holder.ResetLink();
  ASSERT_EQ(link.ProbeFirmwareMode(), 0xA1);
  EXPECT_EQ(GetHardwareRevision(cmd), 0xA2);
  cmd.CmdKorvoSetPinout(0x03, 0xF4, 0x01);
  cmd.CmdKorvoDeactivate(0x01);
  cmd.CmdKorvoSetVpp(0x02);
  cmd.CmdKorvoSetStatus(0x04);
  EXPECT_EQ(cmd.CmdKorvoReadTargetVdd(0x00), 0x01F4);
  cmd.CmdKorvoButtonControl(1);
  cmd.CmdKorvoConfigurePinout();
  cmd.CmdProgrammingVoltageOn(false);
  cmd.CmdStartKorvoFirmware();
  log.FinishLog();

  EXPECT_TRUE(jx::test::MatchesGolden(ReadAll(path), jx::test::SourcePath("debuglib/protocol/testdata/command_session.log")));
}

}  // namespace
}  // namespace jx::dbg
