// The staged libtavicdv.so loaded with dlopen by the command-line host, as the IDE loads it, and
// connected through libftdi1's stand-in to the simulated unit serving a pseudo-terminal in a
// third process: connect, identify, read the options, disconnect.
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/sim/unit_process_testing.h"
#include "debuglib/targets/cod_facts_testing.h"
#include "debuglib/targets/srec_testing.h"
#include "debuglib/targets/target_test_fixture.h"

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
std::string SerialLibrary() { return std::string(JX_STAGE_DIR) + "/debuggers/tavicd/libtavicd.so"; }
std::string FakeFtdiDir() { return std::string(JX_BINARY_DIR) + "/tools/fakeftdi"; }

void ExpectLine(const std::string& output, const std::string& line) {
  EXPECT_NE(output.find(line + "\n"), std::string::npos) << "missing line: " << line << "\n--- output:\n" << output;
}

// The text after "NAME: " on the first line of OUTPUT that starts with it.
std::string LineOf(const std::string& output, const std::string& name) {
  const size_t at = output.find("\n" + name + ": ");
  const size_t start = at == std::string::npos ? (output.rfind(name + ": ", 0) == 0 ? 0 : std::string::npos) : at + 1;
  if (start == std::string::npos) return {};
  const size_t end = output.find('\n', start);
  return output.substr(start + name.size() + 2, end - start - name.size() - 2);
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

TEST(DbgHost, TheCommunicationLogGoesToTheStateFolderOrTheFolderTheSettingsName) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_log");
  const std::string beside_host = std::string(JX_BINARY_DIR) + "/tools/icdVlog.txt";
  std::filesystem::remove(beside_host);
  // The log starts before any connection (as with Vilmo's +DEBUGLOG): the host's own settings file
  // names the folder, or the user's state folder takes it.
  for (const bool named : {false, true}) {
    jx::dbg::sim::UnitProcess unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit",
                                   {"--core", "pic16", "--device-id", "0x0E21", "--max-seconds", "120"});
    ASSERT_FALSE(unit.Path().empty());
    std::ofstream(dir + "/jxw.ini") << "[ICD-VLINK]\nPORT=ICD-V40\n"
                                    << (named ? "[ICD Paths]\nLog Folder=" + dir + "/logs\n" : std::string());
    const HostRun run = RunHost({"--library", Library(), "--ini", dir + "/jxw.ini", "startlog", "connect", "finishlog"},
                                {"LD_LIBRARY_PATH=" + FakeFtdiDir(), "JX_FAKE_FTDI_PTY=" + unit.Path(),
                                 "XDG_CONFIG_HOME=" + dir, "XDG_STATE_HOME=" + dir + "/state"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string log = named ? dir + "/logs/icdVlog.txt" : dir + "/state/jxw/icdVlog.txt";
    EXPECT_NE(jx::test::ReadText(log).find("Device: ICD"), std::string::npos) << log;
  }
  // Nothing went beside the host program.
  EXPECT_FALSE(std::filesystem::exists(beside_host));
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

// A device database of no whole blocks: the exports return their status with the file's fault
// in the error text; nothing leaves the library.
TEST(DbgHost, ADamagedDeviceDatabaseIsAnErrorOfTheExports) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  jx::dbg::sim::UnitProcess unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit",
                                 {"--part", "PIC18F452", "--database", std::string(JX_STAGE_DIR) + "/utils/devices.dat",
                                  "--max-seconds", "60"});
  ASSERT_FALSE(unit.Path().empty());
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_damaged");
  std::ofstream(dir + "/jxw.ini") << "[ICD-VLINK]\nPORT=ICD-V40\n";
  std::ofstream(dir + "/devices.dat", std::ios::binary) << std::string(5000, '\0');
  const HostRun run = RunHost({"--library", Library(), "--devices", dir + "/devices.dat", "--ini", dir + "/jxw.ini",
                               "connect", "target", "supported", "disconnect"},
                              {"LD_LIBRARY_PATH=" + FakeFtdiDir(), "JX_FAKE_FTDI_PTY=" + unit.Path()});
  EXPECT_EQ(run.status, 1) << run.output;
  ExpectLine(run.output, "DBG_ESTABLISH_COMMUNICATION: false error: " + dir +
                             "/devices.dat is damaged: its size (5000 bytes) is not a whole number of 1024-byte blocks");
  ExpectLine(run.output, "DBG_DISCONNECT: true");
}

// A unit served with its modem lines through a FIFO beside the terminal, so that a link reset
// reaches it as on a real line.
struct LinedUnit {
  explicit LinedUnit(std::vector<std::string> args)
      : dir(jx::test::MakeTempDir("jx_dbghost_lines")), lines(dir + "/lines"),
        unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit", WithLines(std::move(args), lines)) {}
  static std::vector<std::string> WithLines(std::vector<std::string> args, const std::string& lines) {
    const bool ends = std::find(args.begin(), args.end(), "--max-seconds") != args.end();
    args.insert(args.end(), {"--lines", lines});
    if (!ends) args.insert(args.end(), {"--max-seconds", "120"});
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
  if (!jx::test::ToolOnPath("gpasm") || !jx::test::ToolOnPath("srec_cmp")) JX_MISSING_TOOL() << "gputils or srecord missing";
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
    const std::string download = LineOf(run.output, "DBG_DOWNLOAD_TO_TARGET");
    EXPECT_EQ(download.rfind("true debug=0 progress=", 0), 0u) << run.output;
    EXPECT_NE(download.find("..100 rising"), std::string::npos) << download;
    // The unit program writes what it holds when the host has gone.
    EXPECT_EQ(u.unit.Wait(), 0);
  }
  const jx::test::ToolRun cmp =
      jx::test::RunTool({"srec_cmp", hex, "-intel", "-exclude", "0x4000", "0x4010", dump, "-intel"}, dir + "/cmp.log");
  EXPECT_TRUE(cmp.ok) << cmp.output;
}

std::string Database() { return std::string(JX_STAGE_DIR) + "/utils/devices.dat"; }

constexpr const char* kPic18Program =
    "#device PIC18F452\n"
    "#fuses HS,NOWDT,NOLVP,DEBUG\n"
    "unsigned int8 counter;\n"
    "unsigned int16 total;\n"
    "void main() {\n"
    "   counter = 0;\n"
    "   total = 0;\n"
    "   while (1) {\n"
    "      counter++;\n"
    "      total += counter;\n"  // line 10
    "   }\n"
    "}\n";

bool DebugToolsPresent() {
  return jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable() && jx::test::GpsimAvailable() &&
         jx::dbg::sim::GpsimSession::Available() && jx::test::ToolOnPath("gpvc") && jx::test::ToolOnPath("srec_cmp");
}

std::string Hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", value);
  return text;
}

// The debugging road as the IDE walks it, through LIBRARY loaded with dlopen, against the unit
// on UNIT's terminal reached with ENVIRONMENT and the settings text INI (its terminal as @PTY@).
void DebugACompiledProgram(const std::string& library, jx::dbg::sim::UnitProcess& unit, std::string ini,
                           const std::vector<std::string>& environment) {
  ASSERT_FALSE(unit.Path().empty());
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_debug");
  std::string why;
  const auto hex = jx::dbg::test::CompileWithTavc(kPic18Program, "+FH", dir, why);
  ASSERT_TRUE(hex) << why;
  const jx::dbg::test::CodFacts cod = jx::dbg::test::ReadCodWithGpvc(dir + "/road.cod", dir);
  ASSERT_EQ(cod.line_address.count(10), 1u);
  ASSERT_EQ(cod.symbol.count("COUNTER"), 1u);
  ASSERT_EQ(cod.symbol.count("TOTAL"), 1u);
  const uint32_t line10 = cod.line_address.at(10);
  const std::string counter = Hex(cod.symbol.at("COUNTER"));
  const std::string total = Hex(cod.symbol.at("TOTAL"));

  const size_t pty = ini.find("@PTY@");
  if (pty != std::string::npos) ini.replace(pty, 5, unit.Path());
  std::ofstream(dir + "/jxw.ini") << ini;
  const std::string upload = dir + "/upload.hex";
  const HostRun run = RunHost(
      {"--library", library, "--devices", Database(), "--ini", dir + "/jxw.ini", "connect", "download", *hex,
       "reset", "break", Hex(line10), "go", "read-ram", counter, "1", "read-ram", total, "2", "step", "go",
       "read-ram", counter, "1", "read-ram", total, "2", "clear-break", Hex(line10), "stop-after", "40", "go",
       "stack", "upload", upload, "disconnect"},
      environment);
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectLine(run.output, "DBG_ESTABLISH_COMMUNICATION: true");
  // The debug download reports its progress counting up to the end.
  const std::string download = LineOf(run.output, "DBG_DOWNLOAD_TO_TARGET");
  EXPECT_EQ(download.rfind("true debug=1 progress=", 0), 0u) << download;
  EXPECT_NE(download.find("0..100 rising"), std::string::npos) << download;
  ExpectLine(run.output, "DBG_RESET: true");
  ExpectLine(run.output, "DBG_SET_BREAK: true");
  // The host computes what the program holds at the k-th halt on line 10: counter k, total the
  // sum of 1 .. k-1.
  for (int k = 1; k <= 2; ++k) {
    const int sum = k * (k - 1) / 2;
    char counter_bytes[8], total_bytes[16];
    std::snprintf(counter_bytes, sizeof counter_bytes, "%02X", k);
    std::snprintf(total_bytes, sizeof total_bytes, "%02X %02X", sum & 0xFF, sum >> 8);
    ExpectLine(run.output, "DBG_READ_RAM: true " + counter + ": " + counter_bytes);
    ExpectLine(run.output, "DBG_READ_RAM: true " + total + ": " + total_bytes);
  }
  const size_t first_go = run.output.find("DBG_GO1: true pc=" + Hex(line10) + " ");
  ASSERT_NE(first_go, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("halted=true", first_go), std::string::npos);
  EXPECT_NE(run.output.find("DBG_GO1: true pc=" + Hex(line10) + " ", first_go + 1), std::string::npos);
  EXPECT_NE(run.output.find("DBG_STEP: true pc=" + Hex(line10 + 2) + " "), std::string::npos) << run.output;
  ExpectLine(run.output, "DBG_LOCK after the run: false");
  // Without a breakpoint the run goes on until a host window stops it.
  ExpectLine(run.output, "DBG_STOP from the idle routine: true lock=true");
  EXPECT_NE(run.output.find("halted=false"), std::string::npos) << run.output;
  EXPECT_EQ(LineOf(run.output, "DBG_UPLOAD_FROM_TARGET").rfind("true progress=", 0), 0u) << run.output;

  // The program memory read back equals the compiled file.
  const jx::test::ToolRun cmp = jx::dbg::test::CompareOverFileRanges(upload, *hex, 0x200000, dir);
  EXPECT_TRUE(cmp.ok) << cmp.output;
}

TEST(DbgHost, DebugsACompiledProgramOnTheSimulatedUnit) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  LinedUnit u({"--part", "PIC18F452", "--database", Database()});
  DebugACompiledProgram(Library(), u.unit, "[ICD-VLINK]\nPORT=ICD-V40\n", u.Environment());
}

TEST(DbgHost, TheSerialBuildDebugsTheSameProgramOverASerialLine) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  // A serial host resets the unit by reopening its port; the terminal carries no modem lines.
  jx::dbg::sim::UnitProcess unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit",
                                 {"--part", "PIC18F452", "--database", Database(), "--reopen-resets", "1",
                                  "--max-seconds", "120"});
  DebugACompiledProgram(SerialLibrary(), unit, "[ICD-KLINK]\nPORT=@PTY@\nBAUD_RATE=115200\n", {});
}

size_t Occurrences(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

TEST(DbgHost, ResetsAreAnsweredInTimeWhileGpsimStartsSlowly) {
  if (!DebugToolsPresent()) GTEST_SKIP() << "pseudo-terminals, gpsim, gputils or srecord missing";
  // Every start of gpsim takes three seconds longer than the link waits for an answer, as on a
  // loaded machine; the serial build waits least (it resets the unit by reopening its port).
  jx::dbg::sim::UnitProcess unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit",
                                 {"--part", "PIC18F452", "--database", Database(), "--reopen-resets", "1",
                                  "--gpsim-start-delay", "3000", "--max-seconds", "120"});
  ASSERT_FALSE(unit.Path().empty());
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_slow");
  std::string why;
  const auto hex = jx::dbg::test::CompileWithTavc(kPic18Program, "+FH", dir, why);
  ASSERT_TRUE(hex) << why;
  const jx::dbg::test::CodFacts cod = jx::dbg::test::ReadCodWithGpvc(dir + "/road.cod", dir);
  const std::string line10 = Hex(cod.line_address.at(10));
  const std::string counter = Hex(cod.symbol.at("COUNTER"));
  std::ofstream(dir + "/jxw.ini") << "[ICD-KLINK]\nPORT=" << unit.Path() << "\nBAUD_RATE=115200\n";
  const HostRun run = RunHost({"--library", SerialLibrary(), "--devices", Database(), "--ini", dir + "/jxw.ini",
                               "connect", "download", *hex, "reset", "clock", "0", "reset", "reset", "break", line10,
                               "go", "read-ram", counter, "1", "reset", "go", "read-ram", counter, "1", "disconnect"},
                              {});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Occurrences(run.output, "DBG_RESET: true\n"), 4u) << run.output;
  // The clock as the IDE asks for it after each reset: a part without a calibration register has
  // its clock measured by the unit, which need not wait for gpsim.
  EXPECT_EQ(Occurrences(run.output, "DBG_GET_CLOCK_SPEED: true 4.000000\n"), 1u) << run.output;
  // The run after the resets waits for gpsim and halts where the program stands at its first pass.
  EXPECT_EQ(Occurrences(run.output, "DBG_READ_RAM: true " + counter + ": 01\n"), 2u) << run.output;
}

TEST(DbgHost, AResetAfterANewDownloadIsAnsweredInTimeWhileTheOldGpsimGoesSlowly) {
  if (!DebugToolsPresent()) GTEST_SKIP() << "pseudo-terminals, gpsim, gputils or srecord missing";
  // The reset after a new download starts the program in a new gpsim; the old one takes three
  // seconds to go, more than the link waits for the reset's reply, as gpsim's own quit does on a
  // loaded machine. The unit answers the reset all the same.
  jx::dbg::sim::UnitProcess unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit",
                                 {"--part", "PIC18F452", "--database", Database(), "--reopen-resets", "1",
                                  "--gpsim-stop-delay", "3000", "--max-seconds", "120"});
  ASSERT_FALSE(unit.Path().empty());
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_slow_stop");
  std::string why;
  const auto hex = jx::dbg::test::CompileWithTavc(kPic18Program, "+FH", dir, why);
  ASSERT_TRUE(hex) << why;
  const jx::dbg::test::CodFacts cod = jx::dbg::test::ReadCodWithGpvc(dir + "/road.cod", dir);
  const std::string line10 = Hex(cod.line_address.at(10));
  const std::string counter = Hex(cod.symbol.at("COUNTER"));
  std::ofstream(dir + "/jxw.ini") << "[ICD-KLINK]\nPORT=" << unit.Path() << "\nBAUD_RATE=115200\n";
  const HostRun run = RunHost({"--library", SerialLibrary(), "--devices", Database(), "--ini", dir + "/jxw.ini",
                               "connect", "download", *hex, "reset", "break", line10, "go", "read-ram", counter, "1",
                               "download", *hex, "reset", "go", "read-ram", counter, "1", "disconnect"},
                              {});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Occurrences(run.output, "DBG_RESET: true\n"), 2u) << run.output;
  // The new program halts where the program stands at its first pass, its counter set once.
  EXPECT_EQ(Occurrences(run.output, "DBG_READ_RAM: true " + counter + ": 01\n"), 2u) << run.output;
}

TEST(DbgHost, ARunThatNeverHaltsEndsAtTheHostsRunLimit) {
  if (!DebugToolsPresent()) GTEST_SKIP() << "pseudo-terminals, gpsim, gputils or srecord missing";
  LinedUnit u({"--part", "PIC18F452", "--database", Database()});
  ASSERT_FALSE(u.unit.Path().empty());
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_limit");
  std::string why;
  const auto hex = jx::dbg::test::CompileWithTavc(kPic18Program, "+FH", dir, why);
  ASSERT_TRUE(hex) << why;
  std::ofstream(dir + "/jxw.ini") << "[ICD-VLINK]\nPORT=ICD-V40\n";
  // No breakpoint: the program loops for ever.
  const HostRun run = RunHost({"--library", Library(), "--devices", Database(), "--ini", dir + "/jxw.ini",
                               "--run-limit", "1500", "connect", "download", *hex, "reset", "go", "disconnect"},
                              u.Environment());
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectLine(run.output, "run limit of 1500 ms reached, DBG_STOP: true");
  EXPECT_NE(run.output.find("DBG_GO1: true "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("halted=false"), std::string::npos) << run.output;
}

TEST(DbgHost, ADownloadTheHostCancelsStopsCleanly) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_cancel");
  std::string error;
  const std::string hex = jx::test::AssembleWithGpasm("p18f452", R"(
    processor 18f452
    org 0
    movlw 0x12
    movwf 0x20, a
    org 0x200
    fill 0xA5A5, 0x200
    end
)", dir, &error);
  ASSERT_FALSE(hex.empty()) << error;
  LinedUnit u({"--part", "PIC18F452", "--database", Database()});
  ASSERT_FALSE(u.unit.Path().empty());
  std::ofstream(dir + "/jxw.ini") << "[ICD-VLINK]\nPORT=ICD-V40\n";
  const HostRun run = RunHost({"--library", Library(), "--devices", Database(), "--ini", dir + "/jxw.ini", "connect",
                               "cancel-at", "3", "download-plain", hex, "lock", "target", "download-plain", hex,
                               "verify", hex, "results"},
                              u.Environment());
  const std::string cancelled = LineOf(run.output, "DBG_DOWNLOAD_TO_TARGET");
  EXPECT_EQ(cancelled.rfind("false debug=0 progress=3 ", 0), 0u) << run.output;
  EXPECT_NE(cancelled.find(" rising error: Canceled by the user"), std::string::npos) << cancelled;
  ExpectLine(run.output, "DBG_LOCK: false");
  ExpectLine(run.output, "DBG_GET_TARGET_NAME: true PIC18F452");
  EXPECT_NE(run.output.find("DBG_DOWNLOAD_TO_TARGET: true debug=0 progress="), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("DBG_VERIFY_HEX_FILE: true progress="), std::string::npos) << run.output;
  ExpectLine(run.output, "DBG_GET_VERIFICATION_RESULTS: true len=0");
}

TEST(DbgHost, FaultsMidDownloadAreReportedWithTheFirstBadAddress) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_fault");
  std::string error;
  const std::string hex = jx::test::AssembleWithGpasm("p18f452", R"(
    processor 18f452
    org 0
    movlw 0x12
    movwf 0x20, a
    org 0x200
    fill 0xA5A5, 0x200
    end
)", dir, &error);
  ASSERT_FALSE(hex.empty()) << error;
  std::ofstream(dir + "/jxw.ini") << "[ICD-VLINK]\nPORT=ICD-V40\n";
  {
    // A bad cell: the download completes, and its verification names the cell.
    LinedUnit u({"--part", "PIC18F452", "--database", Database(), "--damage-at", "0x2C3"});
    ASSERT_FALSE(u.unit.Path().empty());
    const HostRun run = RunHost({"--library", Library(), "--devices", Database(), "--ini", dir + "/jxw.ini",
                                 "connect", "download-plain", hex, "results"},
                                u.Environment());
    EXPECT_NE(run.output.find("DBG_DOWNLOAD_TO_TARGET: true"), std::string::npos) << run.output;
    const size_t results = run.output.find("DBG_GET_VERIFICATION_RESULTS: true len=");
    ASSERT_NE(results, std::string::npos) << run.output;
    const size_t first = run.output.find("  |", results);
    ASSERT_NE(first, std::string::npos) << run.output;
    // Address, the byte read, the byte the file holds.
    EXPECT_EQ(run.output.substr(first, 18), "  |000002C3 5A A5 ") << run.output.substr(results);
  }
  {
    // The unit falls silent in the middle: the download fails with the link's text.
    LinedUnit u({"--part", "PIC18F452", "--database", Database(), "--mute-after", "40"});
    ASSERT_FALSE(u.unit.Path().empty());
    const HostRun run = RunHost({"--library", Library(), "--devices", Database(), "--ini", dir + "/jxw.ini",
                                 "connect", "download-plain", hex, "lock"},
                                u.Environment());
    ExpectLine(run.output, "DBG_ESTABLISH_COMMUNICATION: true");
    const std::string download = LineOf(run.output, "DBG_DOWNLOAD_TO_TARGET");
    EXPECT_EQ(download.rfind("false debug=0 ", 0), 0u) << run.output;
    EXPECT_NE(download.find("error: "), std::string::npos) << download;
    ExpectLine(run.output, "DBG_LOCK: false");
  }
}

// kPic18Program compiled into DIR with Tavc: its HEX file (none, with WHY, when the compile
// failed), the address of its line 10 and that of COUNTER.
struct RoadProgram {
  explicit RoadProgram(const std::string& dir) : hex(jx::dbg::test::CompileWithTavc(kPic18Program, "+FH", dir, why)) {
    if (!hex) return;
    const jx::dbg::test::CodFacts cod = jx::dbg::test::ReadCodWithGpvc(dir + "/road.cod", dir);
    line10 = Hex(cod.line_address.at(10));
    counter = Hex(cod.symbol.at("COUNTER"));
  }
  std::string why;
  std::optional<std::string> hex;
  // The first address of line 10 and the counter.
  std::string line10, counter;
};

// A serial unit (the link resets it by reopening its terminal) with a PIC18F452 behind it and
// EXTRA options; the settings file naming its terminal is written into DIR.
struct SerialUnit {
  explicit SerialUnit(const std::string& dir, std::vector<std::string> extra = {})
      : unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit", Arguments(std::move(extra))), ini(dir + "/jxw.ini") {
    std::ofstream(ini) << "[ICD-KLINK]\nPORT=" << unit.Path() << "\nBAUD_RATE=115200\n";
  }
  static std::vector<std::string> Arguments(std::vector<std::string> extra) {
    std::vector<std::string> args{"--part", "PIC18F452", "--database", Database(), "--reopen-resets", "1",
                                  "--max-seconds", "300"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  HostRun Run(std::vector<std::string> commands) const {
    std::vector<std::string> args{"--library", SerialLibrary(), "--devices", Database(), "--ini", ini};
    args.insert(args.end(), commands.begin(), commands.end());
    return RunHost(args, {});
  }
  jx::dbg::sim::UnitProcess unit;
  std::string ini;
};

// The whole lines "Line <n>" of a stream as the host prints it (CR LF shown as \r\n), and whether
// they count up by one from their first.
std::vector<int> NumberedLines(const std::string& stream) {
  std::vector<int> numbers;
  size_t at = 0;
  while ((at = stream.find("Line ", at)) != std::string::npos) {
    const size_t end = stream.find("\\r\\n", at);
    if (end == std::string::npos) break;
    const std::string number = stream.substr(at + 5, end - at - 5);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) numbers.push_back(std::stoi(number));
    at = end;
  }
  return numbers;
}

bool CountsUp(const std::vector<int>& numbers) {
  for (size_t i = 1; i < numbers.size(); ++i)
    if (numbers[i] != numbers[i - 1] + 1) return false;
  return true;
}

// All stream lines of a run's output (the text after "stream: ").
std::vector<std::string> Streams(const std::string& output) {
  std::vector<std::string> streams;
  for (size_t at = output.find("\nstream: "); at != std::string::npos; at = output.find("\nstream: ", at + 1))
    streams.push_back(output.substr(at + 9, output.find('\n', at + 1) - at - 9));
  return streams;
}

TEST(DbgHost, AFreeRunWithTheUserStreamOnStopsWhenAskedAndItsLinesArriveWhole) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  // The unit reads the stream at the clock of the target's board, which the program's #use delay
  // names; the program prints without end.
  for (const long clock : {4000000L, 20000000L}) {
    SCOPED_TRACE(clock);
    const std::string dir = jx::test::MakeTempDir("jx_dbghost_stream");
    const std::string source = "#include <18F452.h>\n#device ICD=TRUE\n#fuses HS,NOWDT,NOLVP,DEBUG\n"
                               "#use delay(clock=" + std::to_string(clock) + ")\n#use rs232(DEBUGGER)\n"
                               "unsigned int16 n;\nvoid main() {\n   for (n = 0; ; n++) {\n"
                               "      printf(\"Line %lu\\r\\n\", n);\n      delay_ms(20);\n   }\n}\n";
    std::string why;
    const auto hex = jx::dbg::test::CompileWithTavc(source, "+FH", dir, why);
    ASSERT_TRUE(hex) << why;
    SerialUnit u(dir, {"--clock", std::to_string(clock)});
    ASSERT_FALSE(u.unit.Path().empty());
    // Run without a breakpoint with the stream on, as the IDE does by default, and halt after a
    // while, twice.
    const HostRun run = u.Run({"connect", "download", *hex, "reset", "stop-after-ms", "2500", "go-stream", "clock", "0",
                               "stop-after-ms", "1500", "go-stream", "disconnect"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string first_go = "DBG_GO1: true ";
    ASSERT_NE(run.output.find(first_go), std::string::npos) << run.output;
    ASSERT_NE(run.output.find(first_go, run.output.find(first_go) + 1), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("halted=true"), std::string::npos) << run.output;
    char mhz[64];
    std::snprintf(mhz, sizeof mhz, "DBG_GET_CLOCK_SPEED: true %.6f", clock / 1e6);
    ExpectLine(run.output, mhz);
    // What the program printed, line by line from its first, and on from there after the halt.
    const std::vector<std::string> streams = Streams(run.output);
    ASSERT_EQ(streams.size(), 2u) << run.output;
    const std::vector<int> before = NumberedLines(streams[0]), after = NumberedLines(streams[1]);
    EXPECT_EQ(streams[0].rfind("Line 0\\r\\nLine 1\\r\\n", 0), 0u) << streams[0];
    EXPECT_GE(before.size(), 3u) << streams[0];
    EXPECT_TRUE(CountsUp(before)) << streams[0];
    ASSERT_FALSE(after.empty()) << streams[1];
    EXPECT_TRUE(CountsUp(after)) << streams[1];
    EXPECT_GT(after.front(), before.back()) << streams[0] << "\n" << streams[1];
  }
}

TEST(DbgHost, TheSerialLinkTestLeavesTheLinkAsItFoundIt) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_linktest");
  const RoadProgram p(dir);
  ASSERT_TRUE(p.hex) << p.why;
  const std::string &hex = *p.hex, &line10 = p.line10, &counter = p.counter;
  SerialUnit u(dir);
  ASSERT_FALSE(u.unit.Path().empty());
  // The link test of the connection's own port, then the debugging road on the same connection.
  const HostRun run = u.Run({"connect", "test-comm", "-1", "download", hex, "reset", "break", line10, "go", "read-ram",
                             counter, "1", "disconnect"});
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectLine(run.output,
             "DBG_TEST_COMM: true\n  Port result: ok\n  Reset result: ok\n  Packet result: ok\n"
             "  Baud result: ok for all rates");
  EXPECT_EQ(LineOf(run.output, "DBG_DOWNLOAD_TO_TARGET").rfind("true debug=1 ", 0), 0u) << run.output;
  EXPECT_NE(run.output.find("DBG_GO1: true pc=" + line10 + " "), std::string::npos) << run.output;
  ExpectLine(run.output, "DBG_READ_RAM: true " + counter + ": 01");
}

// Every path that opens the link's port anew or resets the unit leaves the link in step: the
// next download, run and RAM read each meet their own reply (the unit's announcement after its
// reset was taken for the next command's reply, so every command read the one before it: "The
// returned address was not the one requested"). The control program the launcher starts is a
// script that takes a second; the serial unit resets whenever its port opens.
TEST(DbgHost, EveryReopenOrResetOfTheLinkLeavesItInStep) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_instep");
  const RoadProgram p(dir);
  ASSERT_TRUE(p.hex) << p.why;
  const std::string programmer = dir + "/programmer";
  std::filesystem::create_directories(programmer);
  std::ofstream(programmer + "/vilmo") << "#!/bin/sh\nsleep 1\n";
  std::filesystem::permissions(programmer + "/vilmo", std::filesystem::perms::owner_all);
  struct Path {
    const char* name;
    bool serial;
    std::vector<std::string> commands;
  } paths[] = {
      {"serial: the control program launched", true, {"launch", programmer}},
      {"serial: the control program launched twice", true, {"launch", programmer, "launch", programmer}},
      {"serial: the port set aside and taken back", true, {"ll", "0", "", "ll", "1", ""}},
      {"serial: the link reset", true, {"reset-link"}},
      {"serial: the link reset twice", true, {"reset-link", "reset-link"}},
      {"serial: the link test", true, {"test-comm", "-1"}},
      {"serial: connected again", true, {"connect"}},
      {"USB: the control program launched", false, {"launch", programmer}},
      {"USB: the link reset", false, {"reset-link"}},
      {"USB: the link set aside and taken back", false, {"ll", "0", "", "ll", "1", ""}},
      {"USB: connected again", false, {"connect"}},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    std::vector<std::string> commands{"connect"};
    commands.insert(commands.end(), path.commands.begin(), path.commands.end());
    commands.insert(commands.end(), {"download", *p.hex, "reset", "break", p.line10, "go", "read-ram", p.counter, "1",
                                     "disconnect"});
    HostRun run;
    if (path.serial) {
      SerialUnit u(dir);
      ASSERT_FALSE(u.unit.Path().empty());
      run = u.Run(commands);
    } else {
      LinedUnit u({"--part", "PIC18F452", "--database", Database()});
      ASSERT_FALSE(u.unit.Path().empty());
      std::ofstream(u.dir + "/jxw.ini") << "[ICD-VLINK]\nPORT=ICD-V40\n";
      std::vector<std::string> args{"--library", Library(), "--devices", Database(), "--ini", u.dir + "/jxw.ini"};
      args.insert(args.end(), commands.begin(), commands.end());
      run = RunHost(args, u.Environment());
    }
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(LineOf(run.output, "DBG_DOWNLOAD_TO_TARGET").rfind("true debug=1 ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("DBG_GO1: true pc=" + p.line10 + " "), std::string::npos) << run.output;
    ExpectLine(run.output, "DBG_READ_RAM: true " + p.counter + ": 01");
  }
}

TEST(DbgHost, ANewConnectionTakesBreakpointsAfresh) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_reconnect");
  const RoadProgram p(dir);
  ASSERT_TRUE(p.hex) << p.why;
  const std::string &hex = *p.hex, &line10 = p.line10, &counter = p.counter;
  SerialUnit u(dir);
  ASSERT_FALSE(u.unit.Path().empty());
  // Software breakpoints (several allowed on a PIC18), a session, then a new session on a new
  // connection as the IDE's Reset starts one after the unit dropped out.
  std::vector<std::string> session{"connect", "download", hex, "reset", "break-mode", "1", "break", line10, "go",
                                   "read-ram", counter, "1"};
  std::vector<std::string> commands = session;
  commands.insert(commands.end(), session.begin(), session.end());
  const HostRun run = u.Run(commands);
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string set = "DBG_SET_BREAK: true\n";
  EXPECT_NE(run.output.find(set, run.output.find(set) + 1), std::string::npos) << run.output;
  // Both sessions halt at the breakpoint on the program's first pass.
  const std::string halt = "DBG_GO1: true pc=" + p.line10 + " ";
  EXPECT_NE(run.output.find(halt, run.output.find(halt) + 1), std::string::npos) << run.output;
  EXPECT_EQ(Occurrences(run.output, "DBG_READ_RAM: true " + counter + ": 01\n"), 2u) << run.output;
}

// Software breakpoints in a function main calls, through either library: each halt shows the
// breakpoint's own address (the instruction that runs next), the stack holds main's return
// address only (not the break's own), and the runs go on through the breakpoint with the values
// the program computes.
void SoftwareBreakInACalledFunction(const std::string& library, jx::dbg::sim::UnitProcess& unit, std::string ini,
                                    const std::vector<std::string>& environment) {
  ASSERT_FALSE(unit.Path().empty());
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_swcall");
  std::string why;
  const auto hex = jx::dbg::test::CompileWithTavc(
      "#device PIC18F452\n#fuses HS,NOWDT,NOLVP,DEBUG\nunsigned int8 counter;\nvoid add(void) {\n"
      "   counter++;\n"  // line 5
      "}\nvoid main() {\n   counter = 0;\n   while (1) {\n"
      "      add();\n"  // line 10: called twice, so called, not written in place
      "      add();\n"
      "   }\n}\n",
      "+FH", dir, why);
  ASSERT_TRUE(hex) << why;
  const jx::dbg::test::CodFacts cod = jx::dbg::test::ReadCodWithGpvc(dir + "/road.cod", dir, "road.c");
  const uint32_t line5 = cod.line_address.at(5), line10 = cod.line_address.at(10), line12 = cod.line_address.at(12);
  const std::string counter = Hex(cod.symbol.at("COUNTER"));
  const size_t pty = ini.find("@PTY@");
  if (pty != std::string::npos) ini.replace(pty, 5, unit.Path());
  std::ofstream(dir + "/jxw.ini") << ini;
  const HostRun run = RunHost({"--library", library, "--devices", Database(), "--ini", dir + "/jxw.ini", "connect",
                               "download", *hex, "reset", "break-mode", "1", "break", Hex(line5), "go", "stack",
                               "read-ram", counter, "1", "go", "stack", "read-ram", counter, "1", "go", "read-ram",
                               counter, "1", "disconnect"},
                              environment);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Occurrences(run.output, "DBG_GO1: true pc=" + Hex(line5) + " "), 3u) << run.output;
  for (const char* value : {": 00\n", ": 01\n", ": 02\n"})
    EXPECT_NE(run.output.find("DBG_READ_RAM: true " + counter + value), std::string::npos) << value << run.output;
  // One return address: into main, just after a call on line 10 or 11.
  const std::string stack = LineOf(run.output, "DBG_READ_STACK");
  ASSERT_EQ(stack.rfind("true count=1 0x", 0), 0u) << run.output;
  const unsigned long back = std::stoul(stack.substr(std::string("true count=1 ").size()), nullptr, 16);
  EXPECT_GT(back, line10);
  EXPECT_LE(back, line12);
}

TEST(DbgHost, SoftwareBreakpointsInACalledFunctionThroughTheUsbBuild) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  LinedUnit u({"--part", "PIC18F452", "--database", Database()});
  SoftwareBreakInACalledFunction(Library(), u.unit, "[ICD-VLINK]\nPORT=ICD-V40\n", u.Environment());
}

TEST(DbgHost, SoftwareBreakpointsInACalledFunctionThroughTheSerialBuild) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  jx::dbg::sim::UnitProcess unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit",
                                 {"--part", "PIC18F452", "--database", Database(), "--reopen-resets", "1",
                                  "--max-seconds", "120"});
  SoftwareBreakInACalledFunction(SerialLibrary(), unit, "[ICD-KLINK]\nPORT=@PTY@\nBAUD_RATE=115200\n", {});
}

// A step from a software breakpoint that was hit, cleared and set again runs the program's own
// instruction there, as the user walks it through either library: break at bump's increment, run,
// clear it, step, set it again, and step round the loop onto it and over it. Every step from the
// increment adds one to the counter, every halt reports the instruction that runs next, and the
// return stack holds no address the program never pushed.
void StepFromABreakpointSetAgain(const std::string& library, const std::string& ini_text,
                                 const std::vector<std::string>& unit_args, bool lined) {
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_stepagain");
  std::string why;
  const auto hex = jx::dbg::test::CompileWithTavc(
      "#device PIC18F452\n#fuses HS,NOWDT,NOLVP,DEBUG\nunsigned int8 n;\n\nvoid bump(void) {\n"
      "   n++;\n"  // line 6
      "}\nvoid main() {\n   n = 0;\n   while (1)\n      bump();\n}\n",
      "+FH", dir, why);
  ASSERT_TRUE(hex) << why;
  const jx::dbg::test::CodFacts cod = jx::dbg::test::ReadCodWithGpvc(dir + "/road.cod", dir, "road.c");
  ASSERT_EQ(cod.line_address.count(6), 1u);
  const std::string n = Hex(cod.symbol.at("N"));
  // bump's increment and the address after main's call of bump, by gputils' disassembler.
  const jx::test::ToolRun listed = jx::test::RunTool({"gpdasm", "-p", "p18f452", *hex}, dir + "/gpdasm.log");
  ASSERT_TRUE(listed.ok) << listed.output;
  unsigned long increment = 0, after_call = 0;
  std::istringstream in(listed.output);
  for (std::string line; std::getline(in, line);) {
    char op[16] = {};
    unsigned long address = 0, word = 0;
    if (std::sscanf(line.c_str(), "%lx: %lx %15s", &address, &word, op) != 3) continue;
    if (increment == 0 && address >= cod.line_address.at(6) && std::string(op) == "incf") increment = address;
    if (std::string(op) == "call") after_call = address + 4;
    if (std::string(op) == "rcall") after_call = address + 2;
  }
  ASSERT_NE(increment, 0u) << listed.output;
  // bump called once is entered and left by jumps (no call: the stack stays empty).
  const bool called = after_call != 0;
  const std::string b = Hex(increment);

  std::optional<LinedUnit> lined_unit;
  std::optional<jx::dbg::sim::UnitProcess> pty_unit;
  std::vector<std::string> environment;
  std::string ini = ini_text;
  if (lined) {
    lined_unit.emplace(unit_args);
    environment = lined_unit->Environment();
    ASSERT_FALSE(lined_unit->unit.Path().empty());
  } else {
    pty_unit.emplace(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit", unit_args);
    ASSERT_FALSE(pty_unit->Path().empty());
    ini.replace(ini.find("@PTY@"), 5, pty_unit->Path());
  }
  std::ofstream(dir + "/jxw.ini") << ini;
  std::vector<std::string> commands{"connect", "download", *hex, "reset", "break-mode", "1", "break", b, "go",
                                    "read-ram", n, "1", "clear-break", b, "step", "read-ram", n, "1", "break", b};
  for (int k = 0; k < 8; ++k) commands.insert(commands.end(), {"step", "read-ram", n, "1", "stack"});
  commands.insert(commands.end(), {"go", "read-ram", n, "1", "stack", "disconnect"});
  std::vector<std::string> args{"--library", library, "--devices", Database(), "--ini", dir + "/jxw.ini"};
  args.insert(args.end(), commands.begin(), commands.end());
  const HostRun run = RunHost(args, environment);
  EXPECT_EQ(run.status, 0) << run.output;

  // The halts and steps in order, each with the counter read after it.
  std::istringstream out(run.output);
  // bump's code: from its first line to its return after the increment.
  unsigned long bump_start = cod.line_address.at(6);
  for (const auto& [line, address] : cod.line_address)
    if (line == 5) bump_start = std::min<unsigned long>(bump_start, address);
  unsigned long pc = 0;
  int counter = -1, steps_from_increment = 0, halts = 0;
  bool from_increment = false;
  for (std::string line; std::getline(out, line);) {
    unsigned long value = 0, address = 0;
    unsigned count = 0;
    if (std::sscanf(line.c_str(), "DBG_GO1: true pc=%lx", &value) == 1) {
      EXPECT_EQ(value, increment) << "the halt names another instruction than the one that runs next\n" << run.output;
      ++halts;
      // A run from the increment runs it once on its way round to the breakpoint.
      from_increment = pc == increment;
      pc = value;
    } else if (std::sscanf(line.c_str(), "DBG_STEP: true pc=%lx", &value) == 1) {
      from_increment = pc == increment;
      if (from_increment) {
        EXPECT_EQ(value, increment + 2) << run.output;
        ++steps_from_increment;
      }
      pc = value;
    } else if (std::sscanf(line.c_str(), ("DBG_READ_RAM: true " + n + ": %x").c_str(), &count) == 1) {
      const int now = static_cast<int>(count);
      // The first run halts before the first increment; each step from it adds one.
      if (counter < 0) {
        EXPECT_EQ(now, 0) << run.output;
      } else {
        EXPECT_EQ(now, counter + (from_increment ? 1 : 0)) << "after the step from " << std::hex << pc << "\n"
                                                            << run.output;
      }
      counter = now;
      from_increment = false;
    } else if (std::sscanf(line.c_str(), "DBG_READ_STACK: true count=%u", &count) == 1) {
      // In bump main's return address, in main nothing: no address the program never pushed.
      const bool in_bump = pc >= bump_start && pc < increment + 4;
      EXPECT_EQ(count, called && in_bump ? 1u : 0u) << "at " << std::hex << pc << "\n" << run.output;
      if (count == 1 && std::sscanf(line.c_str(), "DBG_READ_STACK: true count=1 %lx", &address) == 1)
        EXPECT_EQ(address, after_call) << run.output;
    }
  }
  EXPECT_EQ(halts, 2) << run.output;
  // The step after clearing, and at least one after setting it again.
  EXPECT_GE(steps_from_increment, 2) << run.output;
}

TEST(DbgHost, AStepFromABreakpointSetAgainRunsTheProgramsInstructionThroughTheUsbBuild) {
  if (!DebugToolsPresent() || !jx::test::ToolOnPath("gpdasm"))
    JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  StepFromABreakpointSetAgain(Library(), "[ICD-VLINK]\nPORT=ICD-V40\n", {"--part", "PIC18F452", "--database", Database()},
                              true);
}

TEST(DbgHost, AStepFromABreakpointSetAgainRunsTheProgramsInstructionThroughTheSerialBuild) {
  if (!DebugToolsPresent() || !jx::test::ToolOnPath("gpdasm"))
    JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  StepFromABreakpointSetAgain(SerialLibrary(), "[ICD-KLINK]\nPORT=@PTY@\nBAUD_RATE=115200\n",
                              {"--part", "PIC18F452", "--database", Database(), "--reopen-resets", "1", "--max-seconds",
                               "120"},
                              false);
}

// A reset while the program is halted in its interrupt handler starts the program afresh with
// its interrupts: the next run halts in the handler again, as the first did (gpsim's own reset
// at that point left the program without interrupts for good), on both cores.
TEST(DbgHost, AResetInTheInterruptHandlerLeavesTheProgramItsInterrupts) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  struct Case {
    const char* part;
    const char* header;
    const char* timer;
    const char* core_option;
  } cases[] = {
      {"PIC18F452", "18F452", "RTCC_INTERNAL | RTCC_DIV_1 | RTCC_8_BIT", "+FH"},
      {"PIC16F877A", "16F877A", "RTCC_INTERNAL | RTCC_DIV_1", "+FM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    const std::string dir = jx::test::MakeTempDir("jx_dbghost_isrreset");
    std::string why;
    const auto hex = jx::dbg::test::CompileWithTavc(
        std::string("#include <") + c.header + ".h>\n#fuses HS,NOWDT,NOLVP,DEBUG\n#use delay(clock=20000000)\n" +
            "unsigned int8 ticks, loops;\n#int_timer0\nvoid timer0_isr(void) {\n"
            "   ticks++;\n"  // line 7
            "}\nvoid main() {\n   ticks = 0;\n   setup_timer_0(" + c.timer + ");\n"
            "   enable_interrupts(INT_TIMER0);\n   enable_interrupts(GLOBAL);\n   while (1)\n      loops++;\n}\n",
        c.core_option, dir, why);
    ASSERT_TRUE(hex) << why;
    const jx::dbg::test::CodFacts cod = jx::dbg::test::ReadCodWithGpvc(dir + "/road.cod", dir, "road.c");
    ASSERT_EQ(cod.line_address.count(7), 1u);
    const std::string line7 = Hex(cod.line_address.at(7)), ticks = Hex(cod.symbol.at("TICKS"));
    SerialUnit u(dir, {"--part", c.part, "--clock", "20000000"});
    ASSERT_FALSE(u.unit.Path().empty());
    const HostRun run = RunHost({"--library", SerialLibrary(), "--devices", Database(), "--ini", u.ini,
                                 "--run-limit", "20000", "connect", "download", *hex, "reset", "break", line7, "go",
                                 "read-ram", ticks, "1", "reset", "go", "read-ram", ticks, "1"},
                                {});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("run limit"), std::string::npos) << run.output;
    EXPECT_EQ(Occurrences(run.output, "DBG_GO1: true pc="), 2u) << run.output;
    // Both halts are the handler's first entry of a program started afresh.
    EXPECT_EQ(Occurrences(run.output, "DBG_READ_RAM: true " + ticks + ": 00\n"), 2u) << run.output;
  }
}

TEST(DbgHost, AUsbUnitUnpluggedDuringARunEndsTheRunWithTheLostLink) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_unplug");
  const RoadProgram p(dir);
  ASSERT_TRUE(p.hex) << p.why;
  // The unit ends itself (as if unplugged) while the program runs with the stream on: a run
  // that waits for a breakpoint or a halt, and would have waited for the host's run limit. The
  // connection, download and reset before the run take some 6 s here, and three times as long on
  // a loaded machine: the unit goes after 20 s, well before the run limit.
  LinedUnit u({"--part", "PIC18F452", "--database", Database(), "--max-seconds", "20"});
  ASSERT_FALSE(u.unit.Path().empty());
  std::ofstream(u.dir + "/jxw.ini") << "[ICD-VLINK]\nPORT=ICD-V40\n";
  const auto start = std::chrono::steady_clock::now();
  const HostRun run = RunHost({"--library", Library(), "--devices", Database(), "--ini", u.dir + "/jxw.ini",
                               "--run-limit", "60000", "connect", "download", *p.hex, "reset", "go-stream"},
                              u.Environment());
  ExpectLine(run.output, "DBG_RESET: true");
  EXPECT_NE(run.output.find("error: Could not run program: The connection to the ICD was lost"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("run limit"), std::string::npos) << run.output;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
}

TEST(DbgHost, TheDataEepromIsTheOneTheProgramWrites) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_eeprom");
  std::string why;
  const auto hex = jx::dbg::test::CompileWithTavc(
      "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP,DEBUG\n#use delay(clock=20000000)\nunsigned int8 n;\n"
      "void main() {\n   write_eeprom(5, 0xA7);\n   write_eeprom(6, n + 0x3C);\n   while (1)\n      n++;\n}\n",
      "+FH", dir, why);
  ASSERT_TRUE(hex) << why;
  SerialUnit u(dir, {"--clock", "20000000"});
  ASSERT_FALSE(u.unit.Path().empty());
  // Erased after the download; written by the program; a byte written through the debugger is
  // the program's too; programming reads what the program left.
  const HostRun run = u.Run({"connect", "download", *hex, "reset", "read-eeprom", "1", "4", "4", "stop-after-ms",
                             "500", "go", "read-eeprom", "1", "4", "4", "write-eeprom", "7", "\\x99", "read-eeprom",
                             "1", "4", "4", "read-eeprom", "0", "4", "4", "disconnect"});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> expected{"FF FF FF FF", "FF A7 3C FF", "FF A7 3C 99", "FF A7 3C 99"};
  std::vector<std::string> read;
  for (size_t at = run.output.find("DBG_READ_EEPROM: true 0x4: "); at != std::string::npos;
       at = run.output.find("DBG_READ_EEPROM: true 0x4: ", at + 1))
    read.push_back(run.output.substr(at + 27, 11));
  EXPECT_EQ(read, expected) << run.output;
}

// The unit on its terminal, served for either build: with its modem lines through a FIFO for the
// USB build's stand-in of libftdi1, or resetting at each reopen for the serial build; and the
// settings and environment that reach it.
struct EitherUnit {
  EitherUnit(bool serial, std::vector<std::string> args) : serial(serial), dir(jx::test::MakeTempDir("jx_dbghost_either")) {
    args.insert(args.end(), {"--max-seconds", "240"});
    if (serial) {
      args.insert(args.end(), {"--reopen-resets", "1"});
    } else {
      lines = dir + "/lines";
      args.insert(args.end(), {"--lines", lines});
    }
    unit = std::make_unique<jx::dbg::sim::UnitProcess>(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit", args);
    std::ofstream(dir + "/jxw.ini") << (serial ? "[ICD-KLINK]\nPORT=" + unit->Path() + "\nBAUD_RATE=115200\n"
                                               : std::string("[ICD-VLINK]\nPORT=ICD-V40\n"));
  }
  HostRun Run(std::vector<std::string> commands, const std::vector<std::string>& options = {}) const {
    std::vector<std::string> args{"--library", serial ? SerialLibrary() : Library(), "--devices", Database(),
                                  "--ini", dir + "/jxw.ini"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), commands.begin(), commands.end());
    return RunHost(args, serial ? std::vector<std::string>{}
                                : std::vector<std::string>{"LD_LIBRARY_PATH=" + FakeFtdiDir(),
                                                           "JX_FAKE_FTDI_PTY=" + unit->Path(), "JX_FAKE_FTDI_LINES=" + lines});
  }
  bool serial;
  std::string dir, lines;
  std::unique_ptr<jx::dbg::sim::UnitProcess> unit;
};

// A program that prints "ready" and waits in getc() for each character, printing what it got:
// the host types one character per run and stops the run a while after the answer came, so the
// program asks for the next one as the run ends (the unit asks once). The character typed in the
// next run reaches it, through either build, on both cores (the call returned true, nothing
// arrived, and the program's variable kept the first character).
TEST(DbgHost, InputTypedAfterAStoppedRunReachesTheProgramThroughBothBuilds) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  struct Core {
    const char* part;
    const char* header;
    const char* option;
  } cores[] = {{"PIC18F452", "18F452", "+FH"}, {"PIC16F877A", "16F877A", "+FM"}};
  for (const bool serial : {false, true}) {
    for (const Core& core : cores) {
      SCOPED_TRACE(std::string(serial ? "serial " : "USB ") + core.part);
      const std::string dir = jx::test::MakeTempDir("jx_dbghost_input");
      std::string why;
      const auto hex = jx::dbg::test::CompileWithTavc(
          std::string("#include <") + core.header + ".h>\n#device ICD=TRUE\n#fuses HS,NOWDT,NOLVP,DEBUG\n"
              "#use delay(clock=20000000)\n#use rs232(DEBUGGER)\nchar c;\nunsigned int8 count;\nvoid main() {\n"
              "   count = 0;\n   printf(\"ready\\r\\n\");\n   while (1) {\n      c = getc();\n      count++;\n"
              "      printf(\"got %c\\r\\n\", c);\n   }\n}\n",
          core.option, dir, why);
      ASSERT_TRUE(hex) << why;
      const jx::dbg::test::CodFacts cod = jx::dbg::test::ReadCodWithGpvc(dir + "/road.cod", dir, "road.c");
      const std::string c = Hex(cod.symbol.at("C")), count = Hex(cod.symbol.at("COUNT"));
      EitherUnit u(serial, {"--part", core.part, "--database", Database(), "--clock", "20000000"});
      ASSERT_FALSE(u.unit->Path().empty());
      const HostRun run = u.Run({"connect", "download", *hex, "reset", "type", "A", "stop-when", "got A\\r\\n", "400",
                                 "go-stream", "type", "B", "stop-when", "got B\\r\\n", "400", "go-stream", "read-ram", c,
                                 "1", "read-ram", count, "1", "disconnect"},
                                {"--run-limit", "15000"});
      EXPECT_EQ(run.status, 0) << run.output;
      const std::vector<std::string> streams = Streams(run.output);
      ASSERT_EQ(streams.size(), 2u) << run.output;
      EXPECT_EQ(streams[0], "ready\\r\\ngot A\\r\\n");
      EXPECT_EQ(streams[1], "got B\\r\\n");
      EXPECT_EQ(run.output.find("run limit"), std::string::npos) << run.output;
      ExpectLine(run.output, "DBG_READ_RAM: true " + c + ": 42");
      ExpectLine(run.output, "DBG_READ_RAM: true " + count + ": 02");
    }
  }
}

// A unit that stops answering in the middle of the connection (its cable pulled after three
// packets, while the part is identified): DBG_ESTABLISH_COMMUNICATION fails with the link's text,
// through either build, and the calls after it find no connection (it answered true with "Did
// not ack message 18").
TEST(DbgHost, AUnitThatStopsAnsweringWhileConnectingFailsTheConnection) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  for (const bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "serial" : "USB");
    EitherUnit u(serial, {"--part", "PIC18F452", "--database", Database(), "--exit-after", "3"});
    ASSERT_FALSE(u.unit->Path().empty());
    const HostRun run = u.Run({"connect", "read-ram", "0x20", "1"});
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string connect = LineOf(run.output, "DBG_ESTABLISH_COMMUNICATION");
    // The link's own text: a message the unit did not acknowledge (USB), or the terminal gone.
    EXPECT_EQ(connect.rfind("false error: ", 0), 0u) << run.output;
    EXPECT_NE(connect.find(serial ? "was lost" : "Did not ack message"), std::string::npos) << run.output;
    EXPECT_EQ(LineOf(run.output, "DBG_READ_RAM").rfind("false", 0), 0u) << run.output;
  }
}

// The dsPIC's data EEPROM through either build, addressed from its first byte as on every part:
// a download of a file with EEPROM words, their read, a write and a change queued for the next
// download meet the bytes the read-back of the target shows (the read gave zeros and the write
// and the queued change did nothing, all reported done).
TEST(DbgHost, TheDsPicsDataEepromThroughBothBuilds) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  if (!jx::test::ToolOnPath("srec_cat")) JX_MISSING_TOOL() << "srecord missing";
  for (const bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "serial" : "USB");
    EitherUnit u(serial, {"--part", "DSPIC30F2010", "--database", Database()});
    ASSERT_FALSE(u.unit->Path().empty());
    const std::string hex = u.dir + "/eeprom.hex", back = u.dir + "/back.hex";
    std::ofstream(hex) << ":080000000000000000000000F8\n:0200000400FFFB\n:08F80000112200003344000056\n:00000001FF\n";
    const HostRun run = u.Run({"connect", "force", "DSPIC30F2010", "download-plain", hex, "read-eeprom", "0", "0", "4",
                               "write-eeprom-plain", "0", "\\x55\\x66", "read-eeprom", "0", "0", "4", "modify-eeprom",
                               "2", "\\x99", "download-plain", hex, "read-eeprom", "0", "0", "4", "read-eeprom", "0",
                               "0xFC00", "1", "upload", back, "disconnect"});
    const std::vector<std::string> expected{"11 22 33 44", "55 66 33 44", "11 22 99 44"};
    std::vector<std::string> read;
    for (size_t at = run.output.find("DBG_READ_EEPROM: true 0x0: "); at != std::string::npos;
         at = run.output.find("DBG_READ_EEPROM: true 0x0: ", at + 1))
      read.push_back(run.output.substr(at + 27, 11));
    EXPECT_EQ(read, expected) << run.output;
    ExpectLine(run.output, "DBG_READ_EEPROM: false 0xFC00: 00 error: Could not read EEPROM: 0xFC00 is not in the data "
                           "EEPROM of DSPIC30F2010");
    // The read-back: the last download's words at the EEPROM's place in the file.
    const jx::test::ToolRun dump = jx::test::RunTool(
        {"srec_cat", back, "-intel", "-crop", "0xFFF800", "0xFFF808", "-o", "-", "-hex-dump"}, u.dir + "/dump.log");
    ASSERT_TRUE(dump.ok) << dump.output;
    EXPECT_NE(dump.output.find("11 22 00 00 99 44 00 00"), std::string::npos) << dump.output;
  }
}

// A dsPIC behind the unit is found by its device ID, not named by the host: by the connection,
// the part's name with and without the voltage kept, the target test and the read-back, through
// either build (each but the name with the voltage kept said "Could not detect target chip": the
// dsPIC's ID was read after the PIC18 read had switched the programming voltage off).
TEST(DbgHost, ADsPicIsFoundByItsIdThroughBothBuilds) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  for (const bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "serial" : "USB");
    EitherUnit u(serial, {"--part", "DSPIC30F2010", "--database", Database()});
    ASSERT_FALSE(u.unit->Path().empty());
    const std::string back = u.dir + "/back.hex";
    const HostRun run =
        u.Run({"connect", "options", "target", "target-keep", "target", "test-target", "upload", back, "disconnect"});
    EXPECT_EQ(run.status, 0) << run.output;
    ExpectLine(run.output, "DBG_ESTABLISH_COMMUNICATION: true");
    ExpectLine(run.output, "  Processor;SR;;DSPIC30F2010;The target microcontroller part number");
    size_t named = 0;
    for (size_t at = run.output.find("DBG_GET_TARGET_NAME: true DSPIC30F2010\n"); at != std::string::npos;
         at = run.output.find("DBG_GET_TARGET_NAME: true DSPIC30F2010\n", at + 1))
      ++named;
    EXPECT_EQ(named, 3u) << run.output;
    ExpectLine(run.output, "DBG_TEST_TARGET: true DSPIC30F2010");
    EXPECT_NE(run.output.find("DBG_UPLOAD_FROM_TARGET: true "), std::string::npos) << run.output;
    EXPECT_NE(jx::test::ReadText(back).find(";DSPIC30F2010"), std::string::npos);
  }
}

// A program compiled with its COFF file, downloaded from it and verified against it, on both
// cores through either build: the verification compares the code and finds no difference (it
// failed with "Could not read target ROM: Internal Error": a COFF section is one block, longer
// than one read of the unit carries).
TEST(DbgHost, AProgramVerifiesAgainstItsCoffFileThroughBothBuilds) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  const struct Core {
    const char* part;
    const char* header;
    const char* option;
  } cores[] = {{"PIC18F452", "18F452", "+FH"}, {"PIC16F877A", "16F877A", "+FM"}};
  for (const Core& core : cores) {
    const std::string dir = jx::test::MakeTempDir("jx_dbghost_coff");
    std::ofstream(dir + "/road.c") << "#include <" << core.header
                                   << ".h>\n#fuses HS,NOWDT,NOLVP\n#use delay(clock=20000000)\n"
                                      "#use rs232(baud=9600, xmit=PIN_C6, rcv=PIN_C7)\nunsigned int8 a[40];\nunsigned int8 i;\n"
                                      "void main() {\n   for (i = 0; i < 40; i++) a[i] = i * 3 + 1;\n"
                                      "   printf(\"%u %u\", a[3], a[39]);\n   while (1) ;\n}\n";
    const jx::test::ToolRun compile = jx::test::RunTool(
        {std::string(JX_STAGE_DIR) + "/tavc/tavc", core.option, "+DF", "road.c"}, dir + "/tavc.log", dir);
    ASSERT_EQ(compile.exit_code, 0) << compile.output << jx::test::ReadText(dir + "/road.err");
    const std::string cof = dir + "/road.cof";
    for (const bool serial : {false, true}) {
      SCOPED_TRACE(std::string(serial ? "serial " : "USB ") + core.part);
      EitherUnit u(serial, {"--part", core.part, "--database", Database()});
      ASSERT_FALSE(u.unit->Path().empty());
      const HostRun run = u.Run({"connect", "download-plain", cof, "verify", cof, "results", "disconnect"});
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_NE(run.output.find("DBG_VERIFY_HEX_FILE: true progress="), std::string::npos) << run.output;
      ExpectLine(run.output, "DBG_GET_VERIFICATION_RESULTS: true len=0");
    }
  }
}

// What a verification found, as DBG_GET_VERIFICATION_RESULTS lists it: the lines of its program,
// data EEPROM and configuration sections.
struct Findings {
  std::vector<std::string> program, eeprom, config;
};

// The exports a host run called, in order, each with what it printed (DBG_GET_VERIFICATION_RESULTS
// with the findings it listed).
struct Called {
  std::string name, result;
  Findings findings;
};

std::vector<Called> CallsOf(const std::string& output) {
  std::vector<Called> calls;
  std::istringstream lines(output);
  std::string line;
  int section = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("  |", 0) == 0 && !calls.empty()) {
      const std::string text = line.substr(3);
      if (text.find_first_not_of(' ') == std::string::npos) {
        ++section;
      } else {
        Findings& f = calls.back().findings;
        (section == 0 ? f.program : section == 1 ? f.eeprom : f.config).push_back(text);
      }
      continue;
    }
    const size_t colon = line.find(": ");
    if (line.rfind("DBG_", 0) != 0 || colon == std::string::npos) continue;
    calls.push_back({line.substr(0, colon), line.substr(colon + 2), {}});
    section = 0;
  }
  return calls;
}

// A part of each family with a program of its own written to it, and the export that reads the
// part back (the dbghost command).
struct ReadBackCase {
  const char* name;
  const char* part;
  const char* option;  // the compiler's, or none: the dsPIC's HEX file below
  const char* read;    // "upload", "checksum", "config" or "read-rom"
};

class ReadBackThenVerify : public ::testing::TestWithParam<ReadBackCase> {};

// A dsPIC's program of four instructions and its seven configuration words (three bytes each,
// a fourth zero, from 0x1F00000 of the file).
constexpr const char* kDsPicProgram =
    ":100000000001040012342000567880000000000037\n"
    ":0200000401F009\n"
    ":1000000007C100003F8000008703000000000000DF\n"
    ":0C001000000000000000000003000000E1\n"
    ":00000001FF\n";

// An export that reads the part back into the library's image (the checksum, the upload to a HEX
// file, the configuration, a ROM read) followed by each verification: a blank check of the image
// as the read left it (area 0) finds nothing, as do the verifications of the file written and of
// the file read back; a blank check of the whole chip or of its program memory lists the
// program's words and no configuration (the blank image has none), of the data EEPROM nothing.
// The image starts as a blank check leaves it (nothing converted). The configuration was compared
// at another address than the one it was read from (a 14-bit part's 0x2007 at 0x1003, the dsPIC's
// 0xF80000 at 0x7C0000, the PIC12F509's at its calibration word or at 0xFFF): the blank check
// listed a configuration the part does not hold.
TEST_P(ReadBackThenVerify, FindsOnlyWhatThePartHolds) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  const ReadBackCase& c = GetParam();
  EitherUnit u(false, {"--part", c.part, "--database", Database()});
  ASSERT_FALSE(u.unit->Path().empty());
  std::string hex = u.dir + "/written.hex";
  if (c.option) {
    std::string why;
    const std::optional<std::string> compiled = jx::dbg::test::CompileWithTavc(
        std::string("#device ") + c.part + "\n#fuses NOWDT\nint counter;\nvoid main() {\n   counter = 0;\n"
                    "   while (1) counter++;\n}\n",
        c.option, u.dir, why);
    ASSERT_TRUE(compiled) << why;
    hex = *compiled;
  } else {
    std::ofstream(hex) << kDsPicProgram;
  }
  const std::string back = u.dir + "/back.hex";
  std::vector<std::string> read{c.read};
  if (read[0] == "upload") read.push_back(back);
  if (read[0] == "read-rom") read.insert(read.end(), {"0", "0", "4"});
  // Each verification with what it finds: 'n' nothing, 'p' the program's words only.
  const std::vector<std::pair<std::vector<std::string>, char>> verifications = {
      {{"blank", "0"}, 'n'}, {{"verify", hex}, 'n'}, {{"blank", "1"}, 'p'}, {{"blank", "2"}, 'p'},
      {{"blank", "3"}, 'n'}};
  std::vector<std::string> commands = {"connect", "force", c.part, "download-plain", hex, "upload", back};
  for (const auto& [verify, finds] : verifications) {
    commands.insert(commands.end(), {"blank", "3"});
    commands.insert(commands.end(), read.begin(), read.end());
    commands.insert(commands.end(), verify.begin(), verify.end());
    commands.push_back("results");
  }
  commands.insert(commands.end(), {"verify", back, "results"});
  // A read cancelled by its progress callback, then a blank check of the image it left: the part's
  // configuration is compared where it was read (the read had cleared the flag that says so, and
  // the check compared the configuration at an address converted once more).
  const bool cancellable = read[0] == "upload" || read[0] == "checksum";
  if (cancellable) {
    commands.insert(commands.end(), {"cancel-at", "2"});
    commands.insert(commands.end(), read.begin(), read.end());
    commands.insert(commands.end(), {"blank", "0", "results"});
  }
  commands.push_back("disconnect");
  const HostRun run = u.Run(commands);
  EXPECT_EQ(run.status, cancellable ? 1 : 0) << run.output;
  const std::vector<Called> calls = CallsOf(run.output);
  ASSERT_EQ(calls.size(), 4 + 4 * verifications.size() + 3 + (cancellable ? 3 : 0)) << run.output;
  size_t at = 4;
  auto check = [&](const std::string& row, char finds, const Called& verify, const Called& results) {
    SCOPED_TRACE(row);
    EXPECT_EQ(verify.result.rfind("true", 0), 0u) << verify.name << ": " << verify.result;
    EXPECT_EQ(results.result.rfind("true", 0), 0u) << results.result;
    const Findings& f = results.findings;
    std::string listed;
    for (const auto* section : {&f.program, &f.eeprom, &f.config})
      for (const std::string& line : *section) listed += line + "\n";
    EXPECT_TRUE(f.config.empty()) << listed;
    EXPECT_TRUE(f.eeprom.empty()) << listed;
    EXPECT_EQ(f.program.empty(), finds == 'n') << listed;
  };
  for (const auto& [verify, finds] : verifications) {
    const std::string row = std::string(c.read) + " then " + verify[0] + " " + (verify[0] == "blank" ? verify[1] : "of the file written");
    EXPECT_EQ(calls[at].result.rfind("true", 0), 0u) << row << ": " << calls[at].result;
    EXPECT_EQ(calls[at + 1].result.rfind("true", 0), 0u) << row << ": " << calls[at + 1].name << " " << calls[at + 1].result;
    check(row, finds, calls[at + 2], calls[at + 3]);
    at += 4;
  }
  // The file read back holds what the part holds, configuration included.
  check("the file read back verified", 'n', calls[at], calls[at + 1]);
  if (cancellable) {
    EXPECT_NE(calls[at + 2].result.find("Canceled by the user"), std::string::npos) << calls[at + 2].result;
    check(std::string(c.read) + " cancelled then blank 0", 'n', calls[at + 3], calls[at + 4]);
  }
}

std::vector<ReadBackCase> ReadBackCases() {
  const ReadBackCase parts[] = {{"pic12", "PIC12F509", "+FB", nullptr},
                                {"pic14", "PIC16F877A", "+FM", nullptr},
                                {"pic18", "PIC18F452", "+FH", nullptr},
                                {"dspic", "DSPIC30F2010", nullptr, nullptr}};
  std::vector<ReadBackCase> cases;
  for (const ReadBackCase& p : parts)
    for (const char* read : {"upload", "checksum", "config", "read-rom"}) cases.push_back({p.name, p.part, p.option, read});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FamiliesAndReads, ReadBackThenVerify, ::testing::ValuesIn(ReadBackCases()),
                         [](const ::testing::TestParamInfo<ReadBackCase>& info) {
                           std::string read = info.param.read;
                           read.erase(std::remove(read.begin(), read.end(), '-'), read.end());
                           return std::string(info.param.name) + "_" + read;
                         });

// A firmware for a unit of the MC family: its words, with the switch code at 0x1F00-0x1FFF.
constexpr const char* kMcFirmware =
    "; SWITCH_CODE_START = 0x1F00\n"
    "; SWITCH_CODE_LENGTH = 0x100\n"
    ":1000000001000200030004000500060007000800CC\n"
    ":020000040000FA\n"
    ":103E000011112222333344045505660677078808CA\n"
    ":08020000AA00BB00CC00DD00E8\n"
    ":00000001FF\n";

TEST(DbgHost, AFirmwareUpdateLeavesTheUnitsMemoryEqualToTheFileWithTheSwitchCodeLast) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  if (!jx::test::ToolOnPath("srec_cmp")) JX_MISSING_TOOL() << "srecord missing";
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_firmware");
  const std::string firmware = dir + "/firmware.hex";
  std::ofstream(firmware) << kMcFirmware;
  const std::string dump = dir + "/written.hex";
  {
    LinedUnit u({"--mode", "mc", "--dump-firmware", dump});
    ASSERT_FALSE(u.unit.Path().empty());
    const HostRun run = RunHost({"--library", Library(), "--ini", dir + "/jxw.ini", "connect", "update-firmware",
                                 firmware},
                                u.Environment());
    const std::string update = LineOf(run.output, "DBG_UPDATE_FIRMWARE");
    EXPECT_EQ(update.rfind("true progress=", 0), 0u) << run.output;
    EXPECT_NE(update.find("0..100 rising"), std::string::npos) << update;
    EXPECT_EQ(u.unit.Wait(), 0);
  }
  const jx::test::ToolRun cmp = jx::test::RunTool({"srec_cmp", firmware, "-intel", dump, "-intel"}, dir + "/cmp.log");
  EXPECT_TRUE(cmp.ok) << cmp.output;
  // The switch code's eight words are the last written.
  std::ifstream order(dump + ".order");
  std::vector<unsigned long> addresses;
  std::string line;
  while (std::getline(order, line)) addresses.push_back(std::stoul(line, nullptr, 16));
  ASSERT_EQ(addresses.size(), 20u);
  for (size_t i = 12; i < 20; ++i) EXPECT_EQ(addresses[i], 0x1F00u + (i - 12)) << i;
  for (size_t i = 0; i < 12; ++i) EXPECT_LT(addresses[i], 0x1F00u) << i;
}

// The bytes HEX holds at the file addresses [FIRST, FIRST + COUNT) as srecord reads them, each
// as two upper-case digits and a blank between (as the host prints a read), "--" for a byte the
// file leaves out.
std::string HexFileBytes(const std::string& hex, unsigned long first, int count, const std::string& dir) {
  using jx::dbg::test::HexOf;
  const jx::test::ToolRun dump = jx::test::RunTool(
      {"srec_cat", hex, "-intel", "-crop", HexOf(first), HexOf(first + count), "-o", "-", "-hex-dump"},
      dir + "/srec_dump.log");
  EXPECT_TRUE(dump.ok) << dump.output;
  std::map<unsigned long, std::string> bytes;
  std::istringstream in(dump.output);
  for (std::string line; std::getline(in, line);) {
    // "00000020:             04 28 00 00     ...": the address, then sixteen slots of three.
    if (line.size() < 9 || line[8] != ':') continue;
    const unsigned long base = std::stoul(line.substr(0, 8), nullptr, 16);
    for (int k = 0; k < 16; ++k) {
      const size_t at = 9 + 3 * static_cast<size_t>(k);
      if (at + 3 > line.size()) break;
      const std::string slot = line.substr(at + 1, 2);
      if (std::isxdigit(static_cast<unsigned char>(slot[0])) && std::isxdigit(static_cast<unsigned char>(slot[1])))
        bytes[base + static_cast<unsigned long>(k)] = slot;
    }
  }
  std::string text;
  for (int i = 0; i < count; ++i) {
    const auto it = bytes.find(first + static_cast<unsigned long>(i));
    std::string byte = it == bytes.end() ? "--" : it->second;
    for (char& c : byte) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    text += (i == 0 ? "" : " ") + byte;
  }
  return text;
}

// What the libraries keep about the part's memory beside the part, settled by every operation
// that changes that memory, through either build against the unit, with programs Tavc built:
// software breakpoints and the program words they saved (a download of another program, an
// erase, a ROM write and a disconnect each take them, and no later clear, break mode change or
// clear of every breakpoint writes an old word back), the queued changes (a refused download
// drops them: a change queued again is not doubled and the next download gets none; a merged
// change longer than a packet is written), a read-back cancelled by its progress callback (the
// blank check after it compares the configuration where it was read), a read-back into a file
// that cannot be written (refused before the part is read), and a ROM read from the last program
// word into the ID words. Every word read back is compared with what srecord reads in the file
// that was written.
struct SettleCase {
  const char* name;
  bool serial;
  const char* part;
  const char* header;
  const char* option;
  bool debuggable;  // the part has a debugger record: breakpoints and debug downloads
  int word_bytes;   // bytes of the file per program address (2: word-addressed program memory)
  uint32_t last_word;  // the last program word (a ROM read from it runs on into the ID words where they meet)
  int eeprom;       // data EEPROM bytes
  const char* erased;  // an erased program word as a read shows it
  // Every row; else only the queued changes longer than a packet (the other build of a part).
  bool full;
};

class StateSettles : public ::testing::TestWithParam<SettleCase> {};

TEST_P(StateSettles, WhatTheLibraryKeepsBesideThePartFollowsThePart) {
  if (!DebugToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim, gputils or srecord missing";
  const SettleCase& c = GetParam();
  EitherUnit u(c.serial, {"--part", c.part, "--database", Database()});
  ASSERT_FALSE(u.unit->Path().empty());
  // Program A, and program B whose words differ from A's where A has its breakpoints.
  const std::string fuses = c.debuggable ? "#fuses HS,NOWDT,NOLVP,DEBUG\n" : "#fuses NOWDT\n";
  std::string why;
  auto compile = [&](const std::string& body, const std::string& folder) {
    std::filesystem::create_directories(folder);
    return jx::dbg::test::CompileWithTavc(std::string("#include <") + c.header + ".h>\n" + fuses + body, c.option,
                                          folder, why);
  };
  const auto a = compile(
      "unsigned int8 counter, total;\nvoid main() {\n   counter = 0;\n   total = 0;\n   while (1) {\n"
      "      counter++;\n      total += counter;\n   }\n}\n",
      u.dir + "/a");
  ASSERT_TRUE(a) << why;
  const auto b = compile(
      "unsigned int16 x, y;\nvoid main() {\n   x = 1000;\n   y = 3;\n   while (1) {\n      x = x * 3 + y;\n"
      "      y ^= x;\n      x--;\n   }\n}\n",
      u.dir + "/b");
  ASSERT_TRUE(b) << why;
  const auto step = static_cast<uint32_t>(c.word_bytes);  // file bytes per address
  auto word_of = [&](const std::string& hex, uint32_t address) {
    return HexFileBytes(hex, static_cast<unsigned long>(address) * static_cast<unsigned long>(step), 2, u.dir);
  };
  // Two program addresses past the reset vector where both programs have code and differ.
  std::vector<uint32_t> spots;
  for (uint32_t address = 8 / step; spots.size() < 2 && address < 0x100 / step; address += 2 / step) {
    const std::string in_a = word_of(*a, address), in_b = word_of(*b, address);
    if (in_a.find('-') == std::string::npos && in_b.find('-') == std::string::npos && in_a != in_b)
      spots.push_back(address);
  }
  ASSERT_EQ(spots.size(), 2u) << "the two programs have no two differing words";
  const std::string x = Hex(spots[0]), y = Hex(spots[1]);
  const std::string bx = word_of(*b, spots[0]), by = word_of(*b, spots[1]);
  // A change queued for a download of B, at the first place B has code, and one of 300 bytes
  // past B's code, more than a packet carries.
  const std::string q = x;
  const std::string bq1 = word_of(*b, spots[0] + 2 / step);
  const uint32_t far = 0x200 / step;
  std::string long_change;
  for (int i = 0; i < 300; ++i) {
    char text[8];
    // Bytes of program words the part can hold (the 12-bit core's high byte has four bits).
    std::snprintf(text, sizeof text, "\\x%02X", i % 2 == 0 ? i / 2 : (i / 2) & 0x0F);
    long_change += text;
  }
  std::string eeprom_change;
  for (int i = 0; i < 255 && i < c.eeprom; ++i) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", i);
    eeprom_change += text;
  }

  std::vector<std::string> commands{"connect"};
  if (!c.debuggable) commands.insert(commands.end(), {"force", c.part});
  if (c.debuggable && c.full) {
    commands.insert(commands.end(), {
        // 1: breakpoints in A, then B downloaded over them.
        "download", *a, "reset", "break-mode", "1", "break", x, "break", y, "download", *b,
        "read-rom", "0", x, "1", "clear-break", x, "read-rom", "0", x, "1", "clear-break", "-1", "read-rom", "0", y, "1",
        // A breakpoint set in B and the hardware mode chosen: the word put back is B's own.
        "reset", "break", x, "break-mode", "0", "read-rom", "0", x, "1", "clear-break", x, "break-mode", "1",
        // 2: a ROM write over a breakpoint's word.
        "break", x, "write-rom-plain", x, "\\x00\\x00", "clear-break", x, "read-rom", "0", x, "1",
        // 3: a breakpoint left set over a disconnect: the next connection finds B's word.
        "break", y, "disconnect", "connect", "read-rom", "0", y, "1",
        // 2: an erase of program memory under a breakpoint.
        "reset", "break", y, "erase", "0", "clear-break", y, "read-rom", "0", y, "1"});
  }
  if (c.full)
    commands.insert(commands.end(), {
        // 4: a change queued, a download refused, the change queued again.
        "modify-rom", q, "\\x12\\x04", "download", u.dir + "/nosuch.hex", "modify-rom", q, "\\x12\\x04",
        "download-plain", *b, "read-rom", "0", q, "2",
        // 4: a change dropped by a refused download.
        "modify-rom", q, "\\x56\\x07", "download", u.dir + "/nosuch.hex"});
  // 7: a queued change longer than a packet, with 255 bytes of data EEPROM, in the next download.
  commands.insert(commands.end(), {"modify-rom", Hex(far), long_change});
  if (c.eeprom > 0) commands.insert(commands.end(), {"modify-eeprom", "0", eeprom_change});
  commands.insert(commands.end(), {"download-plain", *b, "read-rom", "0", q, "1", "read-rom", "0", Hex(far), "2",
                                   "read-rom", "0", Hex(far + 296 / step), "2"});
  if (c.eeprom > 0)
    commands.insert(commands.end(), {"read-eeprom", "0", "0", "4", "read-eeprom", "0", "0xFB", "4"});
  if (c.full)
    commands.insert(commands.end(), {
      // 5: a read-back and a checksum cancelled, each followed by a blank check of the image.
      "cancel-at", "3", "upload", u.dir + "/back.hex", "blank", "0", "results", "cancel-at", "3", "checksum", "blank",
      "0", "results",
      // 8: a read-back into a folder that does not exist; a read from the last program word on.
      "upload", u.dir + "/no/such/folder/back.hex", "read-rom", "0", Hex(c.last_word), step == 2 ? "2" : "1"});
  // 3: a host that goes without a disconnect (the IDE unloads the library) with a breakpoint set:
  // the next host finds B's word (below). (A serial unit: the next host's open of the port resets
  // it, as a USB unit's reset needs the disconnect's line change.)
  const bool unload_with_breakpoint = c.debuggable && c.full && c.serial;
  if (unload_with_breakpoint) {
    commands.insert(commands.end(), {"reset", "break-mode", "1", "break", x});
  } else {
    commands.push_back("disconnect");
  }
  const HostRun run = u.Run(commands);

  const std::vector<Called> calls = CallsOf(run.output);
  size_t at = 0;
  // The next call, which must be NAME; its result.
  auto next = [&](const std::string& name) -> std::string {
    while (at < calls.size() && calls[at].name != name) ++at;
    if (at == calls.size()) {
      ADD_FAILURE() << "no further " << name << "\n" << run.output;
      return "(none)";
    }
    return calls[at++].result;
  };
  auto read_of = [](uint32_t address, const std::string& bytes) { return "true " + Hex(address) + ": " + bytes; };
  auto expect_next = [&](const std::string& name, const std::string& result) {
    const std::string got = next(name);
    EXPECT_EQ(got, result) << name << "\n" << run.output;
  };
  auto expect_next_starts = [&](const std::string& name, const std::string& start) {
    const std::string got = next(name);
    EXPECT_EQ(got.rfind(start, 0), 0u) << name << ": " << got << "\n" << run.output;
  };
  auto expect_nothing_found = [&](const std::string& row) {
    while (at < calls.size() && calls[at].name != "DBG_GET_VERIFICATION_RESULTS") ++at;
    ASSERT_LT(at, calls.size()) << row << "\n" << run.output;
    EXPECT_EQ(calls[at].result, "true len=0") << row << "\n" << run.output;
    ++at;
  };
  const std::string not_set = "false error: Could not remove breakpoint address: ";
  if (c.debuggable && c.full) {
    expect_next_starts("DBG_DOWNLOAD_TO_TARGET", "true debug=1");
    expect_next("DBG_SET_BREAK", "true");
    expect_next("DBG_SET_BREAK", "true");
    expect_next_starts("DBG_DOWNLOAD_TO_TARGET", "true");
    expect_next("DBG_READ_ROM", read_of(spots[0], bx));
    expect_next_starts("DBG_CLEAR_BREAK", not_set);
    expect_next("DBG_READ_ROM", read_of(spots[0], bx));
    expect_next("DBG_CLEAR_BREAK", "true");
    expect_next("DBG_READ_ROM", read_of(spots[1], by));
    expect_next("DBG_SET_BREAK", "true");
    expect_next("DBG_SET_BREAK_MODE", "true");
    expect_next("DBG_READ_ROM", read_of(spots[0], bx));
    expect_next("DBG_CLEAR_BREAK", "true");
    expect_next("DBG_SET_BREAK", "true");
    expect_next("DBG_WRITE_ROM", "true");
    expect_next_starts("DBG_CLEAR_BREAK", not_set);
    expect_next("DBG_READ_ROM", read_of(spots[0], "00 00"));
    expect_next("DBG_SET_BREAK", "true");
    expect_next("DBG_DISCONNECT", "true");
    expect_next_starts("DBG_ESTABLISH_COMMUNICATION", "true");
    expect_next("DBG_READ_ROM", read_of(spots[1], by));
    expect_next("DBG_SET_BREAK", "true");
    expect_next("DBG_ERASE_CHIP", "true");
    expect_next_starts("DBG_CLEAR_BREAK", not_set);
    expect_next("DBG_READ_ROM", read_of(spots[1], c.erased));
  }
  if (c.full) {
    expect_next("DBG_MODIFY_ROM", "true");
    expect_next_starts("DBG_DOWNLOAD_TO_TARGET", "false");
    expect_next("DBG_MODIFY_ROM", "true");
    expect_next_starts("DBG_DOWNLOAD_TO_TARGET", "true");
    expect_next("DBG_READ_ROM", read_of(spots[0], "12 04 " + bq1));
    expect_next("DBG_MODIFY_ROM", "true");
    expect_next_starts("DBG_DOWNLOAD_TO_TARGET", "false");
  }
  expect_next("DBG_MODIFY_ROM", "true");
  if (c.eeprom > 0) expect_next("DBG_MODIFY_EEPROM", "true");
  expect_next_starts("DBG_DOWNLOAD_TO_TARGET", "true");
  expect_next("DBG_READ_ROM", read_of(spots[0], bx));
  expect_next("DBG_READ_ROM", read_of(far, "00 00 01 01"));
  expect_next("DBG_READ_ROM", read_of(far + 296 / step, "94 04 95 05"));
  if (c.eeprom > 0) {
    expect_next("DBG_READ_EEPROM", "true 0x0: 00 01 02 03");
    expect_next("DBG_READ_EEPROM", "true 0xFB: FB FC FD FE");
  }
  if (!c.full) {
    expect_next("DBG_DISCONNECT", "true");
    return;
  }
  expect_next_starts("DBG_UPLOAD_FROM_TARGET", "false");
  EXPECT_NE(calls[at - 1].result.find("Canceled by the user"), std::string::npos) << run.output;
  expect_nothing_found("a blank check of the image a cancelled read-back left");
  expect_next_starts("DBG_CALC_CHECKSUM", "false");
  expect_nothing_found("a blank check of the image a cancelled checksum left");
  expect_next("DBG_UPLOAD_FROM_TARGET", "false progress=none error: Could not write file: " + u.dir +
                                            "/no/such/folder/back.hex: cannot write " + u.dir +
                                            "/no/such/folder/back.hex: No such file or directory");
  expect_next_starts("DBG_READ_ROM", "true " + Hex(c.last_word) + ": ");
  if (!unload_with_breakpoint) {
    expect_next("DBG_DISCONNECT", "true");
    return;
  }
  expect_next("DBG_SET_BREAK", "true");
  const HostRun after = u.Run({"connect", "read-rom", "0", x, "1", "disconnect"});
  EXPECT_EQ(after.status, 0) << after.output;
  ExpectLine(after.output, "DBG_READ_ROM: " + read_of(spots[0], bx));
}

std::vector<SettleCase> SettleCases() {
  return {{"usb_pic16", false, "PIC16F877A", "16F877A", "+FM", true, 2, 0x1FFF, 256, "FF 3F", true},
          {"serial_pic18", true, "PIC18F452", "18F452", "+FH", true, 1, 0x7FFE, 256, "FF FF", true},
          {"usb_pic12", false, "PIC12F509", "12F509", "+FB", false, 2, 0x3FF, 0, "FF 0F", true},
          {"serial_pic16", true, "PIC16F877A", "16F877A", "+FM", true, 2, 0x1FFF, 256, "FF 3F", false},
          {"usb_pic18", false, "PIC18F452", "18F452", "+FH", true, 1, 0x7FFE, 256, "FF FF", false}};
}

INSTANTIATE_TEST_SUITE_P(PartsAndBuilds, StateSettles, ::testing::ValuesIn(SettleCases()),
                         [](const ::testing::TestParamInfo<SettleCase>& info) { return std::string(info.param.name); });

// A serial port the system refuses is refused with the reason it gave, after the library's own
// text: a port another program holds, and a device that is no serial port (both said only
// "Could not open device: " and the name).
TEST(DbgHost, TheSerialBuildNamesWhyThePortCouldNotBeOpened) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  jx::dbg::sim::UnitProcess unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit",
                                 {"--part", "PIC18F452", "--database", Database(), "--reopen-resets", "1",
                                  "--max-seconds", "60"});
  ASSERT_FALSE(unit.Path().empty());
  const std::string dir = jx::test::MakeTempDir("jx_dbghost_port");
  const int held = open(unit.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const std::pair<std::string, std::string> ports[] = {{unit.Path(), "another program is using it"},
                                                       {"/dev/null", "not a serial port"}};
  for (const auto& [port, reason] : ports) {
    std::ofstream(dir + "/jxw.ini") << "[ICD-KLINK]\nPORT=" << port << "\nBAUD_RATE=115200\n";
    const HostRun run = RunHost({"--library", SerialLibrary(), "--ini", dir + "/jxw.ini", "connect"}, {});
    EXPECT_EQ(run.status, 1) << run.output;
    ExpectLine(run.output, "DBG_ESTABLISH_COMMUNICATION: false error: Could not open device: " + port + ": " + reason);
  }
  close(held);
}

TEST(DbgHost, RefusesALibraryThatCannotBeLoaded) {
  const HostRun run = RunHost({"--library", "/nonexistent/libtavicdv.so", "name"}, {});
  EXPECT_EQ(run.status, 3);
  const HostRun usage = RunHost({"name"}, {});
  EXPECT_EQ(usage.status, 2);
}

}  // namespace
