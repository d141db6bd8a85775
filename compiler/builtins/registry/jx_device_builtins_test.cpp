// Which built-ins a part gets: a table over parts of the data set (three PIC18 parts with
// different ports, timers and CCP units, two 14-bit parts) and a part made for the test whose
// port B has only pin 7; the #USE dispatcher.
#include "compiler/builtins/registry/jx_device_builtins.h"

#include <gtest/gtest.h>

#include "compiler/builtins/pins/jx_pin_builtins.h"
#include "compiler/builtins/services/jx_library_test_fixture.h"
#include "devicedb/jx_value_fields.h"
#include "devicedb/jx_devfields.h"

namespace jx::builtins {
namespace {

using test::LibraryTest;

struct Part {
  const char* name;
  const CoreTraits& (*traits)();
};
const Part kParts[] = {{"PIC18F452", JxhTraits}, {"PIC18F2550", JxhTraits},
                       {"PIC18F8722", JxhTraits}, {"PIC16F877A", JxmTraits},
                       {"PIC12F675", JxmTraits}};

// Registered for every part.
const char* const kAlways[] = {
    "output_high", "output_low", "input", "input_state", "output_float", "output_bit",
    "output_toggle", "restart_cause", "restart_wdt", "reset_cpu", "abs", "sleep", "get_rtcc",
    "set_rtcc", "get_timer0", "set_timer0", "setup_counters", "setup_wdt", "read_bank",
    "write_bank", "shift_left", "shift_right", "rotate_left", "rotate_right", "strcpy", "memset",
    "memcpy", "isamoung", "isamong", "bit_set", "bit_clear", "bit_test", "toupper", "tolower",
    "swap", "make8", "make16", "make32", "label_address", "goto_address", "setup_timer_0",
    "offsetofbit", "enable_interrupts", "disable_interrupts", "clear_interrupt", "jump_to_isr",
    "ext_int_edge"};

// Registered by the part's ports, timers and CCP units: one column per part of kParts (the
// data sheets' facts: the PIC18F2550 has no port D and only RE3 of port E, the PIC18F8722 has
// ports A-J, timer 4 and five CCP units, the PIC12F675 has its GPIO as port A, timer 1 only
// and no CCP).
struct Row {
  const char* name;
  const char* present;  // '1' registered, '0' not, per part
};
const Row kByFeature[] = {
    {"output_a", "11111"},      {"input_a", "11111"},       {"set_tris_a", "11111"},
    {"output_b", "11110"},      {"input_b", "11110"},       {"set_tris_b", "11110"},
    {"output_c", "11110"},      {"input_c", "11110"},       {"set_tris_c", "11110"},
    {"output_d", "10110"},      {"input_d", "10110"},       {"set_tris_d", "10110"},
    {"output_e", "10110"},      {"input_e", "10110"},       {"set_tris_e", "10110"},
    {"output_f", "00100"},      {"input_g", "00100"},       {"set_tris_h", "00100"},
    {"output_j", "00100"},      {"set_tris_j", "00100"},    {"output_k", "00000"},
    {"set_tris_k", "00000"},    {"port_b_pullups", "11110"}, {"port_a_pullups", "00001"},
    {"get_timer1", "11111"},    {"set_timer1", "11111"},    {"get_timer2", "11110"},
    {"set_timer2", "11110"},    {"get_timer3", "11100"},    {"set_timer3", "11100"},
    {"get_timer4", "00100"},    {"set_timer4", "00100"},    {"get_timer5", "00000"},
    {"set_timer5", "00000"},    {"set_pwm1_duty", "11110"}, {"set_pwm2_duty", "11110"},
    {"set_pwm3_duty", "00100"}, {"set_pwm5_duty", "00100"}, {"set_pwm6_duty", "00000"},
    {"output_i", "00000"},
};

class Registration : public LibraryTest {};

TEST_F(Registration, EachPartGetsTheBuiltinsOfItsFeatures) {
  for (size_t p = 0; p < std::size(kParts); ++p) {
    SCOPED_TRACE(kParts[p].name);
    Select(kParts[p].name, kParts[p].traits());
    RegisterDeviceBuiltins(*lib_, 7);
    for (const char* name : kAlways) EXPECT_TRUE(Registered(name)) << name;
    for (const Row& row : kByFeature)
      EXPECT_EQ(Registered(row.name), row.present[p] == '1') << row.name;
    EXPECT_EQ(calls_->LibraryLine(), 7);
  }
}

TEST_F(Registration, ArgumentFormsAndParams) {
  Select("PIC18F452");
  RegisterDeviceBuiltins(*lib_, 1);
  struct Form {
    const char* name;
    uint16_t arity;
    const char* modes;
    uint16_t param;
  };
  const Form forms[] = {
      {"bit_set", 2, "L", 0},          {"bit_clear", 2, "L", 0},
      {"output_bit", 0xFC, "", 0},     {"shift_left", 0xFF, "", 1},
      {"shift_right", 0xFF, "", 0},    {"rotate_left", 2, "", 1},
      {"make32", 0xFE, "", 0},         {"ext_int_edge", 0x21, "", 0},
      {"label_address", 0xFB, "", 0},  {"offsetofbit", 0xFA, "", 0},
      {"output_d", 1, "", 'D'},        {"input_b", 0, "", 'B'},
      {"get_timer3", 0, "", 3},        {"set_timer1", 1, "", 1},
      {"set_pwm2_duty", 1, "", 2},     {"toupper", 1, "", 1},
      {"read_bank", 2, "", 0},         {"write_bank", 3, "", 0},
  };
  for (const Form& f : forms) {
    const BuiltinEntry* e = table_.Find(Name(f.name));
    ASSERT_NE(e, nullptr) << f.name;
    EXPECT_EQ(e->arity, f.arity) << f.name;
    EXPECT_EQ(e->modes, f.modes) << f.name;
    EXPECT_EQ(e->param, f.param) << f.name;
  }
  // Port E without pin 7: its upper direction bits belong to the parallel slave port.
  EXPECT_EQ(HandlerOf("set_tris_e"), reinterpret_cast<const void*>(&BuiltinSetTrisE));
  EXPECT_TRUE(lib_->IsBuiltinHandlerRegistered(BuiltinSetTrisE));
  Select("PIC18F8722");
  RegisterDeviceBuiltins(*lib_, 1);
  EXPECT_EQ(HandlerOf("set_tris_e"), reinterpret_cast<const void*>(&BuiltinSetTris));
  EXPECT_FALSE(lib_->IsBuiltinHandlerRegistered(BuiltinSetTrisE));
}

TEST_F(Registration, APortBWithOnlyPinSevenHasItsDirectionButNoPortBuiltins) {
  TDeviceRecord r = StagedRecord("PIC18F452", "PIC18F452B7");
  r.SetU8(TDeviceRecord::PortMaskOffset('B'), 0x80);
  Select("PIC18F452B7", JxhTraits(), DevicesWith({r}));
  RegisterDeviceBuiltins(*lib_, 1);
  EXPECT_TRUE(Registered("set_tris_b"));
  EXPECT_FALSE(Registered("output_b"));
  EXPECT_FALSE(Registered("input_b"));
  EXPECT_TRUE(Registered("port_a_pullups"));
  EXPECT_FALSE(Registered("port_b_pullups"));
}

TEST_F(Registration, EveryDeviceStartsAfresh) {
  Select("PIC18F452");
  RegisterDeviceBuiltins(*lib_, 1);
  const uint16_t count = table_.Count();
  lib_->Ports().SetMode('B', kModeFast);
  lib_->Use().delay.clock = 20000000;
  lib_->SetDebuggerStreamRoutines(5, 6);
  RegisterDeviceBuiltins(*lib_, 2);
  EXPECT_EQ(table_.Count(), count);
  EXPECT_EQ(lib_->Ports().Mode('B'), kModeNotChosen);
  EXPECT_EQ(lib_->Use().delay.clock, 0u);  // no #USE DELAY after a #DEVICE
  EXPECT_EQ(lib_->GetDebuggerStreamAddresses([](uint16_t) { return uint16_t{0x100}; }),
            std::string(8, '\0'));
  lib_->SetDebuggerStreamRoutines(5, 6);
  const std::string a =
      lib_->GetDebuggerStreamAddresses([](uint16_t id) { return uint16_t(id == 5 ? 0x1234 : 0xFFFF); });
  EXPECT_EQ(a, std::string("\x35\x12\0\0\0\0\0\0", 8));  // 0x1234 + 1; an unplaced routine: 0
}

TEST_F(Registration, UseDirectives) {
  Select("PIC18F452");
  RegisterDeviceBuiltins(*lib_, 1);
  struct Case {
    const char* text;
    uint8_t code;        // 0: accepted
    const char* detail;
  };
  const Case cases[] = {
      {"FAST_IO(B)", 0, ""},
      {"fast_io(c)", 0, ""},
      {"STANDARD_IO(D)", 0, ""},
      {"FIXED_IO(E_OUTPUTS=31776,31777)", 0, ""},
      {"FIXED_IO(B_OUTPUTS=)", 0, ""},
      {"STANDARD_IO(F)", 86, "Not a valid port: F"},
      {"FAST_IO(PORTB)", 86, "Not a valid port: PORTB"},
      {"FAST_IO(B)X", 91, "\"X\""},
      {"FIXED_IO(B_OUTPUTS=31760)", 87, "Not a valid pin: B_OUTPUTS"},
      {"FIXED_IO(B_INPUTS=31752)", 86, "Not a valid port: B_INPUTS"},
      {"DELAY(CLOCK=20000000)", 0, ""},
      {"RS232(BAUD=9600)", 0, ""},
      {"I2C(MASTER,SCL=31763,SDA=31764)", 0, ""},
      {"RTOS(TIMER=0)", 0, ""},
      {"SPEEDY(1)", 88, "\"SPEEDY\""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    try {
      DirectiveUse(*lib_, text, 3);
      EXPECT_EQ(c.code, 0) << c.text;
    } catch (const fe::Ecerror& e) {
      EXPECT_EQ(e.Code(), c.code) << c.text;
      EXPECT_STREQ(e.what(), c.detail) << c.text;
    }
  }
  EXPECT_EQ(lib_->Ports().Mode('C'), kModeFast);
  EXPECT_EQ(lib_->Ports().Mode('B'), kModeFixed);  // the last directive for a port wins
  EXPECT_EQ(lib_->Ports().Mode('D'), kModeTrisBits);
  EXPECT_EQ(lib_->Ports().Mode('E'), kModeFixed);
  EXPECT_EQ(lib_->Ports().FixedTris('E'), 0xEC);  // E0, E1 outputs; bit 4 cleared on port E
}

// Every part of the data set gets the EEPROM, program-memory, timer, CCP, oscillator,
// reference, detect, PSP, SPI, LCD, calibration, ADC and comparator built-ins exactly when its
// record has the feature (the conditions read here straight from the record's fields).
TEST_F(Registration, PeripheralBuiltinsFollowTheRecordOverTheDataSet) {
  std::vector<TDeviceRecord> parts;
  DeviceDb db(test::StagedDevices());
  db.ForEachDevice([&parts](const TDeviceRecord& r) { return parts.push_back(r), true; },
                   FamilyBit(kFamilyPic18) | FamilyBit(kFamily14Bit));
  ASSERT_GE(parts.size(), 12u);
  // Program-memory write and erase blocks in bytes, by flash access kind.
  const uint32_t kWrite[] = {0, 2, 8, 8, 8, 0, 64, 8, 32, 0};
  const uint32_t kErase[] = {0, 2, 8, 64, 64, 0, 64, 32, 64, 0};
  for (const TDeviceRecord& r : parts) {
    SCOPED_TRACE(r.Name());
    const bool pic18 = r.Family() == kFamilyPic18;
    Select(r.Name(), pic18 ? JxhTraits() : JxmTraits());
    RegisterDeviceBuiltins(*lib_, 1);
    auto expect = [&](bool present, std::initializer_list<const char*> names) {
      for (const char* n : names) EXPECT_EQ(Registered(n), present) << n;
    };
    const uint8_t flash = r.U8(devrec::kFlashAccess);
    const bool writable = flash != 0 && flash != 5 && flash != 9;
    expect(r.U8(devrec::kDataEeType) != 0, {"read_eeprom", "write_eeprom"});
    expect(flash != 0, {"read_program_eeprom", "read_program_memory"});
    expect(writable, {"write_program_eeprom", "write_program_memory"});
    expect(flash != 0 && kErase[flash] > kWrite[flash], {"erase_program_eeprom"});
    expect(pic18 && flash != 0, {"read_external_memory", "setup_external_memory"});
    expect(pic18 && writable, {"write_external_memory"});
    expect(pic18 && flash != 0 && kWrite[flash] > 0, {"write_configuration_memory"});
    expect(r.U8(devrec::kTimer1) != 0, {"setup_timer_1", "get_timer1", "set_timer1"});
    expect(r.U8(devrec::kTimer2) != 0, {"setup_timer_2", "get_timer2", "set_timer2"});
    expect(r.U8(devrec::kTimer3) != 0, {"setup_timer_3", "get_timer3", "set_timer3"});
    expect(r.U8(devrec::kTimer4) != 0, {"setup_timer_4", "get_timer4", "set_timer4"});
    expect(pic18 && r.U8(devrec::kTimer5) != 0, {"setup_timer_5", "get_timer5", "set_timer5"});
    const uint8_t units = r.U8(devrec::kCcpUnits);
    for (int n = 1; n <= 5; ++n) {
      const std::string k = std::to_string(n);
      expect(n <= units, {("setup_ccp" + k).c_str(), ("set_pwm" + k + "_duty").c_str()});
    }
    expect(pic18 && r.U8(devrec::kPowerPwm) != 0,
           {"setup_power_pwm", "set_power_pwm0_duty", "set_power_pwm6_duty",
            "set_power_pwm_override", "setup_power_pwm_pins"});
    expect(r.U8(devrec::kVoltageRef) != 0, {"setup_vref"});
    expect(r.U8(devrec::kVoltageDetect) != 0, {"setup_low_volt_detect"});
    expect(r.U8(devrec::kOscconFormat) != 0, {"setup_oscillator"});
    expect(r.U8(devrec::kParSlavePort) != 0,
           {"setup_psp", "psp_output_full", "psp_input_full", "psp_overflow"});
    expect(r.U8(devrec::kHasSpi) != 0, {"setup_spi", "spi_read", "spi_write", "spi_data_is_in"});
    // A second SSP: pins with alternatives and no fuse that moves the first unit's pins.
    const std::string ssp = ListEntry(kSspPinsList, r.U8(devrec::kSspPins));
    const bool second = r.U8(devrec::kHasSpi) != 0 && ssp.find('/') != std::string::npos &&
                        GetCommaField(ssp, 4).empty();
    expect(second, {"setup_spi2", "spi_read2", "spi_write2", "spi_data_is_in2"});
    expect(r.U8(devrec::kDirectLcd) != 0, {"setup_lcd", "lcd_load", "lcd_symbol"});
    expect(r.U16(devrec::kCDeviceId) == 14000, {"read_calibration"});
    expect(r.U8(devrec::kAdcChannels) != 0,
           {"setup_adc_ports", "setup_port_a", "setup_adc", "set_adc_channel", "read_adc"});
    expect(r.U8(devrec::kComparator) != 0, {"setup_comparator"});
    // The analog start-up code: the ADC's pins and the comparators.
    EXPECT_EQ(startup_.size(),
              size_t{r.U8(devrec::kAdcChannels) != 0} + size_t{r.U8(devrec::kComparator) != 0});
  }
  // The PIC18F8722's second SSP.
  Select("PIC18F8722");
  RegisterDeviceBuiltins(*lib_, 1);
  EXPECT_TRUE(Registered("spi_write2"));
}

}  // namespace
}  // namespace jx::builtins
