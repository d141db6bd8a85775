// Cross-checks the register and bit addresses the device model answers for every part of the
// staged device data against the part's gputils processor header: ports, TRIS and latch
// registers, the pins of each port, the interrupt flag, enable and priority bits of every
// interrupt the part lists, and the fixed registers the model names.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/interrupts/gputils_header_reader.h"
#include "common/interrupts/jx_interrupts.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "compiler/frontend/device/jx_device_model.h"

namespace jx {
namespace {

const std::string kDevicesDat = std::string(JX_STAGE_DIR) + "/utils/devices.dat";

std::string HeaderName(const std::string& part) {
  std::string name = part.rfind("PIC", 0) == 0 ? part.substr(3) : part;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

const CoreTraits* TraitsOfFamily(uint8_t family) {
  switch (family) {
    case kFamilyPic18: return &JxhTraits();
    case kFamily14Bit: return &JxmTraits();
    case kFamily12Bit: return &JxbTraits();
    default: return nullptr;
  }
}

bool HasStem(const std::vector<std::string>& names, const std::string& stem, char suffix) {
  for (const std::string& name : names)
    if (name == stem + suffix) return true;
  return false;
}

class DataSetCrossCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kDevicesDat)) << kDevicesDat << " is not built";
    DeviceDb db(kDevicesDat);
    db.ForEachDevice(
        [&](const TDeviceRecord& rec) {
          if (TraitsOfFamily(rec.Family())) parts_.push_back(rec.Name());
          return true;
        },
        kMicrocontrollerFamilies);
    ASSERT_FALSE(parts_.empty()) << "no 12-bit, 14-bit or PIC18 part in " << kDevicesDat;
  }
  std::vector<std::string> parts_;
};

TEST_F(DataSetCrossCheck, RegistersAndBitsAgreeWithGputils) {
  int checked = 0;
  for (const std::string& part : parts_) {
    SCOPED_TRACE(part);
    test::GputilsHeader header;
    if (!header.Load(HeaderName(part))) {
      ADD_FAILURE() << "no gputils header for " << part;
      continue;
    }
    DeviceDb db(kDevicesDat);
    TDeviceRecord rec;
    ASSERT_TRUE(db.FindDevice(part, rec));
    const CoreTraits& traits = *TraitsOfFamily(rec.Family());
    DeviceModel model(traits, db);
    model.ResetDeviceState();
    ASSERT_TRUE(model.SelectDevice(part));
    ++checked;

    // Ports: the data register, direction register and latch of every port the part has, and
    // each pin the record lists is a named bit of that port.
    for (const CorePort& port : traits.ports) {
      const char letter = port.letter;
      uint8_t mask = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (model.PortPinExists(model.PortAddressOfLetter(letter), bit)) mask |= 1u << bit;
      if (!mask) continue;
      const std::string l(1, letter);
      auto reg = header.Register("PORT" + l);
      std::string port_name = "PORT" + l;
      if (!reg && header.Register("GPIO") == model.PortAddressOfLetter(letter)) {
        reg = header.Register("GPIO");
        port_name = "GPIO";
      }
      if (!reg) {
        ADD_FAILURE() << "the part has no PORT" << l;
        continue;
      }
      EXPECT_EQ(model.PortAddressOfLetter(letter), *reg) << "PORT" << l;
      EXPECT_EQ(model.PortLetterOfAddress(*reg), letter);
      for (int bit = 0; bit < 8; ++bit)
        if (mask & (1u << bit)) {
          EXPECT_FALSE(header.BitNamesAt(*reg * 8 + bit).empty()) << port_name << " bit " << bit;
        }
      if (traits.build != CoreBuild::kJxb) {
        auto tris = header.Register("TRIS" + l);
        if (!tris && port_name == "GPIO") tris = header.Register("TRISIO");
        // A port of input-only pins (RE3 of the PIC18F2550) has no direction register.
        if (tris) {
          EXPECT_EQ(model.TrisAddressOfLetter(letter), *tris) << "TRIS" << l;
        } else {
          EXPECT_EQ(std::popcount(mask), 1) << "no TRIS" << l;
        }
      }
      if (traits.has_latches) {
        auto lat = header.Register("LAT" + l);
        if (lat || header.Register("TRIS" + l)) {
          EXPECT_TRUE(lat && model.LatAddressOfPort(*reg) == *lat) << "LAT" << l;
        }
      }
    }

    // Interrupts: the flag and enable bits of every listed source are one source's bits
    // (gputils names them STEM + "F" and STEM + "E"); on PIC18 the priority bit, where the
    // table has one, is STEM + "P".
    const char list_letter = interrupts::FamilyLetterOfCode(rec.Family());
    interrupts::InterruptTables tables;
    tables.SelectInterruptTables(list_letter);
    const uint64_t set = model.GetDeviceInterruptSet();
    for (int position = 1; position <= 63; ++position) {
      if (!((set >> position) & 1)) continue;
      SCOPED_TRACE("interrupt " + std::to_string(position) + " " + tables.GetInterruptText(position));
      if (position > tables.ListSize()) {
        ADD_FAILURE() << "position past the family's list";
        continue;
      }
      const auto flags = header.BitNamesAt(tables.GetInterruptFlagBit(position));
      const auto enables = header.BitNamesAt(tables.GetInterruptEnableBit(position));
      const uint16_t priority_bit = tables.GetInterruptPriorityBit(position);
      const auto priorities = header.BitNamesAt(priority_bit);
      bool paired = false, prioritised = false;
      for (const std::string& flag : flags) {
        if (flag.empty() || flag.back() != 'F') continue;
        const std::string stem = flag.substr(0, flag.size() - 1);
        if (!HasStem(enables, stem, 'E')) continue;
        paired = true;
        if (HasStem(priorities, stem, 'P')) prioritised = true;
      }
      EXPECT_TRUE(paired) << "flag/enable bits are not one source's bits";
      if (rec.Family() == kFamilyPic18 && priority_bit != 0) {
        EXPECT_TRUE(prioritised) << "priority bit is not the source's";
      }
    }

    // Fixed registers and bits.
    if (traits.has_gie_bit) {
      auto gie = header.BitAddress("INTCON", "GIE");
      if (gie) {
        EXPECT_EQ(model.GetGieBitAddress(), *gie);
      }
    }
    if (rec.Family() == kFamilyPic18) {
      for (int n = 1; n <= 5; ++n) {
        auto ccp = header.Register("CCP" + std::to_string(n) + "CON");
        if (model.DeviceHasCcp(n) && ccp) {
          EXPECT_EQ(model.GetCcpControlAddress(n), *ccp) << "CCP" << n << "CON";
        }
      }
    }
    // The comparator control register the start-up code and setup_comparator write.
    if (rec.Family() == kFamilyPic18 || rec.Family() == kFamily14Bit) {
      auto cmcon = header.Register("CMCON");
      if (!cmcon) cmcon = header.Register("CMCON0");
      if (cmcon && model.GetComparatorKind()) {
        EXPECT_EQ(model.GetCmconAddress(), *cmcon) << "comparator control register";
      }
    }
    if (model.GetAdcChannelCount() > 0) {
      struct Adc {
        const char* name;
        uint16_t address;
      };
      for (const Adc& adc : {Adc{"ADCON0", model.GetAdcon0Address()}, Adc{"ADCON1", model.GetAdcon1Address()},
                             Adc{"ADRESH", model.GetAdreshAddress()}}) {
        auto reg = header.Register(adc.name);
        if (reg && adc.address) {
          EXPECT_EQ(adc.address, *reg) << adc.name;
        }
      }
    }
    // setup_low_volt_detect writes this register: on a part without it, another one.
    if (model.DeviceHasVoltageDetect()) {
      auto lvdcon = header.Register("LVDCON");
      if (!lvdcon) lvdcon = header.Register("HLVDCON");
      EXPECT_TRUE(lvdcon && *lvdcon == model.GetLvdconAddress()) << "low-voltage detect control register";
    }
    if (model.GetVrefConAddress()) {
      auto cvrcon = header.Register("CVRCON");
      auto vrcon = header.Register("VRCON");
      EXPECT_TRUE((cvrcon && *cvrcon == model.GetVrefConAddress()) ||
                  (vrcon && *vrcon == model.GetVrefConAddress()))
          << "voltage reference control register";
    }
  }
  EXPECT_GT(checked, 0);
}

// The fixed registers of each core against parts that have them; no device data is needed.
// The data memory every part holds: each address of its gputils linker script's banks
// (general-purpose and special registers, protected or not) is held, and nothing past the end
// of its last bank, which the core would reach only by dropping high address bits. The 12-bit
// parts are taken with 8-bit pointers, which select every bank.
TEST_F(DataSetCrossCheck, DataMemoryAgreesWithTheGputilsLinkerScripts) {
  const std::regex bank(R"(^\s*(DATABANK|SHAREBANK|ACCESSBANK)\s+NAME=\S+\s+START=(\w+)\s+END=(\w+))");
  int checked = 0;
  for (const std::string& part : parts_) {
    SCOPED_TRACE(part);
    std::ifstream lkr("/usr/share/gputils/lkr/" + HeaderName(part) + "_g.lkr");
    if (!lkr) continue;  // a part gputils does not know (the data set's README names them)
    std::vector<std::pair<uint32_t, uint32_t>> banks;
    uint32_t top = 0;
    for (std::string line; std::getline(lkr, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, bank)) continue;
      const uint32_t start = static_cast<uint32_t>(std::stoul(m[2], nullptr, 0));
      const uint32_t end = static_cast<uint32_t>(std::stoul(m[3], nullptr, 0));
      banks.emplace_back(start, end);
      top = std::max(top, end);
    }
    ASSERT_FALSE(banks.empty());
    DeviceDb db(kDevicesDat);
    TDeviceRecord rec;
    ASSERT_TRUE(db.FindDevice(part, rec));
    const CoreTraits& traits = *TraitsOfFamily(rec.Family());
    DeviceModel model(traits, db);
    model.ResetDeviceState();
    ASSERT_TRUE(model.SelectDevice(part));
    if (traits.accepts_pointer5) model.ApplyDeviceOptions("*=8");
    ++checked;
    for (const auto& [start, end] : banks)
      for (uint32_t a = start; a <= end; ++a) EXPECT_TRUE(model.HoldsDataAddress(a)) << std::hex << a;
    // The end of the last bank: the PIC18 special registers end at 0xFFF, the other cores' banks
    // are whole (the linker scripts leave unimplemented registers out).
    const uint32_t bank_size = traits.ram_bank_size;
    const uint32_t end = (top / bank_size + 1) * bank_size;
    EXPECT_TRUE(model.HoldsDataAddress(end - 1)) << std::hex << end - 1;
    EXPECT_FALSE(model.HoldsDataAddress(end)) << std::hex << end;
    EXPECT_FALSE(model.HoldsDataAddress(uint64_t{1} << 32));
    // On the PIC18 a bank without general-purpose RAM below the special registers is not held.
    if (traits.ram_layout == RamLayout::kBanks) {
      for (uint32_t a = 0; a < 0x1000; a += 0x10) {
        bool listed = false;
        for (const auto& [start, stop] : banks) listed = listed || (a >= start && a <= stop);
        EXPECT_EQ(model.HoldsDataAddress(a), listed) << std::hex << a;
      }
    }
  }
  EXPECT_GE(checked, 15);
}

TEST(FixedRegisters, AgreeWithGputils) {
  DeviceDb no_db("/nonexistent/devices.dat");
  DeviceModel pic18(JxhTraits(), no_db), pic14(JxmTraits(), no_db), pic12(JxbTraits(), no_db);
  struct Case {
    const char* part;
    std::string reg;
    uint32_t answer;
  };
  std::vector<Case> cases = {
      {"18f8490", "LCDCON", pic18.GetLcdRegister('C', 0)},
      {"18f8490", "LCDPS", pic18.GetLcdRegister('P', 0)},
      {"18f452", "LVDCON", pic18.GetLvdconAddress()},
      {"18f4520", "HLVDCON", pic18.GetLvdconAddress()},
      {"18f4520", "CMCON", pic18.GetCmconAddress()},
      {"18f4520", "TRISE", pic18.TrisAddressOfLetter('E')},
      {"16f877a", "CMCON", JxmTraits().cmcon_address(4)},   // comparator kind "16F/18F"
      {"16f628a", "CMCON", JxmTraits().cmcon_address(3)},   // "627/628"
      {"12f675", "CMCON", JxmTraits().cmcon_address(2)},    // "630/676"
      {"16f917", "CMCON0", JxmTraits().cmcon_address(13)},  // "91x"
      {"16f88", "CMCON", JxmTraits().cmcon_address(9)},     // "F87/F88"
      {"16f785", "CM1CON0", JxmTraits().cmcon_address(5)},  // "781/782"
      {"16f636", "CMCON0", JxmTraits().cmcon_address(12)},  // "636/639"
      {"16f630", "CMCON", JxmTraits().cmcon_address(2)},
      {"12f635", "CMCON0", JxmTraits().cmcon_address(11)},  // "635"
      {"10f204", "CMCON0", JxmTraits().cmcon_address(10)},  // "PIC10"
      {"16f877a", "TRISE", pic14.TrisAddressOfLetter('E')},
      {"12f510", "CM1CON0", pic12.GetCmconAddress()},
      {"18c858", "PORTK", pic18.PortAddressOfLetter('K')},
      {"18c858", "LATK", pic18.LatAddressOfPort(pic18.PortAddressOfLetter('K'))},
      {"18c858", "TRISK", pic18.TrisAddressOfLetter('K')},
      {"18f4431", "ADCHS", pic18.GetAdcRegister('G')},
      {"18f4431", "ADCON3", pic18.GetAdcRegister('3')},
  };
  for (int n = 0; n <= 5; ++n)
    cases.push_back({"18f8490", "LCDSE" + std::to_string(n), pic18.GetLcdRegister('S', n)});
  for (int n = 1; n <= 5; ++n)
    cases.push_back({"18f8722", "CCP" + std::to_string(n) + "CON", pic18.GetCcpControlAddress(n)});
  for (const Case& c : cases) {
    test::GputilsHeader header;
    ASSERT_TRUE(header.Load(c.part)) << c.part;
    const auto reg = header.Register(c.reg);
    ASSERT_TRUE(reg) << c.part << " " << c.reg;
    EXPECT_EQ(c.answer, *reg) << c.part << " " << c.reg;
  }
  // LCD segment data registers 0-23, which the PIC18 places in two runs around the second
  // UART's registers.
  test::GputilsHeader lcd;
  ASSERT_TRUE(lcd.Load("18f8490"));
  for (int n = 0; n <= 23; ++n) {
    const auto reg = lcd.Register("LCDDATA" + std::to_string(n));
    ASSERT_TRUE(reg) << n;
    EXPECT_EQ(pic18.GetLcdRegister('D', n), *reg) << "LCDDATA" << n;
  }
  // 14-bit LCD parts: 16F917 (24 segments), 16F946 (42 segments, data bytes numbered COM x 6 +
  // byte across two register runs) and 16C924 (an older layout).
  const CoreTraits& m = JxmTraits();
  test::GputilsHeader f917, f946, c924;
  ASSERT_TRUE(f917.Load("16f917"));
  ASSERT_TRUE(f946.Load("16f946"));
  ASSERT_TRUE(c924.Load("16c924"));
  EXPECT_EQ(m.lcd_register('C', 0, 917, 2), f917.Register("LCDCON"));
  EXPECT_EQ(m.lcd_register('P', 0, 917, 2), f917.Register("LCDPS"));
  for (int n = 0; n <= 2; ++n)
    EXPECT_EQ(m.lcd_register('S', n, 917, 2), f917.Register("LCDSE" + std::to_string(n))) << n;
  for (int n = 0; n <= 11; ++n)
    EXPECT_EQ(m.lcd_register('D', n, 917, 2), f917.Register("LCDDATA" + std::to_string(n))) << n;
  for (int n = 0; n <= 5; ++n)
    EXPECT_EQ(m.lcd_register('S', n, 946, 4), f946.Register("LCDSE" + std::to_string(n))) << n;
  for (int n = 0; n <= 23; ++n) {
    const int com = n / 6, byte = n % 6;
    const int data = byte < 3 ? com * 3 + byte : 12 + com * 3 + byte - 3;
    EXPECT_EQ(m.lcd_register('D', n, 946, 4), f946.Register("LCDDATA" + std::to_string(data))) << n;
  }
  EXPECT_EQ(m.lcd_register('D', 24, 946, 4), 0);
  EXPECT_EQ(m.lcd_register('C', 0, 924, 1), c924.Register("LCDCON"));
  EXPECT_EQ(m.lcd_register('P', 0, 924, 1), c924.Register("LCDPS"));
  EXPECT_EQ(m.lcd_register('S', 0, 924, 1), c924.Register("LCDSE"));
  EXPECT_EQ(m.lcd_register('D', 15, 924, 1), c924.Register("LCDD15"));
  EXPECT_EQ(pic12.GetLcdRegister('C', 0), 0);  // no LCD module on the 12-bit core

  // CCP control registers of the 14-bit core.
  test::GputilsHeader f684, f777;
  ASSERT_TRUE(f684.Load("16f684"));
  ASSERT_TRUE(f777.Load("16f777"));
  EXPECT_EQ(m.ccp_control(1, 684, 0), f684.Register("CCP1CON"));
  EXPECT_EQ(m.ccp_control(1, 777, 0), f777.Register("CCP1CON"));
  EXPECT_EQ(m.ccp_control(2, 777, 0), f777.Register("CCP2CON"));
  EXPECT_EQ(m.ccp_control(3, 777, 0), f777.Register("CCP3CON"));

  // Interrupt masking bits.
  test::GputilsHeader h18, h14;
  ASSERT_TRUE(h18.Load("18f452"));
  ASSERT_TRUE(h14.Load("16f877a"));
  EXPECT_EQ(pic18.GetGieBitAddress(), h18.BitAddress("INTCON", "GIEH"));
  EXPECT_EQ(pic14.GetGieBitAddress(), h14.BitAddress("INTCON", "GIE"));
}

TEST_F(DataSetCrossCheck, ProbeToolPrintsOnePartOfEachCore) {
  const std::string out = test::MakeTempDir("jxprobe") + "/out.txt";
  std::vector<std::string> probed;
  DeviceDb db(kDevicesDat);
  for (uint8_t family : {kFamily12Bit, kFamily14Bit, kFamilyPic18}) {
    db.ForEachDevice(
        [&](const TDeviceRecord& rec) {
          probed.push_back(rec.Name());
          return false;
        },
        FamilyBit(family));
  }
  EXPECT_EQ(probed.size(), 3u);
  for (const std::string& part : probed) {
    ProcessOptions options;
    options.stdout_file = out;
    options.stderr_file = "&1";
    const ProcessResult result =
        RunProcess({std::string(JX_BINARY_DIR) + "/tools/jxprobe", "--db", kDevicesDat, part, "*=8,ADC=10"}, options);
    ASSERT_TRUE(result.started) << result.error;
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(result.exit_code, 0) << text;
    EXPECT_NE(text.find("\"" + part + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("pointer bits               8"), std::string::npos) << text;
    EXPECT_NE(text.find("ADC resolution             10"), std::string::npos) << text;
    EXPECT_NE(text.find("RAM map"), std::string::npos) << text;
    EXPECT_NE(text.find("interrupts (list"), std::string::npos) << text;
  }
  ProcessOptions options;
  options.stdout_file = out;
  options.stderr_file = "&1";
  const ProcessResult missing =
      RunProcess({std::string(JX_BINARY_DIR) + "/tools/jxprobe", "--db", kDevicesDat, "NO_SUCH_PART"}, options);
  EXPECT_EQ(missing.exit_code, 1);
}

}  // namespace
}  // namespace jx
