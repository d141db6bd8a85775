// The simulated unit as its own process on a pseudo-terminal, with a part of the device
// database behind it: a program downloaded through the terminal on the real clock runs in
// gpsim and halts at a breakpoint.
#include <gtest/gtest.h>

#include <string>

#include "common/clock/jx_clock.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/protocol/comm_holder.h"
#include "debuglib/protocol/icd_commands.h"
#include "debuglib/sim/fd_transport.h"
#include "debuglib/sim/sim_gpsim.h"
#include "debuglib/sim/unit_process_testing.h"
#include "debuglib/targets/debug_capable.h"
#include "debuglib/targets/target_factory.h"
#include "debuglib/targets/target_sequences.h"

namespace jx::dbg {
namespace {

TEST(PtyUnit, AProgramDownloadedThroughTheTerminalRunsToItsBreakpoint) {
  if (!sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  if (!sim::GpsimSession::Available() || !jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gpsim or gputils missing";
  const std::string database = std::string(JX_STAGE_DIR) + "/utils/devices.dat";
  const std::string folder = jx::test::MakeTempDir("ptyunit");
  std::string error;
  const std::string hex = jx::test::AssembleWithGpasm(
      "16f877a",
      "  list p=16f877a\n  include p16f877a.inc\n"
      "  __config _HS_OSC & _WDT_OFF & _LVP_OFF & _DEBUG_ON & _CP_OFF\n"
      "  org 0\n  clrf 0x20\nloop:\n  incf 0x20,f\n  nop\n  goto loop\n  end\n",
      folder, &error);
  ASSERT_FALSE(hex.empty()) << error;

  // The process is declared outside the inner block, so it outlives everything that talks to it.
  sim::UnitProcess unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit",
                        {"--part", "PIC16F877A", "--database", database, "--max-seconds", "120"});
  ASSERT_FALSE(unit.Path().empty());
  {
    // This block ends before unit.Wait() below, so the link is gone by then. Destruction runs in
    // reverse order: factory, commands, link, holder, transport. Each object refers to one
    // declared above it, so the declarations cannot be reordered.
    sim::FdTransport transport(unit.Path());
    ASSERT_TRUE(transport.Open(0)) << transport.LastErrorText();
    TCommHolder holder(jx::SystemClock::Instance());
    holder.CommDevice = &transport;
    TPacketLink link(holder);
    TIcdCommands commands(link);
    ASSERT_EQ(link.ProbeFirmwareMode(), 0x90);
    TGetPic factory;
    factory.Database.SetDeviceFileName(database);
    // A factory made without services leaves its environment and database name as set here;
    // FollowServices returns at once and overwrites neither.
    factory.Environment().Commands = &commands;
    // The part answers its device ID under the 14-bit identification access.
    commands.CmdProgrammingVoltageOn(false);
    commands.CmdSetTargetAccess(0, 0);
    const Bytes id = commands.CmdReadTargetROM(0x2006, 2).Data;
    // The ID arrives low byte first: bytes 0x34, 0x12 give 0x1234. at() throws on a reply shorter
    // than two bytes instead of reading past its end.
    TFPIC* target = factory.TargetByDeviceID(static_cast<uint16_t>(id.at(0) | id.at(1) << 8), 2);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetPartName(), "PIC16F877A");
    auto loaders = TGetFileLoader::WithStandardLoaders(nullptr);
    uint8_t debug_option = 1;
    DownloadToTarget(*loaders, *target, hex, debug_option, true, {});
    EXPECT_EQ(debug_option, 1);
    EXPECT_EQ(factory.Environment().Results.GetText(), "");
    // The reference form of the cast throws std::bad_cast when the target cannot debug, so no null
    // check is needed.
    auto& debug = dynamic_cast<TDebugCapable&>(*target);
    debug.EnterDebugMode();
    // Word addresses from org 0: clrf is 0, incf is 1, nop is 2 and goto is 3. A stop at 2
    // therefore comes after the increment.
    ASSERT_TRUE(debug.AddBreakpoint(2));
    int pc = 0;
    // The first run passes clrf and one incf, so 0x20 holds 1. Each later run goes round through
    // goto to one more incf, giving 2 and then 3; clrf lies outside the loop and does not run
    // again.
    for (int k = 1; k <= 3; ++k) {
      ASSERT_TRUE(debug.Run(pc, 0));
      EXPECT_EQ(pc, 2);
      uint8_t value = 0;
      debug.ReadRAM(0x20, 1, &value);
      EXPECT_EQ(value, k);
    }
  }
  EXPECT_EQ(unit.Wait(), 0);
}

}  // namespace
}  // namespace jx::dbg
