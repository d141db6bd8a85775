// The 12-bit build's output run in gpsim through the staged Tavc: the staged 12-bit example,
// which sets timer 0 up through OPTION (from W) and drives its LED pin through the port's
// direction shadow byte and TRIS.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/builtins/testing/jx_program_trace.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

using test::SymbolAddress;

// Compiles SOURCE as NAME.c with the 12-bit compiler; the folder of the outputs, empty with
// ERROR on failure.
std::string Compile(const std::string& name, const std::string& source, int level, std::string& error) {
  const std::string dir = test::MakeTempDir("core12_output_" + name);
  {
    std::ofstream out(dir + "/" + name + ".c", std::ios::binary);
    out << source;
  }
  ProcessOptions options;
  options.working_dir = dir;
  options.stdout_file = dir + "/tavc.txt";
  options.stderr_file = "&1";
  options.time_limit = std::chrono::seconds(60);
  ProcessResult run = RunProcess(
      {std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FB", "+Y=" + std::to_string(level), name + ".c"}, options);
  if (!run.started || run.exit_code != 0) {
    error = run.error + test::ReadText(dir + "/tavc.txt") + test::ReadText(dir + "/" + name + ".err");
    return {};
  }
  return dir;
}

TEST(Core12Output, TheStagedBlinkerRunsInGpsim) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  for (int level : {0, 9}) {
    SCOPED_TRACE("optimizer level " + std::to_string(level));
    std::string error;
    const std::string dir = Compile(
        "blink12f509", test::ReadText(std::string(JX_STAGE_DIR) + "/Examples/blink12f509.c"), level, error);
    ASSERT_FALSE(dir.empty()) << error;
    const std::string sym = test::ReadText(dir + "/blink12f509.sym");
    const int ticks = SymbolAddress(sym, "TICKS"), blinks = SymbolAddress(sym, "BLINKS"),
              total = SymbolAddress(sym, "TOTAL");
    ASSERT_GE(ticks, 0) << sym;
    ASSERT_GE(blinks, 0) << sym;
    ASSERT_GE(total, 0) << sym;
    test::GpsimRequest request;
    request.processor = "p12f509";
    request.program = dir + "/blink12f509.hex";
    // 64 wraps of timer 0 with the prescaler at 1:64 take 64 * 256 * 64 cycles.
    request.max_cycles = 1'200'000;
    constexpr uint32_t kGpio = 0x06;
    request.ram = {static_cast<uint32_t>(ticks), static_cast<uint32_t>(blinks),
                   static_cast<uint32_t>(total), static_cast<uint32_t>(total + 1), kGpio};
    const test::GpsimResult run = test::RunGpsim(request);
    ASSERT_TRUE(run.ok) << run.error;
    // Timer 0 counts only when OPTION took the internal clock: 64 wraps give 4 blinks (GP0
    // toggled back to 0) and the sum 1 + 2 + ... + 64.
    EXPECT_EQ(run.ram.at(ticks), 64);
    EXPECT_EQ(run.ram.at(blinks), 4);
    EXPECT_EQ(run.ram.at(kGpio) & 1, 0);
    EXPECT_EQ(run.ram.at(total) | run.ram.at(total + 1) << 8, 2080);
  }
}

// A write to PCL clears address bit 8 on this core: a computed jump reaches a label in the upper
// half of its page through a GOTO stub in the first half, whose address LABEL_ADDRESS gives.
TEST(Core12Output, GotoAddressReachesALabelInTheUpperHalfOfThePage) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::string source = "#include <12F509.h>\n#fuses INTRC,NOWDT,NOMCLR\nint x, y, done;\nvoid main() {\n"
                       "  long a;\n  a = label_address(far);\n  goto_address(a);\n";
  for (int k = 0; k < 300; ++k) source += "  x++;\n";
  source += "far:\n  y = 2;\n  done = 0xA5;\n  while (1) ;\n}\n";
  std::string error;
  const std::string dir = Compile("far", source, 0, error);
  ASSERT_FALSE(dir.empty()) << error;
  const std::string list = test::ReadText(dir + "/far.lst");
  const size_t at = list.find("far:");
  ASSERT_NE(at, std::string::npos);
  const size_t word = list.find(":  MOVLW  02", at);
  ASSERT_NE(word, std::string::npos);
  EXPECT_GE(std::stoul(list.substr(word - 4, 4), nullptr, 16), 0x100u) << "the label is in the first half";
  const std::string sym = test::ReadText(dir + "/far.sym");
  const int x = SymbolAddress(sym, "X"), y = SymbolAddress(sym, "Y"), done = SymbolAddress(sym, "DONE");
  ASSERT_GE(x, 0) << sym;
  test::GpsimRequest request;
  request.processor = "p12f509";
  request.program = dir + "/far.hex";
  request.max_cycles = 5'000;
  request.ram = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(done)};
  const test::GpsimResult run = test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.ram.at(x), 0);
  EXPECT_EQ(run.ram.at(y), 2);
  EXPECT_EQ(run.ram.at(done), 0xA5);
}

// Calls nested four deep, each function called from two places, on a 2-level return stack: the
// deeper functions are expanded in place so the stack never overflows, and the results hold.
TEST(Core12Output, CallsNestedDeeperThanTheStackAreExpandedInPlace) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const std::string source =
      "#include <12F509.h>\n#fuses INTRC,NOWDT,NOMCLR\nint r, s, done;\n"
      "int f4(int x) { return x + 4; }\nint f3(int x) { return f4(x) + f4(1); }\n"
      "int f2(int x) { return f3(x) + f3(2); }\nint f1(int x) { return f2(x) + f2(3); }\n"
      "void main() {\n  r = f1(1);\n  s = f1(5);\n  done = 0xA5;\n  while (1) ;\n}\n";
  for (int level : {0, 9}) {
    SCOPED_TRACE("optimizer level " + std::to_string(level));
    std::string error;
    const std::string dir = Compile("nest", source, level, error);
    ASSERT_FALSE(dir.empty()) << error;
    const std::string list = test::ReadText(dir + "/nest.lst");
    const size_t stack = list.find("Stack:    ");
    ASSERT_NE(stack, std::string::npos) << list;
    EXPECT_LE(std::stoi(list.substr(stack + 10, 2)), 2) << list.substr(stack, 40);
    const std::string sym = test::ReadText(dir + "/nest.sym");
    const int r = SymbolAddress(sym, "R"), s = SymbolAddress(sym, "S"), done = SymbolAddress(sym, "DONE");
    ASSERT_GE(r, 0) << sym;
    test::GpsimRequest request;
    request.processor = "p12f509";
    request.program = dir + "/nest.hex";
    request.max_cycles = 5'000;
    request.ram = {static_cast<uint32_t>(r), static_cast<uint32_t>(s), static_cast<uint32_t>(done)};
    const test::GpsimResult run = test::RunGpsim(request);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.ram.at(r), 44);  // computed by the host: f1(1) and f1(5) as bytes
    EXPECT_EQ(run.ram.at(s), 48);
    EXPECT_EQ(run.ram.at(done), 0xA5);
  }
}

// reset_cpu() restarts the program from word 0 wherever it is called: the page bits (in
// STATUS on this core) are cleared first, so the GOTO lands in page 0 also from page 1; and
// word 0, which stores W into OSCCAL, gets the calibration value the part runs with (the
// reset vector's MOVLW, supplied here since gpsim holds none, is not run again). Each run
// counts its restarts and keeps what OSCCAL read at each start.
TEST(Core12Output, ResetCpuRestartsFromWordZeroOfEveryPageWithTheCalibrationKept) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  struct Row {
    const char* header;
    const char* processor;
    const char* place;  // where the function that calls reset_cpu lies
  };
  const Row rows[] = {
      {"12F509", "p12f509", ""},
      {"12F509", "p12f509", "#org 0x220, 0x2FF\n"},
      {"16F505", "p16f505", ""},
      {"16F505", "p16f505", "#org 0x300, 0x3F0\n"},
  };
  for (const Row& row : rows) {
    for (int level : {0, 9}) {
      SCOPED_TRACE(std::string(row.header) + (row.place[0] ? " page 1" : " page 0") + ", level " +
                   std::to_string(level));
      const std::string source = std::string("#include <") + row.header + ".h>\n"
                                 "#fuses INTRC,NOWDT\n"
                                 "#rom 0x3FF = {0xC50}\n"
                                 "#byte OSCCAL = 0x05\n"
                                 "unsigned int8 resets, done, cal[3];\n" +
                                 row.place +
                                 "void restart(void) { reset_cpu(); }\n"
                                 "void main() {\n"
                                 "  cal[resets] = OSCCAL;\n"
                                 "  resets++;\n"
                                 "  if (resets < 3) restart();\n"
                                 "  done = 0xA5;\n"
                                 "  while (1) ;\n"
                                 "}\n";
      std::string error;
      const std::string dir = Compile("restart", source, level, error);
      ASSERT_FALSE(dir.empty()) << error;
      const std::string sym = test::ReadText(dir + "/restart.sym");
      const int resets = SymbolAddress(sym, "RESETS"), done = SymbolAddress(sym, "DONE"),
                cal = SymbolAddress(sym, "CAL"), restart = SymbolAddress(sym, "RESTART");
      ASSERT_TRUE(resets >= 0 && done >= 0 && cal >= 0 && restart >= 0) << sym;
      EXPECT_EQ(restart >= 0x200, row.place[0] != '\0') << "RESTART at " << restart;
      test::GpsimRequest request;
      request.processor = row.processor;
      request.program = dir + "/restart.hex";
      request.max_cycles = 20'000;
      request.ram = {static_cast<uint32_t>(resets), static_cast<uint32_t>(done)};
      for (int k = 0; k < 3; ++k) request.ram.push_back(static_cast<uint32_t>(cal + k));
      const test::GpsimResult run = test::RunGpsim(request);
      ASSERT_TRUE(run.ok) << run.error;
      EXPECT_EQ(run.ram.at(resets), 3);
      EXPECT_EQ(run.ram.at(done), 0xA5) << "the program did not come back to main";
      for (int k = 0; k < 3; ++k) EXPECT_EQ(run.ram.at(cal + k), 0x50) << "OSCCAL at start " << k;
    }
  }
}

TEST(Core12Output, TheBuiltinsOfFeaturesTheCoreLacksAreUndefined) {
  const char* const calls[][2] = {
      {"enable_interrupts(0)", "ENABLE_INTERRUPTS"}, {"disable_interrupts(0)", "DISABLE_INTERRUPTS"},
      {"clear_interrupt(0)", "CLEAR_INTERRUPT"},     {"port_b_pullups(1)", "PORT_B_PULLUPS"},
      {"ext_int_edge(0)", "EXT_INT_EDGE"},           {"setup_adc(0)", "SETUP_ADC"},
      {"x = read_eeprom(0)", "READ_EEPROM"},         {"spi_write(1)", "SPI_WRITE"},
      {"setup_timer_1(0)", "SETUP_TIMER_1"},
  };
  for (const auto& [call, name] : calls) {
    std::string error;
    const std::string dir = Compile(
        "lacks", std::string("#include <12F509.h>\nint x;\nvoid main() {\n  ") + call + ";\n}\n", 9, error);
    EXPECT_TRUE(dir.empty()) << call;
    EXPECT_NE(error.find(std::string("Undefined identifier  ") + name), std::string::npos) << call << "\n" << error;
  }
}

struct Row {
  unsigned address;
  std::string text;
};

// The program rows of the list file ("0012:  MOVWF  0C") from the line holding FROM on.
std::vector<Row> ListedRowsAfter(const std::string& list, const std::string& from, size_t count) {
  std::vector<Row> rows;
  const size_t at = list.find(from);
  if (at == std::string::npos) return rows;
  std::istringstream in(list.substr(at));
  std::string line;
  while (rows.size() < count && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 7 || line[4] != ':' || !std::isxdigit(static_cast<unsigned char>(line[0]))) continue;
    std::string text = line.substr(7);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    rows.push_back({static_cast<unsigned>(std::stoul(line.substr(0, 4), nullptr, 16)), text});
  }
  return rows;
}

std::string Joined(const std::vector<Row>& rows) {
  std::string out;
  for (const Row& r : rows) out += (out.empty() ? "" : "|") + r.text;
  return out;
}

std::string Hex2(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

TEST(Core12Output, OptionIsWrittenFromWAndTheShadowByteStartsBeforeTheLibrariesUseIt) {
  std::string error;
  const std::string dir = Compile("option",
                                  "#include <12F509.h>\n#use delay(clock=4000000)\n"
                                  "#use rs232(baud=9600, xmit=PIN_B0, rcv=PIN_B1)\nint x;\n"
                                  "void main() {\n  output_high(PIN_B2);\n  setup_timer_0(0xFF);\n"
                                  "  setup_counters(x, 8);\n  setup_wdt(WDT_18MS);\n}\n",
                                  9, error);
  ASSERT_FALSE(dir.empty()) << error;
  const std::string list = test::ReadText(dir + "/option.lst");
  const std::string sym = test::ReadText(dir + "/option.sym");
  const int shadow = SymbolAddress(sym, "@TRIS_B"), x = SymbolAddress(sym, "X");
  ASSERT_GE(shadow, 0) << sym;
  ASSERT_GE(x, 0) << sym;
  const std::string sh = Hex2(shadow);
  // Start-up: the shadow byte of port B at 255 before the transmit pin is driven through it.
  const std::string startup = Joined(ListedRowsAfter(list, "void main", 12));
  const size_t set = startup.find("MOVLW  FF|MOVWF  " + sh), used = startup.find("BCF    " + sh + ".0");
  ASSERT_NE(set, std::string::npos) << startup;
  ASSERT_NE(used, std::string::npos) << startup;
  EXPECT_LT(set, used) << startup;
  EXPECT_EQ(Joined(ListedRowsAfter(list, "setup_timer_0(0xFF)", 2)), "MOVLW  3F|OPTION");
  // The prescaler goes to the watchdog (timer cleared, watchdog cleared) only when bit 3 of the
  // new value (in scratch byte 0x07) asks for it; the jump lands on the final load.
  const std::vector<Row> counters = ListedRowsAfter(list, "setup_counters(x, 8)", 12);
  ASSERT_EQ(counters.size(), 12u);
  char final_load[8];
  std::snprintf(final_load, sizeof final_load, "%03X", counters[10].address);
  EXPECT_EQ(Joined(counters), "MOVF   " + Hex2(x) + ",W|IORLW  08|MOVWF  07|BTFSS  07.3|GOTO   " +
                                  final_load + "|MOVLW  07|CLRF   01|MOVLW  0F|OPTION|CLRWDT|MOVF   07,W|OPTION");
  // Without a watchdog register: the same sequence unconditionally.
  EXPECT_EQ(Joined(ListedRowsAfter(list, "setup_wdt(WDT_18MS)", 9)),
            "MOVLW  08|MOVWF  07|MOVLW  07|CLRF   01|MOVLW  0F|OPTION|CLRWDT|MOVF   07,W|OPTION");
}

// output_float under FAST_IO: this core's direction register is written only by the TRIS
// instruction, so the pin becomes an input through the port's shadow byte, which follows every
// value set_tris_b wrote. The pin's TRIS bit is set and the other pins stay outputs; the only
// RAM byte that changes is the shadow, which holds the new direction. (FSR points at a byte of
// the program's own, which an indirect write would change.)
TEST(Core12Output, OutputFloatUnderFastIoSetsOnlyThePinsDirection) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::string error;
  const std::string dir = Compile("float",
                                  "#include <16F505.h>\n#fuses INTRC_IO,NOWDT\n#use fast_io(B)\n"
                                  "#byte FSR = 0x04\n"
                                  "unsigned int8 canary, stage, done;\n"
                                  "void main() {\n"
                                  "  set_tris_b(0);\n"
                                  "  FSR = (unsigned int8)&canary;\n"
                                  "  stage = 1;\n"
                                  "  output_float(PIN_B2);\n"
                                  "  done = 1;\n"
                                  "  while (1) ;\n"
                                  "}\n",
                                  9, error);
  ASSERT_FALSE(dir.empty()) << error;
  const std::string sym = test::ReadText(dir + "/float.sym");
  const int stage = SymbolAddress(sym, "STAGE"), done = SymbolAddress(sym, "DONE"),
            shadow = SymbolAddress(sym, "@TRIS_B");
  ASSERT_TRUE(stage >= 0 && done >= 0 && shadow >= 0) << sym;
  // The general-purpose RAM of the PIC16F505's four banks.
  std::vector<uint32_t> ram;
  for (uint32_t bank : {0x00u, 0x20u, 0x40u, 0x60u})
    for (uint32_t a = bank == 0 ? 0x08 : bank + 0x10; a < bank + 0x20; ++a) ram.push_back(a);
  // RAM and TRISB when the write of BREAK has happened.
  auto snapshot = [&](int at, std::vector<uint8_t>& bytes, int& trisb) {
    std::vector<std::string> script = {"break w 0x" + Hex2(at), "run", "trisb"};
    for (uint32_t a : ram) script.push_back("reg(0x" + Hex2(static_cast<int>(a)) + ")");
    const builtins::test::GpsimTrace t =
        builtins::test::RunGpsimScript("p16f505", dir + "/float.hex", script);
    ASSERT_TRUE(t.ok) << t.error;
    bytes = builtins::test::RegisterReads(t.console, ram);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(t.console, m, std::regex(R"(trisb = 0x([0-9A-Fa-f]+))")))
        << t.console;
    trisb = std::stoi(m[1].str(), nullptr, 16);
  };
  std::vector<uint8_t> before, after;
  int tris_before = -1, tris_after = -1;
  snapshot(stage, before, tris_before);
  snapshot(done, after, tris_after);
  EXPECT_EQ(tris_before, 0x00);
  EXPECT_EQ(tris_after, 0x04);
  for (size_t k = 0; k < ram.size(); ++k) {
    if (ram[k] == static_cast<uint32_t>(done)) continue;
    if (ram[k] == static_cast<uint32_t>(shadow)) {
      EXPECT_EQ(after[k], tris_after) << "the shadow byte follows TRISB";
      continue;
    }
    EXPECT_EQ(after[k], before[k]) << "RAM byte " << std::hex << ram[k];
  }
}

}  // namespace
}  // namespace jx
