// The SX project wizard's logic without a toolkit: the controls of its seven pages as plain
// values, the part read from the device database, the pin table, and the page handlers that
// compute times, PWM values and pin claims. The form binds these values to its widgets and runs
// the handlers when the user changes something.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ide/tools/sxwizard/jxw_sxwiz_pins.h"

namespace jx::jxw {

// The notebook's pages in tab order.
enum SxPage : int { kSxGeneral = 0, kSxCommunications, kSxTimers, kSxOther, kSxInterrupts, kSxDrivers, kSxIoPins };
inline constexpr const char* kSxPageCaptions[7] = {"General",    "Communications", "Timers", "Other",
                                                   "Interrupts", "Drivers",        "I/O Pins"};

// The WDT choices of the Timers page; "Not used" and "18 ms" leave the prescaler to the RTCC.
inline constexpr const char* kSxWdtCaptions[9] = {"Not used", "18 ms",   "36 ms",   "72 ms",  "144 ms",
                                                  "288 ms",   "576 ms",  "1152 ms", "2304 ms"};
inline constexpr const char* kSxPrescaleItems[8] = {"None", "/ 2", "/ 4", "/ 8", "/ 16", "/ 32", "/ 64", "/ 128"};
inline constexpr const char* kSxParityItems[3] = {"None", "Even", "Odd"};

// Byte 541 of an SX record: its two multi-function timers exist when not 0, and their
// interrupts when 255.
inline constexpr uint8_t kSxTimerInterrupts = 255;

// The Timer 1 or Timer 2 box of the Other page.
struct SxTimerBox {
  enum Mode : int { kTimer = 0, kPwm = 1, kCaptComp = 2 };
  int mode = kTimer;
  int prescale = 0;  // list item 0-7 (factor 2^item), -1 when none is chosen
  bool external = false;
  long compare1 = 0;
  long compare2 = 0;
  bool rising = true;
  long goal_frequency = 1000000;
  long duty = 50;

  // What the box shows.
  bool visible = false;
  bool compare_shown = false;
  bool goal_shown = false;
  bool source_shown = true;
  bool prescale_shown = true;
  bool external_shown = true;
  bool edge_shown = true;
  std::array<std::string, 3> labels;

  // The prescaler factor 1, 2, 4, ..., 128.
  long Factor() const { return 1L << (prescale < 0 ? 0 : prescale); }
};

struct SxInterruptChoices {
  bool single_isr = false;  // "One ISR for any of the following:"
  std::array<bool, 8> port_b{};
  std::array<bool, 8> falling{};
  bool rtcc = false;
  bool t1_overflow = false, t1_capture = false, t1_compare = false;
  bool t2_overflow = false, t2_capture = false, t2_compare = false;
  // The six timer boxes are enabled only on parts whose timers interrupt.
  bool timer_boxes_enabled = true;
};

// The part the wizard works for.
struct SxDevice {
  bool found = false;
  std::string name;
  std::array<uint8_t, 7> port_masks{};  // A to G, bit n = pin n
  uint8_t timers = 0;                   // byte 541
  std::vector<std::string> oscillators;  // the part's oscillator fuse keywords, in slot order
};

class SxWizard {
 public:
  // DEVICES_FILE: the device database (`<utils>devices.dat`).
  explicit SxWizard(std::string devices_file);

  // The SX parts of the database, sorted: the choices of "Device:".
  std::vector<std::string> DeviceNames() const;

  // `update_general_page` (also `NP_DEVICEChange`): reads the part named in `device`; when it is
  // found, rebuilds the oscillator list, the pin table and the Communications page's pin lists.
  void UpdateGeneralPage();
  // `oscClick`: an internal oscillator sets the clock to its frequency.
  void OscClick();
  // `update_timers_page`: the RTCC frequency, resolutions and overflow time.
  void UpdateTimersPage();
  // `update_other_page`: the timer boxes and the comparator labels.
  void UpdateOtherPage();
  // `t1boxClick` (TIMER 1) and `t2boxClick` (TIMER 2).
  void TimerBoxClick(int timer);
  // `SpinButton1UpClick`, `SpinButton1DownClick`: the comparator mode.
  void SpinUp();
  void SpinDown();
  // `update_interrupts_page`.
  void UpdateInterruptsPage();
  // `update_iopins_page`: the pin table rebuilt and the wizard's claims applied.
  void UpdateIoPinsPage();
  // `NotebookPageChanged`: the update handler of PAGE.
  void PageChanged(int page);

  // "Use RS-232" and "Use I2C" enable their controls (`update_communications_page`).
  bool Rs232ControlsEnabled() const { return rs232; }
  bool I2cControlsEnabled() const { return i2c; }
  // A watchdog period above 18 ms takes the prescaler from the RTCC.
  bool WdtOwnsPrescaler() const { return wdt >= 2; }

  const SxDevice& Device() const { return device_; }
  SxPinTable& Pins() { return pins_; }
  const SxPinTable& Pins() const { return pins_; }
  SxTimerBox& Timer(int timer) { return timer == 2 ? timer2 : timer1; }
  const SxTimerBox& Timer(int timer) const { return timer == 2 ? timer2 : timer1; }

  // General page.
  std::string device;     // `NP_DEVICE`
  std::string main_name;  // `MAIN_NAME`
  long clock = 20000000;  // `np_clock`
  std::vector<std::string> osc_items;
  int osc = -1;
  bool enable16 = false;
  bool delaywdt = false;
  // Communications page.
  bool rs232 = true;
  long baud = 9600;
  int parity = 0;
  std::vector<std::string> pin_list;  // the pin names, ascending
  std::string xmit, rcv;
  bool i2c = false;
  std::string sda, scl;
  // Timers page.
  int wdt = 0;
  bool rtcc_external = false;
  long frequency0 = 0;
  bool frequency0_enabled = false;
  int resolution = 1;  // res1 = 0 ... res256 = 8
  std::array<bool, 9> resolution_enabled{};
  std::array<std::string, 9> resolution_captions;
  std::string overflow0;
  // Other page.
  int comparator = 0;
  std::string c1x = "B1", c1y = "B2", c1z = "off";
  SxTimerBox timer1, timer2;
  // Interrupts page.
  SxInterruptChoices ints;

 private:
  bool LoadDevice();
  void RebuildPins();
  void TimerBox(SxTimerBox& box, int timer);

  std::string devices_file_;
  SxDevice device_;
  SxPinTable pins_;
  bool busy_ = false;
};

// The caption of an oscillator keyword in the list ("HS - 4-20 mhz clock"); empty for a name
// that is not an oscillator.
std::string SxOscillatorCaption(const std::string& name);
// The clock of an internal oscillator item ("INT4MHZ - ..." gives 4000000); 0 for others.
long SxInternalClock(const std::string& item);

}  // namespace jx::jxw
