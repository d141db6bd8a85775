/*
 * Keeps a table of I/O pins in which one comma-separated text per pin carries the names given to
 * it, and turns the plain ones into #define lines. Peripheral functions are stored in parentheses
 * and stay out of the header, while other elements other than quoted notes and the default name
 * become labels. Ports are added first, since claims and edits for a pin that is not in the table
 * change nothing. The label checks, DefineLines and the scan of generated code share one test of
 * what counts as a label, so they must change together.
 */
#include "ide/tools/wizard/jxw_wizard_pins.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "ide/editor/jxe_keywords.h"
#include "ide/tools/wizard/jxw_wizard_text.h"

namespace jx::jxw {

namespace {
// Counts the whole text of a pin, commas and parenthesised names included, not one label.
constexpr size_t kIdentifierLimit = 150;
}

// The order follows the PinDirection values: ApplyChoices casts the index of a caption to a
// direction, so "Analog" must stay at index 4.
const std::vector<std::string>& PinDirectionNames() {
  static const std::vector<std::string> names{"Input", "Output", "Input/Output", "Not used", "Analog"};
  return names;
}

// With letter 'C' and mask 0x05, bits 0 and 2 yield C0 and C2, each starting as a free input whose
// text is PIN_C0 or PIN_C2. Growing the vector can move its elements, so pointers obtained from
// Find must not be kept across this call.
void WizardPinTable::AddPortPins(char letter, uint8_t mask) {
  for (int bit = 0; bit < 8; ++bit) {
    if (!(mask & (1 << bit))) continue;
    const std::string name = std::string(1, letter) + static_cast<char>('0' + bit);
    pins_.push_back(WizardPin{name, "PIN_" + name, kPinInput, false});
  }
}

WizardPin* WizardPinTable::Find(std::string_view pin) {
  for (WizardPin& p : pins_)
    if (p.name == pin) return &p;
  return nullptr;
}

// The cast is harmless because the other overload changes nothing, and the result is const again
// for the caller.
const WizardPin* WizardPinTable::Find(std::string_view pin) const {
  return const_cast<WizardPinTable*>(this)->Find(pin);
}

std::string WizardPinTable::GetPinIdentifier(std::string_view pin) const {
  const WizardPin* p = Find(pin);
  if (!p) return {};
  return p->identifiers.substr(0, p->identifiers.find(','));
}

// The parentheses mark the name as a function, which keeps it out of the #define lines. A repeated
// claim returns early, leaving direction and taken as they were.
void WizardPinTable::AssignPinFunction(std::string_view pin, std::string_view name, uint8_t direction) {
  WizardPin* p = Find(pin);
  if (!p || name.empty()) return;
  const std::string tag = "(" + std::string(name) + ")";
  if (p->identifiers.find(tag) != std::string::npos) return;
  p->identifiers += "," + tag;
  p->direction = direction;
  p->taken = true;
}

// Unlike AssignPinFunction, the name goes in bare, so it can become a #define, and a repeated name
// is appended again. The taken flag is overwritten either way: passing false frees a claimed pin.
void WizardPinTable::AddPinIdentifier(std::string_view pin, std::string_view name, uint8_t direction, bool taken) {
  WizardPin* p = Find(pin);
  if (!p) return;
  p->identifiers += "," + std::string(name);
  if (direction != kKeepDirection) p->direction = direction;
  p->taken = taken;
}

// The pin is not marked as taken here. A caller must claim it through AssignPinFunction or
// AddPinIdentifier before asking again, or the next request can return the same pin.
std::string WizardPinTable::AllocateFreePin(uint8_t direction) {
  for (WizardPin& p : pins_) {
    if (p.taken) continue;
    // An analog request needs a pin already set to Analog; other requests accept input, output or
    // both, which leaves out "Not used" and Analog pins.
    const bool suits = direction == kPinAnalog ? p.direction == kPinAnalog : p.direction <= kPinInOut;
    if (!suits) continue;
    // A pin standing at Input that is requested as Output becomes Input/Output, so both uses hold.
    if (direction <= kPinInOut && direction != p.direction) p.direction = kPinInOut;
    return p.name;
  }
  if (message_) message_("Can not allocate all pins");
  // The first pin takes the name, as before; a part without pins has none to give.
  return pins_.empty() ? std::string() : pins_.front().name;
}

void WizardPinTable::ResetClaims() {
  for (WizardPin& p : pins_) {
    p.taken = false;
    p.identifiers = p.identifiers.substr(0, p.identifiers.find(','));
  }
}

namespace {

bool IsCIdentifier(std::string_view text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) return false;
  // Explicit ASCII ranges keep the locale from letting accented letters into a C name.
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// Whether the word at AT of LINE is the value of a pin option of a #use directive ("xmit=<pin>"),
// where the generators write a pin under its label.
bool IsPinOptionValue(std::string_view line, size_t at) {
  // The '=' must touch the word. In "xmit=TX" the word starts at 5, the letters before the '=' run
  // back to 0, and the option read is "xmit".
  if (at == 0 || line[at - 1] != '=') return false;
  size_t start = at - 1;
  while (start > 0 && std::isalpha(static_cast<unsigned char>(line[start - 1]))) --start;
  const std::string option = Upper(line.substr(start, at - 1 - start));
  return option == "XMIT" || option == "RCV" || option == "ENABLE" || option == "SDA" || option == "SCL";
}

// Whether ELEMENT of an identifier text becomes a #define of the header (the wizard's function
// names in parentheses, quoted notes, empty elements and the pin's default name do not).
bool IsDefined(std::string_view element) {
  if (element.empty() || element.front() == '(' || element.front() == '"') return false;
  // Six characters beginning with PIN_, such as PIN_C6, are the default form; a longer PIN_LED is
  // still a label.
  return !(element.size() == 6 && element.substr(0, 4) == "PIN_");
}

}  // namespace

bool CheckPinIdentifiers(std::string_view text, std::string* error) {
  if (text.size() > kIdentifierLimit) {
    if (error) *error = "the identifiers take at most " + std::to_string(kIdentifierLimit) + " characters";
    return false;
  }
  for (const std::string& raw : SplitText(text, ',')) {
    const std::string element = Trim(raw);
    if (IsDefined(element) && !IsCIdentifier(element)) {
      if (error) *error = "the pin label \"" + element + "\" is not a C identifier";
      return false;
    }
  }
  return true;
}

void WizardPinTable::SetHeaderNames(std::vector<std::string> names) {
  // Upper case and sorted order are what the binary search in ReservedFault relies on.
  for (std::string& n : names) n = Upper(n);
  std::sort(names.begin(), names.end());
  header_names_ = std::move(names);
}

std::string WizardPinTable::ReservedFault(std::string_view label) const {
  const std::string upper = Upper(label);
  const auto& keywords = ide::BuiltinKeywords();
  if (std::binary_search(keywords.begin(), keywords.end(), std::string_view(upper)))
    return "the pin label \"" + std::string(label) + "\" is a keyword of the compiler";
  if (upper == "MAIN" || upper == "GETENV" || upper.rfind("__", 0) == 0)
    return "the pin label \"" + std::string(label) + "\" is a name the compiler reserves";
  if (std::binary_search(header_names_.begin(), header_names_.end(), upper))
    return "the pin label \"" + std::string(label) + "\" is defined by the part's header already";
  return {};
}

bool WizardPinTable::SetIdentifiers(std::string_view pin, std::string_view text, std::string* error) {
  WizardPin* p = Find(pin);
  if (!p) {
    if (error) *error = "the part has no pin " + std::string(pin);
    return false;
  }
  if (!CheckPinIdentifiers(text, error)) return false;
  // The labels of the other pins, and those before each in the text itself.
  std::map<std::string, std::string> taken;
  // The edited pin is skipped, so its present labels can be entered again without clashing with
  // themselves.
  for (const WizardPin& other : pins_) {
    if (&other == p) continue;
    for (const std::string& raw : SplitText(other.identifiers, ','))
      if (const std::string e = Trim(raw); IsDefined(e)) taken.emplace(Upper(e), other.name);
  }
  for (const std::string& raw : SplitText(text, ',')) {
    const std::string label = Trim(raw);
    if (!IsDefined(label)) continue;
    std::string why = ReservedFault(label);
    if (why.empty()) {
      // Each accepted label joins the map at once, so "LED,led" fails on its second element,
      // naming this same pin.
      auto [at, added] = taken.emplace(Upper(label), p->name);
      if (!added) why = "the pin label \"" + label + "\" is a label of pin " + at->second + " already";
    }
    if (!why.empty()) {
      if (error) *error = why;
      return false;
    }
  }
  // Reached only after every element has passed, so a refused edit leaves the old text whole.
  p->identifiers = std::string(text);
  return true;
}

std::optional<PinLabelFault> WizardPinTable::LabelFault(std::string_view generated,
                                                        const std::vector<std::string>& driver_names) const {
  // Every label with the pin that has it first.
  std::map<std::string, std::string> first_pin;
  std::vector<std::pair<std::string, const WizardPin*>> labels;
  for (const WizardPin& p : pins_) {
    for (const std::string& raw : SplitText(p.identifiers, ',')) {
      const std::string label = Trim(raw);
      if (!IsDefined(label)) continue;
      if (std::string why = ReservedFault(label); !why.empty()) return PinLabelFault{p.name, label, why};
      auto [at, added] = first_pin.emplace(Upper(label), p.name);
      if (!added)
        return PinLabelFault{p.name, label, "the pin label \"" + label + "\" is a label of pin " + at->second + " already"};
      // A driver's name has passed the reserved and duplicate checks by now; it is only spared the
      // search for other uses. This comparison is case-sensitive, unlike the others.
      if (std::find(driver_names.begin(), driver_names.end(), label) == driver_names.end()) labels.emplace_back(label, &p);
    }
  }
  if (labels.empty()) return std::nullopt;
  // The words of the generated text, past its comments, strings, #include names and the labels'
  // own lines.
  const std::string own = DefineLines();
  std::vector<std::string_view> own_lines;
  for (size_t at = 0; at < own.size();) {
    const size_t end = own.find("\r\n", at);
    own_lines.push_back(std::string_view(own).substr(at, end - at));
    at = end == std::string::npos ? own.size() : end + 2;
  }
  std::map<std::string, bool> used;
  for (const auto& [label, pin] : labels) used.emplace(Upper(label), false);
  for (size_t at = 0; at < generated.size();) {
    // CR and LF each end a line here, so a CR LF pair merely adds an empty line.
    size_t end = generated.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = generated.size();
    const std::string_view line = generated.substr(at, end - at);
    at = end + 1;
    if (std::find(own_lines.begin(), own_lines.end(), line) != own_lines.end()) continue;
    // A file an #include line names is no name of the code.
    if (Trim(line).rfind("#include", 0) == 0) continue;
    bool in_string = false;
    // String state starts anew on each line. A run that begins with a digit is passed whole, so
    // 0x1F does not yield a name x1F.
    for (size_t i = 0; i < line.size();) {
      const char c = line[i];
      if (in_string) {
        // The character after a backslash is skipped, so an escaped quote does not end the string.
        if (c == '\\') ++i;
        else if (c == '"') in_string = false;
        ++i;
      } else if (c == '"') {
        in_string = true;
        ++i;
      } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
        break;
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        size_t j = i;
        while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_')) ++j;
        if (!IsPinOptionValue(line, i))
          if (auto it = used.find(Upper(line.substr(i, j - i))); it != used.end()) it->second = true;
        i = j;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) ++i;
      } else {
        ++i;
      }
    }
  }
  // Walks the labels in table order, so the fault reported is the first by pin, not the first in
  // the generated text.
  for (const auto& [label, pin] : labels)
    if (used[Upper(label)])
      return PinLabelFault{pin->name, label,
                           "the pin label \"" + label + "\" is a name the generated code uses for something else"};
  return std::nullopt;
}

void WizardPinTable::SetDirection(std::string_view pin, uint8_t direction) {
  if (WizardPin* p = Find(pin); p && direction <= kPinAnalog) p->direction = direction;
}

// Reads two characters at a time. In "A0, A1" the comma and its blank form a pair that names no
// pin and is ignored, so a comma needs a blank after it to keep later names aligned.
void WizardPinTable::AssignAnalogPinList(std::string_view text) {
  while (!text.empty()) {
    if (text.front() == ' ') text.remove_prefix(1);
    if (text.empty()) break;
    if (text.front() == 'V' && text.size() >= 7 && (text[4] == 'h' || text[4] == 'l')) {
      // "Vrefh=A3": the reference pin after the '='.
      AssignPinFunction(text.substr(6, 2), text[4] == 'h' ? "Vrefh" : "Vrefl", kPinAnalog);
      // The form takes eight characters; the minimum covers a text cut short at seven.
      text.remove_prefix(std::min<size_t>(8, text.size()));
      continue;
    }
    std::string pin(text.substr(0, 2));
    if (text.substr(0, 2) == "GP" && text.size() >= 3) {
      // GP4 is looked up as A4. One character is dropped here and two below, which passes all
      // three.
      pin = std::string("A") + text[2];
      text.remove_prefix(1);
    }
    AssignPinFunction(pin, "ADC", kPinAnalog);
    text.remove_prefix(std::min<size_t>(2, text.size()));
  }
}

// A pin C6 with the text "PIN_C6,(RS232_XMIT1),LCD_E" gives the single line "#define LCD_E
// PIN_C6". LabelFault skips generated lines equal to these, so the header must carry them
// unchanged.
std::string WizardPinTable::DefineLines() const {
  std::string text;
  for (const WizardPin& p : pins_) {
    for (const std::string& raw : SplitText(p.identifiers, ',')) {
      const std::string element = Trim(raw);
      if (!IsDefined(element)) continue;
      AddLine(text, "#define " + element + "   PIN_" + p.name);
    }
  }
  return text;
}

}  // namespace jx::jxw
