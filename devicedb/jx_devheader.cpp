/*
 * Turns a device record into the constants a C program for that part includes: pin numbers and
 * sections of named values for the built-in functions. DeviceHeaderSections reads the record's
 * feature bytes and calls one builder for each feature present, and each builder lays out its
 * values in the form the built-in takes. DeviceHeaderText prints the result as #define lines for
 * one part. DeviceHeadersReadme runs the same sections over a list of parts and merges them by
 * title into tables, so a change in a builder shows up in both outputs.
 */
#include "devicedb/jx_devheader.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "common/interrupts/jx_interrupts.h"
#include "devicedb/jx_devdb_report.h"
#include "devicedb/jx_value_fields.h"
#include "devicedb/jx_devfields.h"
#include "common/paths/jx_paths.h"

namespace jx {

namespace {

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
  // An empty constant list means the family has no usable interrupt table or is not found;
  // DeviceHeaderSections then leaves out both this section and the edge section.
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
  // 0xC0 covers bits 7 and 6. A PIC18 with peripheral interrupts gets 0xF2C0, a 14-bit part
  // without them 0x0B80.
  s.constants.push_back({"GLOBAL", static_cast<uint32_t>((intcon & 0xFF) << 8 | (peripheral ? 0xC0 : 0x80)),
                         peripheral ? "global and peripheral interrupt enable (INTCON bits 7 and 6)"
                                    : "global interrupt enable (INTCON bit 7)"});
  // Sources can share a name; the first in list order defines the constant, as a second #define
  // with another value would clash with it.
  std::set<std::string> seen;
  // Bit p of the record's interrupt set belongs to the source at index p - 1, so bit 0 is not
  // looked at. The loop ends at bit 63 even for a longer list.
  for (size_t p = 1; p <= list->sources.size() && p < 64; ++p) {
    if (!rec.Bit(devrec::kInterrupts, static_cast<int>(p))) continue;
    const interrupts::InterruptSource& src = list->sources[p - 1];
    const std::string name = std::string("INT_") + src.name;
    if (!seen.insert(name).second) continue;
    // The enable location is one number, register address * 8 + bit. 0x0B * 8 + 4 = 92 splits back
    // into register 11 and bit 4, which gives the constant 0x0B10.
    const uint32_t reg = src.enable / 8u, bit = src.enable % 8u;
    // A 14-bit part with an interrupt-on-change register (IOC, 0x96) interrupts on a pin change
    // only for the pins set there: the port-change level names every pin in bits 16-23.
    if (!IsPic18(rec) && rec.U8(devrec::kIocWpu) != 0 && reg == intcon && bit == 3) {
      // With INTCON at 0x0B the value comes to 0xFF0B08: the pin mask, the register and the mask
      // of bit 3.
      s.constants.push_back({name, 0xFFu << 16 | reg << 8 | (1u << bit),
                             "enable bit 3 of register " + PrefixedHex(reg, 3) +
                                 " and every pin's interrupt on change (IOC, bits 16-23)"});
      continue;
    }
    s.constants.push_back({name, (reg & 0xFF) << 8 | (1u << bit),
                           "enable bit " + std::to_string(bit) + " of register " + PrefixedHex(reg, 3)});
  }
  return s;
}

// The project wizard writes timer 0's settings under their RTCC names: the same values.
void AddRtccNames(HeaderSection& s) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"T0_INTERNAL", "RTCC_INTERNAL"}, {"T0_EXT_RISING", "RTCC_EXT_L_TO_H"}, {"T0_EXT_FALLING", "RTCC_EXT_H_TO_L"},
      {"T0_8_BIT", "RTCC_8_BIT"},       {"T0_OFF", "RTCC_OFF"}};
  // The count is fixed before the loop because the loop appends to the same vector; otherwise the
  // new names would be visited as well. The constant is copied inside the loop for a related
  // reason: push_back may move the elements, and a reference would dangle.
  const size_t count = s.constants.size();
  for (size_t i = 0; i < count; ++i) {
    const HeaderConstant c = s.constants[i];
    std::string alias;
    for (const auto& [from, to] : kNames)
      if (c.name == from) alias = to;
    // "T0_DIV_" is seven characters long, so T0_DIV_16 becomes RTCC_DIV_16 without a table entry
    // for each ratio. A name that matches neither way, such as T0_WDT_ON, gets no second name.
    if (c.name.rfind("T0_DIV_", 0) == 0) alias = "RTCC_DIV_" + c.name.substr(7);
    if (!alias.empty()) s.constants.push_back({alias, c.value, "as " + c.name});
  }
}

HeaderSection Timer0Bits(const TDeviceRecord& rec);

// setup_timer_0() and setup_counters(): the timer 0 bits of T0CON (PIC18) or OPTION_REG.
HeaderSection Timer0(const TDeviceRecord& rec) {
  HeaderSection s = Timer0Bits(rec);
  AddRtccNames(s);
  return s;
}

// Both layouts share the clock bits 0x20 and 0x10, the PSA bit 0x08 and three prescaler bits; the
// PIC18 adds width and stop bits above them. T0_INTERNAL and T0_DIV_2 are both 0, so a program
// that names no clock or no ratio gets these. T0_8_BIT with T0_DIV_1 makes 0x48, which reaches
// T0CON as 0xC8 once bit 7 is inverted.
HeaderSection Timer0Bits(const TDeviceRecord& rec) {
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

// The watchdog periods setup_wdt() names (WDT_18MS ..), in milliseconds: one per doubling of the
// prescaler, from the nominal 18 ms of the watchdog's oscillator.
constexpr uint32_t kWdtPeriodsMs[] = {18, 36, 72, 144, 288, 576, 1152, 2304};

std::string WdtPeriodName(uint32_t ms) { return "WDT_" + std::to_string(ms) + "MS"; }

// setup_wdt().
HeaderSection Watchdog(const TDeviceRecord& rec) {
  // There are three forms, and the order of the tests decides between them: the PIC18 first, then
  // a part whose record has WDT control, and last the prescaler in OPTION_REG.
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
    // The shift leaves bit 0 free for WDT_ON. The ratio is 32 << k, so WDT_DIV_512 has k = 4 and
    // the value 0x08. The period names after it start at that same k, which makes WDT_18MS equal
    // to WDT_DIV_512 and WDT_2304MS equal to WDT_DIV_65536 (0x16).
    for (uint32_t k = 0; k < 12; ++k)
      s.constants.push_back({std::string("WDT_DIV_") + kDivs[k], k << 1,
                             "WDTPS = " + std::to_string(k) + ": prescaler 1:" + kDivs[k]});
    // The periods the project wizard names, from 1:512 of the 31 kHz watchdog oscillator (about
    // 17 ms) up.
    for (uint32_t k = 0; k < 8; ++k)
      s.constants.push_back({WdtPeriodName(kWdtPeriodsMs[k]), (k + 4) << 1,
                             "WDTPS = " + std::to_string(k + 4) + ": prescaler 1:" + kDivs[k + 4] + ", about " +
                                 std::to_string(kWdtPeriodsMs[k]) + " ms"});
    return s;
  }
  s.title = "Watchdog: setup_wdt() (OPTION_REG)";
  s.note = "The prescaler given to the watchdog (PSA = 1) and its ratio; the nominal periods "
           "assume the 18 ms watchdog oscillator.";
  // Bit 3 is PSA, so the values run from 0x08 to 0x0F. Each step doubles the period, from 18 ms at
  // 1:1 to 18 * 128 = 2304 ms at 1:128. These are the bits that hold timer 0's prescaler, so the
  // two settings compete for one field.
  for (uint32_t k = 0; k < 8; ++k)
    s.constants.push_back({WdtPeriodName(kWdtPeriodsMs[k]), 0x08 | k,
                           "PSA = 1, PS = " + std::to_string(k) + ": prescaler 1:" +
                               std::to_string(1u << k)});
  return s;
}

// restart_cause(): the TO, PD (and POR on the PIC18) bits as the built-in reads them.
HeaderSection RestartCauses(const TDeviceRecord& rec) {
  HeaderSection s;
  // The values keep the bits in their RCON places, TO at 0x08, PD at 0x04 and POR at 0x02, because
  // the built-in only masks the register. Both watchdog values include POR = 1, so 0x06 is PD with
  // POR.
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
  // CAUSE_POWER_UP and CAUSE_MCLR are equal here, so a program for these parts cannot use both as
  // case labels of one switch.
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

// Timers 1 and 3: the T1CON / T3CON bits (RD16 on the PIC18 for 16-bit reads).
HeaderSection Timer13(const TDeviceRecord& rec, int n) {
  const std::string t = "T" + std::to_string(n) + "_";
  const std::string reg = "T" + std::to_string(n) + "CON";
  // RD16 is bit 7 and is folded into the clock sources, so a program gets it without naming it:
  // T1_INTERNAL is 0x81 on the PIC18 and 0x01 elsewhere. Each clock source also sets bit 0, which
  // starts the timer.
  const uint32_t rd16 = IsPic18(rec) ? 0x80 : 0;
  HeaderSection s{"Timer " + std::to_string(n) + ": setup_timer_" + std::to_string(n) + "() (" + reg + ")",
                  "OR one clock source and one prescaler" +
                      std::string(IsPic18(rec) ? "; the clock sources set RD16 (16-bit reads)."
                                               : "."),
                  {}};
  // Bit 1 selects the external clock, bit 2 turns its synchronization off and bits 4-5 hold the
  // prescaler. T1_EXTERNAL with T1_DIV_BY_8 on a PIC18 is 0x87 | 0x30 = 0xB7.
  s.constants = {
      {t + "DISABLED", 0x00, "TMR" + std::to_string(n) + "ON = 0: the timer stopped"},
      {t + "INTERNAL", rd16 | 0x01, "TMR" + std::to_string(n) + "CS = 0: the instruction clock"},
      {t + "EXTERNAL", rd16 | 0x07, "the T1CKI pin or the timer 1 oscillator, not synchronized"},
      {t + "EXTERNAL_SYNC", rd16 | 0x03, "the external clock, synchronized"},
      {t + "DIV_BY_1", 0x00, "prescaler 1:1"},
      {t + "DIV_BY_2", 0x10, "prescaler 1:2"},
      {t + "DIV_BY_4", 0x20, "prescaler 1:4"},
      {t + "DIV_BY_8", 0x30, "prescaler 1:8"},
  };
  // By itself this leaves bit 0 clear and the timer stopped, so it has to be ORed with a clock
  // source.
  if (n == 1) s.constants.push_back({"T1_CLK_OUT", 0x08, "T1OSCEN = 1: the timer 1 oscillator runs"});
  return s;
}

// Timers 2 and 4: setup_timer_2(mode, period, postscale) writes the postscale itself.
HeaderSection Timer24(int n) {
  const std::string t = "T" + std::to_string(n) + "_";
  return {"Timer " + std::to_string(n) + ": setup_timer_" + std::to_string(n) + "() (T" +
              std::to_string(n) + "CON)",
          "The mode (TMRnON and the prescaler); the period and the postscale (1..16) are the "
          "built-in's other arguments.",
          {{t + "DISABLED", 0x00, "the timer stopped"},
           {t + "DIV_BY_1", 0x04, "on, prescaler 1:1"},
           {t + "DIV_BY_4", 0x05, "on, prescaler 1:4"},
           {t + "DIV_BY_16", 0x06, "on, prescaler 1:16"}}};
}

HeaderSection Ccp(const TDeviceRecord& rec) {
  // The modes use only the low four bits, which leaves the bits above them free for the options
  // added below.
  HeaderSection s{"CCP units: setup_ccp1() .. (CCPxCON)",
                  "The CCPxM mode bits; the compare and PWM modes make the unit's pin an output, the "
                  "capture modes an input.",
                  {{"CCP_OFF", 0x00, "the unit off"},
                   {"CCP_CAPTURE_FE", 0x04, "capture on every falling edge"},
                   {"CCP_CAPTURE_RE", 0x05, "capture on every rising edge"},
                   {"CCP_CAPTURE_DIV_4", 0x06, "capture on every 4th rising edge"},
                   {"CCP_CAPTURE_DIV_16", 0x07, "capture on every 16th rising edge"},
                   {"CCP_COMPARE_SET_ON_MATCH", 0x08, "compare: the pin goes high on a match"},
                   {"CCP_COMPARE_CLR_ON_MATCH", 0x09, "compare: the pin goes low on a match"},
                   {"CCP_COMPARE_INT", 0x0A, "compare: interrupt only"},
                   {"CCP_COMPARE_RESET_TIMER", 0x0B, "compare: special event (timer reset)"},
                   {"CCP_PWM", 0x0C, "PWM"}}};
  if (IsPic18(rec) && rec.U8(devrec::kTimer3) != 0)
    s.constants.push_back({"CCP_USE_TIMER3", 0x100, "the unit takes timer 3 (T3CON T3CCPx)"});
  if (rec.U8(devrec::kEccpCount) != 0) {
    // The bytes of the value go to different registers: byte 0 to CCPxCON, byte 2 to ECCPAS, byte
    // 3 to PWM1CON. Half bridge, shutdown on INT0 and P1A/P1C floating make 0x8C | 0x400000 |
    // 0x080000 = 0x48008C. A combined name is the OR of the single ones: 0x300000 is comparator 1
    // with comparator 2.
    const std::vector<HeaderConstant> enhanced = {
        {"CCP_PWM_H_H", 0x0C, "enhanced PWM: P1A/P1C and P1B/P1D active high"},
        {"CCP_PWM_H_L", 0x0D, "enhanced PWM: P1A/P1C active high, P1B/P1D active low"},
        {"CCP_PWM_L_H", 0x0E, "enhanced PWM: P1A/P1C active low, P1B/P1D active high"},
        {"CCP_PWM_L_L", 0x0F, "enhanced PWM: all active low"},
        // The output configurations are PWM modes of their own (CCP1M = 11xx included), so
        // setup_ccp1(CCP_PWM_HALF_BRIDGE) alone starts the PWM.
        {"CCP_PWM_FULL_BRIDGE", 0x4C, "PWM, P1M = 01: full bridge forward"},
        {"CCP_PWM_HALF_BRIDGE", 0x8C, "PWM, P1M = 10: half bridge"},
        {"CCP_PWM_FULL_BRIDGE_REV", 0xCC, "PWM, P1M = 11: full bridge reverse"},
        {"CCP_SHUTDOWN_ON_COMP1", 0x100000, "ECCPAS: shut down on comparator 1"},
        {"CCP_SHUTDOWN_ON_COMP2", 0x200000, "ECCPAS: shut down on comparator 2"},
        {"CCP_SHUTDOWN_ON_INT0", 0x400000, "ECCPAS: shut down on INT0"},
        {"CCP_SHUTDOWN_AC_H", 0x040000, "ECCPAS: P1A/P1C driven high when shut down"},
        {"CCP_SHUTDOWN_AC_TRI", 0x080000, "ECCPAS: P1A/P1C floating when shut down"},
        {"CCP_SHUTDOWN_BD_H", 0x010000, "ECCPAS: P1B/P1D driven high when shut down"},
        {"CCP_SHUTDOWN_BD_TRI", 0x020000, "ECCPAS: P1B/P1D floating when shut down"},
        // The names the project wizard writes for the same settings.
        {"CCP_SHUTDOWN_ON_COMP", 0x300000, "ECCPAS: shut down on either comparator"},
        {"CCP_SHUTDOWN_ON_COMP1_INT0", 0x500000, "ECCPAS: shut down on comparator 1 or INT0"},
        {"CCP_SHUTDOWN_ON_COMP2_INT0", 0x600000, "ECCPAS: shut down on comparator 2 or INT0"},
        {"CCP_SHUTDOWN_ON_COMP_INT0", 0x700000, "ECCPAS: shut down on either comparator or INT0"},
        {"CCP_SHUTDOWN_AC_L", 0x000000, "ECCPAS: P1A/P1C driven low when shut down"},
        {"CCP_SHUTDOWN_AC_F", 0x080000, "ECCPAS: P1A/P1C floating when shut down"},
        {"CCP_SHUTDOWN_BD_L", 0x000000, "ECCPAS: P1B/P1D driven low when shut down"},
        {"CCP_SHUTDOWN_BD_F", 0x020000, "ECCPAS: P1B/P1D floating when shut down"},
        {"CCP_PWM_AUTO_RESTART", 0x80000000, "PWM1CON: restart after a shutdown ends"},
    };
    // CCP_PWM_H_H is left out by name; its value, 0x0C, is the one CCP_PWM already has.
    for (const HeaderConstant& c : enhanced)
      if (c.name != "CCP_PWM_H_H") s.constants.push_back(c);
    s.note += " The enhanced unit (CCP1) also takes the output configuration (P1M), the shutdown "
              "settings (ECCPAS, byte 2) and the restart (PWM1CON, byte 3).";
  }
  return s;
}

// setup_oscillator(): OSCCON by the part's layout (the record's OSCCON format).
HeaderSection Oscillator(const TDeviceRecord& rec) {
  HeaderSection s{"Oscillator: setup_oscillator() (OSCCON)", "", {}};
  const uint8_t format = rec.U8(devrec::kOscconFormat);
  s.constants.push_back({"OSC_NORMAL", 0x00, "SCS = 0: the primary oscillator"});
  // This format ends before the speed names. Its bit 0 means the timer 1 oscillator, while on a
  // 14-bit part with another format the same bit means the internal oscillator, so programs have
  // to use the name and not the number.
  if (format == 1) {  // "SCS"
    s.constants.push_back({"OSC_TIMER1", 0x01, "SCS = 1: the timer 1 oscillator"});
    return s;
  }
  static const char* const kSpeeds[] = {"31KHZ", "125KHZ", "250KHZ", "500KHZ",
                                        "1MHZ",  "2MHZ",   "4MHZ",   "8MHZ"};
  // IRCF sits in bits 6-4 and the order of the table is its code: 4MHZ is entry 6 and gives 0x60.
  for (uint32_t k = 0; k < 8; ++k)
    s.constants.push_back({std::string("OSC_") + kSpeeds[k], k << 4,
                           "IRCF = " + std::to_string(k) + ": the internal oscillator at " +
                               kSpeeds[k]});
  if (IsPic18(rec)) {
    s.constants.push_back({"OSC_TIMER1", 0x01, "SCS = 01: the timer 1 oscillator"});
    s.constants.push_back({"OSC_INTRC", 0x02, "SCS = 1x: the internal oscillator"});
    // 5 and 9 are the two entries of the OSCCON format list that mention IDLEN.
    if (format == 5 || format == 9)
      s.constants.push_back({"OSC_IDLE", 0x80, "IDLEN = 1: SLEEP idles the core only"});
  } else {
    s.constants.push_back({"OSC_INTRC", 0x01, "SCS = 1: the internal oscillator"});
  }
  s.note = "OR a speed of the internal oscillator and a clock source; setup_oscillator returns "
           "OSCCON.";
  return s;
}

HeaderSection Vref(const TDeviceRecord& rec) {
  const std::string text = ListEntry(kVoltageRefList, rec.U8(devrec::kVoltageRef));
  // VREF_LOW differs from VREF_HIGH by the range bit 0x20, and the level is ORed into bits 0-3.
  // Level 8 gives 8 / 24, a third of the supply, in the low range (0xA8) and 1/4 + 8 / 32, a half,
  // in the high range (0x88).
  HeaderSection s{"Voltage reference: setup_vref() (" + text.substr(0, text.find(' ')) + ")",
                  "OR VREF_LOW or VREF_HIGH with a level 0..15.",
                  {{"VREF_OFF", 0x00, "the reference off"},
                   {"VREF_LOW", 0xA0, "on, low range (VRR = 1): level / 24 of the supply"},
                   {"VREF_HIGH", 0x80, "on, high range: 1/4 + level / 32 of the supply"}}};
  // The output enable drives the pin named after the comma; RSS picks the reference's source.
  const size_t comma = text.find(',');
  // Both tests are needed: "9B two_levels,A2,A3" has a comma but no output enable. The pin name is
  // the two characters after the comma, such as B0.
  if (text.find("OE") != std::string::npos && comma != std::string::npos) {
    const std::string pin = text.substr(comma + 1, 2);
    s.constants.push_back({"VREF_" + pin, 0x40, "the reference drives pin R" + pin + " (the pin becomes an input)"});
  }
  if (text.find("RSS") != std::string::npos)
    s.constants.push_back({"VREF_COMP", 0x10, "VRSS = 1: the reference divides VREF+ - VREF- (else the supply)"});
  return s;
}

HeaderSection LowVoltDetect(const TDeviceRecord& rec) {
  const bool high_low = rec.U8(devrec::kVoltageDetect) == 2;
  HeaderSection s{std::string("Low-voltage detect: setup_low_volt_detect() (") +
                      (high_low ? "HLVDCON" : "LVDCON") + ")",
                  "OR LVD_ON with a trip level LVD_LEVEL_n (the data sheet's table of voltages), or "
                  "give one of the named trip points LVD_45 .., which switch the module on.",
                  {{"LVD_OFF", 0x00, "the module off"}, {"LVD_ON", 0x10, "LVDEN = 1"}}};
  // These leave bit 4 clear, so they need LVD_ON beside them to switch the module on; the named
  // trip points below include it.
  for (uint32_t k = 0; k < 16; ++k)
    s.constants.push_back({"LVD_LEVEL_" + std::to_string(k), k, "LVDL = " + std::to_string(k)});
  // The trip points the project wizard names, switched on. The PIC18 parts' four-bit level field
  // runs from the LVDIN pin (15) down to 2.0 V (1); the 14-bit parts' three-bit one has 4.5, 4.2
  // and 4.0 V (7 to 5) and 2.3 V down to 2.0 V (4 to 1), and no pin.
  struct Trip {
    const char* name;
    uint32_t level18, level14;  // 0: the part has no such level
    const char* volts;
  };
  static const Trip kTrips[] = {{"LVD_LVDIN", 15, 0, "the LVDIN pin"}, {"LVD_45", 14, 7, "4.5 V"},
                                {"LVD_42", 13, 6, "4.2 V"},           {"LVD_40", 12, 5, "4.0 V"},
                                {"LVD_38", 11, 0, "3.8 V"},           {"LVD_36", 10, 0, "3.6 V"},
                                {"LVD_35", 9, 0, "3.5 V"},            {"LVD_33", 8, 0, "3.3 V"},
                                {"LVD_30", 7, 0, "3.0 V"},            {"LVD_28", 6, 0, "2.8 V"},
                                {"LVD_27", 5, 0, "2.7 V"},            {"LVD_25", 4, 0, "2.5 V"},
                                {"LVD_23", 3, 4, "2.3 V"},            {"LVD_21", 2, 2, "2.1 V"},
                                {"LVD_19", 1, 1, "2.0 V"}};
  for (const Trip& t : kTrips) {
    // The two columns are separate encodings, so one name can differ in value: LVD_23 is 0x13 on
    // the PIC18 and 0x14 on a 14-bit part. A level of 0 drops the name from the header.
    const uint32_t level = IsPic18(rec) ? t.level18 : t.level14;
    if (level != 0)
      s.constants.push_back({t.name, 0x10 | level, "LVDEN = 1, LVDL = " + std::to_string(level) + ": " + t.volts});
  }
  if (high_low) {
    s.constants.push_back({"LVD_ABOVE", 0x80, "VDIRMAG = 1: trip when the supply rises above"});
    s.constants.push_back({"LVD_TRIGGER_ABOVE", 0x80, "VDIRMAG = 1: trip when the supply rises above"});
    s.constants.push_back({"LVD_TRIGGER_BELOW", 0x00, "VDIRMAG = 0: trip when the supply falls below"});
  }
  return s;
}

HeaderSection Psp() {
  return {"Parallel slave port: setup_psp()", "",
          {{"PSP_ENABLED", 1, "PSPMODE = 1"}, {"PSP_DISABLED", 0, "PSPMODE = 0"}}};
}

HeaderSection Spi() {
  // SPI_SS_DISABLED and SPI_CLK_DIV_16 are the same bit: for a slave it means no select pin (0x24
  // | 0x01 = 0x25), for a master a clock rate. A master with SPI_H_TO_L and SPI_CLK_DIV_16 is 0x20
  // | 0x10 | 0x01 = 0x31.
  HeaderSection s{"SPI: setup_spi() (SSPCON1)",
                  "OR SPI_MASTER or SPI_SLAVE, the clock edge and, for a master, the clock rate.",
                  {{"SPI_DISABLED", 0x00, "SSPEN = 0"},
                   {"SPI_MASTER", 0x20, "SSPEN = 1, master"},
                   {"SPI_SLAVE", 0x24, "SSPEN = 1, slave with its select pin"},
                   {"SPI_SS_DISABLED", 0x01, "slave without the select pin"},
                   {"SPI_L_TO_H", 0x00, "CKP = 0: the clock idles low"},
                   {"SPI_H_TO_L", 0x10, "CKP = 1: the clock idles high"},
                   {"SPI_CLK_DIV_4", 0x00, "master clock: the oscillator / 4"},
                   {"SPI_CLK_DIV_16", 0x01, "master clock: the oscillator / 16"},
                   {"SPI_CLK_DIV_64", 0x02, "master clock: the oscillator / 64"},
                   {"SPI_CLK_T2", 0x03, "master clock: timer 2 / 2"}}};
  // Bits 8-15 are SSPSTAT; they reach the register on the parts with the advanced SPI status
  // bits and are accepted (without effect) on the others, so one program serves both.
  s.constants.push_back({"SPI_SAMPLE_AT_END", 0x8000, "SSPSTAT SMP = 1"});
  s.constants.push_back({"SPI_XMIT_L_TO_H", 0x4000, "SSPSTAT CKE = 1"});
  return s;
}

// setup_adc(): the clock-select field of the record in the mode layout (one byte per register
// that holds field bits, the last register's byte lowest).
HeaderSection AdcClock(const TDeviceRecord& rec) {
  HeaderSection s{"A/D converter: setup_adc(), read_adc()",
                  "setup_adc takes a clock; read_adc takes what to do (start, wait, read; "
                  "without an argument all three).",
                  {}};
  const std::string entry = ListEntry(kClockSelectList, rec.U8(devrec::kClockSelect));
  std::string code = "3S210";
  // The entry becomes a mask, and CODE is then cut down to the registers in use. From here on a
  // letter's place in CODE, counted from the right, is its byte in the mode value, so both calls
  // must come before the lookups below.
  uint64_t mask = DecodeBitSpec(entry, code, false);
  CompactBitSpec(mask, code);
  // The field's bits, most significant first: the items in order, each range from its top bit.
  std::vector<uint32_t> field;  // byte * 8 + bit in the mode layout
  // An empty item ends the loop. The order of the items and the downward bit loop put the most
  // significant bit first in FIELD: "C1:6,C0:6-7" with CODE "10" gives 14, 7, 6.
  for (int k = 0; !GetCommaField(entry, k).empty(); ++k) {
    std::string item = GetCommaField(entry, k);
    // "S:" names the channel-select register (code letter 'S'), "C<n>:" ADCON<n>.
    if (item.rfind("S:", 0) == 0) item = "CS" + item.substr(1);
    // This drops an entry such as "n/a", which has three characters and no bits; FIELD then stays
    // empty and no clock is offered.
    if (item.size() < 4 || item[0] != 'C' || item[2] != ':') continue;
    const size_t position = code.find(item[1]);
    if (position == std::string::npos) continue;
    const uint32_t byte = static_cast<uint32_t>(code.size() - 1 - position);
    const int first = item[3] - '0';
    // Bit numbers are single digits, so in "C0:6-7" the last bit is the sixth character, and a
    // shorter item such as "C1:6" names one bit.
    const int last = item.size() >= 6 ? item[5] - '0' : first;
    for (int b = last; b >= first; --b) field.push_back(byte * 8 + static_cast<uint32_t>(b));
  }
  // Spreads a clock code over the field, the highest code bit going to FIELD[0]. With 14, 7, 6 the
  // code 5 (binary 101) sets bits 14 and 6 and gives 0x4040. A code bit beyond the field's width
  // would be lost, which is why codes 4, 5 and 6 are offered only when the field has at least
  // three bits.
  auto value = [&field](uint32_t adcs) {
    uint32_t v = 0;
    for (size_t i = 0; i < field.size(); ++i)
      if (adcs >> (field.size() - 1 - i) & 1) v |= 1u << field[i];
    return v;
  };
  s.constants.push_back({"ADC_OFF", 0, "the converter off"});
  if (!field.empty()) {
    // A clock whose field bits are all 0 still has to differ from "off": a bit above the
    // registers' bytes marks it.
    auto add = [&](const char* name, uint32_t adcs, const char* meaning) {
      const uint32_t v = value(adcs);
      // With two registers in CODE the code 0 becomes 1 << 16 = 0x10000, since plain 0 is already
      // ADC_OFF.
      s.constants.push_back({name, v == 0 ? 1u << (8 * code.size()) : v, meaning});
    };
    add("ADC_CLOCK_DIV_2", 0, "the oscillator / 2");
    if (field.size() >= 3) add("ADC_CLOCK_DIV_4", 4, "the oscillator / 4");
    add("ADC_CLOCK_DIV_8", 1, "the oscillator / 8");
    if (field.size() >= 3) add("ADC_CLOCK_DIV_16", 5, "the oscillator / 16");
    add("ADC_CLOCK_DIV_32", 2, "the oscillator / 32");
    if (field.size() >= 3) add("ADC_CLOCK_DIV_64", 6, "the oscillator / 64");
    add("ADC_CLOCK_INTERNAL", 3, "the converter's own RC clock");
  }
  // These three go to read_adc and not to setup_adc, so their small values may coincide with clock
  // constants and must not be mixed with them.
  s.constants.push_back({"ADC_START_AND_READ", 7, "read_adc: start, wait, read (the default)"});
  s.constants.push_back({"ADC_START_ONLY", 1, "read_adc: start a conversion"});
  s.constants.push_back({"ADC_READ_ONLY", 4, "read_adc: read the last result"});
  return s;
}

// setup_adc_ports() of the parts that select each analog pin by a bit of its own (ANSx of ANSEL
// and ANSELH, the record's "S" and "S1" registers) and the references by the VCFG bits: the
// values in the mode layout of the pin-select field (one byte per register that holds field bits,
// the last register's byte lowest), each pin's bit ORed with the others.
void AnselPorts(const TDeviceRecord& rec, HeaderSection& s) {
  const std::string entry = ListEntry(kPinsSelectList, rec.U8(devrec::kPinsSelect));
  // Returning here leaves the constants empty, and DeviceHeaderSections then writes no pin section
  // for such a layout.
  if (entry.find("S:") == std::string::npos && entry.find("S0:") == std::string::npos) return;
  // In CODE 'S' is the register of AN0 to AN7 and 's' the one for AN8 and up. 'S' stands last,
  // which gives its pins the low byte.
  std::string code = "s201S";
  uint64_t mask = DecodeBitSpec(entry, code, false);
  CompactBitSpec(mask, code);
  auto byte_of = [&code](char letter) -> int {
    const size_t position = code.find(letter);
    return position == std::string::npos ? -1 : static_cast<int>(code.size() - 1 - position);
  };
  const int low = byte_of('S'), high = byte_of('s');
  uint32_t all = 0;
  std::vector<HeaderConstant> pins;
  // A pin is offered only if the part has the channel and the layout has a bit for it. With CODE
  // "s1S" AN9 is byte 2, bit 1, so sAN9 is 0x20000.
  for (uint32_t n = 0; n < rec.U8(devrec::kAdcChannels) && n < 16; ++n) {
    const int byte = n < 8 ? low : high;
    if (byte < 0 || !(mask >> (8 * byte + n % 8) & 1)) continue;
    const uint32_t bit = 1u << (8 * byte + n % 8);
    all |= bit;
    pins.push_back({"sAN" + std::to_string(n), bit, "AN" + std::to_string(n) + " analog (ANS" + std::to_string(n) + ")"});
  }
  // The reference bits: the field's bits outside the pin registers, lowest first (VCFG0 picks
  // VREF+ on its pin, VCFG1 VREF-).
  std::vector<uint32_t> reference;
  // Whatever the mask holds outside the two pin registers is taken for reference bits. In
  // "S0:0-7,S1:0,C1:6-7" these are bits 6 and 7 of C1, so with CODE "s1S" the pair is 0x4000 and
  // 0x8000.
  for (int b = 0; b < 8 * static_cast<int>(code.size()); ++b)
    if ((mask >> b & 1) && b / 8 != low && b / 8 != high) reference.push_back(1u << b);
  // The title names only the registers this part uses. DeviceHeadersReadme groups by title, so
  // parts with and without ANSELH land in different tables.
  s.title = std::string("A/D converter pins: setup_adc_ports() (ANSEL") + (high >= 0 ? ", ANSELH" : "") +
            (reference.empty() ? "" : ", VCFG") + ")";
  // ALL_ANALOG is the OR of the pins accepted above and not the whole mask, so it holds no
  // reference bits and no channels the part lacks.
  s.constants = {{"NO_ANALOGS", 0x00, "all pins digital"}, {"ALL_ANALOG", all, "every analog pin"}};
  s.constants.insert(s.constants.end(), pins.begin(), pins.end());
  if (!reference.empty()) {
    s.constants.push_back({"VSS_VDD", 0x00, "references: the supply"});
    s.constants.push_back({"VSS_VREF", reference[0], "VREF+ from its pin, VREF- the supply"});
  }
  if (reference.size() >= 2) {
    s.constants.push_back({"VREF_VDD", reference[1], "VREF- from its pin, VREF+ the supply"});
    s.constants.push_back({"VREF_VREF", reference[0] | reference[1], "both references from their pins"});
  }
}

// setup_adc_ports(): the pin-select values of the record's pin-select layouts.
HeaderSection AdcPorts(const TDeviceRecord& rec) {
  HeaderSection s{"A/D converter pins: setup_adc_ports() (ADCON1 PCFG)",
                  "Which pins are analog inputs; the others are digital.", {}};
  // 10 and 14 are positions in the pin-select list. Those layouts hold a code for a whole
  // combination of pins, so their constants must not be ORed together; the other layouts go to
  // AnselPorts, where each pin is a bit.
  const uint8_t kind = rec.U8(devrec::kPinsSelect);
  const uint32_t channels = rec.U8(devrec::kAdcChannels);
  if (kind == 10) {  // "C1:0-3_AE": PCFG 011x all digital
    s.constants = {{"ALL_ANALOG", 0x00, "every analog pin"},
                   {"NO_ANALOGS", 0x07, "all pins digital"},
                   {"AN0", 0x0E, "AN0 only"},
                   {"AN0_AN1_AN3", 0x04, "AN0, AN1 and AN3"},
                   {"AN0_AN1_AN2_AN3_AN4", 0x02, "AN0 to AN4"}};
  } else if (kind == 14) {  // "C1:0-3_AD": PCFG 1111 all digital, 14 - n: AN0 to ANn
    s.constants = {{"ALL_ANALOG", 0x00, "every analog pin"},
                   {"NO_ANALOGS", 0x0F, "all pins digital"},
                   {"AN0", 0x0E, "AN0 only"}};
    // The code falls as pins are added: AN0_TO_AN1 is 13 and AN0_TO_AN9 is 5. The limit of 12
    // stops at code 2, and the channel count keeps out pins the part does not have.
    for (uint32_t n = 1; n < channels && n <= 12; ++n)
      s.constants.push_back({"AN0_TO_AN" + std::to_string(n), 14 - n, "AN0 to AN" + std::to_string(n)});
  } else {
    AnselPorts(rec, s);
  }
  return s;
}

// setup_comparator(): byte 0 is CMCON, byte 1 the AND mask of the comparator pins' direction
// register (outputs), byte 2 its OR mask (inputs), byte 3 a second control register where the
// comparator has one. The pin-named modes say which pins feed comparator 1 and 2 (VR the
// internal reference, NC not connected, OUT_ON the output pins); one name that appears for two
// CM settings connects the same pins either way.
HeaderSection Comparator(uint8_t kind) {
  // A value reads from the right: 0x02FB03 is CMCON 0x03, then the AND mask 0xFB, which clears bit
  // 2 and makes A2 an output, then the OR mask 0x02, which makes A1 an input. An AND mask of 0xFF
  // and an OR mask of 0 leave the directions as they are.
  HeaderSection s{"Comparators: setup_comparator() (CMCON)",
                  "Byte 0 is CMCON (CM mode bits, the output inversions); bytes 1 and 2 make the "
                  "comparator pins outputs and inputs.",
                  {}};
  // KIND is the position in the comparator list. A kind without a case gives no constants, and
  // DeviceHeaderSections drops the section.
  switch (kind) {
    case 2:  // one comparator on GP0/GP1, output on GP2
      s.constants = {{"NC_NC", 0x00FF07, "CM = 111: the comparator off"},
                     {"A0_A1", 0x03FF02, "CM = 010: A1 against A0, no output pin"},
                     {"A1_VR", 0x02FF04, "CM = 100: A1 against the reference, no output pin"},
                     {"A1_VR_OUT_ON_A2", 0x02FB03, "CM = 011: A1 against the reference, output on A2"},
                     {"COMP_INVERT", 0x10, "CINV = 1"}};
      break;
    case 3:  // two comparators on RA0-RA3, outputs on RA3/RA4
    case 13:  // the same on RA0-RA3, outputs on RA4/RA5, CMCON1 in byte 3
      // CIS is bit 3 of CMCON, so the two reference modes share CM = 010 and differ as 0x02 and
      // 0x0A; the OR mask moves from A0 and A1 (0x03) to A2 and A3 (0x0C).
      s.constants = {{"NC_NC_NC_NC", 0x00FF07, "CM = 111: comparators off"},
                     {"A0_A3_A1_A2", 0x0FFF04, "CM = 100: two independent comparators"},
                     {"A0_VR_A1_VR", 0x03FF02, "CM = 010, CIS = 0: A0 and A1 against the reference"},
                     {"A3_VR_A2_VR", 0x0CFF0A, "CM = 010, CIS = 1: A3 and A2 against the reference"},
                     {"A0_A2_A1_A2", 0x07FF03, "CM = 011: A0 and A1 against A2"},
                     {"A3_A2_A1_A2", 0x0EFF09, "CM = 001, CIS = 1: A3 and A1 against A2"},
                     {"NC_NC_A1_A2", 0x06FF05, "CM = 101: comparator 2 only, A1 against A2"},
                     {"COMP_INVERT_1", 0x10, "C1INV = 1"},
                     {"COMP_INVERT_2", 0x20, "C2INV = 1"}};
      // The two kinds part over the output pins: the AND mask 0xE7 clears bits 3 and 4, while 0xCF
      // clears bits 4 and 5.
      if (kind == 3) {
        s.constants.push_back({"A0_A2_A1_A2_OUT_ON_A3_A4", 0x07E706, "CM = 110: as 011, outputs on A3 and A4"});
      } else {
        s.constants.push_back({"A0_A2_A1_A2_OUT_ON_A4_A5", 0x07CF06, "CM = 110: as 011, outputs on A4 and A5"});
        s.constants.push_back({"NC_NC_C1_C0_OUT_ON_A5", 0x06DF05, "CM = 101: comparator 2 only, output on A5"});
        s.constants.push_back({"NC_NC_A1_06_OUT_ON_A5", 0x06DF05, "CM = 101: comparator 2 only, output on A5"});
        s.constants.push_back({"COMP_INVERT", 0x30, "C1INV = C2INV = 1"});
        s.constants.push_back({"COMP_T1_SYNC", 0x01000000, "CMCON1 C2SYNC = 1: output synchronised to timer 1"});
        s.constants.push_back({"COMP_T1_GATE", 0x02000000, "CMCON1 T1GSS = 1: timer 1 gated by its T1G pin"});
      }
      break;
    case 4:
      // Mode numbers differ between kinds: A0_A3_A1_A2 is CM = 010 here but 100 for kinds 3 and
      // 13. Several settings appear twice, once under a COMP_ name and once by their pins, with
      // equal values, such as COMP_TWO_INDEPENDENT and A0_A3_A1_A2. A change to one has to be made
      // to the other.
      s.constants = {
          {"COMP_OFF", 0x00FF07, "CM = 111: comparators off"},
          {"COMP_RESET", 0x0FFF00, "CM = 000: comparators reset, RA0-RA3 analog inputs"},
          {"COMP_ONE_INDEPENDENT", 0x09FF01, "CM = 001: comparator 1 on RA0/RA3"},
          {"COMP_TWO_INDEPENDENT", 0x0FFF02, "CM = 010: comparators on RA0/RA3 and RA1/RA2"},
          {"COMP_TWO_WITH_OUTPUTS", 0x0FCF03, "CM = 011: as 010, outputs on RA4 and RA5"},
          {"COMP_COMMON_REFERENCE", 0x0BFF04, "CM = 100: RA0 and RA1 against RA3"},
          {"COMP_COMMON_REF_OUTPUTS", 0x0BCF05, "CM = 101: as 100, outputs on RA4 and RA5"},
          {"COMP_FOUR_INPUTS", 0x0FFF06, "CM = 110: four inputs to two comparators (CIS)"},
          {"NC_NC_NC_NC", 0x00FF07, "CM = 111: comparators off"},
          {"A0_A3_A1_A2", 0x0FFF02, "CM = 010: two independent comparators"},
          {"A0_A3_A1_A2_OUT_ON_A4_A5", 0x0FCF03, "CM = 011: as 010, outputs on A4 and A5"},
          {"A0_A3_A1_A3", 0x0BFF04, "CM = 100: A0 and A1 against A3"},
          {"A0_A3_A1_A3_OUT_ON_A4_A5", 0x0BCF05, "CM = 101: as 100, outputs on A4 and A5"},
          {"A0_A3_NC_NC_OUT_ON_A4", 0x09EF01, "CM = 001: comparator 1 only, output on A4"},
          {"A0_VR_A1_VR", 0x03FF06, "CM = 110, CIS = 0: A0 and A1 against the reference"},
          {"A3_VR_A2_VR", 0x0CFF0E, "CM = 110, CIS = 1: A3 and A2 against the reference"},
          {"COMP_INVERT_1", 0x10, "C1INV = 1"},
          {"COMP_INVERT_2", 0x20, "C2INV = 1"}};
      break;
    case 15:  // 88x: CM1CON0 (byte 0), CM2CON0 (byte 1), SRCON (byte 2), CM2CON1 (byte 3)
      s.title = "Comparators: setup_comparator() (CM1CON0, CM2CON0, SRCON, CM2CON1)";
      s.note = "OR one setting of each comparator you use (CP1_ for C1, CP2_ for C2) and its options; "
               "a comparator left out is off.";
      s.constants = {{"NC_NC_NC_NC", 0x00, "both comparators off"}};
      // Both units have the same bit layout, one byte apart. Unit 2 on channel 2 gives CP2_B3_A2 =
      // 0x82 << 8 = 0x8200, and unit 1 on channel 1 with the reference gives CP1_A1_VREF = 0x85. A
      // program that uses both ORs them into 0x8285.
      for (int unit = 1; unit <= 2; ++unit) {
        const uint32_t shift = unit == 1 ? 0 : 8;
        const std::string p = "CP" + std::to_string(unit) + "_";
        const char* positive = unit == 1 ? "A3" : "A2";  // C1IN+ is RA3, C2IN+ RA2
        const char* minus[] = {"A0", "A1", "B3", "B1"};  // C12IN0- .. C12IN3-
        for (uint32_t ch = 0; ch < 4; ++ch) {
          s.constants.push_back({p + minus[ch] + "_" + positive, (0x80u | ch) << shift,
                                 std::string("CxON, CxCH = ") + std::to_string(ch) + ": " + positive + " against " + minus[ch]});
          s.constants.push_back({p + minus[ch] + "_VREF", (0x84u | ch) << shift,
                                 std::string("CxON, CxR = 1: the reference against ") + minus[ch]});
        }
        s.constants.push_back({p + "OUT_ON_" + (unit == 1 ? "A4" : "A5"), 0x20u << shift, "CxOE = 1: the output on its pin"});
        s.constants.push_back({p + "INVERT", 0x10u << shift, "CxPOL = 1: the output inverted"});
      }
      s.constants.push_back({"CP2_T1_SYNC", 0x01000000, "CM2CON1 C2SYNC = 1: C2's output synchronised to timer 1"});
      s.constants.push_back({"CP2_T1_GATE", 0x02000000, "CM2CON1 T1GSS = 1: timer 1 gated by its T1G pin, not by C2"});
      break;
    default:
      break;
  }
  return s;
}

HeaderSection LcdModule() {
  return {"LCD: setup_lcd() (LCDCON, LCDPS)",
          "OR a multiplex mode, a clock source and LCD_VLCD; bits 8-15 go to LCDPS.",
          {{"LCD_DISABLED", 0x00, "LCDEN = 0"},
           {"LCD_STATIC", 0x80, "LCDEN = 1, static drive (one common)"},
           {"LCD_MUX12", 0x81, "1/2 multiplex"},
           {"LCD_MUX13", 0x82, "1/3 multiplex"},
           {"LCD_MUX14", 0x83, "1/4 multiplex"},
           {"LCD_CLK_FOSC", 0x00, "CS = 00: the oscillator / 8192"},
           {"LCD_CLK_T1OSC", 0x04, "CS = 01: the timer 1 oscillator / 32"},
           {"LCD_CLK_INTRC", 0x08, "CS = 1x: the internal RC / 32"},
           {"LCD_VLCD", 0x10, "VLCDEN = 1: the bias pins"},
           {"LCD_TYPE_B", 0x8000, "LCDPS WFT = 1: type-B waveform"},
           {"LCD_BIAS_HALF", 0x4000, "LCDPS BIASMD = 1: 1/2 bias"}}};
}

std::string PinLines(const TDeviceRecord& rec) {
  std::string pins;
  // The letters skip I, for which PortRegisterAddress has no register. Looping over a std::string
  // matters, since a bare literal would also yield its terminating zero.
  for (char port : std::string("ABCDEFGHJK")) {
    const int address = PortRegisterAddress(rec.Family(), port);
    const uint8_t mask = rec.PortMask(port);
    // A port the family has no address for gives -1, and a mask of 0 means the part has no pins
    // there; either way the port leaves no blank line behind.
    if (address < 0 || mask == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(mask >> bit & 1)) continue;
      pins += "#define PIN_";
      pins += port;
      pins += static_cast<char>('0' + bit);
      // The number is a bit address, so dividing by 8 gives the register back. PIN_B0 is 0xF81 * 8
      // = 31752 on the PIC18 and 6 * 8 = 48 on the 14-bit core.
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

// PIC18 ports A to H run from 0xF80 to 0xF87; J takes the next address, 0xF88, and K lies apart at
// 0xF7D. The 12-bit and 14-bit families have A to E at 5 to 9. Any other letter or family gives
// -1, which a caller must test for before it computes a pin number.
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

// The order of the calls is the order of the sections in the header, and it sets the order in the
// readme too. Booleans, timer 0, watchdog and restart causes are there for each supported part;
// the rest depend on the record.
std::vector<HeaderSection> DeviceHeaderSections(const TDeviceRecord& rec) {
  std::vector<HeaderSection> sections;
  // Other families get an empty list and no error. PortRegisterAddress has no ports for them
  // either, so their header ends after the #device line.
  if (!IsPic18(rec) && !IsPic14Or12(rec)) return sections;
  sections.push_back(Booleans());
  HeaderSection levels = InterruptLevels(rec);
  if (!levels.constants.empty()) sections.push_back(levels);
  sections.push_back(Timer0(rec));
  sections.push_back(Watchdog(rec));
  sections.push_back(RestartCauses(rec));
  if (!levels.constants.empty()) sections.push_back(Edges());
  if (rec.U8(devrec::kTimer1) != 0) sections.push_back(Timer13(rec, 1));
  if (rec.U8(devrec::kTimer2) != 0) sections.push_back(Timer24(2));
  // Timers 3 and 4 need the PIC18 as well as the record's flag; a flag set on another family has
  // no effect.
  if (rec.U8(devrec::kTimer3) != 0 && IsPic18(rec)) sections.push_back(Timer13(rec, 3));
  if (rec.U8(devrec::kTimer4) != 0 && IsPic18(rec)) sections.push_back(Timer24(4));
  if (rec.U8(devrec::kCcpUnits) != 0) sections.push_back(Ccp(rec));
  if (rec.U8(devrec::kOscconFormat) != 0) sections.push_back(Oscillator(rec));
  if (rec.U8(devrec::kVoltageRef) != 0) sections.push_back(Vref(rec));
  if (rec.U8(devrec::kVoltageDetect) != 0) sections.push_back(LowVoltDetect(rec));
  if (rec.U8(devrec::kParSlavePort) != 0) sections.push_back(Psp());
  if (rec.U8(devrec::kHasSpi) != 0) sections.push_back(Spi());
  if (rec.U8(devrec::kAdcChannels) != 0) {
    sections.push_back(AdcClock(rec));
    // AdcPorts may come back without constants, for a layout it has no values for, whereas
    // AdcClock has at least ADC_OFF and the read_adc names.
    HeaderSection ports = AdcPorts(rec);
    if (!ports.constants.empty()) sections.push_back(ports);
  }
  if (rec.U8(devrec::kComparator) != 0) {
    HeaderSection comparator = Comparator(rec.U8(devrec::kComparator));
    if (!comparator.constants.empty()) sections.push_back(comparator);
  }
  if (rec.U8(devrec::kDirectLcd) != 0) sections.push_back(LcdModule());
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
      // Pads to 32 characters but keeps at least one space: "#define A0_A2_A1_A2_OUT_ON_A4_A5" is
      // already 32 long and grows to 33, so name and value cannot run together.
      line.resize(std::max<size_t>(line.size() + 1, 32), ' ');
      // The digit count follows the value: two up to 0xFF, four up to 0xFFFF and eight above that.
      // The readme applies the same rule, so a value looks alike in both places.
      s += line + PrefixedHex(c.value, c.value > 0xFFFF ? 8 : c.value > 0xFF ? 4 : 2) + "\n";
    }
  }
  return s;
}

// At most one prefix is removed, and only if something remains after it. PIC18F452 becomes
// 18f452.h, dsPIC30F2010 becomes 30f2010.h, and a name with neither prefix is just put in lower
// case.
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
    // The map sorts by title, so ORDER keeps the titles as they were first met and the readme
    // follows the order of the headers.
    std::vector<std::string> order;
    std::map<std::string, Group> groups;
    for (const TDeviceRecord* rec : parts) {
      for (const HeaderSection& section : DeviceHeaderSections(*rec)) {
        if (!groups.count(section.title)) order.push_back(section.title);
        Group& g = groups[section.title];
        g.note = section.note;
        for (const HeaderConstant& c : section.constants) {
          // Name and value together identify a row. A0_A3_A1_A2 is 0x0FFF02 for one comparator
          // kind and 0x0FFF04 for another, so a family with both kinds shows two rows, each with
          // its own parts. The meaning shown is that of the first part that had the pair.
          Row* row = nullptr;
          for (Row& r : g.rows)
            if (r.constant.name == c.name && r.constant.value == c.value) row = &r;
          if (row == nullptr) {
            g.rows.push_back({c, {}});
            // The pointer is taken after push_back, which may move the rows; one taken earlier
            // could dangle.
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
        // "all" refers to the listed parts of this family. A constant that some part lacks, or has
        // with another value, names its parts instead.
        std::string who = r.parts.size() == parts.size() ? "all" : "";
        if (who.empty())
          for (const std::string& p : r.parts) who += (who.empty() ? "" : ", ") + p;
        s += "| `" + r.constant.name + "` | " +
             PrefixedHex(r.constant.value, r.constant.value > 0xFFFF ? 8 : r.constant.value > 0xFF ? 4 : 2) +
             " | " + r.constant.meaning + " | " + who + " |\n";
      }
      s += "\n";
    }
  }
  return s;
}

}  // namespace jx
