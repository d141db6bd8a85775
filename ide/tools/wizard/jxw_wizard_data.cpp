/*
 * Picks the help-text lines that suit a part and splits the driver table into records.
 * GetWizardHelpText finds a section by its heading and passes its lines to FilterHelpLine, which
 * cuts the filter markers out and tells whether the line stays; the Take helpers do the cutting.
 * AdcClockCode and AdcChannelCode turn a number into the code that completes a section key.
 * Nothing is kept between calls.
 */
#include "ide/tools/wizard/jxw_wizard_data.h"

#include <algorithm>
#include <cctype>

#include "ide/tools/wizard/jxw_wizard_text.h"

namespace jx::jxw {

namespace {

constexpr std::string_view kAdcClockCodeTable =
    "n/a|C0:6-7|C1:6,C0:6-7|C1:4-6,C0:6-7|C2:0-2|C1:4-6|S:4-6|C1:4-7|C2:0-5|C1:6,C0:6-7,C2:3-5|C0:2-5,C2:0-6,C3:0-7";
constexpr std::string_view kAdcChannelCodeTable =
    "n/a|C1:0-6|C0:6-7,~C1:0-6|C1:0-5_AFH|C1:0-5_ABE|S:0-7,C0:6|C1:0-2_GP|C1:0-2_AE|C1:0-1|S:0-6,C1:4-5|C1:0-3_AE|"
    "S:0-7,C1:4-5|S:0-5,C1:4-6|C0:6,S:0-3|C1:0-3_AD|S0:0-7,S1:0,C1:6-7|S:0-7,C0:5-6|S:0-7,S1:0-3,C0:6";

// The carriage returns go first, so a last line holding just one also counts as empty. A single
// empty last line is dropped: "a\r\n\r\n" gives "a" and "".
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines = SplitText(text, '\n');
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Removes MARKER from LINE; true when it was there.
bool TakeMarker(std::string& line, std::string_view marker) {
  const size_t at = line.find(marker);
  if (at == std::string::npos) return false;
  line.erase(at, marker.size());
  return true;
}

int NumberPrefix(std::string_view text) {
  int n = 0;
  for (size_t i = 0; i < 2 && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    n = n * 10 + (text[i] - '0');
  return n;
}

// A list item that is no decimal number matches no part.
bool ListHas(std::string_view list, int id) {
  for (const std::string& item : SplitText(list, ',')) {
    const std::string t = Trim(item);
    // At most nine digits keep std::stoi within an int; a longer number could make it throw.
    if (t.empty() || t.size() > 9) continue;
    bool digits = true;
    for (char c : t) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits && std::stoi(t) == id) return true;
  }
  return false;
}

// "\\>nn" and "\\<nn": the marker and its two characters go.
bool TakeCountMarker(std::string& line, char op, bool& passed, const HelpFilterPart& part) {
  const std::string marker = std::string("\\\\") + op;
  const size_t at = line.find(marker);
  if (at == std::string::npos) return false;
  // The marker is three characters long, so the number starts at offset 3. From "\\>08Text" n
  // becomes 8 and five characters go, leaving "Text"; the part then needs 9 channels or more.
  const int n = NumberPrefix(std::string_view(line).substr(at + 3));
  line.erase(at, std::min<size_t>(5, line.size() - at));
  passed = op == '>' ? part.adc_channels > n : part.adc_channels < n;
  return true;
}

bool TakeListMarker(std::string& line, std::string_view marker, bool& passed, bool negate, const HelpFilterPart& part) {
  const size_t at = line.find(marker);
  if (at == std::string::npos) return false;
  const size_t close = line.find(')', at);
  // Without a closing parenthesis the rest of the line is the list. For "\\(452,18)Text" end is
  // 10, the list is "452,18" and "Text" remains.
  const size_t end = close == std::string::npos ? line.size() : close + 1;
  const std::string list = line.substr(at + marker.size(), end - (at + marker.size()) - (close == std::string::npos ? 0 : 1));
  line.erase(at, end - at);
  passed = ListHas(list, part.c_device_id) != negate;
  return true;
}

}  // namespace

// The Take call stands first in its condition, so a line that has already failed is still stripped
// of its other markers. One marker of a kind is handled per line; a second copy stays in the text.
bool FilterHelpLine(std::string& line, const HelpFilterPart& part) {
  bool ok = true;
  // Negated forms first, so "\\!18" is not read as "\\" + "!18".
  if (TakeMarker(line, "\\\\!18")) ok = ok && !part.pic18;
  if (TakeMarker(line, "\\\\18")) ok = ok && part.pic18;
  if (TakeMarker(line, "\\\\!ECAN")) ok = ok && part.can_bus <= 1;
  if (TakeMarker(line, "\\\\ECAN")) ok = ok && part.can_bus > 1;
  bool passed = true;
  if (TakeCountMarker(line, '>', passed, part)) ok = ok && passed;
  if (TakeCountMarker(line, '<', passed, part)) ok = ok && passed;
  if (TakeListMarker(line, "\\\\!(", passed, true, part)) ok = ok && passed;
  if (TakeListMarker(line, "\\\\(", passed, false, part)) ok = ok && passed;
  return ok;
}

void GetWizardHelpText(std::string_view help_text, const HelpFilterPart& part, std::vector<std::string>& list,
                       std::string_view key) {
  const std::string heading = "//!" + FirstWord(key);
  bool inside = false;
  for (std::string& line : Lines(help_text)) {
    if (!inside) {
      inside = FirstWord(line) == heading;
      continue;
    }
    // The next heading ends the section, so a later section with the same key is not read.
    if (line.rfind("//!", 0) == 0) break;
    if (FilterHelpLine(line, part)) list.push_back(std::move(line));
  }
}

std::string AdcClockCode(int clock_select) { return SelectBarField(clock_select, kAdcClockCodeTable); }
std::string AdcChannelCode(int pins_select) { return SelectBarField(pins_select, kAdcChannelCodeTable); }

std::vector<WizardDriver> ParseDriverTable(std::string_view text) {
  std::vector<WizardDriver> drivers;
  for (const std::string& line : Lines(text)) {
    const size_t a = line.find('|');
    if (a == std::string::npos) continue;
    const size_t b = line.find('|', a + 1);
    WizardDriver driver;
    driver.include = line.substr(0, a);
    if (b == std::string::npos) {
      driver.call = line.substr(a + 1);
      driver.requests = ",";
      drivers.push_back(std::move(driver));
      continue;
    }
    driver.call = line.substr(a + 1, b - a - 1);
    const size_t c = line.find('|', b + 1);
    // With two bars the third field holds the pin requests, not the name. The added comma ends the
    // last request like the others, so "B0,B1" is stored as "B0,B1,".
    if (c == std::string::npos) {
      driver.requests = line.substr(b + 1) + ",";
    } else {
      driver.name = line.substr(b + 1, c - b - 1);
      driver.requests = line.substr(c + 1) + ",";
    }
    drivers.push_back(std::move(driver));
  }
  return drivers;
}

}  // namespace jx::jxw
