/*
 * Turns the wizard's plain control values into times, PWM settings, label texts and pin claims,
 * with one update handler for each page that has something to compute. UpdateGeneralPage reads the
 * chosen part into device_, and the Other, Interrupts and I/O Pins handlers decide from that copy
 * what the part offers, so it has to succeed before they run. The Timers and Other handlers both
 * start from clock, which OscClick may replace. Results land in public members, so a handler must
 * run again after a value it depends on changes.
 */
#include "ide/tools/sxwizard/jxw_sxwiz_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devicedb/jx_devdb.h"
#include "devicedb/jx_devrec.h"
#include "ide/tools/sxwizard/jxw_sxwiz_format.h"

namespace jx::jxw {

namespace {

struct InternalOscillator {
  const char* name;
  const char* text;
  long clock;
};
// The internal oscillators; the part data names the 125 kHz one INT125KHZ, older lists
// INT125MHZ, and both mean the same setting.
constexpr InternalOscillator kInternal[] = {
    {"INT4MHZ", "4 Mhz", 4000000},       {"INT2MHZ", "2 Mhz", 2000000},     {"INT1MHZ", "1 Mhz", 1000000},
    {"INT500KHZ", "500 khz", 500000},    {"INT250KHZ", "250 Khz", 250000},  {"INT125MHZ", "125 Khz", 125000},
    {"INT125KHZ", "125 Khz", 125000},    {"INT62KHZ", "62.5 Khz", 62500},   {"INT31KHZ", "31.25 Khz", 31250},
};

// Halves round away from zero, so 2.5 gives 3 where a plain cast would give 2.
long Round(double v) { return static_cast<long>(std::llround(v)); }

}  // namespace

std::string SxOscillatorCaption(const std::string& name) {
  if (name == "LP") return "LP - <= 200 khz clock";
  if (name == "XT") return "XT - <= 4 mhz clock";
  if (name == "HS") return "HS - 4-20 mhz clock";
  if (name == "RC") return "RC - Resistor/Capacitor <= 4 mhz";
  if (name.size() >= 2 && name.front() == 'I' && name.back() == 'Z') {
    std::string s = name + " - Internal ";
    for (const InternalOscillator& o : kInternal)
      if (name == o.name) s += o.text;
    return s;
  }
  // UpdateGeneralPage relies on the empty caption to drop fuses that are not oscillators.
  return {};
}

long SxInternalClock(const std::string& item) {
  // Cuts "INT4MHZ - Internal 4 Mhz" back to its keyword; an item without a space is taken whole.
  const std::string name = item.substr(0, item.find(' '));
  for (const InternalOscillator& o : kInternal)
    if (name == o.name) return o.clock;
  return 0;
}

SxWizard::SxWizard(std::string devices_file) : devices_file_(std::move(devices_file)) {
  resolution_enabled.fill(true);
  resolution_enabled[0] = false;
}

std::vector<std::string> SxWizard::DeviceNames() const {
  std::vector<std::string> names;
  try {
    DeviceDb db(devices_file_);
    db.ForEachDevice(
        [&](const TDeviceRecord& rec) {
          names.push_back(rec.Name());
          return true;
        },
        FamilyBit(kFamilySx));
  } catch (const DeviceDbError&) {
    // A database error gives an empty list instead of reaching the form as an exception.
    return {};
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool SxWizard::LoadDevice() {
  try {
    DeviceDb db(devices_file_);
    TDeviceRecord rec;
    if (device.empty() || !db.FindDevice(device, rec)) return false;
    // Filled aside and copied to device_ only at the end, so an error halfway leaves the previous
    // part whole.
    SxDevice d;
    d.found = true;
    d.name = rec.Name();
    for (int p = 0; p < 7; ++p) d.port_masks[static_cast<size_t>(p)] = rec.U8(devrec::kPortMaskA + p);
    d.timers = rec.U8(devrec::kTimer1);
    for (int slot = 1; slot <= MaxFuseSlots(rec.Family()); ++slot) {
      const uint16_t index = GetFuseNameIndex(rec, slot);
      if (index == 0) continue;
      const std::string name = db.GetNameTableEntry(index);
      // Repeated names are dropped by a linear search because slot order must survive; it fixes
      // the order of osc_items.
      if (!name.empty() && std::find(d.oscillators.begin(), d.oscillators.end(), name) == d.oscillators.end())
        d.oscillators.push_back(name);
    }
    device_ = d;
    return true;
  } catch (const DeviceDbError&) {
    return false;
  }
}

void SxWizard::RebuildPins() {
  // AddPorts appends, so old rows have to go first; their claims, directions and pull-ups go with
  // them.
  pins_.Clear();
  pins_.AddPorts(device_.port_masks);
}

void SxWizard::UpdateGeneralPage() {
  if (!LoadDevice()) return;
  osc_items.clear();
  for (const std::string& name : device_.oscillators) {
    std::string caption = SxOscillatorCaption(name);
    if (!caption.empty()) osc_items.push_back(caption);
  }
  // Prefers the third caption, which is HS when LP, XT and HS lead the list. Two captions give
  // index 1, and none gives -1, which OscClick ignores.
  osc = osc_items.empty() ? -1 : std::min<int>(2, static_cast<int>(osc_items.size()) - 1);
  RebuildPins();

  pin_list.clear();
  for (const SxPin& p : pins_.Pins()) pin_list.push_back(p.name);
  // The binary searches in choose need ascending names.
  std::sort(pin_list.begin(), pin_list.end());
  // The first choice, else the second, else the pin where the second would stand.
  auto choose = [this](const std::string& first, const std::string& second) -> std::string {
    if (pin_list.empty()) return {};
    if (std::binary_search(pin_list.begin(), pin_list.end(), first)) return first;
    // With A0-A3 and B0-B5 only, a second choice of B6 falls past the end and the last pin, B5, is
    // taken.
    auto at = std::lower_bound(pin_list.begin(), pin_list.end(), second);
    return at == pin_list.end() ? pin_list.back() : *at;
  };
  xmit = choose("C6", "A3");
  rcv = choose("C7", "A2");
  sda = choose("C4", "B6");
  scl = choose("C3", "B7");
  parity = 0;
}

void SxWizard::OscClick() {
  if (osc < 0 || osc >= static_cast<int>(osc_items.size())) return;
  const long internal = SxInternalClock(osc_items[static_cast<size_t>(osc)]);
  if (internal) clock = internal;
}

void SxWizard::UpdateTimersPage() {
  frequency0_enabled = rtcc_external;
  // An internal source overwrites frequency0 on each call: a 20000000 clock gives 5000000. Only an
  // external source keeps the typed value.
  if (!rtcc_external) frequency0 = clock / 4;
  // The prescaler serves either the RTCC or the watchdog. While the watchdog has it, only divisor
  // 1 (resolution 0) is left; when it comes back, resolution becomes 1, not the earlier choice.
  if (!WdtOwnsPrescaler()) {
    resolution_enabled.fill(true);
    resolution_enabled[0] = false;
    if (resolution == 0) resolution = 1;
  } else {
    resolution_enabled.fill(false);
    resolution_enabled[0] = true;
    resolution = 0;
  }
  for (int k = 0; k < 9; ++k) resolution_captions[static_cast<size_t>(k)] = SxFormatDuration(frequency0, 1L << k);
  // The RTCC overflows after 256 counts. For 12500000 Hz and resolution 2: 48828, then 12207
  // overflows a second, and 10000000 / 12207 = 819 tenths of a microsecond, "81.9 us".
  long v = frequency0 / 256 / (1L << resolution);
  // A slow source divides down to 0 here, and the next line divides by v.
  if (v == 0) v = 1;
  overflow0 = SxFormatPeriod(10000000 / v);
}

void SxWizard::UpdateOtherPage() {
  const bool shown = device_.timers != 0;
  // TimerBoxClick ignores a hidden box, so visible must be set before the two calls below.
  timer1.visible = timer2.visible = shown;
  if (shown) {
    TimerBoxClick(1);
    TimerBoxClick(2);
  }
  c1x = "B1";
  c1y = "B2";
  c1z = comparator == 0 ? "off" : comparator == 1 ? "ON" : "B0,ON";
}

void SxWizard::SpinUp() {
  comparator = (comparator + 1) % 3;
  UpdateOtherPage();
}

void SxWizard::SpinDown() {
  // Adding 2 steps back without going negative: 0 becomes 2, 2 becomes 1.
  comparator = (comparator + 2) % 3;
  UpdateOtherPage();
}

void SxWizard::TimerBoxClick(int timer) {
  SxTimerBox& box = Timer(timer);
  // One flag covers both boxes, so a click handler fired by changing a box's values can not start
  // a second computation inside the first.
  if (!box.visible || busy_) return;
  busy_ = true;
  TimerBox(box, timer);
  busy_ = false;
}

void SxWizard::TimerBox(SxTimerBox& box, int timer) {
  // A clock of 0 counts as 1 Hz, which keeps the divisions below defined.
  const double c = clock == 0 ? 1.0 : static_cast<double>(clock);
  const long p = Round(10000000000.0 / c);  // one clock in tenths of a nanosecond
  if (box.prescale < 0) box.prescale = 0;
  const std::string name = timer == 2 ? "timer 2" : "timer 1";
  const std::string output = timer == 2 ? "C2" : "B6";
  // Cleared first because the timer mode fills only two labels and would leave the third from
  // another mode.
  box.labels = {};
  switch (box.mode) {
    case SxTimerBox::kTimer: {
      // Timer mode overwrites both compare values; switching to capture/compare later starts from
      // 65535, while PWM computes its own.
      box.compare1 = box.compare2 = 65535;
      box.compare_shown = box.goal_shown = false;
      box.source_shown = box.external_shown = box.edge_shown = true;
      const long f = box.Factor();
      if (box.external) {
        box.prescale_shown = false;
        box.labels[0] = "Counter mode.";
        box.labels[1] = std::string("Counts ") + (box.rising ? "rising" : "falling") + " edges on " +
                        (timer == 2 ? "C3" : "B7") + ".";
      } else {
        box.edge_shown = false;
        box.prescale_shown = true;
        box.labels[0] = "Timer increments every " + SxFormatPeriodNs(f * p);
        // 65536 counts, divided by 1000 to go from tenths of a nanosecond to tenths of a
        // microsecond. At 4 MHz with factor 4: 4 * 2500 * 65.536 = 655360, "65.5 ms".
        box.labels[1] = "Overflows every " + SxFormatPeriod(Round(static_cast<double>(f * p) * 65.536));
      }
      break;
    }
    case SxTimerBox::kPwm: {
      box.goal_shown = true;
      box.compare_shown = box.source_shown = box.edge_shown = false;
      const double goal = box.goal_frequency <= 0 ? 1.0 : static_cast<double>(box.goal_frequency);
      long n = Round(c / goal);
      int k = 0;
      // Each halving of the period count is matched by doubling the prescaler, until the count
      // fits 16 bits or the factor reaches 128.
      while (n > 65535 && k < 7) {
        n /= 2;
        ++k;
      }
      // Seven halvings may not be enough: 20 MHz at a 1 Hz goal leaves 156250, cut to 65535. The
      // label then shows the frequency reached, not the goal.
      n = std::min(n, 65535L);
      // Replaces the user's prescaler with the smallest one that fits, giving the finest duty
      // steps.
      box.prescale = k;
      const double duty = static_cast<double>(box.duty);
      box.compare1 = Round(duty * static_cast<double>(n) / 100.0);
      box.compare2 = Round((1.0 - duty / 100.0) * static_cast<double>(n));
      const long f = box.Factor();
      const long period = box.compare1 + box.compare2;
      if (period <= 0) {
        // Both compare values round to 0: no waveform the timer can make.
        box.labels[0] = "PWM - the goal frequency is above what the clock allows";
        break;
      }
      char duty_text[32];
      std::snprintf(duty_text, sizeof duty_text, "%.2f", 100.0 * static_cast<double>(box.compare1) /
                                                              static_cast<double>(period));
      box.labels[0] = "PWM - Freq = " + std::to_string(static_cast<long>(c) / Round(static_cast<double>(period * f))) +
                      " Hz,  Duty = " + duty_text + "%";
      box.labels[1] = "High for " + SxFormatPeriodNs(Round(static_cast<double>(box.compare1) * static_cast<double>(p * f))) +
                      ", Low for " + SxFormatPeriodNs(Round(static_cast<double>(box.compare2) * static_cast<double>(p * f)));
      box.labels[2] = "Output on pin " + output + ".";
      break;
    }
    // Takes capture/compare and any unknown mode. The compare values stay as they stand, since
    // here they are input.
    default: {
      box.compare_shown = box.source_shown = box.edge_shown = true;
      box.prescale_shown = box.external_shown = true;
      box.goal_shown = false;
      const long f = box.Factor();
      const std::string pins = timer == 2 ? "C0 or C1 " : "B4 or B5 ";
      box.labels[0] = "When " + pins + (box.rising ? "rises" : "falls") + " " + name + " value is captured.";
      box.labels[1] = "Timer increments every " + SxFormatPeriodNs(f * p) + ", Overflows at " +
                      SxFormatPeriod(Round(static_cast<double>(f * p) * 65.536));
      box.labels[2] = "When " + name + " reaches " +
                      SxFormatPeriodNs(Round(static_cast<double>(box.compare1) * static_cast<double>(p * f))) + " " +
                      output + " is toggled.";
      break;
    }
  }
}

// A part with timers but another byte value shows its timer boxes on the Other page while these
// stay disabled.
void SxWizard::UpdateInterruptsPage() { ints.timer_boxes_enabled = device_.timers == kSxTimerInterrupts; }

void SxWizard::UpdateIoPinsPage() {
  // Starting from fresh rows removes claims of choices since switched off. The claims below need
  // no check that a pin exists, as AssignPinFunction skips missing ones.
  RebuildPins();
  if (rs232) {
    pins_.AssignPinFunction(xmit, "RS232_XMIT", kSxOutput);
    pins_.AssignPinFunction(rcv, "RS232_RCV", kSxTtlInput);
  }
  if (i2c) {
    pins_.AssignPinFunction(sda, "I2C_SDA", kSxTtlInput);
    pins_.AssignPinFunction(scl, "I2C_SCL", kSxTtlInput);
  }
  if (rtcc_external) pins_.AssignPinFunction("A4", "Timer0", kSxTtlInput);
  if (comparator == 1 || comparator == 2) {
    pins_.AssignPinFunction("B1", "COMPARE", kSxTtlInput);
    pins_.AssignPinFunction("B2", "COMPARE", kSxTtlInput);
    if (comparator == 2) pins_.AssignPinFunction("B0", "COMP_OUT", kSxTtlInput);
  }
  // Box modes survive a change of part, so a part without timers must not claim pins from them.
  if (device_.timers != 0) {
    struct Claims {
      const SxTimerBox& box;
      const char *pwm_pin, *pwm, *capt1_pin, *capt1, *capt2_pin, *capt2, *in_pin, *in;
    };
    for (const Claims& c : {Claims{timer1, "B6", "PWM1", "B4", "T1_CAPT1", "B5", "T1_CAPT2", "B7", "T1_IN"},
                            Claims{timer2, "C2", "PWM2", "C0", "T2_CAPT1", "C1", "T2_CAPT2", "C3", "T2_IN"}}) {
      if (c.box.mode == SxTimerBox::kPwm) pins_.AssignPinFunction(c.pwm_pin, c.pwm, kSxTtlInput);
      if (c.box.mode == SxTimerBox::kCaptComp) {
        pins_.AssignPinFunction(c.capt1_pin, c.capt1, kSxTtlInput);
        pins_.AssignPinFunction(c.capt2_pin, c.capt2, kSxTtlInput);
      }
      // Tested apart from the mode: timer 2 in capture mode with an external source claims C0, C1
      // and C3.
      if (c.box.external) pins_.AssignPinFunction(c.in_pin, c.in, kSxTtlInput);
    }
  }
  for (int b = 0; b < 8; ++b)
    if (ints.port_b[static_cast<size_t>(b)]) pins_.AssignPinFunction("B" + std::to_string(b), "EXTINT", kSxTtlInput);
}

// The General page falls to the default too, so returning to it does not reset the oscillator and
// link pins.
void SxWizard::PageChanged(int page) {
  switch (page) {
    case kSxTimers: UpdateTimersPage(); break;
    case kSxOther: UpdateOtherPage(); break;
    case kSxInterrupts: UpdateInterruptsPage(); break;
    case kSxIoPins: UpdateIoPinsPage(); break;
    default: break;  // Communications only enables controls; Drivers has nothing to do.
  }
}

}  // namespace jx::jxw
