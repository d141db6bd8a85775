// The wizard's data files: the help-text sections of JXW.HT (the Analog page's choices, each line
// filtered by properties of the part) and the driver table of drivers.dat.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jx::jxw {

// What the help-text filters test of the part.
struct HelpFilterPart {
  bool pic18 = false;
  int can_bus = 0;       // "CAN Bus" choice
  int adc_channels = 0;  // "ADC Channels"
  int c_device_id = 0;   // "C Device ID"
};

// Appends to LIST the kept lines of section KEY (cut at its first blank) of the help text.
void GetWizardHelpText(std::string_view help_text, const HelpFilterPart& part, std::vector<std::string>& list,
                       std::string_view key);
// Evaluates and removes the markers of LINE; false when a marker fails.
bool FilterHelpLine(std::string& line, const HelpFilterPart& part);

// The section keys of the part's ADC: "ADCCLK" + clock code, "ADCCH" + channel code, "ADCS".
std::string AdcClockCode(int clock_select);
std::string AdcChannelCode(int pins_select);

struct WizardDriver {
  std::string include;   // include file
  std::string call;      // text for main()
  std::string name;      // shown in the list; empty for a line without a third '|'
  std::string requests;  // pin requests, comma-terminated
};

// One driver per line ("include|call|name|requests"); lines without a '|' are skipped.
std::vector<WizardDriver> ParseDriverTable(std::string_view text);

}  // namespace jx::jxw
