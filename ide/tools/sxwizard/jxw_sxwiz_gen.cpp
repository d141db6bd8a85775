/*
 * Turns the SX wizard's settings into C source and header text. Each generator takes the wizard
 * state read-only together with a phase, and returns its finished lines for that phase or an empty
 * string. The header text joins the header phase of the generators; the C file text places the
 * before-main phase ahead of main() and the in-main phase inside its body. The preview calls the
 * same generators one page at a time, so a change to a generator shows up both there and in the
 * files.
 */
#include "ide/tools/sxwizard/jxw_sxwiz_gen.h"

#include <cmath>
#include <filesystem>

namespace jx::jxw {

namespace {

constexpr const char* kEol = "\r\n";

std::string Line(const std::string& text) { return text + kEol; }

// Strips blanks and tabs at both ends. The early return covers empty or all-blank text, where
// substr would throw on a start of npos.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

using Generator = std::string (*)(const SxWizard&, int);
// The order the files take the generators in.
constexpr Generator kGenerators[] = {SxGenGeneral, SxGenPinDefines, SxGenAnalog, SxGenComm,
                                     SxGenRtcc,    SxGenTimers,     SxGenDrivers, SxGenInterrupts};

// Joins one phase of the generators in table order, so reordering kGenerators reorders the
// generated text. In the header this puts the #use delay and #fuses lines ahead of the pin defines
// and the #use rs232 line.
std::string AllPhase(const SxWizard& w, int phase) {
  std::string s;
  for (Generator g : kGenerators) s += g(w, phase);
  return s;
}

// Builds the first argument of setup_timer_N: one base mode, then a flag for each ticked
// interrupt. A mode other than kTimer and kPwm counts as capture/compare, so a rising edge with
// the capture interrupt gives "tCC|CAPT_L2H|CAPT_INT".
std::string TimerMode(const SxTimerBox& box, bool overflow, bool capture, bool compare) {
  std::string mode;
  switch (box.mode) {
    case SxTimerBox::kTimer:
      mode = box.external ? std::string("tEXT") + (box.rising ? "|EXT_L2H" : "|ext_H2L") : "tSW";
      break;
    case SxTimerBox::kPwm: mode = "tPWM"; break;
    default: mode = std::string("tCC") + (box.rising ? "|CAPT_L2H" : "|CAPT_H2L"); break;
  }
  if (overflow) mode += "|OVFL_INT";
  if (capture) mode += "|CAPT_INT";
  if (compare) mode += "|COMP_INT";
  return mode;
}

// For timer 1 in PWM mode with a Factor() of 4 and compare values 10 and 20, this gives
// "setup_timer_1(tPWM,DIV_BY_4,10,20);".
std::string SetupTimer(int timer, const SxTimerBox& box, bool overflow, bool capture, bool compare) {
  return Line("   setup_timer_" + std::to_string(timer) + "(" + TimerMode(box, overflow, capture, compare) +
              ",DIV_BY_" + std::to_string(box.Factor()) + "," + std::to_string(box.compare1) + "," +
              std::to_string(box.compare2) + ");");
}

}  // namespace

std::string SxGenGeneral(const SxWizard& w, int phase) {
  if (phase != kSxPhaseHeader) return {};
  std::string s;
  if (w.enable16) s += Line("#device *=5");
  s += Line("#use delay(clock=" + std::to_string(w.clock) + (w.delaywdt ? ",RESTART_WDT)" : ")"));
  std::string osc;
  // An index outside the list leaves osc empty, and the #fuses line then drops both the name and
  // its comma.
  if (w.osc >= 0 && w.osc < static_cast<int>(w.osc_items.size())) {
    const std::string& item = w.osc_items[static_cast<size_t>(w.osc)];
    // Keeps the item only up to its first blank; an item without one is taken whole.
    osc = item.substr(0, item.find(' '));
  }
  s += Line("#fuses " + (osc.empty() ? std::string() : osc + ",") + (w.wdt == 0 ? "NOWDT" : "WDT"));
  return s;
}

std::string SxGenComm(const SxWizard& w, int phase) {
  if (phase != kSxPhaseHeader) return {};
  std::string s;
  if (w.rs232) {
    // Only the first character of the parity item is written, and an index out of range falls back
    // to item 0.
    const char parity = kSxParityItems[w.parity >= 0 && w.parity < 3 ? w.parity : 0][0];
    s += Line("#use rs232(baud=" + std::to_string(w.baud) + ",parity=" + parity +
              ",xmit=" + w.Pins().GetPinIdentifier(w.xmit) + ",rcv=" + w.Pins().GetPinIdentifier(w.rcv) + ")");
  }
  if (w.i2c)
    s += Line("#use i2c(master,sda=" + w.Pins().GetPinIdentifier(w.sda) + ",scl=" + w.Pins().GetPinIdentifier(w.scl) +
              ")");
  return s;
}

std::string SxGenPinDefines(const SxWizard& w, int phase) {
  const auto& pins = w.Pins().Pins();
  std::string s;
  if (phase == kSxPhaseHeader) {
    for (const SxPin& pin : pins) {
      size_t start = 0;
      // The "<=" lets the last element through: for "LED,KEY" start goes 0, 4, 8 and the loop ends
      // past size 7. An empty ident makes one pass and is skipped as an empty element.
      while (start <= pin.ident.size()) {
        size_t comma = pin.ident.find(',', start);
        if (comma == std::string::npos) comma = pin.ident.size();
        const std::string element = Trim(pin.ident.substr(start, comma - start));
        start = comma + 1;
        if (element.empty() || element[0] == '(') continue;
        // Six-character names of the form PIN_B3 get no #define.
        if (element.size() == 6 && element.compare(0, 4, "PIN_") == 0) continue;
        s += Line("#define " + element + "   " + std::to_string(SxPinNumber(pin.name)));
      }
    }
    return s;
  }
  if (phase == kSxPhaseBeforeMain) {
    // Writes at most one directive per port. A single input/output pin puts the whole port on
    // standard_io, even when its other pins have a fixed direction; a port with no pin in use gets
    // no line.
    for (char port = 'A'; port <= 'E'; ++port) {
      bool used = false, both = false;
      for (const SxPin& pin : pins) {
        if (pin.name[0] != port) continue;
        if (pin.direction != kSxNotUsed) used = true;
        if (pin.direction == kSxInputOutput) both = true;
      }
      if (both) s += Line(std::string("#use standard_io(") + port + ")");
      else if (used) s += Line(std::string("#use fast_io(") + port + ")");
    }
    return s;
  }
  if (phase == kSxPhaseInMain) {
    for (char port = 'A'; port <= 'E'; ++port) {
      // A port counts as present when its bit 0 pin exists.
      if (!w.Pins().Find(std::string(1, port) + "0")) continue;
      std::string line = std::string("   set_mode_") + port + "(";
      // The arguments run from bit 7 down to bit 0, and a bit without a pin still writes "0" to
      // hold its position.
      for (int bit = 7; bit >= 0; --bit) {
        const SxPin* pin = w.Pins().Find(std::string(1, port) + static_cast<char>('0' + bit));
        std::string entry;
        if (!pin) {
          entry = "0";
        } else {
          switch (pin->direction) {
            case kSxTtlInput:
            case kSxInputOutput: entry = "mTTLIN"; break;
            case kSxCmosInput: entry = "mCMOSIN"; break;
            case kSxStInput: entry = "mSTIN"; break;
            case kSxOutput: entry = "mOUTPUT"; break;
            default: break;
          }
          // Depends on the order of the direction constants: renumbering them around
          // kSxInputOutput changes which pins can get a pull-up.
          if (pin->direction < kSxInputOutput && pin->pullup) entry += "|mPULLUP";
        }
        line += entry + (bit > 0 ? "," : "");
      }
      s += Line(line + ");");
    }
  }
  return s;
}

std::string SxGenRtcc(const SxWizard& w, int phase) {
  if (phase != kSxPhaseInMain) return {};
  static constexpr const char* kWdtPeriods[9] = {"",          "",          "WDT_36MS",   "WDT_72MS",  "WDT_144MS",
                                                 "WDT_288MS", "WDT_576MS", "WDT_1152MS", "WDT_2304MS"};
  std::string s = w.rtcc_external ? "   setup_counters(RTCC_EXT_L_TO_H" : "   setup_counters(RTCC_INTERNAL";
  if (w.ints.rtcc) s += "|INT_RTCC";
  s += ",";
  if (!w.WdtOwnsPrescaler()) {
    // The divisor is a power of two: resolution 1 gives RTCC_DIV_2, 3 gives RTCC_DIV_8 and 8 gives
    // RTCC_DIV_256.
    if (w.resolution > 0 && w.resolution <= 8) s += "RTCC_DIV_" + std::to_string(1 << w.resolution);
  } else {
    // Values above 8 use the last entry, WDT_2304MS.
    s += kWdtPeriods[w.wdt < 9 ? w.wdt : 8];
  }
  return Line(s + ");");
}

std::string SxGenTimers(const SxWizard& w, int phase) {
  if (phase != kSxPhaseInMain) return {};
  std::string s;
  if (w.Device().timers != 0) {
    const SxInterruptChoices& i = w.ints;
    s += SetupTimer(1, w.timer1, i.t1_overflow, i.t1_capture, i.t1_compare);
    s += SetupTimer(2, w.timer2, i.t2_overflow, i.t2_capture, i.t2_compare);
  }
  static constexpr const char* kComparator[3] = {"   read_comp(COMP_DISABLE);", "   read_comp(COMP_ENABLE);",
                                                 "   read_comp(COMP_ENABLE|CMP_RB0);"};
  // Written even for a device without timers; a choice out of range disables the comparator.
  s += Line(kComparator[w.comparator >= 0 && w.comparator < 3 ? w.comparator : 0]);
  return s;
}

// Writes empty handler bodies before main(), and in main() the port B wake-up setup if at least
// one port B input is ticked.
std::string SxGenInterrupts(const SxWizard& w, int phase) {
  const SxInterruptChoices& i = w.ints;
  bool any_b = false;
  for (bool b : i.port_b) any_b = any_b || b;
  if (phase == kSxPhaseBeforeMain) {
    std::vector<std::string> names;
    // One shared "rb" handler replaces the separate rb0 to rb7 handlers.
    if (i.single_isr) names.push_back("rb");
    else
      for (int b = 0; b < 8; ++b)
        if (i.port_b[static_cast<size_t>(b)]) names.push_back("rb" + std::to_string(b));
    const std::pair<bool, const char*> timers[] = {{i.rtcc, "rtcc"},          {i.t1_overflow, "timer1"},
                                                   {i.t1_compare, "t1_comp"}, {i.t1_capture, "t1_capt"},
                                                   {i.t2_overflow, "timer2"}, {i.t2_compare, "t2_comp"},
                                                   {i.t2_capture, "t2_capt"}};
    for (auto [ticked, name] : timers)
      if (ticked) names.push_back(name);
    std::string s;
    for (const std::string& name : names)
      s += Line("") + Line("#int_" + name) + Line("void " + name + "_isr() {") + Line("") + Line("}") + Line("");
    return s;
  }
  if (phase == kSxPhaseInMain && any_b) {
    std::string s = "   setup_miwu(";
    // Bit 7 comes first, so ticking only input 7 on a falling edge gives miwuH2L followed by seven
    // miwuOFF.
    for (int b = 7; b >= 0; --b) {
      const size_t k = static_cast<size_t>(b);
      s += !i.port_b[k] ? "miwuOFF" : i.falling[k] ? "miwuH2L" : "miwuL2H";
      if (b > 0) s += ",";
    }
    return Line(s + ");");
  }
  return {};
}

std::string SxGenDrivers(const SxWizard&, int) { return {}; }
std::string SxGenAnalog(const SxWizard&, int) { return {}; }

// Keeps the directory and cuts the name at its first dot, so "src/prog.v2.c" becomes "src/prog.h".
std::string SxHeaderFileName(const std::string& c_file) {
  const std::filesystem::path path(c_file);
  std::string name = path.filename().string();
  name = name.substr(0, name.find('.')) + ".h";
  return (path.parent_path() / name).string();
}

std::string SxCFileText(const SxWizard& w, const std::string& header_name) {
  std::string s = Line("#include \"" + header_name + "\"");
  s += AllPhase(w, kSxPhaseBeforeMain);
  s += Line("") + Line("");
  s += Line("void main() {");
  s += Line("");
  s += AllPhase(w, kSxPhaseInMain);
  s += Line("");
  s += Line("}");
  return s;
}

std::string SxHFileText(const SxWizard& w) {
  return Line("#include <" + w.device + ".h>") + AllPhase(w, kSxPhaseHeader) + Line("");
}

// The page number indexes kPageGenerators, whose order differs from kGenerators. A phase without
// text gets no caption, and a page outside 0 to 6 gives an empty string.
std::string SxPreviewText(const SxWizard& w, int page) {
  static constexpr Generator kPageGenerators[7] = {SxGenGeneral,    SxGenComm,    SxGenRtcc,      SxGenTimers,
                                                   SxGenInterrupts, SxGenDrivers, SxGenPinDefines};
  if (page < 0 || page >= 7) return {};
  static constexpr const char* kCaptions[3] = {"Inserted into .h file:", "Inserted into .c file before main():",
                                               "Inserted into .c file in main():"};
  std::string s;
  // The phase also picks the caption, so the kSxPhase constants must stay 1 to 3 in the order
  // header, before main, in main.
  for (int phase = 1; phase <= 3; ++phase) {
    const std::string text = kPageGenerators[page](w, phase);
    if (!text.empty()) s += std::string(kEol) + kCaptions[phase - 1] + kEol + kEol + text;
  }
  return s;
}

}  // namespace jx::jxw
