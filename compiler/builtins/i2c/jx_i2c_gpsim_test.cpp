// I2C as the hardware sees it, in gpsim: a program writes two bytes to the 24xx256 EEPROM that
// gpsim models on the bus (with pull-ups on both lines) and reads them back. The EEPROM's
// memory and the bytes read show that the start, address, data, acknowledge and stop reached a
// real slave; for the software master the SCL/SDA sequence the program drives, decoded from
// its direction and latch writes, is the expected one bit for bit. Each bus kind and
// optimizer level is a test case of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/builtins/testing/jx_program_trace.h"

namespace jx::builtins {
namespace {

constexpr int kScl = 3, kSda = 4;

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", v);
  return text;
}

// The bus as the master drives it: start and stop conditions, and each byte with the level of
// its ninth (acknowledge) bit. The master drives a line low by making its pin an output (the
// latch bit is clear) and releases it to its pull-up by making it an input, so its direction
// writes are the lines as it drives them.
std::vector<std::string> MasterSequence(const std::vector<test::RegisterWrite>& writes,
                                        uint32_t tris_c) {
  std::vector<std::string> events;
  bool scl = true, sda = true;
  uint32_t bits = 0;
  int count = 0;
  for (const test::RegisterWrite& w : writes) {
    if (w.address != tris_c) continue;
    const bool scl_before = scl, sda_before = sda;
    scl = (w.value >> kScl) & 1;
    sda = (w.value >> kSda) & 1;
    if (scl_before && scl && sda_before != sda) {
      events.push_back(sda ? "P" : "S");
      bits = 0;
      count = 0;
    } else if (!scl_before && scl) {
      bits = bits << 1 | (sda ? 1 : 0);
      if (++count == 9) {
        events.push_back(Hex(bits >> 1) + (bits & 1 ? "/1" : "/0"));
        bits = 0;
        count = 0;
      }
    }
  }
  return events;
}

struct Setting {
  const char* name;
  const char* options;
  bool software;
  int opt;
  bool pic16 = false;  // the 14-bit build on a PIC16F877A (port C drives the pins)
};

class I2cInGpsim : public ::testing::TestWithParam<Setting> {};

TEST_P(I2cInGpsim, AnEepromOnTheBusKeepsAndReturnsTheBytes) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const Setting s = GetParam();
  std::ostringstream src;
  const uint32_t tris_c = s.pic16 ? 0x87 : 0xF94;
  src << (s.pic16 ? "#include <16F877A.h>\n" : "#include <18F452.h>\n")
      << "#fuses HS,NOWDT,NOLVP\n#use delay(clock=20000000)\n"
      << "#use i2c(master, scl=PIN_C3, sda=PIN_C4" << s.options << ")\n#opt " << s.opt << "\n"
      << "unsigned int8 acks[5], value, value2, again, done;\n"
         "void main() {\n"
         "   i2c_start();\n"
         "   acks[0] = i2c_write(0xA0);\n"
         "   acks[1] = i2c_write(0x00);\n"
         "   acks[2] = i2c_write(0x10);\n"
         "   acks[3] = i2c_write(0x5A);\n"
         "   acks[4] = i2c_write(0xC3);\n"
         "   i2c_stop();\n"
         "   delay_ms(6);\n"
         "   i2c_start();\n"
         "   i2c_write(0xA0);\n"
         "   i2c_write(0x00);\n"
         "   i2c_write(0x10);\n"
         "   i2c_stop();\n"
         "   i2c_start();\n"
         "   i2c_write(0xA1);\n"
         "   value = i2c_read();\n"
         "   value2 = i2c_read(0);\n"
         "   i2c_stop();\n"
         "   i2c_start();\n"
         "   i2c_write(0xA0);\n"
         "   i2c_write(0x00);\n"
         "   i2c_write(0x11);\n"
         "   i2c_start();\n"  // a repeated start
         "   i2c_write(0xA1);\n"
         "   again = i2c_read(0);\n"
         "   i2c_stop();\n"
         "   done = 1;\n"
         "   while (1) ;\n}\n";
  const test::CompiledProgram p = test::CompileProgram(src.str(), s.pic16 ? "jxm" : "jxh");
  ASSERT_TRUE(p.ok) << p.error << "\n" << src.str();
  const int acks = test::RamAddress(p.sym, "ACKS"), value = test::RamAddress(p.sym, "VALUE"),
            value2 = test::RamAddress(p.sym, "VALUE2"), again = test::RamAddress(p.sym, "AGAIN"),
            done = test::RamAddress(p.sym, "DONE");
  ASSERT_TRUE(acks >= 0 && value >= 0 && value2 >= 0 && again >= 0 && done >= 0) << p.sym;
  std::vector<std::string> script = {
      "module lib libgpsim_modules", "module load e24xx256 EE", "module load pullup PSCL",
      "module load pullup PSDA",     "node scl",                "node sda",
      "attach scl portc3 EE.SCL PSCL.pin", "attach sda portc4 EE.SDA PSDA.pin",
      "log w " + Hex(tris_c),        "break w " + Hex(done),
      "run"};
  std::vector<uint32_t> addresses;
  for (int k = 0; k < 5; ++k) addresses.push_back(static_cast<uint32_t>(acks + k));
  for (int a : {value, value2, again, done}) addresses.push_back(static_cast<uint32_t>(a));
  for (uint32_t a : addresses) script.push_back("reg(" + Hex(a) + ")");
  script.push_back("EE.eeData");
  const test::GpsimTrace t = test::RunGpsimScript(s.pic16 ? "p16f877a" : "p18f452", p.hex, script);
  ASSERT_TRUE(t.ok) << t.error;
  const std::vector<uint8_t> ram = test::RegisterReads(t.console, addresses);
  EXPECT_EQ(ram, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0x5A, 0xC3, ram[7], 1}))
      << "acknowledges, the two bytes read back, done";
  // gpsim writes the EEPROM's memory as runs: "eeData[$10..$11] = $5a" (with NUL bytes).
  std::string console = t.console;
  std::erase(console, '\0');
  EXPECT_TRUE(std::regex_search(console, std::regex(R"(eeData\[\$10\.\.\$11\] *= \$5a)")))
      << console;
  EXPECT_TRUE(std::regex_search(console, std::regex(R"(eeData\[\$11\.\.\$12\] *= \$c3)")));
  if (!s.software) {
    // The SSP's repeated start reaches the EEPROM: a random read of address 0x11.
    EXPECT_EQ(ram[7], 0xC3);
    return;
  }
  // gpsim's I2C slave ignores a start outside its idle state, so this repeated start gets no
  // answer (I2cRandomRead below shows why and reads through it); the sequence on the lines
  // shows the start while SCL is high.
  EXPECT_EQ(MasterSequence(test::LoggedWrites(t.log), tris_c),
            (std::vector<std::string>{"S", "0xa0/1", "0x0/1", "0x10/1", "0x5a/1", "0xc3/1", "P",
                                      "S", "0xa0/1", "0x0/1", "0x10/1", "P",
                                      "S", "0xa1/1", "0xff/0", "0xff/1", "P",
                                      "S", "0xa0/1", "0x0/1", "0x11/1", "S", "0xa1/1", "0xff/1",
                                      "P"}));
}

INSTANTIATE_TEST_SUITE_P(Buses, I2cInGpsim,
                         ::testing::Values(Setting{"software", "", true, 0},
                                           Setting{"software", "", true, 9},
                                           Setting{"software_fast", ",fast", true, 9},
                                           Setting{"ssp", ",force_hw", false, 0},
                                           Setting{"ssp", ",force_hw", false, 9},
                                           Setting{"software_pic16", "", true, 9, true},
                                           Setting{"ssp_pic16", ",force_hw", false, 9, true}),
                         [](const ::testing::TestParamInfo<Setting>& i) {
                           return std::string(i.param.name) + "_opt" + std::to_string(i.param.opt);
                         });

// A random read of a 24xx EEPROM with one address byte: the address is written, a repeated
// start (SDA released while SCL is low, SCL released, SDA pulled low while SCL is high) turns
// the bus round and the byte is read with a NACK, as the EEPROM's data sheet draws it.
//
// gpsim's I2C slave (gpsim 0.31) accepts a start only from its idle state: a start on a busy
// bus sets a START state that no clock edge leaves (its clock handler does nothing in that
// state), so no repeated start from any master reaches it. The SSP's repeated start gets
// through only because gpsim's SSP raises SDA while SCL is already high, a stop before the
// start. The test therefore puts the model back to idle itself: once the master has released
// SCL for the repeated start (SDA released as well), the test pulls SDA low and lets it go
// through the pull-up (a start and a stop, which a real EEPROM would take as well), and then
// the master's own SDA edge is the start the model answers. The master's lines are checked
// as they are driven.
struct RandomRead {
  const char* name;
  const char* device;
  const char* processor;
  const char* library;
  uint32_t clock;
  uint32_t tris_c;
};

class I2cRandomRead : public ::testing::TestWithParam<RandomRead> {};

TEST_P(I2cRandomRead, TheRepeatedStartTurnsTheBusRound) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const RandomRead r = GetParam();
  std::ostringstream src;
  src << "#include <" << r.device << ".h>\n#fuses HS,NOWDT,NOLVP\n#use delay(clock=" << r.clock
      << ")\n#use i2c(master, scl=PIN_C3, sda=PIN_C4)\n"
      << "unsigned int8 acks[4], x, turn, done;\n"
         "void main() {\n"
         "   i2c_start();\n"
         "   acks[0] = i2c_write(0xA0);\n"
         "   i2c_write(5);\n"
         "   i2c_write(0x5A);\n"
         "   i2c_stop();\n"
         "   delay_ms(6);\n"
         "   i2c_start();\n"
         "   acks[1] = i2c_write(0xA0);\n"
         "   acks[2] = i2c_write(5);\n"
         "   turn = 1;\n"
         "   i2c_start();\n"
         "   acks[3] = i2c_write(0xA1);\n"
         "   x = i2c_read(0);\n"
         "   i2c_stop();\n"
         "   done = 1;\n"
         "   while (1) ;\n}\n";
  const test::CompiledProgram p = test::CompileProgram(src.str(), r.library);
  ASSERT_TRUE(p.ok) << p.error << "\n" << src.str();
  const int acks = test::RamAddress(p.sym, "ACKS"), x = test::RamAddress(p.sym, "X"),
            turn = test::RamAddress(p.sym, "TURN"), done = test::RamAddress(p.sym, "DONE");
  ASSERT_TRUE(acks >= 0 && x >= 0 && turn >= 0 && done >= 0) << p.sym;
  // Breakpoints, one at a time (each with a cycle limit, so that a stop never reached ends the
  // run): the write of TURN; the master's TRISC write that releases SCL with SDA released
  // (bits 3 and 4 set), the point before the repeated start's SDA edge; then DONE. (gpsim
  // numbers them from the lowest free number: the log of TRISC writes is 0, they are 1 and 2.)
  auto next_break = [](const std::string& where) {
    return std::vector<std::string>{"clear 1", "clear 2", "break c 5000000", "break w " + where,
                                    "run"};
  };
  std::vector<std::string> script = {
      "module lib libgpsim_modules", "module load e24xx024 EE", "module load pullup PSCL",
      "module load pullup PSDA",     "node scl",                "node sda",
      "attach scl portc3 EE.SCL PSCL.pin", "attach sda portc4 EE.SDA PSDA.pin",
      "log w " + Hex(r.tris_c)};
  for (const std::string& where :
       {Hex(static_cast<uint32_t>(turn)), std::string("(trisc & 0x18) == 0x18")}) {
    const std::vector<std::string> commands = next_break(where);
    script.insert(script.end(), commands.begin(), commands.end());
  }
  script.insert(script.end(), {"PSDA.voltage = 0", "PSDA.voltage = 5"});
  const std::vector<std::string> last = next_break(Hex(static_cast<uint32_t>(done)));
  script.insert(script.end(), last.begin(), last.end());
  std::vector<uint32_t> addresses;
  for (int k = 0; k < 4; ++k) addresses.push_back(static_cast<uint32_t>(acks + k));
  addresses.push_back(static_cast<uint32_t>(x));
  for (uint32_t a : addresses) script.push_back("reg(" + Hex(a) + ")");
  const test::GpsimTrace t = test::RunGpsimScript(r.processor, p.hex, script);
  ASSERT_TRUE(t.ok) << t.error;
  EXPECT_EQ(test::RegisterReads(t.console, addresses), (std::vector<uint8_t>{0, 0, 0, 0, 0x5A}))
      << "the acknowledges of 0xA0, 0xA0, 5 and 0xA1, and the byte read";
  EXPECT_EQ(MasterSequence(test::LoggedWrites(t.log), r.tris_c),
            (std::vector<std::string>{"S", "0xa0/1", "0x5/1", "0x5a/1", "P",
                                      "S", "0xa0/1", "0x5/1", "S", "0xa1/1", "0xff/1", "P"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cores, I2cRandomRead,
    ::testing::Values(RandomRead{"pic18_4mhz", "18F452", "p18f452", "jxh", 4000000, 0xF94},
                      RandomRead{"pic18_20mhz", "18F452", "p18f452", "jxh", 20000000, 0xF94},
                      RandomRead{"pic16_20mhz", "16F877A", "p16f877a", "jxm", 20000000, 0x87}),
    [](const ::testing::TestParamInfo<RandomRead>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace jx::builtins
