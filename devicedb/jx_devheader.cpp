#include "devicedb/jx_devheader.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "common/interrupts/jx_interrupts.h"
#include "common/paths/jx_paths.h"

namespace jx {

namespace {

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

bool IsPic18(const TDeviceRecord& rec) { return rec.Family() == kFamilyPic18; }
bool IsPic14Or12(const TDeviceRecord& rec) {
  return rec.Family() == kFamily14Bit || rec.Family() == kFamily12Bit;
}

HeaderSection Booleans() {
  return {"TRUE and FALSE", "", {{"TRUE", 1, "a true value"}, {"FALSE", 0, "a false value"}}};
}

// enable_interrupts(), disable_interrupts(), clear_interrupt(): the enable register in bits
// 8-15 (on the PIC18 its low byte: the registers lie at 0xF00-0xFFF) and the enable mask.
HeaderSection InterruptLevels(const TDeviceRecord& rec) {
  HeaderSection s{"Interrupt levels: enable_interrupts(), disable_interrupts(), clear_interrupt()",
                  "Enable register address (PIC18: its low byte) * 256 + enable bit mask. INT_x "
                  "enables the source the #INT_x directive handles; GLOBAL enables the global "
                  "interrupt bit of INTCON and, on parts with peripheral interrupts, the "
                  "peripheral one.",
                  {}};
  const interrupts::FamilyList* list =
      interrupts::FindFamilyList(interrupts::FamilyLetterOfCode(rec.Family()));
  if (list == nullptr || !list->has_bit_tables) return s;
  const uint16_t intcon = IsPic18(rec) ? 0xFF2 : 0x0B;
  // Without peripheral interrupts INTCON bit 6 enables a source of its own.
  const bool peripheral = rec.U8(devrec::kPerifIntsInv) == 0;
  s.constants.push_back({"GLOBAL", static_cast<uint32_t>((intcon & 0xFF) << 8 | (peripheral ? 0xC0 : 0x80)),
                         peripheral ? "global and peripheral interrupt enable (INTCON bits 7 and 6)"
                                    : "global interrupt enable (INTCON bit 7)"});
  std::set<std::string> seen;
  for (size_t p = 1; p <= list->sources.size() && p < 64; ++p) {
    if (!rec.Bit(devrec::kInterrupts, static_cast<int>(p))) continue;
    const interrupts::InterruptSource& src = list->sources[p - 1];
    const std::string name = std::string("INT_") + src.name;
    if (!seen.insert(name).second) continue;
    const uint32_t reg = src.enable / 8u, bit = src.enable % 8u;
    s.constants.push_back({name, (reg & 0xFF) << 8 | (1u << bit),
                           "enable bit " + std::to_string(bit) + " of register " + Hex(reg, 3)});
  }
  return s;
}

// setup_timer_0() and setup_counters(): the timer 0 bits of T0CON (PIC18) or OPTION_REG.
HeaderSection Timer0(const TDeviceRecord& rec) {
  HeaderSection s;
  if (IsPic18(rec)) {
    s.title = "Timer 0: setup_timer_0(), setup_counters() (T0CON)";
    s.note = "OR one clock source, one prescaler and the width. Bit 7 set (T0_OFF) leaves the "
             "timer stopped: setup_timer_0() writes T0CON with bit 7 inverted.";
    s.constants = {
        {"T0_INTERNAL", 0x00, "T0CS = 0: the instruction clock"},
        {"T0_EXT_RISING", 0x20, "T0CS = 1, T0SE = 0: the T0CKI pin, rising edge"},
        {"T0_EXT_FALLING", 0x30, "T0CS = 1, T0SE = 1: the T0CKI pin, falling edge"},
        {"T0_DIV_1", 0x08, "PSA = 1: no prescaler"},
        {"T0_DIV_2", 0x00, "T0PS = 000: prescaler 1:2"},
        {"T0_DIV_4", 0x01, "T0PS = 001: prescaler 1:4"},
        {"T0_DIV_8", 0x02, "T0PS = 010: prescaler 1:8"},
        {"T0_DIV_16", 0x03, "T0PS = 011: prescaler 1:16"},
        {"T0_DIV_32", 0x04, "T0PS = 100: prescaler 1:32"},
        {"T0_DIV_64", 0x05, "T0PS = 101: prescaler 1:64"},
        {"T0_DIV_128", 0x06, "T0PS = 110: prescaler 1:128"},
        {"T0_DIV_256", 0x07, "T0PS = 111: prescaler 1:256"},
        {"T0_8_BIT", 0x40, "T08BIT = 1: an 8-bit timer (else 16 bits)"},
        {"T0_OFF", 0x80, "TMR0ON = 0: the timer stopped"},
        {"T0_WDT_ON", 0x100, "setup_counters(): the watchdog runs as well (SWDTEN = 1)"},
    };
    return s;
  }
  s.title = "Timer 0: setup_timer_0(), setup_counters() (OPTION_REG)";
  s.note = "OR one clock source and one prescaler.";
  s.constants = {
      {"T0_INTERNAL", 0x00, "T0CS = 0: the instruction clock"},
      {"T0_EXT_RISING", 0x20, "T0CS = 1, T0SE = 0: the T0CKI pin, rising edge"},
      {"T0_EXT_FALLING", 0x30, "T0CS = 1, T0SE = 1: the T0CKI pin, falling edge"},
      {"T0_DIV_1", 0x08, "PSA = 1: the prescaler belongs to the watchdog"},
      {"T0_DIV_2", 0x00, "PS = 000: prescaler 1:2"},
      {"T0_DIV_4", 0x01, "PS = 001: prescaler 1:4"},
      {"T0_DIV_8", 0x02, "PS = 010: prescaler 1:8"},
      {"T0_DIV_16", 0x03, "PS = 011: prescaler 1:16"},
      {"T0_DIV_32", 0x04, "PS = 100: prescaler 1:32"},
      {"T0_DIV_64", 0x05, "PS = 101: prescaler 1:64"},
      {"T0_DIV_128", 0x06, "PS = 110: prescaler 1:128"},
      {"T0_DIV_256", 0x07, "PS = 111: prescaler 1:256"},
  };
  return s;
}

// setup_wdt().
HeaderSection Watchdog(const TDeviceRecord& rec) {
  HeaderSection s;
  if (IsPic18(rec)) {
    s.title = "Watchdog: setup_wdt() (WDTCON)";
    s.note = "The period is a configuration setting (#fuses WDTn); these switch the watchdog on "
             "and off when the fuses leave it to software.";
    s.constants = {{"WDT_ON", 1, "SWDTEN = 1"}, {"WDT_OFF", 0, "SWDTEN = 0"}};
    return s;
  }
  if (rec.U8(devrec::kWdtControl) != 0) {
    s.title = "Watchdog: setup_wdt() (WDTCON)";
    s.note = "OR WDT_ON or WDT_OFF with one period prescaler (WDTPS, bits 4-1).";
    s.constants = {{"WDT_ON", 0x01, "SWDTEN = 1"}, {"WDT_OFF", 0x00, "SWDTEN = 0"}};
    static const char* const kDivs[] = {"32",   "64",   "128",   "256",   "512",   "1024",
                                        "2048", "4096", "8192",  "16384", "32768", "65536"};
    for (uint32_t k = 0; k < 12; ++k)
      s.constants.push_back({std::string("WDT_DIV_") + kDivs[k], k << 1,
                             "WDTPS = " + std::to_string(k) + ": prescaler 1:" + kDivs[k]});
    return s;
  }
  s.title = "Watchdog: setup_wdt() (OPTION_REG)";
  s.note = "The prescaler given to the watchdog (PSA = 1) and its ratio; the nominal periods "
           "assume the 18 ms watchdog oscillator.";
  static const char* const kTimes[] = {"18MS", "36MS", "72MS", "144MS",
                                       "288MS", "576MS", "1152MS", "2304MS"};
  for (uint32_t k = 0; k < 8; ++k)
    s.constants.push_back({std::string("WDT_") + kTimes[k], 0x08 | k,
                           "PSA = 1, PS = " + std::to_string(k) + ": prescaler 1:" +
                               std::to_string(1u << k)});
  return s;
}

// restart_cause(): the TO, PD (and POR on the PIC18) bits as the built-in reads them.
HeaderSection RestartCauses(const TDeviceRecord& rec) {
  HeaderSection s;
  if (IsPic18(rec)) {
    s.title = "Restart causes: restart_cause() (RCON bits TO, PD, POR)";
    s.note = "restart_cause() reads RCON and 0x0E and then sets POR, so that a later restart is "
             "told apart from a power-on reset.";
    s.constants = {
        {"CAUSE_POWER_UP", 0x0C, "TO = 1, PD = 1, POR = 0: power-on reset"},
        {"CAUSE_MCLR", 0x0E, "TO = 1, PD = 1, POR = 1: MCLR or brown-out reset while running"},
        {"CAUSE_MCLR_SLEEP", 0x0A, "TO = 1, PD = 0, POR = 1: MCLR reset during sleep"},
        {"CAUSE_WDT", 0x06, "TO = 0, PD = 1: watchdog reset while running"},
        {"CAUSE_WDT_WAKE", 0x02, "TO = 0, PD = 0: watchdog wake-up from sleep"},
    };
    return s;
  }
  s.title = "Restart causes: restart_cause() (STATUS bits TO, PD)";
  s.note = "restart_cause() reads STATUS and 0x18; a power-on reset and an MCLR reset while "
           "running give the same value.";
  s.constants = {
      {"CAUSE_POWER_UP", 0x18, "TO = 1, PD = 1: power-on reset (or MCLR reset while running)"},
      {"CAUSE_MCLR", 0x18, "TO = 1, PD = 1: MCLR reset while running (as power-on)"},
      {"CAUSE_MCLR_SLEEP", 0x10, "TO = 1, PD = 0: MCLR reset during sleep"},
      {"CAUSE_WDT", 0x08, "TO = 0, PD = 1: watchdog reset while running"},
      {"CAUSE_WDT_WAKE", 0x00, "TO = 0, PD = 0: watchdog wake-up from sleep"},
  };
  return s;
}

HeaderSection Edges() {
  return {"External interrupt edge: ext_int_edge() (INTEDGn)",
          "ext_int_edge(edge) sets the edge of INT0; ext_int_edge(n, edge) that of INTn (PIC18).",
          {{"EDGE_RISING", 1, "INTEDGn = 1: interrupt on the rising edge"},
           {"EDGE_FALLING", 0, "INTEDGn = 0: interrupt on the falling edge"}}};
}

std::string PinLines(const TDeviceRecord& rec) {
  std::string pins;
  for (char port : std::string("ABCDEFGHJK")) {
    const int address = PortRegisterAddress(rec.Family(), port);
    const uint8_t mask = rec.PortMask(port);
    if (address < 0 || mask == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(mask >> bit & 1)) continue;
      pins += "#define PIN_";
      pins += port;
      pins += static_cast<char>('0' + bit);
      pins += "  " + std::to_string(address * 8 + bit) + "\n";
    }
    pins += "\n";
  }
  return pins;
}

const char* FamilyTitle(uint8_t family) {
  switch (family) {
    case kFamilyPic18: return "PIC18 (16-bit core)";
    case kFamily14Bit: return "14-bit core";
    case kFamily12Bit: return "12-bit core";
    default: return "other";
  }
}

}  // namespace

int PortRegisterAddress(uint8_t family, char port) {
  if (family == kFamilyPic18) {
    if (port >= 'A' && port <= 'H') return 0xF80 + (port - 'A');
    if (port == 'J') return 0xF88;
    if (port == 'K') return 0xF7D;
    return -1;
  }
  if (family == kFamily12Bit || family == kFamily14Bit) {
    if (port >= 'A' && port <= 'E') return 5 + (port - 'A');
    return -1;
  }
  return -1;
}

std::vector<HeaderSection> DeviceHeaderSections(const TDeviceRecord& rec) {
  std::vector<HeaderSection> sections;
  if (!IsPic18(rec) && !IsPic14Or12(rec)) return sections;
  sections.push_back(Booleans());
  HeaderSection levels = InterruptLevels(rec);
  if (!levels.constants.empty()) sections.push_back(levels);
  sections.push_back(Timer0(rec));
  sections.push_back(Watchdog(rec));
  sections.push_back(RestartCauses(rec));
  if (!levels.constants.empty()) sections.push_back(Edges());
  return sections;
}

std::string DeviceHeaderText(const TDeviceRecord& rec) {
  const std::string name = rec.Name();
  std::string s;
  s += "//////// Standard header file for the " + name + " (generated from the device database)\n";
  s += "#device " + name + "\n";
  const std::string pins = PinLines(rec);
  if (!pins.empty()) {
    s += "\n//////// I/O pins: port register address * 8 + bit\n";
    s += pins;
  }
  for (const HeaderSection& section : DeviceHeaderSections(rec)) {
    s += "\n//////// " + section.title + "\n";
    for (const HeaderConstant& c : section.constants) {
      std::string line = "#define " + c.name;
      line.resize(std::max<size_t>(line.size() + 1, 32), ' ');
      s += line + Hex(c.value, c.value > 0xFF ? 4 : 2) + "\n";
    }
  }
  return s;
}

std::string DeviceHeaderFileName(const TDeviceRecord& rec) {
  std::string name = ToLowerAscii(rec.Name());
  for (const char* prefix : {"dspic", "pic"}) {
    const std::string p(prefix);
    if (name.size() > p.size() && name.compare(0, p.size(), p) == 0) {
      name = name.substr(p.size());
      break;
    }
  }
  return name + ".h";
}

std::string DeviceHeadersReadme(const std::vector<TDeviceRecord>& records) {
  std::string s;
  s += "# Device headers\n\n";
  s += "One header per part, named after the part without its \"PIC\" prefix: `18F452.h` for the\n"
       "PIC18F452 (the file names are lower case; the compiler finds them in any letter case).\n"
       "A program starts with\n\n"
       "    #include <18F452.h>\n\n"
       "which selects the part (`#device`) and defines the constants below. The headers are\n"
       "generated from the device database, so every value follows the part's registers.\n\n";
  s += "## Pins\n\n"
       "`PIN_<port><bit>` (for example `PIN_B0`) is the pin's bit address: the port register's\n"
       "address * 8 + the bit. Every pin the part has is defined; the built-ins that take a pin\n"
       "(`output_high`, `input`, ...) refuse a pin the part lacks.\n\n";
  s += "## Parts\n\n| header | part |\n|---|---|\n";
  for (const TDeviceRecord& rec : records)
    s += "| `" + DeviceHeaderFileName(rec) + "` | " + rec.Name() + " |\n";
  s += "\n";

  // Constant groups by family; a group whose constants differ between parts of a family (the
  // interrupt levels, the watchdog forms) lists the parts that have each constant.
  for (uint8_t family : {uint8_t{kFamilyPic18}, uint8_t{kFamily14Bit}, uint8_t{kFamily12Bit}}) {
    std::vector<const TDeviceRecord*> parts;
    for (const TDeviceRecord& rec : records)
      if (rec.Family() == family) parts.push_back(&rec);
    if (parts.empty()) continue;
    s += std::string("## Constants of the ") + FamilyTitle(family) + " headers\n\n";
    // title -> (note, constants in first-seen order, parts per constant)
    struct Row {
      HeaderConstant constant;
      std::vector<std::string> parts;
    };
    struct Group {
      std::string note;
      std::vector<Row> rows;
    };
    std::vector<std::string> order;
    std::map<std::string, Group> groups;
    for (const TDeviceRecord* rec : parts) {
      for (const HeaderSection& section : DeviceHeaderSections(*rec)) {
        if (!groups.count(section.title)) order.push_back(section.title);
        Group& g = groups[section.title];
        g.note = section.note;
        for (const HeaderConstant& c : section.constants) {
          Row* row = nullptr;
          for (Row& r : g.rows)
            if (r.constant.name == c.name && r.constant.value == c.value) row = &r;
          if (row == nullptr) {
            g.rows.push_back({c, {}});
            row = &g.rows.back();
          }
          row->parts.push_back(rec->Name());
        }
      }
    }
    for (const std::string& title : order) {
      const Group& g = groups[title];
      s += "### " + title + "\n\n";
      if (!g.note.empty()) s += g.note + "\n\n";
      s += "| constant | value | meaning | parts |\n|---|---|---|---|\n";
      for (const Row& r : g.rows) {
        std::string who = r.parts.size() == parts.size() ? "all" : "";
        if (who.empty())
          for (const std::string& p : r.parts) who += (who.empty() ? "" : ", ") + p;
        s += "| `" + r.constant.name + "` | " + Hex(r.constant.value, r.constant.value > 0xFF ? 4 : 2) +
             " | " + r.constant.meaning + " | " + who + " |\n";
      }
      s += "\n";
    }
  }
  return s;
}

}  // namespace jx
