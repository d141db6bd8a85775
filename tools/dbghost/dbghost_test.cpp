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

TEST(DbgHost, RefusesALibraryThatCannotBeLoaded) {
  const HostRun run = RunHost({"--library", "/nonexistent/libtavicdv.so", "name"}, {});
  EXPECT_EQ(run.status, 3);
  const HostRun usage = RunHost({"name"}, {});
  EXPECT_EQ(usage.status, 2);
}

}  // namespace
