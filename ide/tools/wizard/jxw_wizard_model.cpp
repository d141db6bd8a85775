/*
 * Keeps the state behind a multi-page project wizard for microcontrollers: a flat list of named
 * controls, the chosen device's record, pin claims and generated directive text. The constructor
 * builds the controls, Create fills the device and driver lists, and StartRun loads the selected
 * device, so they run in that order. After that, ShowPage recomputes the page about to be seen and
 * Changed reacts to an edit. The Update methods they call read the device through Field, which
 * gives 0 before a device is loaded, and reach the controls by name through C. UpdateIoPinsPage
 * resets the claims in pins_ and makes them again from the controls.
 */
#include "ide/tools/wizard/jxw_wizard_model.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "common/compdriver/jx_compiler_library.h"
#include "common/interrupts/jx_interrupts.h"
#include "common/paths/jx_reading_file.h"
#include "devicedb/jx_devdb.h"
#include "devicedb/jx_devfields.h"
#include "devicedb/jx_devheader.h"
#include "devicedb/jx_family_compiler.h"
#include "ide/tools/wizard/jxw_wizard_tables.h"
#include "ide/tools/wizard/jxw_wizard_text.h"

namespace jx::jxw {

namespace {

using K = ControlKind;

// Bits 0, 1, 3 and 6 give the mask 75. Create hands it to ForEachDevice as the family filter, so
// widening the wizard to another family starts here.
constexpr uint8_t kWizardFamilies = (1 << 0) | (1 << 1) | (1 << 3) | (1 << 6);

// Both ends are included: Numbered("RS232#", 1, 4) gives RS232#1 to RS232#4. A last below first
// gives an empty list.
std::vector<std::string> Numbered(const char* prefix, int first, int last) {
  std::vector<std::string> items;
  for (int i = first; i <= last; ++i) items.push_back(prefix + std::to_string(i));
  return items;
}

// Builds 33 items: Off at index 0, a run at 1 to 16 rising by 5/32 from 1.25, and a run at 17 to
// 32 rising by 5/24 from 0.00. Some texts occur in both runs, such as 1.25 at index 1 and at index
// 23, so a choice has to be identified by its index and not by its text.
std::vector<std::string> VrefItems() {
  std::vector<std::string> items{"Off"};
  for (const char* v : {"1.25", "1.41", "1.56", "1.72", "1.88", "2.03", "2.19", "2.34", "2.50", "2.66", "2.81",
                        "2.97", "3.13", "3.28", "3.44", "3.59", "0.00", "0.21", "0.42", "0.63", "0.83", "1.04",
                        "1.25", "1.46", "1.67", "1.88", "2.08", "2.29", "2.50", "2.71", "2.92", "3.13"})
    items.push_back(v);
  return items;
}

// Shared by lvd_volt and hlvd_volt, so the two choices keep the same index for the same range.
// Index 0 is the external input and 1 to 14 run from the highest range down to the lowest.
std::vector<std::string> VoltageRanges() {
  return {"External",       "4.5V  -  4.77V", "4.2V  -  4.45V", "4.0V  -  4.24V", "3.8V  -  4.03V",
          "3.6V  -  3.82V", "3.5V  -  3.71V", "3.3V  -  3.50V", "3.0V  -  3.18V", "2.8V  -  2.97V",
          "2.7V  -  2.86V", "2.5V  -  2.65V", "2.3V  -  2.44V", "2.1V  -  2.23V", "2.0V  -  2.12V"};
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& WizardPageCaptions() {
  static const std::vector<std::string> captions{
      "General", "Communications", "SPI and LCD", "Timers", "JXHTimers", "Analog", "Other", "Interrupts",
      "Drivers", "I/O Pins", "High/Low Voltage", "Intr Oscillator Config", "Header Files"};
  return captions;
}

WizardModel::WizardModel(WizardFolders folders, Message message)
    : folders_(std::move(folders)), message_(std::move(message)) {
  // The callback captures this, so it is good only while the model stays at its address. It looks
  // at message_ at the time of the call, and an empty message_ drops the text.
  pins_.SetMessage([this](const std::string& text) {
    if (message_) message_(text);
  });
  AddControls();
}

// Appends the control and records its position under its name. A position stays right if controls_
// has to grow, where a pointer would not. Adding a name twice keeps both controls in the list, but
// lookups then find the later one. The returned reference may dangle once a further Add makes
// controls_ reallocate, so callers finish with it first.
WizardControl& WizardModel::Add(WizardPage page, std::string name, std::string caption, ControlKind kind,
                                std::vector<std::string> items, int index) {
  WizardControl control;
  control.name = name;
  control.caption = std::move(caption);
  control.kind = kind;
  control.page = page;
  control.items = std::move(items);
  control.index = index;
  index_[name] = controls_.size();
  controls_.push_back(std::move(control));
  return controls_.back();
}

// Registers the fixed set of controls with their starting values. The names are the keys that the
// rest of the class passes to C, which throws on a name not registered here, so a rename has to be
// made in both places. Item order matters as well, because other methods test a choice by index,
// for example np_i2c_mode == 1 for Slave.
void WizardModel::AddControls() {
  // Room for 200 controls avoids moving them while the list is being built. The code does not
  // depend on the figure, since each reference kept below is used up before the next Add.
  controls_.reserve(200);
  // General.
  Add(kPageGeneral, "NP_DEVICE", "Device:", K::kChoice, {}, -1);
  WizardControl& clock = Add(kPageGeneral, "np_clock", "Oscilator Frequency:", K::kNumber);
  clock.number = 20'000'000;
  clock.max = 99'999'999;
  Add(kPageGeneral, "enableicd", "Enable Integrated Chip Debugging (ICD)", K::kCheck);
  Add(kPageGeneral, "enable16", "Use 16 bit pointers for Full RAM use", K::kCheck);
  Add(kPageGeneral, "delaywdt", "Restart WDT during calls to DELAY", K::kCheck);
  Add(kPageGeneral, "adcbits", "ADC resolution", K::kChoice, {"Units: 0-255"});
  Add(kPageGeneral, "Fuses_Display", "One fuse per line with comments", K::kCheck, {}, 1);
  Add(kPageGeneral, "functiongenoptions", "Function Generation", K::kChoice,
      {"Opening brace on the following line", "Opening brace on the same line"});
  // Communications.
  Add(kPageCommunications, "np_rs232x", "Stream", K::kChoice, Numbered("RS232#", 1, 4), -1);
  Add(kPageCommunications, "NP_RS232", "Use RS-232", K::kCheck, {}, 1);
  WizardControl& baud = Add(kPageCommunications, "np_rs232_b", "Baud:", K::kText);
  baud.text = "9600";
  Add(kPageCommunications, "NP_rs232_p", "Parity:", K::kChoice, {"None", "Even", "Odd"});
  // The pin choices here start empty because the pins depend on the device. SelectPin fills them
  // and picks a default when a device is loaded.
  Add(kPageCommunications, "np_rs232_x", "Transmit:", K::kChoice, {}, -1);
  Add(kPageCommunications, "np_rs232_r", "Receive:", K::kChoice, {}, -1);
  Add(kPageCommunications, "np_rs232_bit", "Bits:", K::kChoice, {"6", "7", "8", "9"}, 3);
  Add(kPageCommunications, "np_rs232_stream", "Stream name:", K::kText);
  Add(kPageCommunications, "rs232_restart_wdt", "restart_wdt", K::kCheck);
  Add(kPageCommunications, "rs232_invert", "Invert", K::kCheck);
  Add(kPageCommunications, "rs232_float_high", "Float_high", K::kCheck);
  Add(kPageCommunications, "rs232_errors", "Errors", K::kCheck);
  Add(kPageCommunications, "rs232_brgh10k", "BRGH10K", K::kCheck);
  Add(kPageCommunications, "rs232_enable", "Enable pin", K::kCheck);
  Add(kPageCommunications, "np_rs232_eble", "Enable pin:", K::kChoice, {}, -1);
  Add(kPageCommunications, "NP_I2C", "Use I2C", K::kCheck);
  Add(kPageCommunications, "np_I2C_sda", "SDA:", K::kChoice, {}, -1);
  Add(kPageCommunications, "np_I2C_scl", "SCL:", K::kChoice, {}, -1);
  Add(kPageCommunications, "np_i2c_mode", "Mode", K::kChoice, {"Master", "Slave"});
  Add(kPageCommunications, "np_i2c_speed", "Speed", K::kChoice, {"Fast", "Slow"});
  Add(kPageCommunications, "i2c_restart_wdt", "Restart_wdt", K::kCheck);
  Add(kPageCommunications, "i2c_force_hw", "Force_hw", K::kCheck);
  WizardControl& address = Add(kPageCommunications, "np_i2c_add", "Address: 0x", K::kText);
  address.text = "A0";
  Add(kPageCommunications, "NP_PSP", "Hardware PSP", K::kCheck);
  // SPI and LCD.
  for (const char* suffix : {"", "2"}) {
    const std::string s = suffix;
    Add(kPageSpiLcd, "NP_SPI" + s, "Hardware SPI#" + std::string(s.empty() ? "1" : "2"), K::kCheck);
    Add(kPageSpiLcd, "SPI_MS" + s, "Mode", K::kChoice, {"Master", "Slave"});
    Add(kPageSpiLcd, "SPI_DATA" + s, "Clock phase", K::kChoice,
        {"CKP=0,CKE=0", "CKP=0,CKE=1", "CKP=1,CKE=0", "CKP=1,CKE=1"});
    Add(kPageSpiLcd, "SPI_CLOCK" + s, "Clock", K::kChoice, {"Divide by 4", "Divide by 16", "Divide by 64", "Use Timer 2"});
    Add(kPageSpiLcd, "spi_ss" + s, "Use Slave Select Pin", K::kCheck);
    Add(kPageSpiLcd, "spi_se" + s, "Sample at End", K::kCheck);
  }
  Add(kPageSpiLcd, "SPI_Ports", "Port", K::kChoice, {"SPI#1", "SPI#2"});
  Add(kPageSpiLcd, "NP_LCD", "Hardware LCD", K::kCheck);
  // lcd_type and lcd_type2 are alternatives for different LCD hardware. The first six items agree
  // and lcd_type2 adds three more. UpdateSpiLcdPage shows one of the two.
  Add(kPageSpiLcd, "lcd_type", "LCD mode", K::kChoice,
      {"Static", "1:2 Mux", "1:3 Mux", "1:4 Mux", "Stop on sleep", "Use Timer 1"});
  Add(kPageSpiLcd, "lcd_type2", "LCD mode", K::kChoice,
      {"Static", "1:2 Mux", "1:3 Mux", "1:4 Mux", "Stop on sleep", "Use Timer 1", "Internal OSC", "Half Bias", "B Wave"});
  for (int i = 0; i < 9; ++i) Add(kPageSpiLcd, "lcd_seg" + std::to_string(i), LcdSegmentCaptions()[i], K::kCheck);
  // Timers.
  Add(kPageTimers, "nowdt", "WDT Not used", K::kCheck, {}, 1);
  Add(kPageTimers, "wdt_reset", "WDT Reset", K::kChoice,
      {"18 ms", "36 ms", "72 ms", "144 ms", "288 ms", "576 ms", "1152 ms", "2304 ms"});
  Add(kPageTimers, "Rtcc_Off", "Rtcc_Off", K::kCheck);
  Add(kPageTimers, "Rtcc_8_Bit", "Rtcc_8_Bit", K::kCheck);
  Add(kPageTimers, "t0_source", "Source", K::kChoice, {"Internal", "ext_l_to_h", "ext_h_to_l"});
  WizardControl& f0 = Add(kPageTimers, "frequency0", "Frequency:", K::kNumber);
  f0.max = 99'999'999;
  // Nine blank items give the choice its index range before there is text to show, so index 0 is
  // valid when UpdateGeneralPage sets it.
  Add(kPageTimers, "t0_res", "Resolution", K::kChoice, std::vector<std::string>(9));
  Add(kPageTimers, "overflow0", "Overflow:", K::kLabel);
  Add(kPageTimers, "t1mode", "Timer 1", K::kChoice, {"Disabled", "Internal", "External"});
  WizardControl& f1 = Add(kPageTimers, "frequency1", "Frequency:", K::kNumber);
  f1.max = 99'999'999;
  Add(kPageTimers, "t1_res", "Resolution", K::kChoice, std::vector<std::string>(4));
  Add(kPageTimers, "t1int", "Overflow:", K::kLabel);
  Add(kPageTimers, "t1_clkout", "Clock out for crystal", K::kCheck);
  Add(kPageTimers, "t1_sync", "Sync Ext Clock to Osc", K::kCheck);
  Add(kPageTimers, "t2enabled", "Timer 2 Enabled", K::kCheck);
  Add(kPageTimers, "t2_res", "Resolution", K::kChoice, std::vector<std::string>(3));
  WizardControl& t2p = Add(kPageTimers, "t2p", "Period register", K::kNumber);
  t2p.number = 255;
  t2p.max = 255;
  WizardControl& t2i = Add(kPageTimers, "t2i", "Postscaler", K::kNumber);
  t2i.number = 1;
  t2i.min = 1;
  t2i.max = 16;
  Add(kPageTimers, "t2ptime", "Overflow Period:", K::kLabel);
  Add(kPageTimers, "t2itime", "Interrupt Period:", K::kLabel);
  // JXHTimers.
  Add(kPageJxhTimers, "t3_mode", "Timer 3", K::kChoice, {"Disabled   ", "Internal", "External", "External Sync"});
  WizardControl& f3 = Add(kPageJxhTimers, "frequency3", "Frequency:", K::kNumber);
  f3.max = 99'999'999;
  Add(kPageJxhTimers, "t3_res", "Resolution", K::kChoice, std::vector<std::string>(4), -1);
  Add(kPageJxhTimers, "t3int", "Overflow:", K::kLabel);
  Add(kPageJxhTimers, "t4enabled", "Timer 4 Enabled", K::kCheck);
  Add(kPageJxhTimers, "t4_res", "Resolution", K::kChoice, std::vector<std::string>(3));
  WizardControl& t4p = Add(kPageJxhTimers, "t4p", "Period register", K::kNumber);
  t4p.number = 255;
  t4p.max = 255;
  WizardControl& t4i = Add(kPageJxhTimers, "t4i", "Postscaler", K::kNumber);
  t4i.number = 1;
  t4i.min = 1;
  t4i.max = 16;
  Add(kPageJxhTimers, "t4ptime", "Overflow Period:", K::kLabel);
  Add(kPageJxhTimers, "t4itime", "Interrupt Period:", K::kLabel);
  // Analog.
  Add(kPageAnalog, "adc_pinsrb", "Analog pins", K::kChoice);
  // Created hidden and without text. LoadAnalogLists gives captions to as many boxes as the
  // device's help text calls for, up to these 16, and UpdateAnalogPage shows those.
  for (int i = 1; i <= 16; ++i) Add(kPageAnalog, "CheckBox" + std::to_string(i), "", K::kCheck).visible = false;
  Add(kPageAnalog, "adcclock", "Clock", K::kChoice, {}, -1);
  Add(kPageAnalog, "adctad", "Acquisition", K::kChoice, {}, -1);
  Add(kPageAnalog, "adcmode", "Mode", K::kChoice, {}, -1);
  Add(kPageAnalog, "adctrigger", "Trigger", K::kChoice, {}, -1);
  Add(kPageAnalog, "adcinterrupt", "Interrupt", K::kChoice, {}, -1);
  Add(kPageAnalog, "adcrange", "Reference", K::kChoice, {}, -1);
  // Other.
  Add(kPageOther, "ccpx", "CCP unit", K::kChoice, {}, -1);
  Add(kPageOther, "ccp1mode", "Mode", K::kChoice, {"Off", "Capture ", "Compare", "PWM"});
  Add(kPageOther, "ccp1input", "Input", K::kChoice, {"1 edge", "4 edges", "16 edges"});
  Add(kPageOther, "ccp1edge", "Edge", K::kChoice, {"Falling", "Rising"});
  Add(kPageOther, "ccp1match", "On match", K::kChoice,
      {"Interrupt and Clear Pin", "Interrupt and Set Pin", "Interrupt and no change on Pin",
       "Set T1 to 0 and no change on Pin"});
  Add(kPageOther, "ccp1pwm", "PWM", K::kChoice, {}, -1);
  // ccp_label1 to ccp_label3 are plain labels without a caption at the start.
  for (int i = 1; i <= 3; ++i) Add(kPageOther, "ccp_label" + std::to_string(i), "", K::kLabel);
  Add(kPageOther, "eccp_out", "Output", K::kChoice, {"Full bridge", "Full bridge reverse", "Half bridge"});
  Add(kPageOther, "eccp_off", "Shutdown", K::kChoice,
      {"Off", "Comp 1", "Comp 2", "Comp 1 or 2", "INT0", "Comp 1 or INT0", "Comp 2 or INT0", "Comp or INT0"});
  Add(kPageOther, "eccp_ac", "A and C on shutdown", K::kChoice, {"Low", "High", "Float"});
  Add(kPageOther, "eccp_bd", "B and D on shutdown", K::kChoice, {"Low", "High", "Float"});
  WizardControl& mode = Add(kPageOther, "comp_mode", "Comparator mode", K::kNumber);
  mode.max = 9;
  for (const char* label : {"c1x", "c1y", "c1z", "c2x", "c2y", "c2z"}) Add(kPageOther, label, "", K::kLabel);
  Add(kPageOther, "comp_invert", "Invert Ouput", K::kCheck);
  Add(kPageOther, "comp_wakeup", "Wake Up", K::kChoice, {"Enabled", "Disabled"});
  Add(kPageOther, "comp_t1sync", "Timer1 Sync", K::kCheck);
  Add(kPageOther, "comp_t1source", "Timer1 Source", K::kChoice, {"T1CKI Pin", "T1G Pin"});
  Add(kPageOther, "vref", "Reference Voltage", K::kChoice, VrefItems());
  Add(kPageOther, "vref_a2", "Vref --> RA2", K::kCheck);
  Add(kPageOther, "vref_a3", "Vref --> RA3", K::kCheck);
  // I/O Pins.
  Add(kPageIoPins, "pullups", "Enable Pullups on port B", K::kCheck);
  // High/Low Voltage.
  Add(kPageVoltage, "lvd_enabled", "LVD Enabled", K::kCheck);
  Add(kPageVoltage, "lvd_volt", "Voltage", K::kChoice, VoltageRanges());
  Add(kPageVoltage, "hlvd_enabled", "HLVD Enabled", K::kCheck);
  Add(kPageVoltage, "hlvd_trp", "Trip", K::kChoice, {"Above Trip point", "Below Trip point"});
  Add(kPageVoltage, "hlvd_volt", "Voltage", K::kChoice, VoltageRanges());
  // Intr Oscillator Config.
  Add(kPageOscillator, "osc_enable", "Enable Internal Oscillator", K::kCheck);
  Add(kPageOscillator, "osc_clock1", "Clock", K::kChoice, {"Timer1", "Primary Oscillator"});
  Add(kPageOscillator, "osc_mode", "Frequency", K::kChoice,
      {"8MHZ", "4MHZ", "2MHZ", "1MHZ", "500KHZ", "250KHZ", "125KHZ", "31KHZ"});
  Add(kPageOscillator, "osc_mode2", "Frequency", K::kChoice,
      {"8MHZ", "4MHZ", "2MHZ", "1MHZ", "500KHZ", "250KHZ", "125KHZ", "31KHZ", "Internal Osc", "Primary Osc"});
  Add(kPageOscillator, "osc_clock2", "Clock", K::kChoice, {"Timer1", "PLL", "Primary Oscillator"});
  Add(kPageOscillator, "osc_clock3", "Clock", K::kChoice,
      {"Timer1", "Internal Oscillator", "Primary Oscillator", "Idle on sleep"});
  Add(kPageOscillator, "osc_idle", "IDLE Enabled", K::kCheck);
  Add(kPageOscillator, "osc_pll", "Freq Multiplier", K::kCheck);
  Add(kPageOscillator, "osc_lfss", "Low frequency", K::kChoice,
      {"31.25 Khz  (device clock derived from 8MHZ)", "31 Khz  (device clock derived from Intern Oscillator"});
  // Header Files.
  for (const std::string& header : HeaderFileNames()) Add(kPageHeaders, "hdr_" + header, header, K::kCheck);
  Add(kPageHeaders, "hdr_smtp.h", "smtp.h", K::kCheck);
  Add(kPageHeaders, "np_zeroram", "#ZERO_RAM", K::kCheck);
}

// Gives null for an unknown name, for callers that can do without the control. C is the variant
// that treats this as an error.
WizardControl* WizardModel::Find(std::string_view name) {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &controls_[it->second];
}
const WizardControl* WizardModel::Find(std::string_view name) const {
  // Casting const away shares one lookup between both versions. The non-const Find changes
  // nothing, so the object stays untouched.
  return const_cast<WizardModel*>(this)->Find(name);
}
WizardControl& WizardModel::C(std::string_view name) {
  WizardControl* c = Find(name);
  if (!c) throw std::logic_error("no wizard control " + std::string(name));
  return *c;
}
const WizardControl& WizardModel::C(std::string_view name) const { return const_cast<WizardModel*>(this)->C(name); }

// A tick counts only while its control is enabled, so a check left ticked from a device that had
// the feature is ignored on one that lacks it. It suits check boxes: a choice with index -1 would
// also count as on, because the test is for non-zero.
bool WizardModel::On(std::string_view name) const {
  const WizardControl& c = C(name);
  return c.enabled && c.index != 0;
}

void WizardModel::Enable(std::initializer_list<std::string_view> names, bool on) {
  for (std::string_view n : names) C(n).enabled = on;
}

// Keeps the chosen index while it still fits the new list. With index 4 and three new items it
// falls back to 0, with no items it becomes -1, and an index of -1 stays -1 even if items arrive.
void WizardModel::SetItems(std::string_view name, std::vector<std::string> items) {
  WizardControl& c = C(name);
  c.items = std::move(items);
  if (c.index >= static_cast<int>(c.items.size())) c.index = c.items.empty() ? -1 : 0;
}

// Gives 0 without a loaded device and also for a caption that has no field. Callers read 0 as the
// feature being absent, so a misspelt caption looks like missing hardware rather than an error.
int WizardModel::Field(std::string_view caption) const {
  if (!has_device_) return 0;
  const DeviceField* field = FindDeviceField(caption);
  return field ? static_cast<int>(GetFieldValue(device_, *field)) : 0;
}

// Failure gives an empty string, so callers go on with no descriptions or help lines. The message
// goes out only when report is set and a message handler exists. The folder is joined to the name
// directly and therefore has to end with a separator.
std::string WizardModel::ReadCompilerFile(const std::string& name, bool report) const {
  std::string why;
  std::optional<std::string> text = ReadNamedFile(folders_.compiler + name, bounds::kSuiteData, &why);
  if (!text) {
    if (report && message_) message_("Cannot open " + folders_.compiler + name + ": " + why);
    return {};
  }
  return std::move(*text);
}

// Returns positions in drivers_, which are also the positions in driver_checks_. Names of "x", ""
// and "y" give 0 and 2: blank entries are left out but the numbering is not closed up.
std::vector<int> WizardModel::ListedDrivers() const {
  std::vector<int> listed;
  for (size_t i = 0; i < drivers_.size(); ++i)
    if (!drivers_[i].name.empty()) listed.push_back(static_cast<int>(i));
  return listed;
}

// Fills the device choice and the driver table. It selects a device without reading its record
// into device_; StartRun does that through UpdateGeneralPage.
void WizardModel::Create() {
  std::vector<std::string> names;
  // Runs parallel to names, so families[i] belongs to names[i]. The callback pushes to both and
  // the error path clears both.
  std::vector<uint8_t> families;
  try {
    DeviceDb db(folders_.utils + "devices.dat");
    db.ForEachDevice([&](const TDeviceRecord& rec) {
      names.push_back(rec.Name());
      families.push_back(rec.Family());
      return true;
    }, kWizardFamilies);
    // A read failure reported this way does not throw. The names gathered up to that point stay in
    // the list.
    if (!db.ReadFailure().empty() && message_)
      message_("Cannot read the device database " + db.GetDeviceFileName() + ": " + db.ReadFailure());
  } catch (const DeviceDbError& e) {
    // A damaged database lists no part, and says what is wrong with it.
    names.clear();
    families.clear();
    if (message_) message_(e.what());
  }
  WizardControl& device = C("NP_DEVICE");
  device.items = names;
  // The first device is the fallback. It stands if neither the preferred part nor a part with an
  // installed compiler is found below.
  device.index = names.empty() ? -1 : 0;
  auto it = std::find(names.begin(), names.end(), "PIC16C74");
  if (it != names.end()) {
    device.index = static_cast<int>(it - names.begin());
  } else if (!folders_.dll.empty()) {
    // A project for a part no installed compiler takes could not be compiled.
    const CompilerLibrary libraries(folders_.dll, nullptr);
    // The error_code form of exists does not throw when a path cannot be examined. Such a path
    // counts as a compiler that is not installed.
    std::error_code ec;
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string compiler = CompilerOfFamily(families[i]);
      if (!compiler.empty() && std::filesystem::exists(libraries.LibraryPath(compiler), ec)) {
        device.index = static_cast<int>(i);
        break;
      }
    }
  }
  // A driver table that cannot be read is passed over without a message.
  if (std::optional<std::string> text = ReadNamedFile(folders_.utils + "drivers.dat", bounds::kSuiteData))
    drivers_ = ParseDriverTable(*text);
  // One tick per driver, sized after the table is parsed. DriverPinNames and AllocateDriverPins
  // index both lists with the same number and no range check, so the sizes have to stay equal.
  driver_checks_.assign(drivers_.size(), false);
  UpdateTimersPage();
}

// Begins a fresh pass through the wizard. Directive texts and CCP names of an earlier pass are
// dropped so that they cannot reach the new output or claim pins, then the selected device is
// loaded. Control settings not reset by UpdateGeneralPage carry over.
void WizardModel::StartRun() {
  page_ = kPageGeneral;
  for (std::string& t : rs232_texts_) t.clear();
  for (std::string& t : ccp_texts_) t.clear();
  for (std::string& t : ccp_names_) t.clear();
  UpdateGeneralPage();
}

// Recomputes a page on entry, because what it offers can depend on the device and on settings made
// on other pages. Pages without a case need no refresh.
void WizardModel::ShowPage(WizardPage page) {
  page_ = page;
  switch (page) {
    case kPageCommunications: UpdateCommunicationsPage(); break;
    case kPageTimers: UpdateTimersPage(); break;
    case kPageJxhTimers: UpdateJxhTimersPage(); break;
    case kPageAnalog: UpdateAnalogPage(); break;
    case kPageOther: UpdateOtherPage(); break;
    case kPageInterrupts:
      // The list is built only when empty, because rebuilding clears the user's ticks. Loading a
      // device empties it, which brings a rebuild for the new part.
      if (interrupt_names_.empty()) UpdateInterruptsPage();
      break;
    case kPageIoPins: UpdateIoPinsPage(); break;
    case kPageVoltage: UpdateVoltagePage(); break;
    case kPageOscillator: UpdateOscillatorPage(); break;
    case kPageSpiLcd: UpdateSpiLcdPage(); break;
    default: break;
  }
}

// Called after a control's value has been stored, since the code below reads the new value back
// from the control. A name that is not registered throws through C.
void WizardModel::Changed(std::string_view name) {
  if (name == "NP_DEVICE") {
    UpdateGeneralPage();
    // UpdateGeneralPage has just emptied the interrupt lists, so they are rebuilt here for the new
    // device without waiting for the page to be shown.
    UpdateInterruptsPage();
    return;
  }
  const WizardControl& c = C(name);
  switch (c.page) {
    case kPageGeneral:
      // The clock changes the live captions of the timer pages.
      if (name == "np_clock") UpdateTimersPage();
      break;
    case kPageTimers:
      UpdateTimersPage();
      break;
    case kPageOther:
      // The PWM choice and the comparator mode are carried over before UpdateOtherPage runs, so
      // that the refresh works with the new setting.
      if (name == "ccp1pwm") ChoosePwmOption(c.index);
      else if (name == "comp_mode") comparator_mode_ = static_cast<int>(c.number);
      UpdateOtherPage();
      break;
    // A change on this page leaves the pin table alone. Rebuilding would reset the claims, and
    // that happens when the page is entered.
    case kPageIoPins: break;
    default: ShowPage(c.page); page_ = c.page; break;
  }
}

// Fills the choice with the device's pins and picks a default. For C4 and then B6, a part with C4
// gets C4, one without it gets B6, and one with neither gets the first pin sorting after B6,
// perhaps C0. If no pin sorts after the second name, the index is -1.
void WizardModel::SelectPin(std::string_view list, std::string_view first, std::string_view second) {
  WizardControl& c = C(list);
  c.items.clear();
  for (const WizardPin& p : pins_.Pins()) c.items.push_back(p.name);
  // The names are in ascending order: neither name gives the pin that would follow the second.
  auto pos = std::find(c.items.begin(), c.items.end(), first);
  if (pos == c.items.end()) pos = std::find(c.items.begin(), c.items.end(), second);
  if (pos == c.items.end()) pos = std::upper_bound(c.items.begin(), c.items.end(), std::string(second));
  c.index = pos == c.items.end() ? -1 : static_cast<int>(pos - c.items.begin());
}

// Loads the selected device and resets whatever depends on it. An empty or unknown name, or an
// error from the lookup, returns before device_ is assigned, so the previous device and its
// settings stay in force together.
void WizardModel::UpdateGeneralPage() {
  const std::string name = C("NP_DEVICE").index >= 0 ? C("NP_DEVICE").items[C("NP_DEVICE").index] : "";
  DeviceDb db(folders_.utils + "devices.dat");
  TDeviceRecord rec{};
  try {
    if (name.empty() || !db.FindDevice(name, rec)) return;
  } catch (const DeviceDbError& e) {
    if (message_) message_(e.what());
    return;
  }
  // The record is copied and flagged first because the Field calls further down, and those in
  // LoadAnalogLists, give 0 until has_device_ is set.
  device_ = rec;
  has_device_ = true;
  name_table_ = db.NameTableText();
  // If fuses.txt cannot be read, the user gets a message and the fuse list is still built, from
  // empty descriptions.
  FuseDescriptions descriptions;
  descriptions.Load(ReadCompilerFile("fuses.txt", true));
  fuses_.Build(device_, name_table_, descriptions);
  fuses_.SetDeviceFuses(device_, name_table_);
  C("nowdt").index = 1;
  C("wdt_reset").index = 0;
  C("t0_res").index = 0;
  C("Fuses_Display").index = 1;
  pins_.Clear();
  // Ports are added in letter order, with no port I. SelectPin searches the names with upper_bound
  // and so needs them ascending. The pins must be in place before the SelectPin calls below.
  for (char port : std::string_view("ABCDEFGHJ")) pins_.AddPortPins(port, device_.PortMask(port));
  std::vector<std::string> header_names;
  for (const HeaderSection& section : DeviceHeaderSections(device_))
    for (const HeaderConstant& constant : section.constants) header_names.push_back(constant.name);
  pins_.SetHeaderNames(std::move(header_names));
  C("enableicd").enabled = Field("Flash access") != 0;
  C("enable16").enabled = device_.bytes[0x120] == 0;
  SelectPin("np_rs232_x", "C6", "A3");
  SelectPin("np_rs232_r", "C7", "A2");
  SelectPin("np_I2C_sda", "C4", "B6");
  SelectPin("np_I2C_scl", "C3", "B7");
  // Leaves no stream chosen. UpdateCommunicationsPage moves this to the first stream, and until
  // then BuildRs232Text returns without writing.
  C("np_rs232x").index = -1;
  // Used here just to fill the list, since there is no preferred pin. The next statement picks the
  // first pin, or -1 for an empty list.
  SelectPin("np_rs232_eble", "", "");
  C("np_rs232_eble").index = C("np_rs232_eble").items.empty() ? -1 : 0;
  C("NP_rs232_p").index = 0;
  C("np_rs232_bit").index = 3;
  const int ccps = Field("CCP units");
  C("ccpx").enabled = ccps != 0;
  std::vector<std::string> units;
  // Capped at five, matching the five CCP pins in UpdateIoPinsPage. A device reporting 2 units
  // gives CCP1 and CCP2.
  for (int i = 1; i <= std::min(ccps, 5); ++i) units.push_back("CCP" + std::to_string(i));
  SetItems("ccpx", units);
  LoadAnalogLists();
  const int bits = Field("ADC Bits");
  std::vector<std::string> resolutions{"Units: 0-255"};
  // Offers the plain range and then the same value shifted to the top of 16 bits. For 10 bits
  // these are 0-1023 and 1023 << 6, or 0-65472. For 8 bits the plain range is already in the list,
  // so just 0-65280 is added. With 0 bits only 0-255 remains.
  if (bits > 8) resolutions.push_back("Units: 0-" + std::to_string((1 << bits) - 1));
  if (bits > 0 && bits <= 16) resolutions.push_back("Units: 0-" + std::to_string(((1 << bits) - 1) << (16 - bits)));
  C("adcbits").items = resolutions;
  C("adcbits").index = 0;
  // Emptying these lists is what tells ShowPage to rebuild the Interrupts page for the new device.
  interrupt_names_.clear();
  interrupt_descriptions_.clear();
  interrupt_checks_.clear();
  loaded_device_ = name;
  UpdateTimersPage();
}

// Rebuilds the analog choices from the help text for the loaded device. Identifiers and captions
// are kept in parallel lists, so an index in a choice also finds the identifier behind it.
void WizardModel::LoadAnalogLists() {
  for (auto* list : {&adc_clock_ids_, &adc_tad_ids_, &adc_mode_ids_, &adc_trigger_ids_, &adc_interrupt_ids_,
                     &adc_range_ids_, &adc_port_ids_, &adc_clock_captions_, &adc_tad_captions_, &adc_mode_captions_,
                     &adc_trigger_captions_, &adc_interrupt_captions_})
    list->clear();
  for (const char* name : {"adcclock", "adctad", "adcmode", "adctrigger", "adcinterrupt", "adcrange", "adc_pinsrb"}) {
    C(name).items.clear();
    C(name).index = -1;
  }
  for (int i = 1; i <= 16; ++i) {
    WizardControl& box = C("CheckBox" + std::to_string(i));
    box.visible = false;
    box.index = 0;
    box.caption.clear();
  }
  adc_checkbox_count_ = 0;
  // The lists, choices and check boxes were cleared above, so a device without an ADC leaves here
  // with nothing from the previous one.
  if (Field("ADC Channels") == 0) return;
  HelpFilterPart part{Family() == 3, Field("CAN Bus"), Field("ADC Channels"), Field("C Device ID")};
  const std::string help = ReadCompilerFile("JXW.HT", true);
  // The sections are gathered into one list that is read with a single position, i, moving
  // forward. The SETUP_ADC( part therefore has to come before the SETUP_ADC_PORTS( part for both
  // to be found.
  std::vector<std::string> lines;
  if (Field("Clock Select") != 0) GetWizardHelpText(help, part, lines, "ADCCLK" + AdcClockCode(Field("Clock Select")));
  if (Field("Pins Select") != 0) GetWizardHelpText(help, part, lines, "ADCCH" + AdcChannelCode(Field("Pins Select")));
  GetWizardHelpText(help, part, lines, "ADCS");

  // A definition line: "#define IDENT value // caption".
  auto identifier = [](const std::string& line) {
    std::string rest = line.substr(std::min(line.size(), line.find(' ') == std::string::npos ? line.size() : line.find(' ') + 1));
    return FirstWord(Trim(rest));
  };
  // Skip counts from the two slashes: 2 drops just them, 3 also drops the mark that follows. The
  // min keeps substr in range when the line ends sooner: with skip 3 and nothing after the
  // slashes, the result is empty instead of an exception.
  auto comment = [](const std::string& line, size_t skip) -> std::optional<std::string> {
    const size_t at = line.find("//");
    if (at == std::string::npos) return std::nullopt;
    return Trim(std::string_view(line).substr(std::min(line.size(), at + skip)));
  };
  size_t i = 0;
  // Reads one group of definition lines into IDS and CAPTIONS; returns the line that ends it.
  auto read_group = [&](std::vector<std::string>& ids, std::vector<std::string>* captions, size_t skip,
                        bool caption_is_id) -> std::string {
    for (; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.rfind("//", 0) == 0) return lines[i++];
      if (line.empty() || line[0] != '#') continue;
      const std::string id = identifier(line);
      ids.push_back(id);
      if (captions) {
        const auto text = comment(line, skip);
        captions->push_back(caption_is_id || !text ? id : text->substr(0, 50));
      }
    }
    return {};
  };
  while (i < lines.size() && lines[i].find("SETUP_ADC(") == std::string::npos) ++i;
  if (i < lines.size()) {
    ++i;
    std::string end = read_group(adc_clock_ids_, &adc_clock_captions_, 2, false);
    // Prefers an internal clock source. If several identifiers contain INTERNAL, the last one
    // wins; if none does, the first clock is chosen further down.
    for (size_t k = 0; k < adc_clock_ids_.size(); ++k)
      if (adc_clock_ids_[k].find("INTERNAL") != std::string::npos) C("adcclock").index = static_cast<int>(k);
    // The order of these two arrays has to follow the order of the groups in the help text,
    // because groups are recognised by position alone.
    std::vector<std::string>* ids[] = {&adc_tad_ids_, &adc_mode_ids_, &adc_trigger_ids_, &adc_interrupt_ids_};
    std::vector<std::string>* caps[] = {&adc_tad_captions_, &adc_mode_captions_, &adc_trigger_captions_,
                                        &adc_interrupt_captions_};
    // Each closing line with "using |" announces one more group, up to four, and the first without
    // it stops the chain. Acquisition times (g = 0) take captions from the comments; the later
    // groups show their identifiers.
    for (int g = 0; g < 4 && end.find("using |") != std::string::npos; ++g) end = read_group(*ids[g], caps[g], 3, g > 0);
  }
  while (i < lines.size() && lines[i].find("SETUP_ADC_PORTS(") == std::string::npos) ++i;
  std::vector<std::string> port_items;
  std::string end;
  if (i < lines.size()) {
    for (++i; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.rfind("//", 0) == 0) {
        end = lines[i++];
        break;
      }
      if (line.empty() || line[0] != '#') continue;
      const size_t at = line.find("//");
      // A line with no comment, or with one marked //!, is not offered as a pin set.
      if (at == std::string::npos || line.find("//!") != std::string::npos) continue;
      // A comment starting with | marks a pin set that gets its own check box, up to 16. The line
      // also goes into port_items below. UpdateIoPinsPage pairs box n with item n - 1, which holds
      // when the marked lines come before the unmarked ones.
      if (at + 2 < line.size() && line[at + 2] == '|' && adc_checkbox_count_ < 16) {
        ++adc_checkbox_count_;
        WizardControl& box = C("CheckBox" + std::to_string(adc_checkbox_count_));
        box.caption = Trim(std::string_view(line).substr(at + 3)).substr(0, 50);
      }
      // Pushed together with the identifier, so a port item and adc_port_ids_ share an index.
      port_items.push_back(Trim(std::string_view(line).substr(at + 2)));
      adc_port_ids_.push_back(identifier(line));
    }
  }
  // The line that closed the port list says whether reference ranges follow. Lines without a
  // comment are skipped before either push, so identifiers and captions stay paired.
  if (end.find("using |") != std::string::npos) {
    std::vector<std::string> range_captions;
    for (; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.rfind("//", 0) == 0) break;
      if (line.empty() || line[0] != '#') continue;
      const auto text = comment(line, 3);
      if (!text) continue;
      adc_range_ids_.push_back(identifier(line));
      range_captions.push_back(*text);
    }
    C("adcrange").items = range_captions;
  }
  C("adc_pinsrb").items = port_items;
  C("adc_pinsrb").index = port_items.empty() ? -1 : 0;
  C("adcclock").items = adc_clock_captions_;
  if (C("adcclock").index < 0 && !adc_clock_captions_.empty()) C("adcclock").index = 0;
  C("adctad").items = adc_tad_captions_;
  C("adcmode").items = adc_mode_captions_;
  C("adctrigger").items = adc_trigger_captions_;
  C("adcinterrupt").items = adc_interrupt_captions_;
  // A choice with no items for this device is hidden. This has to follow the assignments above,
  // since it looks at the final lists.
  for (const char* name : {"adcrange", "adctad", "adcmode", "adctrigger", "adcinterrupt"})
    C(name).visible = !C(name).items.empty();
  // Reference and acquisition start on their first item. Mode, trigger and interrupt stay at -1,
  // meaning not chosen.
  if (!C("adcrange").items.empty()) C("adcrange").index = 0;
  if (!C("adctad").items.empty()) C("adctad").index = 0;
}

// Works out which controls apply from the device and the ticks, then refreshes the directive text
// of the chosen stream.
void WizardModel::UpdateCommunicationsPage() {
  if (C("np_rs232x").index < 0) C("np_rs232x").index = 0;
  if (C("np_rs232_eble").index < 0 && !C("np_rs232_eble").items.empty()) C("np_rs232_eble").index = 0;
  C("NP_PSP").enabled = Field("Par Slave Port") != 0;
  const bool rs232 = C("NP_RS232").index != 0;
  Enable({"np_rs232_b", "NP_rs232_p", "np_rs232_x", "np_rs232_r", "np_rs232_bit", "np_rs232_stream", "rs232_restart_wdt",
          "rs232_invert", "rs232_float_high", "rs232_errors", "rs232_brgh10k", "rs232_enable"},
         rs232);
  Enable("np_rs232_eble", rs232 && C("rs232_enable").index != 0);
  C("NP_I2C").enabled = Field("I2C Slave") != 0;
  // On also looks at the enabled flag, so NP_I2C has to be updated from the device before this
  // line.
  const bool i2c = On("NP_I2C");
  Enable({"np_I2C_sda", "np_I2C_scl", "np_i2c_mode", "np_i2c_speed", "i2c_restart_wdt", "i2c_force_hw"}, i2c);
  // The address applies to a slave, which is index 1 of np_i2c_mode.
  Enable("np_i2c_add", i2c && C("np_i2c_mode").index == 1);
  BuildRs232Text();
}

namespace {
// Gives an empty string when nothing is chosen or the index lies outside the list, so callers need
// no check of their own.
std::string ChosenItem(const WizardControl& c) {
  return c.index >= 0 && c.index < static_cast<int>(c.items.size()) ? c.items[c.index] : std::string();
}
}  // namespace

// Writes the #use rs232 line for the chosen stream into its slot and assigns its pins. The other
// slots keep their text, which lets the four streams be set up one after another through the same
// controls.
void WizardModel::BuildRs232Text() {
  const int slot = C("np_rs232x").index;
  if (slot < 0 || slot > 3) return;
  const int n = slot + 1;
  // Unticking RS-232 empties the chosen slot and leaves the other streams as they are.
  if (C("NP_RS232").index == 0) {
    rs232_texts_[slot].clear();
    return;
  }
  const std::string xmit = ChosenItem(C("np_rs232_x")), rcv = ChosenItem(C("np_rs232_r"));
  // Parity is reduced to its first letter, so None, Even and Odd become N, E and O. With the
  // starting values the line begins "#use rs232(baud=9600,parity=N,xmit=".
  std::string text = "#use rs232(baud=" + C("np_rs232_b").text + ",parity=" + ChosenItem(C("NP_rs232_p")).substr(0, 1) +
                     ",xmit=" + pins_.GetPinIdentifier(xmit) + ",rcv=" + pins_.GetPinIdentifier(rcv) +
                     ",bits=" + ChosenItem(C("np_rs232_bit"));
  if (!C("np_rs232_stream").text.empty()) text += ",stream=" + C("np_rs232_stream").text;
  const bool enable_pin = C("rs232_enable").index != 0;
  const std::string enable = ChosenItem(C("np_rs232_eble"));
  if (enable_pin) text += ",enable=" + pins_.GetPinIdentifier(enable);
  const std::pair<const char*, const char*> options[] = {{"rs232_restart_wdt", ",restart_wdt"},
                                                         {"rs232_invert", ",invert"},
                                                         {"rs232_float_high", ",float_high"},
                                                         {"rs232_errors", ",errors"},
                                                         {"rs232_brgh10k", ",brgh10k"}};
  for (const auto& [name, option] : options)
    if (C(name).index != 0) text += option;
  text += ")";
  text += "\r\n";
  rs232_texts_[slot] = text;
  // Function names carry the stream number counted from 1: slot 0 gives RS232_XMIT1 and
  // RS232_RCV1.
  pins_.AssignPinFunction(xmit, "RS232_XMIT" + std::to_string(n), kPinOutput);
  pins_.AssignPinFunction(rcv, "RS232_RCV" + std::to_string(n), kPinInput);
  if (enable_pin) pins_.AssignPinFunction(enable, "RS232_ENABLE" + std::to_string(n), kPinInput);
}

// Decides by the shape of the pin table entry: exactly three commas and at least one slash. An
// entry shaped like "a,b,c,d/e" passes, while "a,b,c" does not.
bool WizardModel::HasSecondSpi() const {
  const std::string entry = SelectBarField(Field("SSP Pins"), kSspPinsTable);
  return std::count(entry.begin(), entry.end(), ',') == 3 && entry.find('/') != std::string::npos;
}

void WizardModel::UpdateSpiLcdPage() {
  const bool spi = Field("Has SPI") != 0;
  const bool spi2 = HasSecondSpi();
  C("NP_SPI").enabled = spi;
  C("NP_SPI2").enabled = spi2;
  C("SPI_Ports").enabled = spi2;
  // Both ports are worked out, even the hidden one, so switching SPI_Ports finds correct states. A
  // master (index 0) may set clock phase, clock and sampling; a slave may set just the slave
  // select pin.
  for (const auto& [suffix, present] : {std::pair<std::string, bool>{"", spi}, {"2", spi2}}) {
    const bool on = present && C("NP_SPI" + suffix).index != 0;
    const bool master = C("SPI_MS" + suffix).index == 0;
    C("SPI_MS" + suffix).enabled = on;
    C("SPI_DATA" + suffix).enabled = on && master;
    C("SPI_CLOCK" + suffix).enabled = on && master;
    C("spi_se" + suffix).enabled = on && master;
    C("spi_ss" + suffix).enabled = on && !master;
  }
  // Only the chosen port's group is shown.
  const bool second = spi2 && C("SPI_Ports").index == 1;
  for (const char* name : {"NP_SPI", "SPI_MS", "SPI_DATA", "SPI_CLOCK", "spi_ss", "spi_se"}) {
    C(name).visible = !second;
    C(std::string(name) + "2").visible = second;
  }
  const int lcd = Field("Direct LCD");
  C("NP_LCD").enabled = lcd != 0;
  const bool lcd_on = lcd != 0 && C("NP_LCD").index != 0;
  // Values 2 and 3 of the field use the longer list and other values the shorter one. With 0 the
  // shorter list stays visible but disabled, so the page keeps its layout.
  C("lcd_type").visible = lcd != 2 && lcd != 3;
  C("lcd_type2").visible = !C("lcd_type").visible;
  C("lcd_type").enabled = lcd_on && lcd == 1;
  C("lcd_type2").enabled = lcd_on && (lcd == 2 || lcd == 3);
  for (int i = 0; i < 9; ++i) C("lcd_seg" + std::to_string(i)).enabled = lcd_on && lcd == 1;
}

void WizardModel::UpdateAnalogPage() {
  const bool adc = Field("ADC Channels") != 0;
  for (const char* name : {"adc_pinsrb", "adcclock", "adctad", "adcmode", "adctrigger", "adcinterrupt", "adcrange"})
    C(name).enabled = adc;
  // Pin sets are offered either as check boxes or as one choice. The choice is hidden as soon as
  // there is a box.
  C("adc_pinsrb").visible = adc_checkbox_count_ == 0;
  for (int i = 1; i <= 16; ++i) {
    WizardControl& box = C("CheckBox" + std::to_string(i));
    box.visible = i <= adc_checkbox_count_;
    box.enabled = adc;
  }
  const int64_t f = InstructionClock();
  // Rewrites captions from the part of the identifier behind the marker. For a clock whose
  // identifier ends in _DIV_32, the tail is 32 and the caption becomes "Clock " plus
  // FormatDuration(f, 32). Working from the identifiers and the stored captions, not from the text
  // on show, lets this run again and again without captions building up.
  auto relabel = [&](const char* control, const std::vector<std::string>& ids, const std::vector<std::string>& base,
                     const std::string& marker, const std::string& prefix, int width, bool duration) {
    WizardControl& c = C(control);
    for (size_t k = 0; k < ids.size() && k < c.items.size(); ++k) {
      const size_t at = ids[k].find(marker);
      if (at == std::string::npos) {
        c.items[k] = base[k];
        continue;
      }
      const std::string tail = ids[k].substr(at + marker.size(), width);
      if (duration) {
        // Characters other than digits are ignored, so a tail of "4_" counts as 4. The duration
        // calls pass a width of 2, which keeps n at 99 or less.
        int n = 0;
        for (char ch : tail)
          if (std::isdigit(static_cast<unsigned char>(ch))) n = n * 10 + (ch - '0');
        c.items[k] = prefix + FormatDuration(f, n);
      } else {
        c.items[k] = prefix + tail;
      }
    }
  };
  relabel("adcclock", adc_clock_ids_, adc_clock_captions_, "_DIV_", "Clock ", 2, true);
  relabel("adctad", adc_tad_ids_, adc_tad_captions_, "_MUL_", "Acquisition time ", 2, true);
  relabel("adcmode", adc_mode_ids_, adc_mode_captions_, "_CONT_", "Continous Mode: ", 7, false);
  relabel("adctrigger", adc_trigger_ids_, adc_trigger_captions_, "_WHEN_", "A/D Trigger: ", 6, false);
  relabel("adcinterrupt", adc_interrupt_ids_, adc_interrupt_captions_, "_INT_", "Interrupt on : ", 11, false);
  if (C("adctad").visible && C("adctad").index < 0 && !C("adctad").items.empty()) C("adctad").index = 0;
}

// Fills three parallel lists with the interrupts the device has, all unticked. Families other than
// 1 and 3 have no label letter here and end with empty lists.
void WizardModel::UpdateInterruptsPage() {
  interrupt_names_.clear();
  interrupt_descriptions_.clear();
  interrupt_checks_.clear();
  const int family = Family();
  const char letter = family == 1 ? 'M' : family == 3 ? 'H' : 0;
  if (!letter) return;
  const std::string ints = ReadCompilerFile("ints.txt", true);
  const std::vector<std::string> lines = SplitText(ints, '\n');
  for (int i = 1; i <= 47; ++i) {
    if (!device_.HasInterrupt(i)) continue;
    std::string name = FirstWord(interrupts::InterruptLabel(letter, i));
    // An interrupt without a label still gets an entry, so names, descriptions and ticks keep one
    // row for each interrupt the device reports.
    if (name.empty()) name = "?";
    std::string description;
    // The search runs through to the end, so if a name stands on several lines the last one
    // supplies the description. It is cut to 100 characters, and a name with nothing after it
    // gives an empty one.
    for (const std::string& raw : lines) {
      const std::string line = Trim(raw);
      if (FirstWord(line) != name) continue;
      const size_t blank = line.find(' ');
      description = blank == std::string::npos ? std::string() : Trim(line.substr(blank + 1)).substr(0, 100);
    }
    interrupt_names_.push_back(name);
    interrupt_descriptions_.push_back(description);
    interrupt_checks_.push_back(false);
  }
}

// Rebuilds the pin functions from the current settings. Resetting first means that a peripheral
// switched off since the last visit does not keep its pins.
void WizardModel::UpdateIoPinsPage() {
  pins_.ResetClaims();
  if (On("NP_I2C")) {
    pins_.AssignPinFunction(ChosenItem(C("np_I2C_sda")), "I2C_SDA", kPinInput);
    pins_.AssignPinFunction(ChosenItem(C("np_I2C_scl")), "I2C_SCL", kPinInput);
  }
  if (On("NP_PSP")) {
    pins_.AssignPinFunction("E0", "PSP_RD", kPinOutput);
    pins_.AssignPinFunction("E1", "PSP_WR", kPinOutput);
    pins_.AssignPinFunction("E2", "PSP_CS", kPinOutput);
    for (int b = 0; b < 8; ++b)
      pins_.AssignPinFunction("D" + std::to_string(b), "PSP_D" + std::to_string(b), kPinInOut);
  }
  if (C("t0_source").index != 0) pins_.AssignPinFunction("A4", "Timer0", kPinInput);
  // Index 2 is External; the internal clock needs no pin. Timer 3 below has two external modes, at
  // index 2 and 3, hence its >= 2.
  if (C("t1mode").index == 2) pins_.AssignPinFunction("C0", "Timer1", kPinInput);
  if (C("t1_clkout").index != 0) pins_.AssignPinFunction("C1", "Timer1", kPinInput);
  if (C("t3_mode").index >= 2) pins_.AssignPinFunction("C0", "Timer3", kPinInput);
  const char* ccp_pins[] = {"C2", "C1", "G0", "G3", "G4"};
  // Position u is CCP unit u + 1, so unit 1 goes with C2 and unit 2 with C1. ccp_names_ has to
  // keep the same order.
  for (int u = 0; u < 5; ++u) pins_.AssignPinFunction(ccp_pins[u], ccp_names_[u], kPinOutput);
  if (C("vref").enabled) {
    // The caption is tested as well as the tick, so A2 is assigned only while the control still
    // carries this exact text.
    if (C("vref_a2").index != 0 && C("vref_a2").caption == "Vref --> RA2")
      pins_.AssignPinFunction("A2", "Vref", kPinOutput);
    const std::pair<const char*, const char*> inputs[] = {{"c1x", "Comp1+"}, {"c1y", "Comp1-"}, {"c2x", "Comp2+"},
                                                          {"c2y", "Comp2-"}};
    // These labels hold either a pin name or some other text. Only a text of two characters, such
    // as A0, is taken as a pin.
    for (const auto& [label, function] : inputs)
      if (C(label).text.size() == 2) pins_.AssignPinFunction(C(label).text, function, kPinAnalog);
    if (C("c1z").text.find("A3") != std::string::npos) pins_.AssignPinFunction("A3", "Comp1OUT", kPinOutput);
    if (C("c2z").text.find("A4") != std::string::npos) pins_.AssignPinFunction("A4", "Comp2OUT", kPinOutput);
  }
  // Analog pins.
  if (C("adc_pinsrb").enabled && C("adc_pinsrb").index > 0) pins_.AssignAnalogPinList(ChosenItem(C("adc_pinsrb")));
  for (int n = 1; n <= adc_checkbox_count_; ++n)
    if (C("CheckBox" + std::to_string(n)).index != 0 && n - 1 < static_cast<int>(C("adc_pinsrb").items.size()))
      pins_.AssignAnalogPinList(C("adc_pinsrb").items[n - 1]);
  // Driver pins follow the peripheral and analog assignments above, so those are already in the
  // pin table when AllocateFreePin looks for a pin.
  AllocateDriverPins();
  if (On("NP_SPI")) {
    pins_.AssignPinFunction("C5", "SPI_DO", kPinOutput);
    pins_.AssignPinFunction("C4", "SPI_DI", kPinInput);
    pins_.AssignPinFunction("C3", "SPI_CLK", kPinOutput);
    if (C("spi_ss").index != 0) pins_.AssignPinFunction("A5", "SPI_SS", kPinInput);
  }
}

namespace {

// One pin request of a driver: "<direction><where><name>".
struct DriverRequest {
  // The leading digit as a number from 0 to 4, passed on to pins_ as the pin direction.
  uint8_t direction;
  // The place is two characters: SD or SC for the chosen I2C pins, a port letter and digit for a
  // fixed pin, or N and a second character for a free pin.
  std::string where, name;
};

// Splits the comma-separated requests: "0B3LED" gives direction 0, place B3 and name LED. Items
// under four characters or with a first character outside 0 to 4 are skipped. The length test also
// guarantees that both characters of the place exist, which AllocateDriverPins relies on when it
// indexes them.
std::vector<DriverRequest> DriverRequests(const WizardDriver& driver) {
  std::vector<DriverRequest> out;
  for (const std::string& item : SplitText(driver.requests, ',')) {
    if (item.size() < 4 || item[0] < '0' || item[0] > '4') continue;
    out.push_back({static_cast<uint8_t>(item[0] - '0'), item.substr(1, 2), item.substr(3)});
  }
  return out;
}

}  // namespace

// Names come in driver table order from the ticked drivers. A name requested by two drivers
// appears twice.
std::vector<std::string> WizardModel::DriverPinNames() const {
  std::vector<std::string> names;
  for (size_t d = 0; d < drivers_.size(); ++d)
    if (driver_checks_[d])
      for (const DriverRequest& r : DriverRequests(drivers_[d])) names.push_back(r.name);
  return names;
}

// Works in two passes over the ticked drivers. Requests for a particular pin are placed first for
// all of them, and free pins are handed out afterwards. In a single pass, an early driver's free
// pin could be the one a later driver has to have.
void WizardModel::AllocateDriverPins() {
  for (size_t d = 0; d < drivers_.size(); ++d) {
    if (!driver_checks_[d]) continue;
    for (const DriverRequest& r : DriverRequests(drivers_[d])) {
      // SD and SC follow whatever pins the user chose for I2C, so several drivers can name the
      // same bus lines. A place that fits none of these branches, such as port H, is left out; N
      // requests wait for the second pass.
      if (r.where == "SD") pins_.AddPinIdentifier(ChosenItem(C("np_I2C_sda")), r.name, r.direction, false);
      else if (r.where == "SC") pins_.AddPinIdentifier(ChosenItem(C("np_I2C_scl")), r.name, r.direction, false);
      else if (r.where[0] >= 'A' && r.where[0] <= 'G' && std::isdigit(static_cast<unsigned char>(r.where[1])))
        pins_.AddPinIdentifier(r.where, r.name, r.direction, true);
    }
  }
  for (size_t d = 0; d < drivers_.size(); ++d) {
    if (!driver_checks_[d]) continue;
    for (const DriverRequest& r : DriverRequests(drivers_[d])) {
      if (r.where[0] != 'N') continue;
      const std::string pin = pins_.AllocateFreePin(r.direction);
      // When no free pin is left, the request is dropped without a message. The wanted direction
      // went to AllocateFreePin, so kKeepDirection is passed here. The last argument is true only
      // for places spelt NS.
      if (!pin.empty()) pins_.AddPinIdentifier(pin, r.name, kKeepDirection, r.where[1] == 'S');
    }
  }
}

}  // namespace jx::jxw
