// The PIC project wizard without a window: the state of every control of its thirteen pages,
// the page handlers that enable controls and compute the live timer, PWM, ADC and comparator
// captions, the pin table, the fuse frame, and the generators that turn the choices into the
// .h text and the .c text before and inside main().
//
// The window binds one widget to each control and calls Changed() after every user action, so
// the handler of the page runs as it would for a click. Tests and the command-line form drive
// the same calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicedb/jx_devrec.h"
#include "ide/tools/wizard/jxw_wizard_data.h"
#include "ide/tools/wizard/jxw_wizard_fuses.h"
#include "ide/tools/wizard/jxw_wizard_pins.h"

namespace jx::jxw {

enum WizardPage {
  kPageGeneral, kPageCommunications, kPageSpiLcd, kPageTimers, kPageJxhTimers, kPageAnalog, kPageOther,
  kPageInterrupts, kPageDrivers, kPageIoPins, kPageVoltage, kPageOscillator, kPageHeaders, kPageCount
};
const std::vector<std::string>& WizardPageCaptions();

enum class ControlKind { kCheck, kChoice, kNumber, kText, kLabel };

// One control of a page. A choice is a radio group or a drop-down list (index -1: none chosen);
// a check list (interrupts, drivers) is a vector of checks held by the model.
struct WizardControl {
  std::string name;
  std::string caption;
  ControlKind kind = ControlKind::kCheck;
  WizardPage page = kPageGeneral;
  std::vector<std::string> items;
  int index = 0;       // kCheck: 0/1; kChoice: the chosen item
  int64_t number = 0;  // kNumber
  int64_t min = 0, max = 0;
  std::string text;    // kText, kLabel
  bool enabled = true;
  bool visible = true;
};

enum GenerationPhase { kPhaseHeader = 1, kPhaseBeforeMain = 2, kPhaseMain = 3 };

// Where the wizard finds its files: the device database, drivers.dat (utils), fuses.txt,
// ints.txt and JXW.HT (compiler folder), and the compiler libraries (dll), whose presence says
// which parts can be compiled.
struct WizardFolders {
  std::string utils;
  std::string compiler;
  std::string dll;  // empty: no compiler is known to be installed
};

class WizardModel {
 public:
  // Reports a problem the user should see ("Can not allocate all pins", a missing file).
  using Message = std::function<void(const std::string&)>;

  explicit WizardModel(WizardFolders folders, Message message = {});
  // Shows TEXT to the user as the model's own problems are shown.
  void Report(const std::string& text) const {
    if (message_) message_(text);
  }

  // FormCreate: the device list, the drivers, defaults. The part chosen at first is PIC16C74
  // when the database has it, else the first part whose compiler is installed, else the first.
  void Create();
  // The start of a run (RunProjectWizard steps 1 and 2): page 0, kept texts cleared, the
  // device-dependent controls reset.
  void StartRun();

  const std::vector<WizardControl>& Controls() const { return controls_; }
  WizardControl* Find(std::string_view name);
  const WizardControl* Find(std::string_view name) const;
  WizardControl& C(std::string_view name);
  const WizardControl& C(std::string_view name) const;

  // After a user action on control NAME: the handler of its page (or of the device) runs.
  void Changed(std::string_view name);
  // A page shown (NotebookPageChanged).
  void ShowPage(WizardPage page);
  WizardPage CurrentPage() const { return page_; }

  // Interrupts and drivers check lists.
  std::vector<std::string>& InterruptNames() { return interrupt_names_; }
  const std::vector<std::string>& InterruptDescriptions() const { return interrupt_descriptions_; }
  std::vector<bool>& InterruptChecks() { return interrupt_checks_; }
  const std::vector<WizardDriver>& Drivers() const { return drivers_; }
  std::vector<bool>& DriverChecks() { return driver_checks_; }
  // Indices of drivers shown in the list (those with a display name).
  std::vector<int> ListedDrivers() const;

  WizardPinTable& Pins() { return pins_; }
  FuseFrame& Fuses() { return fuses_; }
  const FuseFrame& Fuses() const { return fuses_; }

  bool HasDevice() const { return has_device_; }
  const TDeviceRecord& Device() const { return device_; }
  // A device field by its editor caption; 0 without a device.
  int Field(std::string_view caption) const;
  int Family() const { return has_device_ ? device_.Family() : -1; }
  int64_t Clock() const { return C("np_clock").number; }
  int64_t InstructionClock() const { return Clock() / 4; }
  bool SameLineBraces() const { return C("functiongenoptions").index == 1; }

  // PWM: the options group refilled for a wanted frequency (FillPwmOptions), and an option
  // chosen (ccp1pwmClick).
  void FillPwmOptions(int64_t frequency_hz);
  void ChoosePwmOption(int option);
  // Comparator mode spin.
  void ComparatorUp();
  void ComparatorDown();
  int ComparatorMode() const { return comparator_mode_; }

  // Generators: the text of one phase.
  std::string GenGeneral(int phase);
  std::string GenPinDefines(int phase) const;
  std::string GenAdc(int phase);
  std::string GenI2cPsp(int phase) const;
  std::string GenSpi(int phase) const;
  std::string GenTimers(int phase) const;
  std::string GenTimers34(int phase) const;
  std::string GenComparator(int phase) const;
  std::string GenDrivers(int phase) const;
  std::string GenHeaderFiles(int phase) const;
  std::string GenInterrupts(int phase) const;
  std::string GenLowVoltDetect(int phase) const;
  std::string GenOscillator(int phase) const;
  // All generators in order for one phase.
  std::string Generate(int phase);
  // The first pin label that would break the project as the generators write it now.
  std::optional<PinLabelFault> CheckPinLabels();
  // The pin names the checked drivers ask for (their code uses them).
  std::vector<std::string> DriverPinNames() const;
  // The preview text of the page shown.
  std::string PreviewText(WizardPage page);

  const std::array<std::string, 4>& Rs232Texts() const { return rs232_texts_; }
  const std::array<std::string, 5>& CcpTexts() const { return ccp_texts_; }

  // Page handlers.
  void UpdateGeneralPage();
  void UpdateCommunicationsPage();
  void UpdateSpiLcdPage();
  void UpdateTimersPage();
  void UpdateJxhTimersPage();
  void UpdateAnalogPage();
  void UpdateOtherPage();
  void UpdateInterruptsPage();
  void UpdateIoPinsPage();
  void UpdateVoltagePage();
  void UpdateOscillatorPage();
  // The second SPI's pins of the part ("SSP Pins" entry), empty when it has none.
  bool HasSecondSpi() const;

  std::string Utils() const { return folders_.utils; }
  std::string CompilerFolder() const { return folders_.compiler; }

 private:
  WizardControl& Add(WizardPage page, std::string name, std::string caption, ControlKind kind,
                     std::vector<std::string> items = {}, int index = 0);
  void AddControls();
  void BuildRs232Text();
  void BuildCcpText();
  void LoadAnalogLists();
  void AllocateDriverPins();
  std::string ReadCompilerFile(const std::string& name, bool report) const;
  void SetItems(std::string_view name, std::vector<std::string> items);
  bool On(std::string_view name) const;  // checked and enabled
  int Index(std::string_view name) const { return C(name).index; }
  void Enable(std::string_view name, bool on) { C(name).enabled = on; }
  void Enable(std::initializer_list<std::string_view> names, bool on);
  void SelectPin(std::string_view list, std::string_view first, std::string_view second);

  WizardFolders folders_;
  Message message_;
  std::vector<WizardControl> controls_;
  std::map<std::string, size_t, std::less<>> index_;
  WizardPage page_ = kPageGeneral;

  bool has_device_ = false;
  TDeviceRecord device_{};
  std::string name_table_;
  std::string loaded_device_;

  FuseFrame fuses_;
  WizardPinTable pins_;
  std::vector<WizardDriver> drivers_;
  std::vector<bool> driver_checks_;
  std::vector<std::string> interrupt_names_, interrupt_descriptions_;
  std::vector<bool> interrupt_checks_;

  // Analog lists: the identifiers behind each choice's items.
  std::vector<std::string> adc_clock_ids_, adc_tad_ids_, adc_mode_ids_, adc_trigger_ids_, adc_interrupt_ids_,
      adc_range_ids_, adc_port_ids_;
  std::vector<std::string> adc_clock_captions_, adc_tad_captions_, adc_mode_captions_, adc_trigger_captions_,
      adc_interrupt_captions_;
  int adc_checkbox_count_ = 0;

  std::array<std::string, 4> rs232_texts_;
  std::array<std::string, 5> ccp_texts_, ccp_names_;
  std::array<int, 3> pwm_pr_{};
  int comparator_mode_ = 0;
  int vref_variant_ = -1;
};

}  // namespace jx::jxw
