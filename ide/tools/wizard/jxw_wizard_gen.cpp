// The generators: each returns its page's text for one phase (1 the header, 2 the .c text
// ahead of main(), 3 the body of main()), as CR LF lines; statements in main() are indented by
// three blanks.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "common/paths/jx_reading_file.h"
#include "ide/tools/wizard/jxw_wizard_model.h"
#include "ide/tools/wizard/jxw_wizard_tables.h"
#include "ide/tools/wizard/jxw_wizard_text.h"

namespace jx::jxw {

namespace {

// An index of -1 or one past the items gives an empty string, so a call can be built even when
// nothing is selected.
std::string Item(const WizardControl& c) {
  return c.index >= 0 && c.index < static_cast<int>(c.items.size()) ? c.items[c.index] : std::string();
}

// A device choice the generators have no text for: the call is left out, so the program
// still compiles, and a comment says what the user has to add.
std::string Unsupported(const std::string& feature) { return "   // " + feature + " not supported by the wizard\r\n"; }

}  // namespace

// Writes to the header alone: the #device lines, then #FUSES, then #use delay. The fuse list
// starts with the watchdog keywords chosen here, because the fuse frame does not offer them.
std::string WizardModel::GenGeneral(int phase) {
  if (phase != kPhaseHeader) return {};
  std::string text;
  if (On("enable16")) AddLine(text, "#device *=16");
  if (On("enableicd")) AddLine(text, "#device ICD=TRUE");
  if (!C("adc_pinsrb").items.empty() && Field("ADC Channels") != 0) {
    const WizardControl& bits = C("adcbits");
    // The first item, or no selection, stands for 8 bits and the last for 16; an item between them
    // uses the part's own ADC Bits value. With three items, index 1 is the one that reads the
    // field. The first test wins when there is a single item.
    if (bits.index <= 0) AddLine(text, "#device adc=8");
    else if (bits.index == static_cast<int>(bits.items.size()) - 1) AddLine(text, "#device adc=16");
    else AddLine(text, "#device adc=" + std::to_string(Field("ADC Bits")));
  }
  std::string list;
  // A nonzero nowdt means the watchdog is not used. GenTimers reads the same control, so the fuse
  // and the setup_wdt call agree.
  const bool wdt_unused = C("nowdt").index != 0;
  if (Family() == 3) {
    static const char* const posts[] = {"WDT1", "WDT2", "WDT4", "WDT8", "WDT16", "WDT32", "WDT64", "WDT128"};
    // The postscaler is 1 shifted left by the index, so index 3 gives WDT8. The clamp turns a
    // missing selection into WDT1.
    list = wdt_unused ? "NOWDT, WDT128, " : std::string("WDT, ") + posts[std::clamp(C("wdt_reset").index, 0, 7)] + ", ";
  } else {
    list = wdt_unused ? "NOWDT, " : "WDT, ";
  }
  // Asking for the unchecked keywords too states both positions of a check box in the program, so
  // a cleared box with a counterpart appears as its "NO" form.
  list += fuses_.SelectionText(true);
  if (C("Fuses_Display").index != 0) {
    // One keyword per line with the descriptions of fuses.txt; no limit on the count.
    const std::string descriptions = [&] {
      std::string why;
      std::optional<std::string> text = ReadNamedFile(folders_.compiler + "fuses.txt", bounds::kSuiteData, &why);
      // A file that cannot be read is reported, if a message handler is set, and then treated as
      // empty: the keywords are still written, without descriptions.
      if (!text && message_) message_("Cannot open " + folders_.compiler + "fuses.txt: " + why);
      return text.value_or(std::string());
    }();
    std::vector<std::string> lines = SplitText(descriptions, '\n');
    text += "\r\n";
    for (const std::string& raw : SplitText(list, ',')) {
      const std::string keyword = Trim(raw);
      if (keyword.empty()) continue;
      std::string line = "#FUSES " + keyword;
      // Pads the keyword to 22 characters so that the descriptions line up; "PUT" gets 19 blanks,
      // and a keyword of 22 or more gets none.
      if (keyword.size() < 22) line += std::string(22 - keyword.size(), ' ');
      bool described = false;
      for (std::string d : lines) {
        if (!d.empty() && d.back() == '\r') d.pop_back();
        const size_t blank = d.find(' ');
        if (blank == std::string::npos || d.substr(0, blank) != keyword) continue;
        line += "\t//" + Trim(d.substr(blank + 1)) + "\r\n";
        described = true;
        text += line;
        // Emptying the line means a second description of the same keyword adds a line with a
        // comment alone, not a second #FUSES.
        line = "";
      }
      if (keyword == "RESERVED") {
        // A comment, so the header still compiles.
        line += "\t//Reserved\r\n";
        described = true;
        text += line;
        line = "";
      }
      if (!described) text += line + "\r\n";
    }
  } else {
    AddLine(text, "#FUSES " + list);
  }
  text += "\r\n";
  // Both endings carry the closing parenthesis, so nothing may be appended to this line after
  // them.
  AddLine(text, "#use delay(clock=" + std::to_string(Clock()) + (On("delaywdt") ? ",RESTART_WDT)" : ")"));
  return text;
}

// The pin names belong in the header, while the pull-ups are a run-time call and so go into
// main().
std::string WizardModel::GenPinDefines(int phase) const {
  if (phase == kPhaseHeader) return pins_.DefineLines();
  if (phase == kPhaseMain && C("pullups").index != 0) return "   port_b_pullups(TRUE);\r\n";
  return {};
}

std::string WizardModel::GenI2cPsp(int phase) const {
  std::string text;
  if (phase == kPhaseHeader) {
    // The serial streams are finished texts and go in as they are, whether or not I2C is chosen.
    for (const std::string& stream : rs232_texts_) text += stream;
    if (On("NP_I2C") && Field("I2C Slave") != 0) {
      text += "#use i2c(" + Item(C("np_i2c_mode")) + "," + Item(C("np_i2c_speed")) +
              ",sda=" + pins_.GetPinIdentifier(Item(C("np_I2C_sda"))) +
              ",scl=" + pins_.GetPinIdentifier(Item(C("np_I2C_scl")));
      if (C("i2c_restart_wdt").index != 0) text += ",restart_wdt";
      if (C("i2c_force_hw").index != 0) text += ",force_hw";
      // The address is written for the second mode alone. The text is put straight after "0x", so
      // the control must hold bare hexadecimal digits.
      if (C("np_i2c_mode").index == 1) text += ",address=0x" + C("np_i2c_add").text;
      AddLine(text, ")");
    }
  } else if (phase == kPhaseMain && Field("Par Slave Port") != 0 && C("NP_PSP").enabled) {
    AddLine(text, C("NP_PSP").index != 0 ? "   setup_psp(PSP_ENABLED);" : "   setup_psp(PSP_DISABLED);");
  }
  return text;
}

std::string WizardModel::GenSpi(int phase) const {
  if (phase != kPhaseMain) return {};
  std::string text;
  const bool i2c = On("NP_I2C");
  // Runs once for each of the two ports. The suffix, empty or "2", goes into the control names as
  // well as the call, so SPI_DATA2 feeds setup_spi2. The controls of both ports must therefore
  // follow the same naming.
  for (const auto& [s, present] : {std::pair<std::string, bool>{"", Field("Has SPI") != 0}, {"2", HasSecondSpi()}}) {
    const std::string call = "   setup_spi" + s + "(";
    if (On("NP_SPI" + s) && present) {
      std::string line = call;
      // Index 0 is the master, which needs a clock edge and a divider; a slave takes neither.
      // Master with data 0, clock 1 and sampling at the end gives
      // SPI_MASTER|SPI_L_TO_H|SPI_CLK_DIV_16|SPI_SAMPLE_AT_END.
      if (C("SPI_MS" + s).index == 0) {
        static const char* const phases[] = {"|SPI_L_TO_H", "|SPI_L_TO_H|SPI_XMIT_L_TO_H",
                                             "|SPI_H_TO_L|SPI_XMIT_L_TO_H", "|SPI_H_TO_L"};
        static const char* const clocks[] = {"|SPI_CLK_DIV_4", "|SPI_CLK_DIV_16", "|SPI_CLK_DIV_64", "|SPI_CLK_T2"};
        line += std::string("SPI_MASTER") + phases[std::clamp(C("SPI_DATA" + s).index, 0, 3)] +
                clocks[std::clamp(C("SPI_CLOCK" + s).index, 0, 3)];
      } else {
        line += "SPI_SLAVE";
        if (C("spi_ss" + s).index == 0) line += "|SPI_SS_DISABLED";
      }
      line += C("spi_se" + s).index != 0 ? "|SPI_SAMPLE_AT_END);" : ");";
      AddLine(text, line);
    } else if (C("NP_SPI" + s).enabled && !i2c && present) {
      AddLine(text, call + "FALSE);");
    }
  }
  const int lcd = Field("Direct LCD");
  if (lcd != 0 && C("NP_LCD").index != 0) {
    if (lcd == 1) {
      static const char* const modes[] = {"LCD_STATIC", "LCD_MUX12", "LCD_MUX13", "LCD_MUX14", "STOP_ON_SLEEP", "USE_TIMER1"};
      std::string line = std::string("   setup_lcd(") + modes[std::clamp(C("lcd_type").index, 0, 5)];
      bool first = true;
      for (int i = 0; i < 9; ++i) {
        if (C("lcd_seg" + std::to_string(i)).index == 0) continue;
        // The first segment group starts a new argument with a comma and later ones are joined by
        // a bar. With no group checked the call keeps its single argument. The keyword table must
        // hold at least nine entries.
        line += (first ? "," : "|") + LcdSegmentKeywords()[i];
        first = false;
      }
      AddLine(text, line + ");");
    } else if (lcd == 2 || lcd == 3) {
      static const char* const modes[] = {"LCD_STATIC", "LCD_MUX12", "LCD_MUX13", "LCD_MUX14", "STOP_ON_SLEEP",
                                          "USE_TIMER1", "INTRC", "LCD_HALF_BIAS", "LCD_TYPE_B_WAVE"};
      AddLine(text, std::string("   setup_lcd(") + modes[std::clamp(C("lcd_type2").index, 0, 8)] + ");");
    } else {
      text += Unsupported("setup_lcd() for this LCD module");
    }
  } else if (lcd != 0) {
    // Ends its line like every other statement, so the next one starts a line of its own.
    AddLine(text, "   setup_lcd(LCD_DISABLED);");
  }
  return text;
}

std::string WizardModel::GenTimers(int phase) const {
  if (phase != kPhaseMain) return {};
  std::string text;
  static const char* const sources[] = {"   setup_timer_0(RTCC_INTERNAL", "   setup_timer_0(RTCC_EXT_L_TO_H",
                                        "   setup_timer_0(RTCC_EXT_H_TO_L"};
  const int source = std::clamp(C("t0_source").index, 0, 2);
  // The divider is 1 shifted left by this index, so 0 to 8 cover 1 to 256; index 3 gives
  // RTCC_DIV_8.
  const int res = std::clamp(C("t0_res").index, 0, 8);
  const bool wdt_unused = C("nowdt").index != 0;
  // On this family the watchdog has its own postscaler, set by a fuse in GenGeneral, so its call
  // and timer 0 are independent. On the others the two share one prescaler, which is why the
  // branch below gives it to one or the other.
  if (Family() == 3) {
    AddLine(text, wdt_unused ? "   setup_wdt(WDT_OFF);" : "   setup_wdt(WDT_ON);");
    std::string line;
    if (C("Rtcc_Off").index != 0) {
      line = "   setup_timer_0(RTCC_OFF";
    } else {
      line = sources[source];
      // A divider of 1 is left out here, while the other families write RTCC_DIV_1.
      if (res > 0) line += "|RTCC_DIV_" + std::to_string(1 << res);
      if (C("Rtcc_8_Bit").index != 0) line += "|RTCC_8_bit";
    }
    AddLine(text, line + ");");
  } else {
    std::string line = sources[source];
    if (wdt_unused) {
      line += "|RTCC_DIV_" + std::to_string(1 << res) + ");";
    } else {
      static const char* const wdt[] = {"18MS", "36MS", "72MS", "144MS", "288MS", "576MS", "1152MS", "2304MS"};
      // Closes the timer 0 call without a divider and puts the setup_wdt call on the same line.
      // The period list has eight entries, hence the clamp to 7; t0_res has no effect in this
      // case.
      line += std::string(");setup_wdt(WDT_") + wdt[std::clamp(C("wdt_reset").index, 0, 7)] + ");";
    }
    AddLine(text, line);
  }
  if (C("t1mode").enabled && Field("Timer 1") != 0) {
    const int mode = C("t1mode").index;
    if (mode == 0) {
      AddLine(text, "   setup_timer_1(T1_DISABLED);");
    } else {
      std::string line = mode == 1 ? "   setup_timer_1(T1_INTERNAL" : "   setup_timer_1(T1_EXTERNAL";
      // Without a selection the divider is omitted; otherwise indexes 0 to 3 give 1, 2, 4 and 8.
      if (C("t1_res").index >= 0) line += "|T1_DIV_BY_" + std::to_string(1 << std::clamp(C("t1_res").index, 0, 3));
      if (On("t1_clkout")) line += "|T1_CLK_OUT";
      if (On("t1_sync")) line += "|T1_EXTERNAL_SYNC";
      AddLine(text, line + ");");
    }
  }
  if (C("t2enabled").enabled && Field("Timer 2") != 0) {
    if (C("t2enabled").index != 0) {
      // The entries end in a comma because the period and the interrupt count follow as further
      // arguments.
      static const char* const div[] = {"T2_DIV_BY_1,", "T2_DIV_BY_4,", "T2_DIV_BY_16,"};
      AddLine(text, std::string("   setup_timer_2(") + div[std::clamp(C("t2_res").index, 0, 2)] +
                        std::to_string(C("t2p").number) + "," + std::to_string(C("t2i").number) + ");");
    } else {
      AddLine(text, "   setup_timer_2(T2_DISABLED,0,1);");
    }
  }
  return text;
}

// Timers 3 and 4 are written for family 3 alone, even if the record of another part has these
// fields set.
std::string WizardModel::GenTimers34(int phase) const {
  if (phase != kPhaseMain || Family() != 3) return {};
  std::string text;
  if (Field("Timer 3") != 0 && C("t3_mode").enabled) {
    static const char* const modes[] = {"   setup_timer_3(T3_DISABLED", "   setup_timer_3(T3_INTERNAL",
                                        "   setup_timer_3(T3_EXTERNAL", "   setup_timer_3(T3_EXTERNAL_SYNC"};
    std::string line = modes[std::clamp(C("t3_mode").index, 0, 3)];
    const int res = C("t3_res").index;
    // The divider is added even when the timer is disabled, as long as one is selected. Indexes
    // above 3 count as 3, so it does not exceed 8.
    line += res >= 0 ? "|T3_DIV_BY_" + std::to_string(1 << std::min(res, 3)) + ");" : ");";
    AddLine(text, line);
  }
  if (Field("Timer 4") != 0) {
    static const char* const div[] = {"T4_DIV_BY_1", "T4_DIV_BY_4", "T4_DIV_BY_16"};
    if (C("t4enabled").index != 0)
      AddLine(text, std::string("   setup_timer_4(") + div[std::clamp(C("t4_res").index, 0, 2)] + "," +
                        std::to_string(C("t4p").number) + "," + std::to_string(C("t4i").number) + ");");
    else
      AddLine(text, "   setup_timer_4(T4_DISABLED,0,1);");
  }
  return text;
}

// Works in two steps whose order matters: the port choice can set adcclock back to its first item,
// and the setup_adc line reads it afterwards. That change to the model is why this generator is
// not const, and it stays after the text is returned.
std::string WizardModel::GenAdc(int phase) {
  if (phase != kPhaseMain || Field("ADC Channels") == 0) return {};
  std::string text;
  auto id_of = [](const std::vector<std::string>& ids, int index) {
    return index >= 0 && index < static_cast<int>(ids.size()) ? ids[index] : std::string();
  };
  if (adc_checkbox_count_ > 0) {
    std::string line = "   setup_adc_ports(";
    bool any = false;
    for (int n = 1; n <= adc_checkbox_count_; ++n) {
      if (C("CheckBox" + std::to_string(n)).index == 0) continue;
      // The boxes are numbered from 1 and the identifiers from 0, so CheckBox1 takes
      // adc_port_ids_[0].
      line += id_of(adc_port_ids_, n - 1) + "|";
      any = true;
    }
    if (!any) {
      line += "NO_ANALOGS|";
      // Without an analog pin the converter clock goes back to the first choice, so the setup_adc
      // line below does not keep an earlier one.
      C("adcclock").index = 0;
    }
    if (!adc_range_ids_.empty()) line += id_of(adc_range_ids_, C("adcrange").index) + "|";
    // The parts were added with a bar behind them, so the last one has to go before the call is
    // closed.
    if (line.back() == '|') line.pop_back();
    // Reached when nothing but the bracket remains, as when a single checked box has an empty
    // identifier and no range follows. The 0 keeps the call from having an empty argument.
    if (line.back() == '(') {
      line += "0";
      C("adcclock").index = 0;
    }
    AddLine(text, line + ");");
  } else if (!adc_port_ids_.empty()) {
    const std::string port = id_of(adc_port_ids_, C("adc_pinsrb").index);
    std::string line = "   setup_adc_ports(" + port;
    // The match is on a part of the name, so any identifier containing NO_ANA resets the clock.
    if (port.find("NO_ANA") != std::string::npos) C("adcclock").index = 0;
    if (C("adcrange").visible && !adc_range_ids_.empty()) line += "|" + id_of(adc_range_ids_, C("adcrange").index);
    AddLine(text, line + ");");
  }
  if (!adc_clock_ids_.empty()) {
    std::string line = "   setup_adc(" + id_of(adc_clock_ids_, C("adcclock").index);
    if (C("adctad").visible && !adc_tad_ids_.empty()) line += "|" + id_of(adc_tad_ids_, C("adctad").index);
    const std::pair<const char*, const std::vector<std::string>*> extras[] = {
        {"adcmode", &adc_mode_ids_}, {"adctrigger", &adc_trigger_ids_}, {"adcinterrupt", &adc_interrupt_ids_}};
    // A choice counts when its control is shown and has a selection, so values left in hidden
    // controls do not reach the program.
    for (const auto& [name, ids] : extras)
      if (C(name).visible && C(name).index >= 0) line += "|" + id_of(*ids, C(name).index);
    AddLine(text, line + ");");
  }
  return text;
}

std::string WizardModel::GenComparator(int phase) const {
  if (phase != kPhaseMain) return {};
  std::string text;
  // The CCP texts are ready-made and come first, also for a part without a comparator.
  for (const std::string& ccp : ccp_texts_) text += ccp;
  const int type = Field("Comparator");
  if (type != 0) {
    const std::vector<std::string>& names = ComparatorModeNames(type);
    // This type has no choice of mode, so the comparator is switched off whatever comparator_mode_
    // holds.
    if (type == 5) {
      AddLine(text, "   setup_comparator(FALSE);");
    } else if (names.empty()) {
      text += Unsupported("setup_comparator() for this comparator");
    } else {
      // The mode is limited to 0 to 9, so a list of names that is not empty has to hold ten.
      std::string line = "   setup_comparator(" + names[std::clamp(comparator_mode_, 0, 9)];
      // The extra flags depend on the type: 10 takes wake-up and inversion, 11 to 13 also the two
      // timer 1 options. For wake-up and the timer source it is the second item, index 1, that
      // adds the flag.
      if (type >= 10 && type <= 13) {
        if (C("comp_wakeup").index == 1) line += "|COMP_DISABLE_WAKEUP";
        if (C("comp_invert").index != 0) line += "|COMP_INVERT";
      }
      if (type >= 11 && type <= 13) {
        if (C("comp_t1sync").index != 0) line += "|COMP_T1_SYNC";
        if (C("comp_t1source").index == 1) line += "|COMP_T1_GATE";
      }
      AddLine(text, line + ");");
    }
  }
  const int v = Field("Voltage Ref");
  if (v != 0) {
    const int i = std::clamp(C("vref").index, 0, 32);
    if (v >= 7) {
      text += Unsupported("setup_vref() for this reference");
    } else {
      std::string line = "   setup_vref(";
      if (v == 4) line += i == 0 ? "FALSE" : i <= 16 ? "VREF_ENABLE_LOW" : "VREF_ENABLE_HIGH";
      else line += i == 0 ? "FALSE" : i <= 16 ? "VREF_LOW|" + std::to_string(i - 1) : "VREF_HIGH|" + std::to_string(i - 17);
      if (v == 4) {
        if (C("vref_a2").index != 0) line += "|VREF_A2";
        if (C("vref_a3").index != 0) line += "|VREF_A3";
      } else if (v == 6) {
        // The two boxes are shared by the reference types, so vref_a2 stands for VREF_F5 here and
        // vref_a3 for VREF_COMP. A new type needs its own branch if its outputs differ.
        if (C("vref_a2").index != 0) line += "|VREF_F5";
        if (C("vref_a3").index != 0) line += "|VREF_COMP";
      } else if (v != 1) {
        if (C("vref_a2").index != 0) line += "|VREF_A2";
      }
      AddLine(text, line + ");");
    }
  }
  return text;
}

// The names and the checks are parallel lists and must have the same length and order. A checked
// entry gives an empty handler ahead of main() and its enable call inside it.
std::string WizardModel::GenInterrupts(int phase) const {
  std::string text;
  if (phase == kPhaseBeforeMain) {
    for (size_t i = 0; i < interrupt_names_.size(); ++i) {
      if (!interrupt_checks_[i]) continue;
      const std::string& n = interrupt_names_[i];
      AddLine(text, "#int_" + n);
      // A handler returns nothing: without "void" it would be a function that should return a
      // value and does not.
      if (SameLineBraces()) {
        AddLine(text, "void " + n + "_isr() {");
      } else {
        AddLine(text, "void " + n + "_isr() ");
        AddLine(text, "{");
      }
      AddLine(text, "");
      AddLine(text, "}");
      AddLine(text, "");
    }
  } else if (phase == kPhaseMain) {
    bool any = false;
    for (size_t i = 0; i < interrupt_names_.size(); ++i) {
      if (!interrupt_checks_[i]) continue;
      // The handler uses the name as it is listed and the constant its capital form: "timer1"
      // gives #int_timer1 and INT_TIMER1.
      AddLine(text, "   enable_interrupts(INT_" + Upper(interrupt_names_[i]) + ");");
      any = true;
    }
    // The global enable follows the single ones, so no chosen source is left to be enabled after
    // it, and it is omitted when nothing is checked.
    if (any) AddLine(text, "   enable_interrupts(GLOBAL);");
  }
  return text;
}

// Includes and calls follow the order of the driver table, not the order in which the user checked
// them. The list of checks must be as long as the table.
std::string WizardModel::GenDrivers(int phase) const {
  std::string text;
  for (size_t d = 0; d < drivers_.size(); ++d) {
    if (!driver_checks_[d]) continue;
    if (phase == kPhaseBeforeMain) AddLine(text, "#include <" + drivers_[d].include + ">");
    if (phase == kPhaseMain) AddLine(text, "   " + drivers_[d].call);
  }
  return text;
}

std::string WizardModel::GenLowVoltDetect(int phase) const {
  if (phase != kPhaseMain) return {};
  static const char* const levels[] = {"LVD_LVDIN", "LVD_45", "LVD_42", "LVD_40", "LVD_38", "LVD_36", "LVD_35", "LVD_33",
                                       "LVD_30",    "LVD_28", "LVD_27", "LVD_25", "LVD_23", "LVD_21", "LVD_19"};
  const int detect = Field("Voltage Detect");
  std::string text;
  // The two detector types have their own controls but share the level names, where index 1 is
  // LVD_45. This one adds the trigger direction. A switched-off detector gets a FALSE call, while
  // a disabled control writes nothing.
  if (detect == 2 && C("hlvd_enabled").enabled) {
    text = "   setup_low_volt_detect(";
    if (C("hlvd_enabled").index != 0)
      text += std::string(levels[std::clamp(C("hlvd_volt").index, 0, 14)]) +
              (C("hlvd_trp").index == 0 ? "|LVD_TRIGGER_ABOVE);" : "|LVD_TRIGGER_BELOW);");
    else
      text += "FALSE);";
    text += "\r\n";
  } else if (detect == 1 && C("lvd_enabled").enabled) {
    text = "   setup_low_volt_detect(";
    text += C("lvd_enabled").index != 0 ? std::string(levels[std::clamp(C("lvd_volt").index, 0, 14)]) + ");" : "FALSE);";
    text += "\r\n";
  }
  return text;
}

std::string WizardModel::GenOscillator(int phase) const {
  const int f = Field("OSCCON format");
  if (phase != kPhaseMain || f == 0) return {};
  static const char* const freqs[] = {"OSC_8MHZ", "OSC_4MHZ", "OSC_2MHZ", "OSC_1MHZ",
                                      "OSC_500KHZ", "OSC_250KHZ", "OSC_125KHZ", "OSC_31KHZ"};
  static const char* const clocks[] = {"|OSC_TIMER1", "|OSC_INTRC", "|OSC_NORMAL"};
  const std::string freq = freqs[std::clamp(C("osc_mode").index, 0, 7)];
  const std::string clock = clocks[std::clamp(C("osc_clock2").index, 0, 2)];
  std::string call = "   setup_oscillator(";
  // Returns before the format is looked at, so a part whose format has no case below still gets
  // the call that switches the oscillator setup off.
  if (C("osc_enable").index == 0) return call + "False);\r\n";
  switch (f) {
    case 1: call += C("osc_clock1").index == 0 ? "OSC_TIMER1);" : "OSC_NORMAL);"; break;
    case 2: call += freq + ");"; break;
    case 3: {
      static const char* const t[] = {"OSC_TIMER1);", "OSC_PLL);", "OSC_NORMAL);"};
      call += t[std::clamp(C("osc_clock2").index, 0, 2)];
      break;
    }
    case 4: call += freq + clock + ");"; break;
    case 5: call += freq + clock + (C("osc_idle").index != 0 ? "|OSC_IDLE_MODE);" : ");"); break;
    case 7:
      // For example, the first frequency with the second clock, no idle mode, osc_lfss at 0 and
      // the PLL on gives OSC_8MHZ|OSC_INTRC|OSC_31250|OSC_PLL_ON. The PLL state is written either
      // way, and it closes the call.
      call += freq + clock + (C("osc_idle").index != 0 ? "|OSC_IDLE_MODE" : "") +
              (C("osc_lfss").index == 0 ? "|OSC_31250" : "") + (C("osc_pll").index != 0 ? "|OSC_PLL_ON);" : "|OSC_PLL_OFF);");
      break;
    case 8: {
      const int m = std::clamp(C("osc_mode2").index, 0, 9);
      // One list holds frequencies and sources: 0 to 7 index the frequency names, 8 is OSC_INTRC
      // and 9 is OSC_NORMAL. The order of the tests keeps the index within the eight names.
      call += m < 8 ? std::string(freqs[m]) + ");" : m == 8 ? "OSC_INTRC);" : "OSC_NORMAL);";
      break;
    }
    case 9: {
      // The shown four-way group picks the text of its own caption.
      static const char* const t[] = {"OSC_TIMER1);", "OSC_INTRC);", "OSC_NORMAL);", "OSC_IDLE_ON_SLEEP);"};
      call += t[std::clamp(C("osc_clock3").index, 0, 3)];
      break;
    }
    // Returns a finished comment line in place of the call begun above, which is dropped.
    default: return Unsupported("setup_oscillator() for this oscillator");
  }
  return call + "\r\n";
}

std::string WizardModel::GenHeaderFiles(int phase) const {
  if (phase != kPhaseBeforeMain) return {};
  std::string text;
  for (const std::string& header : HeaderFileNames())
    if (C("hdr_" + header).index != 0) AddLine(text, "  #include <" + header + ">");
  if (C("np_zeroram").index != 0) AddLine(text, "  #ZERO_RAM");
  return text;
}

std::string WizardModel::Generate(int phase) {
  // The order of the terms is the order of the text. Ahead of main() the driver includes come
  // before the standard headers and the handlers; inside it the driver calls come before the
  // interrupts are enabled.
  return GenGeneral(phase) + GenPinDefines(phase) + GenAdc(phase) + GenI2cPsp(phase) + GenSpi(phase) +
         GenTimers(phase) + GenTimers34(phase) + GenComparator(phase) + GenDrivers(phase) + GenHeaderFiles(phase) +
         GenInterrupts(phase) + GenLowVoltDetect(phase) + GenOscillator(phase);
}

// Takes the text of all three phases together with the drivers' pin names, so a label is tested
// against everything the generators write. Generating can also report an unreadable fuses.txt and
// reset adcclock.
std::optional<PinLabelFault> WizardModel::CheckPinLabels() {
  return pins_.LabelFault(Generate(kPhaseHeader) + Generate(kPhaseBeforeMain) + Generate(kPhaseMain), DriverPinNames());
}

// Shows what one page adds, phase by phase, and leaves out the caption of a phase without text.
// The loop relies on the phases being numbered 1 to 3. Previewing the Analog page can change
// adcclock, since it runs the same GenAdc as the real output.
std::string WizardModel::PreviewText(WizardPage page) {
  static const char* const captions[] = {"Inserted into .h file:", "Inserted into .c file before main():",
                                         "Inserted into .c file in main():"};
  std::string text;
  for (int phase = 1; phase <= 3; ++phase) {
    std::string part;
    switch (page) {
      case kPageGeneral: part = GenGeneral(phase); break;
      case kPageCommunications: part = GenI2cPsp(phase); break;
      case kPageTimers: part = GenTimers(phase); break;
      case kPageJxhTimers: part = GenTimers34(phase); break;
      case kPageAnalog: part = GenAdc(phase); break;
      case kPageOther: part = GenComparator(phase); break;
      case kPageInterrupts: part = GenInterrupts(phase); break;
      case kPageDrivers: part = GenDrivers(phase); break;
      case kPageIoPins: part = GenPinDefines(phase); break;
      case kPageSpiLcd: part = GenSpi(phase); break;
      case kPageVoltage: part = GenLowVoltDetect(phase); break;
      case kPageOscillator: part = GenOscillator(phase); break;
      case kPageHeaders: part = GenHeaderFiles(phase); break;
      default: break;
    }
    if (!part.empty()) text += std::string("\r\n") + captions[phase - 1] + "\r\n\r\n" + part;
  }
  return text;
}

}  // namespace jx::jxw
