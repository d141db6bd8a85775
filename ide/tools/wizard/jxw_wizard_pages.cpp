// The pages whose handlers compute times and frequencies or switch between device variants:
// Timers, JXHTimers, Other (CCP, PWM, comparator, reference voltage), High/Low Voltage and
// Intr Oscillator Config.
#include <algorithm>
#include <cmath>

#include "ide/tools/wizard/jxw_wizard_model.h"
#include "ide/tools/wizard/jxw_wizard_tables.h"
#include "ide/tools/wizard/jxw_wizard_text.h"

namespace jx::jxw {

namespace {
// Recomputes dependent controls from the current ones: each page handler reads indices and
// numbers, then rewrites enabled and visible flags, item texts and captions. The pages share state
// through the control table, so timer 1 and timer 2 settings feed the capture, compare and PWM
// texts, and choosing such a CCP mode in turn switches the needed timer on. FillPwmOptions stores
// one period register value per timer 2 prescaler, which ChoosePwmOption later copies back to the
// timer controls. UpdateOtherPage ends its CCP part by calling BuildCcpText, which stores the
// setup line of the selected unit.
constexpr int kPrescalers[] = {1, 4, 16};
}

// Source frequencies are settled before any duration is formatted, because the captions are
// computed from the numbers in the frequency controls. An internal source overwrites the frequency
// with the instruction clock and locks the field; an external one keeps what the user typed.
void WizardModel::UpdateTimersPage() {
  const bool pic18 = Family() == 3;
  Enable({"Rtcc_Off", "Rtcc_8_Bit"}, pic18);
  const bool rtcc_off = pic18 && C("Rtcc_Off").index != 0;
  Enable({"t0_source", "t0_res"}, !rtcc_off);
  // Narrows the enabling done above: the 8-bit choice has no meaning while timer 0 is off.
  if (pic18) C("Rtcc_8_Bit").enabled = !rtcc_off;
  const int64_t instruction = InstructionClock();
  WizardControl& f0 = C("frequency0");
  if (C("t0_source").index == 0) f0.number = instruction;
  f0.enabled = C("t0_source").index != 0;
  C("t1mode").enabled = Field("Timer 1") != 0;
  C("t2enabled").enabled = Field("Timer 2") != 0;
  const bool wdt_used = C("nowdt").index == 0;
  if (pic18) {
    // On this family the watchdog does not compete with timer 0 for a prescaler, so t0_res keeps
    // the state set above.
    C("wdt_reset").enabled = wdt_used;
  } else if (!wdt_used) {
    // The prescaler is shared between timer 0 and the watchdog.
    C("t0_res").enabled = !rtcc_off;
    C("wdt_reset").enabled = false;
    // Cleared as well as disabled, so that no watchdog prescaler choice lingers once timer 0 owns
    // the prescaler.
    C("wdt_reset").index = 0;
  } else {
    C("wdt_reset").enabled = true;
    C("t0_res").enabled = false;
  }
  WizardControl& res = C("t0_res");
  for (int k = 0; k < 9; ++k) res.items[k] = FormatDuration(f0.number, 1 << k);
  {
    // v is the overflow rate in hundredths of a hertz, so 1,000,000,000 / v is the period in
    // tenths of a microsecond. With a 20 MHz clock, 5,000,000 * 100 / 256 = 1,953,125, and the
    // quotient 512 stands for 51.2 us at prescaler 1.
    int64_t v = f0.number * 100;
    v /= (!pic18 || C("Rtcc_8_Bit").index != 0) ? 256 : 65536;
    // The item index is the power of two of the prescaler, so a shift divides by it; an index of
    // -1 counts as prescaler 1.
    v >>= std::max(res.index, 0);
    // A very low or zero frequency truncates to 0 here and would make the next line divide by
    // zero.
    if (v == 0) v = 1;
    C("overflow0").text = FormatPeriod(1'000'000'000 / v);
  }
  const int t1mode = C("t1mode").index;
  WizardControl& f1 = C("frequency1");
  if (t1mode != 2) f1.number = instruction;
  const bool t1box = C("t1mode").enabled;
  C("t1_res").enabled = t1box && t1mode != 0;
  f1.enabled = t1box && t1mode == 2;
  Enable({"t1_clkout", "t1_sync"}, t1box && t1mode == 2);
  // Clock output and synchronisation apply to the external source only, so the internal mode drops
  // them.
  if (t1mode == 1) C("t1_clkout").index = C("t1_sync").index = 0;
  std::string overflow;
  for (int k = 0; k < 4; ++k) {
    C("t1_res").items[k] = FormatDuration(f1.number, 1 << k);
    // A full 16-bit run for each prescaler 1, 2, 4 and 8: at 5 MHz the first is 65536 * 0.2 us,
    // about 13.1 ms, and the last about 104.9 ms.
    overflow += (k ? "  " : "") + FormatDuration(f1.number, 65536.0 * (1 << k));
  }
  C("t1int").text = overflow;
  const bool t2 = C("t2enabled").enabled && C("t2enabled").index != 0;
  Enable({"t2_res", "t2p", "t2i"}, t2);
  for (int k = 0; k < 3; ++k) C("t2_res").items[k] = FormatDuration(instruction, kPrescalers[k]);
  const int p = kPrescalers[std::clamp(C("t2_res").index, 0, 2)];
  // The timer counts from 0 through t2p, hence the + 1. At a 5 MHz instruction clock, prescaler 4
  // and t2p 249 give 1000 cycles, or 200 us; t2i 5 then makes the interrupt time 1 ms.
  C("t2ptime").text = FormatDuration(instruction, static_cast<double>(p) * (C("t2p").number + 1));
  C("t2itime").text = FormatDuration(instruction, static_cast<double>(p) * (C("t2p").number + 1) * C("t2i").number);
}

void WizardModel::UpdateJxhTimersPage() {
  const bool pic18 = Family() == 3;
  const int64_t instruction = InstructionClock();
  const int mode = C("t3_mode").index;
  C("t3_mode").enabled = pic18;
  WizardControl& f3 = C("frequency3");
  // Modes 0 and 1 run from the instruction clock; from mode 2 up the frequency is the user's.
  if (mode <= 1) f3.number = instruction;
  f3.enabled = pic18 && mode >= 2;
  C("t3_res").enabled = pic18 && mode != 0;
  std::string overflow;
  for (int k = 0; k < 4; ++k) {
    C("t3_res").items[k] = FormatDuration(f3.number, 1 << k);
    overflow += (k ? "  " : "") + FormatDuration(f3.number, 65536.0 * (1 << k));
  }
  C("t3int").text = overflow;
  const bool t4 = pic18 && Field("Timer 4") != 0;
  for (const char* name : {"t4enabled", "t4_res", "t4p", "t4i", "t4ptime", "t4itime"}) C(name).visible = t4;
  Enable({"t4_res", "t4p", "t4i"}, t4 && C("t4enabled").index != 0);
  for (int k = 0; k < 3; ++k) C("t4_res").items[k] = FormatDuration(instruction, kPrescalers[k]);
  const int p = kPrescalers[std::clamp(C("t4_res").index, 0, 2)];
  C("t4ptime").text = FormatDuration(instruction, static_cast<double>(p) * (C("t4p").number + 1));
  C("t4itime").text = FormatDuration(instruction, static_cast<double>(p) * (C("t4p").number + 1) * C("t4i").number);
}

// Option k belongs to kPrescalers[k], the same order as the items of t2_res, so one index serves
// both lists. The register values are kept in pwm_pr_ for ChoosePwmOption.
void WizardModel::FillPwmOptions(int64_t frequency_hz) {
  if (frequency_hz == 0) frequency_hz = 1;
  std::vector<std::string> items;
  for (int k = 0; k < 3; ++k) {
    pwm_pr_[k] = PwmPeriodRegister(Clock(), kPrescalers[k], frequency_hz);
    items.push_back(MakePwmOptionText(Clock(), pwm_pr_[k], kPrescalers[k]));
  }
  C("ccp1pwm").items = items;
  C("ccp1pwm").index = std::clamp(C("t2_res").index, 0, 2);
}

// Needs an earlier FillPwmOptions, since pwm_pr_ starts as zeros. Only the two timer 2 settings
// change here; their time captions are recomputed by UpdateTimersPage.
void WizardModel::ChoosePwmOption(int option) {
  if (option < 0 || option > 2) return;
  C("t2_res").index = option;
  C("t2p").number = pwm_pr_[option];
}

void WizardModel::ComparatorUp() {
  // Modes run from 0 to 9 and wrap at both ends. comparator_mode_ is the value the page handler
  // reads; the control's number only mirrors it.
  comparator_mode_ = comparator_mode_ == 9 ? 0 : comparator_mode_ + 1;
  C("comp_mode").number = comparator_mode_;
  UpdateOtherPage();
}

void WizardModel::ComparatorDown() {
  comparator_mode_ = comparator_mode_ == 0 ? 9 : comparator_mode_ - 1;
  C("comp_mode").number = comparator_mode_;
  UpdateOtherPage();
}

void WizardModel::UpdateOtherPage() {
  const int unit = C("ccpx").index;
  const char* pins[] = {"C2", "C1", "G0", "G3", "G4"};
  const std::string pin = unit >= 0 && unit < 5 ? pins[unit] : "";
  const std::string unit_name = unit >= 0 && unit < 5 ? "CCP" + std::to_string(unit + 1) : "";
  const int mode = C("ccp1mode").index;
  const bool ccp = C("ccpx").enabled;
  C("ccp1input").visible = C("ccp1edge").visible = mode == 1;
  C("ccp1match").visible = mode == 2;
  C("ccp1pwm").visible = mode == 3;
  for (const char* name : {"ccp1mode", "ccp1input", "ccp1edge", "ccp1match", "ccp1pwm"}) C(name).enabled = ccp;
  // These references point into the control list, so nothing may add a control while they are in
  // use.
  std::string& l1 = C("ccp_label1").text;
  std::string& l2 = C("ccp_label2").text;
  std::string& l3 = C("ccp_label3").text;
  const std::string t1_res = C("t1_res").index >= 0 ? C("t1_res").items[C("t1_res").index] : "";
  if (mode == 0) {
    l1.clear();
    l2.clear();
    l3.clear();
  } else if (mode == 1) {
    const std::string input = C("ccp1input").items[C("ccp1input").index];
    const size_t blank = input.find(' ');
    // The edge name is inserted after the first word of the input item, followed by up to ten
    // characters from the blank on. Every item must contain a blank, because substr throws when it
    // starts at npos.
    l1 = "After " + input.substr(0, blank + 1) + C("ccp1edge").items[C("ccp1edge").index] +
         input.substr(blank, 10) + " on " + pin + ",  the timer 1";
    l2 = "value is copied to the " + unit_name + " holding register.";
    l3 = "Timer 1 increments every " + t1_res + " (see timers tab to change).";
    // Capture needs a running timer 1, so an off timer is switched to mode 1; the UpdateTimersPage
    // call below then refreshes its controls.
    if (C("t1mode").index == 0) C("t1mode").index = 1;
  } else if (mode == 2) {
    l1 = "When timer 1 value is equal to the " + unit_name + " holding register";
    l2 = C("ccp1match").items[C("ccp1match").index] + " " + pin;
    l3 = "Timer 1 increments every " + t1_res + " (see timers tab to change).";
    if (C("t1mode").index == 0) C("t1mode").index = 1;
  } else {
    l1.clear();
    l2.clear();
    l3 = "Pulse Width Modulator Output on " + pin;
    const int p = kPrescalers[std::clamp(C("t2_res").index, 0, 2)];
    // PWM frequency from the present timer 2 settings: 20 MHz with t2p 249 and prescaler 1 gives
    // 20,000,000 / (4 * 250) = 20 kHz. It only seeds an empty option list, so one already filled
    // for another frequency stays.
    const int64_t f = std::llround(static_cast<double>(Clock()) / (4.0 * (C("t2p").number + 1) * p));
    if (C("ccp1pwm").items.empty()) FillPwmOptions(f);
    C("ccp1pwm").index = std::clamp(C("t2_res").index, 0, 2);
    C("t2enabled").index = 1;
  }
  if (mode == 1 || mode == 2) UpdateTimersPage();
  const bool eccp = Field("Number of ECCP") != 0;
  for (const char* name : {"eccp_out", "eccp_off", "eccp_ac", "eccp_bd"}) C(name).visible = eccp;

  const int type = Field("Comparator");
  const std::vector<std::string>& diagrams = ComparatorDiagrams(type);
  Enable({"comp_invert", "comp_wakeup"}, type >= 10 && type <= 13);
  Enable({"comp_t1sync", "comp_t1source"}, type >= 11 && type <= 13);
  C("comp_mode").enabled = (type >= 1 && type <= 4) || (type >= 6 && type <= 13);
  const char* labels[] = {"c1x", "c1y", "c1z", "c2x", "c2y", "c2z"};
  // A mode beyond the diagrams of this comparator type yields an empty entry, which clears all six
  // labels.
  const std::string entry = comparator_mode_ < static_cast<int>(diagrams.size()) ? diagrams[comparator_mode_] : "";
  {
    // Comma-terminated fields; a last field without its comma stays out.
    size_t start = 0;
    // For "A,B,C" c1x gets A and c1y gets B; C has no comma, so c1z is cleared and start moves to
    // the end, which clears the remaining labels too.
    for (const char* label : labels) {
      const size_t comma = entry.find(',', start);
      if (comma == std::string::npos) {
        C(label).text.clear();
        start = entry.size();
        continue;
      }
      C(label).text = entry.substr(start, comma - start);
      start = comma + 1;
    }
  }
  BuildCcpText();

  // The reference voltage is set back to Off when the part's variant changes; a click on the
  // page keeps the user's choice.
  const int v = Field("Voltage Ref");
  // vref_variant_ starts at -1, so the first run also counts as a change.
  if (v != vref_variant_) {
    vref_variant_ = v;
    C("vref").index = 0;
    C("vref_a2").index = C("vref_a3").index = 0;
  }
  C("vref_a2").caption = v == 6 ? "Vref --> F5" : "Vref --> RA2";
  C("vref_a3").caption = v == 6 ? "Comp --> Vref" : "Vref --> RA3";
  switch (v) {
    case 0: Enable({"vref", "vref_a2", "vref_a3"}, false); break;
    case 1:
      C("vref").enabled = true;
      Enable({"vref_a2", "vref_a3"}, false);
      break;
    case 4:
    case 6: Enable({"vref", "vref_a2", "vref_a3"}, true); break;
    case 2:
    case 3:
    case 5:
      Enable({"vref", "vref_a2"}, true);
      C("vref_a3").enabled = false;
      break;
    default: break;
  }
}

// Rewrites the text of the selected unit only, so the other units keep the lines built when they
// were selected.
void WizardModel::BuildCcpText() {
  const int unit = C("ccpx").index;
  if (unit < 0 || unit > 4) return;
  const int n = unit + 1;
  const int mode = C("ccp1mode").index;
  std::string plain, enhanced;
  const bool eccp_part = Field("Number of ECCP") != 0;
  for (const char* name : {"eccp_out", "eccp_off", "eccp_ac", "eccp_bd"}) C(name).enabled = false;
  switch (mode) {
    case 0: plain = "(CCP_OFF);"; break;
    case 1:
      plain = std::string("(CCP_CAPTURE_") + (C("ccp1edge").index == 1 ? "RE" : "FE");
      if (C("ccp1input").index == 1) plain += "|CCP_CAPTURE_DIV_4";
      if (C("ccp1input").index == 2) plain += "|CCP_CAPTURE_DIV_16";
      plain += ");";
      break;
    case 2: {
      const char* match[] = {"CLR_ON_MATCH);", "SET_ON_MATCH);", "INT);", "RESET_TIMER);"};
      plain = std::string("(CCP_COMPARE_") + match[std::clamp(C("ccp1match").index, 0, 3)];
      break;
    }
    default: {
      plain = "(CCP_PWM);";
      if (eccp_part) {
        for (const char* name : {"eccp_out", "eccp_off", "eccp_ac", "eccp_bd"}) C(name).enabled = true;
        const char* out[] = {"_FULL_BRIDGE", "_FULL_BRIDGE_REV", "_HALF_BRIDGE"};
        const char* off[] = {"", "|CCP_SHUTDOWN_ON_COMP1", "|CCP_SHUTDOWN_ON_COMP2", "|CCP_SHUTDOWN_ON_COMP",
                             "|CCP_SHUTDOWN_ON_INT0", "|CCP_SHUTDOWN_ON_COMP1_INT0", "|CCP_SHUTDOWN_ON_COMP2_INT0",
                             "|CCP_SHUTDOWN_ON_COMP_INT0"};
        const char* ac[] = {"|CCP_SHUTDOWN_AC_L", "|CCP_SHUTDOWN_AC_H", "|CCP_SHUTDOWN_AC_F"};
        const char* bd[] = {"|CCP_SHUTDOWN_BD_L", "|CCP_SHUTDOWN_BD_H", "|CCP_SHUTDOWN_BD_F"};
        // Indices 2, 0, 0 and 1 give "(CCP_PWM_HALF_BRIDGE|CCP_SHUTDOWN_AC_L|CCP_SHUTDOWN_BD_H);".
        // The AC and BD states are written even when no shutdown source is chosen.
        enhanced = std::string("(CCP_PWM") + out[std::clamp(C("eccp_out").index, 0, 2)] +
                   off[std::clamp(C("eccp_off").index, 0, 7)] + ac[std::clamp(C("eccp_ac").index, 0, 2)] +
                   bd[std::clamp(C("eccp_bd").index, 0, 2)] + ");";
      }
    }
  }
  // The field is compared with the unit number: with a value of 1, CCP1 gets the enhanced text and
  // CCP2 the plain one.
  const bool use_enhanced = mode == 3 && n == Field("Number of ECCP");
  ccp_texts_[unit] = "   setup_ccp" + std::to_string(n) + (use_enhanced ? enhanced : plain) + "\r\n";
  const char* names[] = {"", "CAPTURE", "COMPARE", "PWM"};
  if (mode != 0) ccp_names_[unit] = names[mode] + std::to_string(n);
}

void WizardModel::UpdateVoltagePage() {
  // Value 1 opens the lvd controls and value 2 the hlvd ones, so at most one set is active.
  const int detect = Field("Voltage Detect");
  C("lvd_enabled").enabled = detect == 1;
  C("lvd_volt").enabled = detect == 1 && C("lvd_enabled").index != 0;
  C("hlvd_enabled").enabled = detect == 2;
  Enable({"hlvd_trp", "hlvd_volt"}, detect == 2 && C("hlvd_enabled").index != 0);
}

void WizardModel::UpdateOscillatorPage() {
  const int f = Field("OSCCON format");
  const bool on = C("osc_enable").index != 0;
  const char* groups[] = {"osc_clock1", "osc_mode", "osc_mode2", "osc_clock2", "osc_clock3",
                          "osc_idle", "osc_pll", "osc_lfss"};
  C("osc_enable").enabled = f != 0;
  if (!on || f == 0) {
    for (const char* g : groups) C(g).enabled = false;
    C("osc_mode").visible = true;
    C("osc_mode2").visible = false;
    return;
  }
  if (f == 6) return;
  // Everything is switched off first, so each case below lists just the groups its format has.
  for (const char* g : groups) C(g).enabled = false;
  C("osc_mode").visible = f != 8;
  C("osc_mode2").visible = f == 8;
  // Formats 3, 4, 5 and 7 share this group, but its second item means the PLL in format 3 only.
  C("osc_clock2").items[1] = f == 3 ? "PLL" : "Internal Oscillator";
  switch (f) {
    case 1: C("osc_clock1").enabled = true; break;
    case 2: C("osc_mode").enabled = true; break;
    case 3: C("osc_clock2").enabled = true; break;
    case 4: Enable({"osc_mode", "osc_clock2"}, true); break;
    case 5: Enable({"osc_mode", "osc_clock2", "osc_idle"}, true); break;
    case 7: Enable({"osc_mode", "osc_clock2", "osc_idle", "osc_pll", "osc_lfss"}, true); break;
    case 8: C("osc_mode2").enabled = true; break;
    case 9: C("osc_clock3").enabled = true; break;
    default: break;
  }
}

}  // namespace jx::jxw
