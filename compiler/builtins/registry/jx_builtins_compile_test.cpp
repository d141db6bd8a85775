// Through the staged Tavc: a program that calls every port, timer and PWM built-in compiles for
// a part that has the feature, and each call of a part that lacks it is refused as an undefined
// identifier naming the built-in; bad arguments give their errors with a detail.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx::builtins {
namespace {

using jx::test::SymbolAddress;

// One call per built-in whose presence depends on the part.
const char* const kCalls[] = {
    "output_a(0)",      "output_b(0)",      "output_c(0)",      "output_d(0)",
    "output_e(0)",      "output_f(0)",      "output_j(0)",      "x = input_a()",
    "x = input_d()",    "x = input_h()",    "set_tris_a(0)",    "set_tris_d(0)",
    "set_tris_e(0)",    "set_tris_g(0)",    "port_b_pullups(1)", "x = get_timer1()",
    "set_timer2(0)",    "x = get_timer3()", "set_timer4(0)",    "x = get_timer5()",
    "set_pwm1_duty(0)", "set_pwm2_duty(0)", "set_pwm3_duty(0)", "set_pwm5_duty(0)",
    "x = read_eeprom(0)", "setup_timer_3(0)", "setup_timer_4(0, 0, 1)", "setup_ccp3(0)",
    "setup_psp(0)",     "setup_vref(0)",    "setup_comparator(0)", "setup_spi2(0)",
    "setup_low_volt_detect(0)", "setup_power_pwm_pins(0, 0, 0, 0)", "setup_lcd(0, 0)",
};

struct Part {
  const char* header;
  std::set<std::string> missing;  // built-ins of kCalls the part lacks (upper case)
};

const Part kParts[] = {
    // No comparators or voltage reference, one SSP, no power PWM or LCD driver.
    {"18F452", {"OUTPUT_F", "OUTPUT_J", "INPUT_H", "SET_TRIS_G", "SET_TIMER4", "GET_TIMER5",
                "SET_PWM3_DUTY", "SET_PWM5_DUTY", "SETUP_TIMER_4", "SETUP_CCP3",
                "SETUP_COMPARATOR", "SETUP_VREF", "SETUP_SPI2", "SETUP_POWER_PWM_PINS", "SETUP_LCD"}},
    // A 28-pin part: no parallel slave port.
    {"18F2550", {"OUTPUT_D", "OUTPUT_E", "OUTPUT_F", "OUTPUT_J", "INPUT_D", "INPUT_H",
                 "SET_TRIS_D", "SET_TRIS_E", "SET_TRIS_G", "SET_TIMER4", "GET_TIMER5",
                 "SET_PWM3_DUTY", "SET_PWM5_DUTY", "SETUP_TIMER_4", "SETUP_CCP3", "SETUP_PSP",
                 "SETUP_SPI2", "SETUP_POWER_PWM_PINS", "SETUP_LCD"}},
    {"18F8722", {"GET_TIMER5", "SETUP_POWER_PWM_PINS", "SETUP_LCD"}},
};

struct Compiled {
  std::string err;
  int exit_code = -1;
};

Compiled Compile(const std::string& name, const std::string& text) {
  const std::string dir = test::MakeTempDir("builtins_compile_" + name);
  std::ofstream(dir + "/" + name + ".c", std::ios::binary) << text;
  const test::ToolRun run = test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", name + ".c"},
                                          dir + "/tavc.txt", dir);
  return {test::ReadText(dir + "/" + name + ".err"), run.exit_code};
}

TEST(BuiltinsThroughTavc, EachPartRefusesTheBuiltinsOfFeaturesItLacks) {
  const std::regex undefined("Undefined identifier +([A-Z0-9_]+)");
  for (const Part& part : kParts) {
    SCOPED_TRACE(part.header);
    const std::string head = std::string("#include <") + part.header + ".h>\nint x;\n";
    // The calls of the features the part has, together in one clean program.
    std::string present = head + "void main() {\n";
    for (const char* call : kCalls) {
      std::string name = call;
      name = name.substr(name.find_first_not_of("x = "));
      name = name.substr(0, name.find('('));
      for (char& ch : name)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      if (part.missing.count(name)) {
        // A compile stops at an undefined identifier: each missing one on its own.
        const Compiled c = Compile("missing", head + "void main() {\n  " + call + ";\n}\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(c.err, m, undefined)) << call << "\n" << c.err;
        EXPECT_EQ(m[1], name);
        EXPECT_EQ(c.exit_code, 1);
      } else {
        present += "  " + std::string(call) + ";\n";
      }
    }
    const Compiled c = Compile("present", present + "}\n");
    EXPECT_EQ(c.exit_code, 0) << c.err;
  }
}

TEST(BuiltinsThroughTavc, BadArgumentsAreReportedWithADetail) {
  struct Case {
    const char* statement;
    const char* error;
  };
  const Case cases[] = {
      {"output_high(x);", "Expression must evaluate to a constant"},
      {"output_high(PIN_B0, 1);", "Expecting a close paren"},
      {"bit_set(x);", "Expect comma"},
      {"output_high(31784);", "Not a valid pin: 31784"},
      {"bit_set(x, 8);", "Bit 8 is beyond the variable"},
      {"enable_interrupts(0xF201);", "Not an interrupt of this part: 0xF201"},
      {"enable_interrupts(x);", "A numeric expression must appear here"},
      {"clear_interrupt(GLOBAL);", "No interrupt flag for level 0xF2C0"},
      {"x = make8(x, 1);", "Invalid parameters to built in function"},
      {"x = read_bank(x, 1);", "A numeric expression must appear here"},
  };
  for (const Case& c : cases) {
    const Compiled r = Compile("bad", std::string("#include <18F452.h>\nint x;\nvoid main() {\n  ") +
                                          c.statement + "\n}\n");
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.statement << "\n" << r.err;
    EXPECT_EQ(r.exit_code, 1) << c.statement;
  }
}

// The peripheral built-ins: missing arguments, values out of range and modes that must be
// constants are refused with the error and its detail.
TEST(BuiltinsThroughTavc, BadPeripheralArgumentsAreReportedWithADetail) {
  struct Case {
    const char* part;
    const char* statement;
    const char* error;
  };
  const Case cases[] = {
      {"18F452", "write_configuration_memory(x);",
       "Invalid parameters to built in function  write_configuration_memory needs data and a count"},
      {"18F452", "setup_timer_2(T2_DIV_BY_4, 0xC0, 17);", "Constant out of the valid range  17 is not 1..16"},
      {"18F452", "setup_timer_2(T2_DIV_BY_4, 0xC0, 0);", "Constant out of the valid range  0 is not 1..16"},
      {"18F452", "setup_timer_2(T2_DIV_BY_4, 0xC0);", "Expect comma"},
      {"18F452", "write_eeprom(1);", "Expect comma"},
      {"18F452", "read_program_memory(0, x);", "Expect comma"},
      {"18F452", "setup_ccp1();", "A numeric expression must appear here"},
      {"18F452", "setup_spi(x);", "A numeric expression must appear here"},
      {"18F452", "setup_psp(x);", "A numeric expression must appear here"},
      {"18F452", "setup_adc_ports(x);", "A numeric expression must appear here"},
      {"18F452", "x = read_adc(x);", "Expression must evaluate to a constant"},
      {"18F4520", "setup_oscillator(OSC_8MHZ, 1, 2);", "Expecting a close paren"},
  };
  for (const Case& c : cases) {
    const Compiled r = Compile("bad", std::string("#include <") + c.part + ".h>\nint x;\nvoid main() {\n  " +
                                          c.statement + "\n}\n");
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.statement << "\n" << r.err;
    EXPECT_EQ(r.exit_code, 1) << c.statement;
  }
}

// STATEMENT in main of a program for PART, compiled by the part's compiler.
Compiled CompileFor(const std::string& part, const std::string& statement) {
  const std::string dir = test::MakeTempDir("builtins_limits");
  std::ofstream(dir + "/limits.c", std::ios::binary)
      << "#include <" << part << ".h>\nint x;\nvoid main() {\n  " << statement << "\n}\n";
  const std::string family = part.rfind("18F", 0) == 0 ? "+FH" : "+FM";
  const test::ToolRun run =
      test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", family, "limits.c"}, dir + "/tavc.txt", dir);
  return {test::ReadText(dir + "/limits.err"), run.exit_code};
}

// A constant data-EEPROM address is checked against the part's EEPROM and a constant timer period
// against its 8-bit register: the last value compiles, the first past it is refused (the
// register would keep only its low bits: another EEPROM byte, another period), and a value in a
// variable is used as given. Negative constants appear in the details as written.
TEST(BuiltinsThroughTavc, ConstantAddressesAndPeriodsStayInsideTheirRegisters) {
  struct Case {
    const char* part;
    const char* statement;
    const char* error;  // empty: compiles
  };
  const Case cases[] = {
      {"18F452", "write_eeprom(255, 1);", ""},
      {"18F452", "write_eeprom(256, 1);",
       "Invalid parameters to built in function  EEPROM address 256 is outside the 256 bytes of data "
       "EEPROM of the PIC18F452"},
      {"18F452", "x = read_eeprom(0x100);", "EEPROM address 256 is outside the 256 bytes"},
      {"18F452", "x = read_eeprom(x); write_eeprom(x, 2);", ""},
      {"16F877A", "x = read_eeprom(255);", ""},
      {"16F877A", "write_eeprom(300, x);",
       "EEPROM address 300 is outside the 256 bytes of data EEPROM of the PIC16F877A"},
      {"16F84A", "write_eeprom(63, 1);", ""},
      {"16F84A", "write_eeprom(64, 1);", "EEPROM address 64 is outside the 64 bytes of data EEPROM of the PIC16F84A"},
      {"16F84A", "x = read_eeprom(64);", "EEPROM address 64 is outside the 64 bytes"},
      {"18F8722", "write_eeprom(1023, 1);", ""},
      {"18F8722", "x = read_eeprom(1024);",
       "EEPROM address 1024 is outside the 1024 bytes of data EEPROM of the PIC18F8722"},
      // The 8-bit period registers of timers 2 and 4, as the postscale beside them.
      {"18F452", "setup_timer_2(T2_DIV_BY_4, 255, 16);", ""},
      {"18F452", "setup_timer_2(T2_DIV_BY_4, 256, 1);", "Constant out of the valid range  256 is not 0..255"},
      {"16F877A", "setup_timer_2(T2_DIV_BY_4, 255, 1);", ""},
      {"16F877A", "setup_timer_2(T2_DIV_BY_4, 1000, 1);", "Constant out of the valid range  1000 is not 0..255"},
      {"18F8722", "setup_timer_4(5, 300, 1);", "Constant out of the valid range  300 is not 0..255"},
      // A negative constant is named as written.
      {"18F452", "setup_timer_2(T2_DIV_BY_4, 0xC0, -1);", "Constant out of the valid range  -1 is not 1..16"},
      {"18F452", "bit_set(x, -1);", "Number of bits is out of range  Bit -1 is beyond the variable"},
      {"16F877A", "x = bit_test(x, -3);", "Bit -3 is beyond the variable"},
  };
  for (const Case& c : cases) {
    const Compiled r = CompileFor(c.part, c.statement);
    if (*c.error == '\0') {
      EXPECT_EQ(r.exit_code, 0) << c.part << ": " << c.statement << "\n" << r.err;
    } else {
      EXPECT_NE(r.err.find(c.error), std::string::npos) << c.part << ": " << c.statement << "\n" << r.err;
      EXPECT_EQ(r.exit_code, 1) << c.statement;
    }
  }
}

TEST(BuiltinsThroughTavc, UseLibrariesCompileAndAnUnknownOneIsReported) {
  const Compiled r = Compile("use", "#include <18F452.h>\n#use SPEEDY(1)\nvoid main() {\n}\n");
  EXPECT_NE(r.err.find("Library in USE not found"), std::string::npos) << r.err;
  const Compiled ok = Compile("use", "#include <18F452.h>\n#use fast_io(B)\n#use standard_io(C)\n"
                                     "#use fixed_io(D_outputs=PIN_D0)\n"
                                     "#use delay(clock=20000000)\n"
                                     "#use rs232(baud=9600, xmit=PIN_C6, rcv=PIN_C7)\n"
                                     "#use i2c(master, scl=PIN_C3, sda=PIN_C4)\n"
                                     "void main() {\n"
                                     "  output_high(PIN_B0);\n  delay_ms(10);\n  putchar(getch());\n"
                                     "  i2c_start();\n  i2c_write(0xA0);\n  i2c_stop();\n}\n");
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  const Compiled no_clock = Compile("use", "#include <18F452.h>\n#use rs232(baud=9600)\n"
                                           "void main() {\n}\n");
  EXPECT_NE(no_clock.err.find("Must have a #USE DELAY before a #USE RS232"), std::string::npos)
      << no_clock.err;
}

// The staged examples, compiled by Tavc and run in gpsim: the values they compute and the
// registers their built-ins write.
TEST(BuiltinsThroughTavc, TheExamplesRunInGpsim) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  struct Expect {
    const char* symbol;
    uint32_t address;  // used when symbol is empty (a special register)
    uint8_t value;
    int or_value = -1;  // a second right value, where the program's timing decides
  };
  struct Example {
    const char* name;
    std::vector<Expect> expect;
    std::vector<std::string> stimulus;  // gpsim commands before the run
  };
  const Example examples[] = {
      // 64 timer ticks give 4 blinks (RB0 toggled back to 0); main's sum of the ticks seen: 1 to
      // 63, or to 64 where the last tick comes between main's test of BLINKS and its look at
      // TICKS (where the loop's code places that test decides).
      {"blink", {{"TICKS", 0, 64}, {"BLINKS", 0, 4}, {"TOTAL", 0, 2016 & 0xFF, 2080 & 0xFF},
                 {"", 0xF8A, 0x00}, {"", 0xF93, 0xFE}},
       {}},
      // 20 steps of one lit LED: 20 mod 8 = 4 places on; no key press (RB0 pulled up).
      {"running_light", {{"STEPS", 0, 20}, {"PATTERN", 0, 0x10}, {"HELD", 0, 0},
                         {"", 0xF8C, 0x10}, {"", 0xF95, 0x00}, {"", 0xF8A, 0x00}},
       {}},
      // 2.5 V on AN0 reads 127 of 255 (gpsim's converter); the duty 127 * 4 puts 127 in CCPR1L
      // and 0 in CCP1CON<5:4>; RC2 an output.
      {"fan_control", {{"READING", 0, 127}, {"HIGHEST", 0, 127}, {"TAKEN", 0, 4},
                       {"", 0xFBE, 127}, {"", 0xFBD, 0x0C}, {"", 0xF94, 0xFB}},
       {"stimulus asynchronous_stimulus", "initial_state 2.5", "start_cycle 0", "analog",
        "{ 10, 2.5 }", "name sensor_volts", "end", "node sensor", "attach sensor sensor_volts porta0"}},
  };
  for (const Example& ex : examples) {
    SCOPED_TRACE(ex.name);
    const std::string dir = test::MakeTempDir(std::string("example_") + ex.name);
    const std::string source = std::string(JX_STAGE_DIR) + "/Examples/" + ex.name + ".c";
    std::ofstream(dir + "/" + ex.name + ".c", std::ios::binary) << test::ReadText(source);
    const test::ToolRun run = test::RunTool(
        {std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", std::string(ex.name) + ".c"},
        dir + "/tavc.txt", dir);
    ASSERT_EQ(run.exit_code, 0) << test::ReadText(dir + "/" + ex.name + ".err");
    const std::string sym = test::ReadText(dir + "/" + ex.name + ".sym");
    test::GpsimRequest request;
    request.processor = "p18f452";
    request.program = dir + "/" + ex.name + ".hex";
    request.max_cycles = 300'000;
    std::vector<uint32_t> addresses;
    for (const Expect& e : ex.expect) {
      const int a = e.symbol[0] ? SymbolAddress(sym, e.symbol) : static_cast<int>(e.address);
      ASSERT_GE(a, 0) << e.symbol << "\n" << sym;
      addresses.push_back(static_cast<uint32_t>(a));
    }
    request.ram = addresses;
    request.commands = ex.stimulus;
    const test::GpsimResult result = test::RunGpsim(request);
    ASSERT_TRUE(result.ok) << result.error;
    for (size_t k = 0; k < ex.expect.size(); ++k) {
      const uint8_t got = result.ram.at(addresses[k]);
      if (ex.expect[k].or_value >= 0 && got == ex.expect[k].or_value) continue;
      EXPECT_EQ(got, ex.expect[k].value)
          << (ex.expect[k].symbol[0] ? ex.expect[k].symbol : "register") << " at 0x" << std::hex
          << addresses[k];
    }
  }
}

}  // namespace
}  // namespace jx::builtins
