// The simulated unit served as a separate process on a pseudo-terminal, reached through a
// terminal device as a serial port would be, on the real clock.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/clock/jx_clock.h"
#include "debuglib/protocol/comm_holder.h"
#include "debuglib/protocol/icd_commands.h"
#include "debuglib/sim/fd_transport.h"
#include "debuglib/sim/sim_fixture.h"
#include "debuglib/sim/sim_pty.h"
#include "debuglib/sim/unit_process_testing.h"

namespace jx::dbg::sim {
namespace {

std::string UnitProgram() { return std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit"; }

bool PseudoTerminalsAvailable() { return UnitProcess::PseudoTerminalsAvailable(); }

// Processor time process PID has used so far, in clock ticks (user and system).
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the program's name in parentheses: state is the third, utime the 14th.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

TEST(SimPty, AHostTalksToTheUnitProcessThroughTheTerminal) {
  if (!PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  UnitProcess unit(UnitProgram(), {"--mode", "icd-boot", "--core", "pic18", "--max-seconds", "60"});
  ASSERT_FALSE(unit.Path().empty());
  {
    FdTransport transport(unit.Path());
    ASSERT_TRUE(transport.Open(0)) << transport.LastErrorText();
    TCommHolder holder(jx::SystemClock::Instance());
    holder.CommDevice = &transport;
    TPacketLink link(holder);
    TIcdCommands commands(link);
    EXPECT_EQ(link.ProbeFirmwareMode(), 0x90);
    EXPECT_TRUE(holder.StartedFromBootloader);
    EXPECT_EQ(holder.BootloaderRevision, 0x41);
    EXPECT_EQ(commands.CmdGetFirmwareVersion(), "2.15");
    commands.CmdWriteTargetROM(memdata{0x1000, {0xDE, 0xAD, 0xBE, 0xEF}, 0});
    EXPECT_EQ(commands.CmdReadTargetROM(0x1000, 4).Data, (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(commands.CmdSingleStep(), 2u);
  }
  // The host has closed the terminal: the unit program ends on its own.
  EXPECT_EQ(unit.Wait(), 0);
}

// A serial host first opens and closes the port to see that it is there, then opens it for its
// session: the server still answers that session.
TEST(SimPty, AnOpenWithoutAByteDoesNotEndTheSession) {
  if (!PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  jx::Clock& clock = jx::SystemClock::Instance();
  SimFixtureConfig config;
  config.current_answer = "250\r\n";
  SimFixture fixture(config);
  PtyServer server(fixture, clock);
  std::string error;
  ASSERT_TRUE(server.Open(error)) << error;
  std::atomic<bool> stop{false};
  std::thread serving([&] { server.Serve(20000, [&] { return stop.load(); }); });
  // The check: held long enough for the server to see the host, closed long enough for it to see
  // the hang-up.
  int probe = open(server.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(probe, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  close(probe);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  FdTransport port(server.SlavePath());
  ASSERT_TRUE(port.Open(0)) << port.LastErrorText();
  port.WriteByte('C');
  const Bytes answer = TCommHolder(clock).ReadCount(port, 5, 5000);
  port.Close();
  stop = true;
  serving.join();
  EXPECT_EQ(fixture.Received(), "C");
  EXPECT_EQ(std::string(answer.begin(), answer.end()), "250\r\n");
}

TEST(SimPty, AUnitWithNothingToDoSleeps) {
  if (!PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  // Waiting for a host, and with a host that holds the line open and sends nothing, the unit
  // uses less than 1 % of a processor. It serves until it is stopped, by SIGTERM or SIGINT.
  for (const int stop : {SIGTERM, SIGINT}) {
    const bool host = stop == SIGINT;
    UnitProcess unit(UnitProgram(), {"--core", "pic18", "--reopen-resets", "1"});
    ASSERT_FALSE(unit.Path().empty());
    const int held = host ? open(unit.Path().c_str(), O_RDWR | O_NOCTTY) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const long before = CpuTicks(unit.Pid());
    constexpr int kSeconds = 4;
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    const long used = CpuTicks(unit.Pid()) - before;
    EXPECT_LT(used, kSeconds * sysconf(_SC_CLK_TCK) / 100) << (host ? "with a host" : "without a host");
    if (held >= 0) close(held);
    kill(unit.Pid(), stop);
    EXPECT_EQ(unit.Wait(), 0);
  }
}

TEST(SimPty, RefusesUnknownArguments) {
  UnitProcess unit(UnitProgram(), {"--mode", "fast"});
  EXPECT_TRUE(unit.Path().empty());
  EXPECT_EQ(unit.Wait(), 2);
}

}  // namespace
}  // namespace jx::dbg::sim
