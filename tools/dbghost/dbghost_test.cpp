// The staged libtavicdv.so loaded with dlopen by the command-line host, as the IDE loads it, and
// connected through libftdi1's stand-in to the simulated unit serving a pseudo-terminal in a
// third process: connect, identify, read the options, disconnect.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/sim/unit_process_testing.h"

extern char** environ;

namespace {

struct HostRun {
  int status = -1;
  std::string output;
};

// Runs the host with ARGS and the extra environment EXTRA; its standard output and exit status.
HostRun RunHost(const std::vector<std::string>& args, const std::vector<std::string>& extra) {
  HostRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  std::vector<std::string> all{std::string(JX_BINARY_DIR) + "/tools/jx_dbghost"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text(extra);
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Library() { return std::string(JX_STAGE_DIR) + "/debuggers/tavicdv/libtavicdv.so"; }
std::string FakeFtdiDir() { return std::string(JX_BINARY_DIR) + "/tests/fakeftdi"; }

void ExpectLine(const std::string& output, const std::string& line) {
  EXPECT_NE(output.find(line + "\n"), std::string::npos) << "missing line: " << line << "\n--- output:\n" << output;
}

TEST(DbgHost, ConnectsIdentifiesAndReadsTheOptionsOfTheUnitOnAPseudoTerminal) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  jx::dbg::sim::UnitProcess unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit",
                                 {"--core", "pic16", "--device-id", "0x0E21", "--max-seconds", "120"});
  ASSERT_FALSE(unit.Path().empty());
  const std::string dir = jx::test::MakeTempDir("jx_dbghost");
  std::ofstream(dir + "/jxw.ini") << "[ICD-VLINK]\nPORT=ICD-V40\n";
  const HostRun run =
      RunHost({"--library", Library(), "--devices", std::string(JX_STAGE_DIR) + "/utils/devices.dat", "--ini",
               dir + "/jxw.ini", "--reenter", "name", "version", "usb", "icdv-check", "connect", "options", "target",
               "supported", "device-id", "0x02", "revision", "test-target", "lock", "disconnect", "disconnect"},
              {"LD_LIBRARY_PATH=" + FakeFtdiDir(), "JX_FAKE_FTDI_PTY=" + unit.Path()});
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* line : {
           "DBG_NAME: ICD-VLINK",
           "DBG_DLL_VERSION: 0.01",
           "DBG_Get_Device_info: true 1",
           "  0 TAV ICD-V40 FAKE0001",
           "DBG_ICDV_CHECK: true",
           "re-entered DBG_ICD_RESET: false error: Cannot perform command, the ICD is still executing the last "
           "command: DBG_ESTABLISH_COMMUNICATION",
           "DBG_ESTABLISH_COMMUNICATION: true",
           "DBG_GET_OPTIONS: true 6",
           "  ICD F/W;SR;;TAV 2.15;The version of the firmware in the ICD unit",
           "  Processor;SR;;PIC16F877A;The target microcontroller part number",
           "  Port;SR;;ICD-V40;PC USB communications device to be used for the ICD",
           "  Baud Rate;IR;;250000;Speed for the serial communications from the PC to the ICD",
           "DBG_GET_TARGET_NAME: true PIC16F877A",
           "DBG_GET_SUPPORTED_TARGETS: true targets=22 raw=7",
           "DBG_GET_DEVICE_ID: true PIC16=0E21 ;",
           "DBG_READ_REVISION: true 65",
           "DBG_TEST_TARGET: true PIC16F877A",
           "DBG_LOCK: false",
           "DBG_DISCONNECT: true",
           "idle calls: some",
       }) {
    ExpectLine(run.output, line);
  }
}

TEST(DbgHost, AUnitThatDoesNotAnswerEndsTheConnectionWithItsText) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  jx::dbg::sim::UnitProcess unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit",
                                 {"--mode", "silent", "--max-seconds", "60"});
  ASSERT_FALSE(unit.Path().empty());
  const std::string dir = jx::test::MakeTempDir("jx_dbghost");
  const HostRun run = RunHost({"--library", Library(), "--ini", dir + "/jxw.ini", "connect", "target", "options"},
                              {"LD_LIBRARY_PATH=" + FakeFtdiDir(), "JX_FAKE_FTDI_PTY=" + unit.Path()});
  EXPECT_EQ(run.status, 1);
  ExpectLine(run.output, "DBG_ESTABLISH_COMMUNICATION: false error: No response from icd");
  // An MC unit has no target part to name.
  ExpectLine(run.output, "DBG_GET_TARGET_NAME: true");
  ExpectLine(run.output, "DBG_GET_OPTIONS: false 256");
}

// A unit served with its modem lines through a FIFO beside the terminal, so that a link reset
// reaches it as on a real line.
struct LinedUnit {
  explicit LinedUnit(std::vector<std::string> args)
      : dir(jx::test::MakeTempDir("jx_dbghost_lines")), lines(dir + "/lines"),
        unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit", WithLines(std::move(args), lines)) {}
  static std::vector<std::string> WithLines(std::vector<std::string> args, const std::string& lines) {
    args.insert(args.end(), {"--lines", lines, "--max-seconds", "120"});
    return args;
  }
  std::vector<std::string> Environment() const {
    return {"LD_LIBRARY_PATH=" + FakeFtdiDir(), "JX_FAKE_FTDI_PTY=" + unit.Path(), "JX_FAKE_FTDI_LINES=" + lines};
  }
  std::string dir;
  std::string lines;
  jx::dbg::sim::UnitProcess unit;
};

TEST(DbgHost, TheDiagnosticsReportALinkFailingAt250000) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  LinedUnit u({"--core", "pic16", "--device-id", "0x0E21", "--fail-link-test-at", "250000"});
  ASSERT_FALSE(u.unit.Path().empty());
  std::ofstream(u.dir + "/jxw.ini") << "[ICD-VLINK]\nPORT=ICD-V40\n";
  const HostRun run = RunHost({"--library", Library(), "--devices", std::string(JX_STAGE_DIR) + "/utils/devices.dat",
                               "--ini", u.dir + "/jxw.ini", "connect", "test-comm", "0", "target"},
                              u.Environment());
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectLine(run.output,
             "DBG_TEST_COMM: true\n  Port result: ok\n  Reset result: ok\n  Packet result: ok\n"
             "  Baud result: Baud rates that failed: 250000");
  // The link of the last port test serves the next command.
  ExpectLine(run.output, "DBG_GET_TARGET_NAME: true PIC16F877A");
}

TEST(DbgHost, TheTroubleshootersSequenceLeavesTheLinkAsItFoundIt) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  LinedUnit u({"--core", "pic16", "--device-id", "0x0E21"});
  ASSERT_FALSE(u.unit.Path().empty());
  std::ofstream(u.dir + "/jxw.ini") << "[ICD-VLINK]\nPORT=ICD-V40\n";
  const HostRun run = RunHost(
      {"--library", Library(), "--devices", std::string(JX_STAGE_DIR) + "/utils/devices.dat", "--ini",
       u.dir + "/jxw.ini", "connect", "ll", "0", "", "reset-link", "ll", "4", "", "ll", "1", "", "ll", "4", "", "ll",
       "5", "\\x10", "ll", "7", "TimeOut=100", "target"},
      u.Environment());
  for (const char* line : {
           "DBG_ESTABLISH_COMMUNICATION: true",
           "DBG_SEND_LL_COMMAND 0: true reply=",
           "DBG_ICD_RESET: false error: No communication has been established",
           "DBG_SEND_LL_COMMAND 4: false reply= error: Cannot reset: the port was not opened",
           "DBG_SEND_LL_COMMAND 1: true reply=",
           "DBG_SEND_LL_COMMAND 4: true reply=",
           "DBG_SEND_LL_COMMAND 5: true reply=06",
           "DBG_SEND_LL_COMMAND 7: true reply=04 04 90 02 15 00 83",
           "DBG_GET_TARGET_NAME: true PIC16F877A",
       }) {
    ExpectLine(run.output, line);
  }
}

TEST(DbgHost, AnMcDownloadLeavesTheUnitsTargetEqualToTheHexFile) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  if (!jx::test::ToolOnPath("gpasm") || !jx::test::ToolOnPath("srec_cmp")) GTEST_SKIP() << "gputils or srecord missing";
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_mc");
  const std::string dump = dir + "/written.hex";
  std::string error;
  const std::string hex = jx::test::AssembleWithGpasm("p16f877a", R"(
    processor 16f877a
    __config 0x3F72
    org 0
    movlw 0x12
    movwf 0x20
    goto 0x40
    org 0x40
    incf 0x20, f
    retlw 0xA5
    org 0x2100
    de 0x01, 0x02, 0x03, 0x55
    end
)", dir, &error);
  ASSERT_FALSE(hex.empty()) << error;
  {
    LinedUnit u({"--mode", "mc", "--dump", dump});
    ASSERT_FALSE(u.unit.Path().empty());
    const HostRun run = RunHost({"--library", Library(), "--ini", dir + "/jxw.ini", "connect", "download", hex},
                                u.Environment());
    ExpectLine(run.output, "DBG_ESTABLISH_COMMUNICATION: false error: No response from icd");
    ExpectLine(run.output, "DBG_DOWNLOAD_TO_TARGET: true debug=0 progress=some");
    // The unit program writes what it holds when the host has gone.
    EXPECT_EQ(u.unit.Wait(), 0);
  }
  const jx::test::ToolRun cmp =
      jx::test::RunTool({"srec_cmp", hex, "-intel", "-exclude", "0x4000", "0x4010", dump, "-intel"}, dir + "/cmp.log");
  EXPECT_TRUE(cmp.ok) << cmp.output;
}

TEST(DbgHost, RefusesALibraryThatCannotBeLoaded) {
  const HostRun run = RunHost({"--library", "/nonexistent/libtavicdv.so", "name"}, {});
  EXPECT_EQ(run.status, 3);
  const HostRun usage = RunHost({"name"}, {});
  EXPECT_EQ(usage.status, 2);
}

}  // namespace
